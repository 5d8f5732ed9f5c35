// The three editors as a user works them: every bound control typed with
// key events and saved without leaving it, Cancel for each kind of change,
// a mouse click on "&Speichern" with a field whose leave check objects,
// the shortcuts while a drop-down list is open, and the windows themselves.
#include "appharness.h"
#include "data/values.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QtTest>

using namespace velmora;

// Makes the answer type storable in a QVariant, which the test table columns of this type and
// QFETCH need. The macro has to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

namespace {

// Day comes first, then month, so day(1, 3) is 1 March 2024 and day(10) is 10 January 2024. The
// result is a day number as the tables store it; a time of day is added as a fraction, as in
// day(20) + hours(8.25).
double day(int d, int m = 1, int y = 2024)
{
    return oledate::fromDate(QDate(y, m, d));
}
// Turns hours into the fraction of a day that times and efforts are stored as: hours(12) gives
// 0.5, and an effort of 56:30 is 2 + hours(8.5).
double hours(double h)
{
    return h / 24.0;
}

// Compared as a whole with the text of the date question, so line break and quotation marks have
// to match exactly.
const QString kNoDate = "Ihre Eingabe entspricht nicht einem Datum. Soll die Eingabe gelöscht werden?\n"
                        "Bei \"Nein\" erhält das Feld wieder den Fokus, bis ein korrektes Datum eingegeben wurde.";
// Longer than the 50 characters that the "Delegiert an" message names, yet present in the staff
// list. It is pasted into an INSERT between single quotes, so it must not contain an apostrophe.
const QString kLongName = "Dr. Maximiliane Alexandra Friederike von Hohenzollern-Sigmaringen"; // 65 characters

// The table and key of the row each editor edits.
QString rowOf(const QString& editor)
{
    // The result goes straight behind "FROM " in a query. Key 1 is the first row that init()
    // inserts into each table; a name other than "project" and "task" counts as the time editor.
    if (editor == "project")
        return "Projects WHERE Nr=1";
    if (editor == "task")
        return "Aufgaben WHERE Anr=1";
    return "PRZeiten WHERE ID=1";
}

} // namespace

// Qt Test pairs each slot with the "_data" slot of the same name and runs it once per table row.
// init() and cleanup() surround each of those runs, so no row may count on what an earlier one
// left behind.
class TestEditors : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typedAndSavedWithoutLeaving_data();
    void typedAndSavedWithoutLeaving();
    void cancelDiscards_data();
    void cancelDiscards();
    void saveClickLeavesTheField_data();
    void saveClickLeavesTheField();
    void shortcutsWithPopupOpen_data();
    void shortcutsWithPopupOpen();
    void longStaffNameIsNeverCut();
    void editorsAreDialogsOfTheMainWindow();
    void timeFieldsTabAndRecompute();
    void effortFollowsTyping();
    void typedAfterAClick_data();
    void typedAfterAClick();
    void completedToAnEntry_data();
    void completedToAnEntry();
    void untouchedFieldsAreNeitherWrittenNorChecked();
    void corruptStoredValuesStayAsTheyAre();
    void saveIntoRowDeletedElsewhere_data();
    void saveIntoRowDeletedElsewhere();
    void conflictKeepsTypedInput_data();
    void conflictKeepsTypedInput();
    void conflictNamesFieldsAsTheEditorDoes_data();
    void conflictNamesFieldsAsTheEditorDoes();

private:
    // Returns null when the row cannot be found or the editor does not show, so callers check the
    // result before they use it.
    EditorWindow* openEditor(const QString& editor);
    // Looks the control up by object name and returns null if the editor has none of that name.
    QWidget* control(EditorWindow* editor, const QString& name) const;
    // Focuses the control, selects what it holds and types the keys. A
    // time field takes its digits section by section, from the hours.
    void type(QWidget* widget, const QString& keys);
    // The editors come and go: the one shown is made the active window outright.
    void focus(QWidget* widget);
    // Declares the five columns that several tables share. It must run before the first newRow(),
    // because the values are matched to the columns by position.
    static void addRows();
};

// Builds the small data set whose keys, names and counts the tests rely on as literals. Changing a
// row here also means checking expected efforts, list counts and prefixes further down.
void TestEditors::init()
{
    setUp();
    beginRows();
    // Amounts are stored multiplied by 10000, so this budget is 500. The dates are whole day
    // numbers, which the default number formatting keeps exact.
    exec(QString("INSERT INTO Projects (Bezeichnung, Pojektnummer, ErledigtP, Von, Bis, Budget) "
                 "VALUES ('Anbau Nord', 'P-100', 40, %1, %2, 5000000)")
             .arg(day(10))
             .arg(day(1, 3)));
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, ADelegiert) VALUES ('Aufmaß', 1, 'Meier')");
    // Task 2 is the one found by typing "Ang" into the task box. It has no delegate, priority or
    // note, which the test for untouched nulls needs.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Angebot', 1)");
    // Stored with an effort that its times do not give: leaving a field after loading recomputes it.
    exec(QString("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Bearbeiter, VonDatum, VonUhrzeit, BisDatum, "
                 "BisUhrzeit, Aufwand) VALUES (1, 1, 'Termin', 'Meier', %1, %2, %3, %4, 1.0)")
             .arg(day(10))
             .arg(QString::number(hours(9), 'g', 17), QString::number(day(12), 'g', 17),
                  QString::number(hours(17.5), 'g', 17)));
    // Each lookup list gets one entry, the staff list two. Names such as "ruht", "Garten" and
    // "Schulz" are left out on purpose, since tests type them as entries that no list holds.
    exec("INSERT INTO Typen (Bezeichnung, zuord) VALUES ('Neubau', 1)");
    exec("INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Keller GmbH')");
    exec("INSERT INTO Kategorien (Bezeichnung) VALUES ('Bau')");
    exec("INSERT INTO Prio (Prio) VALUES ('hoch')");
    exec("INSERT INTO Status (Bezeichnung) VALUES ('offen')");
    exec("INSERT INTO HumanResources (Bezeichnung) VALUES ('Meier')");
    exec("INSERT INTO HumanResources (Bezeichnung) VALUES ('" + kLongName + "')");
    commitRows();
}

// Qt Test calls this after a failed run too, so a test may return early without tidying up.
void TestEditors::cleanup()
{
    tearDown();
}

// Brings up the page that holds the editor's table, moves to the row with key 1 and runs the edit
// command, the way a user gets there. It can be called again in one test, after the earlier editor
// was closed.
EditorWindow* TestEditors::openEditor(const QString& editor)
{
    // The main window starts only with the first call, so a test can still change the database
    // beforehand and have the program read the result.
    if (!m_window) {
        start();
        // A failed check inside start() only leaves start() itself, so the failure has to be asked
        // for here before going on with a half-started program.
        if (QTest::currentTestFailed())
            return nullptr;
    }
    if (!m_dm->Projekte.locate("Nr", 1))
        return nullptr;
    EditorWindow* window = nullptr;
    if (editor == "project") {
        runCommand("BTN_PREditClick");
        window = find<TForm3>("Form3");
    } else if (editor == "task") {
        // The menu entry is used only when the page is not showing yet, which is the case that a
        // second call in the same test meets.
        if (m_window->activePage() != TTMSForm1::PageTodos)
            menuEntry(find<QMenu>("FunktionenMenu"), "Aufgaben öffnen")->trigger();
        if (!m_dm->Aufgaben.locate("Anr", 1))
            return nullptr;
        runCommand("BTN_EditTodoClick");
        window = find<TForm5>("Form5");
    } else {
        if (m_window->activePage() != TTMSForm1::PageTime)
            menuEntry(find<QMenu>("PMenue_Uebersicht"), "Zeiterfassung öffnen")->trigger();
        if (!m_dm->Time.locate("ID", 1))
            return nullptr;
        runCommand("BTN_EditTimeClick");
        window = find<TForm6>("Form6");
    }
    // A closed editor still exists as a hidden window and would be found by name, so finding it
    // does not prove that the command opened it.
    return window && window->isVisible() ? window : nullptr;
}

QWidget* TestEditors::control(EditorWindow* editor, const QString& name) const
{
    return editor->findChild<QWidget*>(name);
}

void TestEditors::focus(QWidget* widget)
{
    // Setting the focus in a window that is not active does not make the control the application's
    // focus widget, so activation comes first and is waited for.
    QApplication::setActiveWindow(widget->window());
    QTRY_COMPARE(QApplication::activeWindow(), widget->window());
    widget->setFocus(Qt::OtherFocusReason);
    // A failed check here ends only this helper; the calling test runs on, though it is already
    // marked as failed.
    QCOMPARE(QApplication::focusWidget(), widget);
}

void TestEditors::type(QWidget* widget, const QString& keys)
{
    focus(widget);
    // Selecting the old content first makes the keys replace it rather than add to it. Time fields
    // and boxes without a text field match no branch and receive the keys as they stand.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
        combo->lineEdit()->selectAll();
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->selectAll();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        memo->selectAll();
    // The keys arrive one by one, so whatever the control does on each character, such as
    // completion or an updated effort, takes place as in real typing.
    QTest::keyClicks(widget, keys);
}

// ---------------------------------------------------------------- typed, saved with Ctrl+S in the field

void TestEditors::addRows()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("column");
    // A QVariant lets one column hold texts, scaled amounts, percentages and day numbers; the type
    // put in decides how the test compares.
    QTest::addColumn<QVariant>("stored");
}

// Each row gives the keys typed and what the named database column must hold afterwards. Some
// controls have a second row, because saving them also has to update the effort.
void TestEditors::typedAndSavedWithoutLeaving_data()
{
    addRows();
    // The typed parameters turn the literals into QString and QVariant, the exact types of the
    // columns; a bare literal streamed into a QVariant column would not match it.
    const auto row = [](const char* name, const QString& editor, const QString& control, const QString& keys,
                        const QString& column, const QVariant& stored) {
        QTest::newRow(name) << editor << control << keys << column << stored;
    };
    row("project number", "project", "PrNummer", "P-200", "Pojektnummer", "P-200");
    row("project name", "project", "PRBezeichnung", "Anbau West", "Bezeichnung", "Anbau West");
    row("type", "project", "PrTyp", "Neubau", "Typ", "Neubau");
    row("client", "project", "PrAuftraggeber", "Keller GmbH", "Auftraggeber", "Keller GmbH");
    // An entry that no list holds is saved as typed when Ctrl+S is pressed inside the field; the
    // test expects no question about adding it.
    row("category not in the list", "project", "PrKatBez", "Garten", "KatBez", "Garten");
    row("priority", "project", "PrPrio", "hoch", "PrioBez", "hoch");
    row("state", "project", "PrStatus", "ruht", "Status", "ruht");
    row("responsible", "project", "PrVerantw", "Meier", "Verantw", "Meier");
    row("project remarks", "project", "DBAdvMemo1", "Zeile eins", "Beschreibung", "Zeile eins");
    // Single-digit day and month are accepted, so this gives 5 February 2024.
    row("project start", "project", "Zeitvon", "5.2.2024", "Von", day(5, 2));
    row("project end", "project", "ZeitBis", "31.12.2024", "Bis", day(31, 12));
    row("project done on", "project", "PRErledigt", "01.03.2024", "Erledigt", day(1, 3));
    row("total effort text", "project", "PrGesamtZeit", "12:30", "GesamtZeit", "12:30");
    // German notation: the point groups thousands and the comma marks decimals. 1234.5 times 10000
    // is stored as 12345000.
    row("budget", "project", "PrBudget", "1.234,5", "Budget", qlonglong(12345000));
    row("budget used", "project", "PrbenBudget", "99,99", "benBudget", qlonglong(999900));
    row("kilometres", "project", "PrKM", "120 km", "Gesamtkm", "120 km");
    row("project percentage", "project", "PrerledigtP", "75", "ErledigtP", 75);
    // Negative amounts are allowed and scaled alike: -3 becomes -30000.
    row("flat price", "project", "PrPreis", "-3", "Pauschalpreis", qlonglong(-30000));
    row("task name", "task", "ABezeichnung", "Aufmass neu", "ABezeichnung", "Aufmass neu");
    row("task priority", "task", "APrio", "hoch", "APrioBez", "hoch");
    row("delegate", "task", "ADelegiert", "Schulz", "ADelegiert", "Schulz");
    row("note", "task", "AVermerk", "dringend", "AVermerk", "dringend");
    row("task start", "task", "AVon", "20.01.2024", "AVon", day(20));
    // A task date may carry a time: 08:15 adds 8.25 / 24 to the day number.
    row("task start with a time", "task", "AVon", "20.01.2024 08:15", "AVon", day(20) + hours(8.25));
    row("task end", "task", "ABis", "01.02.2024", "ABis", day(1, 2));
    row("follow-up", "task", "AWV", "25.01.2024", "AWV", day(25));
    row("task percentage", "task", "AerledigtP", "50", "AErledigtP", 50);
    row("task done on", "task", "AErledigt", "02.02.2024", "AErledigt", day(2, 2));
    row("task remarks", "task", "ABeschreibung", "Notiz", "ABeschreibung", "Notiz");
    row("record name", "time", "DBLUEdit1", "Termin neu", "Bezeichnung", "Termin neu");
    // "Ang" is enough to pick "Angebot", and the key of that task, 2, is what gets stored rather
    // than its name.
    row("task of the record", "time", "DBLookupComboBox1", "Ang", "AID", 2);
    row("worker", "time", "Durchgef", "Schulz", "Bearbeiter", "Schulz");
    row("from date", "time", "DatumVon", "11.01.2024", "VonDatum", day(11));
    // From 11 January 09:00 to 12 January 17:30 is one day and 8.5 hours. The effort has to be
    // recomputed although the date field was never left.
    row("from date gives the effort", "time", "DatumVon", "11.01.2024", "Aufwand", 1 + hours(8.5));
    row("to date", "time", "DatumBis", "11.01.2024", "BisDatum", day(11));
    // Moving the end to 11 January instead gives the same span, 10 January 09:00 to 11 January
    // 17:30.
    row("to date gives the effort", "time", "DatumBis", "11.01.2024", "Aufwand", 1 + hours(8.5));
    row("from time", "time", "AdvDateTimePicker1", "0800", "VonUhrzeit", hours(8));
    // Starting at 08:00 instead of 09:00 lengthens the span by an hour, from two days and 8.5
    // hours to two days and 9.5.
    row("from time gives the effort", "time", "AdvDateTimePicker1", "0800", "Aufwand", 2 + hours(9.5));
    row("to time", "time", "AdvDateTimePicker2", "1800", "BisUhrzeit", hours(18));
    // An end at 18:00 gives two days and nine hours, counted from 09:00 on 10 January.
    row("to time gives the effort", "time", "AdvDateTimePicker2", "1800", "Aufwand", 2 + hours(9));
    row("record remarks", "time", "DBAdvMemo1", "Notiz", "Beschreibung", "Notiz");
}

// Saves while the typed text is still pending in the focused control. The editor has to take that
// text over by itself, as no change of focus does it.
void TestEditors::typedAndSavedWithoutLeaving()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, keys);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    QWidget* widget = this->control(window, control);
    QVERIFY(widget);
    type(widget, keys);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);

    // value(0) gives an empty entry when nothing was asked, so the failure message can be built in
    // both cases.
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!window->isVisible());
    // The main window is disabled while an editor is open and has to be usable again once it
    // closes.
    QVERIFY(m_window->isEnabled());
    const QVariant value = scalar("SELECT " + column + " FROM " + rowOf(editor));
    // Day numbers go through text and arithmetic, so they are compared with a tolerance of 1e-9
    // days, far below a millisecond. Other values are compared as text, because the database may
    // return a different integer type than the row holds.
    if (stored.typeId() == QMetaType::Double)
        QVERIFY2(qAbs(value.toDouble() - stored.toDouble()) < 1e-9, qPrintable(value.toString()));
    else
        QCOMPARE(value.toString(), stored.toString());
}

// ---------------------------------------------------------------- Cancel

void TestEditors::cancelDiscards_data()
{
    // Shares the five columns although the test does not read "stored"; an empty QVariant fills
    // that place in each row.
    addRows();
    const auto row = [](const char* name, const QString& editor, const QString& control, const QString& keys,
                        const QString& column) {
        QTest::newRow(name) << editor << control << keys << column << QVariant();
    };
    row("text", "project", "PRBezeichnung", "Anbau West", "Bezeichnung");
    row("date", "project", "ZeitBis", "31.12.2024", "Bis");
    // This text would raise the date question if the field were checked, so the row shows that
    // Cancel skips the check.
    row("date that is no date", "project", "Zeitvon", "31.02.2024", "Von");
    row("amount", "project", "PrBudget", "1.234,5", "Budget");
    row("lookup not in the list", "project", "PrStatus", "ruht", "Status");
    row("spin box", "project", "PrerledigtP", "75", "ErledigtP");
    row("remarks", "task", "ABeschreibung", "Notiz", "ABeschreibung");
    row("task date", "task", "AVon", "20.01.2024 08:15", "AVon");
    row("delegate", "task", "ADelegiert", "Schulz", "ADelegiert");
    row("time of day", "time", "AdvDateTimePicker2", "1800", "BisUhrzeit");
    row("task box", "time", "DBLookupComboBox1", "Ang", "AID");
    row("worker", "time", "Durchgef", "Schulz", "Bearbeiter");
}

// Takes the value before the editor opens as the yardstick and cancels twice, once by key and once
// by mouse, because the two ways differ in whether the focus is still in the field.
void TestEditors::cancelDiscards()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, keys);
    QFETCH(QString, column);
    const QVariant before = scalar("SELECT " + column + " FROM " + rowOf(editor));
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    QWidget* widget = this->control(window, control);
    QVERIFY(widget);
    type(widget, keys);
    // Ctrl+B from the field, then the same through a click on "A&bbrechen"
    // after typing again: neither asks anything nor keeps the change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
    QCOMPARE(scalar("SELECT " + column + " FROM " + rowOf(editor)), before);

    window = openEditor(editor);
    QVERIFY(window);
    type(this->control(window, control), keys);
    // The button is pressed with the change still pending in the field, so this covers the way in
    // which leaving the field could bring up its question.
    QTest::mouseClick(window->AdvGlowButton1, Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QVERIFY(m_window->isEnabled());
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QCOMPARE(scalar("SELECT " + column + " FROM " + rowOf(editor)), before);
    // One state and two staff names are what init() inserted. The counts show that the cancelled
    // entries "ruht" and "Schulz" were not added to the lists.
    QCOMPARE(scalar("SELECT count(*) FROM Status"), QVariant(1));
    QCOMPARE(scalar("SELECT count(*) FROM HumanResources"), QVariant(2));
}

// ---------------------------------------------------------------- a click on "&Speichern" leaves the field

void TestEditors::saveClickLeavesTheField_data()
{
    // Each row pairs an entry that the field's leave check objects to with the user's answer, and
    // says whether the save then goes through.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("altS"); // Alt+S instead of the mouse
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("check"); // a statement that gives 1 afterwards
    const QString noDate = "31.02.2027";
    using A = Dialogs::Answer;
    // With "Nein" the editor stays open and the row still ends on 1 March 2024, the date from
    // init().
    QTest::newRow("project end no date, Nein")
        << "project"
        << "ZeitBis" << noDate << false << A::No << "Fehler" << false
        << "SELECT count(*) FROM Projects WHERE Nr=1 AND Bis=" + QString::number(day(1, 3), 'g', 17);
    // With "Ja" the typed text is dropped and the save goes on, yet the stored end is still 1
    // March 2024: deleting the bad entry does not empty the column.
    QTest::newRow("project end no date, Ja")
        << "project"
        << "ZeitBis" << noDate << false << A::Yes << "Fehler" << true
        << "SELECT count(*) FROM Projects WHERE Nr=1 AND Bis=" + QString::number(day(1, 3), 'g', 17);
    // "SELECT 1" satisfies the final check trivially; what this row tests is that Alt+S asks the
    // same question as the mouse.
    QTest::newRow("project end no date, Alt+S, Nein")
        << "project"
        << "ZeitBis" << noDate << true << A::No << "Fehler" << false << "SELECT 1";
    QTest::newRow("new state, Ja") << "project"
                                   << "PrStatus"
                                   << "Ruhend" << false << A::Yes << "Eingabe existiert nicht!" << true
                                   << "SELECT count(*) FROM Status WHERE Bezeichnung='Ruhend'";
    // "Nein" only declines the addition to the list. The project is still saved with "Ruhend" as
    // its state, which the test checks separately. The comparison in the query gives 1, or a true
    // value that converts to 1.
    QTest::newRow("new state, Nein") << "project"
                                     << "PrStatus"
                                     << "Ruhend" << false << A::No << "Eingabe existiert nicht!" << true
                                     << "SELECT count(*) = 0 FROM Status WHERE Bezeichnung='Ruhend'";
    // Unlike "Nein", "Abbrechen" stops the save as well, and the list stays unchanged.
    QTest::newRow("new state, Abbrechen") << "project"
                                          << "PrStatus"
                                          << "Ruhend" << false << A::Cancel << "Eingabe existiert nicht!" << false
                                          << "SELECT count(*) = 0 FROM Status WHERE Bezeichnung='Ruhend'";
    QTest::newRow("new state, Alt+S, Abbrechen")
        << "project"
        << "PrStatus"
        << "Ruhend" << true << A::Cancel << "Eingabe existiert nicht!" << false << "SELECT 1";
    // init() gives this task no end date, so the untouched column is null rather than an earlier
    // date.
    QTest::newRow("task end no date, Nein") << "task"
                                            << "ABis" << noDate << false << A::No << "Fehler" << false
                                            << "SELECT count(*) FROM Aufgaben WHERE Anr=1 AND ABis IS NULL";
    QTest::newRow("new delegate, Ja") << "task"
                                      << "ADelegiert"
                                      << "Schulz" << false << A::Yes << "Eingabe existiert nicht!" << true
                                      << "SELECT count(*) FROM HumanResources WHERE Bezeichnung='Schulz'";
    QTest::newRow("record end no date, Nein")
        << "time"
        << "DatumBis" << noDate << false << A::No << "Fehler" << false
        << "SELECT count(*) FROM PRZeiten WHERE ID=1 AND BisDatum=" + QString::number(day(12), 'g', 17);
}

void TestEditors::saveClickLeavesTheField()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, keys);
    QFETCH(bool, altS);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, question);
    QFETCH(bool, saved);
    QFETCH(QString, check);
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    QWidget* widget = this->control(window, control);
    QVERIFY(widget);
    type(widget, keys);
    // The answer has to be queued before the click, because the question comes up while the click
    // is being handled.
    m_dialogs->answers.push_back(answer);
    if (altS)
        QTest::keyClick(widget, Qt::Key_S, Qt::AltModifier);
    else
        QTest::mouseClick(window->AdvGlowButton2, Qt::LeftButton);

    // The field's own check asks, once; the save goes on only when the field was left.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, question);
    if (question == "Fehler")
        QCOMPARE(m_dialogs->asked[0].text, kNoDate);
    QCOMPARE(window->isVisible(), !saved);
    QCOMPARE(m_window->isEnabled(), saved);
    // A refused save has to leave the user where the problem is: the focus back in the field, the
    // button ready for another try and the stored row as it was. Only for a project is a value
    // compared; for the others the query just shows that the row exists.
    if (!saved) {
        QCOMPARE(QApplication::focusWidget(), widget);
        QVERIFY(window->AdvGlowButton2->isEnabled());
        QCOMPARE(scalar("SELECT " + QString(editor == "project" ? "Bezeichnung FROM " : "1 FROM ") + rowOf(editor)),
                 QVariant(editor == "project" ? QVariant("Anbau Nord") : QVariant(1)));
    } else if (control == "PrStatus") {
        // Holds for "Ja" and for "Nein" alike, since the answer decides only about the list and
        // not about the project's own value.
        QCOMPARE(scalar("SELECT Status FROM Projects WHERE Nr=1"), QVariant("Ruhend"));
    } else if (control == "ADelegiert") {
        QCOMPARE(scalar("SELECT ADelegiert FROM Aufgaben WHERE Anr=1"), QVariant("Schulz"));
    }
    QCOMPARE(scalar(check).toInt(), 1);
}

// ---------------------------------------------------------------- Ctrl+S, Ctrl+B with a drop-down open

void TestEditors::shortcutsWithPopupOpen_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("control");
    // The key is kept as a plain int, which needs no registered type, and is turned back into a
    // Qt::Key when it is sent.
    QTest::addColumn<int>("key");
    QTest::newRow("lookup list, Ctrl+S") << "project"
                                         << "PrTyp" << int(Qt::Key_S);
    QTest::newRow("lookup list, Ctrl+B") << "project"
                                         << "PrTyp" << int(Qt::Key_B);
    QTest::newRow("calendar, Ctrl+S") << "project"
                                      << "ZeitBis" << int(Qt::Key_S);
    QTest::newRow("calendar, Ctrl+B") << "task"
                                      << "AWV" << int(Qt::Key_B);
    QTest::newRow("worker list, Ctrl+S") << "time"
                                         << "Durchgef" << int(Qt::Key_S);
}

void TestEditors::shortcutsWithPopupOpen()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(int, key);
    const bool save = key == Qt::Key_S;
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    // A change to see whether it is kept.
    const QString nameField = editor == "project" ? "PRBezeichnung" : editor == "task" ? "ABezeichnung" : "DBLUEdit1";
    const QString nameColumn = editor == "task" ? "ABezeichnung" : "Bezeichnung";
    const QVariant before = scalar("SELECT " + nameColumn + " FROM " + rowOf(editor));
    type(this->control(window, nameField), "Neu");

    QWidget* widget = this->control(window, control);
    focus(widget);
    // A date field opens its calendar with a call of its own. All other controls in the table must
    // be combo boxes, as the cast in the other branch is not checked.
    if (auto* picker = qobject_cast<DateEdit*>(widget))
        picker->showCalendar();
    else
        qobject_cast<QComboBox*>(widget)->showPopup();
    // The popup may need some turns of the event loop to appear, and the key can be sent only once
    // it is there.
    QTRY_VERIFY(QApplication::activePopupWidget());
    // The key goes to the popup's native window, since an open popup receives the keyboard before
    // the editor does. Sending it to the editor would miss the case this test is about.
    QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key(key), Qt::ControlModifier);

    // The shortcut has to close both the list and the editor; a popup left open would go on taking
    // the input.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!window->isVisible());
    QVERIFY(m_window->isEnabled());
    QVERIFY(m_dialogs->asked.isEmpty());
    // Ctrl+S keeps "Neu"; Ctrl+B leaves the name read before the editor was opened.
    QCOMPARE(scalar("SELECT " + nameColumn + " FROM " + rowOf(editor)), save ? QVariant("Neu") : before);
}

// ---------------------------------------------------------------- "Delegiert an:" and a long staff name

void TestEditors::longStaffNameIsNeverCut()
{
    // openEditor("task") gives back the TForm5 it found or null, so the cast holds and the check
    // after it is enough.
    auto* editor = static_cast<TForm5*>(openEditor("task"));
    QVERIFY(editor);
    LookupBox* box = editor->ADelegiert;
    QVERIFY(box->items().contains(kLongName));

    // Picked from the list: taken whole, without the addition question.
    focus(box);
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // Moves the selection in the open list and confirms it with Return, which is the user's way;
    // setting the box's index directly would skip the signals of a pick.
    box->view()->setCurrentIndex(box->model()->index(box->findText(kLongName), 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QCOMPARE(box->currentText(), kLongName);
    // Leaving the box reports that the name does not fit; the focus stays.
    QVERIFY(m_dialogs->asked.size() == 1);
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    // The message has to name the field as the editor labels it and give the limit of 50
    // characters.
    QVERIFY2(m_dialogs->asked[0].text.contains("Delegiert an") && m_dialogs->asked[0].text.contains("50"),
             qPrintable(m_dialogs->asked[0].text));
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->currentText(), kLongName);

    // Saving refuses it, with the row still pending and the name as it was.
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(m_dialogs->asked[1].text.contains("nicht gespeichert"));
    QVERIFY(editor->isVisible());
    // The refused save must not end the edit, or the typed name could not be corrected and saved
    // later.
    QCOMPARE(m_dm->Aufgaben.state(), Dataset::State::Edit);
    QCOMPARE(box->currentText(), kLongName);

    // A new name too long for the field is refused before anything is added.
    box->lineEdit()->selectAll();
    // One character over the limit of 50, the smallest length that has to be refused.
    const QString typed = QString(51, 'x');
    QTest::keyClicks(box, typed);
    QCOMPARE(box->currentText(), typed);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(m_dialogs->asked.size(), 3);
    // An error and not the question about a new name, which would offer to add an entry the column
    // cannot hold.
    QCOMPARE(m_dialogs->asked[2].icon, Dialogs::Icon::Error);
    QCOMPARE(QApplication::focusWidget(), box);

    // A name that fits is saved.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, "Meier");
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!editor->isVisible());
    // Still three: the fitting name brought up no further dialog.
    QCOMPARE(m_dialogs->asked.size(), 3);
    QCOMPARE(scalar("SELECT ADelegiert FROM Aufgaben WHERE Anr=1"), QVariant("Meier"));
    // Still the two names from init(), so the refused name of 51 characters was not added to the
    // staff list.
    QCOMPARE(scalar("SELECT count(*) FROM HumanResources"), QVariant(2));
}

// ---------------------------------------------------------------- the windows

void TestEditors::editorsAreDialogsOfTheMainWindow()
{
    // All three editors run in one test, so each one must close properly before the next can open.
    for (const QString editor : {"project", "task", "time"}) {
        EditorWindow* window = openEditor(editor);
        QVERIFY2(window, qPrintable(editor));
        QCOMPARE(window->windowType(), Qt::Dialog);
        QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(window->windowHandle());
        // The transient parent is what keeps the dialog in front of the main window in the window
        // system.
        QCOMPARE(window->windowHandle()->transientParent(), m_window->windowHandle());
        // The title bar's close is "A&bbrechen".
        type(this->control(window, editor == "task"   ? "ABezeichnung"
                                   : editor == "time" ? "DBLUEdit1"
                                                      : "PRBezeichnung"),
             "Neu");
        // Closes through the native window, as the title bar does, so that the editor's own
        // handling of a close request runs.
        window->windowHandle()->close();
        QVERIFY2(!window->isVisible(), qPrintable(editor));
        QVERIFY(m_window->isEnabled());
        // The sum over the three tables is 0 only if none of them holds the typed name.
        QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Bezeichnung='Neu'").toInt() +
                     scalar("SELECT count(*) FROM Aufgaben WHERE ABezeichnung='Neu'").toInt() +
                     scalar("SELECT count(*) FROM PRZeiten WHERE Bezeichnung='Neu'").toInt(),
                 0);
        // A dataset left in edit mode would still carry the discarded change after its window has
        // gone.
        QVERIFY(!m_dm->Projekte.isEditing() && !m_dm->Aufgaben.isEditing() && !m_dm->Time.isEditing());
    }

    // The deletion window: a dialog of the main window that its title bar cannot close.
    TPRDelete* progress = find<TPRDelete>("PRDelete");
    QCOMPARE(progress->windowType(), Qt::Dialog);
    QVERIFY(!(progress->windowFlags() &
              (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint)));
    // Shown first, because a widget has no window handle until its native window has been created.
    progress->showCentred();
    QCOMPARE(progress->windowHandle()->transientParent(), m_window->windowHandle());
    // Here the request to close must be refused, so the window has to be hidden by the test itself
    // afterwards.
    progress->windowHandle()->close();
    QVERIFY(progress->isVisible());
    progress->hide();
}

// ---------------------------------------------------------------- time fields

void TestEditors::timeFieldsTabAndRecompute()
{
    auto* editor = static_cast<TForm6*>(openEditor("time"));
    QVERIFY(editor);
    QCOMPARE(editor->Label3->text(), QString("24:00")); // the effort as stored

    // Tab leaves a time field for the next control; leaving computes.
    focus(editor->AdvDateTimePicker1);
    // Leaving the field recomputes the effort although nothing was typed: 10 January 09:00 to 12
    // January 17:30 is 48 hours plus 8:30, so 56:30 replaces the stored 24:00.
    QTest::keyClick(editor->AdvDateTimePicker1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor->DatumBis);
    QCOMPARE(editor->Label3->text(), QString("56:30"));
    // With the end on 10 January both times fall on one day, and 09:00 to 17:30 gives 08:30.
    type(editor->DatumBis, "10.01.2024");
    QTest::keyClick(editor->DatumBis, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor->AdvDateTimePicker2);
    QTest::keyClick(editor->AdvDateTimePicker2, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), editor->DatumBis);

    QCOMPARE(editor->Label3->text(), QString("08:30"));

    // An end before the start is reported on every leave, not only the first.
    type(editor->AdvDateTimePicker1, "1800");
    QTest::keyClick(editor->AdvDateTimePicker1, Qt::Key_Tab);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Fehler!"));
    QCOMPARE(editor->Label3->text(), QString("00:00"));
    // Nothing was changed in this field, yet leaving it reports the wrong order again, which makes
    // the second message.
    QTest::keyClick(editor->DatumBis, Qt::Key_Tab);
    QCOMPARE(m_dialogs->asked.size(), 2);

    // Typed and saved with a click, without leaving the field.
    type(editor->AdvDateTimePicker2, "1915");
    QTest::mouseClick(editor->AdvGlowButton2, Qt::LeftButton);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(!editor->isVisible());
    QVERIFY(qAbs(scalar("SELECT Aufwand FROM PRZeiten WHERE ID=1").toDouble() - hours(1.25)) < 1e-9);
    QVERIFY(qAbs(scalar("SELECT BisUhrzeit FROM PRZeiten WHERE ID=1").toDouble() - hours(19.25)) < 1e-9);
}

// Checks the effort shown while the focus stays in the field, as opposed to the recomputing that
// happens on leaving it.
void TestEditors::effortFollowsTyping()
{
    auto* editor = static_cast<TForm6*>(openEditor("time"));
    QVERIFY(editor);
    // 10.01. 09:00 to 12.01. 17:30; each digit typed shows its effort at once.
    type(editor->AdvDateTimePicker2, "10");
    QCOMPARE(editor->Label3->text(), QString("49:30"));
    // Sent without type(), so the digits go on into the minutes section: the end becomes 10:15 and
    // the effort 49:15.
    QTest::keyClicks(editor->AdvDateTimePicker2, "15");
    QCOMPARE(editor->Label3->text(), QString("49:15"));
    // One day less with the same times takes 24 hours off, from 49:15 to 25:15.
    type(editor->DatumBis, "11.01.2024");
    QCOMPARE(editor->Label3->text(), QString("25:15"));
    QCOMPARE(QApplication::focusWidget(), editor->DatumBis);
    QVERIFY(m_dialogs->asked.isEmpty());
}

// ---------------------------------------------------------------- a time or date typed after a click

void TestEditors::typedAfterAClick_data()
{
    // Adds a sixth column to the shared five; it comes last because the values are streamed in
    // that order.
    addRows();
    QTest::addColumn<QString>("where"); // the click: start, middle or end of the text, or the end and Home
    // Makes one row for each place of the click and names it after the control and that place.
    const auto rows = [](const QString& editor, const QString& control, const QString& keys, const QString& column,
                         const QVariant& stored, const QStringList& places) {
        for (const QString& where : places)
            QTest::addRow("%s %s", qPrintable(control), qPrintable(where))
                << editor << control << keys << column << stored << where;
    };
    const QStringList all = {"start", "middle", "end", "home"};
    rows("time", "AdvDateTimePicker1", "08:15", "VonUhrzeit", hours(8.25), all);
    rows("time", "AdvDateTimePicker2", "10:30", "BisUhrzeit", hours(10.5), all);
    // Typed without the colon: from 10 January 09:00 to 12 January 10:30 is two days and 1.5
    // hours.
    rows("time", "AdvDateTimePicker2", "1030", "Aufwand", 2 + hours(1.5), {"middle"});
    rows("time", "DatumVon", "11.01.2024", "VonDatum", day(11), all);
    rows("time", "DatumBis", "11.01.2024", "BisDatum", day(11), all);
    rows("project", "Zeitvon", "05.02.2024", "Von", day(5, 2), all);
    rows("project", "ZeitBis", "31.12.2024", "Bis", day(31, 12), all);
    rows("project", "PRErledigt", "1.3.2024", "Erledigt", day(1, 3), {"start"});
    // The test stores a follow-up date with 08:30 beforehand. A click at the start followed by
    // typing gives the bare date, so the time is expected to go; after Home, as in the row below,
    // it is expected to stay.
    for (const char* field : {"AVon", "ABis", "AWV", "AErledigt"})
        rows("task", field, "20.01.2024", field, day(20), {"start"});
    // A task date that shows its time: typed over after Home, the time stays.
    rows("task", "AWV", "21.01.2024", "AWV", day(21) + hours(8.5), {"home"});
}

void TestEditors::typedAfterAClick()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, keys);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QString, where);
    // Has to come before the editor opens, since the editor shows the row as it was read then. 17
    // digits keep the half hour exact.
    exec(QString("UPDATE Aufgaben SET AWV=%1 WHERE Anr=1").arg(QString::number(day(20) + hours(8.5), 'g', 17)));
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    QWidget* widget = this->control(window, control);
    QVERIFY(widget);
    if (control == "AWV")
        QCOMPARE(static_cast<DateEdit*>(widget)->text(), QString("20.01.2024 08:30:00"));
    // The focus is elsewhere; the mouse brings it into the field.
    focus(window->AdvGlowButton2);
    // The control is either a line edit itself or a composite that holds one. The position of the
    // click is worked out in the inner line edit, because that is where the text is drawn.
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (!edit)
        edit = widget->findChild<QLineEdit*>();
    QVERIFY(edit);
    const QString text = edit->text();
    const QFontMetrics metrics(edit->font());
    // The two extra pixels stand for the small gap between the frame of a line edit and its text.
    const int left = edit->contentsRect().left() + edit->textMargins().left() + 2;
    int x = left + 1;
    // The width of the first half of the text gives the middle: for "20.01.2024" that is the width
    // of "20.01". The end is aimed a few pixels behind the last character.
    if (where == "middle")
        x = left + metrics.horizontalAdvance(text.left(text.size() / 2)) + 1;
    else if (where == "end" || where == "home")
        x = left + metrics.horizontalAdvance(text) + 4;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    // The click goes to the inner line edit, but the focus has to be reported by the control as a
    // whole.
    QCOMPARE(QApplication::focusWidget(), widget);
    if (where == "home")
        QTest::keyClick(widget, Qt::Key_Home);
    QTest::keyClicks(widget, keys);
    // Filling the last section must not jump to the next control, or the shortcut that follows
    // would be sent to a field that has been left.
    QCOMPARE(QApplication::focusWidget(), widget); // typing never moves the focus on
    QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);

    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!window->isVisible());
    const QVariant value = scalar("SELECT " + column + " FROM " + rowOf(editor));
    // 1e-6 days is less than a tenth of a second, while a lost or wrongly kept time of 08:30 would
    // differ by about 0.35.
    QVERIFY2(qAbs(value.toDouble() - stored.toDouble()) < 1e-6, qPrintable(value.toString()));
}

// ---------------------------------------------------------------- completion to an entry of the list

void TestEditors::completedToAnEntry_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("entry"); // first, middle or last of the box's list
    QTest::addColumn<QString>("other"); // typed into afterwards, which shows the record again
    // Makes three rows for each box, as the first, a middle and the last entry can behave
    // differently when the search begins at the current one.
    const auto rows = [](const QString& editor, const QString& control, const QString& column, const QString& other) {
        for (const char* entry : {"first", "middle", "last"})
            QTest::addRow("%s %s", qPrintable(control), entry) << editor << control << column << entry << other;
    };
    rows("project", "PrTyp", "Typ", "PRBezeichnung");
    rows("project", "PrAuftraggeber", "Auftraggeber", "PRBezeichnung");
    rows("project", "PrKatBez", "KatBez", "PRBezeichnung");
    rows("project", "PrPrio", "PrioBez", "PRBezeichnung");
    rows("project", "PrStatus", "Status", "PRBezeichnung");
    rows("project", "PrVerantw", "Verantw", "PRBezeichnung");
    rows("task", "APrio", "APrioBez", "ABezeichnung");
    rows("task", "ADelegiert", "ADelegiert", "ABezeichnung");
    // In the time editor the other field is a time, so it is given digits instead of a name.
    rows("time", "Durchgef", "Bearbeiter", "AdvDateTimePicker1");
    // The box stores the task's key; the column checked here is the task name that the record
    // carries along with it.
    rows("time", "DBLookupComboBox1", "ABezeichnung", "AdvDateTimePicker1");
}

void TestEditors::completedToAnEntry()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, column);
    QFETCH(QString, entry);
    QFETCH(QString, other);
    // Together with the rows from init() each list now has at least three entries, so first,
    // middle and last are different ones. They are inserted before the program starts and reads
    // the lists.
    exec("INSERT INTO Typen (Bezeichnung, zuord) VALUES ('Altbau', 1), ('Umbau', 1)");
    exec("INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Amt Nord'), ('Zoll AG')");
    exec("INSERT INTO Kategorien (Bezeichnung) VALUES ('Außen'), ('Wohnen')");
    exec("INSERT INTO Prio (Prio) VALUES ('niedrig'), ('mittel')");
    exec("INSERT INTO Status (Bezeichnung) VALUES ('ruht'), ('fertig')");
    exec("INSERT INTO HumanResources (Bezeichnung) VALUES ('Anna Berger'), ('Zoe Zander')");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Planung', 1)");
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    auto* box = qobject_cast<QComboBox*>(this->control(window, control));
    QVERIFY(box);
    QVERIFY(box->count() >= 3);
    // With three entries the middle one is index 1, with four it is index 2.
    const int index = entry == "first" ? 0 : entry == "last" ? box->count() - 1 : box->count() / 2;
    const QString target = box->itemText(index);
    // The shortest start of the entry that completes to it: no entry before
    // it begins with it (a list without a text field searches from its
    // current entry on, so there no other entry may).
    QString prefix;
    // For the task "Aufmaß" the box without a text field cannot use "A", because "Angebot" begins
    // with it too, so the prefix grows to "Au". If no shorter start is free, the whole entry is
    // typed.
    for (int n = 1; n <= target.size(); ++n) {
        prefix = target.left(n);
        bool taken = false;
        // In an editable box only the entries before the target count, since completion takes the
        // first match from the top.
        for (int i = 0; i < (box->isEditable() ? index : box->count()); ++i)
            taken = taken || (i != index && box->itemText(i).startsWith(prefix, Qt::CaseInsensitive));
        if (!taken)
            break;
    }
    focus(box);
    if (box->isEditable())
        box->lineEdit()->selectAll();
    QTest::keyClicks(box, prefix);
    QCOMPARE(box->currentText(), target);
    // Return takes the completion in an editable box and moves on; the plain list is left with
    // Tab. In both cases the focus has to have gone.
    QTest::keyClick(box, box->isEditable() ? Qt::Key_Return : Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != box);
    // Another field typed and left: the record is shown again.
    type(this->control(window, other), other.startsWith("Adv") ? "0700" : "Neu");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(box->currentText(), target);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!window->isVisible());
    QCOMPARE(scalar("SELECT " + column + " FROM " + rowOf(editor)).toString(), target);
}

// ---------------------------------------------------------------- what the user did not change

void TestEditors::untouchedFieldsAreNeitherWrittenNorChecked()
{
    // A renames the project (its client is null) while B picks a client.
    EditorWindow* window = openEditor("project");
    QVERIFY(window);
    type(control(window, "PRBezeichnung"), "Anbau Sued");
    // Runs after the editor has read the row and before it saves, which is the moment in which a
    // colleague's change can be overwritten.
    exec("UPDATE Projects SET Auftraggeber='Keller GmbH' WHERE Nr=1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!window->isVisible());
    // Joining with a null gives null, so this one comparison also shows that the client was not
    // reset.
    QCOMPARE(scalar("SELECT Bezeichnung || '/' || Auftraggeber FROM Projects WHERE Nr=1"),
             QVariant("Anbau Sued/Keller GmbH"));
    // The lookup fields that were not touched have to stay null and must not turn into empty
    // texts.
    QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=1 AND Typ IS NULL AND KatBez IS NULL AND Status IS NULL "
                    "AND PrioBez IS NULL AND Verantw IS NULL"),
             QVariant(1));

    // A task saved unchanged keeps its nulls.
    window = openEditor("task");
    QVERIFY(window);
    // openEditor() always takes task 1, so the test moves on to task 2, which has the null
    // columns, and runs the edit command again. The same window then shows that task.
    QVERIFY(m_dm->Aufgaben.locate("Anr", 2));
    runCommand("BTN_EditTodoClick");
    QTest::keyClick(control(window, "ABezeichnung"), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE Anr=2 AND APrioBez IS NULL AND ADelegiert IS NULL AND "
                    "AVermerk IS NULL"),
             QVariant(1));
}

void TestEditors::corruptStoredValuesStayAsTheyAre()
{
    // Written by another program: a task name longer than its column, an
    // infinite effort and (in a file database) a text as the budget.
    const bool file = !test::onServer();
    // SQLite reads 9e999, which is beyond the range of a double, as infinity; the server takes the
    // word as a text literal instead.
    exec(QString("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'kaputt', %1)")
             .arg(file ? "9e999" : "'Infinity'"));
    if (file) {
        // A connection of its own plays the other program. The block ends its life before the
        // editors open.
        Database tool("tool");
        tool.open(dbFile());
        // Holds for this connection only and lets in the overlong name and the text in an amount
        // column, which the table's checks would refuse.
        tool.exec("PRAGMA ignore_check_constraints = ON");
        tool.exec("UPDATE Aufgaben SET ABezeichnung='" + QString(10000, 'x') + "' WHERE Anr=1");
        tool.exec("UPDATE Projects SET Budget='viel' WHERE Nr=1");
    }

    // The time record of that task saves; the totals leave the infinite effort out.
    auto* time = static_cast<TForm6*>(openEditor("time"));
    QVERIFY(time);
    type(time->DBLUEdit1, "Termin 2");
    QTest::keyClick(time->DBLUEdit1, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(!time->isVisible());
    if (file) {
        const QString copied = scalar("SELECT ABezeichnung FROM PRZeiten WHERE ID=1").toString();
        // The task name is copied into the time record and has to fit there: of the 10000
        // characters 254 remain, followed by an ellipsis as the 255th.
        QCOMPARE(copied.size(), 255);
        QVERIFY(copied.endsWith(QChar(0x2026)));
    }
    // Only the finite effort of record 1 is counted, so the total is 1.0, shown as 24:00 for the
    // project. Adding the infinite one would make the sum infinite.
    QVERIFY(qAbs(scalar("SELECT AGesamtZeit FROM Aufgaben WHERE Anr=1").toDouble() - 1.0) < 1e-9);
    QCOMPARE(scalar("SELECT GesamtZeit FROM Projects WHERE Nr=1"), QVariant("24:00"));
    // openEditor() would go to record 1, so the damaged record is looked up and opened by hand.
    // The window object from before is used again.
    QVERIFY(m_dm->Time.locate("Bezeichnung", "kaputt"));
    runCommand("BTN_EditTimeClick");
    QCOMPARE(time->Label3->text(), QString("nicht lesbar"));
    time->AdvGlowButton1->click();
    QVERIFY(!time->isVisible());

    if (!file)
        return;
    // The budget shows as what it is, not as 0, and stays as stored.
    auto* project = static_cast<TForm3*>(openEditor("project"));
    QVERIFY(project);
    QCOMPARE(project->PrBudget->text(), QString("viel"));
    // The field marks a value it could not read, so that the text shown is not taken for a valid
    // amount.
    QVERIFY(project->PrBudget->property("invalid").toBool());
    type(project->PRBezeichnung, "Anbau Sued");
    QTest::keyClick(project->PRBezeichnung, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    // Saving another field leaves the unreadable budget alone instead of replacing it with 0 or
    // null.
    QCOMPARE(scalar("SELECT Budget FROM Projects WHERE Nr=1"), QVariant("viel"));
    QCOMPARE(m_dm->Projekte.displayText("Budget"), QString("(nicht lesbar)"));
}

// ---------------------------------------------------------------- a project or task deleted meanwhile

void TestEditors::saveIntoRowDeletedElsewhere_data()
{
    // Each row names what is being edited, the statement that removes the project or task it
    // belongs to, and how the message begins.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("count"); // rows that must not be there afterwards
    const QString project = "Das Projekt wurde inzwischen an einem anderen Arbeitsplatz gelöscht.";
    QTest::newRow("time record of a deleted project") << "new time"
                                                      << "DELETE FROM Projects WHERE Nr=1" << project
                                                      << "SELECT count(*) FROM PRZeiten WHERE PRID=1 "
                                                         "AND Bezeichnung='Neu'";
    QTest::newRow("task of a deleted project")
        << "new task"
        << "DELETE FROM Projects WHERE Nr=1" << project << "SELECT count(*) FROM Aufgaben WHERE ABezeichnung='Neu'";
    // Here the time record itself exists already and only its task disappears. Its old name stays
    // stored, so no row may be called "Neu".
    QTest::newRow("time record of a deleted task")
        << "time"
        << "DELETE FROM Aufgaben WHERE Anr=1"
        << "Die gewählte Aufgabe wurde inzwischen an einem anderen Arbeitsplatz gelöscht."
        << "SELECT count(*) FROM PRZeiten WHERE Bezeichnung='Neu'";
}

void TestEditors::saveIntoRowDeletedElsewhere()
{
    QFETCH(QString, editor);
    QFETCH(QString, deleted);
    QFETCH(QString, message);
    QFETCH(QString, count);
    EditorWindow* window = nullptr;
    QLineEdit* name = nullptr;
    // The add commands need the right page and project. Opening the editor brings both about, and
    // Ctrl+B closes it again before the new record is begun.
    if (editor == "new time") {
        QVERIFY(openEditor("time"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        runCommand("BTN_AddTimeClick");
        window = find<TForm6>("Form6");
        name = find<TForm6>("Form6")->DBLUEdit1;
    } else if (editor == "new task") {
        QVERIFY(openEditor("task"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        runCommand("BTN_AddTodoClick");
        window = find<TForm5>("Form5");
        name = find<TForm5>("Form5")->ABezeichnung;
    } else {
        window = openEditor("time");
        name = find<TForm6>("Form6")->DBLUEdit1;
    }
    QVERIFY(window && window->isVisible());
    type(name, "Neu");
    // The deletion falls between typing and saving, so the editor cannot have noticed it when it
    // was opened.
    exec(deleted);
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY2(m_dialogs->asked[0].text.startsWith(message), qPrintable(m_dialogs->asked[0].text));
    QVERIFY(m_dialogs->asked[0].text.contains("Ihre Eingaben sind noch da."));
    // The failed save keeps the window and the typed name, so the message's promise that the
    // entries are still there holds.
    QVERIFY(window->isVisible());
    QCOMPARE(name->text(), QString("Neu"));
    QCOMPARE(scalar(count), QVariant(0));
}

// ---------------------------------------------------------------- a conflict

void TestEditors::conflictKeepsTypedInput_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("stored"); // Bezeichnung afterwards
    // With "Abbrechen" nothing has been written yet, so at that point the colleague's name is
    // still the one stored.
    QTest::newRow("Ja saves the entries") << Dialogs::Answer::Yes << "Anbau Sued";
    QTest::newRow("Nein discards them") << Dialogs::Answer::No << "Anbau Ost";
    QTest::newRow("Abbrechen goes on editing") << Dialogs::Answer::Cancel << "Anbau Ost";
}

// Two fields are typed and a colleague changes three, with only the name touched by both. That
// separates a real clash from changes that can simply be brought together.
void TestEditors::conflictKeepsTypedInput()
{
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, stored);
    auto* editor = static_cast<TForm3*>(openEditor("project"));
    QVERIFY(editor);
    type(editor->PRBezeichnung, "Anbau Sued");
    type(editor->PrKM, "80 km");
    // Meanwhile a colleague renames the project and changes its state and end.
    exec(QString("UPDATE Projects SET Bezeichnung='Anbau Ost', Status='ruht', Bis=%1 WHERE Nr=1").arg(day(1, 4)));
    // The answer is in place before the save, which brings up the question while the key is being
    // handled.
    m_dialogs->answers = {answer};
    QTest::keyClick(editor->PrKM, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(m_dialogs->asked.size(), 1);
    const auto& asked = m_dialogs->asked[0];
    QCOMPARE(asked.title, QString("Datensatz geändert"));
    QCOMPARE(asked.buttons, Dialogs::Buttons::YesNoCancel);
    // Which fields the colleague changed: as read, as stored now, as typed.
    for (const char* part :
         {"<tr><td>Projektbezeichnung</td><td>Anbau Nord</td><td>Anbau Ost</td><td><b>Anbau Sued</b></td>",
          "<tr><td>Status</td><td><i>(leer)</i></td><td>ruht</td><td><i>nicht geändert</i></td>",
          "<tr><td>Zeitraum bis</td><td>01.03.2024</td><td>01.04.2024</td>"})
        QVERIFY2(asked.text.contains(part), qPrintable(asked.text));
    QVERIFY(!asked.text.contains("Gesamtkm"));

    QCOMPARE(scalar("SELECT Bezeichnung FROM Projects WHERE Nr=1"), QVariant(stored));
    if (answer == Dialogs::Answer::Yes) {
        QVERIFY(!editor->isVisible());
        // The colleague's other changes stay.
        QCOMPARE(scalar("SELECT Status || '/' || Gesamtkm FROM Projects WHERE Nr=1"), QVariant("ruht/80 km"));
        QCOMPARE(scalar("SELECT Bis FROM Projects WHERE Nr=1").toDouble(), day(1, 4));
        return;
    }
    if (answer == Dialogs::Answer::No) {
        QVERIFY(!editor->isVisible());
        // "Nein" drops all typed entries, including the kilometres that nobody else had touched.
        QVERIFY(scalar("SELECT Gesamtkm FROM Projects WHERE Nr=1").isNull());
        return;
    }
    // Still editing: the typed entries, and the colleague's state and end.
    QVERIFY(editor->isVisible());
    // After "Abbrechen" the editor goes on from the colleague's row with the typed entries laid
    // over it.
    QCOMPARE(editor->PRBezeichnung->text(), QString("Anbau Sued"));
    QCOMPARE(editor->PrKM->text(), QString("80 km"));
    QCOMPARE(editor->PrStatus->currentText(), QString("ruht"));
    QCOMPARE(editor->ZeitBis->text(), QString("01.04.2024"));
    // The second save goes through without another question, because the editor now compares with
    // the row as the colleague left it.
    QTest::keyClick(editor->PrKM, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY(!editor->isVisible());
    QCOMPARE(scalar("SELECT Bezeichnung || '/' || Status || '/' || Gesamtkm FROM Projects WHERE Nr=1"),
             QVariant("Anbau Sued/ruht/80 km"));
    QCOMPARE(scalar("SELECT Bis FROM Projects WHERE Nr=1").toDouble(), day(1, 4));
}

// Covers the labels in the question: each must be the one the editor shows beside the field and
// not the column's name.
void TestEditors::conflictNamesFieldsAsTheEditorDoes_data()
{
    QTest::addColumn<QString>("editor");
    // These statements have no WHERE and change all rows of the table, which includes the one
    // being edited.
    QTest::addColumn<QString>("colleague");  // what a colleague saves meanwhile, the name too
    QTest::addColumn<QStringList>("fields"); // the first cell of each row of the question
    QTest::newRow("project") << "project"
                             << "UPDATE Projects SET Bezeichnung = 'Ost', Pojektnummer = 'P-200', ErledigtP = 60, "
                                "Gesamtkm = '5'"
                             << QStringList{"Projektbezeichnung", "Projektnummer", "Kilometer Gesamt", "Erledigt"};
    // The expected order differs from that in the UPDATE: "Delegiert an" comes second although its
    // column is set last.
    QTest::newRow("task") << "task"
                          << "UPDATE Aufgaben SET ABezeichnung = 'Ost', AVermerk = 'dringend', AErledigtP = 50, "
                             "ADelegiert = 'Kurz'"
                          << QStringList{"Bezeichnung", "Delegiert an", "Vermerk", "Erledigt"};
    QTest::newRow("time") << "time"
                          << "UPDATE PRZeiten SET Bezeichnung = 'Ost', Bearbeiter = 'Kurz', VonUhrzeit = 0.5, "
                             "ABezeichnung = 'x'"
                          << QStringList{"Bezeichnung", "Durchgeführt von", "Von (Uhrzeit)", "Zur Aufgabe"};
}

void TestEditors::conflictNamesFieldsAsTheEditorDoes()
{
    QFETCH(QString, editor);
    QFETCH(QString, colleague);
    QFETCH(QStringList, fields);
    EditorWindow* window = openEditor(editor);
    QVERIFY(window);
    auto* name = editor == "project" ? static_cast<TForm3*>(window)->PRBezeichnung
                 : editor == "task"  ? static_cast<TForm5*>(window)->ABezeichnung
                                     : static_cast<TForm6*>(window)->DBLUEdit1;
    type(name, "Neu");
    exec(colleague);
    m_dialogs->answers = {Dialogs::Answer::Cancel};
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Datensatz geändert"));
    // Catches the text of the first cell in each table row, which is the field's label; a label
    // may not contain markup of its own.
    static const QRegularExpression firstCell("<tr><td>([^<]*)</td>");
    QStringList shown;
    for (auto match = firstCell.globalMatch(m_dialogs->asked[0].text); match.hasNext();)
        shown << match.next().captured(1);
    // Comparing the whole lists checks the order too, and shows that no field is missing or listed
    // twice.
    QCOMPARE(shown, fields);
    // The answer "Abbrechen" leaves the editor open with a pending change, so it is cancelled here
    // before cleanup.
    window->AdvGlowButton1->click();
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestEditors)
#include "test_editors.moc"
