#pragma once

#include "data/dberror.h"
#include "ui/dialogs.h"
#include "ui/pagepreview.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <optional>

// Runs one statement through a Database (on either kind of database) and
// fails the test with the database's own message when it is refused.
#define VERIFY_SQL(db, sql)                                                                                            \
    do {                                                                                                               \
        try {                                                                                                          \
            (db).exec(sql);                                                                                            \
        } catch (const velmora::DbError& e) {                                                                          \
            QFAIL(qPrintable(e.message() + QStringLiteral("\nin: ") + QString(sql)));                                  \
        }                                                                                                              \
    } while (false)

namespace velmora {
class Database;
}

namespace velmora::test {

// A question, message or file dialog the program asked for during a test.
struct AskedDialog {
    QString title;
    QString text;
    Dialogs::Icon icon;
    Dialogs::Buttons buttons;
    bool noByDefault = false; // "Nein" is the button Enter presses
};

// Answers dialogs from a script and records what was asked. A dialog with
// no scripted answer gets Ok/No/Cancel (whatever ends it without action)
// and is recorded all the same, so a test can see an unexpected question.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<Answer> answers;
    std::deque<QString> fileNames;     // next results of openFileName ("" = cancel)
    std::deque<QStringList> fileLists; // next results of openFileNames
    QList<AskedDialog> asked;
    QList<QString> fileDialogFolders; // the folder each file dialog started in
    std::deque<QString> saveNames;    // next results of saveFileName ("" = cancel)
    QStringList savePaths;            // the path each save dialog started at
    std::deque<int> choices;          // next results of choose (-1 = cancel)
    QList<AskedDialog> chosen;        // what choose was asked: title, text (the options joined by "|")
    QList<int> preselected;           // the option choose had marked at first
    // Next answers of the print dialog: a PDF file the printer writes to
    // instead of a printer, or "" for cancel.
    std::deque<QString> printerFiles;
    QStringList printJobs; // the printer's document name at each print dialog
    // The preview: its titles, and a PDF file each preview renders its pages into ("" = none).
    QStringList previews;
    QString previewFile;
    // Whether the user presses the preview's print button.
    bool printFromPreview = false;

    int choose(QWidget*, const QString& title, const QString& text, const QStringList& options,
               int preselected) override;
    bool setUpPrinter(QWidget*, QPrinter& printer) override;
    void preview(QWidget*, const QString& title, const PreviewPages& pages) override;
    int previewPages = 0; // the page count of the last preview
    // The period question: the dates it showed, and its next answers
    // (nothing = "Abbrechen"); without one it is answered with the dates shown.
    QList<QPair<QDate, QDate>> rangesShown;
    std::deque<std::optional<QPair<QDate, QDate>>> ranges;
    // When set, the period question is answered by it instead (a test that
    // works the program's own period dialog with keys).
    std::function<bool(QWidget* owner, const QString& title, const QString& text, QDate& from, QDate& to)> rangeDialog;
    bool askDateRange(QWidget*, const QString& title, const QString& text, QDate& from, QDate& to) override;
    QString saveFilter;        // the filter saveFileName reports as chosen
    QStringList proposedNames; // what each save dialog proposed

    Answer ask(QWidget*, const QString& title, const QString& text, Icon icon, Buttons buttons) override;
    Answer askNoByDefault(QWidget* owner, const QString& title, const QString& text, Icon icon,
                          Buttons buttons) override
    {
        const Answer answer = ask(owner, title, text, icon, buttons);
        asked.last().noByDefault = true;
        return answer;
    }
    QString openFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFileNames(QWidget*, const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(QWidget*, const QString& caption, const QString& proposed, const QString& filter,
                         QString* selectedFilter) override;

    // Installs a fresh instance and returns it (owned by the seam).
    static ScriptedDialogs& install();
};

class RecordingShell : public Shell {
public:
    struct Call {
        QString program;
        QStringList arguments;
        QString workingFolder;
        bool elevated = false; // through startElevated
    };
    QStringList opened;
    QList<Call> started;

    bool openDocument(const QString& path, const std::function<void()>&) override
    {
        opened << path;
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        started.push_back({program, arguments, workingFolder});
        return true;
    }
    bool startElevated(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        started.push_back({program, arguments, workingFolder, true});
        return true;
    }
    static RecordingShell& install();
};

// Which kind of database the suite runs on. VELMORA_TEST_BACKEND=postgresql
// puts every test database on the server the PG* variables name (the
// private cluster scripts/test.sh starts for the run); otherwise they are
// files.
bool onServer();

// Makes the database refuse every statement of one kind ("INSERT",
// "UPDATE" or "DELETE") on a table, with the message, as a database
// administrator's rule would; on either kind of database.
void refuseChanges(Database& db, const QString& statement, const QString& table, const QString& message);

// The decimal point of the locale the environment gave the test program,
// before its start put numbers as text back to the C form (as every
// Velmora program does): "," when the suite runs on a German desktop.
QByteArray desktopDecimalPoint();

// A caption as it reads, without the "&" of its mnemonic ("&&" stays one "&").
inline QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// A temporary world for one test: its own folder, both settings scopes
// redirected into it, German locale. Never touches the user's settings.

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Creates an empty database from the schema in the folder (the test's
    // own by default) and returns the path of VelmoraData.mdb there: the
    // file itself, or, on a server, the path beside the connection file.
    QString createDatabase(const QString& folder = QString());
    // Creates an empty database on the test server and returns its
    // connection file's parameters (without writing the file). The options
    // go into CREATE DATABASE (an encoding, a template).
    QString createServerDatabaseName(const QByteArray& options = QByteArray());

private:
    QTemporaryDir m_dir;
    QStringList m_serverDatabases;
};

// A small disk of its own at `folder` (a memory file system of `bytes`),
// for as long as it lives, to see what happens when a disk is full. Only
// root may mount one; mounted() says whether it is there.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    // Fills the disk up to its last byte.
    void fill() const;

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace velmora::test
