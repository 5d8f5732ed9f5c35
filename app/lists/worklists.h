#pragma once

#include "lists/listquery.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace velmora {

class Dataset;
class DataGrid;
class Tdm;

// The four lists of the main window (projects, tasks, time records and
// follow-ups): their query state and their reloads. The pages show them;
// the commands reload them through this object.
class WorkLists : public QObject {
    Q_OBJECT
public:
    enum class List { Projects, Tasks, Times, FollowUp };

    explicit WorkLists(Tdm& dm, QObject* parent = nullptr);

    Tdm& dm() const { return m_dm; }
    ListQuery& query(List list);
    ListQuery& projectQuery() { return m_projectQuery; }
    ListQuery& taskQuery() { return m_taskQuery; }
    ListQuery& timeQuery() { return m_timeQuery; }
    ListQuery& followUpQuery() { return m_followUpQuery; }

    // The grid that shows a list: a list read in its natural order clears
    // the grid's sort mark.
    void setGrid(List list, DataGrid* grid);
    // Reloads one list with its current statement and order.
    void reload(List list);

    // The record number of the current project, as text.
    QString currentProjectNumber() const;

    // The project list with the active projects or all, then the follow-ups.
    void showProjects(bool withArchived);
    bool archivedShown() const { return m_archivedShown; }
    void showprojecte();
    void showaufgaben();
    void showtimes();
    void UpdateWV();
    // True when the last reload of the follow-up list found tasks due.
    bool followUpDue() const { return m_followUpDue; }

    // Whether the task list shows finished tasks too ("erledigte Aufgaben
    // anzeigen"); the task list of the current project, read again.
    void showProjectTasks(bool withFinished);
    bool finishedTasksShown() const { return m_finishedShown; }
    // The open tasks of the current project, in their natural order.
    void showOpenTasks();
    // The task list of the open project; the stored statement may still
    // belong to a project opened earlier.
    void showaufgabenForProject();
    // The task list of the project selected in the overview, as its task
    // page shows it when opened.
    void loadOverviewTasks();
    // The time page: the project's open tasks for the editor, and its records.
    void openProjectTimes();
    // The open tasks and the records of the current project, as lists.
    void loadProjectLists();

signals:
    // The follow-up list was read again: whether any task is due.
    void followUpLoaded(bool due);
    // The project list now shows archived projects too, or no longer.
    void archivedShownChanged(bool shown);

private:
    // Reads a list with its statement; `name` names it in a message ("Projektliste").
    static void load(Dataset& ds, const QStringList& statement, const QString& name);
    void dropSortMarkWhenUnsorted(List list);
    void showTasks(const QString& selection);

    Tdm& m_dm;
    ListQuery m_projectQuery;
    ListQuery m_taskQuery;
    ListQuery m_timeQuery;
    ListQuery m_followUpQuery;
    QPointer<DataGrid> m_grids[4];
    bool m_archivedShown = false;
    bool m_finishedShown = false;
    bool m_followUpDue = false;
};

} // namespace velmora
