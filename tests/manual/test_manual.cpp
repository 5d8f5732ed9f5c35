// The manual and the program, held together: the program takes the
// manual's pictures of itself on the demo database, F1 opens the page
// that explains the window it is pressed in, and no page names a caption,
// menu entry or key that the program does not have.
//
// With VELMORA_MANUAL_PICTURES set to a folder (the target
// manual_screenshots sets help/bilder), the pictures are written there;
// otherwise into a temporary folder, which checks that every window the
// manual shows is still there.

#include "appharness.h"
#include "dbgen.h"
#include "files/filepanel.h"
#include "helppages.h"
#include "lists/findbar.h"
#include "lists/overviewpage.h"
#include "lists/taskpage.h"
#include "ui/pagepreview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

// The tests drive the running program through named places and compare what it shows with the HTML
// pages in the help folder. at() is the centre: it brings the program to a place, hands the window
// to a function that grabs it, presses F1 in it or reads its texts, and then closes what it
// opened. The program is started once in initTestCase() and shared by the tests, so each place
// must leave the main window usable for the next. The last two tests also read the pages
// themselves, and one of them the program's sources too.
const QString kHelpSource = QStringLiteral(VELMORA_SOURCE_DIR "/help");

// The pictures of the manual (in help/bilder) and the place each shows.
struct Picture {
    // The name inside help/bilder, which is also the name of the test row; plain ASCII, as it is
    // read as Latin-1.
    const char* file;
    // UTF-8, and letter for letter one of the names that at() compares with; any other name fails
    // there.
    const char* place;
};
// The list serves three tests: pictures() takes each entry, namesInThePagesExist() visits each
// place, and pagesHoldTogether() accepts no other picture in a page. Order matters: the overview
// comes first, before "Laufende Zeitnahmen" starts a stopwatch that then runs until the end.
const Picture kPictures[] = {
    {"uebersicht.png", "Übersicht"},
    {"projekt.png", "Seite Projekt"},
    {"projekteditor.png", "Projekt bearbeiten"},
    {"aufgaben.png", "Seite Aufgaben"},
    {"aufgabeneditor.png", "Aufgabe bearbeiten"},
    {"zeitnahme.png", "Seite Zeitnahme"},
    {"zeiteditor.png", "Zeiterfassung bearbeiten"},
    {"stoppuhr.png", "Laufende Zeitnahmen"},
    {"dateien.png", "Seite Dateien"},
    {"neuer-ordner.png", "Neuer Ordner"},
    {"suchleiste.png", "Suchleiste"},
    {"tabelle-anpassen.png", "Tabelle anpassen"},
    {"stammtabellen.png", "Stammtabellen"},
    {"einstellungen.png", "Einstellungen"},
    {"buero.png", "Einstellungen, Büro"},
    {"vorschau.png", "Vorschau"},
};

// Keys the windows handle themselves rather than through a command with a
// shortcut (those are read from the program): where each is handled.
const char* const kHandledKeys[] = {
    "F1", // helppages.cpp: the manual
    "F2", // the file list: rename in place
    "F4",
    "Alt+↓", // dateedit.cpp: the calendar
    "F5",    // mainwindow.cpp: reload
    "Strg+S",
    "Strg+B", // editorwindow.cpp: save, cancel
    "Strg+F",
    "Esc", // mainwindow.cpp, findbar.cpp: the search bar
    "Strg+Tab",
    "Strg+Umschalt+Tab", // mainwindow.cpp: the project's pages
    "Strg+Bild↓",
    "Strg+Bild↑", //
    "Strg+1",
    "Strg+2",
    "Strg+3",
    "Strg+4", //
    "Enter",
    "Tab",
    "Umschalt+Tab", // lists, editors, master tables
    "Einfg",
    "Strg+Entf", // mastergrid.cpp: add, delete
    "Pos1",      // timeeditor.cpp: back to the hours
    "↓",         // mastergrid.cpp: a new entry below the last
    "Alt",       // the mnemonics in general
};

// A caption as a page names it: without its mnemonic, blanks folded.
QString captionText(const QString& text)
{
    // Page texts go through simplified() too, so a name broken over two lines in the HTML still
    // equals its caption.
    return velmora::test::withoutMnemonic(text).simplified();
}

QString htmlText(QString text)
{
    // Tags go before the entities are decoded; otherwise a written-out "&lt;b&gt;" would become a
    // tag and vanish.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand first
    // would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.simplified();
}

QString readPage(const QString& file)
{
    QFile f(kHelpSource + QLatin1Char('/') + file);
    // A page that cannot be read gives an empty text, so the callers report a missing name or
    // anchor instead of stopping here.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList pageFiles()
{
    // Only the pages directly in the folder, sorted by name, so problems are listed in the same
    // order each time.
    return QDir(kHelpSource).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// A key as the manual writes it ("Strg+Umschalt+Tab").
QString germanKey(const QKeySequence& key)
{
    // The portable form does not depend on the system's language, so the replacements below always
    // start from the same English names. "Ctrl+PgDown" becomes "Strg+Bild↓"; a key not listed,
    // such as F5, stays as it is.
    QString text = key.toString(QKeySequence::PortableText);
    text.replace(QStringLiteral("Ctrl"), QStringLiteral("Strg"));
    text.replace(QStringLiteral("Shift"), QStringLiteral("Umschalt"));
    text.replace(QStringLiteral("Del"), QStringLiteral("Entf"));
    text.replace(QStringLiteral("Ins"), QStringLiteral("Einfg"));
    text.replace(QStringLiteral("PgDown"), QStringLiteral("Bild↓"));
    text.replace(QStringLiteral("PgUp"), QStringLiteral("Bild↑"));
    return text;
}

// The scripted dialogs, with the real preview shown for a place that
// wants it (the other dialogs of the seam are not windows of the program's own).
class PreviewShowingDialogs : public ScriptedDialogs {
public:
    // Empty except while a place wants the real window; preview() then does no more than the
    // scripted class does.
    std::function<void(QWidget*)> onPreview;
    void preview(QWidget* owner, const QString& title, const PreviewPages& pages) override
    {
        ScriptedDialogs::preview(owner, title, pages);
        if (!onPreview)
            return;
        // Lives on the stack and is gone when preview() returns, so onPreview must finish its work
        // inside the call and keep no pointer to it.
        PagePreview window(pages, owner);
        window.setWindowTitle(title);
        window.resize(900, 640);
        window.show();
        // If the window does not appear in time, onPreview is not called, and at() reports that
        // through its own flag.
        if (QTest::qWaitForWindowExposed(&window))
            onPreview(&window);
    }
};

} // namespace

// Runs one program and one demo database through all the tests, in the order of the slots. What a
// test changes stays for the next one: the open project, the page, the running stopwatch and the
// lists of recorded dialogs, which the tests therefore clear themselves before they count.
class TestManual : public QObject, public AppHarness {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pictures_data();
    void pictures();
    void helpKey_data();
    void helpKey();
    void namesInThePagesExist();
    void pagesHoldTogether();

private:
    // Brings the program to `place` (as kPictures and helpKey_data name
    // them), runs `work` on the window shown there (a modal one from within
    // its own loop) and closes what it opened. Fails when the window is gone.
    void at(const QString& place, const std::function<void(QWidget*)>& work);
    void onPage(int page);
    void inEditor(const QString& command, const QString& editorName, const std::function<void(QWidget*)>& work);
    void inModal(const QString& command, const std::function<void(QWidget*)>& before,
                 const std::function<void(QWidget*)>& work);
    void pressF1(QWidget* window);
    void startStopwatch();

    // Not owned: the object belongs to Dialogs once installed. It is the same object as m_dialogs,
    // kept under its own type to reach onPreview.
    PreviewShowingDialogs* m_previews = nullptr;
    int m_project = 0; // the demo project with the most tasks
    // Set by the first place that needs a stopwatch and not reset, so cleanupTestCase() knows
    // whether a question is coming.
    bool m_stopwatchRunning = false;
    QString m_pictures;
    // Keeps the temporary folder alive, since destroying the object deletes the folder; stays
    // empty when the pictures go to a given folder.
    std::unique_ptr<QTemporaryDir> m_picturesTemp;
};

void TestManual::initTestCase()
{
    // The demo database of velmora-db, on a fixed day so that the pictures
    // stay the same from one run to the next.
    setUp([](const QString& file) {
        // The file exists already when this function is called and makes room for the generated
        // one; createDatabase() is given the folder, not the file.
        QVERIFY(QFile::remove(file));
        dbgen::Options options;
        options.content = dbgen::Content::Demo;
        options.today = QDate(2026, 3, 12);
        dbgen::createDatabase(QFileInfo(file).absolutePath(), options);
    });
    auto dialogs = std::make_unique<PreviewShowingDialogs>();
    // The raw pointers are taken before the move, after which the unique_ptr is empty. Both must
    // point to the installed object, or answers queued by a test would never reach the program.
    m_dialogs = m_previews = dialogs.get();
    Dialogs::install(std::move(dialogs));
    // Projects in the archive are left out, and the lower number wins a tie, so each run works on
    // the same project.
    m_project = scalar("SELECT AProjectnr FROM Aufgaben a JOIN Projects p ON p.Nr = a.AProjectnr WHERE p.Archiv = 0 "
                       "GROUP BY AProjectnr ORDER BY count(*) DESC, AProjectnr LIMIT 1")
                    .toInt();
    QVERIFY(m_project > 0);
    // The report project and the manual beside the program, where the program looks for them.
    QVERIFY(QDir().mkpath(m_env->filePath("reports")));
    QVERIFY(
        QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/reports/velmora.rav"), m_env->filePath("reports/velmora.rav")));
    const QString help = m_env->filePath("help");
    QVERIFY(QDir().mkpath(help));
    // helpKey() expects the program to open these copies and not the pages in the source folder.
    for (const QString& page : pageFiles())
        QVERIFY(QFile::copy(kHelpSource + QLatin1Char('/') + page, help + QLatin1Char('/') + page));

    m_pictures = qEnvironmentVariable("VELMORA_MANUAL_PICTURES");
    if (m_pictures.isEmpty()) {
        m_picturesTemp = std::make_unique<QTemporaryDir>();
        m_pictures = m_picturesTemp->path();
    }
    // Starts only now that the dialogs, reports and manual are in place.
    start();
    // A fixed size keeps the pictures of the main window equally large from run to run.
    m_window->resize(1060, 660);
    // A few documents in the project's folder, for the file page.
    const QString number =
        scalar(QStringLiteral("SELECT Pojektnummer FROM Projects WHERE Nr = %1").arg(m_project)).toString();
    // The folder is named after the project's own number, or after its key when that number is
    // empty.
    const QString folder = m_dbFolder + QLatin1Char('/') + (number.isEmpty() ? QString::number(m_project) : number);
    // Two of the names lie in a subfolder, so the project folder itself holds three entries: two
    // files and "Pläne". The place "Seite Dateien" waits for these three.
    for (const QString& name :
         {QStringLiteral("Angebot.pdf"), QStringLiteral("Pläne/Grundriss EG.pdf"),
          QStringLiteral("Pläne/Schnitt A-A.pdf"), QStringLiteral("Protokoll Baubesprechung.txt")}) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath()));
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Filler of 2048 bytes: the list needs files with names and a size, not readable
        // documents.
        f.write(QByteArray(2048, 'x'));
    }
}

void TestManual::cleanupTestCase()
{
    // The answer has to be queued before tearDown(), because closing the program brings up the
    // question.
    if (m_stopwatchRunning)
        m_dialogs->answers.push_back(Dialogs::Answer::Yes); // it may run on after Velmora ends
    tearDown();
}

void TestManual::onPage(int page)
{
    QApplication::setActiveWindow(m_window.get());
    // The overview is shown with no project open, so an open one is closed first. The demo project
    // is then made current again, as commands and pictures depend on the current row.
    if (page == TTMSForm1::PageUebersicht) {
        if (m_window->projectOpen())
            m_window->BTN_PRClosePRClick();
        m_window->goToPage(TTMSForm1::PageUebersicht);
        QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), m_project));
        // F1 goes by the focus, and the follow-up and stopwatch lists on this same page lead to
        // other help pages.
        focus(m_window->findChild<QWidget*>(QStringLiteral("UebersichtGrid")));
        return;
    }
    // The project is opened from the overview, whose current row decides which one it is. If one
    // is open already, changing the page is enough, since this helper opens no project but
    // m_project.
    if (!m_window->projectOpen()) {
        m_window->goToPage(TTMSForm1::PageUebersicht);
        QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), m_project));
        m_window->openProjectOnPage(page);
    } else {
        m_window->goToPage(page);
    }
    QCOMPARE(m_window->activePage(), page);
}

void TestManual::inEditor(const QString& command, const QString& editorName, const std::function<void(QWidget*)>& work)
{
    runCommand(command);
    // Editors are not modal loops: the command returns while the window stays open, so it can be
    // looked up by name afterwards.
    auto* editor = find<EditorWindow>(editorName);
    QVERIFY2(editor && editor->isVisible(), qPrintable(editorName + " did not open"));
    QApplication::setActiveWindow(editor);
    // The work may press a key, which should not happen before the window is active.
    QVERIFY(QTest::qWaitForWindowActive(editor));
    work(editor);
    // Leaves by the cancel button, so the demo data stay unchanged for the next place.
    editor->AdvGlowButton1->click(); // "A&bbrechen"
    // The main window is disabled while an editor is open; once it is enabled again, the editor is
    // really closed.
    QTRY_VERIFY(m_window->isEnabled());
}

void TestManual::inModal(const QString& command, const std::function<void(QWidget*)>& before,
                         const std::function<void(QWidget*)>& work)
{
    // The dialog runs its own loop; once it shows, it is worked on and then
    // closed from within that loop, until the command has returned (a close
    // while the dialog is still being shown would not end its loop).
    QPointer<QDialog> dialog;
    // A modal window that was open before the command must not be taken for the new one.
    QWidget* const already = QApplication::activeModalWidget();
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, m_window.get(), [&] {
        // Reached on the ticks after the work is done, and repeated every 20 ms until the command
        // returns.
        if (dialog) {
            dialog->done(QDialog::Rejected); // not reject(): some dialogs take Esc for their own
            return;
        }
        auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!shown || shown == already || !shown->isVisible())
            return;
        // Noted before the work starts: from here on a tick closes the dialog instead of working
        // on it a second time.
        dialog = shown;
        if (before)
            before(shown);
        work(shown);
    });
    // The timer must run before the command, because runCommand() does not return until the dialog
    // is closed.
    poll.start();
    runCommand(command);
    poll.stop();
    // A QPointer turns null when its object is destroyed, so this helper suits dialogs that still
    // exist after their command has returned.
    QVERIFY2(dialog, qPrintable(command + " showed no window"));
}

void TestManual::startStopwatch()
{
    // A second call would start a second recording, while the places need just one running.
    if (m_stopwatchRunning)
        return;
    onPage(TTMSForm1::PageTodos);
    // Queued first, as the command asks for the person while it runs.
    m_dialogs->choices.push_back(0); // the first of the staff works on it
    runCommand(QStringLiteral("ZeitnahmeAufgabe"));
    m_stopwatchRunning = true;
}

void TestManual::at(const QString& place, const std::function<void(QWidget*)>& work)
{
    QWidget* main = m_window.get();
    // Each branch first goes to the page from which its window is opened, so the places can be
    // visited in any order. A failed check returns at once and skips the closing steps of that
    // branch.
    if (place == "Übersicht") {
        onPage(TTMSForm1::PageUebersicht);
        work(main);
    } else if (place == "Wiedervorlagen") {
        onPage(TTMSForm1::PageUebersicht);
        auto* followUps = m_window->findChild<QWidget*>(QStringLiteral("WVGrid"));
        // Depends on the fixed day given to the demo database: follow-ups are due relative to it.
        QVERIFY2(followUps && followUps->isVisible(), "the demo database has no follow-ups due");
        focus(followUps);
        work(main);
    } else if (place == "Laufende Zeitnahmen") {
        // Must come before onPage(), because starting the stopwatch leaves the program on the task
        // page.
        startStopwatch();
        onPage(TTMSForm1::PageUebersicht);
        auto* list = m_window->findChild<QWidget*>(QStringLiteral("StopwatchTree"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        focus(list);
        work(main);
    } else if (place == "Seite Projekt") {
        onPage(TTMSForm1::PageProjekt);
        work(main);
    } else if (place == "Seite Aufgaben") {
        onPage(TTMSForm1::PageTodos);
        work(main);
    } else if (place == "Seite Zeitnahme") {
        onPage(TTMSForm1::PageTime);
        work(main);
    } else if (place == "Seite Dateien") {
        onPage(TTMSForm1::PageFiles);
        auto* list = m_window->findChild<QAbstractItemView*>(QStringLiteral("FileList"));
        QVERIFY(list);
        // The list may fill after the page is shown, hence the wait. Three rows are the two files
        // and the subfolder made in initTestCase().
        QTRY_VERIFY(list->model() && list->model()->rowCount(list->rootIndex()) >= 3);
        focus(list);
        work(main);
    } else if (place == "Suchleiste") {
        onPage(TTMSForm1::PageTodos);
        auto* grid = m_window->findChild<DataGrid*>(QStringLiteral("ToDoGrid"));
        QVERIFY(grid && grid->findBar());
        // The bar is switched by the same call both ways; the second toggle below hides it again
        // for the next place on this page.
        grid->findBar()->toggle();
        QVERIFY(grid->findBar()->isVisible());
        work(main);
        grid->findBar()->toggle();
    } else if (place == "Neues Projekt") {
        onPage(TTMSForm1::PageUebersicht);
        inEditor(QStringLiteral("BTN_NewPRClick"), QStringLiteral("Form3"), work);
    } else if (place == "Projekt bearbeiten") {
        onPage(TTMSForm1::PageProjekt);
        inEditor(QStringLiteral("BTN_PREditClick"), QStringLiteral("Form3"), work);
    } else if (place == "Aufgabe bearbeiten") {
        onPage(TTMSForm1::PageTodos);
        inEditor(QStringLiteral("BTN_EditTodoClick"), QStringLiteral("Form5"), work);
    } else if (place == "Zeiterfassung bearbeiten") {
        onPage(TTMSForm1::PageTime);
        inEditor(QStringLiteral("BTN_EditTimeClick"), QStringLiteral("Form6"), work);
    } else if (place == "Tabelle anpassen") {
        onPage(TTMSForm1::PageUebersicht);
        runCommand(QStringLiteral("MainGridcustomizeClick"));
        auto* dialog = find<QWidget>(QStringLiteral("Form7"));
        QVERIFY2(dialog && dialog->isVisible(), "Tabelle anpassen did not open");
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        work(dialog);
        dialog->close();
    } else if (place == "Stammtabellen") {
        onPage(TTMSForm1::PageUebersicht);
        // Always the first table, so that picture and captions do not depend on which one the
        // dialog opens with.
        inModal(
            QStringLiteral("PM_StammtabellenClick"),
            [](QWidget* dialog) {
                auto* tables = dialog->findChild<QComboBox*>();
                QVERIFY(tables);
                tables->setCurrentIndex(0); // "Auftraggeber"
            },
            work);
    } else if (place == "Einstellungen" || place == "Einstellungen, Büro") {
        onPage(TTMSForm1::PageUebersicht);
        const bool office = place.endsWith("Büro");
        inModal(
            QStringLiteral("PM_EinstellungenClick"),
            [office](QWidget* dialog) {
                auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("OptionTabs"));
                QVERIFY(tabs);
                // Set explicitly for both places: tab 0 for "Einstellungen", tab 1 for
                // "Einstellungen, Büro".
                tabs->setCurrentIndex(office ? 1 : 0);
            },
            work);
    } else if (place == "Vorschau") {
        onPage(TTMSForm1::PageUebersicht);
        // A preview that never opens would otherwise pass silently, since the work would simply
        // not be run.
        bool shown = false;
        m_previews->onPreview = [&](QWidget* preview) {
            shown = true;
            QApplication::setActiveWindow(preview);
            work(preview);
        };
        m_previews->choices.push_back(1); // "Vorschau"
        runCommand(QStringLiteral("printProjectList"));
        // The function refers to local variables of this call, so it must be removed before they
        // go out of scope.
        m_previews->onPreview = nullptr;
        QVERIFY2(shown, "the preview did not open");
    } else if (place == "Neuer Ordner") {
        onPage(TTMSForm1::PageFiles);
        runCommand(QStringLiteral("BTN_NewFolderClick"));
        auto* dialog = find<QDialog>(QStringLiteral("Form4"));
        QVERIFY2(dialog && dialog->isVisible(), "Neuer Ordner did not open");
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        work(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("BTN_Abbrechen"))->click();
        // Waits until the dialog has released the main window, as in inEditor().
        QTRY_VERIFY(m_window->isEnabled());
    } else {
        // Catches a misspelt place in one of the tables, which would otherwise test nothing.
        QFAIL(qPrintable("no such place: " + place));
    }
}

void TestManual::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("place");
    for (const Picture& p : kPictures)
        QTest::newRow(p.file) << QString::fromLatin1(p.file) << QString::fromUtf8(p.place);
}

void TestManual::pictures()
{
    QFETCH(QString, file);
    QFETCH(QString, place);
    QImage picture;
    at(place, [&](QWidget* window) {
        // Lets pending layout and paint events run, so the picture shows the finished window.
        QApplication::processEvents();
        picture = window->grab().toImage();
    });
    // Still null if at() failed before the window was reached; a very narrow picture is not
    // accepted either.
    QVERIFY2(!picture.isNull() && picture.width() > 100, qPrintable(place));
    const QString path = m_pictures + QLatin1Char('/') + file;
    // RGB888 has no alpha channel, so the saved file carries no transparency.
    QVERIFY2(picture.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 0), // 0: the strongest compression
             qPrintable(path));
}

void TestManual::pressF1(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTRY_VERIFY(window->isActiveWindow());
    // The key goes to the focused widget, as it would for a user, since the page opened depends on
    // it. The window itself is the fallback when nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key_F1);
}

void TestManual::helpKey_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("page");
    // Also holds places without a picture, such as "Wiedervorlagen" and "Neues Projekt". One
    // window can appear with several pages: the focused follow-up list leads to the task page, the
    // overview around it to the start page.
    const QList<std::pair<const char*, QString>> rows = {
        {"Übersicht", helppage::Start},
        {"Wiedervorlagen", helppage::Tasks},
        {"Laufende Zeitnahmen", helppage::Stopwatch},
        {"Seite Projekt", helppage::Project},
        {"Seite Aufgaben", helppage::Tasks},
        {"Seite Zeitnahme", helppage::Times},
        {"Seite Dateien", helppage::Documents},
        {"Suchleiste", helppage::Tasks},
        {"Neues Projekt", helppage::Project},
        {"Projekt bearbeiten", helppage::Project},
        {"Aufgabe bearbeiten", helppage::Tasks},
        {"Zeiterfassung bearbeiten", helppage::Times},
        {"Tabelle anpassen", helppage::Lists},
        {"Stammtabellen", helppage::Masters},
        {"Einstellungen", helppage::Settings},
        {"Einstellungen, Büro", helppage::ClientPapers},
        {"Neuer Ordner", helppage::Documents},
        {"Vorschau", helppage::Printing},
    };
    for (const auto& [place, page] : rows)
        QTest::newRow(place) << QString::fromUtf8(place) << page;
}

void TestManual::helpKey()
{
    QFETCH(QString, place);
    QFETCH(QString, page);
    QVERIFY2(QFileInfo::exists(kHelpSource + QLatin1Char('/') + page), qPrintable(page + " is not in help/"));
    // Cleared because earlier rows have left their entries; the count below has to be exactly one.
    m_shell->opened.clear();
    m_dialogs->asked.clear();
    at(place, [&](QWidget* window) { pressF1(window); });
    QCOMPARE(m_shell->opened.size(), 1);
    // Both paths are cleaned first, so a different spelling of the same path does not count as a
    // difference.
    QCOMPARE(QDir::cleanPath(m_shell->opened[0]), QDir::cleanPath(m_env->filePath("help/" + page)));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
}

void TestManual::namesInThePagesExist()
{
    // What the program shows: every window's texts, its actions and menus,
    // tab and column titles, window titles and hints, read from the
    // windows themselves once each place has been visited.
    std::set<QString> captions;
    // Written the way the manual writes keys, such as "Strg+S", so that a page's text can be
    // looked up directly.
    std::set<QString> keys;
    const auto caption = [&](const QString& raw) {
        if (raw.isEmpty())
            return;
        // Each line of a longer text counts as a caption of its own, so a page can name one line
        // of a tooltip.
        for (const QString& line : raw.split(QLatin1Char('\n'))) {
            const QString text = captionText(line);
            if (text.isEmpty())
                continue;
            captions.insert(text);
            // A label "Status:" is stored with and without its colon, since a page may write
            // either.
            if (text.endsWith(QLatin1Char(':')))
                captions.insert(text.chopped(1).trimmed());
            // Finds the mnemonic, an ampersand directly before a character: "A&bbrechen" yields
            // "Alt+B". An ampersand before a blank is passed over.
            const qsizetype amp = line.indexOf(QRegularExpression(QStringLiteral("&[^&\\s]")));
            if (amp >= 0)
                keys.insert(QStringLiteral("Alt+") + line.at(amp + 1).toUpper());
        }
    };
    const auto action = [&](QAction* a) {
        caption(a->text());
        caption(a->iconText());
        caption(a->toolTip());
        if (a->menu())
            caption(a->menu()->title());
        for (const QKeySequence& k : a->shortcuts())
            keys.insert(germanKey(k));
    };
    const auto widget = [&](QWidget* w) {
        caption(w->windowTitle());
        caption(w->toolTip());
        caption(w->accessibleName());
        for (QAction* a : w->actions())
            action(a);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption(b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            caption(l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            caption(g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            caption(e->placeholderText());
        if (auto* m = qobject_cast<QMenu*>(w))
            caption(m->title());
        // All entries are read, not just the selected one, so a page can name any choice.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                caption(c->itemText(i));
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                caption(t->tabText(i));
        // Only the column titles are read; cell contents are data and do not count as names of the
        // program.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c)
                caption(v->model()->headerData(c, Qt::Horizontal).toString());
    };
    const auto everything = [&] {
        // Includes hidden widgets, so pages and windows once created are read even when another
        // one is in front.
        for (QWidget* w : QApplication::allWidgets())
            widget(w);
        // Catches actions that belong to the main window but were added to no widget.
        for (QAction* a : m_window->findChildren<QAction*>())
            action(a);
    };
    // Windows that exist only while they are open.
    for (const Picture& p : kPictures)
        at(QString::fromUtf8(p.place), [&](QWidget*) { everything(); });
    // What the program asks through its dialogs: "Output Options" and its choices.
    m_dialogs->chosen.clear();
    onPage(TTMSForm1::PageUebersicht);
    // An index outside the choices, so the command asks its question without going on to a
    // printout. Title and choices are then read from the recorded dialog.
    m_dialogs->choices.push_back(-1);
    runCommand(QStringLiteral("printProjectList"));
    for (const AskedDialog& asked : std::as_const(m_dialogs->chosen)) {
        caption(asked.title);
        for (const QString& part : asked.text.split(QLatin1Char('|')))
            caption(part);
    }
    m_dialogs->asked.clear();
    // Has the window created without running its command, so that everything() finds it.
    m_window->madeOnFirstUse(QStringLiteral("PRDelete")); // its window title
    everything();
    for (const char* key : kHandledKeys)
        keys.insert(QString::fromUtf8(key));

    // What the pages name: <span class="ui">…</span> and <kbd>…</kbd>.
    static const QRegularExpression uiName(QStringLiteral("<span class=\"ui\">(.*?)</span>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keyName(QStringLiteral("<kbd>(.*?)</kbd>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Collected rather than failed at once, so a single run lists every wrong name with its page.
    QStringList unknown;
    int named = 0;
    for (const QString& page : pageFiles()) {
        const QString html = readPage(page);
        for (const auto& m : uiName.globalMatch(html)) {
            ++named;
            const QString name = htmlText(m.captured(1));
            if (!captions.count(name))
                unknown << page + QStringLiteral(": „") + name + QStringLiteral("“");
        }
        for (const auto& m : keyName.globalMatch(html)) {
            ++named;
            const QString key = htmlText(m.captured(1));
            if (!keys.count(key))
                unknown << page + QStringLiteral(": Taste ") + key;
        }
    }
    // Guards the test itself: if the pages changed their markup, neither pattern would match and
    // the loop would find nothing to object to.
    QVERIFY2(named > 100, "the pages mark the program's names as <span class=\"ui\"> and <kbd>");
    QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("Names the program does not have:\n") + unknown.join('\n')));
}

void TestManual::pagesHoldTogether()
{
    // Every page is reached from the contents of the start page, every link
    // and picture of a page is there, and every picture is one the program
    // takes of itself.
    const QString start = readPage(helppage::Start);
    static const QRegularExpression contentsList(QStringLiteral("<ol class=\"inhalt\">(.*?)</ol>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QString contents = contentsList.match(start).captured(1);
    // Without the list, each page would be reported as missing from the contents, which would hide
    // the real cause.
    QVERIFY(!contents.isEmpty());
    QStringList problems;
    for (const QString& page : pageFiles()) {
        // The start page holds the contents and need not list itself.
        if (page != helppage::Start && !contents.contains(QStringLiteral("href=\"") + page + QLatin1Char('"')))
            problems << page + ": not in the contents";
        const QString html = readPage(page);
        if (!html.contains(QStringLiteral("<main>")) || !html.contains(QStringLiteral("id=\"inhalt\"")) ||
            !html.contains(QStringLiteral("handbuch.js")))
            problems << page + ": not built like the other pages (main, nav id=inhalt, handbuch.js)";
        // The first group is the file, the second the anchor: "page.html#part" gives "page.html"
        // and "#part". Addresses with a colon do not match, so web links are left alone, nor do
        // links made of an anchor only.
        static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#?:]+)(#[^\"]*)?\""));
        for (const auto& m : link.globalMatch(html)) {
            const QString target = m.captured(1);
            if (target == QLatin1String("suchindex.js") || target.endsWith(QLatin1String(".pdf")))
                continue; // made when the program is built
            if (!QFileInfo::exists(kHelpSource + QLatin1Char('/') + target))
                problems << page + ": " + target + " does not exist";
            // Drops the leading "#"; a link without an anchor gives an empty text and skips the
            // next check.
            const QString anchor = m.captured(2).mid(1);
            if (!anchor.isEmpty() && target.endsWith(QLatin1String(".html")) &&
                !readPage(target).contains(QStringLiteral("id=\"") + anchor + QLatin1Char('"')))
                problems << page + ": " + target + "#" + anchor + " has no such place";
        }
        static const QRegularExpression picture(QStringLiteral("src=\"bilder/([^\"]+)\""));
        for (const auto& m : picture.globalMatch(html)) {
            // Checked in one direction only: a page may not show a foreign picture, but a picture
            // taken need not appear in a page.
            bool taken = false;
            for (const Picture& p : kPictures)
                taken = taken || m.captured(1) == QLatin1String(p.file);
            if (!taken)
                problems << page + ": bilder/" + m.captured(1) + " is no picture the program takes";
        }
    }
    // The program refers to pages by these constants, so a renamed file would otherwise show only
    // when F1 opens nothing.
    for (const QString& page :
         {helppage::Start, helppage::Project, helppage::Tasks, helppage::Times, helppage::Stopwatch, helppage::Printing,
          helppage::ClientPapers, helppage::Documents, helppage::Lists, helppage::Masters, helppage::Settings,
          helppage::Backup, helppage::Workstations, helppage::Server, helppage::Jet, helppage::Keys}) {
        if (!QFileInfo::exists(kHelpSource + QLatin1Char('/') + page))
            problems << page + ": named by the program, missing in help/";
    }
    // Messages that send the user to a page name it by its title (seeManual in the program's sources).
    QStringList titles;
    static const QRegularExpression heading(QStringLiteral("<h1>(.*?)</h1>"));
    // The first heading counts as the title, decoded to plain text so that it can be compared with
    // the string in the source.
    for (const QString& page : pageFiles())
        titles << htmlText(heading.match(readPage(page)).captured(1));
    // Allows blanks and line breaks between the brackets, as a long call may be wrapped. Only a
    // title written as a literal is found, not one passed in a variable.
    static const QRegularExpression hint(QStringLiteral("seeManual\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)\\s*\\)"));
    int hints = 0;
    QDirIterator sources(QStringLiteral(VELMORA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile source(sources.next());
        QVERIFY(source.open(QIODevice::ReadOnly));
        for (const auto& m : hint.globalMatch(QString::fromUtf8(source.readAll()))) {
            ++hints;
            if (!titles.contains(m.captured(1)))
                problems << source.fileName() + ": the manual has no page „" + m.captured(1) + "“";
        }
    }
    // If seeManual were renamed, the pattern would match nothing and the title check would pass
    // without having checked anything.
    QVERIFY(hints > 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

QTEST_MAIN(TestManual)
#include "test_manual.moc"
