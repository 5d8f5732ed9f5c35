#include "work/efforttotals.h"

#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Runs a sum statement in the scratch dataset; an empty sum counts as 0.
double sumOf(Tdm& dm, const QString& statement)
{
    Dataset& q = dm.SumQuery;
    q.close();
    q.clearSql();
    q.addSql(statement);
    q.open();
    if (q.isEmpty())
        return 0;
    q.first();
    const QVariant sum = q.value(QStringLiteral("summeaufwand"));
    q.close();
    const double value = sum.isValid() ? sum.toDouble() : 0;
    return std::isfinite(value) ? value : 0;
}

} // namespace

void requireOwners(Tdm& dm, const QVariant& project, const QVariant& task)
{
    Database& db = dm.ADOConnection1;
    if (project.isValid() && project.toInt() > 0 &&
        db.selectValue(QStringLiteral("select count(*) from Projects where Nr=?"), {project.toInt()}).toInt() == 0)
        throw DbError(QStringLiteral("Das Projekt wurde inzwischen an einem anderen Arbeitsplatz gelöscht."),
                      DbError::Kind::Missing);
    if (task.isValid() && task.toInt() > 0 &&
        db.selectValue(QStringLiteral("select count(*) from Aufgaben where Anr=?"), {task.toInt()}).toInt() == 0)
        throw DbError(QStringLiteral("Die gewählte Aufgabe wurde inzwischen an einem anderen Arbeitsplatz gelöscht. "
                                     "Wählen Sie eine andere Aufgabe oder entfernen Sie die Verknüpfung."),
                      DbError::Kind::Missing);
}

EffortTotals::EffortTotals(Tdm& dm, const QList<int>& tasks, int project) : m_dm(dm), m_project(project)
{
    for (int task : tasks) {
        if (task > 0 && !m_tasks.contains(task))
            m_tasks << task;
    }
}

double EffortTotals::writeTaskTotal(Tdm& dm, int task)
{
    const QString n = QString::number(task);
    const double sum = sumOf(dm, statements::taskEffortSum(n));
    dm.ADOConnection1.exec(QStringLiteral("update Aufgaben set AGesamtZeit=? where Anr=") + n, {sum});
    return sum;
}

QString EffortTotals::writeProjectTotal(Tdm& dm, int project)
{
    const QString n = QString::number(project);
    QString total = showtime(sumOf(dm, statements::projectEffortSum(n)));
    dm.ADOConnection1.exec(QStringLiteral("update Projects set GesamtZeit=? where Nr=") + n, {total});
    return total;
}

template <typename Change> void EffortTotals::write(Change change)
{
    Dataset& t = m_dm.Time;
    Dataset& p = m_dm.Projekte;
    const Dataset::Checkpoint before = t.checkpoint();
    const Dataset::Checkpoint projectsBefore = p.checkpoint();
    QString total;
    try {
        Transaction tx(m_dm.ADOConnection1);
        change(t);
        if (m_alsoInside)
            m_alsoInside();
        for (int task : std::as_const(m_tasks))
            writeTaskTotal(m_dm, task);
        if (m_project > 0)
            total = writeProjectTotal(m_dm, m_project);
        // Read before the commit: another workstation's save that commits
        // right after this one cannot show in place of this one's total.
        showProjectRow();
        tx.commit();
    } catch (const DbError& e) {
        // Nothing was stored: the rows are back as the user left them. A
        // conflict has changed nothing but the row being edited, which now
        // holds what is stored with the user's entries on top.
        if (e.kind() != DbError::Kind::Conflict)
            t.restore(before);
        p.restore(projectsBefore);
        throw;
    } catch (...) {
        t.restore(before);
        p.restore(projectsBefore);
        throw;
    }
    m_projectTotal = total;
}

void EffortTotals::showProjectRow()
{
    // The project page and the overview show the total just stored (and
    // whatever else another workstation changed in that row meanwhile).
    Dataset& p = m_dm.Projekte;
    if (m_project <= 0 || !p.isOpen() || p.recNo() < 0)
        return;
    const int nr = p.fieldIndex(QStringLiteral("Nr"));
    if (p.value(p.recNo(), nr).toInt() == m_project) {
        p.refresh(p.recNo());
        return;
    }
    for (int row = 0; row < p.recordCount(); ++row) {
        if (p.value(row, nr).toInt() == m_project) {
            p.refresh(row);
            return;
        }
    }
}

void EffortTotals::post()
{
    write([this](Dataset& t) {
        requireOwners(m_dm, t.value(QStringLiteral("PRID")), t.value(QStringLiteral("AID")));
        t.post();
    });
}

void EffortTotals::remove()
{
    write([](Dataset& t) { t.remove(); });
}

} // namespace velmora
