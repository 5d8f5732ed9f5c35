#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

namespace velmora {

class Database;
class Dataset;
struct StateThresholds;

// One row of a time plan as stored: a task (Aufgaben) or a project.
struct PlanItem {
    qint64 key = 0;
    QString name;
    std::optional<double> start;    // AVon / Von
    std::optional<double> end;      // ABis / Bis
    std::optional<double> followUp; // AWV / WV
    std::optional<double> done;     // AErledigt / Erledigt
    int percent = 0;                // AErledigtP / ErledigtP
    QString person;                 // ADelegiert / Verantw
};

// One row of a time plan as drawn: the bar from its first to its last day
// (whole days, both included), or no bar for a row without dates.
struct PlanBar {
    enum class Dates { Both, StartOnly, EndOnly, None };

    qint64 key = 0;
    QString name;
    QString person;
    Dates dates = Dates::None;
    QDate first; // valid unless dates is None
    QDate last;
    QDate followUp;
    int percent = 0; // 0..100
    bool finished = false;
    bool outside = false;  // lies partly or wholly outside the frame (the project's period)
    bool reversed = false; // the stored end lies before the start
    int state = 0;         // ProjectState flags of a project, else 0
    QString stateText;     // its words ("Budget knapp"), empty for a task

    bool hasBar() const { return dates != Dates::None; }
    // Everything the bar shows, in a sentence for screen readers and tooltips:
    // name, period, percentage done and state.
    QString description() const;
};

// A plan: its rows in order, the frame (the project's period, when it has
// one) and the days the time axis covers.
struct TimePlan {
    QVector<PlanBar> bars;
    QDate frameFirst; // invalid where the project has no start
    QDate frameLast;  // invalid where the project has no end
    QDate axisFirst;
    QDate axisLast;
};

// The bars of the items within the frame [frameStart, frameEnd] (either may
// be missing). The axis covers every bar, the frame and a week on either
// side; without any date, the weeks around today.
TimePlan buildTimePlan(const QVector<PlanItem>& items, std::optional<double> frameStart, std::optional<double> frameEnd,
                       const QDate& today);

// The tasks of a dataset over Aufgaben, in its order.
QVector<PlanItem> taskItems(const Dataset& tasks);

// The active projects as plan rows, each with its state: read in one
// statement, only the fields the plan shows.
TimePlan projectPlan(Database& db, const QDate& today, const StateThresholds& limits);

} // namespace velmora
