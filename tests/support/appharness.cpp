/*
 * Builds the main window on a temporary database and gives suites the means to drive it and check
 * its results. setUp() comes first, because the window, the data module and the SQL helpers take
 * their paths from what it makes. Rows a test needs at program start are written next, then
 * start() runs, and tearDown() ends the test. SQL goes through connections of its own, so a check
 * reads what reached the database and not what the window holds.
 */
#include "appharness.h"

#include "data/database.h"
#include "platform/registry.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace velmora::test {

void AppHarness::setUp(const std::function<void(const QString& file)>& fillDatabase)
{
    m_env = std::make_unique<TestEnvironment>();
    m_dialogs = &ScriptedDialogs::install();
    m_shell = &RecordingShell::install();
    m_dbFolder = m_env->filePath("daten");
    const QString file = m_env->createDatabase(m_dbFolder);
    if (fillDatabase)
        fillDatabase(file);
    RegistryKey machine(RegistryKey::Scope::Machine);
    machine.write("DataLocator", m_dbFolder + "/");
    machine.sync();
}

void AppHarness::tearDown()
{
    m_rows.reset(); // rows of a fixture that failed half-way are not committed
    // The window goes before the data module it was attached to; the members' implicit destruction
    // would take the module first. The environment goes last because its folder holds the
    // database.
    m_window.reset();
    m_dm.reset();
    m_env.reset();
}

void AppHarness::createWindow(const StartHooks& hooks)
{
    if (m_rows)
        commitRows();
    m_window = std::make_unique<TTMSForm1>(m_env->path());
    m_dm = std::make_unique<Tdm>(m_window->programFolder());
    if (hooks.beforeAttach)
        hooks.beforeAttach(*m_dm);
    m_window->attachDataModule(*m_dm);
}

void AppHarness::start(const StartHooks& hooks)
{
    createWindow(hooks);
    if (hooks.beforeShow)
        hooks.beforeShow(*m_window);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    m_window->FormShow();
    if (!hooks.mayEndAtStart || m_window->isVisible())
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void AppHarness::exec(const QString& sql)
{
    if (m_rows) {
        m_rows->exec(sql);
        return;
    }
    Database db("writer");
    db.open(dbFile());
    db.exec(sql);
}

void AppHarness::beginRows()
{
    m_rows = std::make_unique<Database>("rows");
    m_rows->open(dbFile());
    m_rows->begin();
}

void AppHarness::commitRows()
{
    m_rows->commit();
    m_rows.reset();
}

QVariant AppHarness::scalar(const QString& sql)
{
    Database db("reader");
    db.open(dbFile());
    QVector<QVariantList> rows;
    try {
        rows = db.select(sql);
    } catch (const DbError& e) {
        // The error text becomes the result, so a failing comparison shows why the query was
        // refused.
        return QVariant(e.message());
    }
    if (rows.isEmpty() || rows.first().isEmpty())
        return QVariant(QStringLiteral("<keine Zeile>"));
    return rows.first().first();
}

QToolButton* AppHarness::toolButton(const QString& caption) const
{
    for (QToolButton* b : find<PageBand>("AdvToolBarPager1")->findChildren<QToolButton*>()) {
        if (b->text() == caption && b->isVisible())
            return b;
    }
    return nullptr;
}

void AppHarness::runCommand(const QString& name) const
{
    QAction* a = action(name);
    // A misspelt handler name ends the test program here instead of passing for a command without
    // effect.
    if (!a)
        qFatal("no command %s", qPrintable(name));
    a->trigger();
}

QAction* AppHarness::menuEntry(QMenu* menu, const QString& caption) const
{
    for (QAction* a : menu->actions()) {
        if (withoutMnemonic(a->text()) == withoutMnemonic(caption))
            return a;
    }
    return nullptr;
}

void AppHarness::focus(QWidget* widget)
{
    widget->window()->activateWindow();
    // The widget gets the focus only once its window has it, because focusWidget() answers for the
    // active window.
    QTRY_COMPARE(QGuiApplication::focusWindow(), widget->window()->windowHandle());
    widget->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), widget);
}

} // namespace velmora::test
