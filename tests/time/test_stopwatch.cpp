/*
 * Drives the main window with scripted dialogs and a settable clock to check stopwatches from
 * start to saved time record. A stopwatch is a row in Stoppuhren: F9 on a task or a project action
 * inserts it, and the bar, the window title or the list shows it. Ending it fills the time editor,
 * whose Save writes PRZeiten and removes the row. Each test prepares its rows first, then calls
 * start(), queues choices and answers before the action that asks for them, and reads the tables
 * back. Other workstations are played by a helper process or by rows inserted directly.
 */
#include "appharness.h"
#include "data/values.h"
#include "lists/datagrid.h"
#include "maincommands.h"
#include "platform/registry.h"
#include "work/prdelete.h"
#include "work/stopwatchbar.h"
#include "work/stopwatchcommands.h"
#include "work/stopwatchlist.h"
#include "work/timeeditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <csignal>

using namespace velmora;

namespace {

// Gives a moment in January 2024, local time: at(15, 9, 15, 40) is the 15th at 09:15:40.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 1, day), QTime(hour, minute, second));
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so no stopwatch,
// queued answer or clock setting is meant to carry over. The harness base supplies the window, the
// data module, the recorded dialogs and the SQL helpers.
class TestStopwatch : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startCloseRestartEnd_data();
    void startCloseRestartEnd();
    void cancelKeepsItRunningAndDiscardAsks();
    void keyOnAnothersTaskOffersToEndIt_data();
    void keyOnAnothersTaskOffersToEndIt();
    void endInsideTheTasksPeriodIsNotQuestioned_data();
    void endInsideTheTasksPeriodIsNotQuestioned();
    void barNeverWidensTheWindow();
    void killedWorkstationsStopwatchIsEndedElsewhere();
    void twoWorkstationsStartAtOnce();
    void deletionEndsTheStopwatch_data();
    void deletionEndsTheStopwatch();
    void olderDatabaseGetsTheTable();

private:
    // Hides the harness's start() of the same name, so tests in this class get the editor lookup
    // and the refresh as well.
    void start();
    void restart();
    StopwatchCommands& commands() const { return *m_window->commands().stopwatchCommands(); }
    void startOnTask(const QString& task);
    void endFromBar();
    // Returns false if the helper is not running within ten seconds. Callers wrap it in QVERIFY,
    // as it reports no failure itself.
    bool startProcess(QProcess& process, const QStringList& arguments);
    void screenshot(QWidget* widget, const QString& name);

    // A stopwatch some workstation left running, written as that workstation writes it.
    void runningElsewhere(int person, const QString& name, int task, const QDateTime& since,
                          const QString& workstation);

    // The time the program under test sees. The clock lambda reads it at each call, so assigning
    // to it moves time at once. Helper processes do not see it.
    QDateTime m_now;
    // Looked up anew by start(), because restart() destroys the main window and the data module.
    // Null until start() has run.
    TForm6* m_editor = nullptr;
};

void TestStopwatch::init()
{
    // Must come before the inserts, which need the test's database.
    setUp();
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('Anbau Süd')");
    // The tests rely on the numbers that the insertion order gives: project 1, tasks 1 "Aufmaß"
    // and 2 "Planung", people 1 "Meier" and 2 "Özdemir". Put new rows after these, or the literal
    // IDs further down no longer fit.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Planung', 1)");
    exec("INSERT INTO HumanResources (Bezeichnung, del) VALUES ('Meier', false)");
    exec("INSERT INTO HumanResources (Bezeichnung, del) VALUES ('Özdemir', false)");
    m_now = at(15, 9, 15, 40);
    // The lambda holds this object's pointer, so cleanup() has to take it out again.
    stopwatches::setClock([this] { return m_now; });
}

void TestStopwatch::cleanup()
{
    // Drops the lambda first, so that nothing keeps reading m_now once the test is over.
    stopwatches::setClock({});
    tearDown();
}

void TestStopwatch::start()
{
    AppHarness::start();
    // A failed QVERIFY or QCOMPARE returns only from the function it stands in. Callers of the
    // helpers therefore ask currentTestFailed() before they go on with pointers that may not be
    // set.
    if (QTest::currentTestFailed())
        return;
    m_editor = find<TForm6>("Form6");
    // Takes in stopwatches already in the table now, so a test can look at the bar or the list
    // straight after start().
    commands().refresh();
}

// The program ends and starts again on the same database.
void TestStopwatch::restart()
{
    // With a stopwatch running, closing asks first. The caller must have queued "Ja", otherwise
    // the window stays open and the next line fails.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    // The window goes before the data module, because its grids show that module's tables.
    m_window.reset();
    m_dm.reset();
    start();
}

// Starts a stopwatch for Meier through the task page. It expects no earlier choice in the recorded
// dialogs and an empty Stoppuhren table, as it checks for exactly one of each afterwards, so it
// can serve only as the first start of a test.
void TestStopwatch::startOnTask(const QString& task)
{
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", task));
    m_dialogs->choices.push_back(0); // Meier
    // The key on the task list.
    find<DataGrid>("ToDoGrid")->setFocus();
    // F9 acts on the row that locate() made current above, not on anything clicked in the grid.
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_F9);
    QCOMPARE(m_dialogs->chosen.size(), 1);
    // The recorded text is the question followed by the offered choices, joined with "|". A queued
    // choice is the index into them, counted from 0.
    QCOMPARE(m_dialogs->chosen.last().text, "Wer arbeitet an „" + task + "“ (Projekt „Anbau Süd“)?|Meier|Özdemir");
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 1);
}

void TestStopwatch::endFromBar()
{
    auto* bar = m_window->findChild<StopwatchBar*>();
    QVERIFY(bar && bar->isVisible());
    bar->findChild<QToolButton*>()->click();
    // The editor stays open after the click, for the caller to fill in and save. If a question
    // came up instead, its text becomes the failure message.
    QVERIFY2(m_editor->isVisible(), qPrintable(m_dialogs->asked.isEmpty() ? QString() : m_dialogs->asked.last().text));
}

void TestStopwatch::runningElsewhere(int person, const QString& name, int task, const QDateTime& since,
                                     const QString& workstation)
{
    // Inserts straight into the table, so this workstation does not count as the one that started
    // it. The project is fixed to 1. Eight decimals of a day are less than a millisecond, so the
    // seconds in Beginn survive the trip through text.
    exec(QString("INSERT INTO Stoppuhren (Person, Bearbeiter, PRID, AID, Beginn, Arbeitsplatz) "
                 "VALUES (%1, '%2', 1, %3, %4, '%5')")
             .arg(person)
             .arg(name)
             .arg(task)
             .arg(oledate::fromDateTime(since), 0, 'f', 8)
             .arg(workstation));
}

void TestStopwatch::screenshot(QWidget* widget, const QString& name)
{
    // For looking at: VELMORA_SCREENSHOTS=folder.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    // Without the variable nothing is written. The result of save() is not checked, so a folder
    // that cannot be written to does not fail a test.
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name));
}

// ---------------------------------------------------------------- start and end

void TestStopwatch::startCloseRestartEnd_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("effort");
    QTest::addColumn<bool>("overADay");
    // The effort is counted between times cut to the minute. From 09:15:40 to 11:45:10 only
    // 2:29:30 pass, but 09:15 to 11:45 gives "02:30". In the next row 22:50 to 01:10 gives
    // "02:20", although 2:20:54 pass.
    QTest::newRow("same day") << at(15, 9, 15, 40) << at(15, 11, 45, 10) << "02:30" << false;
    QTest::newRow("over midnight") << at(15, 22, 50, 5) << at(16, 1, 10, 59) << "02:20" << false;
    // More than 24 hours, so Save asks first. The effort goes on counting in hours, 48:30, and
    // does not turn into days.
    QTest::newRow("several days") << at(15, 8, 0) << at(17, 8, 30) << "48:30" << true;
}

void TestStopwatch::startCloseRestartEnd()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QString, effort);
    QFETCH(bool, overADay);
    // Set before the start, because the stopwatch takes its beginning from the clock when F9 is
    // pressed.
    m_now = from;
    start();
    startOnTask("Aufmaß");
    if (QTest::currentTestFailed())
        return;
    auto* bar = m_window->findChild<StopwatchBar*>();
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text()->text().contains("Meier") && bar->text()->text().contains("„Aufmaß“"),
             qPrintable(bar->text()->text()));
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds.
    m_now = from.addSecs(3723);
    // Emitted by hand in place of waiting for a real tick. The bar must then show the seconds,
    // while the title is looked at only after refresh() and only to the minute.
    emit commands().ticked();
    QVERIFY2(bar->text()->text().contains("1:02:03"), qPrintable(bar->text()->text()));
    commands().refresh();
    QVERIFY2(m_window->windowTitle().contains("Zeitnahme Meier: Aufmaß 1:02"), qPrintable(m_window->windowTitle()));
    screenshot(m_window.get(), "laufende-zeitnahme.png");

    // Closing asks; "Ja" leaves it running.
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    restart();
    QCOMPARE(m_dialogs->asked.last().title, "Velmora beenden");
    // The new window has nothing but the database and stored settings to go by, and still follows
    // the stopwatch this workstation started.
    QVERIFY(m_window->findChild<StopwatchBar*>()->isVisible());

    m_now = to;
    endFromBar();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_editor->DatumVon->text(), DateEdit::format(from.date()));
    // The pickers hold whole minutes, so the seconds of the start and the end must be gone here
    // and in the saved record.
    QCOMPARE(m_editor->AdvDateTimePicker1->time(), QTime(from.time().hour(), from.time().minute()));
    QCOMPARE(m_editor->DatumBis->text(), DateEdit::format(to.date()));
    QCOMPARE(m_editor->AdvDateTimePicker2->time(), QTime(to.time().hour(), to.time().minute()));
    QCOMPARE(m_editor->Label3->text(), effort);
    QCOMPARE(m_editor->Durchgef->currentText(), "Meier");
    QCOMPARE(m_editor->DBLookupComboBox1->currentText(), "Aufmaß");
    screenshot(m_editor, "zeiterfassung-aus-zeitnahme.png");

    QTest::keyClicks(m_editor->DBLUEdit1, "Fliesen");
    // Questions are counted from here on, which leaves out the one asked on closing.
    const int asked = m_dialogs->asked.size();
    if (overADay) {
        // "Nein" goes back to the editor; "Ja" saves.
        m_editor->AdvGlowButton2->click();
        // No answer is queued for this first Save, so the question ends as "Nein" and nothing
        // reaches PRZeiten.
        QCOMPARE(m_dialogs->asked.size(), asked + 1);
        QVERIFY(m_dialogs->asked.last().noByDefault);
        QVERIFY(m_editor->isVisible());
        QCOMPARE(scalar("SELECT count(*) FROM PRZeiten").toInt(), 0);
        m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    }
    // The first Save for the shorter rows, the second one for the row of several days. Hence
    // either no question or two in the count below.
    m_editor->AdvGlowButton2->click();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(m_dialogs->asked.size(), asked + (overADay ? 2 : 0));

    const QVector<QVariantList> records = [this] {
        // A connection of its own, gone again when the lambda returns, reads the record as another
        // workstation would see it.
        Database db("check");
        db.open(dbFile());
        return db.select("SELECT Bezeichnung, Bearbeiter, AID, VonDatum, VonUhrzeit, BisDatum, BisUhrzeit, Aufwand "
                         "FROM PRZeiten");
    }();
    QCOMPARE(records.size(), 1);
    const QVariantList& r = records.first();
    QCOMPARE(r[0].toString(), "Fliesen");
    QCOMPARE(r[1].toString(), "Meier");
    QCOMPARE(r[2].toInt(), 1);
    QCOMPARE(oledate::toDate(r[3].toDouble()), from.date());
    QCOMPARE(oledate::toTime(r[4].toDouble()), QTime(from.time().hour(), from.time().minute()));
    QCOMPARE(oledate::toDate(r[5].toDouble()), to.date());
    QCOMPARE(oledate::toTime(r[6].toDouble()), QTime(to.time().hour(), to.time().minute()));
    QCOMPARE(showtime(r[7].toDouble()), effort);
    // Saving also brings the totals up to date. The task keeps its total as a number that
    // showtime() formats, the project keeps it as finished text.
    QCOMPARE(showtime(scalar("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 1").toDouble()), effort);
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr = 1").toString(), effort);
    // Save removes the stopwatch together with writing the record, and with it the bar and the
    // title go back to their idle state.
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 0);
    QVERIFY(!m_window->findChild<StopwatchBar*>()->isVisible());
    QVERIFY(!m_window->windowTitle().contains("Zeitnahme"));
}

void TestStopwatch::cancelKeepsItRunningAndDiscardAsks()
{
    start();
    startOnTask("Aufmaß");
    if (QTest::currentTestFailed())
        return;
    // F9 on the task whose stopwatch runs ends it.
    m_now = m_now.addSecs(600);
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_F9);
    QVERIFY(m_editor->isVisible());
    // 600 seconds on from 09:15:40 is 09:25:40, and 09:15 to 09:25 makes "00:10".
    QCOMPARE(m_editor->Label3->text(), "00:10");
    // AdvGlowButton1 cancels and AdvGlowButton2 saves. After a cancel the row must still be there,
    // since its beginning is stored nowhere else.
    m_editor->AdvGlowButton1->click();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten").toInt(), 0);
    QVERIFY(m_window->findChild<StopwatchBar*>()->isVisible());

    // A second start for the same person asks whether to end the first;
    // "Nein" changes nothing.
    find<DataGrid>("ToDoGrid")->setFocus();
    QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", "Planung"));
    // Picks Meier again, this time for "Planung". No answer is queued, so the question about the
    // first stopwatch ends as "Nein".
    m_dialogs->choices.push_back(0);
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_F9);
    QVERIFY2(m_dialogs->asked.last().text.contains("Für Meier läuft schon eine Zeitnahme"),
             qPrintable(m_dialogs->asked.last().text));
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(scalar("SELECT AID FROM Stoppuhren").toInt(), 1);
    // "Ja" ends it through the editor, then starts the new one.
    m_dialogs->choices.push_back(0);
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_F9);
    QVERIFY(m_editor->isVisible());
    // The key press has returned with the editor still open, so the new start waits for this Save.
    // Only then does the row for task 1 give way to one for task 2.
    m_editor->AdvGlowButton2->click();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE AID = 1").toInt(), 1);
    QCOMPARE(scalar("SELECT AID FROM Stoppuhren").toInt(), 2);

    // Discarding asks, with "Nein" as the default.
    QAction* discard = commands().discardAction();
    // Triggered without a queued answer first, which must leave the row in place, then once more
    // with "Ja".
    discard->trigger();
    QCOMPARE(m_dialogs->asked.last().title, "Zeitnahme verwerfen");
    QVERIFY(m_dialogs->asked.last().noByDefault);
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 1);
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    discard->trigger();
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 0);
    // Still the one record saved above: discarding writes no time.
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten").toInt(), 1);
}

// ---------------------------------------------------------------- several workstations

bool TestStopwatch::startProcess(QProcess& process, const QStringList& arguments)
{
    // The database file goes first, then person, project and task, in the order the helper
    // expects.
    process.start(VELMORA_STOPWATCHER, QStringList{dbFile()} + arguments);
    return process.waitForStarted(10000);
}

void TestStopwatch::killedWorkstationsStopwatchIsEndedElsewhere()
{
    // Started at the workshop, which is switched off while it runs.
    QProcess workshop;
    // Meier on project 1, task 2 "Planung". "hold" keeps the process alive after it has started
    // the stopwatch.
    QVERIFY(startProcess(workshop, {"1", "1", "2", "hold"}));
    // The output comes only after the row has been written, so the kill below cannot come too
    // early. SIGKILL lets no code of the process run any more, so nothing there can tidy up the
    // row.
    QVERIFY(workshop.waitForReadyRead(20000));
    QVERIFY2(workshop.readAll().startsWith("started"), qPrintable(workshop.readAllStandardError()));
    ::kill(static_cast<pid_t>(workshop.processId()), SIGKILL);
    QVERIFY(workshop.waitForFinished(10000));

    // The office follows nobody yet: the list shows it, and "Zeitnahme
    // beenden" takes the only one running.
    m_now = m_now.addSecs(5400);
    start();
    auto* list = m_window->findChild<StopwatchList*>();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->tree()->topLevelItemCount(), 1);
    QCOMPARE(list->tree()->topLevelItem(0)->text(0), "Meier");
    // Column 0 names the person and column 4 the workstation, here the text the helper passed to
    // the start.
    QVERIFY(list->tree()->topLevelItem(0)->text(4).startsWith("Werkstatt"));
    screenshot(m_window.get(), "laufende-zeitnahmen-uebersicht.png");
    commands().endAction()->trigger();
    QVERIFY(m_editor->isVisible());
    QCOMPARE(m_editor->DBLookupComboBox1->currentText(), "Planung");
    QCOMPARE(m_editor->Durchgef->currentText(), "Meier");
    m_editor->AdvGlowButton2->click();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE AID = 2 AND Bearbeiter = 'Meier'").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 0);
    // With the last stopwatch ended, the list hides itself again.
    QVERIFY(list->isHidden());
}

void TestStopwatch::twoWorkstationsStartAtOnce()
{
    // The database itself holds one stopwatch per person.
    exec("INSERT INTO Stoppuhren (Person, Bearbeiter, PRID, Beginn) VALUES (1, 'Meier', 1, 45000)");
    // The second row differs only in its beginning, so it is the repeated person that the database
    // refuses. The race below depends on this, as a check made before inserting could pass in both
    // processes.
    QVERIFY_THROWS_EXCEPTION(
        DbError, exec("INSERT INTO Stoppuhren (Person, Bearbeiter, PRID, Beginn) VALUES (1, 'Meier', 1, 45001)"));
    exec("DELETE FROM Stoppuhren");

    for (int round = 0; round < 4; ++round) {
        // A new name in each round. A file left from the round before would let the processes run
        // on at once.
        const QString go = m_env->filePath(QString("los%1").arg(round));
        QProcess a, b;
        // The same person in both processes but different tasks, so it is the person they collide
        // on.
        QVERIFY(startProcess(a, {"1", "1", "1", go}));
        QVERIFY(startProcess(b, {"1", "1", "2", go}));
        // Both have opened the database and looked up the name once they print "ready", so slow
        // starting does not pull them apart.
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForReadyRead(20000));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        // Creating the file is the signal. Both processes look for it every 2 ms, so they start
        // nearly together.
        QFile(go).open(QIODevice::WriteOnly);
        QStringList outcomes;
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForFinished(30000));
            // 0 means started and 3 means told that one is running. Any other code, such as 1 for
            // a different database error, fails the test.
            QVERIFY2(p->exitCode() == 0 || p->exitCode() == 3, p->readAllStandardError().constData());
            outcomes << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        }
        // Which process wins is open. Sorting puts "started" before "told", so the check below
        // holds either way.
        outcomes.sort();
        QVERIFY2(outcomes[0].startsWith("started ") && outcomes[1].startsWith("told: Für Meier läuft schon"),
                 qPrintable(outcomes.join(" / ")));
        QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 1);
        // Leaves Meier free for the next round.
        exec("DELETE FROM Stoppuhren");
    }
}

// ---------------------------------------------------------------- deletion

void TestStopwatch::deletionEndsTheStopwatch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("task on the task page") << "task";
    QTest::newRow("task in the follow-up list") << "follow-up";
    QTest::newRow("project") << "project";
    QTest::newRow("project without a task") << "project only";
}

void TestStopwatch::deletionEndsTheStopwatch()
{
    QFETCH(QString, how);
    // Sets AWV to yesterday for both tasks, so that the follow-up list has them to offer. Only the
    // "follow-up" row needs it.
    exec(QString("UPDATE Aufgaben SET AWV = %1").arg(oledate::fromDate(QDate::currentDate().addDays(-1))));
    start();
    // The notice is found when the table is reread, so a short interval keeps the wait below
    // short.
    commands().setRereadSeconds(1);
    if (how == "project only") {
        m_window->openProjectOnPage(TTMSForm1::PageProjekt);
        m_dialogs->choices.push_back(0);
        commands().startOnProject()->trigger();
        // A stopwatch started on the project alone has its PRID but no AID, so deleting a task is
        // not what ends it.
        QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren WHERE PRID = 1 AND AID IS NULL").toInt(), 1);
    } else {
        startOnTask("Aufmaß");
        if (QTest::currentTestFailed())
            return;
    }
    // (The notice may come while the deletion still shows its progress.)
    const int asked = m_dialogs->asked.size();
    // Looks only at dialogs after the start and picks them by title, because the deletion asks
    // questions of its own.
    auto notices = [this, asked] {
        QStringList texts;
        for (int i = asked; i < m_dialogs->asked.size(); ++i) {
            if (m_dialogs->asked[i].title == "Zeitnahme beendet")
                texts << m_dialogs->asked[i].text;
        }
        return texts;
    };
    // Answers the question that the deletion asks.
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    if (how == "task") {
        QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", "Aufmaß"));
        runCommand("BTN_DelToDoClick");
    } else if (how == "follow-up") {
        // The follow-up list and the project list are used with the project closed.
        m_window->BTN_PRClosePRClick();
        QVERIFY(m_dm->AWV.locate("ABezeichnung", "Aufmaß"));
        runCommand("MenuItem23Click");
    } else {
        m_window->BTN_PRClosePRClick();
        find<TPRDelete>("PRDelete")->setPauseMs(0);
        QVERIFY(m_dm->Projekte.locate("Nr", 1));
        runCommand("BTN_PRDelClick");
        // The project's task goes with it, so the check for task 1 below holds in all four rows.
        QCOMPARE(scalar("SELECT count(*) FROM Projects").toInt(), 0);
    }
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr = 1").toInt(), 0);
    // No orphan: the row is a notice for Meier, without task or project.
    QCOMPARE(
        scalar("SELECT count(*) FROM Stoppuhren WHERE Hinweis IS NULL OR PRID IS NOT NULL OR AID IS NOT NULL").toInt(),
        0);
    // The reason names what the user deleted. In the "project" row that is the project, although
    // the stopwatch ran on a task.
    const QString why =
        how.startsWith("project") ? "weil das Projekt gelöscht wurde" : "weil die Aufgabe gelöscht wurde";
    const QString subject = how == "project only" ? "für Projekt „Anbau Süd“" : "für „Aufmaß“ (Projekt „Anbau Süd“)";

    // Meier's workstation says so once, then the notice is gone.
    QTRY_COMPARE(notices().size(), 1);
    QVERIFY2(notices().first().contains("Die Zeitnahme von Meier " + subject) && notices().first().contains(why),
             qPrintable(notices().first()));
    // The row served only to carry the notice and is deleted once it has been shown.
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 0);
    // Longer than the one second between rereads, so a notice shown twice would turn up here.
    QTest::qWait(1500);
    QCOMPARE(notices().size(), 1);
}

void TestStopwatch::olderDatabaseGetsTheTable()
{
    // A database made before stopwatches existed gets their table at the
    // first opening.
    // On a server, an office role that may write the projects may write the
    // new table's rows too.
    const QString office = QString("velmora_buero_%1").arg(QCoreApplication::applicationPid());
    // Roles belong to the whole PostgreSQL server and not to one database. The process ID in the
    // name keeps runs at the same time apart.
    if (test::onServer()) {
        exec(QString("CREATE ROLE %1 NOLOGIN").arg(office));
        exec(QString("GRANT SELECT, INSERT, UPDATE, DELETE ON Projects TO %1").arg(office));
    }
    // Dropped before start(), so that opening the database finds the table missing and has to
    // create it.
    exec("DROP TABLE Stoppuhren");
    start();
    QVERIFY(m_dm->ADOConnection1.missingAdditions().isEmpty());
    if (test::onServer()) {
        QVERIFY(scalar(QString("SELECT has_table_privilege('%1', 'stoppuhren', 'INSERT')").arg(office)).toBool());
        // INSERT on the table is not enough: its id comes from a sequence, and drawing a number
        // from that needs USAGE of its own.
        QVERIFY(scalar(QString("SELECT has_sequence_privilege('%1', pg_get_serial_sequence('stoppuhren', 'id'), "
                               "'USAGE')")
                           .arg(office))
                    .toBool());
    }
    // An ordinary start then shows that the new table has the columns the program writes.
    startOnTask("Planung");
    if (QTest::currentTestFailed())
        return;
}

void TestStopwatch::keyOnAnothersTaskOffersToEndIt_data()
{
    QTest::addColumn<int>("choice");      // in the question F9 asks: 0 ends Özdemir's, 1 starts another
    QTest::addColumn<int>("records");     // time records afterwards
    QTest::addColumn<int>("stopwatches"); // running afterwards
    QTest::newRow("ends it") << 0 << 1 << 0;
    QTest::newRow("starts another") << 1 << 0 << 2;
    // -1 stands for closing the question without a choice, which leaves Özdemir's stopwatch as it
    // was.
    QTest::newRow("cancelled") << -1 << 0 << 1;
}

void TestStopwatch::keyOnAnothersTaskOffersToEndIt()
{
    QFETCH(int, choice);
    QFETCH(int, records);
    QFETCH(int, stopwatches);
    // Özdemir's stopwatch on "Aufmaß" runs at the workshop; this workstation follows nobody yet.
    runningElsewhere(2, "Özdemir", 1, at(15, 8, 0), "Werkstatt");
    start();
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", "Aufmaß"));
    auto* grid = find<DataGrid>("ToDoGrid");
    grid->setFocus();
    // The second entry, 0 for Meier, is used only when another stopwatch is started and F9 goes on
    // to ask who works.
    m_dialogs->choices = {choice, 0};
    QTest::keyClick(grid, Qt::Key_F9);

    // F9 offers to end the task's running stopwatch first, and names whose it is and where it runs.
    QVERIFY(!m_dialogs->chosen.isEmpty());
    const QString offered = m_dialogs->chosen.first().text;
    QVERIFY2(offered.startsWith("Für „Aufmaß“ (Projekt „Anbau Süd“) läuft schon eine Zeitnahme."), qPrintable(offered));
    QVERIFY2(offered.contains("|Die Zeitnahme von Özdemir beenden (seit 15.01.2024 08:00, gestartet an „Werkstatt“)|"
                              "Eine weitere Zeitnahme starten"),
             qPrintable(offered));
    if (choice == 0) {
        QVERIFY(m_editor->isVisible());
        QCOMPARE(m_editor->Durchgef->currentText(), "Özdemir");
        // From 08:00 to the test clock's 09:15:40, cut to the minute.
        QCOMPARE(m_editor->Label3->text(), "01:15");
        m_editor->AdvGlowButton2->click();
        QVERIFY(!m_editor->isVisible());
    } else if (choice == 1) {
        // Then it asks who works, as any start does.
        QCOMPARE(m_dialogs->chosen.size(), 2);
        QVERIFY(m_dialogs->chosen.last().text.startsWith("Wer arbeitet an „Aufmaß“"));
    }
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE Bearbeiter = 'Özdemir'").toInt(), records);
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), stopwatches);
}

void TestStopwatch::endInsideTheTasksPeriodIsNotQuestioned_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QStringList>("questions"); // the start of each "Projektfehler!" Save asks
    const QString end = "Das Ende der Zeiterfassung liegt nach dem Ende der Aufgabe";
    // "Aufmaß" runs from the 10th to the 15th; the stopwatch is ended on the 16th.
    QTest::newRow("started on its last day") << at(15, 16, 0) << QStringList();
    // A stopwatch begun within the task's period may run past its end without a question, however
    // many days lie between. One begun outside it is asked about as usual.
    QTest::newRow("started inside it") << at(12, 9, 0) << QStringList();
    QTest::newRow("started after it") << at(16, 8, 0) << QStringList{end};
    QTest::newRow("started before it")
        << at(9, 16, 0) << QStringList{"Die Anfangszeit der Zeiterfassung liegt vor dem Beginn der Aufgabe", end};
}

void TestStopwatch::endInsideTheTasksPeriodIsNotQuestioned()
{
    QFETCH(QDateTime, from);
    QFETCH(QStringList, questions);
    exec(QString("UPDATE Aufgaben SET AVon = %1, ABis = %2 WHERE Anr = 1")
             .arg(oledate::fromDate(QDate(2024, 1, 10)))
             .arg(oledate::fromDate(QDate(2024, 1, 15))));
    runningElsewhere(1, "Meier", 1, from, "Büro");
    m_now = at(16, 9, 0);
    start();
    // Keeps each text up to its first full stop, which is enough to tell the questions apart. The
    // question about more than a day has another title and is left out.
    auto projectQuestions = [this](int since) {
        QStringList texts;
        for (int i = since; i < m_dialogs->asked.size(); ++i) {
            if (m_dialogs->asked[i].title == "Projektfehler!")
                texts << m_dialogs->asked[i].text.section('.', 0, 0);
        }
        return texts;
    };
    commands().endAction()->trigger();
    QVERIFY(m_editor->isVisible());
    const int asked = m_dialogs->asked.size();
    // Three are enough for the longest case, started on the 9th: over a day, start too early, end
    // too late.
    m_dialogs->answers = {Dialogs::Answer::Yes, Dialogs::Answer::Yes, Dialogs::Answer::Yes};
    m_editor->AdvGlowButton2->click();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(projectQuestions(asked), questions);
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 0);

    // An end typed over the stopwatch's is checked as any other.
    if (from.date() != QDate(2024, 1, 15))
        return;
    runningElsewhere(1, "Meier", 1, from, "Büro");
    commands().endAction()->trigger();
    QVERIFY(m_editor->isVisible());
    // From the 15th at 16:00 to the 17th at 09:00 is 41 hours, so the question about more than a
    // day comes before the one about the end.
    m_editor->DatumBis->setText(DateEdit::format(QDate(2024, 1, 17)));
    m_dialogs->answers = {Dialogs::Answer::Yes, Dialogs::Answer::No}; // over a day: yes; the end: no
    const int before = m_dialogs->asked.size();
    m_editor->AdvGlowButton2->click();
    // "Nein" to the question about the end keeps the editor open. Cancelling it then leaves the
    // stopwatch running.
    QVERIFY(m_editor->isVisible());
    QCOMPARE(projectQuestions(before), QStringList{"Das Ende der Zeiterfassung liegt nach dem Ende der Aufgabe"});
    m_editor->AdvGlowButton1->click();
    QCOMPARE(scalar("SELECT count(*) FROM Stoppuhren").toInt(), 1);
}

void TestStopwatch::barNeverWidensTheWindow()
{
    // However long its text grows, the bar under the pages takes the width the window has.
    exec(QString("UPDATE Aufgaben SET ABezeichnung = '%1' WHERE Anr = 1")
             .arg(QString("Aufmaß im Obergeschoss ").repeated(8)));
    start();
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QVERIFY(m_dm->Aufgaben.locate("Anr", 1));
    // At least 50 pixels more than the window needs before the stopwatch starts, so any later
    // widening comes from the bar.
    m_window->resize(std::max(800, m_window->minimumSizeHint().width() + 50), 520);
    // Lets the resize and the layout settle before the width is taken as the measure.
    QApplication::processEvents();
    const int width = m_window->width();
    m_dialogs->choices.push_back(0);
    find<DataGrid>("ToDoGrid")->setFocus();
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_F9);
    auto* bar = m_window->findChild<StopwatchBar*>();
    QVERIFY(bar->isVisible());
    // The steps add up: the elapsed time goes 0:00:59, 9:01:58, 19:02:57, 118:03:56 and 218:04:55,
    // so the hours grow from one digit to three.
    for (int hours : {0, 9, 10, 99, 100}) {
        m_now = m_now.addSecs(hours * 3600 + 59);
        emit commands().ticked();
        QApplication::processEvents();
        QCOMPARE(m_window->width(), width);
        // Checks the minimum sizes as well as the width, since a minimum above the current width
        // would force the window wider at a later layout.
        QVERIFY2(bar->minimumSizeHint().width() < width && m_window->minimumSizeHint().width() <= width,
                 qPrintable(QString("Leiste %1, Fenster %2")
                                .arg(bar->minimumSizeHint().width())
                                .arg(m_window->minimumSizeHint().width())));
    }
    screenshot(m_window.get(), "zeitnahme-langer-name.png");
    // What does not fit is still there to read.
    QVERIFY(bar->text()->toolTip().contains("Aufmaß im Obergeschoss Aufmaß im Obergeschoss"));
}

// The class is declared in this source file, so the code moc generates for it has to be included
// here, after the declaration.
QTEST_MAIN(TestStopwatch)
#include "test_stopwatch.moc"
