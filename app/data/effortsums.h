#pragma once

#include <QDate>
#include <QStringList>
#include <QVector>

namespace velmora {

class Database;

// Hours of work summed by period and person (Bearbeiter): what the effort
// charts draw. The database sums the records (GROUP BY); the program
// reads one row per period and person, never the records themselves.
struct EffortChartData {
    enum class Step { Week, Month };

    Step step = Step::Week;
    QVector<QDate> periods;         // the first day of each period (Monday, 1st), in order, none left out
    QStringList people;             // most hours first; records without a person under "(ohne Bearbeiter)"
    QVector<QVector<double>> hours; // [person][period]
    QVector<double> totals;         // per period
    double maxTotal = 0;

    // "KW 12/2026" or "März 2026".
    QString periodLabel(int period) const;
    // The chart in sentences for screen readers: one per period with hours.
    QStringList description() const;
};

// The effort of one project's records per week or month, from its first to
// its last period with records, at most `limit` periods (the latest).
EffortChartData projectEffort(Database& db, qint64 project, EffortChartData::Step step, int limit = 104);

// The office's hours per person per week for the `weeks` weeks up to the
// one of `today`.
EffortChartData officeWeeks(Database& db, const QDate& today, int weeks = 12);

// The name records without a person are summed under.
QString noPersonName();

} // namespace velmora
