/*
 * Tests the task page, the task editor and the follow-up list by working the real main window with
 * clicks, keys and menu entries. init() gives each test the same projects and tasks; a test adds
 * its own rows before start(), acts, and then compares the widgets, the data module and the
 * database. The rows are numbered in the order they are inserted, and the tests use those numbers
 * directly in their SQL, so the order in init() must not change. Dialog answers are queued before
 * the action that raises the question.
 */
#include "appharness.h"
#include "data/values.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

// Lets the test tables carry the enum through addColumn() and QFETCH. The macro has to stand
// outside any namespace and before its first use.
Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

namespace {

// Compared with the recorded dialog text as a whole, line break included.
const QString kStartQuestion = "Die Anfangszeit der Aufgabe liegt vor des Startdatums des Projektes.\n"
                               "Soll die Zeit trotzdem übernommen werden?";
const QString kEndQuestion = "Das Ende der Aufgabe liegt nach dem Projektende.\n"
                             "Soll die Zeit trotzdem übernommen werden?";

// Gives a date as the number the date columns store, ready to be put into an SQL statement. The
// fraction is the time of day, so adding 0.5 means noon.
QString day(const QDate& date)
{
    return QString::number(oledate::fromDate(date));
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row of one, so
// no row sees the changes of another. QObject has to be the first base class for moc.
class TestTasks : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newTaskDefaults();
    void editShowsAndClearsDates();
    void periodCheck_data();
    void periodCheck();
    void addFromOverview_data();
    void addFromOverview();
    void deleteKeepsTimeRecords_data();
    void deleteKeepsTimeRecords();
    void percentageDecidesFollowUpReload_data();
    void percentageDecidesFollowUpReload();
    void followUpEditOpensTaskAndProject_data();
    void followUpEditOpensTaskAndProject();
    void followUpDelete();
    void shortcutsFromRemarks_data();
    void shortcutsFromRemarks();

private:
    QToolButton* button(const QString& caption) const { return toolButton(caption); }
    QAction* entry(QMenu* menu, const QString& caption) const { return menuEntry(menu, caption); }
    void openTasks(const QString& project);
    void selectTask(const QString& name);
    QStringList followUpNames() const;
};

void TestTasks::init()
{
    setUp();
    beginRows();
    // The projects get the numbers 1 (Anbau Nord), 2 (Altprojekt), 3 (Büro Süd) and 4 (Müller's
    // Halle), the tasks 1 (Aufmaß), 2 (Angebot) and 3 (Planung). Only Anbau Nord has a period,
    // which the period checks depend on.
    exec("INSERT INTO Projects (Bezeichnung, Von, Bis, GesamtZeit) VALUES ('Anbau Nord', " + day(QDate(2024, 1, 10)) +
         ", " + day(QDate(2024, 3, 1)) + ", '06:00')");
    exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Altprojekt', 1)");
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro Süd')");
    // The doubled quote is SQL escaping; the stored name has a single one.
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('Müller''s Halle')");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Angebot', 1)");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Planung', 3)");
    // The effort is a fraction of a day: 0.25 of 24 hours is the 06:00 held as the total of
    // project 1.
    exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
    commitRows();
}

void TestTasks::cleanup()
{
    tearDown();
}

void TestTasks::openTasks(const QString& project)
{
    // The menu entry works on the current project, so the record has to be moved there before it
    // is triggered.
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", project));
    entry(find<QMenu>("FunktionenMenu"), "Aufgaben öffnen")->trigger();
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageTodos));
}

void TestTasks::selectTask(const QString& name)
{
    QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", name));
    // Moving the dataset must move the list's selection too, because commands and keys act on the
    // selected row. recNo() is compared with a row index, so it counts from zero.
    QCOMPARE(find<DataGrid>("ToDoGrid")->currentIndex().row(), m_dm->Aufgaben.recNo());
}

QStringList TestTasks::followUpNames() const
{
    QStringList names;
    const Dataset& awv = m_dm->AWV;
    // Reads the rows by index and leaves the current record where it is, so a test can call this
    // between locating a task and acting on it. Entries read "Anbau Nord/Angebot", in the order of
    // the dataset.
    for (int row = 0; row < awv.recordCount(); ++row)
        names << awv.value(row, awv.fieldIndex("Bezeichnung")).toString() + "/" +
                     awv.value(row, awv.fieldIndex("ABezeichnung")).toString();
    return names;
}

// ---------------------------------------------------------------- task page

void TestTasks::newTaskDefaults()
{
    // Written before start() so that the program finds it when it loads its options. The Tabstop
    // of 4 comes back below as a tab width of four average characters.
    exec("INSERT INTO Optionen (ARefresh, Tabstop, FarbSchema) VALUES (0, 4, 0)");
    start();
    TForm5* editor = find<TForm5>("Form5");
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->ABeschreibung->tabStopDistance(),
             4 * QFontMetricsF(editor->ABeschreibung->font()).averageCharWidth());
    openTasks("Anbau Nord");
    QCOMPARE(find<PageBand>("AdvToolBarPager1")->buttonCaptions(TTMSForm1::PageTodos).mid(0, 4),
             QStringList({"&Drucken", "&Löschen", "&Bearbeiten", "&Hinzufügen"}));

    button("&Hinzufügen")->click();
    QVERIFY(editor->isVisible());
    // The main window is disabled while the editor is open, which keeps the user from moving off
    // the pending row.
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(editor->windowTitle(), QString("Aufgabe zu Projekt: 'Anbau Nord'"));
    QCOMPARE(editor->AVon->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QVERIFY(editor->ABis->isEmpty());
    QVERIFY(editor->AWV->isEmpty());
    QVERIFY(editor->AErledigt->isEmpty());
    QCOMPARE(editor->AerledigtP->value(), 0);
    QCOMPARE(editor->AdvProgressBar1->value(), 0);
    QCOMPARE(editor->focusWidget(), editor->ABezeichnung);
    // The timer's signal is emitted by hand so the test need not wait for an interval. A reload at
    // this point would lose the row being inserted, hence the check that the state is still
    // Insert.
    emit m_window->refreshTimer().timeout({}); // a tick leaves the pending row alone
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Insert);

    focus(editor->ABezeichnung);
    QTest::keyClicks(editor->ABezeichnung, "Statik pruefen");
    QTest::keyClick(editor->ABezeichnung, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!editor->isVisible());
    QVERIFY(m_window->isEnabled());
    QVERIFY(m_dialogs->asked.isEmpty()); // today is after the project's start; no end, no end question
    // The three values are joined into one string for a single comparison. In SQL a NULL in any
    // part makes the whole string NULL, so this also proves that the percentage was stored as 0.
    QCOMPARE(scalar("SELECT AProjectnr || '|' || AErledigtP || '|' || AVon FROM Aufgaben WHERE ABezeichnung='Statik "
                    "pruefen'")
                 .toString(),
             "1|0|" + day(QDate::currentDate()));
    // Date fields left empty have to arrive as NULL, not as 0 or an empty text.
    QCOMPARE(
        scalar("SELECT count(*) FROM Aufgaben WHERE ABezeichnung='Statik pruefen' AND ABis IS NULL AND AWV IS NULL "
               "AND AErledigt IS NULL"),
        QVariant(1));
    QCOMPARE(m_dm->Aufgaben.value("ABezeichnung"), QVariant("Statik pruefen"));
    // The project's two tasks from init() plus the new one.
    QCOMPARE(find<DataGrid>("ToDoGrid")->model()->rowCount(), 3);
}

void TestTasks::editShowsAndClearsDates()
{
    // Task 1 gets all four dates. The added 0.5 puts its end at noon, which the editor has to show
    // as 12:00:00, and the completion date makes it a done task.
    exec("UPDATE Aufgaben SET AVon=" + day(QDate(2024, 1, 15)) + ", ABis=" + day(QDate(2024, 2, 1)) +
         " + 0.5, AWV=" + day(QDate(2024, 1, 20)) + ", AErledigt=" + day(QDate(2024, 2, 2)) + " WHERE Anr=1");
    start();
    openTasks("Anbau Nord");
    find<QCheckBox>("CB_ErledigteTodos")->click(); // the done task shows only with the done ones
    TForm5* editor = find<TForm5>("Form5");

    // A task without dates shows every date field empty.
    selectTask("Angebot");
    entry(find<QMenu>("PMenu_ToDos"), "Aufgabe bearbeiten")->trigger();
    QVERIFY(editor->isVisible());
    for (DateEdit* picker : {editor->AVon, editor->ABis, editor->AWV, editor->AErledigt})
        QVERIFY2(picker->isEmpty(), qPrintable(picker->objectName()));
    // This button leaves the editor without saving, and the dataset has to return from editing to
    // browsing.
    editor->AdvGlowButton1->click();
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Browse);

    // Enter in the list edits the selected task; cleared pickers empty their fields.
    selectTask("Aufmaß");
    QTest::keyClick(find<DataGrid>("ToDoGrid"), Qt::Key_Return);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->ABezeichnung->text(), QString("Aufmaß"));
    QCOMPARE(editor->AVon->text(), QString("15.01.2024"));
    QCOMPARE(editor->ABis->text(), QString("01.02.2024 12:00:00")); // a stored time of day shows
    QCOMPARE(editor->AWV->text(), QString("20.01.2024"));
    QCOMPARE(editor->AErledigt->text(), QString("02.02.2024"));
    for (DateEdit* picker : {editor->AVon, editor->ABis, editor->AWV, editor->AErledigt})
        picker->clear();
    // Saves the cleared fields; the query below expects NULL in all four columns.
    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr=1 AND AVon IS NULL AND ABis IS NULL AND AWV IS NULL AND "
                    "AErledigt IS NULL"),
             QVariant(1));
    // The project has a period, but a task without start and end has nothing to compare with it,
    // so no question may appear.
    QVERIFY(m_dialogs->asked.isEmpty());
}

void TestTasks::periodCheck_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("von");
    QTest::addColumn<QString>("bis");
    QTest::addColumn<QString>("answers"); // J or N per question, in order
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("focusAfter"); // empty when saved
    // Anbau Nord runs from 10.01.2024 to 01.03.2024; Büro Süd has no period.
    QTest::newRow("equal to the project's period") << "Anbau Nord"
                                                   << "10.01.2024"
                                                   << "01.03.2024"
                                                   << "" << QStringList{} << "";
    // One day before the project's start is already outside. With the row above, where both dates
    // equal the project's, this fixes the limits as inclusive.
    QTest::newRow("start a day early, Nein") << "Anbau Nord"
                                             << "09.01.2024"
                                             << ""
                                             << "N" << QStringList{kStartQuestion} << "AVon";
    // The start lies exactly on the limit, so the only question is the one about the end.
    QTest::newRow("end a day late, Nein") << "Anbau Nord"
                                          << "10.01.2024"
                                          << "02.03.2024"
                                          << "N" << QStringList{kEndQuestion} << "ABis";
    // The start is asked about before the end; the list of questions is compared in this order.
    QTest::newRow("both, Ja and Ja") << "Anbau Nord"
                                     << "09.01.2024"
                                     << "02.03.2024"
                                     << "JJ" << QStringList{kStartQuestion, kEndQuestion} << "";
    // Ja to the first question lets the check go on to the end date, and Nein there stops the save
    // with the focus on the end.
    QTest::newRow("both, Ja and Nein") << "Anbau Nord"
                                       << "09.01.2024"
                                       << "02.03.2024"
                                       << "JN" << QStringList{kStartQuestion, kEndQuestion} << "ABis";
    // Without project dates there is no limit on either side, so even dates centuries apart raise
    // no question.
    QTest::newRow("project without period") << "Büro Süd"
                                            << "01.01.1900"
                                            << "31.12.2199"
                                            << "" << QStringList{} << "";
}

void TestTasks::periodCheck()
{
    QFETCH(QString, project);
    QFETCH(QString, von);
    QFETCH(QString, bis);
    QFETCH(QString, answers);
    QFETCH(QStringList, questions);
    QFETCH(QString, focusAfter);
    start();
    openTasks(project);
    button("&Hinzufügen")->click();
    TForm5* editor = find<TForm5>("Form5");
    focus(editor->ABezeichnung);
    QTest::keyClicks(editor->ABezeichnung, "Zeitraum");
    editor->AVon->setText(von);
    editor->ABis->setText(bis);
    // One answer is queued for each letter: "JN" becomes Yes, then No.
    for (QChar a : answers)
        m_dialogs->answers.push_back(a == 'J' ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    editor->AdvGlowButton2->click();

    QStringList asked;
    // Every recorded dialog is taken, expected or not, so a surplus question makes the comparison
    // below fail.
    for (const test::AskedDialog& d : m_dialogs->asked) {
        QCOMPARE(d.title, QString("Projektfehler!"));
        QCOMPARE(d.buttons, Dialogs::Buttons::YesNo);
        asked << d.text;
    }
    QCOMPARE(asked, questions);
    const QString count = "SELECT count(*) FROM Aufgaben WHERE ABezeichnung='Zeitraum'";
    if (focusAfter.isEmpty()) {
        QVERIFY(!editor->isVisible());
        QCOMPARE(scalar(count), QVariant(1));
        // The typed text is parsed and converted the same way as the stored number, so the two can
        // be compared directly.
        QCOMPARE(scalar("SELECT AVon FROM Aufgaben WHERE ABezeichnung='Zeitraum'").toDouble(),
                 oledate::fromDate(DateEdit::parse(von).value()));
        return;
    }
    // Refused: nothing posted, the editor open with everything typed, the focus on the date.
    QVERIFY(editor->isVisible());
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Insert);
    // Read through a separate connection, so this shows that the database has no such row while
    // the editor still holds it.
    QCOMPARE(scalar(count), QVariant(0));
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    QCOMPARE(editor->ABezeichnung->text(), QString("Zeitraum"));
    QCOMPARE(editor->AVon->text(), von);
    QCOMPARE(editor->ABis->text(), bis);
    if (focusAfter == "ABis") // the start was taken into the pending row before the end was refused
        QCOMPARE(m_dm->Aufgaben.value("AVon").toDouble(), oledate::fromDate(DateEdit::parse(von).value()));
    // The user corrects the date and saves again.
    (focusAfter == "AVon" ? editor->AVon : editor->ABis)->setText(focusAfter == "AVon" ? "10.01.2024" : "01.03.2024");
    // In the row "both, Ja and Nein" the start is still 09.01.2024, so its question comes again
    // and takes this Yes; the corrected end of 01.03.2024 is on the limit and raises none. In the
    // two rows with a single question the correction removes the cause, and the answer stays
    // unused.
    m_dialogs->answers = {Dialogs::Answer::Yes};
    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(scalar(count), QVariant(1));
}

void TestTasks::addFromOverview_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("overview list menu") << "PMenue_Uebersicht";
    QTest::newRow("Funktionen menu") << "FunktionenMenu";
}

void TestTasks::addFromOverview()
{
    QFETCH(QString, menu);
    start();
    // A project opened and closed before: its tasks are not where the new one goes.
    openTasks("Anbau Nord");
    // Leaves project 1 as the one opened last, so a task filed under the wrong project would show
    // up there.
    m_window->BTN_PRClosePRClick();
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Müller's Halle"));
    QMenu* m = m_window->findChild<QMenu*>(menu);
    QVERIFY(m);
    const int add = m->actions().indexOf(entry(m, "Aufgabe hinzufügen"));
    // indexOf() gives -1 when the entry is missing, which would make the index used below invalid.
    QVERIFY(add >= 0);
    // Fixes the order in both menus: adding a task stands directly above opening the tasks.
    QCOMPARE(m->actions().value(add + 1), entry(m, "Aufgaben öffnen"));
    m->actions()[add]->trigger();

    TForm5* editor = find<TForm5>("Form5");
    QVERIFY(editor->isVisible());
    // The title shows the apostrophe doubled inside its quotes, although the stored name has only
    // one.
    QCOMPARE(editor->windowTitle(), QString("Aufgabe zu Projekt: 'Müller''s Halle'"));
    focus(editor->ABezeichnung);
    QTest::keyClicks(editor->ABezeichnung, "Vom Ueberblick");
    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    // Adding from the overview must neither change the page nor open the project.
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageUebersicht));
    QVERIFY(!m_window->projectOpen());
    // Number 4 is Müller's Halle; a 1 would mean the task went to the project opened before.
    QCOMPARE(scalar("SELECT AProjectnr FROM Aufgaben WHERE ABezeichnung='Vom Ueberblick'"), QVariant(4));
}

void TestTasks::deleteKeepsTimeRecords_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("Ja") << Dialogs::Answer::Yes;
    QTest::newRow("Nein") << Dialogs::Answer::No;
}

void TestTasks::deleteKeepsTimeRecords()
{
    QFETCH(Dialogs::Answer, answer);
    start();
    openTasks("Anbau Nord");
    selectTask("Aufmaß");
    // A single answer is queued, and the size check below makes sure that only one question was
    // asked.
    m_dialogs->answers = {answer};
    button("&Löschen")->click();

    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Aufgabe löschen?"));
    QCOMPARE(m_dialogs->asked[0].text, QString("Soll die ausgewählte Aufgabe wirklich gelöscht werden?"));
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Question);
    const bool yes = answer == Dialogs::Answer::Yes;
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr=1"), QVariant(yes ? 0 : 1));
    // Project 1 has two tasks, so one remains in the list after Ja and both after Nein.
    QCOMPARE(find<DataGrid>("ToDoGrid")->model()->rowCount(), yes ? 1 : 2);
    // The time record still carries the number of the deleted task, and the project keeps its
    // total of 06:00, because the work was done whether or not the task exists.
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE AID=1"), QVariant(1));
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr=1"), QVariant("06:00"));
}

// ---------------------------------------------------------------- follow-up list

void TestTasks::percentageDecidesFollowUpReload_data()
{
    QTest::addColumn<bool>("percentChanged");
    QTest::newRow("percentage unchanged: panel stays hidden") << false;
    QTest::newRow("percentage changed: list reloaded") << true;
}

void TestTasks::percentageDecidesFollowUpReload()
{
    QFETCH(bool, percentChanged);
    start();
    // No task from init() has a follow-up date, so the panel starts hidden.
    QVERIFY(find<QWidget>("PN_WV")->isHidden());
    openTasks("Anbau Nord");
    selectTask("Angebot");
    button("&Bearbeiten")->click();
    TForm5* editor = find<TForm5>("Form5");
    // The task becomes due today in both rows, so the percentage alone decides whether the list is
    // read again.
    editor->AWV->setDate(QDate::currentDate());
    if (percentChanged) {
        focus(editor->AerledigtP);
        // One step up takes the percentage from empty, shown as 0, to 1, and the progress bar has
        // to follow at once.
        QTest::keyClick(editor->AerledigtP, Qt::Key_Up);
        QCOMPARE(editor->AdvProgressBar1->value(), 1);
    }
    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    const QVariant percent = scalar("SELECT AErledigtP FROM Aufgaben WHERE Anr=2");
    // A percentage nobody touched stays NULL and is not saved as 0.
    QCOMPARE(percent.isNull(), !percentChanged);
    // With the percentage unchanged the panel stays hidden although the task is due; a change
    // reloads the list, finds the task and shows the panel.
    QCOMPARE(!find<QWidget>("PN_WV")->isHidden(), percentChanged);
    if (percentChanged)
        QCOMPARE(followUpNames(), QStringList({"Anbau Nord/Angebot"}));
}

void TestTasks::followUpEditOpensTaskAndProject_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("project");
    QTest::newRow("project in the overview") << "Heute fällig"
                                             << "Anbau Nord";
    QTest::newRow("archived project") << "Alt fällig"
                                      << "Altprojekt";
}

void TestTasks::followUpEditOpensTaskAndProject()
{
    QFETCH(QString, task);
    QFETCH(QString, project);
    const QDate today = QDate::currentDate();
    // Of these four tasks only two belong in the list: the one due today and the one 30 days
    // overdue, whose project is archived. The one due tomorrow is too early, and the one due three
    // days ago is already done.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AVon) VALUES ('Heute fällig', 1, " + day(today) + ", " +
         day(QDate(2024, 1, 5)) + ")");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Morgen fällig', 1, " + day(today.addDays(1)) +
         ")");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AErledigt) VALUES ('Erledigt', 1, " +
         day(today.addDays(-3)) + ", " + day(today) + ")");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Alt fällig', 2, " + day(today.addDays(-30)) +
         ")");
    start();
    QVERIFY(!find<QWidget>("PN_WV")->isHidden());
    QCOMPARE(followUpNames(), QStringList({"Altprojekt/Alt fällig", "Anbau Nord/Heute fällig"}));

    QVERIFY(m_dm->AWV.locate("ABezeichnung", task));
    // The key goes to the list of follow-ups, so the task opens from there without its project
    // having been opened first.
    find<DataGrid>("WVGrid")->setFocus();
    QTest::keyClick(find<DataGrid>("WVGrid"), Qt::Key_Return);
    TForm5* editor = find<TForm5>("Form5");
    QVERIFY(editor->isVisible());
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(editor->windowTitle(), "Aufgabe zu Projekt: '" + project + "'");
    QCOMPARE(editor->ABezeichnung->text(), task);
    QCOMPARE(m_dm->Projekte.value("Bezeichnung"), QVariant(project));
    // Altprojekt is archived, so the overview has to switch its archive box on before it can make
    // that project the current one. For Anbau Nord the box stays off.
    QCOMPARE(find<QCheckBox>("CB_Archiv")->isChecked(), project == "Altprojekt"); // the overview lists it now
    // Only the task being edited is loaded, although Anbau Nord has several.
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1);
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Edit);
    QCOMPARE(editor->AWV->text(), (task == "Alt fällig" ? today.addDays(-30) : today).toString("dd.MM.yyyy"));

    // A start before the project's start is asked about against the task's own project.
    m_dialogs->answers = {Dialogs::Answer::Yes};
    // Anbau Nord starts on 10.01.2024, so this date raises one question. Altprojekt has no start
    // date, so nothing is asked and the queued answer stays unused.
    editor->AVon->setText("01.01.2024");
    editor->AErledigt->setDate(today);
    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_dialogs->asked.size(), project == "Anbau Nord" ? 1 : 0);
    QCOMPARE(scalar("SELECT AErledigt FROM Aufgaben WHERE ABezeichnung='" + task + "'").toDouble(),
             oledate::fromDate(today));
    // The panel was visible: its rows are read again, so the done task is gone.
    QCOMPARE(followUpNames().size(), 1);
}

void TestTasks::followUpDelete()
{
    // Becomes task 4, after the three from init(); the time record below and the later queries
    // refer to it by that number.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Nachfassen', 3, " + day(QDate::currentDate()) +
         ")");
    exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (3, 4, 'Anruf', 0.1)");
    start();
    QVERIFY(!find<QWidget>("PN_WV")->isHidden());
    QVERIFY(m_dm->AWV.locate("ABezeichnung", "Nachfassen"));
    QAction* remove = entry(find<QMenu>("PMenu_WV"), "Aufgabe löschen");
    QVERIFY(remove);

    // Nein comes first to show that the same menu entry leaves the task and the list alone, before
    // Ja removes it.
    m_dialogs->answers = {Dialogs::Answer::No};
    remove->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Aufgabe löschen?"));
    QCOMPARE(followUpNames(), QStringList({"Büro Süd/Nachfassen"}));
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr=4"), QVariant(1));

    m_dialogs->answers = {Dialogs::Answer::Yes};
    remove->trigger();
    // The record of questions is not cleared in between, so the second one brings the count to
    // two.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr=4"), QVariant(0));
    // The time record outlives the task here as well.
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE AID=4"), QVariant(1));
    QVERIFY(followUpNames().isEmpty());
    // The deleted task was the only follow-up, and a panel with nothing to show is hidden.
    QVERIFY(find<QWidget>("PN_WV")->isHidden());
}

// ---------------------------------------------------------------- keys

void TestTasks::shortcutsFromRemarks_data()
{
    // Key and modifiers travel through the test table as plain integers and are turned back into
    // Qt's types when the key is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << true;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << true;
    // Ctrl+B closes the editor too, but discards what was typed.
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << false;
}

void TestTasks::shortcutsFromRemarks()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, saved);
    start();
    openTasks("Büro Süd");
    // Project 3 has a single task, Planung with number 3, so no task has to be selected before the
    // edit command.
    runCommand("BTN_EditTodoClick");
    TForm5* editor = find<TForm5>("Form5");
    QVERIFY(editor->isVisible());
    // The remarks field takes keys as text, so this checks that the shortcuts still reach the
    // editor's buttons from inside it.
    focus(editor->ABeschreibung);
    // The tab has to end up in the text and not move the focus to the next field.
    QTest::keyClicks(editor->ABeschreibung, "Zeile\teins");
    QTest::keyClick(editor->ABeschreibung, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QTRY_VERIFY(!editor->isVisible()); // a mnemonic clicks its button a moment later
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Browse);
    // After discarding, the column is still NULL, which toString() turns into an empty string.
    QCOMPARE(scalar("SELECT ABeschreibung FROM Aufgaben WHERE Anr=3").toString(),
             saved ? QString("Zeile\teins") : QString());
    // The remarks shown on the task page must match what was stored, so discarded text may not
    // linger there.
    QCOMPARE(find<QPlainTextEdit>("ToDoBemerkungen")->toPlainText(), saved ? QString("Zeile\teins") : QString());
    QVERIFY(m_dialogs->asked.isEmpty());
}

// QTEST_MAIN creates the application object and runs the tests. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTasks)
#include "test_tasks.moc"
