// The plans in the main window: the overview's "Stand" column, the project's
// "Zeitplan" page (moving tasks with the task editor's questions, undo, a
// colleague's move, the text for screen readers) and the "Projektplan".

#include "appharness.h"
#include "data/values.h"
#include "plan/planprint.h"
#include "plan/projectplanwindow.h"
#include "plan/timebarview.h"
#include "plan/timeplanpage.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QProcess>
#include <QtTest>

using namespace velmora;

namespace {

constexpr int kWait = 15000; // generous: a busy machine, a server

} // namespace

class TestPlans : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stateColumn();
    void timePlanShowsTasks();
    void keyboardMoveAsksAndUndoes();
    void colleagueMoveShows();
    void projectPlan();
    void saveTellsCrossingOnce();
    void printsPlanAsPdf();

private:
    void openPlan();
    int rowOf(const QString& task) const;
    QDate stored(const char* field, const QString& task);
    TimeBarView* view() const { return m_window->timePlanPage()->view(); }
};

void TestPlans::init()
{
    const QDate today = QDate::currentDate();
    setUp([today](const QString& file) {
        Database db("fixture");
        db.open(file);
        Transaction tx(db);
        // Project 1 ran for 100 days, 60 of them gone, 10 % done: behind plan; its budget is 90 % used.
        db.exec("INSERT INTO Projects (Bezeichnung, Archiv, Von, Bis, ErledigtP, Budget, benBudget, Verantw) "
                "VALUES ('Anbau Nord', 0, ?, ?, 10, 1000000, 900000, 'Berta')",
                {oledate::fromDate(today.addDays(-60)), oledate::fromDate(today.addDays(40))});
        // Project 2 is in good order.
        db.exec("INSERT INTO Projects (Bezeichnung, Archiv, Von, Bis, ErledigtP, Budget, benBudget, Verantw) "
                "VALUES ('Zeughaus', 0, ?, ?, 50, 1000000, 100000, 'Anton')",
                {oledate::fromDate(today.addDays(-10)), oledate::fromDate(today.addDays(10))});
        db.exec(
            "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVon, ABis, AErledigtP) VALUES ('Rohbau', 1, ?, ?, 30)",
            {oledate::fromDate(today.addDays(30)), oledate::fromDate(today.addDays(38))});
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Dach', 1)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVon, ABis, AErledigt, AErledigtP) "
                "VALUES ('Aufmaß', 1, ?, ?, ?, 100)",
                {oledate::fromDate(today.addDays(-50)), oledate::fromDate(today.addDays(-45)),
                 oledate::fromDate(today.addDays(-45))});
        tx.commit();
    });
}

void TestPlans::cleanup()
{
    tearDown();
}

void TestPlans::openPlan()
{
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Anbau Nord"));
    m_window->openProjectOnPage(TTMSForm1::PageProjekt);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : m_window.get(), Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageZeitplan));
    QVERIFY(view()->hasFocus() || QApplication::focusWidget() == view());
}

int TestPlans::rowOf(const QString& task) const
{
    const QVector<PlanBar>& bars = view()->plan().bars;
    for (int i = 0; i < bars.size(); ++i) {
        if (bars[i].name == task)
            return i;
    }
    return -1;
}

QDate TestPlans::stored(const char* field, const QString& task)
{
    const QVariant v =
        scalar(QStringLiteral("SELECT %1 FROM Aufgaben WHERE ABezeichnung = '%2'").arg(QLatin1String(field), task));
    return oledate::toDate(v.toDouble());
}

void TestPlans::stateColumn()
{
    start();
    DataGrid* grid = find<DataGrid>("UebersichtGrid");
    const QAbstractItemModel* model = grid->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Stand"))
            column = c;
    }
    QVERIFY(column > 0);
    auto cell = [&](const QString& project, int role) {
        for (int r = 0; r < model->rowCount(); ++r) {
            if (m_dm->Projekte.value(r, m_dm->Projekte.fieldIndex("Bezeichnung")).toString() == project)
                return model->index(r, column).data(role).toString();
        }
        return QString();
    };
    QCOMPARE(cell("Anbau Nord", Qt::DisplayRole), QString("€ ⏱"));
    QCOMPARE(cell("Anbau Nord", Qt::AccessibleTextRole), QString("Budget knapp, hinter Plan"));
    QVERIFY2(cell("Anbau Nord", Qt::ToolTipRole).contains("90 % verbraucht"),
             qPrintable(cell("Anbau Nord", Qt::ToolTipRole)));
    QCOMPARE(cell("Zeughaus", Qt::DisplayRole), QString());
    QCOMPARE(cell("Zeughaus", Qt::AccessibleTextRole), QString("im Plan"));

    // A click on the header sorts by the state, worst last, then first.
    grid->horizontalHeader()->sectionClicked(column);
    QCOMPARE(m_dm->Projekte.value(0, m_dm->Projekte.fieldIndex("Bezeichnung")).toString(), QString("Zeughaus"));
    grid->horizontalHeader()->sectionClicked(column);
    QCOMPARE(m_dm->Projekte.value(0, m_dm->Projekte.fieldIndex("Bezeichnung")).toString(), QString("Anbau Nord"));

    // A limit set higher in the options ends "Budget knapp" at once.
    m_window->options().saveStateLimits(StateThresholds{95, 20});
    QCOMPARE(cell("Anbau Nord", Qt::AccessibleTextRole), QString("hinter Plan"));
    QCOMPARE(StateThresholds::load(m_dm->ADOConnection1).tightPercent, 95);
}

void TestPlans::timePlanShowsTasks()
{
    start();
    openPlan();
    // Every task, the finished one and the one without dates too.
    QCOMPARE(view()->plan().bars.size(), 3);
    const PlanBar& roof = view()->plan().bars[rowOf("Dach")];
    QVERIFY(!roof.hasBar());
    QVERIFY(view()->barRect(rowOf("Dach")).isEmpty());
    QVERIFY(view()->plan().bars[rowOf("Aufmaß")].finished);

    // Each bar is an item of a list for screen readers.
    QAccessible::setActive(true);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 3);
    const QLocale de;
    const QString shell = list->child(rowOf("Rohbau"))->text(QAccessible::Name);
    QVERIFY2(shell.startsWith(QStringLiteral("Rohbau: %1 bis %2, 30 % erledigt")
                                  .arg(de.toString(QDate::currentDate().addDays(30), "dd.MM.yyyy"),
                                       de.toString(QDate::currentDate().addDays(38), "dd.MM.yyyy"))),
             qPrintable(shell));
    QVERIFY(list->child(rowOf("Dach"))->text(QAccessible::Name).contains("ohne Termin"));
    QCOMPARE(list->child(rowOf("Dach"))->role(), QAccessible::ListItem);

    // Choosing a bar makes its task the current one: Enter edits it.
    view()->setCurrentRow(rowOf("Rohbau"));
    QCOMPARE(m_dm->Aufgaben.value("ABezeichnung").toString(), QString("Rohbau"));
    QTest::keyClick(view(), Qt::Key_Return);
    auto* editor = find<TForm5>("Form5");
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->ABezeichnung->text(), QString("Rohbau"));
    editor->AdvGlowButton1->click();

    // The plan opens at the finest scale at which it fits: its 115 days at months.
    QCOMPARE(view()->zoom(), TimeBarView::Zoom::Months);
    // Zoom by keys follows in the box, and the box zooms.
    m_window->timePlanPage()->zoomBox()->setCurrentIndex(0);
    QCOMPARE(view()->zoom(), TimeBarView::Zoom::Weeks);
    QTest::keyClick(view(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(view()->zoom(), TimeBarView::Zoom::Months);
    QCOMPARE(m_window->timePlanPage()->zoomBox()->currentText(), QString("Monate"));
    QTest::keyClick(view(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(view()->zoom(), TimeBarView::Zoom::Weeks);
}

void TestPlans::keyboardMoveAsksAndUndoes()
{
    start();
    openPlan();
    const QDate start = stored("AVon", "Rohbau"), end = stored("ABis", "Rohbau");
    view()->setCurrentRow(rowOf("Rohbau"));

    // A day later stays within the project: no question.
    QTest::keyClick(view(), Qt::Key_Right, Qt::AltModifier);
    QVERIFY(m_dialogs->asked.isEmpty());
    QCOMPARE(stored("AVon", "Rohbau"), start.addDays(1));
    QCOMPARE(stored("ABis", "Rohbau"), end.addDays(1));

    // A week later crosses the project's end: the editor's question; "Nein" keeps the dates.
    m_dialogs->answers.push_back(Dialogs::Answer::No);
    QTest::keyClick(view(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.last().title, QString("Projektfehler!"));
    QVERIFY(m_dialogs->asked.last().text.startsWith("Das Ende der Aufgabe liegt nach dem Projektende."));
    QCOMPARE(stored("ABis", "Rohbau"), end.addDays(1));

    // "Ja" saves it.
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    QTest::keyClick(view(), Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(stored("AVon", "Rohbau"), start.addDays(8));
    QCOMPARE(stored("ABis", "Rohbau"), end.addDays(8));
    QVERIFY(view()->plan().bars[rowOf("Rohbau")].outside);
    QCOMPARE(view()->currentRow(), rowOf("Rohbau"));

    // Strg+Z takes that move back, without a question; once.
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored("AVon", "Rohbau"), start.addDays(1));
    QCOMPARE(stored("ABis", "Rohbau"), end.addDays(1));
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(!m_window->timePlanPage()->canUndo());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored("AVon", "Rohbau"), start.addDays(1));

    // A task without dates has no bar to move.
    view()->setCurrentRow(rowOf("Dach"));
    QTest::keyClick(view(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE ABezeichnung = 'Dach' AND AVon IS NULL").toInt(), 1);
}

void TestPlans::colleagueMoveShows()
{
    start();
    openPlan();
    const int row = rowOf("Rohbau");
    const QDate first = view()->plan().bars[row].first;
    QProcess p;
    p.start(QStringLiteral(VELMORA_COLLEAGUE),
            {dbFile(), "UPDATE Aufgaben SET AVon = AVon + 3, ABis = ABis + 3 WHERE ABezeichnung = 'Rohbau'"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(view()->plan().bars[rowOf("Rohbau")].first, first.addDays(3), kWait);

    // A move after the colleague's starts from the dates now stored; Strg+Z goes back to them.
    view()->setCurrentRow(rowOf("Rohbau"));
    QTest::keyClick(view(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(stored("AVon", "Rohbau"), first.addDays(2));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored("AVon", "Rohbau"), first.addDays(3));
}

void TestPlans::projectPlan()
{
    start();
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : m_window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    auto* window = m_window->findChild<ProjectPlanWindow*>("Projektplan");
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    TimeBarView* plan = window->view();
    QCOMPARE(plan->plan().bars.size(), 2);
    auto names = [plan] {
        QStringList n;
        for (const PlanBar& bar : plan->plan().bars)
            n << bar.name;
        return n;
    };
    const PlanBar& annex = plan->plan().bars[names().indexOf("Anbau Nord")];
    QCOMPARE(annex.state, int(ProjectState::BudgetTight | ProjectState::BehindPlan));
    QVERIFY(annex.description().contains("Budget knapp, hinter Plan"));

    // Filters: by the person responsible, by state.
    window->personFilter()->setCurrentText("Anton");
    QCOMPARE(names(), QStringList{"Zeughaus"});
    window->personFilter()->setCurrentIndex(0);
    window->stateFilter()->setCurrentText("hinter Plan (⏱)");
    QCOMPARE(names(), QStringList{"Anbau Nord"});
    window->stateFilter()->setCurrentText("im Plan");
    QCOMPARE(names(), QStringList{"Zeughaus"});
    window->stateFilter()->setCurrentIndex(0);

    // A click chooses the project in the overview; a double click opens it.
    const int row = names().indexOf("Zeughaus");
    const QRect bar = plan->barRect(row);
    QTest::mouseClick(plan->viewport(), Qt::LeftButton, {}, QPoint(plan->nameWidth() / 2, bar.center().y()));
    QCOMPARE(m_dm->Projekte.value("Bezeichnung").toString(), QString("Zeughaus"));
    QTest::keyClick(plan, Qt::Key_Return);
    QVERIFY(m_window->projectOpen());
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageProjekt));
    QCOMPARE(m_dm->Projekte.value("Bezeichnung").toString(), QString("Zeughaus"));
}

void TestPlans::saveTellsCrossingOnce()
{
    start();
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Zeughaus"));
    auto save = [this](const QString& used) {
        runCommand("BTN_PREditClick");
        auto* editor = find<TForm3>("Form3");
        QVERIFY(editor && editor->isVisible());
        editor->PrbenBudget->setText(used);
        editor->AdvGlowButton2Click();
        QVERIFY(!editor->isVisible());
    };
    // 85 of 100 € used: the project is now tight, and the user is told so once.
    save("85,00");
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.last().title, QString("Projektstand"));
    QVERIFY2(m_dialogs->asked.last().text.startsWith("Das Projekt „Zeughaus“ ist jetzt knapp am Budget. Budget knapp: "
                                                     "85 % verbraucht"),
             qPrintable(m_dialogs->asked.last().text));
    // Still tight: nothing more.
    save("90,00");
    QCOMPARE(m_dialogs->asked.size(), 1);
    // Over the budget: a line crossed again.
    save("100,01");
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(m_dialogs->asked.last().text.startsWith("Das Projekt „Zeughaus“ ist jetzt über Budget."));
    // Back under: no message.
    save("50,00");
    QCOMPARE(m_dialogs->asked.size(), 2);
}

void TestPlans::printsPlanAsPdf()
{
    start();
    openPlan();
    TimePlanPage* page = m_window->timePlanPage();
    page->zoomBox()->setCurrentIndex(0); // weeks
    const PlanPrint print(*view(), page->printTitle(), m_dm->ADOConnection1);
    // About 115 days at the weeks' scale do not fit on one landscape page.
    QVERIFY(print.pagesAcross() >= 2);
    const QString file = m_env->filePath("Zeitplan.pdf");
    m_dialogs->choices.push_back(2); // "PDF-Datei"
    m_dialogs->saveNames.push_back(file);
    page->printButton()->click();
    QCOMPARE(m_dialogs->chosen.last().title, QString("Output Options"));
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    int pages = 0;
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(QString::fromLatin1(bytes));
         it.hasNext(); it.next())
        ++pages;
    QCOMPARE(pages, print.pageCount());
    // The preview shows the same pages.
    m_dialogs->choices.push_back(1);
    page->printButton()->click();
    QCOMPARE(m_dialogs->previewPages, print.pageCount());
}

QTEST_MAIN(TestPlans)
#include "test_plans.moc"
