/*
 * Drives the options dialog through the main window and checks what a save, a refused entry or a
 * cancel leaves behind. A test first calls start(), which may store an options row and then brings
 * up the window, and afterwards hands withOptions() a callback that works on the modal dialog.
 * Results are checked after the dialog has closed: the row in the database file, the options the
 * window holds in memory and, where needed, the number of rows written. That number comes from
 * triggers that init() adds before the window exists.
 */
#include "appharness.h"
#include "options/colourschemes.h"
#include "options/optionsdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

using namespace velmora;

namespace {
// The fields besides count come from the first row read. With no row they stay 0, so count is what
// tells an empty table from a stored row of zeros.
struct OptionsRow {
    int count = 0;
    int refresh = 0;
    int tabstop = 0;
    int scheme = 0;
};
} // namespace

class TestOptions : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refreshSaved_data();
    void refreshSaved();
    void tabWidthSaved_data();
    void tabWidthSaved();
    void unchangedSaveWritesNothing();
    void emptyTableGetsRowOnFirstSave();
    void schemePreviewAndCancel();
    void refusedNumberKeepsDialogOpen_data();
    void refusedNumberKeepsDialogOpen();
    void enterOnFocusedButton_data();
    void enterOnFocusedButton();
    void dialogIsNamedAsItsMenuEntry();

private:
    // optionsRow is the text of an SQL value list in the order refresh, tab width, scheme, such as
    // "3, 4, 2". Left empty, no row is inserted.
    void start(const QString& optionsRow = QString());
    // Opens the options from the configuration menu; `work` runs while the
    // modal dialog is shown. A dialog still open afterwards is cancelled.
    void withOptions(const std::function<void(TForm12&)>& work);
    // Reads through a connection of its own, so it sees what reached the file and not what the
    // window keeps in memory.
    OptionsRow readRow();
    int writes();

    QString m_file;
    // Describes the latest withOptions() call: true if the dialog was still visible when the
    // callback had finished, before it was cancelled.
    bool m_openAfterWork = false;
};

void TestOptions::init()
{
    setUp();
    m_file = dbFile();
    // Every row written to the options table leaves a trace.
    Database db("fixture");
    db.open(m_file);
    Transaction rows(db);
    db.exec("CREATE TABLE Writes (n INTEGER)");
    // The triggers fire once per row, and an update fires even when it stores the values already
    // there. This lets writes() notice a needless save that a look at the row would miss.
    db.exec("CREATE TRIGGER OptInsert AFTER INSERT ON Optionen BEGIN INSERT INTO Writes VALUES (1); END");
    db.exec("CREATE TRIGGER OptUpdate AFTER UPDATE ON Optionen BEGIN INSERT INTO Writes VALUES (1); END");
    rows.commit();
}

void TestOptions::cleanup()
{
    tearDown();
}

void TestOptions::start(const QString& optionsRow)
{
    if (!optionsRow.isEmpty()) {
        Database db("fixture");
        db.open(m_file);
        db.exec("INSERT INTO Optionen (ARefresh, Tabstop, FarbSchema) VALUES (" + optionsRow + ")");
        // The insert above has fired the trigger too. Clearing the trace makes writes() count from
        // 0 for the program's own writes.
        db.exec("DELETE FROM Writes");
    }
    // Shown without waiting for the window: the options only need FormShow.
    createWindow();
    m_window->show();
    m_window->FormShow();
    QVERIFY(m_window->startupDone());
    QVERIFY(find<TForm12>("Form12"));
    QVERIFY(find<TForm12>("Form12")->isHidden());
}

void TestOptions::withOptions(const std::function<void(TForm12&)>& work)
{
    TForm12& dialog = *find<TForm12>("Form12");
    bool ran = false;
    // Triggering the action blocks while the modal dialog runs, so the work has to be queued
    // beforehand. The dialog's event loop then fires the timer and calls it.
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        work(dialog);
        m_openAfterWork = dialog.isVisible();
        // An open dialog would keep its event loop running and trigger() would not return. The
        // visibility is noted first because Cancel changes it.
        if (m_openAfterWork)
            dialog.BTN_Cancel->click();
    });
    action("PM_EinstellungenClick")->trigger();
    QVERIFY(ran);
    QVERIFY(dialog.isHidden());
}

OptionsRow TestOptions::readRow()
{
    Database db("reader");
    db.open(m_file);
    QSqlQuery q(db.connection());
    OptionsRow row;
    if (q.exec("SELECT ARefresh, Tabstop, FarbSchema FROM Optionen")) {
        while (q.next()) {
            // The old count is compared, so the first row gives the values and later rows are only
            // counted. Tests can thus tell one row from several.
            if (row.count++ == 0) {
                row.refresh = q.value(0).toInt();
                row.tabstop = q.value(1).toInt();
                row.scheme = q.value(2).toInt();
            }
        }
    }
    return row;
}

int TestOptions::writes()
{
    Database db("reader");
    db.open(m_file);
    QSqlQuery q(db.connection());
    // A failed query gives -1, which cannot be mistaken for the 0 of "nothing written".
    return q.exec("SELECT COUNT(*) FROM Writes") && q.next() ? q.value(0).toInt() : -1;
}

void TestOptions::refreshSaved_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("interval"); // 0: timer off

    QTest::newRow("0 stops the refresh") << 2 << "0" << 0 << 0;
    QTest::newRow("empty means 0") << 2 << "" << 0 << 0;
    // The field holds minutes and the timer milliseconds: 2 * 60000 = 120000.
    QTest::newRow("2 minutes") << 0 << "2" << 2 << 120000;
    QTest::newRow("leading zero is written again") << 5 << "01" << 1 << 60000;
    // 40000 minutes are 2400000000 ms, more than the int limit of 2147483647. The timer gets the
    // limit, while the table keeps the 40000 as typed.
    QTest::newRow("beyond the timer's range") << 0 << "40000" << 40000 << std::numeric_limits<int>::max();
}

void TestOptions::refreshSaved()
{
    QFETCH(int, before);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(int, interval);
    start(QString("%1, 4, 0").arg(before));
    withOptions([&](TForm12& d) {
        d.ARefresh->setText(typed);
        d.BTN_Save->click();
    });
    QVERIFY(!m_openAfterWork);
    QVERIFY(m_dialogs->asked.isEmpty());
    const OptionsRow row = readRow();
    QCOMPARE(row.count, 1);
    QCOMPARE(row.refresh, stored);
    QCOMPARE(row.tabstop, 4);
    QCOMPARE(m_window->options().aRefresh(), stored);
    QCOMPARE(m_window->refreshTimer().isActive(), interval != 0);
    if (interval != 0)
        QCOMPARE(m_window->refreshTimer().interval(), interval);
}

void TestOptions::tabWidthSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");

    QTest::newRow("1 becomes 2") << "1" << 2;
    QTest::newRow("0 becomes 2") << "0" << 2;
    QTest::newRow("empty becomes 2") << "" << 2;
    // "1" and "01" are the same number but end differently, so the raising to 2 depends on the
    // text typed and not on its value.
    QTest::newRow("01 stays 1") << "01" << 1;
    QTest::newRow("7") << "7" << 7;
}

void TestOptions::tabWidthSaved()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    start("0, 4, 0");
    QString shown;
    withOptions([&](TForm12& d) {
        d.Tabstop->setText(typed);
        d.BTN_Save->click();
        shown = d.Tabstop->text();
    });
    QCOMPARE(readRow().tabstop, stored);
    QCOMPARE(m_window->options().tabstop(), stored);
    // A raised value is also put into the field by the save itself. For "01" the field is not
    // checked here, only at the next opening, where it reads "1".
    if (stored == 2)
        QCOMPARE(shown, QString("2"));
    // The next opening shows the stored width.
    withOptions([&](TForm12& d) { shown = d.Tabstop->text(); });
    QCOMPARE(shown, QString::number(stored));
}

void TestOptions::unchangedSaveWritesNothing()
{
    start("3, 4, 2");
    int opened = 0;
    // Connected after start(), so openings of the dataset during startup are not counted. An
    // unchanged save must not even open it.
    connect(&m_dm->Optionen, &Dataset::opened, this, [&] { ++opened; });
    withOptions([&](TForm12& d) {
        QCOMPARE(d.ARefresh->text(), QString("3"));
        QCOMPARE(d.Tabstop->text(), QString("4"));
        QCOMPARE(d.FarbSchema->currentIndex(), 2);
        d.BTN_Save->click();
    });
    QVERIFY(!m_openAfterWork);
    QCOMPARE(opened, 0);
    QCOMPARE(writes(), 0);
}

void TestOptions::emptyTableGetsRowOnFirstSave()
{
    start();
    withOptions([&](TForm12& d) {
        d.ARefresh->setText("3");
        d.FarbSchema->setCurrentIndex(5);
        d.BTN_Save->click();
    });
    const OptionsRow row = readRow();
    QCOMPARE(row.count, 1);
    QCOMPARE(row.refresh, 3);
    QCOMPARE(row.tabstop, 2); // the empty table read as 0
    QCOMPARE(row.scheme, 5);
    QCOMPARE(m_window->options().farbSchema(), 5);
    QVERIFY(!m_dm->Optionen.isOpen());
}

void TestOptions::schemePreviewAndCancel()
{
    start("0, 2, 0");
    const auto content = [this] { return find<QStackedWidget>("ClientArea")->palette().color(QPalette::Window); };
    QCOMPARE(content(), QColor("#BFDBFF"));
    QColor preview;
    QPalette editor;
    withOptions([&](TForm12& d) {
        d.FarbSchema->setCurrentIndex(d.FarbSchema->findText("Office 2007 Schwarz"));
        preview = content();
        // Both colours are copied while the preview is active, since Cancel puts the old scheme
        // back before withOptions() returns.
        editor = find<TForm5>("Form5")->palette();
        d.BTN_Cancel->click();
    });
    QCOMPARE(preview, QColor("#3A3A3A"));
    // Other windows follow, and their fields stay readable: dark text on a light ground.
    QVERIFY(editor.color(QPalette::Window).lightness() < 100);
    QVERIFY(editor.color(QPalette::Base).lightness() > 200);
    QVERIFY(editor.color(QPalette::Text).lightness() < 60);
    QCOMPARE(content(), QColor("#BFDBFF"));
    // The editor, made during the preview, takes the restored colours once it sees the change.
    QTRY_VERIFY(find<TForm5>("Form5")->palette().color(QPalette::Window).lightness() > 150);
    QCOMPARE(m_window->options().farbSchema(), 0);
    QCOMPARE(writes(), 0);
}

void TestOptions::refusedNumberKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("lone minus") << "ARefresh"
                                << "-";
    // 99999999999 consists of digits only but does not fit into a 32-bit int.
    QTest::newRow("too large") << "Tabstop"
                               << "99999999999";
}

void TestOptions::refusedNumberKeepsDialogOpen()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    start("3, 4, 0");
    withOptions([&](TForm12& d) {
        d.findChild<QLineEdit*>(field)->setText(typed);
        // A valid change next to the refused number: the scheme must stay 0 as well, so a save
        // takes over everything or nothing.
        d.FarbSchema->setCurrentIndex(1);
        d.BTN_Save->click();
    });
    QVERIFY(m_openAfterWork);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    QVERIFY(m_dialogs->asked[0].text.contains(typed));
    QCOMPARE(writes(), 0);
    QCOMPARE(m_window->options().aRefresh(), 3);
    QCOMPARE(m_window->options().tabstop(), 4);
    QCOMPARE(m_window->options().farbSchema(), 0);
    QVERIFY(!m_dm->Optionen.isOpen());
}

void TestOptions::enterOnFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Abbrechen cancels") << "BTN_Cancel" << false;
    QTest::newRow("Speichern saves") << "BTN_Save" << true;
}

void TestOptions::enterOnFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(bool, saved);
    start("0, 4, 0");
    withOptions([&](TForm12& d) {
        // As a user does: type into the refresh field, preview a scheme,
        // Tab on to the button, Enter.
        focus(d.ARefresh);
        // Selecting the stored "0" makes the typed 5 replace it instead of joining it as "05" or
        // "50".
        d.ARefresh->selectAll();
        QTest::keyClicks(d.ARefresh, "5");
        d.FarbSchema->setCurrentIndex(3);
        auto* target = d.findChild<QPushButton*>(button);
        // Six Tabs at most, so a button that cannot be reached by Tab fails the comparison below
        // instead of looping forever.
        for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
    });
    QVERIFY(!m_openAfterWork);
    QVERIFY(m_dialogs->asked.isEmpty());
    const OptionsRow row = readRow();
    QCOMPARE(row.refresh, saved ? 5 : 0);
    QCOMPARE(row.scheme, saved ? 3 : 0);
    QCOMPARE(m_window->options().aRefresh(), saved ? 5 : 0);
    QCOMPARE(m_window->options().farbSchema(), saved ? 3 : 0);
    // A cancelled preview has to return to scheme 0, while a saved one stays on scheme 3.
    QCOMPARE(find<QStackedWidget>("ClientArea")->palette().color(QPalette::Window),
             colourschemes::content(saved ? 3 : 0));
    if (!saved)
        QCOMPARE(writes(), 0);
}

// The window "Einstellungen" opens is called so, and its notes are written as sentences are.
void TestOptions::dialogIsNamedAsItsMenuEntry()
{
    start();
    QStringList notes;
    QString title;
    withOptions([&](TForm12& d) {
        title = d.windowTitle();
        for (const QLabel* label : d.findChildren<QLabel*>())
            notes << label->text();
    });
    // The menu text may carry a mnemonic mark that the title lacks, so it is removed before
    // comparing.
    QCOMPARE(title, velmora::test::withoutMnemonic(action("PM_EinstellungenClick")->text()));
    QCOMPARE(title, QStringLiteral("Einstellungen"));
    QVERIFY2(notes.contains(QStringLiteral("(Niedrigster möglicher Wert ist 2.)")), qPrintable(notes.join('|')));
    QVERIFY2(notes.contains(QStringLiteral("(Bei Eingabe von 0 wird keine automatische Aktualisierung durchgeführt.)")),
             qPrintable(notes.join('|')));
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestOptions)
#include "test_options.moc"
