#include "appharness.h"
#include "files/filecommands.h"
#include "files/filelistmodel.h"
#include "files/filepage.h"
#include "files/filework.h"
#include "files/foldertreemodel.h"
#include "files/newfolderdialog.h"
#include "files/projectfolder.h"
#include "ui/errorreport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

class TestFiles : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void folderNaming_data();
    void folderNaming();
    void containment_data();
    void containment();
    void rootKeptWhenUnchanged();
    void widthsKeptWhileRunning();
    void addWithReplace_data();
    void addWithReplace();
    void failingCopyLeavesNoPartialFile();
    void copyRefusals();
    void newFolder_data();
    void newFolder();
    void newFolderKeys();
    void deleteToTrash();
    void deleteWithoutTrash();
    void openFile();
    void renameInPlace();
    void linksInProjectFolder();
    void listFollowsDisk();
    void typesKeptAcrossRereads();

private:
    FilePage* page() const { return find<FilePage>("FilePage"); }
    void openOnFilePage(int nr);
    QString projectDir(const QString& name) const { return m_dbFolder + "/" + name; }
    QStringList listNames() const;
    static void write(const QString& path, const QByteArray& content);
    static QByteArray read(const QString& path);
    QStringList errors() const;
    // F2 in the list, the new name typed, Enter.
    void renameByKeys(const QString& from, const QString& to);

    QByteArray m_savedHome;
};

void TestFiles::init()
{
    setUp();
    // The desktop's trash of this test, beside its database. The home
    // folder is the test's too: the desktop standard uses the home trash
    // only for files on the home folder's file system (a tmpfs /tmp has
    // its own), so the trash found does not depend on how /tmp is mounted.
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", m_env->path().toUtf8());
    qputenv("XDG_DATA_HOME", m_env->filePath("share").toUtf8());
    QDir().mkpath(m_env->filePath("share"));
    beginRows();
    exec("INSERT INTO Projects (Nr, Bezeichnung, Pojektnummer) VALUES (1, 'Anbau Nord', 'P-100')");
    exec("INSERT INTO Projects (Nr, Bezeichnung) VALUES (17, 'Büro Süd')");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)");
    commitRows();
    FileWork::setProgressDelay(500);
    FileWork::setTrash({});
    FileWork::setChunkObserver({});
}

void TestFiles::cleanup()
{
    qputenv("HOME", m_savedHome);
    FileWork::setTrash({});
    FileWork::setChunkObserver({});
    tearDown();
}

void TestFiles::openOnFilePage(int nr)
{
    if (m_window->projectOpen())
        m_window->BTN_PRClosePRClick();
    QVERIFY(m_dm->Projekte.locate("Nr", nr));
    // As the menu entry runs it: under the general error report.
    guarded([&] { m_window->openProjectOnPage(TTMSForm1::PageFiles); });
}

QStringList TestFiles::listNames() const
{
    QStringList names;
    const FileListModel& list = page()->listModel();
    for (int r = 0; r < list.rowCount(); ++r)
        names << list.index(r, 0).data().toString();
    return names;
}

void TestFiles::write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray TestFiles::read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

QStringList TestFiles::errors() const
{
    QStringList texts;
    for (const auto& a : m_dialogs->asked) {
        if (a.icon == Dialogs::Icon::Error)
            texts << a.text;
    }
    return texts;
}

// ---------------------------------------------------------------- the folder

void TestFiles::folderNaming_data()
{
    QTest::addColumn<QString>("number17"); // the project number given to project 17
    QTest::addColumn<int>("open");
    QTest::addColumn<QString>("folder");
    QTest::newRow("project number") << "" << 1 << "P-100";
    QTest::newRow("empty number: record number") << "" << 17 << "17";
    QTest::newRow("nested with backslash") << "Kunde\\P-7" << 17 << "Kunde/P-7";
    // Project 1 numbered "17" and project 17 without a number share one folder.
    QTest::newRow("shared folder") << "" << 1 << "17";
}

void TestFiles::folderNaming()
{
    QFETCH(QString, number17);
    QFETCH(int, open);
    QFETCH(QString, folder);
    if (!number17.isEmpty())
        exec("UPDATE Projects SET Pojektnummer='" + number17 + "' WHERE Nr=17");
    if (QByteArray(QTest::currentDataTag()) == "shared folder") {
        exec("UPDATE Projects SET Pojektnummer='17' WHERE Nr=1");
        write(projectDir("17") + "/Plan.pdf", "plan");
    }
    start();
    QVERIFY(!QFileInfo::exists(projectDir(folder)) || folder == "17");
    openOnFilePage(open);
    QVERIFY(errors().isEmpty());
    // The first showing creates the folder; it is the single top node, selected.
    QVERIFY(QFileInfo(projectDir(folder)).isDir());
    QCOMPARE(page()->rootPath(), projectDir(folder));
    QCOMPARE(page()->treeModel().rowCount(), 1);
    QCOMPARE(page()->selectedFolder(), projectDir(folder));
    if (QByteArray(QTest::currentDataTag()) == "shared folder")
        QCOMPARE(listNames(), QStringList{"Plan.pdf"});
}

void TestFiles::containment_data()
{
    // "{root}" is the test folder, which holds "daten" (the database folder).
    QTest::addColumn<QString>("number");
    QTest::newRow("backslash up") << "..\\draussen";
    QTest::newRow("slash up") << "../draussen";
    QTest::newRow("down and up") << "x/../../draussen";
    QTest::newRow("drive") << "C:\\draussen";
    QTest::newRow("server share") << "\\\\server\\draussen";
    QTest::newRow("absolute") << "{root}/draussen";
    QTest::newRow("the database folder") << ".";
    QTest::newRow("link leading out") << "P-link";
    QTest::newRow("link on the way") << "Kunden/P-9";
}

void TestFiles::containment()
{
    QFETCH(QString, number);
    const QString root = m_env->path();
    number.replace("{root}", root);
    QVERIFY(QDir(root).mkpath("anderswo"));
    QVERIFY(QFile::link(root + "/anderswo", m_dbFolder + "/P-link"));
    QVERIFY(QFile::link(root + "/anderswo", m_dbFolder + "/Kunden"));
    exec("UPDATE Projects SET Pojektnummer='" + number + "' WHERE Nr=17");
    start();
    // A project whose folder is fine is shown first: the refused one must not leave it on the page.
    openOnFilePage(1);
    QCOMPARE(page()->rootPath(), projectDir("P-100"));
    openOnFilePage(17);
    // The message names the path, and the reason where the name alone gives it away.
    const QStringList shown = errors();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith("Fehler beim Festlegen des Pfades: \"" + m_dbFolder + "/" + number + "\""),
             qPrintable(shown.first()));
    QVERIFY(page()->rootPath().isEmpty());
    QCOMPARE(page()->listModel().rowCount(), 0);
    QVERIFY(!QFileInfo::exists(root + "/draussen"));
    QVERIFY(QDir(root + "/anderswo").isEmpty());
    // "Datei hinzufügen" stops at the same error and offers no file dialog.
    m_dialogs->asked.clear();
    guarded([&] { runCommand("Dateihinzufuegen1Click"); });
    QCOMPARE(errors().size(), 1);
    QVERIFY(m_dialogs->fileDialogFolders.isEmpty());
}

void TestFiles::rootKeptWhenUnchanged()
{
    QVERIFY(QDir(m_dbFolder).mkpath("P-100/Pläne/Statik"));
    write(m_env->filePath("quelle/Angebot.pdf"), "angebot");
    start();
    openOnFilePage(1);
    QVERIFY(page()->selectFolder(projectDir("P-100/Pläne")));
    QCOMPARE(listNames(), QStringList{"Statik"});
    // Another page and back: the root is the same, the selection stays.
    m_window->goToPage(TTMSForm1::PageTodos);
    m_window->goToPage(TTMSForm1::PageFiles);
    QCOMPARE(page()->selectedFolder(), projectDir("P-100/Pläne"));
    // "Datei hinzufügen" from the task list copies into that folder, the page staying as it is.
    m_window->goToPage(TTMSForm1::PageTodos);
    m_dialogs->fileLists.push_back({m_env->filePath("quelle/Angebot.pdf")});
    QAction* add = menuEntry(find<QMenu>("PMenu_ToDos"), "Datei hinzufügen");
    QVERIFY(add);
    add->trigger();
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageTodos));
    QCOMPARE(read(projectDir("P-100/Pläne/Angebot.pdf")), QByteArray("angebot"));
    // Another project's folder replaces the root: its top node is selected.
    openOnFilePage(17);
    QCOMPARE(page()->selectedFolder(), projectDir("17"));
    // The right mouse button selects the node under it.
    openOnFilePage(1);
    QTreeView* tree = page()->FolderTreeView;
    const QModelIndex top = page()->treeModel().index(0, 0);
    tree->expand(top);
    const QModelIndex plans = page()->treeModel().index(0, 0, top);
    QVERIFY(plans.isValid());
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(plans).center());
    QCOMPARE(page()->selectedFolder(), projectDir("P-100/Pläne"));
}

void TestFiles::widthsKeptWhileRunning()
{
    start();
    openOnFilePage(1);
    QHeaderView* header = page()->FileListView->header();
    QCOMPARE(header->sectionSize(0), 250);
    QCOMPARE(header->sectionSize(3), 120);
    header->resizeSection(0, 310);
    header->resizeSection(1, 95);
    m_window->goToPage(TTMSForm1::PageProjekt);
    header->resizeSection(0, 50); // whatever happens meanwhile
    m_window->goToPage(TTMSForm1::PageFiles);
    QCOMPARE(header->sectionSize(0), 310);
    QCOMPARE(header->sectionSize(1), 95);
    // Not kept on disk: a new start begins with the first widths.
    m_window.reset();
    m_dm.reset();
    start();
    openOnFilePage(1);
    QCOMPARE(page()->keptWidths(), (FilePage::kStartWidths));
    QCOMPARE(page()->FileListView->header()->sectionSize(0), 250);
}

// ---------------------------------------------------------------- adding files

void TestFiles::addWithReplace_data()
{
    // Two of the three chosen files exist in the folder already.
    QTest::addColumn<QList<Dialogs::Answer>>("answers");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QByteArray>("c");
    QTest::addColumn<int>("questions");
    using A = Dialogs::Answer;
    QTest::newRow("yes, no") << QList<A>{A::Yes, A::No} << QByteArray("neu a") << QByteArray("alt b")
                             << QByteArray("neu c") << 2;
    QTest::newRow("yes to all") << QList<A>{A::YesToAll} << QByteArray("neu a") << QByteArray("neu b")
                                << QByteArray("neu c") << 1;
    QTest::newRow("no, yes") << QList<A>{A::No, A::Yes} << QByteArray("alt a") << QByteArray("neu b")
                             << QByteArray("neu c") << 2;
    QTest::newRow("cancel") << QList<A>{A::Cancel} << QByteArray("alt a") << QByteArray("alt b")
                            << QByteArray("<fehlt>") << 1;
}

void TestFiles::addWithReplace()
{
    QFETCH(QList<Dialogs::Answer>, answers);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, c);
    QFETCH(int, questions);
    write(projectDir("P-100/a.txt"), "alt a");
    write(projectDir("P-100/b.txt"), "alt b");
    const QString from = m_env->filePath("quelle");
    write(from + "/a.txt", "neu a");
    write(from + "/b.txt", "neu b");
    write(from + "/c.txt", "neu c");
    start();
    openOnFilePage(1);
    m_dialogs->fileLists.push_back({from + "/a.txt", from + "/b.txt", from + "/c.txt"});
    for (auto answer : answers)
        m_dialogs->answers.push_back(answer);
    QTest::mouseClick(toolButton("&Hinzufügen"), Qt::LeftButton);
    QCOMPARE(read(projectDir("P-100/a.txt")), a);
    QCOMPARE(read(projectDir("P-100/b.txt")), b);
    QCOMPARE(read(projectDir("P-100/c.txt")), c);
    QCOMPARE(m_dialogs->asked.size(), questions);
    QCOMPARE(m_dialogs->asked.first().title, QString("Datei ersetzen"));
    QCOMPARE(m_dialogs->asked.first().buttons, Dialogs::Buttons::YesAllNoCancel);
    QVERIFY(m_dialogs->asked.first().text.contains("„a.txt“"));
    QCOMPARE(QDir(projectDir("P-100")).entryList(QDir::Files | QDir::Hidden).size(), c == "<fehlt>" ? 2 : 3);
    QTRY_COMPARE(listNames().size(), c == "<fehlt>" ? 2 : 3);
}

void TestFiles::failingCopyLeavesNoPartialFile()
{
    write(projectDir("P-100/gross.bin"), "die alte Fassung");
    const QString from = m_env->filePath("quelle");
    write(from + "/erste.txt", "erste");
    write(from + "/gross.bin", QByteArray(3 << 20, 'x'));
    write(from + "/letzte.txt", "letzte");
    start();
    openOnFilePage(1);
    // The source shrinks while it is copied, as a file on a lost network drive does.
    FileWork::setChunkObserver([&](const QString& source, qint64 written) {
        if (source.endsWith("gross.bin") && written == (1 << 20))
            QFile::resize(source, 10);
    });
    m_dialogs->fileLists.push_back({from + "/erste.txt", from + "/gross.bin", from + "/letzte.txt"});
    m_dialogs->answers.push_back(Dialogs::Answer::Yes); // replace gross.bin
    m_window->commands().fileCommands()->addFiles();
    QCOMPARE(errors().size(), 1);
    QVERIFY(errors().first().contains("gross.bin"));
    QVERIFY(errors().first().contains("während des Kopierens verändert"));
    QCOMPARE(read(projectDir("P-100/erste.txt")), QByteArray("erste"));
    QCOMPARE(read(projectDir("P-100/gross.bin")), QByteArray("die alte Fassung"));
    QVERIFY(!QFileInfo::exists(projectDir("P-100/letzte.txt")));
    QCOMPARE(QDir(projectDir("P-100")).entryList(QDir::Files | QDir::Hidden), (QStringList{"erste.txt", "gross.bin"}));
}

void TestFiles::copyRefusals()
{
    QVERIFY(QDir(m_dbFolder).mkpath("P-100/Ordner/Unter"));
    QVERIFY(QDir(m_env->path()).mkpath("anderswo"));
    write(m_env->filePath("anderswo/bleibt.txt"), "bleibt");
    QVERIFY(QFile::link(m_env->filePath("anderswo"), projectDir("P-100/Verweis")));
    write(m_env->filePath("quelle/neu.txt"), "neu");
    start();
    openOnFilePage(1);
    FileCommands& files = *m_window->commands().fileCommands();
    // A folder dropped onto itself, or into one of its own sub-folders.
    page()->selectFolder(projectDir("P-100/Ordner/Unter"));
    files.addDropped({projectDir("P-100/Ordner")});
    QCOMPARE(errors().size(), 1);
    QVERIFY(errors().last().contains("in sich selbst"));
    // Into a linked folder that leads out of the project folder: the tree
    // does not offer it, and a copy named through it is refused.
    QVERIFY(!page()->selectFolder(projectDir("P-100/Verweis")));
    files.DoFileWork(FileOperation::Copy, MultipleDestinations, {projectDir("P-100/Verweis/neu.txt")},
                     {m_env->filePath("quelle/neu.txt")});
    QCOMPARE(errors().size(), 2);
    QVERIFY(errors().last().contains("außerhalb des Projektordners"));
    QVERIFY(!QFileInfo::exists(m_env->filePath("anderswo/neu.txt")));
    // A folder holding that link is copied with the link, not what it points to.
    page()->selectFolder(projectDir("P-100"));
    QVERIFY(QFile::link(m_env->filePath("anderswo"), projectDir("P-100/Ordner/Verweis2")));
    QVERIFY(QDir(m_dbFolder).mkpath("P-100/Kopie"));
    page()->selectFolder(projectDir("P-100/Kopie"));
    files.addDropped({projectDir("P-100/Ordner")});
    QCOMPARE(errors().size(), 2);
    QVERIFY(QFileInfo(projectDir("P-100/Kopie/Ordner/Unter")).isDir());
    QVERIFY(QFileInfo(projectDir("P-100/Kopie/Ordner/Verweis2")).isSymLink());
}

// ---------------------------------------------------------------- new folder

void TestFiles::newFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("created"); // below P-100; empty: nothing
    QTest::addColumn<bool>("refused");
    QTest::newRow("one level") << "Plaene"
                               << "Plaene" << false;
    QTest::newRow("nested with backslashes") << "Plaene\\2024\\Statik"
                                             << "Plaene/2024/Statik" << false;
    QTest::newRow("nested with slashes") << "Plaene/2025"
                                         << "Plaene/2025" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("leading out") << "..\\..\\draussen"
                                 << "" << true;
    QTest::newRow("absolute") << "/tmp/draussen-velmora"
                              << "" << true;
}

void TestFiles::newFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, created);
    QFETCH(bool, refused);
    start();
    openOnFilePage(1);
    QTest::mouseClick(toolButton("&Neuer Ordner"), Qt::LeftButton);
    TForm4* dialog = find<TForm4>("Form4");
    QVERIFY(dialog->isVisible());
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(dialog->windowTitle(), QString("Neuer Ordner"));
    focus(dialog->Edit1);
    QTest::keyClicks(dialog->Edit1, typed);
    QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    const QStringList before = QDir(projectDir("P-100")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (refused) {
        QCOMPARE(errors().size(), 1);
        QVERIFY(dialog->isVisible()); // the name can be corrected
        QVERIFY(!QFileInfo::exists(m_env->filePath("draussen")));
        QVERIFY(!QFileInfo::exists("/tmp/draussen-velmora"));
        QTest::mouseClick(dialog->BTN_Abbrechen, Qt::LeftButton);
    }
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_window->isEnabled());
    if (created.isEmpty()) {
        QVERIFY(before.isEmpty());
        return;
    }
    QVERIFY(errors().isEmpty());
    QVERIFY(QFileInfo(projectDir("P-100/" + created)).isDir());
    // Tree and list show the new folder by themselves.
    QTRY_COMPARE(listNames(), QStringList{"Plaene"});
    QVERIFY(page()->selectFolder(projectDir("P-100/" + created)));
}

void TestFiles::newFolderKeys()
{
    start();
    openOnFilePage(1);
    m_window->commands().fileCommands()->newFolder();
    TForm4* dialog = find<TForm4>("Form4");
    // Tab order: "&Erstellen", "A&bbrechen", the text field.
    focus(dialog->BTN_Erstellen);
    QTest::keyClick(dialog->BTN_Erstellen, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->BTN_Abbrechen));
    QTest::keyClick(dialog->BTN_Abbrechen, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->Edit1));
    QVERIFY(dialog->BTN_Erstellen->isDefault());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    // Escape cancels: nothing is created.
    focus(dialog->Edit1);
    QTest::keyClicks(dialog->Edit1, "Entwurf");
    QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_window->isEnabled());
    QVERIFY(!QFileInfo::exists(projectDir("P-100/Entwurf")));
    // Opened again, the field is empty.
    m_window->commands().fileCommands()->newFolder();
    QVERIFY(dialog->Edit1->text().isEmpty());
    QTest::mouseClick(dialog->BTN_Abbrechen, Qt::LeftButton);
}

// ---------------------------------------------------------------- delete, open, rename

void TestFiles::deleteToTrash()
{
    write(projectDir("P-100/Brief.txt"), "brief");
    write(projectDir("P-100/Fotos/1.jpg"), "foto");
    write(projectDir("P-100/bleibt.txt"), "bleibt");
    QVERIFY(QDir(m_env->path()).mkpath("anderswo"));
    write(m_env->filePath("anderswo/fremd.txt"), "fremd");
    QVERIFY(QFile::link(m_env->filePath("anderswo"), projectDir("P-100/Verweis")));
    start();
    openOnFilePage(1);
    QTRY_COMPARE(listNames(), (QStringList{"Fotos", "bleibt.txt", "Brief.txt", "Verweis"}));
    QItemSelectionModel* selection = page()->FileListView->selectionModel();
    auto select = [&](const QStringList& names) {
        selection->clearSelection();
        for (const QString& n : names)
            selection->select(page()->listModel().index(page()->listModel().rowOf(n), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Answered No: nothing goes.
    select({"Brief.txt"});
    QTest::mouseClick(toolButton("&Löschen"), Qt::LeftButton);
    QCOMPARE(m_dialogs->asked.last().title, QString("Datei löschen"));
    QVERIFY(m_dialogs->asked.last().text.contains("„Brief.txt“"));
    QVERIFY(QFileInfo::exists(projectDir("P-100/Brief.txt")));
    // Three items, the link among them: the link goes, what it points to stays.
    select({"Brief.txt", "Fotos", "Verweis"});
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    QTest::mouseClick(toolButton("&Löschen"), Qt::LeftButton);
    QVERIFY(m_dialogs->asked.last().text.contains("diese 3 Elemente"));
    QVERIFY(errors().isEmpty());
    QCOMPARE(QDir(projectDir("P-100")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"bleibt.txt"});
    QCOMPARE(read(m_env->filePath("anderswo/fremd.txt")), QByteArray("fremd"));
    const QString trash = m_env->filePath("share/Trash/files");
    QCOMPARE(read(trash + "/Brief.txt"), QByteArray("brief"));
    QCOMPARE(read(trash + "/Fotos/1.jpg"), QByteArray("foto"));
    QTRY_COMPARE(listNames(), QStringList{"bleibt.txt"});
}

void TestFiles::deleteWithoutTrash()
{
    write(projectDir("P-100/a.txt"), "a");
    write(projectDir("P-100/b.txt"), "b");
    write(projectDir("P-100/Ordner/c.txt"), "c");
    FileWork::setTrash([](const QString&) { return false; });
    start();
    openOnFilePage(1);
    QTRY_COMPARE(listNames().size(), 3);
    page()->FileListView->selectAll();
    // Yes to the question; then the folder, which cannot go to the trash
    // either, "Nein" (kept), and "Ja, alle" for the rest.
    using A = Dialogs::Answer;
    m_dialogs->answers = {A::Yes, A::No, A::YesToAll};
    m_window->commands().fileCommands()->deleteItems();
    QCOMPARE(m_dialogs->asked.size(), 3);
    QVERIFY(m_dialogs->asked[1].text.contains("„Ordner“"));
    QVERIFY(m_dialogs->asked[1].text.contains("endgültig"));
    QCOMPARE(m_dialogs->asked[1].buttons, Dialogs::Buttons::YesAllNoCancel);
    QVERIFY(errors().isEmpty());
    QCOMPARE(QDir(projectDir("P-100")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Ordner"});
    QCOMPARE(read(projectDir("P-100/Ordner/c.txt")), QByteArray("c"));
}

void TestFiles::openFile()
{
    write(projectDir("P-100/Plan.pdf"), "plan");
    QVERIFY(QDir(m_dbFolder).mkpath("P-100/Fotos"));
    start();
    openOnFilePage(1);
    QTRY_COMPARE(listNames(), (QStringList{"Fotos", "Plan.pdf"}));
    QToolButton* open = toolButton("Datei Ö&ffnen");
    QTest::mouseClick(open, Qt::LeftButton);                                // nothing selected
    page()->FileListView->setCurrentIndex(page()->listModel().index(0, 0)); // a folder
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(m_shell->opened.isEmpty());
    page()->FileListView->setCurrentIndex(page()->listModel().index(1, 0));
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(m_shell->opened, QStringList{projectDir("P-100/Plan.pdf")});
    // A double click opens a file, and enters a folder.
    QTreeView* list = page()->FileListView;
    auto doubleClick = [list](const QModelIndex& index) {
        const QPoint at = list->visualRect(index).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(page()->listModel().index(1, 0));
    QCOMPARE(m_shell->opened.size(), 2);
    doubleClick(page()->listModel().index(0, 0));
    QCOMPARE(page()->selectedFolder(), projectDir("P-100/Fotos"));
}

void TestFiles::renameInPlace()
{
    write(projectDir("P-100/alt.txt"), "alt");
    write(projectDir("P-100/da.txt"), "da");
    start();
    openOnFilePage(1);
    QTRY_COMPARE(listNames(), (QStringList{"alt.txt", "da.txt"}));
    auto renameTo = [&](const QString& from, const QString& to) { renameByKeys(from, to); };
    // A name that is taken is refused with a German message; nothing changes.
    renameTo("alt.txt", "da.txt");
    QCOMPARE(errors().size(), 1);
    QVERIFY(errors().first().contains("schon ein Element dieses Namens"));
    QCOMPARE(read(projectDir("P-100/da.txt")), QByteArray("da"));
    renameTo("alt.txt", "Bericht.txt");
    QCOMPARE(errors().size(), 1);
    QCOMPARE(read(projectDir("P-100/Bericht.txt")), QByteArray("alt"));
    QCOMPARE(listNames(), (QStringList{"Bericht.txt", "da.txt"}));
}

void TestFiles::renameByKeys(const QString& from, const QString& to)
{
    QTreeView* list = page()->FileListView;
    list->setCurrentIndex(page()->listModel().index(page()->listModel().rowOf(from), 0));
    focus(list);
    QTest::keyClick(list, Qt::Key_F2);
    auto* editor = list->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, to);
    QTest::keyClick(editor, Qt::Key_Return);
    // The list commits the name a moment after Enter.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Links in a project folder, to elsewhere and within it: the tree never
// goes through one, the list shows each as a link, and every command on a
// list entry acts on the link itself or refuses to follow it out.
void TestFiles::linksInProjectFolder()
{
    write(projectDir("P-100/Plan.pdf"), "plan");
    write(projectDir("P-100/Fotos/1.jpg"), "foto");
    QVERIFY(QDir(m_env->path()).mkpath("anderswo"));
    write(m_env->filePath("anderswo/fremd.txt"), "fremd");
    QVERIFY(QFile::link(m_env->filePath("anderswo"), projectDir("P-100/raus")));
    QVERIFY(QFile::link("..", projectDir("P-100/hoch")));
    QVERIFY(QFile::link(m_env->filePath("anderswo/fremd.txt"), projectDir("P-100/fremd.txt")));
    QVERIFY(QFile::link("Fotos", projectDir("P-100/innen")));
    QVERIFY(QFile::link("Plan.pdf", projectDir("P-100/Plan-Verweis.pdf")));
    start();
    openOnFilePage(1);
    FileListModel& list = page()->listModel();
    QTRY_COMPARE(listNames(),
                 (QStringList{"Fotos", "fremd.txt", "hoch", "innen", "Plan-Verweis.pdf", "Plan.pdf", "raus"}));
    // The tree holds the real folder only; the links are links in the list.
    QCOMPARE(page()->treeModel().rowCount(page()->treeModel().index(0, 0)), 1);
    QVERIFY(!page()->selectFolder(projectDir("P-100/raus")));
    QVERIFY(!page()->selectFolder(projectDir("P-100/hoch")));
    for (const QString& name : QStringList{"raus", "hoch", "innen", "fremd.txt"}) {
        const int row = list.rowOf(name);
        QVERIFY2(!list.isFolder(row), qPrintable(name));
        QCOMPARE(list.index(row, FileListModel::TypeColumn).data().toString(), QString("Verknüpfung"));
    }

    QTreeView* view = page()->FileListView;
    auto choose = [&](const QString& name) {
        view->setCurrentIndex(list.index(list.rowOf(name), 0));
        focus(view);
        QTest::keyClick(view, Qt::Key_Return);
    };
    // Enter on a link that leads out neither enters nor opens it.
    choose("raus");
    choose("hoch");
    QCOMPARE(page()->selectedFolder(), projectDir("P-100"));
    QCOMPARE(errors().size(), 2);
    QVERIFY2(errors().last().contains("aus dem Projektordner hinaus"), qPrintable(errors().last()));
    // "Datei Öffnen" on a link to a file elsewhere: refused; to one inside: opened.
    view->setCurrentIndex(list.index(list.rowOf("fremd.txt"), 0));
    QTest::mouseClick(toolButton("Datei Ö&ffnen"), Qt::LeftButton);
    QCOMPARE(errors().size(), 3);
    QVERIFY(m_shell->opened.isEmpty());
    view->setCurrentIndex(list.index(list.rowOf("Plan-Verweis.pdf"), 0));
    QTest::mouseClick(toolButton("Datei Ö&ffnen"), Qt::LeftButton);
    QCOMPARE(m_shell->opened, QStringList{projectDir("P-100/Plan-Verweis.pdf")});
    // A link to a folder of the project shows that folder.
    choose("innen");
    QCOMPARE(page()->selectedFolder(), projectDir("P-100/Fotos"));
    QCOMPARE(errors().size(), 3);
    QVERIFY(page()->selectFolder(projectDir("P-100")));
    QTRY_COMPARE(list.rowCount(), 7);

    // F2 renames the link, never what it points to.
    renameByKeys("hoch", "oben");
    renameByKeys("fremd.txt", "anders.txt");
    QCOMPARE(errors().size(), 3);
    QVERIFY(QFileInfo(projectDir("P-100/oben")).isSymLink());
    QVERIFY(QFileInfo(projectDir("P-100/anders.txt")).isSymLink());
    QVERIFY(QFileInfo::exists(dbFile()) || test::onServer());
    QVERIFY(QFileInfo::exists(projectDir("P-100")));
    QCOMPARE(read(m_env->filePath("anderswo/fremd.txt")), QByteArray("fremd"));
    // A new folder through a link is refused.
    QVERIFY(!guarded([&] { m_window->commands().fileCommands()->createFolder("raus/neu"); }));
    QVERIFY(!QFileInfo::exists(m_env->filePath("anderswo/neu")));

    // Should the list ever be pointed through a link, it shows nothing, and
    // renames nothing that lies outside.
    list.setFolder(projectDir("P-100/raus"));
    QCOMPARE(list.rowCount(), 0);
    FileListModel loose;
    loose.setFolder(projectDir("P-100/raus"));
    loose.setBoundary(projectDir("P-100"));
    QCOMPARE(loose.rowCount(), 1);
    QString refusal;
    connect(&loose, &FileListModel::renameRefused, this, [&](const QString& message) { refusal = message; });
    QVERIFY(!loose.setData(loose.index(0, 0), "umbenannt.txt", Qt::EditRole));
    QVERIFY2(refusal.contains("außerhalb des Projektordners"), qPrintable(refusal));
    QCOMPARE(read(m_env->filePath("anderswo/fremd.txt")), QByteArray("fremd"));
}

void TestFiles::listFollowsDisk()
{
    write(projectDir("P-100/a.txt"), "a");
    start();
    openOnFilePage(1);
    QTRY_COMPARE(listNames(), QStringList{"a.txt"});
    QTreeView* list = page()->FileListView;
    list->setCurrentIndex(page()->listModel().index(0, 0));
    // Another workstation adds a scan and a folder, and removes nothing we selected.
    write(projectDir("P-100/0-Scan.pdf"), "scan");
    QVERIFY(QDir(m_dbFolder).mkpath("P-100/Eingang"));
    QTRY_COMPARE(listNames(), (QStringList{"Eingang", "0-Scan.pdf", "a.txt"}));
    QCOMPARE(page()->currentPath(), projectDir("P-100/a.txt"));
    QTRY_COMPARE(page()->treeModel().rowCount(page()->treeModel().index(0, 0)), 1);
    QVERIFY(QFile::remove(projectDir("P-100/0-Scan.pdf")));
    QTRY_COMPARE(listNames(), (QStringList{"Eingang", "a.txt"}));
}

void TestFiles::typesKeptAcrossRereads()
{
    // Many files of a few types; the list sorted by type reads each type once.
    const QStringList suffixes = {"pdf", "txt", "png", "odt", ""};
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        write(projectDir(QString("P-100/Datei %1.%2").arg(i).arg(suffixes[i % suffixes.size()])), "x");
    start();
    openOnFilePage(1);
    FileListModel& list = page()->listModel();
    QTRY_COMPARE(list.rowCount(), kFiles);
    QTest::mouseClick(page()->FileListView->header()->viewport(), Qt::LeftButton, {},
                      QPoint(page()->FileListView->header()->sectionViewportPosition(FileListModel::TypeColumn) + 4,
                             page()->FileListView->header()->height() / 2));
    QCOMPARE(page()->FileListView->header()->sortIndicatorSection(), int(FileListModel::TypeColumn));
    const qint64 firstRead = list.typeLookups();
    QVERIFY(firstRead >= kFiles);
    const QString firstType = list.index(0, FileListModel::TypeColumn).data().toString();

    // The page's own re-read with nothing changed reads no type again.
    page()->refresh();
    page()->refresh();
    QCOMPARE(list.typeLookups(), firstRead);
    QCOMPARE(list.index(0, FileListModel::TypeColumn).data().toString(), firstType);

    // A new file and a changed one are read; the others are not.
    write(projectDir("P-100/neu.pdf"), "neu");
    const QString changed = projectDir("P-100/Datei 1.txt");
    write(changed, "%PDF-1.4 nun länger");
    QFile f(changed);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    page()->refresh();
    QCOMPARE(list.rowCount(), kFiles + 1);
    QCOMPARE(list.typeLookups(), firstRead + 2);
}

QTEST_MAIN(TestFiles)
#include "test_files.moc"
