// What one workstation saves shows on another without a key pressed, and
// every reload keeps the user's place. The other workstation is a process
// of its own (velmora-colleague) on the same file or server database.

#include "appharness.h"
#include "data/changelog.h"
#include "data/changewatcher.h"
#include "data/schema.h"
#include "data/values.h"
#include "lists/datagrid.h"
#include "lists/livereload.h"
#include "work/taskeditor.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace velmora;

namespace {

// The tests write to the database from a second connection or a separate process and check how the
// datasets, grids and an open editor react. Each test starts from the rows that init() stores, and
// its expected keys rely on their numbering: tasks 1 to 80 belong to project 1, tasks 81 to 83 to
// project 2. The window tests call startWindow(), note the state or set up signal spies, run
// colleague(), and then wait up to kWait milliseconds for the change to arrive. Positions, counts
// and dialogs are compared only after that wait, since an earlier check would pass before anything
// had been heard.
constexpr int kWait = 15000; // generous: a busy machine, a server

} // namespace

class TestLive : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reopenKeepsPlace_data();
    void reopenKeepsPlace();
    void olderDatabaseGetsChangeLog();
    void colleagueChangeShows_data();
    void colleagueChangeShows();
    void otherProjectReloadsNothing();
    void editorNoticesColleagueSave();

private:
    void colleague(const QStringList& statements);
    void startWindow();
    static qint64 currentKey(const Dataset& ds, const QString& field);
    static bool shows(const DataGrid* grid, const QString& text);
};

void TestLive::init()
{
    // The rows go in through one transaction in a connection of its own, which is closed when the
    // function given to setUp ends.
    setUp([](const QString& file) {
        Database db("fixture");
        db.open(file);
        Transaction tx(db);
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Anbau Nord', 'offen')");
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Zeughaus', 'offen')");
        // The number is padded to three digits so that order by name equals order by key: 'Aufgabe
        // 009' sorts before 'Aufgabe 010'. The expected neighbours of row 40 depend on this.
        for (int i = 1; i <= 80; ++i)
            db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVermerk) VALUES (?, 1, ?)",
                    {QStringLiteral("Aufgabe %1").arg(i, 3, 10, QLatin1Char('0')), QString(200, QLatin1Char('x'))});
        // These get keys 81 to 83. They are the rows of a project that is not open, and they bring
        // the total number of tasks to 83.
        for (int i = 1; i <= 3; ++i)
            db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES (?, 2)",
                    {QStringLiteral("Fremd %1").arg(i)});
        // Three time records, so that the last one, which the time page test makes current, is not
        // also the first.
        for (int i = 1; i <= 3; ++i)
            db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, ?, 0.25)",
                    {QStringLiteral("Termin %1").arg(i)});
        tx.commit();
    });
}

void TestLive::cleanup()
{
    tearDown();
}

void TestLive::startWindow()
{
    StartHooks hooks;
    // Narrow and low: the task list scrolls both ways.
    hooks.beforeShow = [](TTMSForm1& w) { w.resize(700, 620); };
    start(hooks);
}

void TestLive::colleague(const QStringList& statements)
{
    // Returns only after the other process has ended, so its transaction is committed by then. A
    // failed QVERIFY leaves just this helper: the test counts as failed, but the caller runs on.
    QProcess p;
    p.start(QStringLiteral(VELMORA_COLLEAGUE), QStringList{dbFile()} + statements);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
}

qint64 TestLive::currentKey(const Dataset& ds, const QString& field)
{
    return ds.value(field).toLongLong();
}

bool TestLive::shows(const DataGrid* grid, const QString& text)
{
    const QAbstractItemModel* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        // Starts at column 1, so text in column 0 is not found. The whole cell must equal the
        // text; a part of it is not enough.
        for (int c = 1; c < model->columnCount(); ++c) {
            if (model->index(r, c).data().toString() == text)
                return true;
        }
    }
    return false;
}

// Rows written through a second connection between two readings; where the
// current row goes and whether the list hears of it at all.
void TestLive::reopenKeepsPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expectedKey");
    QTest::addColumn<bool>("reset");
    // 'neu' sorts behind every 'Aufgabe', so row 3 moves to the end and row 40 moves up one place.
    // Only a search by key finds it again.
    QTest::newRow("another row changed") << "UPDATE Aufgaben SET ABezeichnung = 'neu' WHERE Anr = 3" << 40 << true;
    // 'Aufgabe 000' becomes the first row and pushes row 40 down by one, the opposite shift to the
    // case above.
    QTest::newRow("row inserted before") << "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufgabe 000', 1)"
                                         << 40 << true;
    QTest::newRow("current row gone: the next one") << "DELETE FROM Aufgaben WHERE Anr = 40" << 41 << true;
    QTest::newRow("current and next gone") << "DELETE FROM Aufgaben WHERE Anr IN (40, 41)" << 42 << true;
    // Keys 40 to 80 go and 39 rows remain. Nothing follows the old place, so the new last row, key
    // 39, becomes current.
    QTest::newRow("the rows after gone too: the one before")
        << "DELETE FROM Aufgaben WHERE Anr >= 40 AND AProjectnr = 1" << 39 << true;
    // The empty statement is not run at all; reopen() then reads the same rows and must not emit
    // rowsReset.
    QTest::newRow("nothing changed: nothing repaints") << "" << 40 << false;
}

void TestLive::reopenKeepsPlace()
{
    QFETCH(QString, change);
    QFETCH(int, expectedKey);
    QFETCH(bool, reset);
    Database db("reader");
    db.open(dbFile());
    Dataset tasks(db, "Aufgaben");
    tasks.setSql({"Select * From Aufgaben where AProjectnr=1", "order by ABezeichnung"});
    tasks.open();
    QVERIFY(tasks.locate("Anr", 40));
    // Attached after open() and locate(), so that it counts only what reopen() emits.
    QSignalSpy resets(&tasks, &Dataset::rowsReset);
    if (!change.isEmpty()) {
        // The second connection lives only in this block and is closed again before the reader
        // reads anew.
        Database other("other");
        other.open(dbFile());
        other.exec(change);
    }
    tasks.reopen();
    QCOMPARE(currentKey(tasks, "Anr"), qint64(expectedKey));
    QCOMPARE(resets.count() > 0, reset);
}

// A database of an earlier version lacks the change log: the first opening
// adds it without touching a row, and from then on every write is logged.
void TestLive::olderDatabaseGetsChangeLog()
{
    {
        Database db("old");
        db.open(dbFile());
        // A server database has one trigger per table, all calling one shared function. The
        // triggers are dropped first because the function cannot be dropped while they depend on
        // it.
        if (db.isServer()) {
            for (const QString& t : originalSchemaTables())
                db.exec(QStringLiteral("DROP TRIGGER aenderungen_%1 ON %2").arg(t.toLower(), t));
            db.exec("DROP FUNCTION aenderung_melden()");
        } else {
            // A database file has three triggers per table, for insert, update and delete, each
            // with its own suffix.
            for (const QString& t : originalSchemaTables()) {
                for (const char* suffix : {"i", "u", "d"})
                    db.exec(QStringLiteral("DROP TRIGGER aenderungen_%1_%2").arg(t.toLower(), QLatin1String(suffix)));
            }
        }
        db.exec("DROP TABLE Aenderungen");
        // Makes sure the stripping worked. Otherwise the checks after the next opening would pass
        // on a log that had been there all along.
        QVERIFY(!changeLogAddition().present(db));
    }
    const QVariant tasks = scalar("SELECT count(*) FROM Aufgaben");
    QCOMPARE(tasks.toInt(), 83);
    Database db("new");
    db.open(dbFile());
    QVERIFY(changeLogAddition().present(db));
    QVERIFY(db.missingAdditions().isEmpty());
    QCOMPARE(db.selectValue("SELECT count(*) FROM Aufgaben").toInt(), 83);
    // The log's rows are read only for a file. The comparison wants exactly one entry, so it also
    // shows that opening the database logged nothing; task 81 belongs to project 2, hence the 2 at
    // the end.
    if (!db.isServer()) {
        db.exec("UPDATE Aufgaben SET AVermerk = 'x' WHERE Anr = 81");
        QCOMPARE(db.select("SELECT Tabelle, Nr, Projekt FROM Aenderungen"),
                 (QVector<QVariantList>{{QStringLiteral("aufgaben"), qlonglong(81), qlonglong(2)}}));
    }
}

void TestLive::colleagueChangeShows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // The key that must be current afterwards; -1 means the one that was current before the
    // change.
    QTest::addColumn<int>("expectedKey");

    // The list is sorted descending, so 'Aufgabe 999' jumps from near the bottom to the top and
    // row 40 moves down one place.
    QTest::newRow("task changed") << int(TTMSForm1::PageTodos)
                                  << "UPDATE Aufgaben SET ABezeichnung = 'Aufgabe 999' WHERE Anr = 5"
                                  << "Aufgabe 999" << true << 40;
    QTest::newRow("task added above") << int(TTMSForm1::PageTodos)
                                      << "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufgabe 500', 1)"
                                      << "Aufgabe 500" << true << 40;
    // Descending order makes 39 the row after 40, where the ascending list of reopenKeepsPlace
    // gives 41. Here the test waits for a text to disappear.
    QTest::newRow("current task deleted: the next one")
        << int(TTMSForm1::PageTodos) << "DELETE FROM Aufgaben WHERE Anr = 40"
        << "Aufgabe 040" << false << 39;
    QTest::newRow("time record added") << int(TTMSForm1::PageTime)
                                       << "INSERT INTO PRZeiten (PRID, AID, Bezeichnung) VALUES (1, 1, 'Besuch')"
                                       << "Besuch" << true << -1;
    QTest::newRow("project renamed") << int(TTMSForm1::PageUebersicht)
                                     << "UPDATE Projects SET Bezeichnung = 'Zeughaus Ost' WHERE Nr = 2"
                                     << "Zeughaus Ost" << true << -1;
}

// The list on screen shows the colleague's change by itself; the current
// row (by its key), the sort, and both scroll positions stay.
void TestLive::colleagueChangeShows()
{
    QFETCH(int, page);
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QFETCH(int, expectedKey);
    startWindow();
    // Preset for the overview page; the branches below replace all three for the other pages.
    DataGrid* grid = find<DataGrid>("UebersichtGrid");
    Dataset* ds = &m_dm->Projekte;
    QString key = "Nr";
    if (page == TTMSForm1::PageTodos) {
        m_window->openProjectOnPage(page);
        grid = find<DataGrid>("ToDoGrid");
        ds = &m_dm->Aufgaben;
        key = "Anr";
        // Sorted by name, descending: two clicks on the header.
        for (int click = 0; click < 2; ++click) {
            QHeaderView* header = grid->horizontalHeader();
            // Column 1 has to be in view for the click, because its position is computed relative
            // to the scrolled viewport.
            grid->horizontalScrollBar()->setValue(0);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(1) + 4, header->height() / 2));
        }
        QCOMPARE(grid->sortMarkColumn(), 1);
        // Located only after sorting, so that the sort clicks cannot decide which row is current.
        QVERIFY(ds->locate("Anr", 40));
        // Row in the centre and, below, the horizontal bar at half its range: a reload that jumped
        // to either end would change the values compared later.
        grid->scrollTo(grid->currentIndex(), QAbstractItemView::PositionAtCenter);
        QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum() / 2);
    } else if (page == TTMSForm1::PageTime) {
        m_window->openProjectOnPage(page);
        grid = find<DataGrid>("TimeGrid");
        ds = &m_dm->Time;
        key = "ID";
        // Away from the first row, since a reload that fell back to the top would otherwise go
        // unnoticed.
        ds->last();
    }
    // Everything the user could see move is recorded before the colleague writes.
    const qint64 before = currentKey(*ds, key);
    const int sortColumn = grid->sortMarkColumn();
    const Qt::SortOrder order = grid->horizontalHeader()->sortIndicatorOrder();
    const int vertical = grid->verticalScrollBar()->value();
    const int horizontal = grid->horizontalScrollBar()->value();

    colleague({statement});
    // Comparing with shown lets one line wait for a text to appear or to vanish. The wait keeps
    // the event loop running, which the reload needs.
    QTRY_VERIFY_WITH_TIMEOUT(shows(grid, text) == shown, kWait);

    QCOMPARE(currentKey(*ds, key), expectedKey < 0 ? before : qint64(expectedKey));
    // Dataset and grid each hold a current row; they must agree after the reload, and the row must
    // be selected as well.
    QCOMPARE(grid->currentIndex().row(), ds->recNo());
    QVERIFY(grid->selectionModel()->isRowSelected(ds->recNo(), {}));
    QCOMPARE(grid->sortMarkColumn(), sortColumn);
    QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), order);
    QCOMPARE(grid->verticalScrollBar()->value(), vertical);
    QCOMPARE(grid->horizontalScrollBar()->value(), horizontal);
    QVERIFY(m_dialogs->asked.isEmpty());
}

// A change in a project that is not open leaves the open project's lists
// alone; so does F5 when nothing changed.
void TestLive::otherProjectReloadsNothing()
{
    startWindow();
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    // The spies start after the project is open, so its first loading is not counted.
    QSignalSpy tasks(find<DataGrid>("ToDoGrid")->model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy times(find<DataGrid>("TimeGrid")->model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy heard(m_window->changeWatcher(), &ChangeWatcher::changed);

    // Both statements touch project 2 only: its tasks 81 to 83, and a new time record on task 81.
    colleague({"UPDATE Aufgaben SET ABezeichnung = 'anders' WHERE AProjectnr = 2",
               "INSERT INTO PRZeiten (PRID, AID, Bezeichnung) VALUES (2, 81, 'fremd')"});
    // Without this wait the zero counts below would prove nothing, because the change might not
    // have arrived yet.
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() > 0, kWait);
    QVERIFY(heard.first().first().value<ChangeSet>().touches("Aufgaben"));
    m_window->refreshActivePage();
    QCOMPARE(tasks.count(), 0);
    QCOMPARE(times.count(), 0);
    // Nothing may be left waiting for a later reload either, not just nothing reloaded so far.
    QVERIFY(!m_window->liveReload()->hasDue());
}

// An editor open on a row a colleague saves says so at once; Save then
// settles it as a conflict, and the user's entry wins when the user says so.
void TestLive::editorNoticesColleagueSave()
{
    startWindow();
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    QVERIFY(m_dm->Aufgaben.locate("Anr", 7));
    runCommand("BTN_EditTodoClick");
    TForm5* editor = find<TForm5>("Form5");
    QVERIFY(editor->isVisible());
    QVERIFY(!editor->colleagueNoticeShown());

    // A change elsewhere in the table is none of this editor's business.
    QSignalSpy heard(m_window->changeWatcher(), &ChangeWatcher::changed);
    colleague({"UPDATE Aufgaben SET AVermerk = 'b' WHERE Anr = 8"});
    // Once the watcher has reported the change to row 8, a missing notice means that the editor
    // ignored it and not that it came late.
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() > 0, kWait);
    QVERIFY(!editor->colleagueNoticeShown());

    colleague({"UPDATE Aufgaben SET ABezeichnung = 'vom Kollegen' WHERE Anr = 7"});
    QTRY_VERIFY_WITH_TIMEOUT(editor->colleagueNoticeShown(), kWait);
    auto* notice = editor->findChild<QLabel*>("colleagueNotice");
    QCOMPARE(notice->text(), QStringLiteral("Dieser Datensatz wurde eben an einem anderen Arbeitsplatz geändert"));
    QVERIFY(notice->isVisible());

    editor->ABezeichnung->setFocus();
    // Selects the old text so that the typed words replace it instead of being added to it.
    editor->ABezeichnung->selectAll();
    QTest::keyClicks(editor->ABezeichnung, "meine Fassung");
    // Queued before saving, because the question is asked while saveClicked() runs.
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    editor->saveClicked();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().title, QStringLiteral("Datensatz geändert"));
    // The question has to show the colleague's value, so that the user knows what a Yes
    // overwrites.
    QVERIFY(m_dialogs->asked.first().text.contains("vom Kollegen"));
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(scalar("SELECT ABezeichnung FROM Aufgaben WHERE Anr = 7").toString(), QStringLiteral("meine Fassung"));
}

QTEST_MAIN(TestLive)
#include "test_live.moc"
