/*
 * Creates the main window's commands as named actions and hangs them on the band's buttons, the
 * list menus, the row double clicks and the time plan. A trigger runs the action's closure, which
 * hands the work to one of the command objects built in the constructor or to the window itself.
 * Menus and buttons look actions up by name, so createActions() has to run before anything that
 * shows them, and the stopwatch and plan steps need the finished menus. Row changes in the four
 * datasets and setDataReady() meet in updateEnabled(), which switches the actions by what each one
 * needs.
 */
#include "maincommands.h"

#include "admin/backupcommand.h"
#include "data/tdm.h"
#include "files/filecommands.h"
#include "files/filepanel.h"
#include "lists/columnlayoutdialog.h"
#include "lists/datagrid.h"
#include "lists/exportcommand.h"
#include "lists/overviewpage.h"
#include "lists/taskpage.h"
#include "mainframe.h"
#include "masterdata/masterseditor.h"
#include "options/optionsdialog.h"
#include "plan/effortchart.h"
#include "plan/projectplanwindow.h"
#include "plan/timebarview.h"
#include "plan/timeplanpage.h"
#include "reports/printcommands.h"
#include "ui/errorreport.h"
#include "ui/pageband.h"
#include "work/projectcommands.h"
#include "work/projectpage.h"
#include "work/stopwatchcommands.h"
#include "work/taskcommands.h"
#include "work/timecommands.h"

#include <QAction>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace velmora {

// The order of the steps matters. The actions come before the project commands, which are handed
// the archive action, and before the band and the menus. createStopwatches() and buildPlans() find
// menus by object name, so they follow buildBand() and buildListMenus(). buildPlans() still adds a
// command, so it precedes watchRows(), after which a row signal may already apply the enabled
// states.
MainCommands::MainCommands(MainFrame& window, const Parts& parts)
    : QObject(window.widget()), m_window(window), m_parts(parts)
{
    Tdm* dm = parts.dm;
    FileCommandContext files;
    files.dm = dm;
    files.mainWindow = window.widget();
    files.page = parts.files->lazyPage();
    // A callback instead of a copied path: the window is asked for the folder whenever it is
    // needed, so a change of database reaches the file commands without rebuilding them.
    files.databaseFolder = [this] { return m_window.databaseFolder(); };
    m_files = std::make_unique<FileCommands>(std::move(files));
    // The panel gets a plain pointer while m_files stays the owner, so the panel must not use its
    // commands once this object is gone.
    parts.files->setCommands(m_files.get());
    connect(parts.files, &FilePanel::fileActivated, this,
            guard([this](const QString& path) { m_files->openFile(path); }));
    connect(parts.files, &FilePanel::filesDropped, this,
            guard([this](const QStringList& paths) { m_files->addDropped(paths); }));

    // The closures stored here name m_projects, m_tasks, m_times and m_prints, which are still
    // null at this point. They read these members only when an action is triggered, so creating
    // the actions first is fine as long as none is triggered before the constructor ends.
    createActions();

    ProjectCommandContext projects;
    projects.dm = dm;
    projects.mainWindow = window.widget();
    projects.editor = parts.projectEditor;
    projects.progress = parts.progress;
    projects.archiveAction = action(QStringLiteral("Projektarchivieren1Click"));
    projects.databaseFolder = [this] { return m_window.databaseFolder(); };
    projects.lists = parts.lists;
    // m_files is declared before m_projects, and members are destroyed in reverse order, so the
    // file commands still exist for as long as the project commands can call back here.
    projects.releaseProjectFolder = [this] { m_files->releaseFolder(); };
    m_projects = std::make_unique<ProjectCommands>(std::move(projects));

    TimeCommandContext times;
    times.dm = dm;
    times.mainWindow = window.widget();
    times.editor = parts.timeEditor;
    times.lists = parts.lists;
    m_times = std::make_unique<TimeCommands>(times);

    TaskCommandContext tasks;
    tasks.dm = dm;
    tasks.mainWindow = window.widget();
    tasks.editor = parts.taskEditor;
    tasks.lists = parts.lists;
    m_tasks = std::make_unique<TaskCommands>(tasks);

    PrintCommandContext prints;
    prints.dm = dm;
    prints.mainWindow = window.widget();
    prints.overviewActive = [this] { return m_window.activePage() == MainFrame::PageUebersicht; };
    prints.lists = parts.lists;
    // The three descriptions are read from the pages' text fields at the moment they are asked
    // for, as plain text without formatting.
    prints.projectDescription = [this] { return m_parts.project->remarks()->toPlainText(); };
    prints.taskDescription = [this] { return m_parts.tasks->remarks()->toPlainText(); };
    prints.timeDescription = [this] { return m_parts.times->remarks()->toPlainText(); };
    m_prints = std::make_unique<PrintCommands>(std::move(prints));

    buildBand();
    buildListMenus();
    createStopwatches();
    buildPlans();
    watchRows();
    connect(&dm->Projekte, &Dataset::afterScroll, this, guard([this] { ProjekteAfterScroll(); }));
}

// Defined here and not in the header because the unique_ptr members need the complete command
// classes to delete them, and the header only declares those by name.
MainCommands::~MainCommands() = default;

// The window widget owns the action, and m_actions only finds it again by name. Names must be
// unique, since a second insert under the same name would replace the first action in the lookup.
// The text serves the menus, while buttonText, where given, becomes the icon text that a tool
// button shows.
QAction* MainCommands::add(const QString& name, const QString& text, Needs needs, const std::function<void()>& run,
                           const QString& buttonText)
{
    auto* action = new QAction(text, m_window.widget());
    action->setObjectName(name);
    if (!buttonText.isEmpty())
        action->setIconText(buttonText);
    connect(action, &QAction::triggered, this, guard(run));
    m_actions.insert(name, action);
    // A command that needs nothing stays out of m_needing, so updateEnabled() never switches it
    // off. A command added after the enabled states were last applied would keep its initial state
    // until the next change.
    if (needs != Needs::Nothing)
        m_needing << std::pair{action, needs};
    return action;
}

// Each add() ties a handler name to its texts, its need and its closure. The grids for the column
// layouts are fetched from the pages right here, so the pages must exist before this object is
// built.
void MainCommands::createActions()
{
    MainFrame& w = m_window;
    // The inner closures are kept in the actions and run long after this function has returned.
    // Therefore page is copied into each of them, and w refers to the window object itself and not
    // to something local.
    auto open = [&w](int page) { return [&w, page] { w.openProjectOnPage(page); }; };
    // Overview and project.
    add(
        "BTN_NewPRClick", "Projekt &hinzufügen", Needs::Data, [this] { m_projects->BTN_NewPRClick(); },
        "&Neues Projekt");
    add("BTN_OpenPRClick", "Projekt &öffnen", Needs::Project, open(MainFrame::PageProjekt), "Projekt &öffnen");
    add(
        "BTN_PRDelClick", "Projekt &löschen", Needs::Project, [this] { m_projects->BTN_PRDelClick(); },
        "Projekt &löschen");
    add(
        "BTN_PREditClick", "Projekt &bearbeiten", Needs::Project, [this] { m_projects->BTN_PREditClick(); },
        "&Bearbeiten");
    add("Projektarchivieren1Click", "Projekt a&rchivieren", Needs::Project,
        [this] { m_projects->Projektarchivieren1Click(); });
    // Closing asks only for loaded data, not for a current project row, so it stays available when
    // the project list has no row.
    add(
        "BTN_PRClosePRClick", "Pro&jekt schließen", Needs::Data, [&w] { w.BTN_PRClosePRClick(); }, "PR S&chließen");
    add("Aufgabenffnen1Click", "Aufgaben ö&ffnen", Needs::Project, open(MainFrame::PageTodos));
    // The time list's menu uses this variant: it only calls goToPage(), while Aufgabenffnen1Click
    // goes through openProjectOnPage() and therefore needs a current project.
    add("Aufgabenffnen2Click", "Aufgaben ö&ffnen", Needs::Data, [&w] { w.goToPage(MainFrame::PageTodos); });
    add("Zeiterfassungffnen1Click", "Zeiterfassung öff&nen", Needs::Project, open(MainFrame::PageTime));
    add("DateiuebersichtOeffnenClick", "Dateiübersi&cht öffnen", Needs::Project, open(MainFrame::PageFiles));
    // Tasks and follow-ups.
    add("Aufgabehinzufgen1Click", "&Aufgabe hinzufügen", Needs::Project, [this] { m_tasks->Aufgabehinzufgen1Click(); });
    add(
        "BTN_AddTodoClick", "Aufgabe &hinzufügen", Needs::Project, [this] { m_tasks->BTN_AddTodoClick(); },
        "&Hinzufügen");
    add(
        "BTN_EditTodoClick", "Aufgabe &bearbeiten", Needs::Task, [this] { m_tasks->BTN_EditTodoClick(); },
        "&Bearbeiten");
    add(
        "BTN_DelToDoClick", "Aufgabe &löschen", Needs::Task, [this] { m_tasks->BTN_DelToDoClick(); }, "&Löschen");
    add("MenuItem3Click", "Aufgabe &bearbeiten", Needs::FollowUp, [this] { m_tasks->MenuItem3Click(); });
    add("MenuItem23Click", "Aufgabe &löschen", Needs::FollowUp, [this] { m_tasks->MenuItem23Click(); });
    // Time records.
    add("Zeiterfassunghinzufgen1Click", "&Zeiterfassung hinzufügen", Needs::Project,
        [this] { m_times->Zeiterfassunghinzufgen1Click(); });
    add("Zeiterfassunghinzufgen2Click", "&Zeiterfassung hinzufügen", Needs::Project,
        [this] { m_times->Zeiterfassunghinzufgen2Click(); });
    add(
        "BTN_AddTimeClick", "&Zeiterfassung hinzufügen", Needs::Project, [this] { m_times->BTN_AddTimeClick(); },
        "&Hinzufügen");
    add(
        "BTN_EditTimeClick", "Zeiterfassung &bearbeiten", Needs::Time, [this] { m_times->BTN_EditTimeClick(); },
        "&Bearbeiten");
    add(
        "BTN_DelTimeClick", "Zeiterfassung &löschen", Needs::Time, [this] { m_times->BTN_DelTimeClick(); }, "&Löschen");
    // Files.
    add("Dateihinzufuegen1Click", "Datei h&inzufügen", Needs::Data, [this] { m_files->DateiHinzufuegen(); });
    // The file commands depend on loaded data alone. No file selection is watched here, so
    // selecting or deselecting a file does not switch them.
    add("BTN_AddFilesClick", "&Hinzufügen", Needs::Data, [this] { m_files->addFiles(); });
    add("BTN_OpenFileClick", "Datei Ö&ffnen", Needs::Data, [this] { m_files->openFile(); });
    add("BTN_NewFolderClick", "&Neuer Ordner", Needs::Data, [this] { m_files->newFolder(); });
    add("BTN_DelFilesClick", "&Löschen", Needs::Data, [this] { m_files->deleteItems(); });
    // Printouts.
    add("printProjectList", "&Projektliste", Needs::Data, [this] { m_prints->printProjectList(); });
    add("printProject", "&Einzelprojekt", Needs::Data, [this] { m_prints->printProject(); });
    add("printTaskList", "&Aufgabenliste", Needs::Data, [this] { m_prints->printTaskList(); });
    add("printTask", "&Einzelaufgabe", Needs::Data, [this] { m_prints->printTask(); });
    add("printFollowUpTask", "&Einzelaufgabe", Needs::Data, [this] { m_prints->printFollowUpTask(); });
    add("printTimeList", "&Zeitnachweis", Needs::Data, [this] { m_prints->printTimeList(); });
    add("printTimeRecord", "&Einzelzeiterfassung", Needs::Data, [this] { m_prints->printTimeRecord(); });
    add("printFollowUpList", "&Wiedervorlagenliste", Needs::Data, [this] { m_prints->printFollowUpList(); });
    // Column layouts of the four lists.
    auto columns = [this](DataGrid* grid) { return [this, grid] { m_parts.columns->showFor(*grid); }; };
    add("MainGridcustomizeClick", "&Tabelle anpassen", Needs::Data, columns(m_parts.overview->projectGrid()));
    add("ToDoGridCustomize", "&Tabelle anpassen", Needs::Data, columns(m_parts.tasks->grid()));
    add("TimeGridCusomize", "&Tabelle anpassen", Needs::Data, columns(m_parts.times->grid()));
    add("MenuItem34Click", "&Tabelle anpassen", Needs::Data, columns(m_parts.overview->followUpGrid()));
    // The configuration menu.
    add("PM_DBPFadClick", "&Datenbankpfad festlegen", Needs::Nothing, [&w] { w.PM_DBPFadClick(); });
    add("PM_StammtabellenClick", "&Stammtabellen bearbeiten", Needs::Data, [this] { m_parts.masters->exec(); });
    add("PM_EinstellungenClick", "&Einstellungen", Needs::Data, [this] { m_parts.options->FormOpen(); });
    // The database file is asked for at each run, so the backup gets the path that is valid then.
    // It needs no loaded data and can run even if the database could not be opened.
    add("PM_DatensicherungClick", "Datensi&cherung …", Needs::Nothing,
        [&w] { runBackup(w.widget(), w.databaseFile()); });
}

// An action without an icon text of its own reports its text with the "&" removed. For
// printTaskList, text "&Aufgabenliste" gives icon text "Aufgabenliste", so the caption
// "&Aufgabenliste" does not match both and a separate entry is made. The entry copies the enabled
// state once and then follows it by signal, but it does not follow later changes of the command's
// text.
QAction* MainCommands::captioned(QAction* command, const QString& caption)
{
    if (command->iconText() == caption && command->text() == caption)
        return command;
    auto* entry = new QAction(caption, command->parent());
    entry->setIconText(caption);
    entry->setEnabled(command->isEnabled());
    // The entry triggers the command instead of running its closure, so the work still passes
    // through the one guarded connection made in add(), and a disabled command does nothing.
    connect(entry, &QAction::triggered, command, &QAction::trigger);
    connect(command, &QAction::enabledChanged, entry, &QAction::setEnabled);
    return entry;
}

void MainCommands::button(int page, const QString& group, const QString& caption, const QString& command, int position)
{
    QAction* a = action(command);
    QToolButton* b = m_parts.band->addButton(page, group, caption, position);
    // A tool button takes its label from the icon text of its default action, so only that has to
    // match here. "BTN_PRClosePRClick" has the icon text "PR S&chließen": a button with that
    // caption shows the action itself, while "Projekt s&chließen" on the task page gets an entry
    // from captioned().
    b->setDefaultAction(a->iconText() == caption ? a : captioned(a, caption));
}

// Builds a menu from handler names, with "-" as a separator. Each name must have been added
// before, because action() returns null for an unknown one. The object name counts too:
// createStopwatches() and buildPlans() find the menus by it, and finishListMenu() derives the name
// of the print submenu from it.
QMenu* MainCommands::menu(const QString& name, const QStringList& entries)
{
    auto* m = new QMenu(m_window.widget());
    m->setObjectName(name);
    for (const QString& entry : entries) {
        if (entry == QLatin1String("-")) {
            m->addSeparator();
            continue;
        }
        // "handler" or "handler=caption" where the caption is the entry's own.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        // "printTimeList=&Zeitnahmen" gives the name "printTimeList" and the caption
        // "&Zeitnahmen"; plain "printTimeList" gives an empty caption, and the menu shows the
        // command's own action.
        const QString caption = entry.section(QLatin1Char('='), 1);
        QAction* a = action(name);
        m->addAction(caption.isEmpty() ? a : captioned(a, caption));
    }
    return m;
}

void MainCommands::buildBand()
{
    PageBand* band = m_parts.band;
    for (const char* name :
         {"PM_DBPFadClick", "PM_StammtabellenClick", "PM_EinstellungenClick", "PM_DatensicherungClick"})
        band->configMenu()->addAction(action(QLatin1String(name)));

    button(MainFrame::PageUebersicht, "&Neues Projekt", "&Neues Projekt", "BTN_NewPRClick");
    button(MainFrame::PageUebersicht, "Projekt &öffnen", "Projekt &öffnen", "BTN_OpenPRClick");
    button(MainFrame::PageUebersicht, "Projekt &löschen", "Projekt &löschen", "BTN_PRDelClick");
    // createStopwatches() inserts into this menu by position, counting separators as entries.
    // Changing the first five entries means adjusting the index there.
    QMenu* functions =
        menu("FunktionenMenu", {"Aufgabehinzufgen1Click", "Aufgabenffnen1Click", "-", "Zeiterfassunghinzufgen1Click",
                                "Zeiterfassungffnen1Click", "-", "Dateihinzufuegen1Click",
                                "DateiuebersichtOeffnenClick", "-", "Projektarchivieren1Click"});
    // A drop-down button has no command action of its own that could enable or disable it, so
    // these buttons are collected for setDataReady() to switch directly.
    m_menuButtons << band->addMenuButton(MainFrame::PageUebersicht, "&Funktionen", "&Funktionen", functions);

    button(MainFrame::PageProjekt, "S&chließen", "S&chließen", "BTN_PRClosePRClick");
    button(MainFrame::PageProjekt, "&Bearbeiten", "&Bearbeiten", "BTN_PREditClick");
    button(MainFrame::PageTodos, "PR S&chließen", "Projekt s&chließen", "BTN_PRClosePRClick");
    button(MainFrame::PageTodos, "&Löschen", "&Löschen", "BTN_DelToDoClick", 0);
    button(MainFrame::PageTodos, "&Bearbeiten", "&Bearbeiten", "BTN_EditTodoClick", 1);
    button(MainFrame::PageTodos, "&Hinzufügen", "&Hinzufügen", "BTN_AddTodoClick", 2);
    button(MainFrame::PageTime, "&Hinzufügen", "&Hinzufügen", "BTN_AddTimeClick", 0);
    button(MainFrame::PageTime, "&Bearbeiten", "&Bearbeiten", "BTN_EditTimeClick", 1);
    button(MainFrame::PageTime, "&Löschen", "&Löschen", "BTN_DelTimeClick", 2);
    button(MainFrame::PageTime, "PR S&chließen", "PR S&chließen", "BTN_PRClosePRClick");
    button(MainFrame::PageFiles, "Dat. &Hinzufügen", "&Hinzufügen", "BTN_AddFilesClick");
    button(MainFrame::PageFiles, "Datei Ö&ffnen", "Datei Ö&ffnen", "BTN_OpenFileClick");
    button(MainFrame::PageFiles, "&Neuer Ordner", "&Neuer Ordner", "BTN_NewFolderClick");
    button(MainFrame::PageFiles, "&Löschen", "&Löschen", "BTN_DelFilesClick");
    button(MainFrame::PageFiles, "PR S&chließen", "PR S&chließen", "BTN_PRClosePRClick");

    QMenu* print = menu("DruckenMenu_Uebersicht", {"printProjectList=&Projektliste", "printProject=&Einzelprojekt",
                                                   "printTaskList=&Aufgabenliste", "printTimeList=&Zeitnahmen"});
    m_menuButtons << band->addMenuButton(MainFrame::PageUebersicht, "&Drucken", "&Drucken", print, 3);
    button(MainFrame::PageProjekt, "&Drucken", "&Drucken", "printProject", 1);
    print = menu("DruckenMenu_Todos", {"printTaskList=&Aufgabenliste", "printTask=&Einzelaufgabe"});
    m_menuButtons << band->addMenuButton(MainFrame::PageTodos, "&Drucken", "&Drucken", print, 0);
    print = menu("DruckenMenu_Time", {"printTimeList", "printTimeRecord"});
    m_menuButtons << band->addMenuButton(MainFrame::PageTime, "&Drucken", "&Drucken", print, 3);
}

void MainCommands::finishListMenu(QMenu* m, DataGrid* grid, const QStringList& prints, const QString& customize,
                                  const QString& exportName)
{
    // Every list's menu ends with "Drucken", "Tabelle anpassen" and the
    // export named after the list, and opens on a right click in its list.
    m->addSeparator();
    QMenu* print = menu(m->objectName() + QStringLiteral("_Drucken"), prints);
    print->setTitle(QStringLiteral("&Drucken"));
    m->addMenu(print);
    m->addSeparator();
    m->addAction(action(customize));
    m->addSeparator();
    QAction* entry = m->addAction(QStringLiteral("E&xportieren …"));
    // The export entry belongs to this one menu and is not registered through add(), so action()
    // does not find it and updateEnabled() does not touch it.
    entry->setObjectName(QStringLiteral("Export_") + grid->objectName());
    connect(entry, &QAction::triggered, this,
            guard([this, grid, exportName] { exportList(m_window.widget(), *grid, exportName); }));
    // Without this policy the grid would not emit customContextMenuRequested. The position arrives
    // in viewport coordinates because the grid is a scroll area, so it has to be mapped from the
    // viewport and not from the grid.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, m,
            [grid, m](const QPoint& at) { m->popup(grid->viewport()->mapToGlobal(at)); });
}

void MainCommands::buildListMenus()
{
    // The shared file entries end with a separator, so whatever a menu appends after them starts a
    // new group.
    const QStringList files = {"Dateihinzufuegen1Click", "DateiuebersichtOeffnenClick", "-"};
    DataGrid* grid = m_parts.overview->projectGrid();
    QMenu* m =
        menu("PMenue_Uebersicht", QStringList{"BTN_PREditClick", "BTN_NewPRClick", "-", "BTN_OpenPRClick", "-",
                                              "BTN_PRDelClick", "-", "Aufgabehinzufgen1Click", "Aufgabenffnen1Click",
                                              "-", "Zeiterfassunghinzufgen1Click", "Zeiterfassungffnen1Click", "-"} +
                                      files + QStringList{"Projektarchivieren1Click"});
    finishListMenu(m, grid, {"printProjectList", "printProject", "printTaskList", "printTimeList=&Zeitnahmen"},
                   "MainGridcustomizeClick", "Projektliste");
    // Activating a row triggers the action instead of calling the handler, so it has no effect
    // while the command is disabled. The other three lists work the same way with their edit
    // commands.
    connect(grid, &DataGrid::rowActivated, action("BTN_OpenPRClick"), &QAction::trigger);

    grid = m_parts.tasks->grid();
    m = menu("PMenu_ToDos", QStringList{"BTN_AddTodoClick", "BTN_EditTodoClick", "BTN_DelToDoClick", "-",
                                        "Zeiterfassunghinzufgen2Click", "Zeiterfassungffnen1Click", "-"} +
                                files + QStringList{"BTN_PRClosePRClick"});
    finishListMenu(m, grid, {"printTaskList", "printTask"}, "ToDoGridCustomize", "Aufgabenliste");
    connect(grid, &DataGrid::rowActivated, action("BTN_EditTodoClick"), &QAction::trigger);

    grid = m_parts.overview->followUpGrid();
    m = menu("PMenu_WV", {"MenuItem3Click", "MenuItem23Click"});
    finishListMenu(m, grid, {"printFollowUpList", "printFollowUpTask"}, "MenuItem34Click", "Wiedervorlagen");
    connect(grid, &DataGrid::rowActivated, action("MenuItem3Click"), &QAction::trigger);

    grid = m_parts.times->grid();
    m = menu("PMenu_Time", QStringList{"BTN_AddTimeClick", "BTN_EditTimeClick", "BTN_DelTimeClick", "-",
                                       "BTN_AddTodoClick", "Aufgabenffnen2Click", "-"} +
                               files + QStringList{"BTN_PRClosePRClick"});
    finishListMenu(m, grid, {"printTimeList", "printTimeRecord"}, "TimeGridCusomize", "Zeitnahmen");
    connect(grid, &DataGrid::rowActivated, action("BTN_EditTimeClick"), &QAction::trigger);
}

void MainCommands::createStopwatches()
{
    // Stopwatches: their commands on the task page, in the task and follow-up
    // menus and on the project page; the running display under the pages and
    // everyone's stopwatches on the overview.
    StopwatchCommandContext watches;
    watches.dm = m_parts.dm;
    watches.mainWindow = m_window.widget();
    watches.editor = m_parts.timeEditor;
    watches.ready = [this] { return m_dataReady; };
    // Makes the project with this number current for a stopwatch. A different project that is open
    // is closed first. If the number is not among the active projects, the list is read again with
    // the archived ones, and the last locate decides the result; it is false if the project is in
    // neither.
    watches.selectProject = [this](int nr) {
        Dataset& projects = m_parts.dm->Projekte;
        if (m_window.projectOpen() && m_parts.lists->currentProjectNumber() != QString::number(nr))
            m_window.BTN_PRClosePRClick();
        if (!m_parts.lists->archivedShown() && !projects.locate(QStringLiteral("Nr"), nr))
            m_parts.lists->showProjects(true);
        return projects.isOpen() && projects.locate(QStringLiteral("Nr"), nr);
    };
    watches.addTimeRecord = [this] { m_times->Zeiterfassunghinzufgen1Click(); };
    m_stopwatches = std::make_unique<StopwatchCommands>(std::move(watches));
    StopwatchCommands& sw = *m_stopwatches;
    m_parts.band->addButton(MainFrame::PageTodos, QStringLiteral("Zeitnahme"), QString())
        ->setDefaultAction(sw.startOnTask());
    m_parts.band->addButton(MainFrame::PageProjekt, QStringLiteral("Zeitnahme"), QString())
        ->setDefaultAction(sw.startOnProject());
    m_parts.tasks->grid()->addAction(sw.startOnTask());
    // Inserts before the entry at the given index. An index past the end yields null, which makes
    // the menu append the actions instead.
    auto insert = [this](const char* menuName, int before, const QList<QAction*>& actions) {
        auto* m = m_window.widget()->findChild<QMenu*>(QLatin1String(menuName));
        m->insertActions(m->actions().value(before), actions);
    };
    // Index 6 is the separator after the two time record entries, so the stopwatch actions join
    // that group. In the follow-up menu, index 2 is the separator that finishListMenu() put after
    // the two task commands, and in the functions menu index 5 is the one after "Zeiterfassung
    // öffnen".
    insert("PMenu_ToDos", 6, {sw.startOnTask(), sw.endAction()});
    insert("PMenu_WV", 2, {sw.startOnFollowUp(), sw.endAction()});
    insert("FunktionenMenu", 5, {sw.endAction()});
    m_window.addUnderPages(sw.createBar(m_window.widget()));
    m_parts.overview->layout()->addWidget(sw.createList(m_parts.overview));
}

void MainCommands::buildPlans()
{
    // The project's time plan: Enter or a double click edits the task, the
    // task list's menu opens on a right click.
    TimePlanPage* page = m_parts.timePlan;
    TimeBarView* view = page->view();
    connect(view, &TimeBarView::activated, action("BTN_EditTodoClick"), &QAction::trigger);
    auto* taskMenu = m_window.widget()->findChild<QMenu*>(QStringLiteral("PMenu_ToDos"));
    connect(view, &QWidget::customContextMenuRequested, taskMenu,
            [view, taskMenu](const QPoint& at) { taskMenu->popup(view->viewport()->mapToGlobal(at)); });

    // The plan of all projects, from the overview.
    QAction* plan = add(
        "ProjektplanClick", "Projektplan", Needs::Data,
        [this] {
            // The plan window is made on first use and kept; later calls only show it again. Its
            // signals are connected once, inside this branch, so that reopening the plan does not
            // make them fire twice.
            if (!m_projectPlan) {
                m_projectPlan = new ProjectPlanWindow(*m_parts.dm, m_window.widget());
                // Choosing a project in the plan moves the project list only while no project is
                // open. Otherwise the current row would move away from the open project.
                connect(m_projectPlan, &ProjectPlanWindow::projectChosen, this, guard([this](qint64 nr) {
                            if (!m_window.projectOpen())
                                selectProject(nr);
                        }));
                // Opening from the plan first closes a different open project. The project page is
                // opened only if selectProject() then succeeds, which it does not while a project
                // record is still being edited.
                connect(m_projectPlan, &ProjectPlanWindow::projectOpened, this, guard([this](qint64 nr) {
                            if (m_window.projectOpen() && m_parts.lists->currentProjectNumber() != QString::number(nr))
                                m_window.BTN_PRClosePRClick();
                            if (selectProject(nr))
                                m_window.openProjectOnPage(MainFrame::PageProjekt);
                        }));
            }
            m_projectPlan->showPlan();
        },
        "Proje&ktplan");
    plan->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    plan->setToolTip(QStringLiteral("Alle laufenden Projekte auf einer Zeitachse (Strg+Umschalt+P)"));
    // A shortcut works only for an action that belongs to a widget. Adding it to the window keeps
    // the key combination active even when the button that shows the action is not visible.
    m_window.widget()->addAction(plan);
    button(MainFrame::PageUebersicht, "Proje&ktplan", "Proje&ktplan", "ProjektplanClick");
    button(MainFrame::PageZeitplan, "PR S&chließen", "PR S&chließen", "BTN_PRClosePRClick");

    // The effort charts: the project's beside its remarks, the office's weeks under the overview's lists.
    m_parts.project->addBesideRemarks(new ProjectEffortPanel(*m_parts.dm, m_parts.project));
    // The office's weekly hours are added only if the overview has a frame named "TitleBand",
    // since the panel is built with it.
    if (auto* band = m_parts.overview->findChild<QFrame*>(QStringLiteral("TitleBand")))
        m_parts.overview->layout()->addWidget(new OfficeHoursPanel(*m_parts.dm, band, m_parts.overview));
}

// Makes a project the current row and tells whether that worked. It refuses while a project record
// is being edited, so the row does not move away under the edit. Looking for an archived project
// leaves the list showing archived projects afterwards.
bool MainCommands::selectProject(qint64 nr)
{
    Dataset& projects = m_parts.dm->Projekte;
    if (projects.isEditing())
        return false;
    if (!m_parts.lists->archivedShown() && !projects.locate(QStringLiteral("Nr"), nr))
        m_parts.lists->showProjects(true);
    return projects.isOpen() && projects.locate(QStringLiteral("Nr"), nr);
}

// Without stopwatch commands nothing can hold the program open, so the answer is then true.
bool MainCommands::mayClose() const
{
    return !m_stopwatches || m_stopwatches->mayClose();
}

void MainCommands::setDataReady(bool ready)
{
    // Set before updateEnabled(), which reads it: with the old value the commands would be
    // switched for the previous state.
    m_dataReady = ready;
    updateEnabled();
    for (QWidget* b : std::as_const(m_menuButtons))
        b->setEnabled(ready);
    m_parts.overview->setEnabled(ready);
}

void MainCommands::watchRows()
{
    // Which rows are current decides which commands have something to work on.
    const Tdm& dm = *m_parts.dm;
    // A row can become current or vanish by a reload, a move or the closing of the list, so all
    // three signals are needed for each dataset.
    for (const Dataset* rows : {&dm.Projekte, &dm.Aufgaben, &dm.Time, &dm.AWV}) {
        connect(rows, &Dataset::rowsReset, this, &MainCommands::updateEnabled);
        connect(rows, &Dataset::afterScroll, this, &MainCommands::updateEnabled);
        connect(rows, &Dataset::closed, this, &MainCommands::updateEnabled);
    }
}

void MainCommands::updateEnabled()
{
    // A list not read yet may have rows: its commands stay available and check for themselves.
    auto current = [this](const Dataset& rows) {
        return m_dataReady && rows.isOpen() && (!rows.isFetched() || rows.recNo() >= 0);
    };
    const Tdm& dm = *m_parts.dm;
    // The positions follow the order of Needs, from Nothing = 0 to FollowUp = 5, and both must be
    // changed together. Example: with data loaded, a current project and a task list that was read
    // but is empty, entry 2 is true and entry 3 false, so "BTN_AddTodoClick" can run and
    // "BTN_EditTodoClick" cannot.
    const std::array<bool, 6> has = {
        true, m_dataReady, current(dm.Projekte), current(dm.Aufgaben), current(dm.Time), current(dm.AWV)};
    // m_has starts with all values false while the first entry here is always true, so the first
    // call never returns early and gives every registered action its state.
    if (has == m_has)
        return; // called for every move in a list: only a change costs anything
    m_has = has;
    for (const auto& [action, needs] : std::as_const(m_needing))
        action->setEnabled(has[static_cast<std::size_t>(needs)]);
}

// Removes the mnemonic mark for use as plain text: "Projekt a&rchivieren" becomes "Projekt
// archivieren".
QString MainCommands::archiveCaption() const
{
    QString caption = action(QStringLiteral("Projektarchivieren1Click"))->text();
    return caption.remove(QLatin1Char('&'));
}

// Both menus with the archive command show the action itself and not a captioned() entry, so one
// setText() changes them together. During startup the caption is left as it is.
void MainCommands::ProjekteAfterScroll()
{
    if (m_window.startupFlag())
        return;
    const Dataset& p = m_parts.dm->Projekte;
    // With no open list or no current row the value counts as 0, and the caption offers archiving;
    // any other value than 0 offers reactivating.
    const int archiv = (p.isOpen() && p.recNo() >= 0) ? p.value(QStringLiteral("Archiv")).toInt() : 0;
    action(QStringLiteral("Projektarchivieren1Click"))
        ->setText(archiv != 0 ? QStringLiteral("Projekt &reaktivieren") : QStringLiteral("Projekt a&rchivieren"));
}

} // namespace velmora
