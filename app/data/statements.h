#pragma once

#include <QString>
#include <QStringList>

// The statements the program sends for its lists and effort totals, written
// once: the lists, the commands and the benchmarks all build them here. A
// number is the text of a record number (only digits).
namespace velmora::statements {

// The projects of the overview: the active ones, or every one.
inline QString projects(bool withArchived)
{
    return withArchived ? QStringLiteral("Select * from Projects")
                        : QStringLiteral("Select * from Projects where archiv=0");
}

// Every task of a project.
inline QString tasksOfProject(const QString& nr)
{
    return QStringLiteral("Select * From Aufgaben where AProjectnr=") + nr;
}

// The open tasks of a project (no finishing date).
inline QString openTasksOfProject(const QString& nr)
{
    return tasksOfProject(nr) + QStringLiteral(" and aerledigt is null");
}

// One task by its number.
inline QString task(const QString& anr)
{
    return QStringLiteral("Select * From Aufgaben where Anr=") + anr;
}

// The time records of a project.
inline QString recordsOfProject(const QString& nr)
{
    return QStringLiteral("Select * From PRZeiten where PRID=") + nr;
}

// The tasks due for follow-up with their project's name, in the order of
// `orderBy` (an "order by" line).
inline QStringList followUp(const QString& orderBy)
{
    return {
        QStringLiteral("Select Projects.Bezeichnung, Aufgaben.* "),
        QStringLiteral("FROM Projects INNER JOIN Aufgaben ON Projects.Nr = Aufgaben.AProjectnr"),
        QStringLiteral(" where awv<=now() and aerledigt is null"),
        orderBy,
    };
}

// An effort that is no finite number (written by another program) cannot
// be added up: the sums leave it out, so a total is never infinite.
inline QString finiteEffort()
{
    return QStringLiteral(" and Aufwand between -1e300 and 1e300");
}

// The effort of a task's records, as "summeaufwand".
inline QString taskEffortSum(const QString& task)
{
    return QStringLiteral("Select SUM(Aufwand) as summeaufwand from PRZeiten where AID=") + task + finiteEffort();
}

// The effort of a project's records, as "summeaufwand".
inline QString projectEffortSum(const QString& project)
{
    return QStringLiteral("Select SUM(Aufwand) as summeaufwand from PRZeiten where PRID=") + project + finiteEffort();
}

} // namespace velmora::statements
