/*
 * Drives the time-recording editor through its real widgets and checks the results in both the
 * user interface and the database tables. Before each test or data row, init() fills a fresh set
 * of projects, tasks and staff; the test then calls start(), which launches the application and
 * fetches the editor used by the helpers. Most tests go on to open the time page of project 1,
 * enter a period, save, and compare stored rows and totals. Dialogs are answered from a queue in
 * m_dialogs and logged in its asked list, so a test must queue its answers before the action that
 * asks.
 */
#include "appharness.h"
#include "data/values.h"

#include <QApplication>
#include <QToolButton>
#include <QtTest>

#include <sys/resource.h>

using namespace velmora;

// Lets the enum travel in a QVariant, which the "answer" column of periodWarnings_data() and its
// QFETCH need. It has to stand at global scope and before the first use of the type.
Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

namespace {

// Compared as a whole with the dialog text, so it has to match the program's message to the
// letter.
const QString kEndBeforeStart = "Das Ende des eingegebenen Zeitraums kann nicht vor dem Begin sein!";

// A day in 2024 in the number form the date columns hold; the month defaults to January, so
// day(10) is 10.01. and day(1, 3) is 01.03.
double day(int d, int m = 1)
{
    return oledate::fromDate(QDate(2024, m, d));
}
// Aufwand and the task totals are fractions of a day: hours(1.5) is 0.0625 and hours(50) is a
// little over 2.08.
double hours(double h)
{
    return h / 24.0;
}

} // namespace

// QObject has to be the first base class for moc. Qt Test runs init() and cleanup() around each
// test function, and once per row where a matching _data slot supplies rows, so no test sees
// records left by another.
class TestTime : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void effort_data();
    void effort();
    void recordRoundTrip();
    void periodWarnings_data();
    void periodWarnings();
    void totalsFollowSavesAndDeletes();
    void totalsCountAnotherWorkstationsRecords();
    void fullDiskKeepsEditorAndStoresNothing();
    void addFromOverview();

private:
    void start();
    // Own versions: the time editor is a window of its own that comes and goes.
    QToolButton* toolButton(const QString& caption) const;
    void focus(QWidget* widget);
    void openTimePage();
    void addForTask(const QString& task);
    void typeDate(DateEdit* field, const QString& text);
    void enterPeriod(const QString& from, QTime fromTime, const QString& to, QTime toTime);
    void editRecord(const QString& name);
    void save();

    // Filled in by start(), so a test has to call that before any helper that touches the editor.
    // The same window is hidden and shown again between records, which is why the pointer stays
    // usable after a save.
    TForm6* m_editor = nullptr;
};

// Rows go in before the application starts, since each test calls start() itself. The tests rely
// on the insertion order for the keys: projects 1 and 2, and tasks 1 "Aufmaß", 2 "Angebot" and 3
// "Planung".
void TestTime::init()
{
    setUp();
    beginRows();
    // The project runs from 10.01. to 01.03.2024; "Angebot" from 10.01. to 20.01.
    exec(QString("INSERT INTO Projects (Bezeichnung, Von, Bis) VALUES ('Anbau O''Neill', %1, %2)")
             .arg(day(10))
             .arg(day(1, 3)));
    // This project has no period and a single task, which addFromOverview() uses to show that the
    // editor offers the tasks of the chosen project only.
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro Süd')");
    // Left without dates on purpose: periodWarnings() needs a task that has no period of its own
    // inside a project that has one.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)");
    exec(QString("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVon, ABis) VALUES ('Angebot', 1, %1, %2)")
             .arg(day(10))
             .arg(day(20)));
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Planung', 2)");
    exec("INSERT INTO HumanResources (Bezeichnung, del) VALUES ('Meier', false)");
    commitRows();
}

void TestTime::cleanup()
{
    tearDown();
}

void TestTime::start()
{
    AppHarness::start();
    // A failing QVERIFY or QCOMPARE returns only from the function it stands in, so a failure in
    // the base start() has to be asked for here before m_window and the forms are used.
    if (QTest::currentTestFailed())
        return;
    m_editor = find<TForm6>("Form6");
    QVERIFY(m_editor && !m_editor->isVisible());
}

QToolButton* TestTime::toolButton(const QString& caption) const
{
    const int page = m_window->activePage();
    for (QToolButton* b : find<PageBand>("AdvToolBarPager1")->findChildren<QToolButton*>()) {
        // The caption is compared with its ampersand, so callers pass "&Löschen" and not
        // "Löschen". Requiring the button's grandparent to be visible leaves out buttons of the
        // same caption on pages of the band that are not showing.
        if (b->text() == caption && b->isVisibleTo(m_window.get()) && b->parentWidget()->parentWidget()->isVisible())
            return b;
    }
    qWarning("no visible button %s on page %d", qPrintable(caption), page);
    return nullptr;
}

void TestTime::focus(QWidget* widget)
{
    // A window hidden and shown again at once may still be the focus
    // window while no longer the active one: make it active outright.
    QApplication::setActiveWindow(widget->window());
    // Activation may arrive only with later events, so this keeps processing events until it does
    // or the time runs out. Without an active window the focus check below could not succeed.
    QTRY_COMPARE(QApplication::activeWindow(), widget->window());
    widget->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), widget);
}

void TestTime::openTimePage()
{
    // The menu entry works on the current record of Projekte, so the cursor is placed on project 1
    // first.
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    menuEntry(find<QMenu>("PMenue_Uebersicht"), "Zeiterfassung öffnen")->trigger();
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageTime));
}

// Needs a project to be open already, because the task is looked up in the task list as it is
// loaded. The editor must come up with that task preselected.
void TestTime::addForTask(const QString& task)
{
    m_window->goToPage(TTMSForm1::PageTodos);
    QVERIFY(m_dm->Aufgaben.locate("ABezeichnung", task));
    QVERIFY(find<QMenu>("PMenu_ToDos"));
    QAction* add = menuEntry(find<QMenu>("PMenu_ToDos"), "Zeiterfassung hinzufügen");
    QVERIFY(add);
    add->trigger();
    QVERIFY(m_editor->isVisible());
    QCOMPARE(m_editor->DBLookupComboBox1->currentText(), task);
}

void TestTime::typeDate(DateEdit* field, const QString& text)
{
    focus(field);
    // Selecting everything makes the typed text replace the old date. An empty text would send no
    // keys at all, hence the separate Delete that clears the field.
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab); // leaving computes the effort
}

// The end date first, so that the effort is complete only with the last entry.
void TestTime::enterPeriod(const QString& from, QTime fromTime, const QString& to, QTime toTime)
{
    // On a new record the start still shows today when this end date is left, so the end lies in
    // the past for a moment. No error comes from that while the to-time is 00:00, the case the row
    // "end day before, no to-time" pins down. The to-time is therefore set last, and an error is
    // reported once at most in here.
    typeDate(m_editor->DatumBis, to);
    typeDate(m_editor->DatumVon, from);
    m_editor->AdvDateTimePicker1->setTime(fromTime);
    m_editor->AdvDateTimePicker2->setTime(toTime);
}

void TestTime::editRecord(const QString& name)
{
    if (m_window->activePage() != TTMSForm1::PageTime)
        m_window->goToPage(TTMSForm1::PageTime);
    // Activating a row opens the current record of Time, so the cursor has to be moved before the
    // signal is emitted.
    QVERIFY(m_dm->Time.locate("Bezeichnung", name));
    emit find<DataGrid>("TimeGrid")->rowActivated(); // double click or Enter
    QVERIFY(m_editor->isVisible());
    QCOMPARE(m_dm->Time.state(), Dataset::State::Edit);
}

// Checks nothing itself, because some tests expect the editor to close and others expect it to
// stay open after a refused or failed save.
void TestTime::save()
{
    m_editor->AdvGlowButton2->click();
}

// ---------------------------------------------------------------- effort

void TestTime::effort_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QTime>("fromTime");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QTime>("toTime");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("stored"); // Aufwand in days, null when none was computed
    QTest::addColumn<bool>("error");
    QTest::newRow("same day") << "10.01.2024" << QTime(9, 0) << "10.01.2024" << QTime(17, 30) << "08:30"
                              << QVariant(hours(8.5)) << false;
    QTest::newRow("over midnight") << "10.01.2024" << QTime(22, 0) << "11.01.2024" << QTime(2, 0) << "04:00"
                                   << QVariant(hours(4)) << false;
    QTest::newRow("two days") << "10.01.2024" << QTime(8, 0) << "12.01.2024" << QTime(10, 0) << "50:00"
                              << QVariant(hours(50)) << false;
    // Only a to-time other than 00:00 turns a reversed period into an error; either way the effort
    // becomes 0. This row reports it, the next one stays silent.
    QTest::newRow("end before start") << "10.01.2024" << QTime(17, 0) << "10.01.2024" << QTime(9, 0) << "00:00"
                                      << QVariant(0.0) << true;
    QTest::newRow("end day before, no to-time")
        << "10.01.2024" << QTime(9, 0) << "09.01.2024" << QTime(0, 0) << "00:00" << QVariant(0.0) << false;
    // A missing date means that no effort can be computed: the label shows 00:00 as for a zero
    // effort, but the column stays NULL instead of 0.
    QTest::newRow("no end date") << "10.01.2024" << QTime(9, 0) << "" << QTime(17, 30) << "00:00" << QVariant()
                                 << false;
}

void TestTime::effort()
{
    QFETCH(QString, from);
    QFETCH(QTime, fromTime);
    QFETCH(QString, to);
    QFETCH(QTime, toTime);
    QFETCH(QString, shown);
    QFETCH(QVariant, stored);
    QFETCH(bool, error);
    start();
    openTimePage();
    // Only the first three captions and the last are fixed; whatever stands between them is left
    // open.
    QCOMPARE(find<PageBand>("AdvToolBarPager1")->buttonCaptions(TTMSForm1::PageTime).mid(0, 3),
             QStringList({"&Hinzufügen", "&Bearbeiten", "&Löschen"}));
    QCOMPARE(find<PageBand>("AdvToolBarPager1")->buttonCaptions(TTMSForm1::PageTime).last(), QString("PR S&chließen"));
    toolButton("&Hinzufügen")->click();
    QVERIFY(m_editor->isVisible());
    // While the editor is open the main window is disabled, so it behaves like a modal dialog. The
    // test checks further down that closing the editor enables it again.
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(m_editor->windowTitle(), QString("Zeiterfassung zu Projekt: 'Anbau O''Neill'"));
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    QCOMPARE(m_editor->DatumVon->text(), today);
    QCOMPARE(m_editor->DatumBis->text(), today);
    QCOMPARE(m_editor->AdvDateTimePicker1->time(), QTime(0, 0));
    QCOMPARE(m_editor->Label3->text(), QString("00:00"));

    focus(m_editor->DBLUEdit1);
    QTest::keyClicks(m_editor->DBLUEdit1, "Aufmaß vor Ort");
    enterPeriod(from, fromTime, to, toTime);
    QCOMPARE(m_editor->Label3->text(), shown);
    QCOMPARE(m_dialogs->asked.size(), error ? 1 : 0);
    if (error) {
        QCOMPARE(m_dialogs->asked[0].title, QString("Fehler!"));
        QCOMPARE(m_dialogs->asked[0].text, kEndBeforeStart);
        QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    }

    // Tab out of the start date put the focus on the from-time field, and setting the times by
    // code did not move it. In the error row this focus change therefore raises the second
    // message, which brings the count from 1 to 2.
    focus(m_editor->DBAdvMemo1); // leaving the from-time field computes, and reports, once more
    QCOMPARE(m_dialogs->asked.size(), error ? 2 : 0);
    QTest::keyClick(m_editor->DBAdvMemo1, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!m_editor->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_dialogs->asked.size(), error ? 2 : 0); // saving neither warns nor repeats the error
    const QVariant aufwand = scalar("SELECT Aufwand FROM PRZeiten WHERE Bezeichnung='Aufmaß vor Ort'");
    QCOMPARE(aufwand.isNull(), !stored.isValid());
    // The tolerance is absolute because two rows expect 0, where the relative comparison QCOMPARE
    // uses for doubles leaves no room. 1e-9 days is less than a tenth of a millisecond.
    if (stored.isValid())
        QVERIFY2(qAbs(aufwand.toDouble() - stored.toDouble()) < 1e-9, qPrintable(aufwand.toString()));
    QCOMPARE(m_dm->Time.value("AufwandBez").toString(), stored.isValid() ? shown : QString());
}

// ---------------------------------------------------------------- one record, saved and edited again

void TestTime::recordRoundTrip()
{
    start();
    openTimePage();
    menuEntry(find<QMenu>("PMenu_Time"), "Zeiterfassung hinzufügen")->trigger();
    QVERIFY(m_editor->isVisible());
    QCOMPARE(m_editor->Durchgef->findText("Meier"), 0);
    focus(m_editor->DBLUEdit1);
    QTest::keyClicks(m_editor->DBLUEdit1, "Baustelle");
    focus(m_editor->Durchgef);
    QTest::keyClicks(m_editor->Durchgef, "Neuer Kollege"); // not in the staff list
    // Return in the staff field moves on to the start date, so the name is accepted without
    // picking an entry from the list.
    QTest::keyClick(m_editor->Durchgef, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_editor->DatumVon);
    enterPeriod("10.01.2024", QTime(0, 0), "10.01.2024", QTime(8, 0));
    QCOMPARE(m_editor->Label3->text(), QString("08:00"));
    save();
    QVERIFY(!m_editor->isVisible());
    QVERIFY(m_dialogs->asked.isEmpty());

    // A time of 00:00 is stored as no time; the name as typed, and no staff added.
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE VonUhrzeit IS NULL AND Bearbeiter='Neuer Kollege' "
                    "AND AID IS NULL AND ABezeichnung IS NULL AND PRID=1"),
             QVariant(1));
    // The effort still counts from midnight although the start time is stored as NULL: 00:00 to
    // 08:00 gives 8 hours, and the project total below agrees.
    QCOMPARE(scalar("SELECT BisUhrzeit FROM PRZeiten").toDouble(), hours(8));
    QCOMPARE(scalar("SELECT VonDatum FROM PRZeiten").toDouble(), day(10));
    QCOMPARE(scalar("SELECT count(*) FROM HumanResources"), QVariant(1));
    // The project's total is stored as text in hours and minutes, unlike the task's total, which
    // is a number of days.
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr=1"), QVariant("08:00"));
    QCOMPARE(find<DataGrid>("TimeGrid")->model()->rowCount(), 1);

    // Editing shows what was stored; an unchanged save keeps the effort.
    editRecord("Baustelle");
    QCOMPARE(m_editor->DatumVon->text(), QString("10.01.2024"));
    QCOMPARE(m_editor->AdvDateTimePicker1->time(), QTime(0, 0));
    QCOMPARE(m_editor->AdvDateTimePicker2->time(), QTime(8, 0));
    QCOMPARE(m_editor->Label3->text(), QString("08:00"));
    QCOMPARE(m_editor->Durchgef->currentText(), QString("Neuer Kollege"));
    QVERIFY(!m_editor->loading());
    // Ctrl+B discards from anywhere.
    focus(m_editor->AdvDateTimePicker2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(m_dm->Time.state(), Dataset::State::Browse);
    QVERIFY(m_dialogs->asked.isEmpty());
}

// ---------------------------------------------------------------- period warnings

void TestTime::periodWarnings_data()
{
    QTest::addColumn<QString>("task"); // empty: no task, the project is the reference
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("question"); // empty: none is asked
    QTest::addColumn<QString>("field");    // where No puts the focus
    const QString again = "\nSoll die Zeit trotzdem übernommen werden?";
    const auto yes = Dialogs::Answer::Yes;
    const auto no = Dialogs::Answer::No;
    // Both limits belong to the period, so a record that touches the first and the last day raises
    // no question.
    QTest::newRow("task, on its first and last day") << "Angebot"
                                                     << "10.01.2024"
                                                     << "20.01.2024" << yes << ""
                                                     << "";
    // 09.01. lies before the start of the task and of the project alike, yet a single question is
    // expected, the one about the task. With a task chosen, its period is the reference and not
    // the project's.
    QTest::newRow("task start, Ja") << "Angebot"
                                    << "09.01.2024"
                                    << "12.01.2024" << yes
                                    << "Die Anfangszeit der Zeiterfassung liegt vor dem Beginn der Aufgabe." + again
                                    << "";
    QTest::newRow("task end, Nein") << "Angebot"
                                    << "12.01.2024"
                                    << "21.01.2024" << no
                                    << "Das Ende der Zeiterfassung liegt nach dem Ende der Aufgabe." + again
                                    << "DatumBis";
    // These dates run past the project at both ends and still raise no question: a task without a
    // period does not fall back on that of its project.
    QTest::newRow("task without period") << "Aufmaß"
                                         << "01.01.2024"
                                         << "01.12.2024" << yes << ""
                                         << "";
    QTest::newRow("project start, Nein")
        << ""
        << "09.01.2024"
        << "12.01.2024" << no << "Die Anfangszeit der Zeiterfassung liegt vor dem Startdatums des Projektes." + again
        << "DatumVon";
    // The project ends on 01.03., so 02.03. is the first day that is too late.
    QTest::newRow("project end, Ja") << ""
                                     << "12.01.2024"
                                     << "02.03.2024" << yes
                                     << "Das Ende der Zeiterfassung liegt nach dem Projektende." + again << "";
}

void TestTime::periodWarnings()
{
    QFETCH(QString, task);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, question);
    QFETCH(QString, field);
    start();
    openTimePage();
    if (task.isEmpty())
        toolButton("&Hinzufügen")->click();
    else
        addForTask(task);
    focus(m_editor->DBLUEdit1);
    QTest::keyClicks(m_editor->DBLUEdit1, "Besprechung");
    enterPeriod(from, QTime(9, 0), to, QTime(10, 0));
    // Entering the dates asks nothing; the period is compared with the task or project only when
    // saving.
    QVERIFY(m_dialogs->asked.isEmpty());
    // Queued for every row, also where no question is expected; those rows carry Yes, so that the
    // answer alone tells below whether a record must exist.
    m_dialogs->answers.push_back(answer);
    save();

    QCOMPARE(m_dialogs->asked.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
        QCOMPARE(m_dialogs->asked[0].title, QString("Projektfehler!"));
        QCOMPARE(m_dialogs->asked[0].text, question);
        QCOMPARE(m_dialogs->asked[0].buttons, Dialogs::Buttons::YesNo);
    }
    const bool stored = answer == Dialogs::Answer::Yes;
    QCOMPARE(m_editor->isVisible(), !stored);
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(stored ? 1 : 0));
    if (stored) {
        // Without a task the column is NULL, which reads back as an empty string and so equals the
        // empty task of the row.
        QCOMPARE(scalar("SELECT ABezeichnung FROM PRZeiten").toString(), task);
        QCOMPARE(scalar("SELECT VonDatum FROM PRZeiten").toDouble(),
                 oledate::fromDate(QDate::fromString(from, "dd.MM.yyyy")));
        return;
    }
    // No: back in the field, everything typed still there; Cancel stores nothing.
    QCOMPARE(QApplication::focusWidget()->objectName(), field);
    // The dataset is still in insert state, so the refused record is pending and can be corrected
    // or cancelled. Nothing has reached the table yet.
    QCOMPARE(m_dm->Time.state(), Dataset::State::Insert);
    QCOMPARE(m_editor->DBLUEdit1->text(), QString("Besprechung"));
    QCOMPARE(m_editor->DatumBis->text(), to);
    m_editor->AdvGlowButton1->click();
    QVERIFY(!m_editor->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(0));
    QCOMPARE(m_dm->Time.recordCount(), 0);
}

// ---------------------------------------------------------------- totals

void TestTime::totalsFollowSavesAndDeletes()
{
    start();
    openTimePage();
    auto taskTotal = [this](int anr) {
        return scalar(QString("SELECT coalesce(AGesamtZeit, -1) FROM Aufgaben WHERE Anr=%1").arg(anr)).toDouble();
    };
    auto projectTotal = [this] { return scalar("SELECT GesamtZeit FROM Projects WHERE Nr=1").toString(); };
    auto add = [this](const QString& name, QTime to) {
        addForTask("Angebot");
        focus(m_editor->DBLUEdit1);
        QTest::keyClicks(m_editor->DBLUEdit1, name);
        enterPeriod("12.01.2024", QTime(12, 0), "12.01.2024", to);
        save();
        QVERIFY(!m_editor->isVisible());
    };
    add("kurz", QTime(13, 30));
    add("lang", QTime(14, 15));
    // 12:00 to 13:30 is 1.5 hours and 12:00 to 14:15 is 2.25; together 3.75 hours, and 3.75 / 24 =
    // 0.15625.
    QCOMPARE(taskTotal(2), 0.15625);
    QCOMPARE(projectTotal(), QString("03:45"));
    QCOMPARE(m_window->findChild<QLineEdit*>("GesamtZeit")->text(), QString("03:45"));
    // Afterwards the task list holds the open project's tasks again.
    QCOMPARE(m_dm->Aufgaben.recordCount(), 2);

    // Moved to another task: both totals follow.
    editRecord("kurz");
    const int aufmass = m_editor->DBLookupComboBox1->findText("Aufmaß");
    QVERIFY(aufmass >= 0);
    m_editor->DBLookupComboBox1->setCurrentIndex(aufmass);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to stand for that choice.
    emit m_editor->DBLookupComboBox1->activated(aufmass);
    save();
    QCOMPARE(taskTotal(1), hours(1.5));
    QCOMPARE(taskTotal(2), hours(2.25));
    QCOMPARE(scalar("SELECT ABezeichnung FROM PRZeiten WHERE Bezeichnung='kurz'"), QVariant("Aufmaß"));

    // The link removed: the former task's total no longer counts the record.
    editRecord("kurz");
    QCOMPARE(m_editor->DBLookupComboBox1->currentText(), QString("Aufmaß"));
    m_editor->AdvGlowButton3->click();
    QCOMPARE(m_editor->DBLookupComboBox1->currentIndex(), -1);
    // After the link is removed the editor still knows the key of the former task, here 1 for
    // "Aufmaß". The record itself no longer names it, and that task's total has to be computed
    // again on saving.
    QCOMPARE(m_editor->rememberedTask(), QString("1"));
    save();
    // The emptied total is written as 0; a NULL would show up here as -1.
    QCOMPARE(taskTotal(1), 0.0);
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE Bezeichnung='kurz' AND AID IS NULL AND ABezeichnung IS "
                    "NULL"),
             QVariant(1));
    // The record has lost its task but not its project, so the project total keeps all 3.75 hours.
    QCOMPARE(projectTotal(), QString("03:45"));

    // Delete: No changes nothing; Yes removes the record and both totals follow.
    QVERIFY(m_dm->Time.locate("Bezeichnung", "lang"));
    // Used up in order: No answers the tool button, Yes the menu entry. Both act on the current
    // record "lang", which the first attempt must leave in place.
    m_dialogs->answers = {Dialogs::Answer::No, Dialogs::Answer::Yes};
    toolButton("&Löschen")->click();
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(2));
    menuEntry(find<QMenu>("PMenu_Time"), "Zeiterfassung löschen")->trigger();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dialogs->asked[1].title, QString("Zeiterfassung löschen?"));
    QCOMPARE(m_dialogs->asked[1].text, QString("Soll die ausgewählte Zeiterfassung wirklich gelöscht werden?"));
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(1));
    QCOMPARE(taskTotal(2), 0.0);
    // Only "kurz" with its 1.5 hours is left.
    QCOMPARE(projectTotal(), QString("01:30"));
    QCOMPARE(find<DataGrid>("TimeGrid")->model()->rowCount(), 1);
}

void TestTime::totalsCountAnotherWorkstationsRecords()
{
    start();
    openTimePage();
    auto field = [this] { return m_window->findChild<QLineEdit*>("GesamtZeit")->text(); };
    addForTask("Angebot");
    focus(m_editor->DBLUEdit1);
    QTest::keyClicks(m_editor->DBLUEdit1, "hier");
    enterPeriod("12.01.2024", QTime(9, 0), "12.01.2024", QTime(10, 0));

    // Meanwhile another workstation saves two hours on the same task, with
    // its totals, after this window read the project's row.
    exec(QString("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 2, 'dort', %1)")
             .arg(hours(2), 0, 'g', 17));
    // 17 significant digits are enough to carry a double through text without loss, so the stored
    // value equals hours(2) exactly.
    exec(QString("UPDATE Aufgaben SET AGesamtZeit = %1 WHERE Anr = 2").arg(hours(2), 0, 'g', 17));
    exec("UPDATE Projects SET GesamtZeit = '02:00' WHERE Nr = 1");

    focus(m_editor->DatumBis);
    QTest::keyClick(m_editor->DatumBis, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!m_editor->isVisible());
    // Not the user's conflict: nothing asked, and both records counted.
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    // 2 hours from "dort" and 1 from "hier". A total worked out from the rows this window had
    // loaded would miss the former and come to 1 hour.
    QVERIFY(qAbs(scalar("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 2").toDouble() - hours(3)) < 1e-9);
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr = 1"), QVariant("03:00"));
    // The project page and the task list show what is stored, without a reload.
    QCOMPARE(field(), QString("03:00"));
    QCOMPARE(m_dm->Projekte.value("GesamtZeit"), QVariant("03:00"));
    QVERIFY(m_dm->Aufgaben.locate("Anr", 2));
    QCOMPARE(m_dm->Aufgaben.value("AGZeitBez"), QVariant("03:00"));

    // Deleting counts the other workstation's newer records as well.
    m_window->goToPage(TTMSForm1::PageTime);
    // This time only the record is inserted and no total is updated, so the hour can enter the
    // project total only if deleting adds up the stored records anew.
    exec(QString("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'dort auch', %1)")
             .arg(hours(1), 0, 'g', 17));
    QVERIFY(m_dm->Time.locate("Bezeichnung", "hier"));
    m_dialogs->answers = {Dialogs::Answer::Yes};
    toolButton("&Löschen")->click();
    QCOMPARE(m_dialogs->asked.size(), 1);
    // The total equals the one before but is made up differently: "dort" 2 hours and "dort auch"
    // 1, with "hier" gone. Merely subtracting the deleted hour from the old total would give
    // 02:00.
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr = 1"), QVariant("03:00"));
    QCOMPARE(field(), QString("03:00"));
    QVERIFY(qAbs(scalar("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 2").toDouble() - hours(2)) < 1e-9);
}

void TestTime::fullDiskKeepsEditorAndStoresNothing()
{
    // The limit set below applies to files written by this process, so it has no effect on a
    // database kept by a server.
    if (test::onServer())
        QSKIP("file database only: the file-size limit of this process");
    start();
    openTimePage();
    addForTask("Angebot");
    focus(m_editor->DBLUEdit1);
    QTest::keyClicks(m_editor->DBLUEdit1, "Großer Eintrag");
    enterPeriod("12.01.2024", QTime(9, 0), "12.01.2024", QTime(10, 0));
    focus(m_editor->DBAdvMemo1);
    // The character takes two bytes in UTF-8, so 2000 of them need about 4000 bytes, well over the
    // 1024 bytes of growth allowed below.
    const QString remarks(2000, QChar(0x00E4)); // 4 KB as stored
    m_editor->DBAdvMemo1->setPlainText(remarks);
    QCOMPARE(m_dm->Time.value("Beschreibung").toString(), remarks);

    // The file may grow by less than the record needs.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays as copied from saved, which is what
    // allows the process to raise the soft one again afterwards.
    low.rlim_cur = static_cast<rlim_t>(QFileInfo(dbFile()).size() + 1024);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
    save();
    // Restored before any check, because a failing QCOMPARE leaves the function at once and the
    // low limit would then stay in force for the tests that follow. It covers each file the
    // process writes, not just the database.
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    QVERIFY2(m_dialogs->asked[0].text.contains("Der Datenträger ist voll, oder die zulässige Dateigröße ist erreicht. "
                                               "Es wurde nichts gespeichert."),
             qPrintable(m_dialogs->asked[0].text));
    QVERIFY(m_dialogs->asked[0].text.contains("Ihre Eingaben sind noch da."));
    // Nothing stored, no total touched, and the editor still holds the entries.
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(0));
    // NULL rather than "00:00" shows that the total was not written at all, so record and totals
    // fail together.
    QVERIFY(scalar("SELECT GesamtZeit FROM Projects WHERE Nr = 1").isNull());
    QVERIFY(scalar("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 2").isNull());
    QCOMPARE(scalar("PRAGMA integrity_check"), QVariant("ok"));
    QVERIFY(m_editor->isVisible());
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(m_dm->Time.state(), Dataset::State::Insert);
    QCOMPARE(m_editor->DBLUEdit1->text(), QString("Großer Eintrag"));
    QCOMPARE(m_dm->Time.value("Beschreibung").toString(), remarks);

    // With room again the same Save stores it.
    save();
    QVERIFY(!m_editor->isVisible());
    // Still the one message from the failed attempt; the second save asks and reports nothing.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE Bezeichnung = 'Großer Eintrag'"), QVariant(1));
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr = 1"), QVariant("01:00"));
    QCOMPARE(find<DataGrid>("TimeGrid")->model()->rowCount(), 1);
}

// ---------------------------------------------------------------- from the overview

void TestTime::addFromOverview()
{
    start();
    // Menu texts without separators and mnemonics, so the checks below compare the order of the
    // entries whatever lines are drawn between them.
    auto entries = [](QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                texts << test::withoutMnemonic(a->text());
        }
        return texts;
    };
    for (QMenu* menu : {find<QMenu>("FunktionenMenu"), find<QMenu>("PMenue_Uebersicht")}) {
        const QStringList texts = entries(menu);
        // The two entries must follow each other directly. If both were missing, indexOf() would
        // give -1 twice and the comparison 0 against -1 would fail.
        QCOMPARE(texts.indexOf("Zeiterfassung hinzufügen") + 1, texts.indexOf("Zeiterfassung öffnen"));
    }
    QVERIFY(find<QMenu>("PMenu_ToDos"));
    const QStringList tasks = entries(find<QMenu>("PMenu_ToDos"));
    QCOMPARE(tasks.indexOf("Zeiterfassung hinzufügen"), tasks.indexOf("Aufgabe löschen") + 1);

    QVERIFY(m_dm->Projekte.locate("Nr", 2));
    menuEntry(find<QMenu>("FunktionenMenu"), "Zeiterfassung hinzufügen")->trigger();
    QVERIFY(m_editor->isVisible());
    QCOMPARE(m_editor->windowTitle(), QString("Zeiterfassung zu Projekt: 'Büro Süd'"));
    QCOMPARE(m_editor->DBLookupComboBox1->count(), 1);
    QCOMPARE(m_editor->DBLookupComboBox1->itemText(0), QString("Planung"));
    // Started from a project and not from a task, so no task is preselected although there is just
    // one to choose.
    QCOMPARE(m_editor->DBLookupComboBox1->currentIndex(), -1);
    // Saved without any input: both times are still 00:00 on the same day, which gives an effort
    // of 0 and the total "00:00" below, while the untouched project 1 keeps NULL.
    save();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(m_window->activePage(), int(TTMSForm1::PageUebersicht));
    QCOMPARE(scalar("SELECT PRID FROM PRZeiten"), QVariant(2));
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr=2"), QVariant("00:00"));
    QVERIFY(scalar("SELECT GesamtZeit FROM Projects WHERE Nr=1").isNull());
}

// The class is declared in a source file, so the output of moc has to be included here, after the
// class definition.
QTEST_MAIN(TestTime)
#include "test_time.moc"
