/*
 * Drives the real main window with clicks, keys and menu entries over a small database, then
 * checks three things against each other: what a grid shows, the statement its dataset ran, and
 * the sort state kept by the window's list queries. Qt Test calls init() before and cleanup()
 * after each test, so rows are written first and the window starts on them. The window, the data
 * module and the recorded dialogs come from the harness as shared members; restart() replaces the
 * first two, which makes grid pointers fetched earlier useless. Columns are counted in two ways:
 * logical model columns, where 0 is the marker and fields start at 1, and positions from left to
 * right.
 */
#include "appharness.h"
#include "data/collation.h"
#include "data/values.h"
#include "lists/columnlayoutdialog.h"
#include "lists/findbar.h"
#include "lists/gridcolumns.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

using namespace velmora;

// A slot whose name ends in _data supplies the rows for the test of the same name, and that test
// runs once per row with init() and cleanup() around each run. QObject has to stay the first base
// class, as moc demands.
class TestLists : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void headerClick_data();
    void headerClick();
    void markerColumnRefused();
    void movedColumnSortsByItsField();
    void archivedFilterKeepsOrder();
    void pageEntryEmptiesTaskClauseButKeepsToggle();
    void finishedTasksStruckOut();
    void searchButtonToggles_data();
    void searchButtonToggles();
    void ctrlFTogglesListOfPage_data();
    void ctrlFTogglesListOfPage();
    void searchFindsNextAndPrevious();

    void germanCompare_data();
    void germanCompare();
    void germanOrderOnHeaderClick();
    void layoutRoundTrip();
    void layoutsPerUser();
    void layoutFromSettingsFile_data();
    void layoutFromSettingsFile();
    void customizeMoves_data();
    void customizeMoves();
    void customizeDialogWindow();
    void contextMenusComplete_data();
    void contextMenusComplete();
    void defaultWidthsFitHeaders();
    void markerStripStaysWhenScrolledSideways();
    void hintForCellCutByAFewPixels();
    void keypadEnterOpensProject();
    void selectionDrawnAsGradient();
    void timeBandHoldsCaptionAndSearchOnly();
    void projectEffortSortsByValue();
    void unsortedReloadDropsSortArrow_data();
    void unsortedReloadDropsSortArrow();
    void customizeFollowsHeaderDrag();

private:
    // These helpers stand outside the slots section, so Qt Test does not run them as tests.
    void restart();
    QStringList headers(DataGrid* grid) const;
    void start();
    DataGrid* grid(const QString& name) const;
    void clickHeader(DataGrid* grid, int column);
    void showListOf(const QString& name);
};

// The callback writes the rows through a connection of its own, before start() brings up the
// window. Rows added later by a test need a reload, by showprojecte(), showaufgaben() or a header
// click, before a grid shows them.
void TestLists::init()
{
    setUp([](const QString& file) {
        Database db("fixture");
        db.open(file);
        Transaction rows(db);
        const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
        // The insert order matters: the task and time rows below name projects by number, 1 for
        // 'Anbau Nord' and 3 for 'Büro Süd', with the archived 'Zeughaus' taking 2 between them.
        // The names matter too: among the unarchived projects 'Nordlicht' sorts last, and with the
        // archived one included 'Zeughaus' does.
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Anbau Nord', 'offen')");
        db.exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Zeughaus', 1)");
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Büro Süd', 'geplant')");
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Nordlicht', 'aktiv')");
        // Two open tasks carry today's day number in AWV, while the finished one below has
        // AErledigt set and no AWV. The sorting tests need a filled follow-up list, since they
        // demand at least one row after the click.
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AGesamtZeit) VALUES ('Aufmaß', 1, " + today +
                ", 0.5)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AGesamtZeit) VALUES ('Angebot', 3, " + today +
                ", 0.25)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt) VALUES ('fertig', 1, 45000)");
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Besuch', 0.5)");
        rows.commit();
    });
    start();
}

void TestLists::cleanup()
{
    tearDown();
}

void TestLists::start()
{
    // Wide enough for every column of the lists.
    StartHooks hooks;
    hooks.beforeShow = [](TTMSForm1& w) { w.resize(1000, 700); };
    // The qualifier is needed: this class's own start() hides the base class function of that
    // name, which takes the hooks.
    AppHarness::start(hooks);
}

// Finds a grid by its object name anywhere below the window and gives null for an unknown name.
// The callers use the result unchecked, so the list names in the data rows must match the object
// names exactly.
DataGrid* TestLists::grid(const QString& name) const
{
    return m_window->findChild<DataGrid*>(name);
}

// Brings the list of that name on screen: the task and time lists belong to
// the open project's pages.
void TestLists::showListOf(const QString& name)
{
    // The two grids not named here, UebersichtGrid and WVGrid, need no page change; they are
    // expected on screen from the start.
    if (name == "ToDoGrid")
        m_window->openProjectOnPage(TTMSForm1::PageTodos);
    else if (name == "TimeGrid")
        m_window->openProjectOnPage(TTMSForm1::PageTime);
    // A failing check inside a helper marks the test as failed but by default returns from the
    // helper alone; the calling test runs on.
    QVERIFY(grid(name)->isVisible());
}

// A real mouse click on the header of a column, scrolled into view first.
void TestLists::clickHeader(DataGrid* g, int column)
{
    // The column is a logical index, so the click finds a column wherever it has been dragged to.
    QHeaderView* header = g->horizontalHeader();
    // Scrolling works through a cell of the column, and an empty list has none, so it is left out
    // there.
    if (g->model()->rowCount() > 0)
        g->scrollTo(g->model()->index(0, column));
    // Aims 4 pixels inside the left edge of the section, half way down the header. The check that
    // follows stops a click that would land outside the visible header when the scrolling did not
    // bring the column in.
    const int x = header->sectionViewportPosition(column) + 4;
    QVERIFY(x > 0 && x < header->viewport()->width());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Each row gives the logical columns to click in turn and the order clause that must stand after
// the last click. A repeated column flips the direction and a new one starts ascending: 3, 3, 10
// passes through Status ascending and Status descending and ends at KatBez ascending, not
// descending.
void TestLists::headerClick_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("clause");

    QTest::newRow("first click ascending") << "UebersichtGrid" << QList<int>{3} << "order by Status collate german asc";
    QTest::newRow("second click descending")
        << "UebersichtGrid" << QList<int>{3, 3} << "order by Status collate german desc";
    QTest::newRow("third click ascending")
        << "UebersichtGrid" << QList<int>{3, 3, 3} << "order by Status collate german asc";
    QTest::newRow("another column starts ascending")
        << "UebersichtGrid" << QList<int>{3, 3, 10} << "order by KatBez collate german asc";
    QTest::newRow("follow-up project name")
        << "WVGrid" << QList<int>{1} << "order by Projects.Bezeichnung collate german asc";
    QTest::newRow("follow-up task field")
        << "WVGrid" << QList<int>{2, 2} << "order by Aufgaben.ABezeichnung collate german desc";
    QTest::newRow("task list") << "ToDoGrid" << QList<int>{1} << "order by ABezeichnung collate german asc";
    // The two effort rows expect no "collate german": these clauses sort by the plain number
    // behind the shown text, while the text columns above name the collation.
    QTest::newRow("task effort sorts by its source") << "ToDoGrid" << QList<int>{10} << "order by AGesamtZeit asc";
    QTest::newRow("time effort sorts by its source") << "TimeGrid" << QList<int>{7, 7} << "order by Aufwand desc";
}

void TestLists::headerClick()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, clause);
    showListOf(list);
    DataGrid* g = grid(list);
    for (int column : clicks)
        clickHeader(g, column);

    // The statement is kept as a list of lines with the order clause last. The checks after it
    // show that the clause was accepted as well as written: the dataset is open, it has rows and
    // no dialog came up.
    QCOMPARE(g->dataset().sql().last().trimmed(), clause);
    QVERIFY(g->dataset().isOpen());
    QVERIFY(g->model()->rowCount() > 0);
    // value(0) instead of at(0), because the message may be evaluated even when the check passes
    // and the list of dialogs is empty.
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    // The grid's own sort mark and the header's arrow are two separate states and must name the
    // same column, the one clicked last.
    QCOMPARE(g->sortMarkColumn(), clicks.last());
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), clicks.last());
}

// Sorts by column 2 first, so that there is a known order which a click on the marker's corner
// could disturb. Afterwards the statement, the stored column and direction and the arrow must be
// as they were.
void TestLists::markerColumnRefused()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    clickHeader(g, 2);
    // Created after the first header click, so that the reload caused by that click is not
    // counted.
    QSignalSpy reloads(&m_dm->Projekte, &Dataset::opened);
    const QStringList before = m_dm->Projekte.sql();
    // The marker column's header is the corner above the marker strip.
    const QPoint corner(g->verticalHeader()->width() / 2, g->horizontalHeader()->height() / 2);
    // The mouse event has to go to the child widget that covers the corner, with the point
    // translated into that widget's coordinates; sent to the grid itself it would not reach the
    // child.
    QWidget* there = g->childAt(corner);
    QVERIFY(there);
    QTest::mouseClick(there, Qt::LeftButton, {}, there->mapFrom(g, corner));
    QCOMPARE(reloads.count(), 0);
    QCOMPARE(m_dm->Projekte.sql(), before);
    // The stored column is a quint8, and QCOMPARE wants both sides of the same type, hence the
    // cast.
    QCOMPARE(m_window->lists().projectQuery().sortColumn, quint8(2));
    QCOMPARE(m_window->lists().projectQuery().sortDirection, QString("asc"));
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), 2);
}

void TestLists::movedColumnSortsByItsField()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    QHeaderView* header = g->horizontalHeader();
    // moveSection() counts in visual places, so the logical column 3 is translated first. The
    // logical number stays 3 after the move, and the sort has to go by it and not by the place on
    // screen.
    header->moveSection(header->visualIndex(3), 12); // "Status" dragged far right
    QCOMPARE(header->logicalIndexAt(header->sectionViewportPosition(3) + 4), 3);
    clickHeader(g, 3);
    QCOMPARE(m_window->lists().projectQuery().sort, QString("order by Status collate german asc"));
}

// The check box changes the first line of the statement, the filter, and must leave the second,
// the order. Descending by name, the unarchived projects begin with 'Nordlicht'; once the archived
// ones come in, 'Zeughaus' takes row 0, which shows that the kept order was applied to the new
// rows.
void TestLists::archivedFilterKeepsOrder()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    clickHeader(g, 2);
    clickHeader(g, 2); // Bezeichnung descending
    QCOMPARE(m_dm->Projekte.displayText(0, m_dm->Projekte.fieldIndex("Bezeichnung")), QString("Nordlicht"));

    QTest::mouseClick(find<QCheckBox>("CB_Archiv"), Qt::LeftButton);
    QCOMPARE(m_dm->Projekte.sql(), QStringList({"Select * from Projects", "order by Bezeichnung collate german desc"}));
    QCOMPARE(m_dm->Projekte.displayText(0, m_dm->Projekte.fieldIndex("Bezeichnung")), QString("Zeughaus"));

    QTest::mouseClick(find<QCheckBox>("CB_Archiv"), Qt::LeftButton);
    QCOMPARE(m_dm->Projekte.sql(),
             QStringList({"Select * from Projects where archiv=0", "order by Bezeichnung collate german desc"}));
}

// Coming back to the page clears the order line of the statement, yet the query still remembers
// column 1 and its direction. That is why the next click on the same column gives descending: the
// toggle goes on from the click made before the page was left.
void TestLists::pageEntryEmptiesTaskClauseButKeepsToggle()
{
    showListOf("ToDoGrid");
    clickHeader(find<DataGrid>("ToDoGrid"), 1);
    QCOMPARE(m_window->lists().taskQuery().sort, QString("order by ABezeichnung collate german asc"));

    m_window->goToPage(TTMSForm1::PageTime);
    m_window->goToPage(TTMSForm1::PageTodos);
    QCOMPARE(m_dm->Aufgaben.sql().value(1), QString());
    QCOMPARE(m_window->lists().taskQuery().sortColumn, quint8(1));

    clickHeader(find<DataGrid>("ToDoGrid"), 1);
    QCOMPARE(m_window->lists().taskQuery().sort, QString("order by ABezeichnung collate german desc"));
}

void TestLists::finishedTasksStruckOut()
{
    showListOf("ToDoGrid");
    QTest::mouseClick(find<QCheckBox>("CB_ErledigteTodos"), Qt::LeftButton); // all tasks
    const DatasetModel& model = find<DataGrid>("ToDoGrid")->gridModel();
    // Counts the struck cells in the row of the named task, starting at column 1 to leave out the
    // marker. A row that is not in the list gives -1, so it cannot be mistaken for a row with
    // nothing struck, which gives 0.
    auto struck = [&](const QString& name) {
        const int field = m_dm->Aufgaben.fieldIndex("ABezeichnung");
        for (int row = 0; row < model.rowCount(); ++row) {
            if (m_dm->Aufgaben.displayText(row, field) != name)
                continue;
            int cells = 0;
            for (int c = 1; c < model.columnCount(); ++c)
                cells += model.index(row, c).data(DatasetModel::StrikeOutRole).toBool();
            return cells;
        }
        return -1;
    };
    // A finished task is struck across the whole row, which makes the expected number the column
    // count less the marker.
    QCOMPARE(struck("fertig"), model.columnCount() - 1);
    QCOMPARE(struck("Aufmaß"), 0);

    // The update goes past the grid's dataset, so the list must be read again before the change
    // can show.
    exec("UPDATE Aufgaben SET AErledigt = NULL WHERE ABezeichnung = 'fertig'");
    m_window->lists().showaufgaben();
    QCOMPARE(struck("fertig"), 0);

    // A layout without the done-date column strikes out nothing.
    exec("UPDATE Aufgaben SET AErledigt = 45000 WHERE ABezeichnung = 'fertig'");
    m_window->lists().showaufgaben();
    QCOMPARE(struck("fertig"), model.columnCount() - 1);
    // The model's columns begin with the marker at index 0, and setColumns() is handed the field
    // columns without it. Only the layout changes here: the dataset still holds the done date of
    // 'fertig', and even so no cell may be struck.
    QVector<GridColumn> columns = model.columns().mid(1);
    columns.removeIf([](const GridColumn& c) { return c.field == "AErledigt"; });
    find<DataGrid>("ToDoGrid")->gridModel().setColumns(columns);
    QCOMPARE(struck("fertig"), 0);
}

void TestLists::searchButtonToggles_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("closeHint");
    QTest::newRow("projects") << "UebersichtGrid"
                              << "Suche schließen";
    QTest::newRow("follow-up") << "WVGrid"
                               << "Close";
    QTest::newRow("tasks") << "ToDoGrid"
                           << "Close";
    QTest::newRow("time") << "TimeGrid"
                          << "Close";
}

// The search button is tied to its grid by name, "BTN_Suche_" followed by the list's name, so
// renaming a grid means renaming its button too.
void TestLists::searchButtonToggles()
{
    QFETCH(QString, list);
    QFETCH(QString, closeHint);
    showListOf(list);
    DataGrid* g = grid(list);
    FindBar* bar = g->findBar();
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->closeButton()->toolTip(), closeHint);

    // At the right end of the band above the list, after any check box.
    auto* search = m_window->findChild<QToolButton*>("BTN_Suche_" + list);
    QVERIFY(search);
    QLayout* band = search->parentWidget()->layout();
    // Looks at the last item of the band's layout. A spacer or nested layout in that place has no
    // widget and would fail the comparison.
    QCOMPARE(band->itemAt(band->count() - 1)->widget(), search);

    search->click();
    // The two checks differ: isHidden() speaks of the bar's own state, while isVisible() also
    // demands that the widgets around it are on screen.
    QVERIFY(!bar->isHidden());
    QVERIFY(bar->isVisible());
    search->click();
    QVERIFY(bar->isHidden());
}

void TestLists::ctrlFTogglesListOfPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("toggled");
    QTest::newRow("overview: nothing") << int(TTMSForm1::PageUebersicht) << "";
    QTest::newRow("tasks") << int(TTMSForm1::PageTodos) << "ToDoGrid";
    QTest::newRow("time") << int(TTMSForm1::PageTime) << "TimeGrid";
}

// Sends the keys to the widget that has the focus, as a keyboard would, and falls back to the
// window when nothing has it. An empty name in the data means that the page opens no search bar at
// all.
void TestLists::ctrlFTogglesListOfPage()
{
    QFETCH(int, page);
    QFETCH(QString, toggled);
    if (page != TTMSForm1::PageUebersicht)
        m_window->openProjectOnPage(page);
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : m_window.get(), Qt::Key_F, Qt::ControlModifier);
    // Goes through all four lists on each page, so a shortcut that opens the bar of a list on
    // another page is caught too.
    for (const char* name : {"UebersichtGrid", "WVGrid", "ToDoGrid", "TimeGrid"})
        QCOMPARE(!grid(name)->findBar()->isHidden(), toggled == name);
    if (toggled.isEmpty())
        return;
    // Asked for again because opening the bar may have moved the focus into it; the second press
    // must close the bar from wherever the focus is now.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(grid(toggled)->findBar()->isHidden());
}

// Walks through the matches for "nord", which are 'Anbau Nord' in row 0 and 'Nordlicht' further
// down. Next leaves the current row although it matches too, a second next wraps round to row 0,
// and previous from there wraps back to 'Nordlicht'.
void TestLists::searchFindsNextAndPrevious()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    FindBar* bar = g->findBar();
    bar->toggle();
    Dataset& p = m_dm->Projekte;
    const int name = p.fieldIndex("Bezeichnung");
    p.first();
    QCOMPARE(p.displayText(0, name), QString("Anbau Nord"));

    bar->textField()->setText("nord");
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    QCOMPARE(p.displayText(p.recNo(), name), QString("Nordlicht"));
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton); // wraps round
    QCOMPARE(p.recNo(), 0);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton); // wraps back
    QCOMPARE(p.displayText(p.recNo(), name), QString("Nordlicht"));

    bar->highlightBox()->setChecked(true);
    // Row 0 contains the text and row 1 does not, so the pair shows that highlighting marks
    // matching cells and not the whole column.
    QVERIFY(g->isHighlighted(g->model()->index(0, 2)));
    QVERIFY(!g->isHighlighted(g->model()->index(1, 2)));

    // With case respected, "nord" in small letters matches neither 'Anbau Nord' nor 'Nordlicht'.
    // The search then reports failure, the highlight goes and the current record stays where it
    // was.
    bar->matchCaseBox()->setChecked(true);
    QVERIFY(!bar->findNext());
    QVERIFY(!g->isHighlighted(g->model()->index(0, 2)));
    QCOMPARE(p.displayText(p.recNo(), name), QString("Nordlicht"));
}

// Closes the window as the user does (storing geometry and layouts) and
// starts the program again on the same database and settings.
void TestLists::restart()
{
    // The order counts: closing stores the layouts, then the window goes, and after it the data
    // module whose datasets its grids show.
    m_window->close();
    m_window.reset();
    m_dm.reset();
    start();
}

// Gives the header texts from left to right without the marker, which is the same order and
// content that the customize dialog lists.
QStringList TestLists::headers(DataGrid* g) const
{
    QStringList result;
    for (const GridColumn& c : g->positionColumns())
        result << c.header;
    return result;
}

// Most rows hold a pair that plain code order would get wrong or that needs a second look on a
// tie. For 'Straße' the ß counts as ss, so "strasse" stands before "strasze" because s comes
// before z. 'Apfel' and 'Äpfel' are equal letter for letter, and only then does the umlaut decide.
void TestLists::germanCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1: a first, 1: b first
    QTest::newRow("umlaut with its letter") << "Zählerdaten"
                                            << "Zimmerbuchung" << -1;
    QTest::newRow("case ignored") << "apfelernte"
                                  << "Birne" << -1;
    QTest::newRow("umlaut before later letter") << "Äpfel"
                                                << "Birne" << -1;
    QTest::newRow("ß as ss") << "Straße"
                             << "Strasze" << -1;
    QTest::newRow("plain before umlaut on a tie") << "Apfel"
                                                  << "Äpfel" << -1;
    QTest::newRow("lower before upper on a tie") << "apfel"
                                                 << "Apfel" << -1;
    QTest::newRow("shorter first") << "Nord"
                                   << "Nordlicht" << -1;
    QTest::newRow("accented Latin") << "Café"
                                    << "Cafz" << -1;
    QTest::newRow("digits before letters") << "2. Bau"
                                           << "Anbau" << -1;
    QTest::newRow("equal") << "Büro"
                           << "Büro" << 0;
}

void TestLists::germanCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    // Qualified because the test slot of the same name hides the function. Only the sign of the
    // result is compared, and the swapped call must give the opposite sign, as a sort needs a
    // consistent order; 0 stays 0.
    QCOMPARE(sign(velmora::germanCompare(a, b)), order);
    QCOMPARE(sign(velmora::germanCompare(b, a)), -order);
}

// The added names would fall apart in byte order: 'apfelernte' would come after the capitals and
// 'Übergabe' after all plain letters. Here 'Übergabe' stands before 'Ulme' since b comes before l,
// and 'Zählerdaten' before 'Zimmerbuchung' since a comes before i. 'Zeughaus' is missing because
// it is archived.
void TestLists::germanOrderOnHeaderClick()
{
    for (const char* name : {"Zimmerbuchung", "Zählerdaten", "apfelernte", "Übergabe", "Ulme"})
        exec(QString("INSERT INTO Projects (Bezeichnung) VALUES ('%1')").arg(QString::fromUtf8(name)));
    m_window->lists().showprojecte();
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    clickHeader(g, 2);
    Dataset& p = m_dm->Projekte;
    QStringList names;
    for (int row = 0; row < p.recordCount(); ++row)
        names << p.displayText(row, p.fieldIndex("Bezeichnung"));
    QCOMPARE(names, QStringList({"Anbau Nord", "apfelernte", "Büro Süd", "Nordlicht", "Übergabe", "Ulme", "Zählerdaten",
                                 "Zimmerbuchung"}));

    // The order lives on the connection: the file itself names no collation,
    // and a plain SQLite connection reads and checks it.
    if (test::onServer())
        return;
    // Opened directly, without the program's collation registered. A schema that named it would
    // make SQLite fail on this connection, and other programs could not check or sort the file.
    sqlite3* plain = nullptr;
    QCOMPARE(sqlite3_open_v2(dbFile().toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Gives the first column of the first row as text, or an empty string when the statement
    // fails, which then fails the comparison. The text is copied before sqlite3_finalize(), since
    // the pointer from SQLite is not valid after it.
    auto text = [plain](const char* sql) {
        sqlite3_stmt* st = nullptr;
        QString result;
        if (sqlite3_prepare_v2(plain, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return result;
    };
    QCOMPARE(text("PRAGMA integrity_check"), QString("ok"));
    QCOMPARE(text("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%german%'"), QString("0"));
    sqlite3_close(plain);
}

// moveColumn() takes positions counted from 1, from and to. Moving 4 to 2 turns Pojektnummer,
// Bezeichnung, Status, ErledigtP into Pojektnummer, ErledigtP, Bezeichnung, Status.
// positionColumns() counts from 0, so the moved column is expected at index 1 and Status at index
// 3, which is position 4.
void TestLists::layoutRoundTrip()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    g->moveColumn(4, 2); // the percent column to position 2
    const int number = g->columnAtPosition(1);
    // A width set by hand must come back as 30 and not be widened to fit the header, as default
    // widths are.
    g->horizontalHeader()->resizeSection(number, 30); // narrower than its header text
    DataGrid* tasks = find<DataGrid>("ToDoGrid");
    tasks->moveColumn(1, 10);
    restart();

    // Fetched again because restart() destroyed the window that owned the earlier grid.
    g = find<DataGrid>("UebersichtGrid");
    const QVector<GridColumn> columns = g->positionColumns();
    QCOMPARE(columns.size(), 17);
    QCOMPARE(columns[1].field, QString("ErledigtP"));
    QVERIFY(columns[1].progress);
    QCOMPARE(columns[1].header, QString(" "));
    QCOMPARE(columns[0].width, 30);
    QCOMPARE(columns[3].field, QString("Status"));
    // The bar belongs to the field, not to the place: after the move exactly the ErledigtP column
    // may be drawn as one.
    for (int position = 1; position <= columns.size(); ++position)
        QCOMPARE(columns[position - 1].progress, columns[position - 1].field == "ErledigtP");
    // Drawn as a bar: its cells give the value to the bar, not as text.
    const QModelIndex cell = g->model()->index(0, g->columnAtPosition(2));
    QVERIFY(cell.data(DatasetModel::ProgressRole).isValid());
    QCOMPARE(tasks = find<DataGrid>("ToDoGrid"), find<DataGrid>("ToDoGrid"));
    QCOMPARE(tasks->positionColumns().last().field, QString("ABezeichnung"));
    QCOMPARE(tasks->positionColumns().first().field, QString("ADelegiert"));

    // A header click still sorts by the moved column's field.
    clickHeader(g, g->columnAtPosition(4));
    QCOMPARE(m_window->lists().projectQuery().sort, QString("order by Status collate german asc"));
}

// Two settings folders stand for two users of one database. The first moves a column in the
// project list, the second finds the default there and moves one in the follow-up list, and back
// with the first user the own change is there and the other's is not.
void TestLists::layoutsPerUser()
{
    find<DataGrid>("UebersichtGrid")->moveColumn(2, 1);
    // Closed before the settings path changes, so that the first user's layout is stored in the
    // first user's folder. QSettings::setPath() affects just the objects created after it.
    m_window->close();
    const QString first = m_env->filePath("user");
    const QString second = m_env->filePath("other-user");
    QDir().mkpath(second);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, second);
    restart();
    QCOMPARE(find<DataGrid>("UebersichtGrid")->positionColumns().first().field, QString("Pojektnummer"));
    find<DataGrid>("WVGrid")->moveColumn(1, 3);
    m_window->close();

    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, first);
    restart();
    QCOMPARE(find<DataGrid>("UebersichtGrid")->positionColumns().first().field, QString("Bezeichnung"));
    QCOMPARE(find<DataGrid>("WVGrid")->positionColumns().first().field, QString("Bezeichnung"));
}

// Each row plants values as they might stand in a settings file and gives the first four fields
// and widths that must come out. Names are for order, widths for places: in the row of table-only
// columns the field names are dropped, while the 90 still applies to position 1.
void TestLists::layoutFromSettingsFile_data()
{
    QTest::addColumn<QVariantMap>("values"); // MainGrid values
    QTest::addColumn<QStringList>("firstFields");
    QTest::addColumn<QList<int>>("firstWidths"); // 0: the column's default width

    QTest::newRow("empty") << QVariantMap() << QStringList{"Pojektnummer", "Bezeichnung", "Status", "ErledigtP"}
                           << QList<int>{0, 0, 0, 0};
    // Positions without an entry keep the default column for that place, here Status and
    // ErledigtP, and swapping the first two loses none.
    QTest::newRow("partial") << QVariantMap{{"Field1", "Bezeichnung"}, {"Field2", "Pojektnummer"}, {"Col1", 150}}
                             << QStringList{"Bezeichnung", "Pojektnummer", "Status", "ErledigtP"}
                             << QList<int>{150, 0, 0, 0};
    // "status" is accepted in spite of its case and takes position 1. The unknown name at position
    // 2 leaves the default Bezeichnung there. Position 3 repeats Status, which is already used, so
    // the column left over, Pojektnummer, fills it. Position 4 is empty and keeps ErledigtP. The
    // four widths are negative, far too large, not a number and zero, and each falls back to the
    // default.
    QTest::newRow("damaged") << QVariantMap{{"field1", "status"}, {"FIELDTITEL1", "Zustand"},
                                            {"Field2", "Unsinn"}, {"Field3", "Status"},
                                            {"Field4", ""},       {"Col1", -5},
                                            {"Col2", 999999},     {"Col3", "breit"},
                                            {"Col4", 0},          {"Field16", "DROP TABLE Projects"}}
                             << QStringList{"Status", "Bezeichnung", "Pojektnummer", "ErledigtP"}
                             << QList<int>{0, 0, 0, 0};
    // Columns of the table that the list does not show keep the list's own columns.
    QTest::newRow("table-only columns") << QVariantMap{{"Field1", "Nr"},           {"FieldTitel1", ""},
                                                       {"Field2", "Beschreibung"}, {"FieldTitel2", "Pojektnummer"},
                                                       {"Field3", "auftraggeber"}, {"Col1", 90}}
                                        << QStringList{"Pojektnummer", "Bezeichnung", "Status", "ErledigtP"}
                                        << QList<int>{90, 0, 0, 0};
    // Widths narrower than the header lets a column be dragged draw invisible slivers.
    QTest::newRow("slivers") << QVariantMap{{"Col1", 1}, {"Col2", 7}, {"Col3", 150}, {"Col4", "3"}}
                             << QStringList{"Pojektnummer", "Bezeichnung", "Status", "ErledigtP"}
                             << QList<int>{0, 0, 150, 0};
}

void TestLists::layoutFromSettingsFile()
{
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, firstFields);
    QFETCH(QList<int>, firstWidths);
    // The window must be closed and gone before the values are planted, since closing stores the
    // current layout and would write over them.
    m_window->close();
    m_window.reset();
    m_dm.reset();
    {
        // The block ends the life of the settings object before the program starts, so its values
        // are written out by then. The group is removed first, because the close just above has
        // filled it.
        QSettings user(QSettings::UserScope, "Quillfen", "Velmora");
        user.remove("MainGrid");
        user.beginGroup("MainGrid");
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            user.setValue(it.key(), it.value());
        user.endGroup();
    }
    start();

    DataGrid* g = find<DataGrid>("UebersichtGrid");
    const QVector<GridColumn> columns = g->positionColumns();
    QCOMPARE(columns.size(), 17);
    QStringList fields;
    for (const GridColumn& c : columns)
        fields << c.field;
    QCOMPARE(fields.mid(0, 4), firstFields);
    // Every default column once, none lost, none twice, the bar where its field is.
    QStringList expected;
    for (const GridColumn& c : defaultProjectColumns())
        expected << c.field;
    // Sorted copies are compared, so the order plays no part here: a lost column, a doubled one or
    // an invented one each makes the lists differ.
    QStringList sorted = fields;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(columns[i].progress, columns[i].field == "ErledigtP");
        QVERIFY(columns[i].width > 0 && columns[i].width < 4000);
    }
    // For an expected 0 the default column with the same field is looked up and the grid is asked
    // for its width. It goes by field, not by place, because the planted order may have moved the
    // column.
    for (int i = 0; i < firstWidths.size(); ++i) {
        GridColumn d;
        for (const GridColumn& c : defaultProjectColumns()) {
            if (c.field == columns[i].field)
                d = c;
        }
        QCOMPARE(columns[i].width, firstWidths[i] ? firstWidths[i] : g->defaultWidth(d));
    }
    if (QTest::currentDataTag() == QByteArray("damaged"))
        QCOMPARE(columns[0].header, QString("Zustand"));
    QVERIFY(g->model()->rowCount() > 0);

    // The next save writes a sound layout back.
    m_window->close();
    // A fresh settings object reads what the close has stored. The names must now be the repaired
    // order, not the planted values, and the key "field1" from the damaged row must not stay
    // behind beside the new "Field1".
    QSettings user(QSettings::UserScope, "Quillfen", "Velmora");
    user.beginGroup("MainGrid");
    for (int n = 1; n <= 16; ++n)
        QCOMPARE(user.value(QString("Field%1").arg(n)).toString(), fields[n - 1]);
    QCOMPARE(user.value("Col0").toInt(), 20);
    QVERIFY(!user.childKeys().contains("field1"));
}

// Entries are counted from 0 without the marker, so 16 is the last of the 17 project columns. The
// first four rows are the cases where the button must do nothing.
void TestLists::customizeMoves_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("selected"); // -1: nothing selected
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("movedTo"); // entry selected afterwards; -1: nothing moved

    QTest::newRow("up on the first entry") << "UebersichtGrid" << 0 << true << -1;
    QTest::newRow("down on the last entry") << "UebersichtGrid" << 16 << false << -1;
    QTest::newRow("up with nothing selected") << "UebersichtGrid" << -1 << true << -1;
    QTest::newRow("down with nothing selected") << "TimeGrid" << -1 << false << -1;
    QTest::newRow("up") << "UebersichtGrid" << 3 << true << 2;
    QTest::newRow("down") << "WVGrid" << 0 << false << 1;
    QTest::newRow("down in the time list") << "TimeGrid" << 5 << false << 6;
}

void TestLists::customizeMoves()
{
    QFETCH(QString, list);
    QFETCH(int, selected);
    QFETCH(bool, up);
    QFETCH(int, movedTo);
    showListOf(list);
    DataGrid* g = grid(list);
    QMenu* menu = list == "UebersichtGrid" ? find<QMenu>("PMenue_Uebersicht")
                  : list == "WVGrid"       ? find<QMenu>("PMenu_WV")
                  : list == "ToDoGrid"     ? find<QMenu>("PMenu_ToDos")
                                           : find<QMenu>("PMenu_Time");
    menuEntry(menu, "Tabelle anpassen")->trigger();
    TForm7* dialog = find<TForm7>("Form7");
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->target(), g);
    // The dialog's entries must mirror the grid's headers, in the same order, before and after the
    // move.
    QStringList entries;
    for (int i = 0; i < dialog->list()->count(); ++i)
        entries << dialog->list()->item(i)->text();
    QCOMPARE(entries, headers(g));

    const QVector<GridColumn> before = g->positionColumns();
    // With -1 no entry is clicked, so the dialog is tested in the state in which it opens.
    if (selected >= 0)
        QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {},
                          dialog->list()->visualItemRect(dialog->list()->item(selected)).center());
    QTest::mouseClick(up ? dialog->upButton() : dialog->downButton(), Qt::LeftButton);

    // The expected order comes from making the same move on a copy of the old one: entry 3 moved
    // up becomes move(3, 2). Where nothing may move, the copy stays as it is and the grid must
    // still equal it.
    QVector<GridColumn> expected = before;
    if (movedTo >= 0) {
        expected.move(selected, movedTo);
        QCOMPARE(dialog->list()->currentRow(), movedTo);
        QVERIFY(dialog->list()->item(movedTo)->isSelected());
    }
    const QVector<GridColumn> after = g->positionColumns();
    QCOMPARE(after.size(), expected.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].field, expected[i].field);
    entries.clear();
    for (int i = 0; i < dialog->list()->count(); ++i)
        entries << dialog->list()->item(i)->text();
    QCOMPARE(entries, headers(g));
    QCOMPARE(g->columnAtPosition(0), 0); // the marker never moves
}

void TestLists::customizeDialogWindow()
{
    menuEntry(find<QMenu>("PMenue_Uebersicht"), "Tabelle anpassen")->trigger();
    TForm7* dialog = find<TForm7>("Form7");
    QVERIFY(dialog->isVisible());
    QVERIFY(m_window->isEnabled()); // the main window stays usable
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("Tabelle anpassen"));
    // Neither a close button nor minimize and maximize buttons in the title bar; the dialog's own
    // button, tested at the end, hides it.
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(dialog->pos(), dialog->screen()->availableGeometry().topLeft());
    QCOMPARE(dialog->parentWidget(), m_window.get());
    QCOMPARE(dialog->list()->item(3)->text(), QString(" ")); // the percent column

    // Opening it for another list switches its target while it stays open.
    m_window->openProjectOnPage(TTMSForm1::PageTodos);
    // The same dialog is given a new target while open. The move made next must change the task
    // list alone, so the project list is checked to have kept its first column.
    menuEntry(find<QMenu>("PMenu_ToDos"), "Tabelle anpassen")->trigger();
    QCOMPARE(dialog->target(), find<DataGrid>("ToDoGrid"));
    QCOMPARE(dialog->list()->count(), 10);
    QCOMPARE(dialog->list()->item(0)->text(), QString("Bezeichnung"));
    dialog->list()->setCurrentRow(0);
    QTest::mouseClick(dialog->downButton(), Qt::LeftButton);
    QCOMPARE(find<DataGrid>("ToDoGrid")->positionColumns().at(1).field, QString("ABezeichnung"));
    QCOMPARE(find<DataGrid>("UebersichtGrid")->positionColumns().at(0).field, QString("Pojektnummer"));

    // Tab order: the list, up, down, the width, "&Schließen"; which hides the dialog.
    focus(dialog->list());
    // The casts give the list one element type, as the compiler cannot deduce it from pointers to
    // different widget classes.
    for (QWidget* next : {static_cast<QWidget*>(dialog->upButton()), static_cast<QWidget*>(dialog->downButton()),
                          static_cast<QWidget*>(dialog->widthBox()), static_cast<QWidget*>(dialog->closeButton())}) {
        // Tab is sent to whatever has the focus now, so each step starts from where the one before
        // really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(dialog->closeButton()->text(), QString("&Schließen"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QVERIFY(dialog->isHidden());
}

void TestLists::contextMenusComplete_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("print");
    QTest::newRow("projects") << "PMenue_Uebersicht"
                              << QStringList{"Projekt bearbeiten",       "Projekt hinzufügen",   "Projekt öffnen",
                                             "Projekt löschen",          "Aufgabe hinzufügen",   "Aufgaben öffnen",
                                             "Zeiterfassung hinzufügen", "Zeiterfassung öffnen", "Datei hinzufügen",
                                             "Dateiübersicht öffnen",    "Projekt archivieren",  "Drucken",
                                             "Tabelle anpassen",         "Exportieren …"}
                              << QStringList{"Projektliste", "Einzelprojekt", "Aufgabenliste", "Zeitnahmen"};
    QTest::newRow("tasks")
        << "PMenu_ToDos"
        << QStringList{"Aufgabe hinzufügen",    "Aufgabe bearbeiten", "Aufgabe löschen",   "Zeiterfassung hinzufügen",
                       "Zeiterfassung öffnen",  "Zeitnahme starten",  "Zeitnahme beenden", "Datei hinzufügen",
                       "Dateiübersicht öffnen", "Projekt schließen",  "Drucken",           "Tabelle anpassen",
                       "Exportieren …"}
        << QStringList{"Aufgabenliste", "Einzelaufgabe"};
    QTest::newRow("time") << "PMenu_Time"
                          << QStringList{"Zeiterfassung hinzufügen",
                                         "Zeiterfassung bearbeiten",
                                         "Zeiterfassung löschen",
                                         "Aufgabe hinzufügen",
                                         "Aufgaben öffnen",
                                         "Datei hinzufügen",
                                         "Dateiübersicht öffnen",
                                         "Projekt schließen",
                                         "Drucken",
                                         "Tabelle anpassen",
                                         "Exportieren …"}
                          << QStringList{"Zeitnachweis", "Einzelzeiterfassung"};
    QTest::newRow("follow-up") << "PMenu_WV"
                               << QStringList{"Aufgabe bearbeiten", "Aufgabe löschen", "Zeitnahme starten",
                                              "Zeitnahme beenden",  "Drucken",         "Tabelle anpassen",
                                              "Exportieren …"}
                               << QStringList{"Wiedervorlagenliste", "Einzelaufgabe"};
}

void TestLists::contextMenusComplete()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, print);
    auto* m = m_window->findChild<QMenu*>(menu);
    QVERIFY(m);
    // Separators are left out and the mnemonic marks removed, so the comparison covers the
    // captions and their order but not the grouping or the access keys.
    auto captions = [](QMenu* of) {
        QStringList result;
        for (QAction* a : of->actions()) {
            if (!a->isSeparator())
                result << test::withoutMnemonic(a->text());
        }
        return result;
    };
    QCOMPARE(captions(m), entries);
    // The entry must carry a submenu; a plain action has none and would give null here.
    QMenu* printMenu = menuEntry(m, "Drucken")->menu();
    QVERIFY(printMenu);
    QCOMPARE(captions(printMenu), print);
}

// A default width has two lower bounds: the header text in the header's own font plus 8 pixels,
// and the width given in the list's column definitions. The matching definition is found by field.
void TestLists::defaultWidthsFitHeaders()
{
    for (DataGrid* g : {find<DataGrid>("UebersichtGrid"), find<DataGrid>("WVGrid"), find<DataGrid>("ToDoGrid"),
                        find<DataGrid>("TimeGrid")}) {
        const QFontMetrics bold(g->horizontalHeader()->font());
        for (const GridColumn& c : g->positionColumns()) {
            QVERIFY2(c.width >= bold.horizontalAdvance(c.header) + 8, qPrintable(c.header));
            const GridColumn* given = nullptr;
            for (const GridColumn& d : g->defaultColumns()) {
                if (d.field == c.field)
                    given = &d;
            }
            QVERIFY(given && c.width >= given->width);
        }
    }
}

void TestLists::markerStripStaysWhenScrolledSideways()
{
    // Undoes the wide window that start() sets up, since otherwise there might be nothing to
    // scroll. The layout follows the resize with a delay, so the next check waits for the scroll
    // range to appear.
    m_window->resize(600, 700);
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    QTRY_VERIFY(g->horizontalScrollBar()->maximum() > 0);
    QHeaderView* marker = g->verticalHeader();
    const QRect before = marker->geometry();
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    QCOMPARE(marker->geometry(), before);
    QVERIFY(marker->isVisible());
    QCOMPARE(marker->width(), 20);
    QCOMPARE(marker->sectionResizeMode(0), QHeaderView::Fixed);
    // The marker column of the model is hidden in the table itself; the vertical header takes its
    // place, which is why it does not scroll away.
    QVERIFY(g->isColumnHidden(0));
    // No handle to drag: the strip keeps its width.
    QTest::mousePress(marker->viewport(), Qt::LeftButton, {}, QPoint(19, 5));
    QTest::mouseMove(marker->viewport(), QPoint(60, 5));
    QTest::mouseRelease(marker->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    QCOMPARE(marker->width(), 20);
}

void TestLists::hintForCellCutByAFewPixels()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    const int column = g->columnAtPosition(2); // Bezeichnung
    // Picks the cell with the longest drawn text. Starting from -1 makes the first row count even
    // if its text is empty, so the index is valid whenever the list has a row.
    const QModelIndex widest = [&] {
        QModelIndex best;
        int width = -1;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            const QModelIndex i = g->model()->index(row, column);
            const int w = g->fontMetrics().horizontalAdvance(i.data().toString());
            if (w > width) {
                width = w;
                best = i;
            }
        }
        return best;
    }();
    // The width at which the whole text shows: what the cell asks for, plus the grid line.
    const int fits = g->sizeHintForIndex(widest).width() + (g->showGrid() ? 1 : 0);
    QVERIFY(fits > 20);
    // Tests both sides of the limit: at exactly the needed width there is no hint, and one pixel
    // less must bring up the full text.
    g->setColumnWidth(column, fits);
    QCOMPARE(g->hintFor(widest), QString());
    g->setColumnWidth(column, fits - 1); // one pixel short
    QCOMPARE(g->hintFor(widest), widest.data().toString());
}

void TestLists::keypadEnterOpensProject()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    focus(g);
    // The Enter key of the number pad has a key code of its own, different from Return, so
    // handling Return alone would not pass.
    QTest::keyClick(g, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(m_window->projectOpen());
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageProjekt));
}

void TestLists::selectionDrawnAsGradient()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    m_dm->Projekte.first();
    // A column with empty cells is used so that no letter covers the sampled pixels.
    const int column = g->columnAtPosition(5); // AuftraggeberID: empty cells
    const QRect cell = g->visualRect(g->model()->index(0, column));
    QVERIFY(cell.height() >= 8);
    const QImage image = g->viewport()->grab().toImage();
    const QColor top = image.pixelColor(cell.center().x(), cell.top() + 1);
    const QColor bottom = image.pixelColor(cell.center().x(), cell.bottom() - 1);
    // Allows for small differences in drawing. The two expected colours lie 23 apart in red and 19
    // in green, more than the tolerance of less than 16, so a flat fill in either of them fails
    // one of the two checks.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
               std::abs(a.blue() - b.blue()) < 24;
    };
    QVERIFY2(near(top, QColor(0xC7, 0x77, 0x11)), qPrintable(top.name()));
    QVERIFY2(near(bottom, QColor(0xB0, 0x64, 0x0A)), qPrintable(bottom.name()));
}

void TestLists::timeBandHoldsCaptionAndSearchOnly()
{
    showListOf("TimeGrid");
    auto* search = m_window->findChild<QToolButton*>("BTN_Suche_TimeGrid");
    QWidget* band = search->parentWidget();
    // The search also covers nested widgets, so a control added anywhere inside the band changes
    // these counts.
    QCOMPARE(band->findChildren<QCheckBox*>().size(), 0);
    QCOMPARE(band->findChildren<QLabel*>().size(), 1);
    QCOMPARE(band->findChildren<QLabel*>().first()->text(), QString("Zeitnahmen"));
    QCOMPARE(band->findChildren<QToolButton*>().size(), 1);
}

// As text, "123:45" would stand before "12:15", because the digit 3 comes before the colon, and
// "99:59" would come last. By value it is 12, 99 and then 123 hours, and that is the order
// expected.
void TestLists::projectEffortSortsByValue()
{
    // Efforts are hours and minutes as text; the hours may have any number of digits.
    exec("UPDATE Projects SET GesamtZeit = '123:45' WHERE Bezeichnung = 'Anbau Nord'");
    exec("UPDATE Projects SET GesamtZeit = '12:15' WHERE Bezeichnung = 'Büro Süd'");
    exec("UPDATE Projects SET GesamtZeit = '05:30' WHERE Bezeichnung = 'Nordlicht'");
    exec("INSERT INTO Projects (Bezeichnung, GesamtZeit) VALUES ('Kita', '99:59')");
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    int column = -1;
    // Looks the column up by field so that the test does not depend on its place; index 0 is the
    // marker, hence the check for more than 0.
    for (int c = 0; c < g->gridModel().columns().size(); ++c) {
        if (g->gridModel().columns()[c].field == "GesamtZeit")
            column = c;
    }
    QVERIFY(column > 0);
    const auto efforts = [&] {
        QStringList shown;
        for (int row = 0; row < g->model()->rowCount(); ++row)
            shown << g->model()->index(row, column).data().toString();
        return shown;
    };
    // The click reads the rows anew, so the updates made above need no separate reload.
    clickHeader(g, column);
    QCOMPARE(efforts(), (QStringList{"05:30", "12:15", "99:59", "123:45"}));
    clickHeader(g, column);
    QCOMPARE(efforts(), (QStringList{"123:45", "99:59", "12:15", "05:30"}));
    QVERIFY(m_dialogs->asked.isEmpty());
}

void TestLists::unsortedReloadDropsSortArrow_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("column");
    QTest::newRow("time list") << "TimeGrid" << 7;
    QTest::newRow("task list") << "ToDoGrid" << 1;
}

void TestLists::unsortedReloadDropsSortArrow()
{
    QFETCH(QString, list);
    QFETCH(int, column);
    showListOf(list);
    DataGrid* g = grid(list);
    clickHeader(g, column);
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), column);
    // Back on the page, the list is read in its natural order again: no arrow.
    m_window->goToPage(TTMSForm1::PageProjekt);
    m_window->goToPage(list == "TimeGrid" ? TTMSForm1::PageTime : TTMSForm1::PageTodos);
    // The reload on entering the page has no order line, so both the grid's mark and the header's
    // arrow must be gone, which -1 stands for. An arrow left here would claim an order that the
    // rows do not have.
    QCOMPARE(g->dataset().sql().value(1), QString());
    QCOMPARE(g->sortMarkColumn(), -1);
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), -1);
    // A sorted reload (F5) keeps its arrow.
    clickHeader(g, column);
    focus(g);
    // In contrast to entering the page, this reload keeps the order clause, so the arrow is still
    // true and must stay.
    QTest::keyClick(g, Qt::Key_F5);
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), column);
}

// The dialog must follow a change made in the grid. The third entry is chosen and the column at
// place 1 goes to place 5, which moves the chosen one up a row, from 2 to 1. One click on the up
// arrow must then bring it to 0.
void TestLists::customizeFollowsHeaderDrag()
{
    DataGrid* g = find<DataGrid>("UebersichtGrid");
    menuEntry(find<QMenu>("PMenue_Uebersicht"), "Tabelle anpassen")->trigger();
    TForm7* dialog = find<TForm7>("Form7");
    QListWidget* entries = dialog->list();
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entries->visualItemRect(entries->item(2)).center());
    const QString chosen = entries->item(2)->text();

    // The user drags the first column of the list itself to the fifth place.
    QHeaderView* header = g->horizontalHeader();
    // Visual places include the hidden marker at 0, so place 1 is the first column the user sees.
    header->moveSection(1, 5);
    QStringList shown;
    for (int i = 0; i < entries->count(); ++i)
        shown << entries->item(i)->text();
    QCOMPARE(shown, headers(g));
    QCOMPARE(entries->currentItem()->text(), chosen);
    QCOMPARE(entries->currentRow(), 1);

    // The arrow moves the column shown as selected, not the one that stood there before.
    QTest::mouseClick(dialog->upButton(), Qt::LeftButton);
    QCOMPARE(headers(g).at(0), chosen);
    QCOMPARE(entries->item(0)->text(), chosen);
    QCOMPARE(entries->currentRow(), 0);
}

// Creates the application object and runs the slots. The class with Q_OBJECT is declared in a
// source file, not a header, so the moc output has to be included at the end.
QTEST_MAIN(TestLists)
#include "test_lists.moc"
