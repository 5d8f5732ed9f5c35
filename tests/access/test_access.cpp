#include "appharness.h"
#include "data/values.h"
#include "files/filepage.h"
#include "options/colourschemes.h"
#include "ui/focusring.h"
#include "work/editorwindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace velmora;

// What a keyboard or screen-reader user meets in every window: Tab leaves
// the lists, every focusable control and every list has a name, no two
// mnemonics of a window share a key, every menu entry has its own key.
class TestAccess : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tabLeavesLists_data();
    void tabLeavesLists();
    void currentCellIsMarked();
    void windowsAreNamed_data();
    void windowsAreNamed();
    void menusHaveTheirOwnKeys();
    void percentColumnIsSpoken();
    void pageSwitchPutsFocusOnTheList_data();
    void pageSwitchPutsFocusOnTheList();
    void focusAndSelectionStandOut_data();
    void focusAndSelectionStandOut();
    void basicDayByKeyboardOnly();

private:
    static void writeDatabase(const QString& file);
    // Makes the window of a row of windowsAreNamed() visible; the returned
    // step closes it again.
    QWidget* showWindow(const QString& which, std::function<void()>& close);
};

void TestAccess::init()
{
    setUp(&TestAccess::writeDatabase);
    start();
}

void TestAccess::cleanup()
{
    tearDown();
}

void TestAccess::writeDatabase(const QString& file)
{
    Database db("fixture");
    db.open(file);
    Transaction rows(db);
    const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
    db.exec("INSERT INTO Projects (Bezeichnung, ErledigtP) VALUES ('Anbau Nord', 60)");
    db.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro Süd')");
    db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Aufmaß', 1, " + today + ")");
    db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Entwurf', 1, " + today + ")");
    db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
    db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Ortstermin', 0.5)");
    rows.commit();
}

namespace {

QString describe(QAccessibleInterface* iface)
{
    QObject* o = iface->object();
    return QStringLiteral("%1 %2 (%3)")
        .arg(QString::number(iface->role(), 16), o ? o->objectName() : QString(),
             o ? QString::fromLatin1(o->metaObject()->className()) : QString());
}

bool isList(QAccessible::Role role)
{
    return role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
}

// Every focusable control and every list of the window that has no name.
QStringList unnamed(QWidget* window)
{
    QStringList found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
        if (!iface || !iface->isValid() || iface->state().invisible)
            return;
        const QAccessible::Role role = iface->role();
        if ((iface->state().focusable || isList(role)) && iface->text(QAccessible::Name).trimmed().isEmpty())
            found << describe(iface);
        if (isList(role))
            return; // rows and cells are the model's
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

// The mnemonics of the window's visible controls, and its Alt shortcuts,
// by key: any key with two texts is a clash.
QStringList mnemonicClashes(QWidget* window)
{
    QMultiMap<QString, QString> byKey;
    auto add = [&byKey](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            byKey.insert(key.toString().toLower(), text);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            add(label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable())
            add(group->title());
        else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        }
    }
    for (QShortcut* s : window->findChildren<QShortcut*>()) {
        auto* parent = qobject_cast<QWidget*>(s->parent());
        const QKeyCombination k = s->key().isEmpty() ? QKeyCombination() : s->key()[0];
        if (s->isEnabled() && parent && parent->isVisibleTo(window) && k.keyboardModifiers() == Qt::AltModifier)
            byKey.insert(s->key().toString().toLower(), s->objectName());
    }
    QStringList clashes;
    for (const QString& key : byKey.uniqueKeys()) {
        if (byKey.count(key) > 1)
            clashes << key + ": " + QStringList(byKey.values(key)).join(" | ");
    }
    return clashes;
}

} // namespace

void TestAccess::tabLeavesLists_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::newRow("projects") << int(TTMSForm1::PageUebersicht) << "UebersichtGrid";
    QTest::newRow("follow-ups") << int(TTMSForm1::PageUebersicht) << "WVGrid";
    QTest::newRow("tasks") << int(TTMSForm1::PageTodos) << "ToDoGrid";
    QTest::newRow("time records") << int(TTMSForm1::PageTime) << "TimeGrid";
    QTest::newRow("folders") << int(TTMSForm1::PageFiles) << "FolderTree";
    QTest::newRow("files") << int(TTMSForm1::PageFiles) << "FileList";
}

void TestAccess::tabLeavesLists()
{
    QFETCH(int, page);
    QFETCH(QString, list);
    if (page != TTMSForm1::PageUebersicht)
        m_window->openProjectOnPage(page);
    auto* view = m_window->findChild<QAbstractItemView*>(list);
    QVERIFY(view && view->isVisible());
    for (const bool back : {false, true}) {
        focus(view);
        QTest::keyClick(view, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        QVERIFY2(now && now != view && !view->isAncestorOf(now),
                 qPrintable(QString("%1 stays in the list").arg(back ? "Shift+Tab" : "Tab")));
    }
    // The arrow keys move inside the list.
    if (view->model()->rowCount(view->rootIndex()) >= 2) {
        focus(view);
        view->setCurrentIndex(view->model()->index(0, std::max(1, view->currentIndex().column()), view->rootIndex()));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex().row(), 1);
    }
}

void TestAccess::currentCellIsMarked()
{
    // The cell that has the keyboard carries a black frame; without the
    // focus the list shows no frame.
    auto* grid = find<DataGrid>("UebersichtGrid");
    focus(grid);
    const QRect cell = grid->visualRect(grid->currentIndex());
    QVERIFY(cell.width() > 8);
    auto edgeIsBlack = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        return image.pixelColor(cell.center().x(), cell.top() + 1) == QColor(Qt::black);
    };
    QVERIFY(edgeIsBlack());
    focus(find<QWidget>("CB_Archiv"));
    QVERIFY(!edgeIsBlack());
}

QWidget* TestAccess::showWindow(const QString& which, std::function<void()>& close)
{
    if (which.startsWith("page ")) {
        const int page = which.mid(5).toInt();
        if (page != TTMSForm1::PageUebersicht)
            m_window->openProjectOnPage(page);
        return m_window.get();
    }
    QWidget* window = nullptr;
    if (which == "Form3") {
        runCommand("BTN_PREditClick");
        window = find<QWidget>("Form3");
    } else if (which == "Form5") {
        m_window->openProjectOnPage(TTMSForm1::PageTodos);
        runCommand("BTN_EditTodoClick");
        window = find<QWidget>("Form5");
    } else if (which == "Form6") {
        m_window->openProjectOnPage(TTMSForm1::PageTime);
        runCommand("BTN_EditTimeClick");
        window = find<QWidget>("Form6");
    } else if (which == "Form7") {
        runCommand("MainGridcustomizeClick");
        window = find<QWidget>("Form7");
    } else {
        // Modal in use; shown here without blocking.
        window = find<QWidget>(which);
        if (auto* options = qobject_cast<TForm12*>(window))
            options->prepare();
        window->show();
    }
    if (auto* editor = qobject_cast<EditorWindow*>(window))
        close = [editor] { editor->AdvGlowButton1->click(); };
    else
        close = [window] { window->hide(); };
    return window;
}

void TestAccess::windowsAreNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("Übersicht") << "page 0";
    QTest::newRow("Projekt") << "page 1";
    QTest::newRow("Aufgaben") << "page 2";
    QTest::newRow("Zeitnahme") << "page 3";
    QTest::newRow("Dateien") << "page 4";
    QTest::newRow("Projekteditor") << "Form3";
    QTest::newRow("Aufgabeneditor") << "Form5";
    QTest::newRow("Zeiteditor") << "Form6";
    QTest::newRow("Tabelle anpassen") << "Form7";
    QTest::newRow("Stammtabellen") << "Form11";
    QTest::newRow("Einstellungen") << "Form12";
}

void TestAccess::windowsAreNamed()
{
    QFETCH(QString, window);
    std::function<void()> close;
    QWidget* shown = showWindow(window, close);
    QVERIFY(shown && shown->isVisible());
    const QStringList withoutName = unnamed(shown);
    const QStringList clashes = mnemonicClashes(shown);
    // The editors and dialogs are dialogs for a screen reader too.
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(shown)->role();
    if (close)
        close();
    QVERIFY2(withoutName.isEmpty(), qPrintable("without a name: " + withoutName.join(", ")));
    QVERIFY2(clashes.isEmpty(), qPrintable("one key for two: " + clashes.join("; ")));
    if (shown != m_window.get())
        QCOMPARE(role, QAccessible::Dialog);
}

void TestAccess::menusHaveTheirOwnKeys()
{
    QList<QMenu*> menus = m_window->findChildren<QMenu*>();
    QVERIFY(menus.size() >= 8);
    for (QMenu* menu : menus) {
        QMap<QString, QString> keys;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString key = QKeySequence::mnemonic(a->text()).toString().toLower();
            QVERIFY2(!key.isEmpty(), qPrintable(menu->objectName() + ": " + a->text() + " has no key"));
            QVERIFY2(!keys.contains(key), qPrintable(menu->objectName() + ": " + a->text() + " and " + keys[key]));
            keys.insert(key, a->text());
        }
    }
    // The archive entry keeps its key when its caption changes with the row.
    m_dm->Projekte.first();
    m_dm->Projekte.edit();
    m_dm->Projekte.setValue("Archiv", 1);
    m_dm->Projekte.post();
    m_window->commands().ProjekteAfterScroll();
    QCOMPARE(QKeySequence::mnemonic(action("Projektarchivieren1Click")->text()).toString().toLower(),
             QKeySequence::mnemonic("Projekt a&rchivieren").toString().toLower());
    // The gear menu opens with Alt+E.
    QMenu* gear = find<PageBand>("AdvToolBarPager1")->configMenu();
    bool opened = false;
    QTimer::singleShot(0, this, [&] {
        opened = QApplication::activePopupWidget() == gear;
        gear->close();
    });
    focus(find<QWidget>("UebersichtGrid"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(opened);
}

void TestAccess::percentColumnIsSpoken()
{
    auto* grid = find<DataGrid>("UebersichtGrid");
    int column = -1;
    for (int c = 1; c < grid->model()->columnCount(); ++c) {
        if (grid->gridModel().columns()[c].progress)
            column = c;
    }
    QVERIFY(column > 0);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->text(QAccessible::Name), QString("Projektliste"));
    m_dm->Projekte.first();
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QString("60 %"));
    // The folder tree's one column has a name a screen reader can say.
    m_window->openProjectOnPage(TTMSForm1::PageFiles);
    auto* tree = m_window->findChild<QTreeView*>("FolderTree");
    QCOMPARE(tree->model()->headerData(0, Qt::Horizontal).toString(), QString("Ordner"));
}

void TestAccess::pageSwitchPutsFocusOnTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("target");
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << "Pojektnummer";
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << "ToDoGrid";
    QTest::newRow("Ctrl+3") << int(Qt::Key_3) << "TimeGrid";
    QTest::newRow("Ctrl+4") << int(Qt::Key_4) << "FileList";
}

void TestAccess::pageSwitchPutsFocusOnTheList()
{
    QFETCH(int, key);
    QFETCH(QString, target);
    focus(find<QWidget>("UebersichtGrid"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(m_window->projectOpen());
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Pojektnummer"));
    // From another page than the target's.
    QTest::keyClick(QApplication::focusWidget(), key == Qt::Key_2 ? Qt::Key_3 : Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), target);
    // Back to the overview: its list.
    runCommand("BTN_PRClosePRClick");
    QCOMPARE(QApplication::focusWidget(), find<QWidget>("UebersichtGrid"));
}

namespace {

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

} // namespace

void TestAccess::focusAndSelectionStandOut_data()
{
    QTest::addColumn<int>("scheme");
    for (int i = 0; i < colourschemes::count(); ++i)
        QTest::newRow(qPrintable(colourschemes::name(i))) << i;
}

// Measured on the rendered window, as a screenshot shows it: the focus ring
// of a text box, a button and a list against what lies inside and around
// it, and the selected row against a normal one, in every colour scheme.
// The figures are printed for docs/accessibility.md.
void TestAccess::focusAndSelectionStandOut()
{
    QFETCH(int, scheme);
    m_window->setfarbschema(scheme);
    m_window->openProjectOnPage(TTMSForm1::PageProjekt);
    auto* field = m_window->findChild<QWidget*>("Bezeichnung");
    auto* grid = find<DataGrid>("ToDoGrid");
    QStringList figures;
    auto measure = [&](QWidget* control, const QString& what) {
        focus(control);
        QCOMPARE(focusRingTarget(), control);
        QApplication::processEvents();
        const QImage shot = m_window->grab().toImage();
        const QPoint topLeft = control->mapTo(m_window.get(), QPoint(0, 0));
        const int y = topLeft.y() + control->height() / 2;
        const QColor outside = shot.pixelColor(topLeft.x() - 2, y);
        const QColor light = shot.pixelColor(topLeft.x(), y);
        const QColor dark = shot.pixelColor(topLeft.x() + 2, y);
        const QColor innerLight = shot.pixelColor(topLeft.x() + 3, y);
        const QColor inside = shot.pixelColor(topLeft.x() + 6, y);
        // Against the face inside and the panel around it, the dark band or
        // the light line next to it, whichever stands out.
        const double in = std::max(contrast(dark, inside), contrast(innerLight, inside));
        const double out = std::max(contrast(dark, outside), contrast(light, outside));
        figures << QStringLiteral("%1: innen %2:1, außen %3:1").arg(what).arg(in, 0, 'f', 1).arg(out, 0, 'f', 1);
        QVERIFY2(in >= 3.0 && out >= 3.0, qPrintable(figures.last() + " " + dark.name() + " " + inside.name() + " " +
                                                     light.name() + " " + outside.name()));
    };
    measure(field, "Textfeld");
    m_window->goToPage(TTMSForm1::PageTodos);
    measure(grid, "Liste");
    // The selected row against a normal one, in the same column, without the focus.
    focus(m_window->findChild<QWidget*>("ToDoBemerkungen"));
    m_dm->Aufgaben.first();
    QApplication::processEvents();
    const QImage rows = grid->viewport()->grab().toImage();
    const int column = grid->columnAtPosition(1);
    const QRect selected = grid->visualRect(grid->model()->index(0, column));
    const QRect normal = grid->visualRect(grid->model()->index(1, column));
    double weakest = 99;
    for (int dy = 1; dy < selected.height() - 1; ++dy) {
        weakest = std::min(weakest, contrast(rows.pixelColor(selected.right() - 3, selected.top() + dy),
                                             rows.pixelColor(normal.right() - 3, normal.top() + dy)));
    }
    figures << QStringLiteral("ausgewählte Zeile gegen normale: %1:1").arg(weakest, 0, 'f', 1);
    qInfo("%s: %s", qPrintable(colourschemes::name(scheme)), qPrintable(figures.join("; ")));
    QVERIFY2(weakest >= 3.0, qPrintable(figures.last()));
}

namespace {

// Keys go where the keyboard is, as they do for a person.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the keyboard");
    QTest::keyClick(target, key, modifiers);
}

void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// The control that has the keyboard; a text box inside a combo or spin box counts as its box.
QString focused()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return QString();
    if (w->objectName().isEmpty() && w->parentWidget())
        return w->parentWidget()->objectName();
    return w->objectName();
}

// Tab until the named control has the keyboard.
bool tabTo(const QString& name)
{
    for (int i = 0; i < 40 && focused() != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return focused() == name;
}

// Runs `act` once `ready` holds, also inside the event loop of a menu or a
// modal dialog opened meanwhile (whose exec() does not return before).
void once(std::function<bool()> ready, std::function<void()> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), act = std::move(act)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

} // namespace

// The basic day, with nothing but keys: a project with a new client and its
// period, a task, a time record, the time sheet as a PDF file, a column
// moved and widened, the options. The dialog seam answers the questions
// and file dialogs, as the person would.
void TestAccess::basicDayByKeyboardOnly()
{
    focus(find<QWidget>("UebersichtGrid"));

    // A new project: Alt+N.
    press(Qt::Key_N, Qt::AltModifier);
    auto* projectEditor = find<QWidget>("Form3");
    QTRY_VERIFY(projectEditor->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), projectEditor);
    QVERIFY(tabTo("PRBezeichnung"));
    type("Neubau Ost");
    QVERIFY(tabTo("PrAuftraggeber"));
    type("Neukunde GmbH");
    m_dialogs->answers.push_back(Dialogs::Answer::Yes); // add the client to the master table
    QVERIFY(tabTo("Zeitvon"));
    press(Qt::Key_A, Qt::ControlModifier); // today is proposed
    const QString year = QString::number(QDate::currentDate().year());
    type("01.01." + year);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QString("ZeitBis"));
    type("31.12." + year);
    press(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!projectEditor->isVisible());
    QCOMPARE(scalar("SELECT COUNT(*) FROM Projects p JOIN Auftraggeber a ON a.Bezeichnung = p.Auftraggeber "
                    "WHERE p.Bezeichnung = 'Neubau Ost' AND p.Von IS NOT NULL AND p.Bis IS NOT NULL")
                 .toInt(),
             1);
    const int project = scalar("SELECT Nr FROM Projects WHERE Bezeichnung = 'Neubau Ost'").toInt();

    // Open it: the list has the keyboard again, on the new project.
    QTRY_COMPARE(focused(), QString("UebersichtGrid"));
    QVERIFY(m_dm->Projekte.locate("Nr", project)); // the arrow keys would do it; the row is where it is sorted
    press(Qt::Key_Return);
    QVERIFY(m_window->projectOpen());

    // A task: Ctrl+2, Alt+H.
    press(Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(focused(), QString("ToDoGrid"));
    press(Qt::Key_H, Qt::AltModifier);
    auto* taskEditor = find<QWidget>("Form5");
    QTRY_VERIFY(taskEditor->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), taskEditor);
    QVERIFY(tabTo("ABezeichnung"));
    type("Rohbau");
    press(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!taskEditor->isVisible());
    // The new client was the only question; the project, begun long ago and
    // nothing done, is told to be behind plan once.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY2(m_dialogs->asked.last().text.contains(QStringLiteral("hinter Plan")),
             qPrintable(m_dialogs->asked.last().text));
    QTRY_COMPARE(focused(), QString("ToDoGrid"));
    const int task =
        scalar("SELECT Anr FROM Aufgaben WHERE ABezeichnung = 'Rohbau' AND AProjectnr = " + QString::number(project))
            .toInt();
    QVERIFY(task > 0);

    // A time record for it: Ctrl+3, Alt+H.
    press(Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(focused(), QString("TimeGrid"));
    press(Qt::Key_H, Qt::AltModifier);
    auto* timeEditor = find<QWidget>("Form6");
    QTRY_VERIFY(timeEditor->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), timeEditor);
    QVERIFY(tabTo("DBLUEdit1"));
    type("Baustelle");
    QVERIFY(tabTo("DBLookupComboBox1"));
    auto* taskBox = timeEditor->findChild<QComboBox*>("DBLookupComboBox1");
    for (int i = 0; i < 5 && taskBox->currentText() != "Rohbau"; ++i)
        press(Qt::Key_Down);
    QCOMPARE(taskBox->currentText(), QString("Rohbau"));
    QVERIFY(tabTo("DatumVon"));
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    press(Qt::Key_A, Qt::ControlModifier);
    type(today);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QString("AdvDateTimePicker1"));
    type("08:00");
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QString("DatumBis"));
    press(Qt::Key_A, Qt::ControlModifier);
    type(today);
    press(Qt::Key_Tab);
    type("10:30");
    press(Qt::Key_Tab);
    press(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY2(!timeEditor->isVisible(),
                 qPrintable(m_dialogs->asked.isEmpty() ? focused() : m_dialogs->asked.last().text));
    QCOMPARE(scalar("SELECT COUNT(*) FROM PRZeiten WHERE Bezeichnung = 'Baustelle' AND AID = " + QString::number(task) +
                    " AND abs(Aufwand * 24 - 2.5) < 0.01")
                 .toInt(),
             1);

    // The time sheet as a PDF file: Alt+D, then the list's letter. The
    // report project lies beside the program.
    QDir(m_env->path()).mkpath("reports");
    QVERIFY(QFile::copy(VELMORA_REPORTS, m_env->filePath("reports/velmora.rav")));
    QTRY_COMPARE(focused(), QString("TimeGrid"));
    const QString pdf = m_env->filePath("Zeitnachweis.pdf");
    m_dialogs->choices.push_back(2); // "PDF-Datei"
    m_dialogs->saveNames.push_back(pdf);
    once([] { return QApplication::activePopupWidget() != nullptr; }, [] { press(Qt::Key_Z); });
    press(Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY2(QFileInfo(pdf).size() > 1000,
                 qPrintable(m_dialogs->asked.isEmpty() ? QString() : m_dialogs->asked.last().text));

    // A column layout: the list's menu (Shift+F10), "Tabelle anpassen", the
    // first column one place down and 150 pixels wide, Esc.
    // The report's status window has gone; a window manager gives its owner
    // back the keyboard (the headless platform does not).
    if (!QApplication::activeWindow())
        m_window->activateWindow();
    QTRY_COMPARE(focused(), QString("TimeGrid"));
    auto* grid = find<DataGrid>("TimeGrid");
    const QString first = grid->positionColumns().value(0).field;
    press(Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    press(Qt::Key_T);
    auto* columns = find<TForm7>("Form7");
    QTRY_VERIFY(columns->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), columns);
    QVERIFY(tabTo("ListBox1"));
    press(Qt::Key_Down);
    press(Qt::Key_Up); // the first column
    QCOMPARE(columns->list()->selectedItems().value(0)->text(), grid->positionColumns().value(0).header);
    press(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(grid->positionColumns().value(1).field, first);
    press(Qt::Key_B, Qt::AltModifier);
    QCOMPARE(focused(), QString("Breite"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("150");
    QCOMPARE(grid->positionColumns().value(1).width, 150);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!columns->isVisible());

    // The options: Alt+E, "&Einstellungen", a refresh of 5 minutes, Enter.
    if (!QApplication::activeWindow())
        m_window->activateWindow(); // as the window manager does
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QTRY_COMPARE(focused(), QString("TimeGrid"));
    auto* options = find<TForm12>("Form12");
    once([] { return QApplication::activePopupWidget() != nullptr; }, [] { press(Qt::Key_E); });
    once(
        [options] {
            if (!options->isVisible())
                return false;
            if (QApplication::activeWindow() != options)
                options->activateWindow(); // as the window manager does
            return QApplication::activeWindow() == options;
        },
        [options] {
            const bool there = tabTo("ARefresh");
            press(Qt::Key_A, Qt::ControlModifier);
            type("5");
            press(Qt::Key_Return); // "&Speichern" is the default button
            if (options->isVisible()) {
                qWarning("the options are still open: %d %s", there, qPrintable(focused()));
                options->reject();
            }
        });
    press(Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(!options->isVisible());
    QCOMPARE(scalar("SELECT ARefresh FROM Optionen").toInt(), 5);
    if (!QApplication::activeWindow())
        m_window->activateWindow(); // as the window manager does
    QTRY_COMPARE(focused(), QString("TimeGrid"));
}

QTEST_MAIN(TestAccess)
#include "test_access.moc"
