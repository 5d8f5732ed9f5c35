/*
 * Qt Test suite that drives the lookup box and the master table editor with simulated keys against
 * a freshly filled database. Before each test the database is created, filled and opened through a
 * data module, and dialogs are replaced by a script that hands out queued answers and records what
 * was asked. A test then builds a box in a small window or a TForm11, sends keys to it, and
 * compares the widgets, the dataset state and the stored rows. Answers must be queued before the
 * key that raises the question, because the dialog is answered while that key is still being
 * handled.
 */
#include "data/tdm.h"
#include "masterdata/lookupfield.h"
#include "masterdata/masterseditor.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace velmora;

// Makes the enum known to the meta type system, so that test data columns can carry it from
// addColumn to QFETCH.
Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

class TestMasterdata : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listLoading();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once
    // per row, so the two names must stay in step.
    void exitCheck_data();
    void exitCheck();
    void refusedAdditionIsReported();
    void typeAheadKeepsTypedCase();

    void editorSwitchesField();
    void escapeDropsEditsThenCloses();
    void editorAddsAndRenames();
    void editorDeletes_data();
    void editorDeletes();
    void editorRefusesTooLongName();

private:
    void exec(const QString& sql);
    QStringList column(const QString& sql);
    // A window holding the box and a line edit after it, shown and active.
    LookupBox* showBox(const LookupConfig& config);
    void showEditor(TForm11& form);
    void type(const QString& text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QStringList gridTexts(const TForm11& form) const;

    // The members below build on each other from top to bottom: the data module has a database of
    // the environment open, and the box in the window works on datasets of the data module.
    // Reverse destruction order therefore matches the order used in cleanup().
    std::unique_ptr<test::TestEnvironment> m_env;
    // Not owned here. Tests push into answers and read asked, which holds the dialogs in the order
    // they appeared.
    test::ScriptedDialogs* m_dialogs = nullptr;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, so it is valid only from showBox() until the window is reset. It is the
    // widget that should get the focus when the box lets it go.
    QLineEdit* m_next = nullptr;
};

// Runs before each test function and before each data row, so a row that adds or deletes names
// cannot influence the next one.
void TestMasterdata::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    m_dialogs = &test::ScriptedDialogs::install();
    const QString file = m_env->createDatabase();
    m_dm = std::make_unique<Tdm>(m_env->path() + "/");
    m_dm->ADOConnection1.open(file);
    // The rows contain the cases the tests rely on: names flagged as deleted, an empty and a NULL
    // name, spellings that differ only in letter case, and one with a trailing blank. Insertion
    // order matters too, since expected lists are written in that order. A changed row here
    // usually means changed expectations in several tests.
    const QStringList fill = {
        "INSERT INTO Typen (zuord, Bezeichnung) VALUES (1, 'Planung')",
        "INSERT INTO Typen (zuord, Bezeichnung) VALUES (2, 'Intern')",
        "INSERT INTO Typen (zuord, Bezeichnung) VALUES (NULL, 'Ohne Zuordnung')",
        "INSERT INTO Typen (zuord, Bezeichnung, del) VALUES (1, 'Alt', true)",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Keller GmbH')",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Adler AG')",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('keller gmbh')",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('')",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES (NULL)",
        "INSERT INTO Auftraggeber (Bezeichnung, del) VALUES ('Gelöscht AG', true)",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('KELLER GMBH ')",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Zander')",
        "INSERT INTO Kategorien (Bezeichnung) VALUES ('Bau')",
        "INSERT INTO Kategorien (Bezeichnung) VALUES ('Garten')",
        "INSERT INTO Kategorien (Bezeichnung, del) VALUES ('Weg', true)",
        "INSERT INTO Prio (Prio) VALUES ('hoch')",
        "INSERT INTO Prio (Prio) VALUES ('niedrig')",
        "INSERT INTO Prio (Prio, del) VALUES ('egal', true)",
        "INSERT INTO Status (Bezeichnung) VALUES ('offen')",
        "INSERT INTO Status (Bezeichnung) VALUES ('ruht')",
        "INSERT INTO HumanResources (Bezeichnung) VALUES ('Anna Berger')",
        "INSERT INTO HumanResources (Bezeichnung, del) VALUES ('Ehemalig', true)",
        "INSERT INTO Projects (Bezeichnung, Auftraggeber) VALUES ('Anbau', 'Adler AG')",
        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)",
    };
    // The fill is committed before the master datasets are opened below, so they read the complete
    // tables.
    Transaction rows(m_dm->ADOConnection1);
    for (const QString& sql : fill)
        exec(sql);
    rows.commit();
    for (Dataset* master : m_dm->masterDatasets())
        master->open();
}

void TestMasterdata::cleanup()
{
    // The window goes first because its box refers to datasets of the data module. The data module
    // goes before the environment because it still has the environment's database open.
    m_window.reset();
    m_dm.reset();
    m_env.reset();
}

void TestMasterdata::exec(const QString& sql)
{
    m_dm->ADOConnection1.exec(sql);
}

// Reads the first result column straight from the database, past the datasets, so it shows what
// was really stored and includes rows flagged as deleted unless the statement filters them. NULL
// comes back as an empty string.
QStringList TestMasterdata::column(const QString& sql)
{
    QStringList values;
    for (const QVariantList& row : m_dm->ADOConnection1.select(sql))
        values << row.value(0).toString();
    return values;
}

LookupBox* TestMasterdata::showBox(const LookupConfig& config)
{
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    auto* box = new LookupBox(config, m_window.get());
    // Created after the box, which makes it the next widget in the tab order. Tab in the box
    // therefore lands here.
    m_next = new QLineEdit(m_window.get());
    layout->addWidget(box);
    layout->addWidget(m_next);
    m_window->show();
    // Qt reports a focus widget only for an active window, and the focus checks in the tests
    // depend on that.
    QApplication::setActiveWindow(m_window.get());
    // QVERIFY returns without a value and cannot be used in a function that has a result, so a
    // window that stays inactive is reported as a warning.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the test window did not become active");
    // The check under test runs when the focus leaves the box, so the box has to have it first.
    box->setFocus(Qt::OtherFocusReason);
    return box;
}

// The form must be active before type() or key() is used, since both send to the application's
// focus widget.
void TestMasterdata::showEditor(TForm11& form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Looks up the focus widget again for each character. With "in Arbeit" the "i" goes to the grid
// and the "n" already goes to the cell editor that the "i" opened.
void TestMasterdata::type(const QString& text)
{
    // The first key opens a cell editor, which then has the focus.
    for (const QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

// Sends to whatever has the focus at that moment, so the same key may reach the grid, an open cell
// editor or the choice list. Tests set the focus first where that matters.
void TestMasterdata::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Reads the first column from the grid's model, not from the database, so text that is typed but
// not yet saved shows up as well.
QStringList TestMasterdata::gridTexts(const TForm11& form) const
{
    QStringList texts;
    const QAbstractItemModel* model = form.DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, 0).data().toString();
    return texts;
}

// Each non-empty name once, letter case folded with the first spelling kept,
// in the dataset's order; deleted rows are not in the dataset; the master's
// current row and the record stay as they were.
void TestMasterdata::listLoading()
{
    m_dm->Projekte.open();
    Dataset& master = m_dm->Auftraggeber;
    // Record numbers start at 0, so this is the third row, "keller gmbh". Loading has to step over
    // the rows, and a position other than the first shows that it is put back.
    master.moveTo(2);
    LookupBox box(projectClientLookup(*m_dm));
    // The text comes from the project record and is there before any list has been loaded.
    QCOMPARE(box.currentText(), QString("Adler AG"));

    box.loadList();

    // "keller gmbh" folds into "Keller GmbH", while "KELLER GMBH " stays because its trailing
    // blank makes it a different name. The empty, NULL and deleted entries are absent.
    QCOMPARE(box.items(), QStringList({"Keller GmbH", "Adler AG", "KELLER GMBH ", "Zander"}));
    QCOMPARE(master.recNo(), 2);
    QCOMPARE(box.currentText(), QString("Adler AG"));
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Browse);

    // A reload replaces the list entirely.
    exec("DELETE FROM Auftraggeber WHERE Bezeichnung = 'Zander'");
    // The row was deleted by SQL behind the dataset's back, so the dataset must be reopened before
    // the box can load the new state.
    master.close();
    master.open();
    box.loadList();
    QCOMPARE(box.items(), QStringList({"Keller GmbH", "Adler AG", "KELLER GMBH "}));
}

void TestMasterdata::exitCheck_data()
{
    QTest::addColumn<QString>("lookup"); // which of the configured fields
    QTest::addColumn<QString>("stored"); // the record's name before
    QTest::addColumn<QString>("text");   // the box's text when the focus leaves
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("tableAfter"); // the master table's names afterwards
    QTest::addColumn<QStringList>("listAfter");  // the list loaded again afterwards

    // Table and list expectations differ by "Alt", which is flagged as deleted: it is still in the
    // table but is not offered in the list.
    const QStringList types = {"Planung", "Intern", "Ohne Zuordnung", "Alt"};
    const QStringList typeList = {"Planung", "Intern", "Ohne Zuordnung"};
    const auto yes = Dialogs::Answer::Yes;

    QTest::newRow("empty") << "typ"
                           << ""
                           << "" << yes << false << types << typeList;
    QTest::newRow("exact") << "typ"
                           << ""
                           << "Intern" << yes << false << types << typeList;
    QTest::newRow("case variant, no") << "typ"
                                      << ""
                                      << "intern" << Dialogs::Answer::No << true << types << typeList;
    QTest::newRow("unknown, cancel") << "typ"
                                     << ""
                                     << "Neubau" << Dialogs::Answer::Cancel << true << types << typeList;
    // The text equals the stored name, so the record is never edited, yet leaving the box still
    // asks. What counts is whether the name is in the list, not whether it was changed.
    QTest::newRow("stored name missing from the table")
        << "typ"
        << "Altname"
        << "Altname" << Dialogs::Answer::No << true << types << typeList;
    // The type statement keeps only zuord 1 from now on, deleted rows included:
    // "Intern" (2) and "Ohne Zuordnung" (none) drop out, "Alt" comes in, and
    // of the two spellings of Planung the first one stays.
    QTest::newRow("case variant, yes narrows types")
        << "typ"
        << ""
        << "planung" << yes << true << (types + QStringList{"planung"}) << QStringList{"Planung", "Alt"};
    // Quote characters have to reach the table unchanged, which would fail if the name were pasted
    // into an SQL string as it is.
    QTest::newRow("apostrophe and quotes")
        << "prio"
        << ""
        << "Chef's \"dringend\"" << yes << true << QStringList{"hoch", "niedrig", "egal", "Chef's \"dringend\""}
        << QStringList{"hoch", "niedrig", "Chef's \"dringend\""};
    QTest::newRow("delegate") << "delegiert"
                              << ""
                              << "Bernd O'Neil" << yes << true << QStringList{"Anna Berger", "Ehemalig", "Bernd O'Neil"}
                              << QStringList{"Anna Berger", "Bernd O'Neil"};
}

void TestMasterdata::exitCheck()
{
    QFETCH(QString, lookup);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, tableAfter);
    QFETCH(QStringList, listAfter);

    struct Case {
        LookupConfig config;
        QString table;
        QString column;
    };
    // Each name used in the "lookup" column needs an entry here. For an unknown name value()
    // returns a default Case, whose record is dereferenced right below.
    const QMap<QString, Case> cases = {
        {"typ", {projectTypeLookup(*m_dm), "Typen", "Bezeichnung"}},
        {"prio", {projectPriorityLookup(*m_dm), "Prio", "Prio"}},
        {"delegiert", {taskDelegateLookup(*m_dm), "HumanResources", "Bezeichnung"}},
    };
    const Case c = cases.value(lookup);
    Dataset& record = *c.config.record;
    record.open();
    // The stored name is posted before the box exists. The record is then out of editing, and
    // isEditing() further down reports only what the box did.
    if (!stored.isEmpty()) {
        record.edit();
        record.setValue(c.config.nameField, stored);
        record.post();
    }

    LookupBox* box = showBox(c.config);
    box->loadList();
    // Taken after loading, as the base for checking that an accepted name is appended.
    const QStringList listBefore = box->items();
    QCOMPARE(box->currentText(), stored);
    // Skipped for equal texts so that the record stays untouched in those rows.
    if (text != stored)
        box->setEditText(text);
    // The box writes its text to the record as it changes, before the focus leaves.
    QCOMPARE(record.value(c.config.nameField).toString(), text);

    // Queued in rows without a question too, where it simply stays unused; the count of asked
    // dialogs tells the cases apart.
    m_dialogs->answers.push_back(answer);
    QTest::keyClick(box, Qt::Key_Tab);

    QCOMPARE(m_dialogs->asked.size(), asked ? 1 : 0);
    if (asked) {
        const test::AskedDialog& d = m_dialogs->asked.first();
        QCOMPARE(d.title, QString("Eingabe existiert nicht!"));
        QCOMPARE(d.text, QString("Ihre Eingabe existiert noch nicht in der Auswahl. "
                                 "Soll Ihre Eingabe hinzugefügt werden?"));
        QCOMPARE(d.icon, Dialogs::Icon::Question);
        QCOMPARE(d.buttons, Dialogs::Buttons::YesNoCancel);
    }
    const bool added = asked && answer == Dialogs::Answer::Yes;
    const bool cancelled = asked && answer == Dialogs::Answer::Cancel;
    // Only Cancel holds the focus in the box. Yes and No both let it move on.
    QCOMPARE(QApplication::focusWidget(), cancelled ? static_cast<QWidget*>(box) : m_next);
    // An accepted name is appended to the loaded list at once, without a reload. For "planung" the
    // list is now Planung, Intern, Ohne Zuordnung, planung, and only the loadList() at the end
    // turns it into Planung, Alt.
    QCOMPARE(box->items(), added ? listBefore + QStringList{text} : listBefore);
    QCOMPARE(record.value(c.config.nameField).toString(), text); // kept in every outcome
    QCOMPARE(record.isEditing(), text != stored);                // neither posted nor cancelled

    const TableInfo* table = m_dm->ADOConnection1.table(c.table);
    QVERIFY(table);
    // The key column has a different name from table to table, so it is taken from the table
    // description. Sorting by it gives the order of insertion.
    QCOMPARE(
        column(QString("SELECT %1 FROM %2 ORDER BY %3").arg(c.column, c.table, table->columns[table->keyColumn].name)),
        tableAfter);
    if (added) {
        QCOMPARE(c.config.master->value(c.column).toString(), text); // the new row is current
        // Only Typen has zuord, so the other tables select a literal NULL in its place. The name
        // is bound as a parameter because of the quotes in some rows. Exactly one hit also needs a
        // case-sensitive comparison, as "Planung" stands beside "planung".
        const QVector<QVariantList> rows = m_dm->ADOConnection1.select(
            QString("SELECT del, %1 FROM %2 WHERE %3 = ?").arg(lookup == "typ" ? "zuord" : "NULL", c.table, c.column),
            {text});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), 0);
        // A type added from the project field must get zuord 1, the value that the narrowed type
        // list keeps.
        if (lookup == "typ")
            QCOMPARE(rows[0][1].toInt(), 1);
    }

    box->loadList();
    QCOMPARE(box->items(), listAfter);
}

// The database refuses the new master row: the general error report shows
// it, no half-written row stays in the master dataset, the name stays in
// the record and in the list.
void TestMasterdata::refusedAdditionIsReported()
{
    // Makes the database itself reject inserts into Status, so the failure arises while the new
    // row is being saved, after the question was answered with Yes.
    test::refuseChanges(m_dm->ADOConnection1, "INSERT", "Status", "gesperrt");
    m_dm->Projekte.open();
    LookupBox* box = showBox(projectStatusLookup(*m_dm));
    box->loadList();
    box->setEditText("neu");
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    QTest::keyClick(box, Qt::Key_Tab);

    // First the question whether to add the name, then the error report, which needs no queued
    // answer.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dialogs->asked.last().icon, Dialogs::Icon::Error);
    QVERIFY2(m_dialogs->asked.last().text.contains("gesperrt"), qPrintable(m_dialogs->asked.last().text));
    QCOMPARE(m_dm->Status.state(), Dataset::State::Browse);
    // Still "offen" and "ruht": the row begun for "neu" has been removed from the dataset again.
    QCOMPARE(m_dm->Status.recordCount(), 2);
    QCOMPARE(box->items(), QStringList({"offen", "ruht", "neu"}));
    QCOMPARE(m_dm->Projekte.value("Status").toString(), QString("neu"));
}

// Completion keeps the typed characters as typed and selects the completed
// rest; Backspace and Delete complete nothing; the case variant it produces
// raises the question, an entry taken from the list does not.
void TestMasterdata::typeAheadKeepsTypedCase()
{
    m_dm->Projekte.open();
    LookupBox* box = showBox(projectTypeLookup(*m_dm));
    box->loadList();

    // "pl" matches "Planung" regardless of case. The box keeps "pl" and appends the rest of the
    // entry, "anung", as a selection.
    QTest::keyClicks(box, "pl");
    QCOMPARE(box->currentText(), QString("planung"));
    QCOMPARE(box->lineEdit()->selectedText(), QString("anung"));
    QCOMPARE(m_dm->Projekte.value("Typ").toString(), QString("planung"));

    // The completed rest is selected, so Backspace removes just "anung" and leaves "pl".
    // Completing again at this point would make the text impossible to shorten.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->currentText(), QString("pl"));
    QTest::keyClicks(box, "a");
    QCOMPARE(box->currentText(), QString("planung"));
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->currentText(), QString("pla"));
    // The typed "N" replaces nothing that was completed, as Delete has removed "nung". "plaN" is
    // then completed with "ung", so capitals can end up inside the word.
    QTest::keyClicks(box, "N");
    QCOMPARE(box->currentText(), QString("plaNung"));
    QCOMPARE(m_dm->Projekte.value("Typ").toString(), QString("plaNung"));

    m_dialogs->answers.push_back(Dialogs::Answer::No);
    QTest::keyClick(box, Qt::Key_Return); // Enter goes on as Tab does
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(QApplication::focusWidget(), m_next);

    box->setFocus(Qt::OtherFocusReason);
    box->showPopup();
    QVERIFY(box->view()->isVisible());
    // Moves only the popup's highlight. The box and the record take the entry with the Return sent
    // to the view.
    box->view()->setCurrentIndex(box->model()->index(box->findText("Intern"), 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QVERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QString("Intern"));
    QCOMPARE(m_dm->Projekte.value("Typ").toString(), QString("Intern"));
    // Choosing from the popup also moves the focus on, so the exit check has run here, and the
    // unchanged count below shows it stayed silent.
    QCOMPARE(QApplication::focusWidget(), m_next);
    QCOMPARE(m_dialogs->asked.size(), 1);
}

void TestMasterdata::editorSwitchesField()
{
    TForm11 form(*m_dm);
    showEditor(form);
    QCOMPARE(form.windowTitle(), QString("Stammtabellen bearbeiten"));
    // A new form starts with no table chosen and therefore an empty grid.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 0);

    // Choosing an entry puts the grid on another master table. The header shows the field name,
    // which is "Prio" here and "Bezeichnung" for Kategorien.
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Prioritäten"));
    QCOMPARE(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QString("Prio"));
    QCOMPARE(gridTexts(form), QStringList({"hoch", "niedrig"}));
    QCOMPARE(form.DBGrid1->columnWidth(0), 310);

    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Kategorien"));
    QCOMPARE(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QString("Bezeichnung"));
    QCOMPARE(gridTexts(form), QStringList({"Bau", "Garten"}));

    // Closed and opened again, the choice stays.
    form.Button1->click();
    QVERIFY(!form.isVisible());
    // The button only hid the form. The same object is shown again, which is why its choice can
    // survive.
    showEditor(form);
    QCOMPARE(form.ComboBox1->currentText(), QString("Kategorien"));
    QCOMPARE(gridTexts(form), QStringList({"Bau", "Garten"}));
    QVERIFY(m_dialogs->asked.isEmpty());
}

// Esc drops the changes of a row being edited, from the grid and from the
// choice list alike, and leaves the dialog open; with nothing being edited
// it closes the dialog.
void TestMasterdata::escapeDropsEditsThenCloses()
{
    TForm11 form(*m_dm);
    showEditor(form);
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Projektstatus"));
    form.DBGrid1->setFocus();
    type("x");
    key(Qt::Key_Escape); // closes the cell editor, dropping its text
    QVERIFY(form.isVisible());
    // This time the focus leaves the cell while its editor is open, so the text is handed on to
    // the row instead of being dropped.
    type("y");
    form.ComboBox1->setFocus();
    // Either sign will do: the dataset is already in editing, or the grid shows the typed text.
    // Without this check the next Esc might have nothing to drop.
    QVERIFY(m_dm->Status.isEditing() || form.DBGrid1->model()->index(0, 0).data().toString() == "y");
    // The choice list has the focus now, so this Esc is handled there and must still cancel the
    // row instead of closing the form.
    key(Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QVERIFY(!m_dm->Status.isEditing());
    QCOMPARE(column("SELECT Bezeichnung FROM Status ORDER BY ID"), QStringList({"offen", "ruht"}));
    QCOMPARE(gridTexts(form), QStringList({"offen", "ruht"}));

    key(Qt::Key_Escape); // nothing is being edited now
    QVERIFY(!form.isVisible());
    QVERIFY(m_dialogs->asked.isEmpty());
    showEditor(form);
    QVERIFY(form.isVisible());
    form.Button1->click();
    QVERIFY(!form.isVisible());
}

// Typing edits the current row and moving on saves it; Insert starts a new
// row, which is dropped when left untouched and saved by Enter.
void TestMasterdata::editorAddsAndRenames()
{
    TForm11 form(*m_dm);
    showEditor(form);
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Projektstatus"));
    form.DBGrid1->setFocus();
    Dataset& status = m_dm->Status;

    // Typing replaces the whole cell text, so "offen" becomes "in Arbeit" and not a mixture of
    // both.
    type("in Arbeit");
    QCOMPARE(status.state(), Dataset::State::Edit);
    // Moving down posts the row first. That is why the database already has the new name while the
    // cursor is on row 1.
    key(Qt::Key_Down);
    QCOMPARE(status.recNo(), 1);
    QCOMPARE(column("SELECT Bezeichnung FROM Status ORDER BY ID"), QStringList({"in Arbeit", "ruht"}));

    key(Qt::Key_Insert);
    QCOMPARE(status.state(), Dataset::State::Insert);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 3);
    // Leaving the new row without typing discards it, taking the count from 3 back to 2 with
    // nothing saved.
    key(Qt::Key_Up);
    QCOMPARE(status.state(), Dataset::State::Browse);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 2);

    key(Qt::Key_Down); // past the last row
    QCOMPARE(status.state(), Dataset::State::Insert);
    type("erledigt");
    key(Qt::Key_Return);
    QCOMPARE(status.state(), Dataset::State::Browse);
    QCOMPARE(gridTexts(form), QStringList({"in Arbeit", "ruht", "erledigt"}));
    // Joins name and deleted flag into one text, so that one comparison also shows that the new
    // row is stored as not deleted.
    QCOMPARE(column("SELECT Bezeichnung || '/' || CASE WHEN del THEN 1 ELSE 0 END FROM Status ORDER BY ID"),
             QStringList({"in Arbeit/0", "ruht/0", "erledigt/0"}));

    // Enter again: nothing is being edited.
    key(Qt::Key_Return);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().text, QString("Datenmenge weder im Editier- noch im Einfügemodus"));
    QCOMPARE(m_dialogs->asked.first().icon, Dialogs::Icon::Error);
}

void TestMasterdata::editorDeletes_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    // Names still in the table after the key, including the one flagged as deleted. "Bau" is
    // missing after Yes, so the editor removes the row for good and does not merely set its flag.
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << Dialogs::Answer::Yes << QStringList{"Garten", "Weg"};
    QTest::newRow("no") << Dialogs::Answer::No << QStringList{"Bau", "Garten", "Weg"};
}

void TestMasterdata::editorDeletes()
{
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QStringList, left);

    TForm11 form(*m_dm);
    showEditor(form);
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Kategorien"));
    form.DBGrid1->setFocus();
    m_dialogs->answers.push_back(answer);
    // Acts on the current row, which is the first one, "Bau", right after the table is chosen.
    key(Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().text, QString("Datensatz löschen?"));
    QCOMPARE(m_dialogs->asked.first().buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(column("SELECT Bezeichnung FROM Kategorien ORDER BY nr"), left);
    // "Weg" was inserted last and so ends both expected lists. Cutting the last entry leaves what
    // the grid may show, for example Garten alone after Yes.
    QCOMPARE(gridTexts(form), left.mid(0, left.size() - 1)); // the deleted-flag row never shows
}

// A name too long for its column is refused with the data layer's message;
// the row stays in editing with the text as typed, moving away is refused
// too, and Esc drops the change.
void TestMasterdata::editorRefusesTooLongName()
{
    TForm11 form(*m_dm);
    showEditor(form);
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Mitarbeiter"));
    // Gives the grid a second visible row, so that the later Down has a row to move to. It
    // bypasses the dataset, hence the close and open that follow.
    exec("INSERT INTO HumanResources (Bezeichnung) VALUES ('Carl Dorn')");
    m_dm->Verantw.close();
    m_dm->Verantw.open();
    form.DBGrid1->setFocus();

    const QString tooLong(256, QChar('x'));
    type(tooLong);
    key(Qt::Key_Return);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().icon, Dialogs::Icon::Error);
    QVERIFY2(m_dialogs->asked.first().text.contains("zu lang"), qPrintable(m_dialogs->asked.first().text));
    // The grid keeps the rejected text, so the user can shorten it instead of typing it again.
    QCOMPARE(gridTexts(form), QStringList({tooLong, "Carl Dorn"}));
    QCOMPARE(m_dm->Verantw.state(), Dataset::State::Edit);

    // Moving tries to post again and fails again, which brings a second report and leaves both the
    // dataset and the grid on row 0.
    key(Qt::Key_Down);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dm->Verantw.recNo(), 0);
    QCOMPARE(form.DBGrid1->currentIndex().row(), 0);
    QCOMPARE(gridTexts(form).first(), tooLong);

    // Closing is refused as well: nothing typed is lost unseen.
    form.Button1->click();
    QVERIFY(form.isVisible());
    QCOMPARE(m_dialogs->asked.size(), 3);

    // One Esc is enough to cancel the row. The form stays usable, and the table below still holds
    // the old name.
    key(Qt::Key_Escape);
    QCOMPARE(m_dm->Verantw.state(), Dataset::State::Browse);
    QCOMPARE(gridTexts(form), QStringList({"Anna Berger", "Carl Dorn"}));
    QCOMPARE(column("SELECT Bezeichnung FROM HumanResources ORDER BY ID"),
             QStringList({"Anna Berger", "Ehemalig", "Carl Dorn"}));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMasterdata)
#include "test_masterdata.moc"
