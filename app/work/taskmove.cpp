/*
 * Moves a task's stored start and end by whole days, puts them back on undo, and decides when a
 * date outside the project's period needs the user's consent. A shift finds the row, computes the
 * new pair, corrects an inverted one, checks range and period, and only then reaches the write
 * step that undo shares. That step works on the dataset's current row, so the row has to be
 * located first.
 */
#include "work/taskmove.h"

#include "data/dataset.h"
#include "data/tdm.h"
#include "data/values.h"
#include "ui/dialogs.h"
#include "work/efforttotals.h"

namespace velmora {

ProjectPeriod ProjectPeriod::of(const Dataset& p)
{
    const bool project = p.isOpen() && p.recNo() >= 0;
    ProjectPeriod period;
    period.start = project && !p.isNull(QStringLiteral("Von"))
                       ? oledate::toDate(p.value(QStringLiteral("Von")).toDouble())
                       : oledate::toDate(0);
    // Without a value the end stays an invalid QDate, which acceptTaskEnd reads as no limit.
    if (project && !p.isNull(QStringLiteral("Bis")))
        period.end = oledate::toDate(p.value(QStringLiteral("Bis")).toDouble());
    return period;
}

namespace {

bool askPeriod(QWidget* owner, const QString& text)
{
    return Dialogs::instance().confirm(owner, QStringLiteral("Projektfehler!"), text);
}

} // namespace

// The conditions stop at the first true one, so the dialog appears only for a start before the
// period: with a project from 5 March, 4 March asks and 5 March passes.
bool acceptTaskStart(QWidget* owner, const ProjectPeriod& period, const std::optional<QDate>& start)
{
    return !start || *start >= period.start ||
           askPeriod(owner, QStringLiteral("Die Anfangszeit der Aufgabe liegt vor des Startdatums des Projektes.\n"
                                           "Soll die Zeit trotzdem übernommen werden?"));
}

// The validity test has to precede the comparison: an invalid QDate sorts before every valid one,
// so a project without an end would ask about every task.
bool acceptTaskEnd(QWidget* owner, const ProjectPeriod& period, const std::optional<QDate>& end)
{
    return !end || !period.end.isValid() || *end <= period.end ||
           askPeriod(owner, QStringLiteral("Das Ende der Aufgabe liegt nach dem Projektende.\n"
                                           "Soll die Zeit trotzdem übernommen werden?"));
}

TaskMove::Result TaskMove::shift(qint64 key, int startDays, int endDays, TaskDates* before, TaskDates* after)
{
    if (!m_tasks.isOpen() || !m_tasks.locate(QStringLiteral("Anr"), key))
        return Result::Gone;
    TaskDates old{m_tasks.value(QStringLiteral("AVon")), m_tasks.value(QStringLiteral("ABis"))};
    // Days are the whole part of the number, so 45000.75 moved by 2 gives 45002.75 and keeps its
    // time.
    auto shifted = [](const QVariant& v, int days) { return v.isValid() ? QVariant(v.toDouble() + days) : QVariant(); };
    TaskDates dates{shifted(old.start, startDays), shifted(old.end, endDays)};
    // Dragging one end past the other makes a task of one day, never one that ends before it starts.
    if (dates.start.isValid() && dates.end.isValid() && dates.end.toDouble() < dates.start.toDouble()) {
        // Only the dragged end gives way. A start of 10 and an end of 12.5 with startDays 5 give
        // 15, which becomes 12.5. When both ends move, neither branch applies and the pair stays
        // as computed.
        if (startDays != 0 && endDays == 0)
            dates.start = dates.end;
        else if (endDays != 0 && startDays == 0)
            dates.end = dates.start;
    }
    // Compared after the correction: dragging the start of a task with equal start and end to the
    // right collapses back to the stored pair and writes nothing.
    if (dates == old)
        return Result::Nothing;
    for (const QVariant* v : {&dates.start, &dates.end}) {
        if (v->isValid() && !oledate::inRange(v->toDouble())) {
            Dialogs::instance().information(m_owner, QStringLiteral("Velmora"),
                                            QStringLiteral("Die Aufgabe lässt sich nicht weiter verschieben: Ein Datum "
                                                           "muss zwischen den Jahren 100 und 9999 liegen."));
            return Result::Declined;
        }
    }
    // The editor's questions, only for a date that changed.
    const ProjectPeriod period = ProjectPeriod::of(m_dm.Projekte);
    auto day = [](const QVariant& v) {
        return v.isValid() ? std::optional(oledate::toDate(v.toDouble())) : std::nullopt;
    };
    if (dates.start != old.start && !acceptTaskStart(m_owner, period, day(dates.start)))
        return Result::Declined;
    if (dates.end != old.end && !acceptTaskEnd(m_owner, period, day(dates.end)))
        return Result::Declined;
    // The dates read at the beginning go along as the expected state, so a row that changed while
    // a question was open ends in a conflict.
    const Result r = write(dates, &old);
    if (r == Result::Saved) {
        if (before)
            *before = old;
        if (after)
            *after = dates;
    }
    return r;
}

TaskMove::Result TaskMove::restore(qint64 key, const TaskDates& expected, const TaskDates& dates)
{
    if (!m_tasks.isOpen() || !m_tasks.locate(QStringLiteral("Anr"), key))
        return Result::Gone;
    return write(dates, &expected);
}

TaskMove::Result TaskMove::write(const TaskDates& dates, const TaskDates* expected)
{
    Dataset& a = m_tasks;
    // This runs before edit(), so returning here leaves no edit state to undo.
    if (expected &&
        (a.value(QStringLiteral("AVon")) != expected->start || a.value(QStringLiteral("ABis")) != expected->end)) {
        Dialogs::instance().information(
            m_owner, QStringLiteral("Velmora"),
            QStringLiteral("Die Aufgabe wurde inzwischen an einem anderen Arbeitsplatz "
                           "verschoben; ihre Termine bleiben, wie sie dort gespeichert wurden."));
        return Result::Conflict;
    }
    // Taken before edit(), because the handler below needs the state from before the change.
    const Dataset::Checkpoint before = a.checkpoint();
    try {
        a.edit();
        a.setValue(QStringLiteral("AVon"), dates.start);
        a.setValue(QStringLiteral("ABis"), dates.end);
        Transaction tx(m_dm.ADOConnection1);
        // Runs before post(), so when it throws the row is not posted.
        requireOwners(m_dm, a.value(QStringLiteral("AProjectnr")), QVariant());
        a.post();
        tx.commit();
    } catch (const DbError& e) {
        // A failure can come before or after post() has ended the edit state, hence the test. The
        // checkpoint is put back in either case, before the error is reported or passed on.
        if (a.isEditing())
            a.cancel();
        a.restore(before);
        if (e.kind() == DbError::Kind::Conflict) {
            Dialogs::instance().information(
                m_owner, QStringLiteral("Velmora"),
                QStringLiteral(
                    "Die Aufgabe wurde inzwischen an einem anderen Arbeitsplatz geändert. Die "
                    "Verschiebung wurde nicht gespeichert; der Zeitplan zeigt jetzt den gespeicherten Stand."));
            return a.conflictRowGone() ? Result::Gone : Result::Conflict;
        }
        throw;
    }
    return Result::Saved;
}

} // namespace velmora
