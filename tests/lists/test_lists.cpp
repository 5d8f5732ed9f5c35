#include "findbar.h"
#include "appharness.h"
#include "values.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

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

private:
    void start();
    DataGrid* grid(const QString& name) const;
    void clickHeader(DataGrid* grid, int column);
    void showListOf(const QString& name);
};

void TestLists::init()
{
    setUp([](const QString& file) {
        Database db("fixture");
        db.open(file);
        const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Anbau Nord', 'offen')");
        db.exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Zeughaus', 1)");
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Büro Süd', 'geplant')");
        db.exec("INSERT INTO Projects (Bezeichnung, Status) VALUES ('Nordlicht', 'aktiv')");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AGesamtZeit) VALUES ('Aufmaß', 1, " + today +
                ", 0.5)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AGesamtZeit) VALUES ('Angebot', 3, " + today +
                ", 0.25)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt) VALUES ('fertig', 1, 45000)");
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Besuch', 0.5)");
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
    AppHarness::start(hooks);
}

DataGrid* TestLists::grid(const QString& name) const
{
    return m_window->findChild<DataGrid*>(name);
}

// Brings the list of that name on screen: the task and time lists belong to
// the open project's pages.
void TestLists::showListOf(const QString& name)
{
    if (name == "ToDoGrid")
        m_window->openProjectOnPage(TTMSForm1::PageTodos);
    else if (name == "TimeGrid")
        m_window->openProjectOnPage(TTMSForm1::PageTime);
    QVERIFY(grid(name)->isVisible());
}

// A real mouse click on the header of a column, scrolled into view first.
void TestLists::clickHeader(DataGrid* g, int column)
{
    QHeaderView* header = g->horizontalHeader();
    if (g->model()->rowCount() > 0)
        g->scrollTo(g->model()->index(0, column));
    const int x = header->sectionViewportPosition(column) + 4;
    QVERIFY(x > 0 && x < header->viewport()->width());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void TestLists::headerClick_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("clause");

    QTest::newRow("first click ascending") << "UebersichtGrid" << QList<int>{3} << "order by Status asc";
    QTest::newRow("second click descending") << "UebersichtGrid" << QList<int>{3, 3} << "order by Status desc";
    QTest::newRow("third click ascending") << "UebersichtGrid" << QList<int>{3, 3, 3} << "order by Status asc";
    QTest::newRow("another column starts ascending")
        << "UebersichtGrid" << QList<int>{3, 3, 9} << "order by KatBez asc";
    QTest::newRow("follow-up project name") << "WVGrid" << QList<int>{1} << "order by Projects.Bezeichnung asc";
    QTest::newRow("follow-up task field") << "WVGrid" << QList<int>{2, 2} << "order by Aufgaben.ABezeichnung desc";
    QTest::newRow("task list") << "ToDoGrid" << QList<int>{1} << "order by ABezeichnung asc";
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

    QCOMPARE(g->dataset().sql().last().trimmed(), clause);
    QVERIFY(g->dataset().isOpen());
    QVERIFY(g->model()->rowCount() > 0);
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QCOMPARE(g->sortMarkColumn(), clicks.last());
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), clicks.last());
}

void TestLists::markerColumnRefused()
{
    DataGrid* g = m_window->UebersichtGrid;
    clickHeader(g, 2);
    QSignalSpy reloads(&m_dm->Projekte, &Dataset::opened);
    const QStringList before = m_dm->Projekte.sql();
    clickHeader(g, 0);
    QCOMPARE(reloads.count(), 0);
    QCOMPARE(m_dm->Projekte.sql(), before);
    QCOMPARE(m_window->projectQuery().sortColumn, quint8(2));
    QCOMPARE(m_window->projectQuery().sortDirection, QString("asc"));
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), 2);
}

void TestLists::movedColumnSortsByItsField()
{
    DataGrid* g = m_window->UebersichtGrid;
    QHeaderView* header = g->horizontalHeader();
    header->moveSection(header->visualIndex(3), 12); // "Status" dragged far right
    QCOMPARE(header->logicalIndexAt(header->sectionViewportPosition(3) + 4), 3);
    clickHeader(g, 3);
    QCOMPARE(m_window->projectQuery().sort, QString("order by Status asc"));
}

void TestLists::archivedFilterKeepsOrder()
{
    DataGrid* g = m_window->UebersichtGrid;
    clickHeader(g, 2);
    clickHeader(g, 2); // Bezeichnung descending
    QCOMPARE(m_dm->Projekte.displayText(0, m_dm->Projekte.fieldIndex("Bezeichnung")), QString("Nordlicht"));

    QTest::mouseClick(m_window->CB_Archiv, Qt::LeftButton);
    QCOMPARE(m_dm->Projekte.sql(), QStringList({"Select * from Projects", "order by Bezeichnung desc"}));
    QCOMPARE(m_dm->Projekte.displayText(0, m_dm->Projekte.fieldIndex("Bezeichnung")), QString("Zeughaus"));

    QTest::mouseClick(m_window->CB_Archiv, Qt::LeftButton);
    QCOMPARE(m_dm->Projekte.sql(),
             QStringList({"Select * from Projects where archiv=0", "order by Bezeichnung desc"}));
}

void TestLists::pageEntryEmptiesTaskClauseButKeepsToggle()
{
    showListOf("ToDoGrid");
    clickHeader(m_window->ToDoGrid, 1);
    QCOMPARE(m_window->taskQuery().sort, QString("order by ABezeichnung asc"));

    m_window->goToPage(TTMSForm1::PageTime);
    m_window->goToPage(TTMSForm1::PageTodos);
    QCOMPARE(m_dm->Aufgaben.sql().value(1), QString());
    QCOMPARE(m_window->taskQuery().sortColumn, quint8(1));

    clickHeader(m_window->ToDoGrid, 1);
    QCOMPARE(m_window->taskQuery().sort, QString("order by ABezeichnung desc"));
}

void TestLists::finishedTasksStruckOut()
{
    showListOf("ToDoGrid");
    QTest::mouseClick(m_window->CB_ErledigteTodos, Qt::LeftButton); // all tasks
    const DatasetModel& model = m_window->ToDoGrid->gridModel();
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
    QCOMPARE(struck("fertig"), model.columnCount() - 1);
    QCOMPARE(struck("Aufmaß"), 0);

    exec("UPDATE Aufgaben SET AErledigt = NULL WHERE ABezeichnung = 'fertig'");
    m_window->showaufgaben();
    QCOMPARE(struck("fertig"), 0);

    // A layout without the done-date column strikes out nothing.
    exec("UPDATE Aufgaben SET AErledigt = 45000 WHERE ABezeichnung = 'fertig'");
    m_window->showaufgaben();
    QCOMPARE(struck("fertig"), model.columnCount() - 1);
    QVector<GridColumn> columns = model.columns().mid(1);
    columns.removeIf([](const GridColumn& c) { return c.field == "AErledigt"; });
    m_window->ToDoGrid->gridModel().setColumns(columns);
    QCOMPARE(struck("fertig"), 0);
}

void TestLists::searchButtonToggles_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("closeHint");
    QTest::newRow("projects") << "UebersichtGrid" << "Suche schließen";
    QTest::newRow("follow-up") << "WVGrid" << "Close";
    QTest::newRow("tasks") << "ToDoGrid" << "Close";
    QTest::newRow("time") << "TimeGrid" << "Close";
}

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
    QCOMPARE(band->itemAt(band->count() - 1)->widget(), search);

    search->click();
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

void TestLists::ctrlFTogglesListOfPage()
{
    QFETCH(int, page);
    QFETCH(QString, toggled);
    if (page != TTMSForm1::PageUebersicht)
        m_window->openProjectOnPage(page);
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : m_window.get(), Qt::Key_F, Qt::ControlModifier);
    for (const char* name : {"UebersichtGrid", "WVGrid", "ToDoGrid", "TimeGrid"})
        QCOMPARE(!grid(name)->findBar()->isHidden(), toggled == name);
    if (toggled.isEmpty())
        return;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(grid(toggled)->findBar()->isHidden());
}

void TestLists::searchFindsNextAndPrevious()
{
    DataGrid* g = m_window->UebersichtGrid;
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
    QVERIFY(g->isHighlighted(g->model()->index(0, 2)));
    QVERIFY(!g->isHighlighted(g->model()->index(1, 2)));

    bar->matchCaseBox()->setChecked(true);
    QVERIFY(!bar->findNext());
    QVERIFY(!g->isHighlighted(g->model()->index(0, 2)));
    QCOMPARE(p.displayText(p.recNo(), name), QString("Nordlicht"));
}

QTEST_MAIN(TestLists)
#include "test_lists.moc"
