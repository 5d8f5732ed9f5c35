/*
 * Runs the main window against a fixture database under Qt Test and checks what the user would
 * see: pages, lists, commands, messages and focus. Before a test function runs, the harness
 * prepares an environment and the fixture rows; the test then stages its own conditions (extra
 * rows, a lock, a spoiled file, queued dialog answers) and only after that starts the program,
 * because the start reads them. From there it acts through keys, named commands or window methods
 * and compares datasets and grids with the dialogs and shell calls the harness recorded. A few
 * tests put the real dialogs or shell back to watch actual boxes and processes. The final test
 * opens no window and examines the include lines of the sources.
 */
#include "appharness.h"
#include "data/values.h"
#include "files/filelistmodel.h"
#include "files/filepage.h"
#include "files/filework.h"
#include "files/newfolderdialog.h"
#include "lists/columnlayoutdialog.h"
#include "platform/registry.h"
#include "start/splash.h"
#include "start/startup.h"
#include "ui/windowdecoration.h"
#include "work/editorwindow.h"
#include "work/taskeditor.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

using namespace velmora;

// QObject has to stay the first base, since moc requires it. Qt Test runs the private slots as
// tests in the order they are declared; a slot ending in _data supplies the rows for the slot of
// the same name. The helpers sit in a plain private section so that they are not taken for tests.
class TestMainWindow : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void geometryDefaults();
    void geometryRoundTrip();
    void maximizedCloseKeepsGeometry();
    void databaseFolderGetsSeparator();
    void startUpState();
    void optionsArmRefreshTimer();
    void failedStartLeavesOnlyTheOverview_data();
    void failedStartLeavesOnlyTheOverview();
    void errorBoxOutlivesTheSplash();
    void lockAtStartIsTriedAgain();
    void applicationSetUp();
    void missingDatabaseEndsProgram();
    void missingDatabaseChosenAtStart();
    void openAndCloseProject();
    void pagesLoadTheirLists();
    void commandsFollowTheirRows();
    void reloadKeys();
    void keyboardTable_data();
    void keyboardTable();
    void archiveCaptionFollowsRow();
    void editorGivesFocusBack_data();
    void editorGivesFocusBack();
    void lockedReloadKeepsTheList_data();
    void lockedReloadKeepsTheList();
    void smallDialogsOfferOnlyMoving();
    void helpWithoutViewer();
    void helpNotInstalled();
    void helpOpenerFindsNoProgram_data();
    void helpOpenerFindsNoProgram();
    void documentOpensInItsFolder();
    void addFilesStartsWhereFilesAre();
    void refusedFolderReportedOnce();
    void finalDeletionDefaultsToNo();
    void windowFilesIncludeOneWay();

private:
    // Static, so that its address is an ordinary function pointer that init can hand to the
    // harness; it has no access to the test's members and gets the file to fill as its argument.
    static void writeDatabase(const QString& file);
    // The manual's start page where F1 looks for it, beside the program.
    void installManual();
    // The argument selects the damage: "server:" followed by text replaces the file with a
    // connection file holding that text, "directory" puts a folder in its place, "bytes" fills it
    // with noise, and any other word leaves an empty file.
    void spoilDatabase(const QString& how);
    void start();
    void sendKey(int key, Qt::KeyboardModifiers modifiers);
};

// Qt Test calls this before each test function and again before each data row, so a table-driven
// test is set up once per row and not once for the whole table.
void TestMainWindow::init()
{
    setUp(&TestMainWindow::writeDatabase);
}

// Qt Test also calls this after a test whose check failed. A failed QVERIFY or QCOMPARE returns
// from the test at once, so whatever must be undone belongs here or in a scope guard, not in the
// last lines of a test.
void TestMainWindow::cleanup()
{
    tearDown();
}

// The tests count on these exact rows. Projects are numbered 1 to 3 in the order of insertion:
// "Anbau Nord" has one open task, one finished task and one time record; "Altprojekt" is archived;
// "Büro Süd" has no task but one time record. An added row shifts the counts compared further
// down, such as two visible projects or one follow-up.
void TestMainWindow::writeDatabase(const QString& file)
{
    Database db("fixture");
    db.open(file);
    // Declared after the connection, so it is destroyed before it. All inserts belong to this one
    // transaction and take effect with the commit at the end.
    Transaction rows(db);
    // Taken from the clock so that the follow-up date of "Aufmaß" is today on whichever day the
    // tests run; a fixed date would make the expected count depend on the calendar.
    const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
    db.exec("INSERT INTO Projects (Bezeichnung, ErledigtP) VALUES ('Anbau Nord', 40)");
    db.exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Altprojekt', 1)");
    db.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro Süd')");
    db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Aufmaß', 1, " + today + ")");
    db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt) VALUES ('fertig', 1, 45000)");
    // The effort is a fraction of a day: 0.25 × 24 hours gives 6 hours, which the time page is
    // later expected to show as "06:00".
    db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
    // Belongs to project 3, so the time page of project 1 shows one record only if the list is
    // really limited to its project.
    db.exec("INSERT INTO PRZeiten (PRID, Bezeichnung, Aufwand) VALUES (3, 'anderes Projekt', 0.5)");
    rows.commit();
}

// Hides the harness's function of the same name, which is why the call below is qualified; without
// the qualifier it would look for a parameter this version does not have. Tests that need hooks of
// their own call the harness's version directly.
void TestMainWindow::start()
{
    // An unusable database ends the program during FormShow.
    StartHooks hooks;
    hooks.mayEndAtStart = true;
    AppHarness::start(hooks);
}

// The key goes to the widget that has the focus, as it would from a keyboard, and to the main
// window only when nothing has it. This way a test also notices a control that swallows a key
// meant for the window. The event is delivered before the call returns, so callers can compare
// results on the next line.
void TestMainWindow::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : m_window.get(), Qt::Key(key), modifiers);
}

// Nothing has been stored yet, so the constructor alone has to supply position and size. The
// window is not shown, and the start-up flag is expected to be set already at this point.
void TestMainWindow::geometryDefaults()
{
    TTMSForm1 w(m_env->path());
    QCOMPARE(w.pos(), QPoint(20, 20));
    QCOMPARE(w.size(), QSize(848, 461));
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));
    QVERIFY(w.startupFlag());
}

// The first window lives in its own block and is destroyed before the stored values are examined,
// so what the second window shows can only come from the settings.
void TestMainWindow::geometryRoundTrip()
{
    {
        TTMSForm1 w(m_env->path());
        w.move(40, 50);
        w.resize(900, 700);
        w.FormClose();
    }
    // Opened with QSettings directly to see the names as they are stored. On Unix its keys are
    // case-sensitive, so "LEFT" and "WVHeight" also pin the spelling in the settings file.
    QSettings raw(QSettings::UserScope, "Quillfen", "Velmora");
    QCOMPARE(raw.value("LEFT").toInt(), 40);
    QCOMPARE(raw.value("HEIGHT").toInt(), 700);
    QCOMPARE(raw.value("MAX").toInt(), 0);
    QCOMPARE(raw.value("WVHeight").toInt(), 150);
    // Read back under the lower-case names the program asks for.
    TTMSForm1 again(m_env->path());
    QCOMPARE(again.pos(), QPoint(40, 50));
    QCOMPARE(again.size(), QSize(900, 700));
}

// Closing a maximized window must store the maximized state but leave the old position and size
// alone. Otherwise the screen-filling size would replace 33 and 620, and there would be nothing
// sensible to go back to when the user restores the window.
void TestMainWindow::maximizedCloseKeepsGeometry()
{
    {
        RegistryKey user(RegistryKey::Scope::User);
        // Written as "Height" here and read as "height" further down: value names have to match
        // whatever their case.
        user.write("left", 33);
        user.write("Height", 620);
        user.sync();
    }
    {
        TTMSForm1 w(m_env->path());
        w.showMaximized();
        QVERIFY(w.isMaximized());
        w.FormClose();
    }
    const RegistryKey user(RegistryKey::Scope::User);
    QCOMPARE(user.readInt("max", 0), 1);
    QCOMPARE(user.readInt("left", 0), 33);
    QCOMPARE(user.readInt("height", 0), 620);
    TTMSForm1 again(m_env->path());
    // The state is set by the constructor already; this second window is not shown in the test.
    QVERIFY(again.windowState() & Qt::WindowMaximized);
}

// The configured folder comes without a trailing separator and is handed out with one, so a file
// name can be appended directly. An empty folder has to stay empty: with a separator added,
// "VelmoraData.mdb" would turn into "/VelmoraData.mdb" in the root folder instead of a file in the
// working folder.
void TestMainWindow::databaseFolderGetsSeparator()
{
    TTMSForm1 w(m_env->path());
    QCOMPARE(w.databaseFolder(), m_dbFolder + "/");
    RegistryKey machine(RegistryKey::Scope::Machine);
    machine.write("datalocator", QString()); // spelled differently, empty: the working folder
    machine.sync();
    TTMSForm1 empty(m_env->path());
    QCOMPARE(empty.databaseFolder(), QString());
    QCOMPARE(empty.databaseFile(), QString("VelmoraData.mdb"));
}

void TestMainWindow::startUpState()
{
    start();
    QVERIFY(!m_window->startupFlag());
    QVERIFY(m_window->startupDone());
    QCOMPARE(m_window->windowTitle(), QString("Velmora"));
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageUebersicht));
    QVERIFY(find<PageBand>("AdvToolBarPager1")->isTabVisible(0));
    // Tab 0 is the overview and tabs 1 to 4 are the pages of a project. Without an open project
    // only the first may show.
    for (int page = 1; page <= 4; ++page)
        QVERIFY(!find<PageBand>("AdvToolBarPager1")->isTabVisible(page));
    QCOMPARE(m_dm->Projekte.recordCount(), 2); // archived hidden
    QCOMPARE(find<DataGrid>("UebersichtGrid")->model()->rowCount(), 2);
    QCOMPARE(m_dm->AWV.recordCount(), 1); // due today
    QVERIFY(find<QWidget>("PN_WV")->isVisibleTo(m_window.get()));
    for (Dataset* master : m_dm->masterDatasets())
        QVERIFY(master->isOpen());
    // Tasks belong to a project, so their dataset stays closed until a project page asks for it,
    // unlike the master datasets checked above.
    QVERIFY(!m_dm->Aufgaben.isOpen());
    // All time records are open, but no row of them was read for nothing.
    QVERIFY(m_dm->Time.isOpen());
    QVERIFY(!m_dm->Time.isFetched());
    QVERIFY(!m_window->refreshTimer().isActive()); // no options row: off
    QVERIFY(m_dialogs->asked.isEmpty());

    // A first start opens at the default size; the minimum height holds
    // for dragging from now on, also after the layout changed.
    QCOMPARE(m_window->size(), QSize(848, 461));
    // Asked of the native window and not of the widget, because its minimum is what limits
    // dragging.
    QCOMPARE(m_window->windowHandle()->minimumHeight(), TTMSForm1::MinimumHeight);
    // Opening a project works on the current row of the project list. That is why the tests place
    // the row with locate before they call openProjectOnPage.
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_window->openProjectOnPage(TTMSForm1::PageTime);
    m_window->BTN_PRClosePRClick();
    // Layout changes are posted as events; they have to be delivered before the heights are
    // compared, or a late layout pass that resets the minimum would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->windowHandle()->minimumHeight(), TTMSForm1::MinimumHeight);
    QCOMPARE(m_window->size(), QSize(848, 461));
}

void TestMainWindow::optionsArmRefreshTimer()
{
    // Inserted before the start, because the options are read while the program starts.
    exec("INSERT INTO Optionen (ARefresh, Tabstop, FarbSchema) VALUES (2, 4, 1)");
    start();
    QCOMPARE(m_window->options().aRefresh(), 2);
    QCOMPARE(m_window->options().tabstop(), 4);
    QCOMPARE(m_window->options().farbSchema(), 1);
    QVERIFY(m_window->refreshTimer().isActive());
    // The stored interval is in minutes and the timer's in milliseconds: 2 × 60 × 1000 = 120000.
    QCOMPARE(m_window->refreshTimer().interval(), 120000);
    // The dataset is closed again once its row has been read; the values compared above are still
    // available from options().
    QVERIFY(!m_dm->Optionen.isOpen());
}

// A failed QVERIFY in here returns from this helper only. The failure is recorded, but the calling
// test goes on with whatever state the file was left in.
void TestMainWindow::spoilDatabase(const QString& how)
{
    const QString file = dbFile();
    QVERIFY(QFile::remove(file));
    if (how.startsWith("server:")) {
        // The folder names a server instead of holding the file.
        QFile conf(QFileInfo(file).dir().filePath("VelmoraServer.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(how.mid(7).toUtf8());
        return;
    }
    if (how == "directory") {
        QVERIFY(QDir().mkpath(file));
        return;
    }
    // Opening for writing creates the file anew with no bytes. For "empty" nothing more happens;
    // only "bytes" goes on to fill it.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (how == "bytes") {
        QByteArray noise(4096, '\0');
        // Computed and not random, so each run meets the same content: the first bytes are 13,
        // then (7919 + 13) % 251 = 151, then 38.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        f.write(noise);
    }
}

// The first column is passed to spoilDatabase, except for "locked", which the test handles itself.
// The second is a fragment that has to occur in the message, so the rest of its wording may change
// freely.
void TestMainWindow::failedStartLeavesOnlyTheOverview_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("random bytes") << "bytes"
                                  << "keine Velmora-Datenbank";
    QTest::newRow("empty file") << "empty"
                                << "es fehlen die Tabellen";
    QTest::newRow("directory in place of the file") << "directory"
                                                    << "steht ein Ordner";
    QTest::newRow("locked by another workstation") << "locked"
                                                   << "gesperrt";
    // A local address needs no name lookup or network, and the row relies on nothing listening on
    // that port. The test recognises this row by the beginning of its text, so changing the host
    // here means changing the comparison there too.
    QTest::newRow("server that nobody answers on") << "server:host = 127.0.0.1\nport = 1\ndbname = velmora\n"
                                                   << "ist nicht zu erreichen";
    QTest::newRow("connection file naming a password") << "server:host = db\ndbname = velmora\npassword = geheim\n"
                                                       << "Passwörter gehören nicht";
    QTest::newRow("connection file that is no such file") << "server:[Server]\nname: db\n"
                                                          << "Zeile 1";
}

// Each row ends in the same state, a visible window with an empty overview, whatever made the
// database unusable. The rows differ in the message, in whether another try is offered, and in
// whether F5 is pressed afterwards.
void TestMainWindow::failedStartLeavesOnlyTheOverview()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    // Another workstation in the middle of a write holds the file exclusively.
    Database locker("locker");
    if (how == "locked") {
        locker.open(dbFile());
        QSqlQuery lock(locker.connection());
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
    } else {
        spoilDatabase(how);
    }
    SplashWindow splash;
    StartHooks hooks;
    hooks.mayEndAtStart = true;
    // Cuts the wait for the lock to 300 ms. It has to be set before the start opens the database,
    // or the locked row would sit through the regular timeout.
    hooks.beforeAttach = [](Tdm& dm) { dm.ADOConnection1.setBusyTimeout(300); };
    // The splash must be known to the window before it is shown, because the waiting message
    // checked below appears while the start is still running. The reference stays valid since
    // splash outlives the call to start.
    hooks.beforeShow = [&splash](TTMSForm1& w) { w.setSplash(&splash); };
    AppHarness::start(hooks);

    // Exactly one message: a start that fails must not go on to open further lists and report each
    // of them as well.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Velmora"));
    QVERIFY2(m_dialogs->asked[0].text.contains(message), qPrintable(m_dialogs->asked[0].text));
    // What may pass (a lock, a server out of reach) is offered again; the
    // answer here is No. Everything else needs another database folder.
    const bool mayPass = how == "locked" || how.startsWith("server:host = 127.0.0.1");
    QCOMPARE(m_dialogs->asked[0].icon, mayPass ? Dialogs::Icon::Warning : Dialogs::Icon::Error);
    QCOMPARE(m_dialogs->asked[0].buttons, mayPass ? Dialogs::Buttons::YesNo : Dialogs::Buttons::Ok);
    if (how == "locked") {
        // One wait for the lock, shown while it lasted, then the message.
        QCOMPARE(m_dm->ADOConnection1.waits(), 1);
        QCOMPARE(splash.message(), QString("Warte auf die Datenbank …"));
    }
    // The wait cursor has to be taken back on the failing path too, or it would stay over the
    // whole program.
    QVERIFY(!QGuiApplication::overrideCursor());

    // The window stays open on the overview alone, with nothing to act on.
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_dm->Projekte.isOpen());
    QCOMPARE(find<DataGrid>("UebersichtGrid")->model()->rowCount(), 0);
    QVERIFY(find<PageBand>("AdvToolBarPager1")->isTabVisible(0));
    for (int page = 1; page <= 4; ++page)
        QVERIFY(!find<PageBand>("AdvToolBarPager1")->isTabVisible(page));
    QVERIFY(!toolButton("&Neues Projekt")->isEnabled());
    QVERIFY(!action("PM_StammtabellenClick")->isEnabled());
    QVERIFY(action("PM_DBPFadClick")->isEnabled()); // the way out: another database folder

    // Commands that need data do nothing, however they are reached; F5
    // tries the start again only where that may help.
    if (!mayPass)
        sendKey(Qt::Key_F5, Qt::NoModifier);
    runCommand("BTN_NewPRClick");
    runCommand("Aufgabehinzufgen1Click");
    runCommand("Zeiterfassunghinzufgen1Click");
    m_window->openProjectOnPage(TTMSForm1::PageProjekt);
    sendKey(Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageUebersicht));
    QVERIFY(!m_window->projectOpen());
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::lockAtStartIsTriedAgain()
{
    // Plays the other workstation with a connection of its own. The exclusive transaction begun on
    // it lasts until the ROLLBACK further down, so the test decides at which attempt the database
    // becomes free.
    auto locker = std::make_unique<Database>("locker");
    locker->open(dbFile());
    QSqlQuery lock(locker->connection());
    QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
    StartHooks hooks;
    hooks.beforeAttach = [](Tdm& dm) { dm.ADOConnection1.setBusyTimeout(300); };
    // "Ja" tries again at once (still locked), then "Nein" leaves the window empty.
    m_dialogs->answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
    AppHarness::start(hooks);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY2(m_dialogs->asked[1].text.contains("F5"), qPrintable(m_dialogs->asked[1].text));
    QVERIFY(!m_window->startupDone());
    QVERIFY(!toolButton("&Neues Projekt")->isEnabled());

    // F5 while the lock lasts asks again; once it is gone, F5 starts for real.
    sendKey(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(m_dialogs->asked.size(), 3);
    QVERIFY(!m_window->startupDone());
    QVERIFY(lock.exec("ROLLBACK"));
    // The same key now runs the complete start. The count of questions stays at three, and the
    // lists, the commands and the opening of a project all work as after an undisturbed start.
    sendKey(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(m_dialogs->asked.size(), 3);
    QVERIFY(m_window->startupDone());
    QCOMPARE(m_dm->Projekte.recordCount(), 2);
    QCOMPARE(find<DataGrid>("UebersichtGrid")->model()->rowCount(), 2);
    QVERIFY(toolButton("&Neues Projekt")->isEnabled());
    QVERIFY(action("PM_StammtabellenClick")->isEnabled());
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QVERIFY(m_window->projectOpen());
}

void TestMainWindow::errorBoxOutlivesTheSplash()
{
    // The real message box, answered only after the splash has faded out
    // and deleted itself: the box must belong to the main window.
    spoilDatabase("bytes");
    // Removes the recording dialogs, so that an actual QMessageBox with its own event loop
    // appears. Startup builds the window here, not the harness, which is why m_window is not used
    // in this test.
    Dialogs::install(nullptr);
    Startup startup(m_env->path(), 100);
    // Becomes null when the splash deletes itself; the timer below uses this to tell that the
    // splash is gone.
    QPointer<SplashWindow> splash = startup.splash();
    startup.show();
    // With the splash as the active window, a box that took the active window for its parent would
    // end up owned by the splash and disappear together with it.
    QApplication::setActiveWindow(splash);

    bool answered = false;
    QPointer<QWidget> owner;
    QWindow* transientParent = nullptr;
    QString text;
    QTimer answer;
    // The box blocks its caller in a nested event loop, but timers keep firing there, so it can be
    // examined and answered from here. Ticks without a box, with the splash still alive or after
    // the answer are ignored.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || splash || answered)
            return;
        // Everything wanted from the box is copied before the click, since the click closes it and
        // the pointer may not be used afterwards.
        owner = box->parentWidget();
        transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        text = box->text();
        answered = true;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    // The click only asks the box to close; the checks wait until no modal window is left.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QVERIFY(text.contains("keine Velmora-Datenbank"));
    QCOMPARE(owner.data(), &startup.mainWindow());
    QCOMPARE(transientParent, startup.mainWindow().windowHandle());
    QVERIFY(startup.mainWindow().isVisible());
    QVERIFY(!startup.mainWindow().startupDone());
}

// The environment variable is changed around the set-up call only and put back before the first
// check, because a failing check would return and leave the altered value to the tests that
// follow.
void TestMainWindow::applicationSetUp()
{
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", (m_env->filePath("xdg-desktop") + ":" + m_env->filePath("xdg")).toLocal8Bit());
    setUpApplication(*qApp);
    qputenv("XDG_CONFIG_DIRS", configDirs);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The database folder is read from the one file DataLocator writes,
    // whatever folders the desktop lists.
    QCOMPARE(QSettings(QSettings::SystemScope, "Quillfen", "Velmora").fileName(),
             QString("/etc/xdg/Quillfen/Velmora.conf"));
#endif
    // The platform adds an application display name to every window title;
    // the program sets none, so the display name keeps following the
    // application name instead of being pinned to it.
    QCOMPARE(QCoreApplication::applicationName(), QString("Velmora"));
    // Without a display name of its own Qt answers with the application name. If the set-up had
    // fixed one, it would still read "Velmora" here after the name has changed to "Probe".
    QCoreApplication::setApplicationName("Probe");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Probe"));
    // The name belongs to the whole process and is part of what the other tests run under, so it
    // is put back.
    QCoreApplication::setApplicationName("Velmora");
}

void TestMainWindow::missingDatabaseEndsProgram()
{
    // The user is told and cancels the file dialog: the first showing ends the program.
    QFile::remove(m_dbFolder + "/VelmoraData.mdb");
    start();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Falscher Datenbankpfad!"));
    // No file name was queued, so the dialog counts as cancelled. It is expected to have opened in
    // the program folder, not in the configured folder that lacks the file.
    QCOMPARE(m_dialogs->fileDialogFolders, QStringList{m_env->path() + "/"});
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_dm->ADOConnection1.isOpen());
    QVERIFY(m_shell->started.isEmpty());
}

void TestMainWindow::missingDatabaseChosenAtStart()
{
    // The user picks another file: this run works on it at once.
    const QString other = m_env->filePath("anderswo");
    m_env->createDatabase(other);
    QFile::remove(m_dbFolder + "/VelmoraData.mdb");
    // Queued before the start, because the file dialog opens while the start is running.
    m_dialogs->fileNames.push_back(other + "/VelmoraData.mdb");
    start();
    QCOMPARE(m_window->databaseFolder(), other + "/");
    QVERIFY(m_window->isVisible());
    QVERIFY(m_dm->ADOConnection1.isOpen());
    // Choosing a file also starts one separate program with the new folder among its arguments;
    // after the cancelled dialog in the test above nothing is started.
    QCOMPARE(m_shell->started.size(), 1);
    QVERIFY(m_shell->started[0].arguments.contains(other + "/"));
}

void TestMainWindow::openAndCloseProject()
{
    start();
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Anbau Nord"));
    // recNo counts from 0 like the rows of the grid, so it can be used as the model row without
    // conversion.
    const QModelIndex cell = find<DataGrid>("UebersichtGrid")->model()->index(m_dm->Projekte.recNo(), 2);
    const QPoint at = find<DataGrid>("UebersichtGrid")->visualRect(cell).center();
    // visualRect gives coordinates of the viewport, so the mouse events have to go there and not
    // to the grid itself. The press comes first, as with a real mouse, and the double click then
    // lands on the same row.
    QTest::mousePress(find<DataGrid>("UebersichtGrid")->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(find<DataGrid>("UebersichtGrid")->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(m_window->projectOpen());
    QCOMPARE(m_window->windowTitle(), QString("Velmora - Anbau Nord"));
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageProjekt));
    QVERIFY(!find<PageBand>("AdvToolBarPager1")->isTabVisible(0));
    QCOMPARE(find<QProgressBar>("PRErledigtBar")->value(), 40);
    QCOMPARE(m_window->findChild<QLineEdit*>("Bezeichnung")->text(), QString("Anbau Nord"));

    m_window->BTN_PRClosePRClick();
    QVERIFY(!m_window->projectOpen());
    QCOMPARE(m_window->windowTitle(), QString("Velmora"));
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageUebersicht));
    // Closing the project closes its own lists, while the follow-ups stay open because the
    // overview shows them.
    QVERIFY(!m_dm->Aufgaben.isOpen());
    QVERIFY(!m_dm->Time.isOpen());
    QVERIFY(m_dm->AWV.isOpen());
}

void TestMainWindow::pagesLoadTheirLists()
{
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    // Project 1 has two tasks, and "fertig" carries a value in AErledigt. The list starts without
    // it; ticking the box brings the count to 2.
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1); // open tasks only
    find<QCheckBox>("CB_ErledigteTodos")->click();
    QCOMPARE(m_dm->Aufgaben.recordCount(), 2);
    QVERIFY(find<QCheckBox>("CB_ErledigteTodos")->isChecked());

    m_window->goToPage(TTMSForm1::PageTime);
    // The fixture holds two time records, but the second belongs to project 3.
    QCOMPARE(m_dm->Time.recordCount(), 1);
    QCOMPARE(m_dm->Time.value("Bezeichnung").toString(), QString("Termin"));
    QCOMPARE(m_dm->Time.value("AufwandBez").toString(), QString("06:00"));
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1); // the project's open tasks for the editor

    // Back on the task page only open tasks show, although the box keeps its tick.
    m_window->goToPage(TTMSForm1::PageTodos);
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1);
    QVERIFY(find<QCheckBox>("CB_ErledigteTodos")->isChecked());
}

void TestMainWindow::commandsFollowTheirRows()
{
    // A command for a row can be chosen only while its list has a current
    // row, in the band and in the menus alike.
    start();
    QVERIFY(action("BTN_OpenPRClick")->isEnabled());
    QVERIFY(action("MenuItem3Click")->isEnabled()); // "Aufmaß" is due today
    // This project has no tasks, which gives an empty task list: adding must be possible there
    // while editing and deleting are not.
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Büro Süd"));
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QCOMPARE(m_dm->Aufgaben.recordCount(), 0);
    QVERIFY(action("BTN_AddTodoClick")->isEnabled());
    QVERIFY(!action("BTN_EditTodoClick")->isEnabled());
    QVERIFY(!toolButton("&Löschen")->isEnabled());
    QAction* edit = menuEntry(find<QMenu>("PMenu_ToDos"), "Aufgabe bearbeiten");
    QVERIFY(edit && !edit->isEnabled());

    // A colleague's task shows with the next reload, and with it the commands.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Entwurf', 3)");
    sendKey(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1);
    QVERIFY(action("BTN_EditTodoClick")->isEnabled());
    QVERIFY(toolButton("&Löschen")->isEnabled());
    // The same menu entry as before the reload: it was looked up once, so this also shows that the
    // entry is updated and not replaced.
    QVERIFY(edit->isEnabled());

    // Deleting the last follow-up leaves nothing to edit there.
    m_window->BTN_PRClosePRClick();
    exec("UPDATE Aufgaben SET AWV = NULL");
    // F5 reloads what the current page shows, so the project was closed first to get back to the
    // overview and its follow-ups.
    sendKey(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(m_dm->AWV.recordCount(), 0);
    QVERIFY(!action("MenuItem3Click")->isEnabled());
    QVERIFY(!action("MenuItem23Click")->isEnabled());
    QVERIFY(action("BTN_OpenPRClick")->isEnabled());
}

void TestMainWindow::reloadKeys()
{
    start();
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('von woanders')");
    // An open dataset keeps the rows it has read; the new project appears only with a reload.
    QCOMPARE(m_dm->Projekte.recordCount(), 2);
    sendKey(Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(m_dm->Projekte.recordCount(), 3);

    m_window->refreshTimer().setInterval(1);
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('noch eins')");
    // The timeout signal of QTimer carries a private argument that can be written only as {}.
    // Emitting it by hand runs the reload at once; the timer itself is not running, as no options
    // row exists.
    emit m_window->refreshTimer().timeout({});
    QCOMPARE(m_dm->Projekte.recordCount(), 4);

    // F1 opens the manual only if its file exists, so it is put in place first.
    installManual();
    sendKey(Qt::Key_F1, Qt::NoModifier);
    QCOMPARE(m_shell->opened.size(), 1);
    QCOMPARE(QDir::cleanPath(m_shell->opened[0]), QDir::cleanPath(m_env->filePath("help/index.html")));

    // While an editor has the main window disabled, its keys do nothing.
    m_window->setEnabled(false);
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('während der Bearbeitung')");
    sendKey(Qt::Key_F5, Qt::NoModifier);
    // The table holds five projects by now. A count of 4 shows that the disabled window did not
    // reload.
    QCOMPARE(m_dm->Projekte.recordCount(), 4);
    m_window->setEnabled(true);
}

// Pages 1 to 4 form a ring, so one step forward from 4 leads to 1 and one step back from 1 leads
// to 4. The overview, page 0, is outside the ring: none of these keys leaves it or enters a
// project from it.
void TestMainWindow::keyboardTable_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    QTest::newRow("Ctrl+Tab on 4 wraps to 1") << 4 << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("Ctrl+Tab on 2") << 2 << int(Qt::Key_Tab) << ctrl << 3;
    // Qt reports Tab pressed together with Shift as Key_Backtab, so this row would test nothing
    // real with Key_Tab.
    QTest::newRow("Ctrl+Shift+Tab on 1 wraps to 4") << 1 << int(Qt::Key_Backtab) << (ctrl | shift) << 4;
    QTest::newRow("Ctrl+PgUp on 1 wraps to 4") << 1 << int(Qt::Key_PageUp) << ctrl << 4;
    QTest::newRow("Ctrl+PgDn on 3") << 3 << int(Qt::Key_PageDown) << ctrl << 4;
    // An additional Alt is tolerated with the page keys, while the rows below show that an
    // additional Shift is not.
    QTest::newRow("Ctrl+Alt+PgDn on 2") << 2 << int(Qt::Key_PageDown) << (ctrl | alt) << 3;
    QTest::newRow("Ctrl+1 on 3") << 3 << int(Qt::Key_1) << ctrl << 1;
    QTest::newRow("Ctrl+4 on 2") << 2 << int(Qt::Key_4) << ctrl << 4;
    QTest::newRow("Ctrl+Shift+1 does nothing") << 2 << int(Qt::Key_1) << (ctrl | shift) << 2;
    QTest::newRow("Ctrl+Shift+PgDn does nothing") << 2 << int(Qt::Key_PageDown) << (ctrl | shift) << 2;
    QTest::newRow("Alt+Tab alone does nothing") << 2 << int(Qt::Key_Tab) << alt << 2;
    QTest::newRow("Ctrl+Tab on the overview") << 0 << int(Qt::Key_Tab) << ctrl << 0;
    QTest::newRow("Ctrl+2 on the overview") << 0 << int(Qt::Key_2) << ctrl << 0;
    QTest::newRow("Ctrl+F on the overview") << 0 << int(Qt::Key_F) << ctrl << 0;
}

void TestMainWindow::keyboardTable()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    start();
    // Page 0 needs no project, so the start alone leads there; for the other pages the project
    // current after the start is opened.
    if (from > 0)
        m_window->openProjectOnPage(from);
    QCOMPARE(m_window->activePage(), from);
    // Keys reach the main window from whatever control has the focus,
    // including the task and time lists, and move exactly one step.
    sendKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_window->activePage(), to);
    QCOMPARE(find<PageBand>("AdvToolBarPager1")->activePage(), to);
    // Not while an editor keeps the main window disabled.
    m_window->setEnabled(false);
    sendKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_window->activePage(), to);
}

void TestMainWindow::archiveCaptionFollowsRow()
{
    // Window and data module are put together by hand instead of through start(), because the test
    // needs the time before FormShow, while the start-up flag is still set.
    m_window = std::make_unique<TTMSForm1>(m_env->path());
    m_dm = std::make_unique<Tdm>(m_window->programFolder());
    m_window->attachDataModule(*m_dm);
    // While the start-up flag is set, moving the current project changes no caption.
    m_dm->ADOConnection1.open(m_dbFolder + "/VelmoraData.mdb");
    m_dm->Projekte.setSql({"Select * from Projects", "order by Nr"});
    m_dm->Projekte.open();
    // Moves from project 1 to project 2, the archived one. Without the start-up flag this step
    // would turn the caption into "Projekt reaktivieren".
    m_dm->Projekte.next();
    QCOMPARE(m_window->commands().archiveCaption(), QString("Projekt archivieren"));
    // Closed again so that FormShow finds the connection as it would at a normal start and opens
    // it itself.
    m_dm->ADOConnection1.close();

    m_window->show();
    m_window->FormShow();
    find<QCheckBox>("CB_Archiv")->click();
    // The tick adds the archived project to the two others, and only then can "Altprojekt" be
    // located.
    QCOMPARE(m_dm->Projekte.recordCount(), 3);
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Altprojekt"));
    QCOMPARE(m_window->commands().archiveCaption(), QString("Projekt reaktivieren"));
    QCOMPARE(action("Projektarchivieren1Click")->text(), QString("Projekt reaktivieren"));
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Büro Süd"));
    QCOMPARE(m_window->commands().archiveCaption(), QString("Projekt archivieren"));
}

void TestMainWindow::editorGivesFocusBack_data()
{
    // "command" is a key of the table of calls in the test and must match it letter for letter.
    // "close" is a shortcut, or "click" or "Enter" followed by the caption of the button, and
    // "saved" tells whether the record has to be in the database afterwards.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("saved");
    const int overview = TTMSForm1::PageUebersicht, tasks = TTMSForm1::PageTodos, times = TTMSForm1::PageTime;
    // Each editor from each list it opens from, ended every way there is:
    // the keys, a click on either button, Enter on either focused button.
    QTest::newRow("new project, Ctrl+S") << overview << "UebersichtGrid"
                                         << "new project"
                                         << "Ctrl+S" << true;
    QTest::newRow("new project, Ctrl+B") << overview << "UebersichtGrid"
                                         << "new project"
                                         << "Ctrl+B" << false;
    QTest::newRow("project, click Speichern") << overview << "UebersichtGrid"
                                              << "edit project"
                                              << "click Speichern" << true;
    QTest::newRow("project, Enter on Speichern") << overview << "UebersichtGrid"
                                                 << "edit project"
                                                 << "Enter Speichern" << true;
    QTest::newRow("project, Enter on Abbrechen") << overview << "UebersichtGrid"
                                                 << "edit project"
                                                 << "Enter Abbrechen" << false;
    QTest::newRow("task from the overview, Ctrl+S") << overview << "UebersichtGrid"
                                                    << "add task"
                                                    << "Ctrl+S" << true;
    QTest::newRow("follow-up task, click Abbrechen") << overview << "WVGrid"
                                                     << "edit follow-up"
                                                     << "click Abbrechen" << false;
    QTest::newRow("follow-up task, Enter on Speichern") << overview << "WVGrid"
                                                        << "edit follow-up"
                                                        << "Enter Speichern" << true;
    QTest::newRow("new task, Ctrl+S") << tasks << "ToDoGrid"
                                      << "add task"
                                      << "Ctrl+S" << true;
    QTest::newRow("task, Ctrl+B") << tasks << "ToDoGrid"
                                  << "edit task"
                                  << "Ctrl+B" << false;
    QTest::newRow("task, Enter on Abbrechen") << tasks << "ToDoGrid"
                                              << "edit task"
                                              << "Enter Abbrechen" << false;
    QTest::newRow("task, Enter on Speichern") << tasks << "ToDoGrid"
                                              << "edit task"
                                              << "Enter Speichern" << true;
    QTest::newRow("time from the overview, Ctrl+B") << overview << "UebersichtGrid"
                                                    << "add time"
                                                    << "Ctrl+B" << false;
    QTest::newRow("time for a task, Ctrl+S") << tasks << "ToDoGrid"
                                             << "add time for task"
                                             << "Ctrl+S" << true;
    QTest::newRow("new time record, click Speichern") << times << "TimeGrid"
                                                      << "add time"
                                                      << "click Speichern" << true;
    QTest::newRow("time record, Enter on Speichern") << times << "TimeGrid"
                                                     << "edit time"
                                                     << "Enter Speichern" << true;
    QTest::newRow("time record, Enter on Abbrechen") << times << "TimeGrid"
                                                     << "edit time"
                                                     << "Enter Abbrechen" << false;
}

// Follows one editor from opening to closing and checks three things: the main window is disabled
// meanwhile, the typed name is stored or dropped according to how the editor was ended, and the
// focus returns to the list it was opened from.
void TestMainWindow::editorGivesFocusBack()
{
    QFETCH(int, page);
    QFETCH(QString, list);
    QFETCH(QString, command);
    QFETCH(QString, close);
    QFETCH(bool, saved);
    start();
    // Project 1 has rows in the task and the time list, so the edit commands find a current row on
    // each page.
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    if (page != TTMSForm1::PageUebersicht)
        m_window->openProjectOnPage(page);
    auto* grid = m_window->findChild<DataGrid*>(list);
    QVERIFY(grid);
    // The list holds the focus before the editor opens; this is the place the focus has to come
    // back to at the end.
    focus(grid);

    const QHash<QString, std::function<void()>> commands = {
        {"new project", [this] { runCommand("BTN_NewPRClick"); }},
        {"edit project", [this] { runCommand("BTN_PREditClick"); }},
        {"add task",
         [this, page] {
             page == TTMSForm1::PageUebersicht ? runCommand("Aufgabehinzufgen1Click") : runCommand("BTN_AddTodoClick");
         }},
        {"edit task", [this] { runCommand("BTN_EditTodoClick"); }},
        {"edit follow-up", [this] { runCommand("MenuItem3Click"); }},
        {"add time",
         [this, page] {
             page == TTMSForm1::PageUebersicht ? runCommand("Zeiterfassunghinzufgen1Click")
                                               : runCommand("BTN_AddTimeClick");
         }},
        {"add time for task", [this] { runCommand("Zeiterfassunghinzufgen2Click"); }},
        {"edit time", [this] { runCommand("BTN_EditTimeClick"); }},
    };
    // A name missing from the table would yield an empty function here, and calling that throws
    // std::bad_function_call.
    commands[command]();
    EditorWindow* editor = nullptr;
    // All three editor windows exist at the same time, so the one the command opened is found by
    // its visibility. The casts give the list a common element type.
    for (EditorWindow* e :
         {static_cast<EditorWindow*>(find<TForm3>("Form3")), static_cast<EditorWindow*>(find<TForm5>("Form5")),
          static_cast<EditorWindow*>(find<TForm6>("Form6"))}) {
        if (e->isVisible())
            editor = e;
    }
    QVERIFY(editor);
    QVERIFY(!m_window->isEnabled());
    // A name, so that a new record can be stored.
    const QString nameField = editor == find<TForm3>("Form3")   ? "PRBezeichnung"
                              : editor == find<TForm5>("Form5") ? "ABezeichnung"
                                                                : "DBLUEdit1";
    auto* name = editor->findChild<QLineEdit*>(nameField);
    QVERIFY(name);
    focus(name);
    name->selectAll();
    QTest::keyClicks(name, "Fokus");

    if (close == "Ctrl+S" || close == "Ctrl+B") {
        // Sent while the name field still has the focus, so Ctrl+S has to store text the user has
        // not yet left the field with.
        QTest::keyClick(QApplication::focusWidget(), close == "Ctrl+S" ? Qt::Key_S : Qt::Key_B, Qt::ControlModifier);
    } else {
        // AdvGlowButton2 stores and AdvGlowButton1 cancels.
        QPushButton* button = close.endsWith("Speichern") ? editor->AdvGlowButton2 : editor->AdvGlowButton1;
        if (close.startsWith("click")) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(name, Qt::Key_Tab); // leaves the field as a user does
            focus(button);
            QTest::keyClick(button, Qt::Key_Return);
        }
    }
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!editor->isVisible());
    QVERIFY(m_window->isEnabled());
    const QString table = editor == find<TForm3>("Form3")   ? "Projects"
                          : editor == find<TForm5>("Form5") ? "Aufgaben"
                                                            : "PRZeiten";
    const QString column = editor == find<TForm5>("Form5") ? "ABezeichnung" : "Bezeichnung";
    // Exactly one row after saving, so a record stored twice fails as well; none after cancelling.
    // The pattern accepts characters in front of the typed name.
    QCOMPARE(scalar("SELECT count(*) FROM " + table + " WHERE " + column + " LIKE '%Fokus'").toInt(), saved ? 1 : 0);

    // The keyboard is back in the list, on its current row: the arrow keys move it.
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    Dataset& rows = grid->dataset();
    QCOMPARE(grid->currentIndex().row(), rows.recNo());
    if (rows.recordCount() > 1) {
        const int before = rows.recNo();
        // Picks a direction in which there is a row: down from row 0 to 1, otherwise up, for
        // example from 1 to 0. With a single row there is nowhere to go, and the step is left out.
        QTest::keyClick(grid, before == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(rows.recNo(), before == 0 ? 1 : before - 1);
    }
}

// The third column is the name the message gives to the list; the test builds "Die Projektliste
// konnte nicht neu geladen werden" and the like from it.
void TestMainWindow::lockedReloadKeepsTheList_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::newRow("project list") << int(TTMSForm1::PageUebersicht) << "UebersichtGrid"
                                  << "Projektliste";
    QTest::newRow("task list") << int(TTMSForm1::PageTodos) << "ToDoGrid"
                               << "Aufgabenliste";
    QTest::newRow("time list") << int(TTMSForm1::PageTime) << "TimeGrid"
                               << "Liste der Zeitnahmen";
}

void TestMainWindow::lockedReloadKeepsTheList()
{
    QFETCH(int, page);
    QFETCH(QString, list);
    QFETCH(QString, name);
    StartHooks hooks;
    hooks.beforeAttach = [](Tdm& dm) { dm.ADOConnection1.setBusyTimeout(300); };
    AppHarness::start(hooks);
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    if (page != TTMSForm1::PageUebersicht)
        m_window->openProjectOnPage(page);
    auto* grid = m_window->findChild<DataGrid*>(list);
    QVERIFY(grid);
    // Taken before the lock, as the state that must survive the failed reload. An empty list would
    // prove nothing, hence the check that it has rows.
    const int rows = grid->model()->rowCount();
    QVERIFY(rows > 0);
    const QString first = grid->model()->index(0, 2).data().toString();

    // Another workstation in the middle of a write holds the file.
    Database locker("locker");
    locker.open(dbFile());
    QSqlQuery lock(locker.connection());
    QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
    focus(grid);
    sendKey(Qt::Key_F5, Qt::NoModifier);

    QCOMPARE(m_dialogs->asked.size(), 1);
    const QString text = m_dialogs->asked[0].text;
    QVERIFY2(text.contains("Die " + name + " konnte nicht neu geladen werden"), qPrintable(text));
    QVERIFY2(text.contains("gesperrt"), qPrintable(text));
    // The user gets the program's own wording: neither the text of the query nor the database's
    // English "locked" may shine through.
    QVERIFY2(!text.contains("select", Qt::CaseInsensitive) && !text.contains("locked"), qPrintable(text));
    // The list still shows what it showed, and works.
    QCOMPARE(grid->model()->rowCount(), rows);
    QCOMPARE(grid->dataset().recordCount(), rows);
    QCOMPARE(grid->model()->index(0, 2).data().toString(), first);

    // Once the lock is gone, F5 reads the list anew.
    QVERIFY(lock.exec("ROLLBACK"));
    exec("UPDATE Projects SET Bezeichnung = 'Anbau Nord-Ost' WHERE Nr = 1");
    sendKey(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(grid->model()->rowCount(), rows);
    // Only the project list shows the changed name; for the two other lists the unchanged row
    // count and the missing second message are the proof.
    if (page == TTMSForm1::PageUebersicht)
        QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Anbau Nord-Ost"));
}

void TestMainWindow::smallDialogsOfferOnlyMoving()
{
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_window->openProjectOnPage(TTMSForm1::PageFiles);
    m_window->commands().fileCommands()->newFolder();
    QVERIFY(find<TForm4>("Form4")->isVisible());
    find<TForm7>("Form7")->showFor(*find<DataGrid>("TimeGrid"));
    for (QWidget* dialog :
         {static_cast<QWidget*>(find<TForm4>("Form4")), static_cast<QWidget*>(find<TForm7>("Form7"))}) {
        // No title-bar buttons, above the main window and minimised only with it.
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)));
        // The transient parent is what ties a dialog to its window for the window manager: it
        // keeps the dialog above that window.
        QCOMPARE(dialog->windowHandle()->transientParent(), m_window->windowHandle());
        // What the window manager is told, where there is one to tell.
        if (QGuiApplication::platformName() == "xcb")
            QVERIFY(offersMovingOnly(dialog));
    }
    // The folder dialog keeps the main window disabled while it is open. It has to be ended before
    // the next command can be chosen.
    find<TForm4>("Form4")->reject();
    QVERIFY(m_window->isEnabled());
    // The editors are told the same.
    m_window->goToPage(TTMSForm1::PageTodos);
    runCommand("BTN_AddTodoClick");
    QVERIFY(find<TForm5>("Form5")->isVisible());
    if (QGuiApplication::platformName() == "xcb")
        QVERIFY(offersMovingOnly(find<TForm5>("Form5")));
}

void TestMainWindow::helpWithoutViewer()
{
    // A system where nothing can show a file.
    struct NoViewer : Shell {
        QStringList tried;
        // Refuses every file but notes the path, so the test can compare the message with the very
        // path that was tried.
        bool openDocument(const QString& path, const std::function<void()>&) override
        {
            tried << path;
            return false;
        }
        bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    };
    auto shell = std::make_unique<NoViewer>();
    // The reference is taken before ownership moves to the shell's install function; afterwards
    // the unique_ptr is empty.
    NoViewer& noViewer = *shell;
    Shell::install(std::move(shell));
    // With the manual in place the missing viewer is the only thing that can go wrong, and the
    // message is not the one about a missing manual.
    installManual();
    start();
    sendKey(Qt::Key_F1, Qt::NoModifier);
    QCOMPARE(noViewer.tried.size(), 1);
    QCOMPARE(m_dialogs->asked.size(), 1);
    const QString text = m_dialogs->asked[0].text;
    QVERIFY2(text.contains("kein Programm gefunden, das die Hilfe anzeigen kann"), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(noViewer.tried[0])), qPrintable(text));
}

// The file is closed when the function ends, so its content is on disk before a key asks for it.
// As in any helper, a failed check here does not stop the calling test.
void TestMainWindow::installManual()
{
    QVERIFY(QDir().mkpath(m_env->filePath("help")));
    QFile page(m_env->filePath("help/index.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    QVERIFY(page.write("<!DOCTYPE html><title>Velmora</title>") > 0);
}

void TestMainWindow::helpNotInstalled()
{
    // A program folder without the manual: told so, naming the file, and nothing is started.
    start();
    sendKey(Qt::Key_F1, Qt::NoModifier);
    QVERIFY(m_shell->opened.isEmpty());
    QCOMPARE(m_dialogs->asked.size(), 1);
    const QString text = m_dialogs->asked[0].text;
    QVERIFY2(text.contains("Das Handbuch ist nicht installiert"), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(m_env->filePath("help/index.html"))), qPrintable(text));
}

void TestMainWindow::helpOpenerFindsNoProgram_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("told");
    QTest::newRow("no program for the file") << 3 << true;
    QTest::newRow("shown") << 0 << false;
}

void TestMainWindow::helpOpenerFindsNoProgram()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QFETCH(int, exitCode);
    QFETCH(bool, told);
    // The desktop's opener is there, but ends with the exit code of the row.
    const QString bin = m_env->filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString note = m_env->filePath("geoeffnet.txt");
    QFile opener(bin + "/xdg-open");
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // The script writes the path it was given into the note file and then ends with the code of
    // the row. The note shows that it ran at all, and for which file.
    opener.write(QString("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n").arg(note).arg(exitCode).toUtf8());
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing.
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the existing path, so this xdg-open is found before an installed one while
    // the other programs remain reachable.
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    // A guard and not a last line, because a failing check leaves the function early and the
    // changed PATH would carry over to later tests.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    Shell::install(nullptr);
    installManual();
    start();
    sendKey(Qt::Key_F1, Qt::NoModifier);
    // Proves only that the script has started; its exit code arrives later, which is why the
    // message is waited for separately.
    QTRY_VERIFY(QFile::exists(note));
    if (told) {
        QTRY_COMPARE(m_dialogs->asked.size(), 1);
        QFile opened(note);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        const QString file = QString::fromLocal8Bit(opened.readAll().trimmed());
        const QString text = m_dialogs->asked[0].text;
        QVERIFY2(text.contains("kein Programm gefunden, das die Hilfe anzeigen kann"), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    } else {
        QTest::qWait(300); // the opener's end has come in
        QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    }
#else
    QSKIP("The opener of the desktop is replaced only where it is xdg-open.");
#endif
}

void TestMainWindow::documentOpensInItsFolder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The desktop's opener, replaced by one that notes where it was started.
    const QString bin = m_env->filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString note = m_env->filePath("gestartet-in.txt");
    QFile opener(bin + "/xdg-open");
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // The folder is written to a temporary name and then renamed, so the note appears only with
    // its full content. Waiting for the file to exist is then enough before reading it.
    opener.write(QString("#!/bin/sh\npwd > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(note).toUtf8());
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    Shell::install(nullptr);
    const QString folder = m_env->filePath("Projekt/Pläne");
    QVERIFY(QDir().mkpath(folder));
    const QString working = QDir::currentPath();
    const bool started = Shell::instance().openDocument(folder + "/Grundriss.pdf", {});
    // Put back before the first check, so a failure cannot leave the changed PATH behind.
    qputenv("PATH", path);
    QVERIFY(started);
    QCOMPARE(QDir::currentPath(), working); // the program's own folder is unchanged
    QTRY_VERIFY(QFile::exists(note));
    QFile written(note);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Both sides are resolved to canonical paths, since the shell's pwd and the path built here
    // may differ by a symbolic link.
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(written.readAll().trimmed())).canonicalFilePath(),
             QFileInfo(folder).canonicalFilePath());
#else
    QSKIP("The opener of the desktop is replaced only where it is xdg-open.");
#endif
}

void TestMainWindow::addFilesStartsWhereFilesAre()
{
    // A home of the test's own, with a documents folder in it.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_env->filePath("home").toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Checked before anything is created: if the documents folder did not follow HOME, the test
    // would go on to work in the user's own folder.
    QVERIFY(documents.startsWith(m_env->filePath("home")));
    QVERIFY(QDir().mkpath(documents));
    const QString elsewhere = m_env->filePath("Ablage");
    QVERIFY(QDir().mkpath(elsewhere));
    QFile file(elsewhere + "/Brief.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("brief");
    file.close();
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    // "Datei hinzufügen" of the list menu: first the user's documents, then
    // the folder the last files came from.
    m_dialogs->fileLists.push_back({elsewhere + "/Brief.txt"});
    runCommand("Dateihinzufuegen1Click");
    runCommand("Dateihinzufuegen1Click");
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QCOMPARE(m_dialogs->fileDialogFolders, (QStringList{documents, elsewhere}));
}

void TestMainWindow::refusedFolderReportedOnce()
{
    // A project number that would lead out of the database folder.
    exec("UPDATE Projects SET Pojektnummer = '../draußen' WHERE Nr = 1");
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_window->openProjectOnPage(TTMSForm1::PageProjekt);
    // The real message box, answered by a click like a user's: its own
    // event loop runs while the key is still on its way.
    Dialogs::install(nullptr);
    QStringList boxes;
    QTimer answer;
    // Answers each box that appears and notes its text, so a second report of the same refusal
    // would show up as a second entry instead of blocking the test.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes << box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(20);
    // Returns only once the box is closed, because the box runs its own event loop inside the
    // handling of this key.
    sendKey(Qt::Key_4, Qt::ControlModifier);
    // Leaves time for a second box that might be triggered by events still waiting.
    QTest::qWait(300);
    answer.stop();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("draußen"), qPrintable(boxes[0]));
}

void TestMainWindow::finalDeletionDefaultsToNo()
{
    // A file that cannot go to the trash: the question whether to delete
    // it for good has "Nein" as the button Enter presses.
    QVERIFY(QDir().mkpath(m_dbFolder + "/1"));
    QFile file(m_dbFolder + "/1/Notiz.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notiz");
    file.close();
    // Replaces the trash for the whole process with one that refuses everything, which forces the
    // question about final deletion. The guard puts the default back even if a check fails.
    FileWork::setTrash([](const QString&) { return false; });
    const auto restore = qScopeGuard([] { FileWork::setTrash({}); });
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_window->openProjectOnPage(TTMSForm1::PageFiles);
    // The list may fill only after the page is shown, so the test waits for the row before
    // selecting it.
    QTRY_COMPARE(find<FilePage>("FilePage")->listModel().rowCount(), 1);
    find<FilePage>("FilePage")->FileListView->selectAll();
    // "Ja" to the ordinary question, then "Nein" to the one about deleting for good; the file must
    // still exist afterwards.
    m_dialogs->answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
    m_window->commands().fileCommands()->deleteItems();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(m_dialogs->asked[1].text.contains("endgültig"));
    QVERIFY(m_dialogs->asked[1].noByDefault);
    QVERIFY(!m_dialogs->asked[0].noByDefault);
    QVERIFY(QFile::exists(m_dbFolder + "/1/Notiz.txt"));

    // The real box: Enter on it answers "Nein".
    Dialogs::install(nullptr);
    for (const auto buttons : {Dialogs::Buttons::YesNo, Dialogs::Buttons::YesAllNoCancel}) {
        // Queued before the call that opens the box, and run by the box's own event loop. Set up
        // after the call it would come too late, as the call returns only once the box is
        // answered.
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(Dialogs::instance().askNoByDefault(m_window.get(), "Löschen", "Endgültig löschen?",
                                                    Dialogs::Icon::Warning, buttons),
                 Dialogs::Answer::No);
    }
}

// Treats header and source pairs as nodes and their quoted includes as edges, then searches the
// graph for a circle. It reads the source tree the tests were built from, so it fails as soon as
// such an include is added.
void TestMainWindow::windowFilesIncludeOneWay()
{
    // The main window builds its commands, dialogs and watchers, and the start builds the window:
    // none of them may include what builds it. A header and its source count as one.
    const QDir app(QStringLiteral(VELMORA_SOURCE_DIR "/app"));
    QHash<QString, QSet<QString>> includes; // unit ("mainwindow", "start/startup") → the units it includes
    for (const QString& folder : {QString(), QStringLiteral("start/")}) {
        const QStringList names = QDir(app.filePath(folder)).entryList({"*.h", "*.cpp"}, QDir::Files);
        // The bare subscript creates an empty entry. All units must be known before any include is
        // read, since includes of units outside the table are dropped further down. "startup.h"
        // and "startup.cpp" both give "start/startup".
        for (const QString& name : names)
            includes[folder + QFileInfo(name).completeBaseName()];
    }
    // With a wrong source folder the table would be empty and the search would pass without having
    // looked at anything.
    QVERIFY(includes.contains(QStringLiteral("mainwindow")));
    // The multiline option lets ^ match at the start of each line and not only of the file.
    // Includes in angle brackets are not matched, and the captured part lacks the suffix:
    // "start/startup.h" gives "start/startup", the form of the keys.
    static const QRegularExpression include(QStringLiteral("^#include \"([^\"]+)\\.h\""),
                                            QRegularExpression::MultilineOption);
    for (auto it = includes.begin(); it != includes.end(); ++it) {
        for (const char* suffix : {".h", ".cpp"}) {
            QFile file(app.filePath(it.key() + QLatin1String(suffix)));
            // A unit may consist of a header or a source alone, so a file that cannot be opened is
            // passed over.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const QString unit = match.next().captured(1);
                // A source including its own header would otherwise count as a circle of one unit.
                if (unit != it.key() && includes.contains(unit))
                    it.value().insert(unit);
            }
        }
    }
    // Depth first: a unit met again while its own includes are still being followed closes a circle.
    QStringList path;
    QSet<QString> done;
    // Returns the circle as readable text, or an empty string if none is reachable from the unit.
    // A std::function is needed because the lambda calls itself by name.
    std::function<QString(const QString&)> circle = [&](const QString& unit) -> QString {
        // With the path a, b, c and b met again, at is 1 and the text becomes "b → c → b"; a only
        // leads to the circle and is left out.
        if (const auto at = path.indexOf(unit); at >= 0)
            return (path.mid(at) << unit).join(QStringLiteral(" → "));
        // A unit whose includes were followed to the end without a circle need not be followed
        // again from elsewhere; this keeps the search from repeating shared branches.
        if (done.contains(unit))
            return {};
        path << unit;
        for (const QString& next : includes.value(unit))
            if (const QString found = circle(next); !found.isEmpty())
                return found;
        // Taken off once its includes are done, so the path holds just the units between the
        // starting point and the current one. After a circle is found the path is left as it is,
        // because the test ends there.
        path.removeLast();
        done.insert(unit);
        return {};
    };
    // Starts from each unit, as no single one has to reach all the others.
    for (auto it = includes.cbegin(); it != includes.cend(); ++it) {
        const QString found = circle(it.key());
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
}

// Creates the QApplication the windows need and runs the slots. The moc output is included after
// it because the class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
