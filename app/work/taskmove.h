#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace velmora {

class Dataset;
class Tdm;

// The project's period as the task editor checks a task against it.
struct ProjectPeriod {
    QDate start; // day zero where the project has none, so that no date lies before it
    QDate end;   // invalid where the project has none: no limit

    // The current row of the projects, or no limits without one.
    static ProjectPeriod of(const Dataset& projects);
};

// The task editor's questions ("Projektfehler!"): true when the date lies
// within the period or the user takes it all the same.
bool acceptTaskStart(QWidget* owner, const ProjectPeriod& period, const std::optional<QDate>& start);
bool acceptTaskEnd(QWidget* owner, const ProjectPeriod& period, const std::optional<QDate>& end);

// A task's stored start and end (date-time numbers, or null).
struct TaskDates {
    QVariant start;
    QVariant end;
    bool operator==(const TaskDates&) const = default;
};

// Moving a task's dates from the time plan, saved as the task editor saves:
// the row of `tasks` with the key Anr, in one transaction that finds its
// project still there; a change a colleague saved meanwhile is not
// overwritten but said. The plan's own dataset shows the result.
class TaskMove {
public:
    enum class Result { Saved, Declined, Conflict, Gone, Nothing };

    TaskMove(Tdm& dm, Dataset& tasks, QWidget* owner) : m_dm(dm), m_tasks(tasks), m_owner(owner) {}

    // Shifts the start by startDays and the end by endDays (a whole bar:
    // both the same), keeping the times of day; a missing date stays
    // missing. A date that leaves the project's period asks the editor's
    // question first. before/after receive the dates as stored.
    Result shift(qint64 key, int startDays, int endDays, TaskDates* before = nullptr, TaskDates* after = nullptr);
    // Puts the dates back (undo) where the row still holds `expected`;
    // asks nothing, the dates were stored before.
    Result restore(qint64 key, const TaskDates& expected, const TaskDates& dates);

private:
    Result write(const TaskDates& dates, const TaskDates* expected);

    Tdm& m_dm;
    Dataset& m_tasks;
    QWidget* m_owner;
};

} // namespace velmora
