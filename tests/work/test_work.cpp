/*
 * Drives the application's main window, project editor and deletion window through clicks, menu
 * entries and key presses, then checks dialogs, the dataset and the database itself. Before each
 * test, a fixed set of rows is written; a test may add rows, rules or folders of its own, and then
 * starts the application, which therefore opens on finished data. Questions are answered by a
 * scripted dialog object: a test places the answer before the action that raises the question and
 * reads back afterwards what was asked. The deletion tests also connect a recorder after the
 * start, which gathers status texts and progress values into one ordered list. Results are mostly
 * checked twice, in the application's current row and by direct SQL, so a display that disagrees
 * with the stored data is noticed.
 */
#include "appharness.h"
#include "data/serverconfig.h"
#include "data/values.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

// Lets the answer type be held in a QVariant and so serve as a test data column. Qt requires this
// macro outside any namespace, hence the full name.
Q_DECLARE_METATYPE(velmora::Dialogs::Answer)

class TestWork : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    // QtTest calls init() before and cleanup() after each test function, and for data-driven tests
    // around each data row, so no row sees what another one saved or deleted.
    void init();
    void cleanup();

    void newProjectWithNothingEntered();
    void editLeavesClearedEndDate();
    // QtTest pairs a slot with the one of the same name ending in _data by name alone. Renaming
    // only one of them leaves the test without its rows.
    void dateTextThatIsNoDate_data();
    void dateTextThatIsNoDate();
    void shortcutsFromRemarks_data();
    void shortcutsFromRemarks();
    void refusedEntryKeepsRowPending_data();
    void refusedEntryKeepsRowPending();
    void archiveAndReactivate();
    void deleteInOrder();
    void deleteAnsweredNo();
    void projectFolder_data();
    void projectFolder();
    void failedDeleteLeavesProjectWhole_data();
    void failedDeleteLeavesProjectWhole();

private:
    void start(int busyTimeoutMs = 8000);
    void recordDeletion();

    QStringList m_steps; // status texts and progress values of a deletion, in order
};

// The tests rely on the record numbers that follow from the insert order: 1 is 'Anbau Nord', 2 is
// the archived 'Altprojekt', 3 is 'Büro Süd'. Hidden archived projects make the visible list two
// rows long while the table holds three. Inserting another project before these would shift the
// numbers used in the tests.
void TestWork::init()
{
    setUp();
    beginRows();
    const QString von = QString::number(oledate::fromDate(QDate(2024, 1, 10)));
    const QString bis = QString::number(oledate::fromDate(QDate(2024, 3, 1)));
    exec("INSERT INTO Projects (Bezeichnung, Pojektnummer, ErledigtP, Von, Bis) VALUES ('Anbau Nord', 'P-100', 40, " +
         von + ", " + bis + ")");
    exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Altprojekt', 1)");
    exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro Süd')");
    // Project 1 gets two tasks and one time entry, project 3 one of each. The second project's
    // records are there to show that a deletion takes only the rows of its own project.
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1)");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Angebot', 1)");
    exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Planung', 3)");
    exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
    exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (3, 3, 'anderes Projekt', 0.5)");
    commitRows();
    // The same test object serves all the data rows, so steps recorded in an earlier one have to
    // be dropped here.
    m_steps.clear();
}

void TestWork::cleanup()
{
    tearDown();
}

// Hides the harness's own start() behind one that sets up two hooks. The busy timeout has to be
// set before the database is attached, so it cannot be changed through this function later; a test
// that expects a locked database passes a short one.
void TestWork::start(int busyTimeoutMs)
{
    StartHooks hooks;
    hooks.beforeAttach = [busyTimeoutMs](Tdm& dm) { dm.ADOConnection1.setBusyTimeout(busyTimeoutMs); };
    // The deletion window shows its steps without pausing between them.
    hooks.beforeShow = [](TTMSForm1& w) { qobject_cast<TPRDelete*>(w.madeOnFirstUse("PRDelete"))->setPauseMs(0); };
    AppHarness::start(hooks);
}

// Call this after start(), because it looks up the existing deletion window, and before the delete
// is triggered, or the first steps are missed. Both signals append to the same list, which
// preserves how texts and values interleave. A failing check inside a lambda leaves only that
// lambda, so the step is stored first and the recording stays complete.
void TestWork::recordDeletion()
{
    TPRDelete* w = find<TPRDelete>("PRDelete");
    connect(w, &TPRDelete::statusShown, this, [this, w](const QString& text) {
        m_steps << text;
        QVERIFY(w->isVisible());
        QCOMPARE(w->Label1->text(), text);
    });
    connect(w, &TPRDelete::progressShown, this, [this, w](int value) {
        m_steps << QString::number(value);
        // Progress 0 may arrive while the window is still hidden; later values must find it on
        // screen.
        QVERIFY(w->isVisible() || value == 0);
    });
}

// ---------------------------------------------------------------- editor

void TestWork::newProjectWithNothingEntered()
{
    // The options row must exist before the start. Its Tabstop of 4 is expected to give the
    // remarks field a tab distance of four average character widths.
    exec("INSERT INTO Optionen (ARefresh, Tabstop, FarbSchema) VALUES (0, 4, 0)");
    start();
    TForm3* editor = find<TForm3>("Form3");
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->DBAdvMemo1->tabStopDistance(), 4 * QFontMetricsF(editor->DBAdvMemo1->font()).averageCharWidth());

    toolButton("&Neues Projekt")->click();
    QVERIFY(editor->isVisible());
    // The main window is disabled while the editor is open, so the list cannot be moved to another
    // row under the pending one.
    QVERIFY(!m_window->isEnabled());
    QCOMPARE(editor->windowTitle(), QString("Neues Projekt"));
    QCOMPARE(editor->Zeitvon->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QVERIFY(editor->ZeitBis->isEmpty());
    QVERIFY(editor->PRErledigt->isEmpty());
    QCOMPARE(editor->AdvProgressBar1->value(), 0);
    QCOMPARE(editor->focusWidget(), editor->PrNummer);
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Insert);
    emit m_window->refreshTimer().timeout({}); // the refresh leaves the pending row alone
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Insert);

    editor->AdvGlowButton2->click();
    QVERIFY(!editor->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Browse);
    // Three rows are visible: projects 1 and 3 and the new one. The archived project 2 is hidden,
    // which is why the new record still gets number 4.
    QCOMPARE(m_dm->Projekte.recordCount(), 3);
    QCOMPARE(find<DataGrid>("UebersichtGrid")->model()->rowCount(), 3);
    const int nr = m_dm->Projekte.value("Nr").toInt();
    QCOMPARE(nr, 4);
    QCOMPARE(scalar("SELECT Von FROM Projects WHERE Nr=4").toDouble(), oledate::fromDate(QDate::currentDate()));
    // Fields left empty must be stored as NULL, while the archive flag and the percentage are
    // stored as 0. Saving an untouched new project must not raise a question either.
    QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=4 AND Bis IS NULL AND Erledigt IS NULL AND Archiv=0 "
                    "AND ErledigtP=0"),
             QVariant(1));
    QVERIFY(m_dialogs->asked.isEmpty());
}

void TestWork::editLeavesClearedEndDate()
{
    start();
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Anbau Nord"));
    toolButton("Projekt &öffnen")->click();
    QVERIFY(m_window->projectOpen());
    toolButton("&Bearbeiten")->click();
    TForm3* editor = find<TForm3>("Form3");
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->windowTitle(), QString("Projekt bearbeiten"));
    QCOMPARE(editor->Zeitvon->text(), QString("10.01.2024"));
    QCOMPARE(editor->ZeitBis->text(), QString("01.03.2024"));
    QCOMPARE(editor->PrNummer->text(), QString("P-100"));
    QCOMPARE(editor->PrerledigtP->value(), 40);
    QCOMPARE(editor->AdvProgressBar1->value(), 40);

    // The end date is emptied and then left by moving the focus, so the handling that runs on
    // leaving a picker takes place before the save.
    focus(editor->ZeitBis);
    editor->ZeitBis->selectAll();
    QTest::keyClick(editor->ZeitBis, Qt::Key_Delete);
    QVERIFY(editor->ZeitBis->isEmpty());
    focus(editor->Zeitvon);
    editor->Zeitvon->selectAll();
    QTest::keyClicks(editor->Zeitvon, "5.2.2024"); // day and month without leading zeros
    focus(editor->PrerledigtP);
    editor->PrerledigtP->selectAll();
    QTest::keyClicks(editor->PrerledigtP, "100");
    QCOMPARE(editor->AdvProgressBar1->value(), 100);
    // Saves while the spin box still has the focus, so the typed 100 must reach the row without
    // the field being left first.
    QTest::keyClick(editor->PrerledigtP, Qt::Key_S, Qt::ControlModifier);

    QVERIFY(!editor->isVisible());
    QVERIFY(m_dialogs->asked.isEmpty());
    // A cleared end date does not overwrite the stored one: Bis keeps 1 March 2024, although Von
    // and the percentage from the same save are changed.
    QCOMPARE(scalar("SELECT Bis FROM Projects WHERE Nr=1").toDouble(), oledate::fromDate(QDate(2024, 3, 1)));
    QCOMPARE(scalar("SELECT Von FROM Projects WHERE Nr=1").toDouble(), oledate::fromDate(QDate(2024, 2, 5)));
    QCOMPARE(scalar("SELECT ErledigtP FROM Projects WHERE Nr=1"), QVariant(100));
    // The progress bar outside the editor has to follow the save as well, from 40 to 100.
    QCOMPARE(find<QProgressBar>("PRErledigtBar")->value(), 100);
}

void TestWork::dateTextThatIsNoDate_data()
{
    QTest::addColumn<QString>("clicked"); // the control clicked to leave the picker, or empty for Tab
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("focusAfter");
    // Well formed but impossible: February 2024 ends on the 29th. The rows thus test the calendar
    // check and not just the pattern of digits and dots.
    const QString bad = "31.02.2024";
    // With Yes, the field is emptied and the Tab takes effect, so the focus lands on the next
    // field, the end date.
    QTest::newRow("Tab, Ja clears and goes on") << "" << Dialogs::Answer::Yes << ""
                                                << "ZeitBis";
    QTest::newRow("Tab, Nein keeps and stays") << "" << Dialogs::Answer::No << bad << "Zeitvon";
    // After Nein the click counts as not made: the lookup box whose name is
    // unknown does not ask its own question, the spin box does not step.
    QTest::newRow("click a lookup box, Nein") << "PrTyp" << Dialogs::Answer::No << bad << "Zeitvon";
    QTest::newRow("click a spin arrow, Nein") << "PrerledigtP" << Dialogs::Answer::No << bad << "Zeitvon";
    // With Yes, the click that left the field still counts: the spin box gets the focus and also
    // makes its step.
    QTest::newRow("click a spin arrow, Ja") << "PrerledigtP" << Dialogs::Answer::Yes << ""
                                            << "PrerledigtP";
}

void TestWork::dateTextThatIsNoDate()
{
    QFETCH(QString, clicked);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, textAfter);
    QFETCH(QString, focusAfter);
    start();
    toolButton("&Neues Projekt")->click();
    TForm3* editor = find<TForm3>("Form3");
    // Leaves a type name that is not in the list, so this box has a question of its own ready. If
    // a refused click reached the box, that question would show up as a second entry in the dialog
    // log.
    focus(editor->PrTyp);
    QTest::keyClicks(editor->PrTyp, "Unbekannt");
    // The answer must be queued before the focus moves, because the question is raised and
    // answered within the focus call.
    m_dialogs->answers.push_back(Dialogs::Answer::No); // not added to the types: the box asks on every leave
    focus(editor->Zeitvon);
    QCOMPARE(m_dialogs->asked.size(), 1);
    // Emptied so that the counts below start with the first date question.
    m_dialogs->asked.clear();
    editor->Zeitvon->selectAll();
    QTest::keyClicks(editor->Zeitvon, "31.02.2024");
    m_dialogs->answers.push_back(answer);
    // An empty name means Tab. The spin box is clicked 4 pixels from its right edge and a quarter
    // of the way down, which is on the upper arrow, so a click that takes effect raises the value
    // from 0 to 1.
    if (clicked == "PrTyp")
        QTest::mouseClick(editor->PrTyp->lineEdit(), Qt::LeftButton);
    else if (clicked == "PrerledigtP")
        QTest::mouseClick(editor->PrerledigtP, Qt::LeftButton, {},
                          QPoint(editor->PrerledigtP->width() - 4, editor->PrerledigtP->height() / 4));
    else
        QTest::keyClick(editor->Zeitvon, Qt::Key_Tab);

    // Exactly one question, even where the click went to the lookup box with the unknown type.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Fehler"));
    QCOMPARE(m_dialogs->asked[0].text,
             QString("Ihre Eingabe entspricht nicht einem Datum. Soll die Eingabe gelöscht werden?\n"
                     "Bei \"Nein\" erhält das Feld wieder den Fokus, bis ein korrektes Datum eingegeben wurde."));
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Question);
    QCOMPARE(m_dialogs->asked[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(editor->Zeitvon->text(), textAfter);
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    // Only the spin arrow row answered with Yes may show 1. After No, the value has to stay at 0
    // even though the arrow was clicked.
    QCOMPARE(editor->PrerledigtP->value(), clicked == "PrerledigtP" && answer == Dialogs::Answer::Yes ? 1 : 0);

    if (answer == Dialogs::Answer::No) {
        // Leaving again asks again; the text cannot get out of the field otherwise.
        QTest::keyClick(editor->Zeitvon, Qt::Key_Tab);
        QCOMPARE(m_dialogs->asked.size(), 2);
        QCOMPARE(QApplication::focusWidget(), editor->Zeitvon);
        // Ctrl+S converts and refuses; Ctrl+B discards without a question.
        QTest::keyClick(editor->Zeitvon, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m_dialogs->asked.size(), 3);
        QCOMPARE(m_dialogs->asked[2].title, QString("Velmora"));
        // The save error must quote the rejected text, and the row stays in insert state so that
        // nothing typed so far is lost.
        QVERIFY(m_dialogs->asked[2].text.contains("31.02.2024"));
        QVERIFY(editor->isVisible());
        QCOMPARE(m_dm->Projekte.state(), Dataset::State::Insert);
    }
    // The count is 1 after Yes and 3 after No, so it is remembered here and compared after the
    // discard instead of being written as a fixed number.
    const qsizetype asked = m_dialogs->asked.size();
    // Sent to whatever holds the focus, since that differs by row: the end date, the start date or
    // the spin box. Discarding has to work from each of these.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(m_dialogs->asked.size(), asked);
    QVERIFY(!editor->isVisible());
    // The discarded row is gone from the list, which shows the two projects that are not archived,
    // and was never written to the table, which still holds three.
    QCOMPARE(m_dm->Projekte.recordCount(), 2);
    QCOMPARE(scalar("SELECT count(*) FROM Projects"), QVariant(3));
}

void TestWork::shortcutsFromRemarks_data()
{
    // Key and modifiers travel as plain integers, which need no type registration, and are cast
    // back where the key is sent. The S combinations save and the B combinations discard.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << true;
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << false;
}

void TestWork::shortcutsFromRemarks()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, saved);
    start();
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Büro Süd"));
    menuEntry(find<QMenu>("PMenue_Uebersicht"), "Projekt bearbeiten")->trigger();
    TForm3* editor = find<TForm3>("Form3");
    QVERIFY(editor->isVisible());
    focus(editor->DBAdvMemo1);
    // The tab character must end up in the text instead of moving the focus. Otherwise the
    // shortcut below would not be sent from a field in use, and the stored text would lack the
    // tab.
    QTest::keyClicks(editor->DBAdvMemo1, "Zeile\teins");
    QTest::keyClick(editor->DBAdvMemo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QTRY_VERIFY(!editor->isVisible()); // a mnemonic clicks its button a moment later
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Browse);
    QCOMPARE(scalar("SELECT Beschreibung FROM Projects WHERE Nr=3").toString(),
             saved ? QString("Zeile\teins") : QString());
    // The current row in memory must agree with the table. After a discard, the next check also
    // requires a real NULL, not an empty text.
    QCOMPARE(m_dm->Projekte.value("Beschreibung").toString(), saved ? QString("Zeile\teins") : QString());
    QCOMPARE(m_dm->Projekte.isNull("Beschreibung"), !saved);
    QVERIFY(m_dialogs->asked.isEmpty());
}

void TestWork::refusedEntryKeepsRowPending_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    // Amounts use a German decimal comma and a point for thousands, and are stored as whole
    // numbers of ten-thousandths: "1.234,5" becomes 1234.5 × 10000 = 12345000.
    QTest::newRow("amount with a letter") << "PrBudget"
                                          << "12,5x"
                                          << "Budget"
                                          << "1.234,5"
                                          << "Budget" << QVariant(qlonglong(12345000));
    // Four decimals are the finest step the storage can hold, so a fifth is refused instead of
    // being rounded away. Negative amounts are allowed: "-3" becomes -30000.
    QTest::newRow("amount with five decimals") << "PrPreis"
                                               << "0,12345"
                                               << "Pauschalpreis"
                                               << "-3"
                                               << "Pauschalpreis" << QVariant(qlonglong(-30000));
    // Tests both sides of the limit: 51 characters are refused and 50 are stored in full.
    QTest::newRow("text too long") << "PrKM" << QString(51, '9') << "Kilometer Gesamt" << QString(50, '9') << "Gesamtkm"
                                   << QVariant(QString(50, '9'));
}

void TestWork::refusedEntryKeepsRowPending()
{
    QFETCH(QString, box);
    QFETCH(QString, refused);
    QFETCH(QString, label);
    QFETCH(QString, accepted);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    runCommand("BTN_PREditClick");
    TForm3* editor = find<TForm3>("Form3");
    auto* edit = editor->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    // Changes a second field with a valid value first. This shows that a refusal stores nothing at
    // all, and that the valid change is still there for the next attempt.
    focus(editor->PRBezeichnung);
    editor->PRBezeichnung->selectAll();
    QTest::keyClicks(editor->PRBezeichnung, "Anbau Nord-West");
    focus(edit);
    edit->selectAll();
    QTest::keyClicks(edit, refused);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Velmora"));
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    QVERIFY2(m_dialogs->asked[0].text.contains(label), qPrintable(m_dialogs->asked[0].text));
    QVERIFY(editor->isVisible());
    QVERIFY(!m_window->isEnabled());
    // After the refusal, the editor stays open, the row remains in edit state, and both typed
    // texts are kept, while the table still has the old name.
    QCOMPARE(m_dm->Projekte.state(), Dataset::State::Edit);
    QCOMPARE(edit->text(), refused);
    QCOMPARE(editor->PRBezeichnung->text(), QString("Anbau Nord-West"));
    QCOMPARE(scalar("SELECT Bezeichnung FROM Projects WHERE Nr=1"), QVariant("Anbau Nord"));

    edit->selectAll();
    QTest::keyClicks(edit, accepted);
    editor->AdvGlowButton2->click();
    // The count is still 1, so the corrected save went through without a further message.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY(!editor->isVisible());
    QCOMPARE(scalar("SELECT " + column + " FROM Projects WHERE Nr=1"), stored);
    QCOMPARE(scalar("SELECT Bezeichnung FROM Projects WHERE Nr=1"), QVariant("Anbau Nord-West"));
}

// ---------------------------------------------------------------- archive

void TestWork::archiveAndReactivate()
{
    start();
    QAction* archive = menuEntry(find<QMenu>("FunktionenMenu"), "Projekt archivieren");
    // The menu entry and the named action must be the same object, because the test goes on to
    // check its text and trigger it by name.
    QCOMPARE(archive, action("Projektarchivieren1Click"));
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Büro Süd"));
    archive->trigger();
    QCOMPARE(scalar("SELECT Archiv FROM Projects WHERE Nr=3"), QVariant(1));
    QCOMPARE(m_dm->Projekte.recordCount(), 1); // archived projects are hidden
    QCOMPARE(m_dm->Projekte.value("Bezeichnung"), QVariant("Anbau Nord"));

    find<QCheckBox>("CB_Archiv")->click();
    QCOMPARE(m_dm->Projekte.recordCount(), 3);
    // Row 0 is 'Anbau Nord', the only project not archived at this point. The action's caption
    // must change with the current row, without a reload.
    const QStringList expected = {"Projekt archivieren", "Projekt reaktivieren", "Projekt reaktivieren"};
    for (int row = 0; row < 3; ++row) {
        m_dm->Projekte.moveTo(row);
        QCOMPARE(velmora::test::withoutMnemonic(action("Projektarchivieren1Click")->text()), expected[row]);
    }
    QVERIFY(m_dm->Projekte.locate("Bezeichnung", "Büro Süd"));
    QVERIFY(find<QMenu>("PMenue_Uebersicht")->actions().contains(action("Projektarchivieren1Click")));
    action("Projektarchivieren1Click")->trigger();
    QCOMPARE(scalar("SELECT Archiv FROM Projects WHERE Nr=3"), QVariant(0));
    // The reloaded list keeps its place on the reactivated project.
    QCOMPARE(m_dm->Projekte.value("Bezeichnung"), QVariant("Büro Süd"));
    QCOMPARE(m_dm->Projekte.recordCount(), 3);
    QVERIFY(m_dialogs->asked.isEmpty());
}

// ---------------------------------------------------------------- delete

void TestWork::deleteInOrder()
{
    // Project 1 has the number P-100, so that folder is its own. The folder named after its record
    // number must survive: the record number counts only where no project number is set.
    QDir(m_dbFolder).mkpath("P-100/Pläne");
    QDir(m_dbFolder).mkpath("1");
    start();
    recordDeletion();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_dialogs->answers = {Dialogs::Answer::Yes};
    toolButton("Projekt &löschen")->click();

    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QString("Projekt löschen?"));
    QCOMPARE(m_dialogs->asked[0].text,
             QString("Soll das  Projekt mit all seinen Daten und Dateien wirklich gelöscht werden?"));
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Question);
    // Each status text precedes its work and each value follows it. Time entries go before tasks
    // and tasks before the project row, so dependent records are removed first.
    QCOMPARE(m_steps, QStringList({"0", "Lösche Dateien...", "25", "Lösche Zeiterfassungen...", "50",
                                   "Lösche Aufgaben...", "75", "Lösche Projekt...", "100"}));
    QVERIFY(!find<TPRDelete>("PRDelete")->isVisible());
    QVERIFY(!QFileInfo::exists(m_dbFolder + "/P-100"));
    QVERIFY(QFileInfo::exists(m_dbFolder + "/1"));
    QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=1"), QVariant(0));
    // One of the three tasks and one of the two time entries remain, those of project 3.
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben"), QVariant(1));
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten"), QVariant(1));
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE AProjectnr=3"), QVariant(1));
    // The row after the deleted one is current; the list is not reloaded.
    QCOMPARE(m_dm->Projekte.recordCount(), 1);
    QCOMPARE(m_dm->Projekte.value("Nr"), QVariant(3));
    QCOMPARE(find<DataGrid>("UebersichtGrid")->model()->rowCount(), 1);

    // The last project: the list is empty, and a further delete does nothing.
    m_dialogs->answers = {Dialogs::Answer::Yes};
    runCommand("BTN_PRDelClick");
    QCOMPARE(m_dm->Projekte.recordCount(), 0);
    QCOMPARE(m_dm->Projekte.recNo(), -1);
    // With no current row, the command must stop before asking. The dialog count below therefore
    // stays at the two questions from the two real deletions.
    menuEntry(find<QMenu>("PMenue_Uebersicht"), "Projekt löschen")->trigger();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(scalar("SELECT count(*) FROM Projects"), QVariant(1)); // the archived one
}

void TestWork::deleteAnsweredNo()
{
    QDir(m_dbFolder).mkpath("P-100");
    start();
    recordDeletion();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_dialogs->answers = {Dialogs::Answer::No};
    toolButton("Projekt &löschen")->click();
    QCOMPARE(m_dialogs->asked.size(), 1);
    // After No, not even the initial 0 may be reported, so the answer is awaited before the
    // deletion window starts its run.
    QVERIFY(m_steps.isEmpty());
    QVERIFY(!find<TPRDelete>("PRDelete")->isVisible());
    QVERIFY(QFileInfo::exists(m_dbFolder + "/P-100"));
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE AProjectnr=1"), QVariant(2));
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE PRID=1"), QVariant(1));
    QCOMPARE(m_dm->Projekte.recordCount(), 2);
    QCOMPARE(m_dm->Projekte.value("Nr"), QVariant(1));
}

void TestWork::projectFolder_data()
{
    // Paths are relative to the test folder, which holds "daten" (the
    // database folder) and "draussen" (anything outside it). "{root}"
    // stands for the test folder's absolute path.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<bool>("filesStep");
    const QStringList outside = {"draussen"};
    // A folder is removed with its contents, so the subfolder goes too, while the folder named
    // after the record number stays.
    QTest::newRow("project number") << "P-7" << QStringList{"daten/P-7/sub", "daten/9"} << QStringList{"daten/P-7"}
                                    << true;
    QTest::newRow("record number") << "" << QStringList{"daten/9", "daten/P-7"} << QStringList{"daten/9"} << true;
    // A backslash in the number separates folders on each platform the test runs on. Only the last
    // folder goes: 'Kunde' and its other subfolder 'P-8' remain.
    QTest::newRow("backslash inside") << "Kunde\\P-7" << QStringList{"daten/Kunde/P-7", "daten/Kunde/P-8"}
                                      << QStringList{"daten/Kunde/P-7"} << true;
    // There is no falling back: once a project number is set, the folder 9 is not taken, even
    // though P-7 does not exist. Without a folder to remove, the status text for files is left
    // out.
    QTest::newRow("no folder") << "P-7" << QStringList{"daten/9"} << QStringList{} << false;
    // From here on, the number leads out of the database folder, names that folder itself, or is
    // otherwise not a plain path below it. No folder is removed in these cases, but the records
    // are.
    QTest::newRow("parent") << ".." << outside << QStringList{} << false;
    QTest::newRow("the database folder") << "." << outside << QStringList{} << false;
    QTest::newRow("slash up") << "../draussen" << outside << QStringList{} << false;
    QTest::newRow("backslash up") << "..\\draussen" << outside << QStringList{} << false;
    // The folder x exists, so the path can really be followed: from daten/x up two levels to the
    // test folder and down into draussen.
    QTest::newRow("down and up") << "x/../../draussen" << QStringList{"draussen", "daten/x"} << QStringList{} << false;
    QTest::newRow("absolute") << "{root}/draussen" << outside << QStringList{} << false;
    QTest::newRow("drive") << "C:" << QStringList{"daten/C:"} << QStringList{} << false;
    // The name P-7 lies inside the database folder, but the link leads outside it. Checking the
    // path text alone would miss this.
    QTest::newRow("link to outside") << "P-7" << QStringList{"draussen", "link:daten/P-7"} << QStringList{} << false;
}

void TestWork::projectFolder()
{
    QFETCH(QString, number);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, removed);
    QFETCH(bool, filesStep);
    const QString root = m_env->path();
    // Has to be replaced before the number is put into the SQL text below.
    number.replace("{root}", root);
    // Project 9 carries the number under test; every folder holds a file.
    exec("INSERT INTO Projects (Nr, Bezeichnung, Pojektnummer) VALUES (9, 'Prüfling', " +
         (number.isEmpty() ? QString("NULL") : "'" + number + "'") + ")");
    for (const QString& f : folders) {
        // Link entries must come after the folder they point to, as in the table. They get no file
        // of their own, since it would be written into the target.
        if (f.startsWith("link:")) {
            QVERIFY(QFile::link(root + "/draussen", root + "/" + f.mid(5)));
            continue;
        }
        QVERIFY(QDir(root).mkpath(f));
        QFile keep(root + "/" + f + "/behalten.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
    }
    start();
    recordDeletion();
    QVERIFY(m_dm->Projekte.locate("Nr", 9));
    m_dialogs->answers = {Dialogs::Answer::Yes};
    toolButton("Projekt &löschen")->click();

    // Without a folder to remove, progress goes from 0 straight to 25, so two entries are compared
    // instead of three.
    QCOMPARE(m_steps.contains("Lösche Dateien..."), filesStep);
    QCOMPARE(m_steps.mid(0, filesStep ? 3 : 2),
             filesStep ? QStringList({"0", "Lösche Dateien...", "25"}) : QStringList({"0", "25"}));
    for (const QString& f : folders) {
        const QString path = root + "/" + (f.startsWith("link:") ? f.mid(5) : f);
        bool gone = false;
        // An entry counts as removed if it is the removed folder itself or lies below it:
        // "daten/P-7/sub" begins with "daten/P-7/". The added slash keeps a sibling such as
        // "daten/P-70" from matching.
        for (const QString& r : removed)
            gone = gone || f == r || f.startsWith(r + "/");
        // For a link, this check follows it to its target, so it fails if either the link or the
        // folder behind it is gone.
        QCOMPARE(QFileInfo::exists(path), !gone);
    }
    QVERIFY(QFileInfo::exists(root + "/draussen/behalten.txt") || !folders.contains("draussen"));
    // The file that holds the database, or names its server, is left alone.
    QVERIFY(QFileInfo::exists(test::onServer() ? ServerConfig::filePathIn(m_dbFolder) : dbFile()));
    QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=9"), QVariant(0)); // the records go in every case
}

void TestWork::failedDeleteLeavesProjectWhole_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("steps");
    // Each list ends with the status text of the refused step, without the progress value that
    // would report it as done. The locked database stops the run before any status text.
    QTest::newRow("tasks refused") << "Aufgaben"
                                   << QStringList{"0",  "Lösche Dateien...", "25", "Lösche Zeiterfassungen...",
                                                  "50", "Lösche Aufgaben..."};
    QTest::newRow("project row refused") << "Projects"
                                         << QStringList{"0",  "Lösche Dateien...",  "25", "Lösche Zeiterfassungen...",
                                                        "50", "Lösche Aufgaben...", "75", "Lösche Projekt..."};
    QTest::newRow("another workstation writes") << "lock" << QStringList{"0"};
}

void TestWork::failedDeleteLeavesProjectWhole()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, steps);
    QDir(m_dbFolder).mkpath("P-100/Pläne");
    // The rule that refuses deletions is set up through a separate connection, limited to this
    // block, before the application opens the database.
    if (failure != "lock") {
        Database db("rules");
        db.open(dbFile());
        test::refuseChanges(db, "DELETE", failure, "bleibt");
    }
    // In the lock case, the application waits in vain for the other connection, so 200 ms replaces
    // the default of 8 seconds.
    start(200);
    recordDeletion();
    Database other("other");
    // The competing transaction is begun only after the start, so it affects the deletion and not
    // the start-up. It is rolled back once the click has returned.
    if (failure == "lock") {
        other.open(dbFile());
        other.begin();
    }
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_dialogs->answers = {Dialogs::Answer::Yes};
    toolButton("Projekt &löschen")->click();
    if (failure == "lock")
        other.rollback();

    QCOMPARE(m_steps, steps);
    QVERIFY(!find<TPRDelete>("PRDelete")->isVisible());
    // One dialog is the confirmation, the other reports the failure.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dialogs->asked[1].title, QString("Velmora"));
    QVERIFY2(m_dialogs->asked[1].text.startsWith("Das Projekt wurde nicht gelöscht"),
             qPrintable(m_dialogs->asked[1].text));
    // The folder goes only with the records: here it stays where it was.
    QVERIFY(QFileInfo(m_dbFolder + "/P-100/Pläne").isDir());
    // No entry with this prefix may be left over in the database folder. Names that begin with a
    // dot count as hidden on Unix, so the filter has to include hidden entries.
    QVERIFY(QDir(m_dbFolder).entryList({".velmora-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=1"), QVariant(1));
    // Tasks and time entries must be back as well, although in the refused cases their deletion
    // steps had already been reported. The whole run has to be a single transaction.
    QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE AProjectnr=1"), QVariant(2));
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE PRID=1"), QVariant(1));
    QCOMPARE(m_dm->Projekte.recordCount(), 2);
    QCOMPARE(m_dm->Projekte.value("Nr"), QVariant(1));
    // An open transaction after the failure would keep later changes uncommitted and could block
    // other connections.
    QVERIFY(!m_dm->ADOConnection1.inTransaction());
}

QTEST_MAIN(TestWork)
#include "test_work.moc"
