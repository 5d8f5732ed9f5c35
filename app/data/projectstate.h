#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

class Database;
class Dataset;

// The limits of the project states, set in "Einstellungen" and kept in the
// one row of the table Grenzwerte, shared by every workstation of the
// database like the office's details.
struct StateThresholds {
    int tightPercent = 80; // budget tight from this share of the budget used
    int behindPoints = 20; // behind plan when the period elapsed leads the work done by more

    bool operator==(const StateThresholds&) const = default;

    // The defaults where the database lacks the table or holds no row yet.
    static StateThresholds load(Database& db);
    // Writes the row in one transaction. Throws DbError.
    void save(Database& db) const;
    // The limits that can be set: whole percent and points.
    static constexpr int minimum = 1;
    static constexpr int maximum = 100;
};

// What a project's state is computed from: its stored fields, amounts in
// the database's 1/10000 units, dates as date-time numbers.
struct ProjectFacts {
    std::optional<qint64> budget; // Budget
    std::optional<qint64> used;   // benBudget
    std::optional<double> start;  // Von
    std::optional<double> end;    // Bis
    std::optional<double> done;   // Erledigt
    int percent = 0;              // ErledigtP
};

// A project's state: any of the three, each with its reason in a plain
// sentence.
struct ProjectState {
    enum Flag { None = 0, BudgetTight = 1, BehindPlan = 2, OverBudget = 4 };
    int flags = None;
    QStringList reasons;

    bool has(Flag f) const { return (flags & f) != 0; }
    // The order of the "Stand" column: more severe first when sorted
    // descending. Equals the flags.
    int rank() const { return flags; }
    // A symbol per state, the most severe one first: "€!" over budget,
    // "€" budget tight, "⏱" behind plan; empty when all is well.
    QString symbol() const;
    // The states in words for screen readers and the project page
    // ("im Plan" when none applies).
    QString text() const;
};

// The state on the given day. Over budget: used more than granted. Budget
// tight (only when not over): used at least tightPercent of a granted
// budget above zero. Behind plan (not when finished: a finishing date or
// 100 %): the end has passed, or the share of the period elapsed (whole
// days from start to today over whole days from start to end) exceeds the
// percentage done by more than behindPoints.
// Without reasons only the flags are set (what a symbol or a colour needs).
ProjectState projectState(const ProjectFacts& facts, const QDate& today, const StateThresholds& limits,
                          bool withReasons = true);

// The same rank as ProjectState::rank() as an SQL expression over the
// columns of Projects, for sorting the overview by the state. Only fixed
// text and numbers: the day and the limits go in as numbers.
QString projectStateRankSql(const QDate& today, const StateThresholds& limits, bool server);

// The calculated fields of a dataset over Projects that show the state:
// Stand (the symbol), StandText (the states in words), StandGruende (the
// reasons). Declared once, before the dataset is first opened.
void addProjectStateFields(Dataset& projects);
// The limits a dataset over Projects computes its states with (kept with
// the dataset; the defaults until set).
void setStateLimits(Dataset& projects, const StateThresholds& limits);
StateThresholds stateLimitsOf(const Dataset& projects);
// The state of one of its rows on the given day.
ProjectState projectStateOf(const Dataset& projects, int row, const QDate& today, bool withReasons = true);

// The names of the calculated fields that show the state in a project list.
inline QString stateSymbolField()
{
    return QStringLiteral("Stand");
}
inline QString stateTextField()
{
    return QStringLiteral("StandText");
}
inline QString stateReasonsField()
{
    return QStringLiteral("StandGruende");
}

} // namespace velmora
