#pragma once

#include "data/tdm.h"
#include "files/filecommands.h"
#include "files/filepage.h"
#include "files/newfolderdialog.h"
#include "lists/columnlayoutdialog.h"
#include "lists/datagrid.h"
#include "lists/worklists.h"
#include "maincommands.h"
#include "mainwindow.h"
#include "masterdata/masterseditor.h"
#include "options/options.h"
#include "options/optionsdialog.h"
#include "reports/printcommands.h"
#include "testsupport.h"
#include "ui/pageband.h"
#include "work/prdelete.h"
#include "work/projecteditor.h"
#include "work/taskeditor.h"
#include "work/timeeditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace velmora::test {

// Steps some suites add to the start; each runs at its point of start().
struct AppStartHooks {
    std::function<void(Tdm&)> beforeAttach;     // the data module, not yet attached
    std::function<void(TTMSForm1&)> beforeShow; // attached, not yet shown
    // The program may end during FormShow (unusable database): wait for
    // the window only when it is still there.
    bool mayEndAtStart = false;
};

// The main window on a temporary database, for the suites that drive the
// program through its pages. A test class derives from it next to QObject,
// calls setUp() from init() and tearDown() from cleanup().
class AppHarness {
public:
    using StartHooks = AppStartHooks;

protected:
    // Temporary environment, scripted dialogs, recording shell and an empty
    // database in "daten" that the DataLocator setting points to.
    // `fillDatabase` runs on the new file before the setting is written.
    void setUp(const std::function<void(const QString& file)>& fillDatabase = {});
    void tearDown();

    // Builds the window and its data module and attaches them.
    void createWindow(const StartHooks& hooks = {});
    // createWindow, then shows the window active and waits until it is exposed.
    void start(const StartHooks& hooks = {});

    QString dbFile() const { return m_dbFolder + "/VelmoraData.mdb"; }
    // Runs or queries SQL through a connection of its own.
    void exec(const QString& sql);
    // A fixture's rows: what exec() writes between beginRows() and
    // commitRows() goes through one connection in one transaction, one
    // commit (and its waits for the disk) for all of them. A window created
    // before commitRows() commits them first.
    void beginRows();
    void commitRows();
    QVariant scalar(const QString& sql);

    // A button of the active page's toolbar: other pages carry the same captions.
    QToolButton* toolButton(const QString& caption) const;
    // A widget or action of the main window by its object name; the
    // editors, windows of their own, are found among the top-level windows.
    // A window the program makes on first use is made now, as a command would.
    template <typename T> T* find(const QString& name) const
    {
        if (T* found = m_window->findChild<T*>(name))
            return found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(top); found && top->objectName() == name)
                return found;
        }
        return qobject_cast<T*>(m_window->madeOnFirstUse(name));
    }
    // The action of a command by its handler name, and running it as a click does.
    QAction* action(const QString& name) const { return find<QAction>(name); }
    void runCommand(const QString& name) const;
    QAction* menuEntry(QMenu* menu, const QString& caption) const;
    void focus(QWidget* widget);

    std::unique_ptr<TestEnvironment> m_env;
    ScriptedDialogs* m_dialogs = nullptr;
    RecordingShell* m_shell = nullptr;
    std::unique_ptr<TTMSForm1> m_window;
    std::unique_ptr<Tdm> m_dm;
    QString m_dbFolder;
    std::unique_ptr<Database> m_rows; // open between beginRows() and commitRows()
};

} // namespace velmora::test
