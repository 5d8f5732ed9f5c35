#pragma once

#include "ui/lazy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace velmora {

class DataGrid;
class FileCommands;
class FilePanel;
class MainFrame;
class OverviewPage;
class PageBand;
class PrintCommands;
class ProjectCommands;
class ProjectPage;
class StopwatchCommands;
class TaskCommands;
class TaskPage;
class Tdm;
class TForm11;
class TForm12;
class TForm3;
class TForm5;
class TForm6;
class TForm7;
class TimeCommands;
class TimePage;
class TPRDelete;
class WorkLists;

// The commands of the main window: one action per command, named after
// its handler and created once; the band's buttons and every menu show
// these actions, and one place decides which of them can run.
class MainCommands : public QObject {
    Q_OBJECT
public:
    // What the commands work on: the data, the pages and the dialogs.
    struct Parts {
        Tdm* dm = nullptr;
        WorkLists* lists = nullptr;
        PageBand* band = nullptr;
        OverviewPage* overview = nullptr;
        ProjectPage* project = nullptr;
        TaskPage* tasks = nullptr;
        TimePage* times = nullptr;
        FilePanel* files = nullptr;
        // The windows are made on first use.
        LazyRef<TForm3> projectEditor;
        LazyRef<TForm5> taskEditor;
        LazyRef<TForm6> timeEditor;
        LazyRef<TForm7> columns;
        LazyRef<TPRDelete> progress;
        LazyRef<TForm11> masters;
        LazyRef<TForm12> options;
    };

    MainCommands(MainFrame& window, const Parts& parts);
    ~MainCommands() override;

    // The action of a command by its handler name ("BTN_NewPRClick").
    QAction* action(const QString& name) const { return m_actions.value(name); }
    FileCommands* fileCommands() const { return m_files.get(); }
    PrintCommands* printCommands() const { return m_prints.get(); }
    StopwatchCommands* stopwatchCommands() const { return m_stopwatches.get(); }

    // The one place that decides what can run: the commands that work on
    // data run once the database is open and loaded, and the overview
    // takes input; before that, or after a failed start, only the database
    // location, the backup and the help. A command for a project, task,
    // time record or follow-up runs only while its list has a current row.
    void setDataReady(bool ready);
    // Closing the program: false when a running stopwatch keeps it open.
    bool mayClose() const;

    // The caption shared by both archive entries, following the current project.
    void ProjekteAfterScroll();
    QString archiveCaption() const;

private:
    // What a command needs to have something to work on.
    enum class Needs { Nothing, Data, Project, Task, Time, FollowUp };
    QAction* add(const QString& name, const QString& text, Needs needs, const std::function<void()>& run,
                 const QString& buttonText = QString());
    void watchRows();
    void updateEnabled();
    // The command's action where its caption is the same; else an entry of
    // its own caption that runs the command and follows its state.
    QAction* captioned(QAction* command, const QString& caption);
    void button(int page, const QString& group, const QString& caption, const QString& command, int position = -1);
    QMenu* menu(const QString& name, const QStringList& entries);
    void createActions();
    void buildBand();
    void buildListMenus();
    void createStopwatches();
    void finishListMenu(QMenu* menu, DataGrid* grid, const QStringList& prints, const QString& customize,
                        const QString& exportName);

    MainFrame& m_window;
    Parts m_parts;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<ProjectCommands> m_projects;
    std::unique_ptr<TimeCommands> m_times;
    std::unique_ptr<TaskCommands> m_tasks;
    std::unique_ptr<PrintCommands> m_prints;
    std::unique_ptr<StopwatchCommands> m_stopwatches;
    bool m_dataReady = false;
    QHash<QString, QAction*> m_actions;
    QList<std::pair<QAction*, Needs>> m_needing;
    std::array<bool, 6> m_has = {}; // by Needs, as last applied to the actions
    QList<QWidget*> m_menuButtons;  // the band's drop-down buttons
};

} // namespace velmora
