#include "lists/worklists.h"

#include "data/collation.h"
#include "data/statements.h"
#include "data/tdm.h"
#include "lists/datagrid.h"

namespace velmora {

WorkLists::WorkLists(Tdm& dm, QObject* parent) : QObject(parent), m_dm(dm) {}

ListQuery& WorkLists::query(List list)
{
    switch (list) {
    case List::Projects:
        return m_projectQuery;
    case List::Tasks:
        return m_taskQuery;
    case List::Times:
        return m_timeQuery;
    case List::FollowUp:
        break;
    }
    return m_followUpQuery;
}

void WorkLists::setGrid(List list, DataGrid* grid)
{
    m_grids[static_cast<int>(list)] = grid;
}

void WorkLists::reload(List list)
{
    switch (list) {
    case List::Projects:
        showprojecte();
        break;
    case List::Tasks:
        showaufgaben();
        break;
    case List::Times:
        showtimes();
        break;
    case List::FollowUp:
        UpdateWV();
        break;
    }
}

QString WorkLists::currentProjectNumber() const
{
    return QString::number(m_dm.Projekte.value(QStringLiteral("Nr")).toInt());
}

void WorkLists::load(Dataset& ds, const QStringList& statement, const QString& name)
{
    // The same statement again (F5, the refresh timer) is read anew in one
    // step: should that fail, the list keeps the rows it showed. Another
    // statement (another project, filter or order) starts from an empty list.
    const bool again = ds.isOpen() && ds.sql() == statement;
    if (!again) {
        ds.close();
        ds.setSql(statement);
    }
    try {
        ds.reopen();
    } catch (const DbError& e) {
        // Say which list, in words: the statement means nothing to the user.
        QString reason = e.message();
        if (e.kind() == DbError::Kind::Locked) {
            reason = QStringLiteral("Die Datenbank ist gerade von einem anderen Arbeitsplatz gesperrt.");
        } else if (reason.startsWith(QStringLiteral("Die Abfrage „"))) {
            reason = reason.section(QLatin1Char('\n'), 1).trimmed();
        }
        const QString shown = again ? QStringLiteral("Sie zeigt weiter den Stand vor dem Aktualisieren.")
                                    : QStringLiteral("Sie bleibt leer.");
        throw DbError(QStringLiteral("Die %1 konnte nicht neu geladen werden. %2\n\n%3\n\nDrücken Sie in einem "
                                     "Augenblick F5, um es noch einmal zu versuchen.")
                          .arg(name, shown, reason),
                      e.kind());
    }
}

void WorkLists::dropSortMarkWhenUnsorted(List list)
{
    // A list read in its natural order shows no sort arrow; the next click
    // on a header still goes on from the order chosen before.
    DataGrid* grid = m_grids[static_cast<int>(list)];
    if (grid && query(list).sort.isEmpty())
        grid->setSortMark(-1, Qt::AscendingOrder);
}

void WorkLists::showProjects(bool withArchived)
{
    m_projectQuery.selection = statements::projects(withArchived);
    if (withArchived != m_archivedShown) {
        m_archivedShown = withArchived;
        emit archivedShownChanged(withArchived);
    }
    showprojecte();
}

void WorkLists::showprojecte()
{
    load(m_dm.Projekte, {m_projectQuery.selection, m_projectQuery.sort}, QStringLiteral("Projektliste"));
    dropSortMarkWhenUnsorted(List::Projects);
    UpdateWV();
}

void WorkLists::showaufgaben()
{
    load(m_dm.Aufgaben, {m_taskQuery.selection, m_taskQuery.sort}, QStringLiteral("Aufgabenliste"));
    dropSortMarkWhenUnsorted(List::Tasks);
}

void WorkLists::showtimes()
{
    load(m_dm.Time, {m_timeQuery.selection, m_timeQuery.sort}, QStringLiteral("Liste der Zeitnahmen"));
    dropSortMarkWhenUnsorted(List::Times);
}

void WorkLists::UpdateWV()
{
    Dataset& awv = m_dm.AWV;
    // Until a header click chose another order: by project name, in German order.
    const QStringList statement =
        statements::followUp(m_followUpQuery.sort.isEmpty() ? QStringLiteral("order by Bezeichnung collate ") +
                                                                  QLatin1String(germanCollationName())
                                                            : m_followUpQuery.sort);
    const QString name = QStringLiteral("Liste der Wiedervorlagen");
    try {
        load(awv, statement, name);
    } catch (const DbError& e) {
        // One retry, but not after the long wait for a lock; a second failure is reported.
        if (e.kind() == DbError::Kind::Locked)
            throw;
        load(awv, statement, name);
    }
    m_followUpDue = awv.recordCount() > 0;
    emit followUpLoaded(m_followUpDue);
}

void WorkLists::showTasks(const QString& selection)
{
    m_taskQuery.selection = selection;
    m_taskQuery.sort.clear();
    showaufgaben();
}

void WorkLists::showProjectTasks(bool withFinished)
{
    m_finishedShown = withFinished;
    const QString nr = currentProjectNumber();
    m_taskQuery.selection = withFinished ? statements::tasksOfProject(nr) : statements::openTasksOfProject(nr);
    showaufgaben();
}

void WorkLists::showOpenTasks()
{
    showTasks(statements::openTasksOfProject(currentProjectNumber()));
}

void WorkLists::showaufgabenForProject()
{
    const QString nr = currentProjectNumber();
    const QString open = statements::openTasksOfProject(nr);
    if (m_taskQuery.selection != statements::tasksOfProject(nr) && m_taskQuery.selection != open) {
        m_taskQuery.selection = open;
        m_taskQuery.sort.clear();
    }
    showaufgaben();
}

void WorkLists::loadOverviewTasks()
{
    const QString nr = currentProjectNumber();
    showTasks(m_finishedShown ? statements::tasksOfProject(nr) : statements::openTasksOfProject(nr));
}

void WorkLists::openProjectTimes()
{
    const QString nr = currentProjectNumber();
    // The time-record editor offers the project's open tasks.
    m_dm.Aufgaben.close();
    m_dm.Aufgaben.setSql({statements::openTasksOfProject(nr)});
    m_dm.Aufgaben.open();
    m_timeQuery.selection = statements::recordsOfProject(nr);
    m_timeQuery.sort.clear();
    showtimes();
}

void WorkLists::loadProjectLists()
{
    const QString nr = currentProjectNumber();
    showTasks(statements::openTasksOfProject(nr));
    m_timeQuery.selection = statements::recordsOfProject(nr);
    m_timeQuery.sort.clear();
    showtimes();
}

} // namespace velmora
