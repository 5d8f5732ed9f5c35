/*
 * Sums hours of work per period and person for the effort charts. Periods travel as whole numbers:
 * the SQL from periodSql() or the day-to-week step in officeWeeks() numbers each row, and build()
 * looks that number up among the periods it lays out from first to last. The SQL and periodOf()
 * therefore have to number a day alike, or its hours drop out of the chart. Effort is stored in
 * days and becomes hours in build().
 */
#include "data/effortsums.h"

#include "data/database.h"
#include "data/statements.h"
#include "data/values.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

namespace {

// Day 2 of the date numbers is Monday, 1 January 1900.
constexpr qint64 mondayZero = 2;

// Whole days of a date-time expression, in the engine's own terms.
QString floorSql(const QString& expression, bool server)
{
    // CAST cuts towards zero, which is wrong for negative numbers, so one is taken off when the
    // cut value is the larger: -0.5 is cut to 0, and -0.5 < 0 makes it -1.
    return server ? QStringLiteral("floor(%1)").arg(expression)
                  : QStringLiteral("(CAST(%1 AS INTEGER) - ((%1) < CAST(%1 AS INTEGER)))").arg(expression);
}

// The period a record's day belongs to, as a whole number: the week's
// Monday as a day number, or the month counted as year * 12 + month - 1.
QString periodSql(EffortChartData::Step step, bool server)
{
    // Day 10.4 gives (10.4 - 2) / 7.0 = 1.2, floor 1, and 1 * 7 + 2 = 9: Monday, 8 January 1900.
    if (step == EffortChartData::Step::Week)
        return QStringLiteral("(%1 * 7 + %2)")
            .arg(floorSql(QStringLiteral("(VonDatum - 2) / 7.0"), server))
            .arg(mondayZero);
    if (server) {
        const QString day = QStringLiteral("(timestamp '1899-12-30' + VonDatum * interval '1 day')");
        return QStringLiteral(
                   "(CAST(EXTRACT(YEAR FROM %1) AS integer) * 12 + CAST(EXTRACT(MONTH FROM %1) AS integer) - 1)")
            .arg(day);
    }
    // Day 0 of the date numbers is the Julian day 2415018.5.
    return QStringLiteral("(CAST(strftime('%Y', VonDatum + 2415018.5) AS INTEGER) * 12 + "
                          "CAST(strftime('%m', VonDatum + 2415018.5) AS INTEGER) - 1)");
}

// The way back from a period's number to its first day. A week's number already is its Monday's
// day number; month 24314 is 2026 * 12 + 2, so the remainder 2 plus 1 gives March 2026.
QDate periodStart(EffortChartData::Step step, qint64 period)
{
    if (step == EffortChartData::Step::Week)
        return oledate::toDate(static_cast<double>(period));
    return QDate(static_cast<int>(period / 12), static_cast<int>(period % 12) + 1, 1);
}

qint64 periodOf(EffortChartData::Step step, const QDate& day)
{
    if (step == EffortChartData::Step::Week) {
        // The same sum as in periodSql(). Dividing by 7.0 and rounding down, instead of
        // whole-number division, keeps days before day 2 in the right week.
        const auto d = static_cast<qint64>(oledate::fromDate(day));
        return static_cast<qint64>(std::floor((d - mondayZero) / 7.0)) * 7 + mondayZero;
    }
    return qint64(day.year()) * 12 + day.month() - 1;
}

qint64 nextPeriod(EffortChartData::Step step, qint64 period)
{
    return step == EffortChartData::Step::Week ? period + 7 : period + 1;
}

// Rows of (period, person, days of effort) into the chart's table.
EffortChartData build(EffortChartData::Step step, const QVector<QVariantList>& rows, qint64 first, qint64 last)
{
    EffortChartData data;
    data.step = step;
    // projectEffort() passes 1 and 0 when there are no records, which gives a chart without
    // periods.
    if (first > last)
        return data;
    // Each period from first to last gets a place, with or without rows, so gaps show as zero. For
    // weeks, first has to be a Monday's number, since the steps of 7 would otherwise miss the
    // rows' numbers.
    QHash<qint64, int> index;
    for (qint64 p = first; p <= last; p = nextPeriod(step, p)) {
        index.insert(p, static_cast<int>(data.periods.size()));
        data.periods << periodStart(step, p);
    }
    QHash<QString, int> personIndex;
    QVector<double> personTotal;
    for (const QVariantList& r : rows) {
        const auto it = index.constFind(r.value(0).toLongLong());
        // Rows outside the range are passed over; projectEffort() relies on this when it cuts off
        // the oldest periods.
        if (it == index.cend())
            continue;
        // The database groups names as they are stored, so "Meier" and "Meier " arrive as two
        // rows. They become one person here, which is why hours are added below and not assigned.
        QString person = r.value(1).toString().trimmed();
        if (person.isEmpty())
            person = noPersonName();
        int pi = personIndex.value(person, -1);
        if (pi < 0) {
            pi = static_cast<int>(data.people.size());
            personIndex.insert(person, pi);
            data.people << person;
            // people, hours and personTotal grow together and share the index pi; a new person
            // starts with zero in every period.
            data.hours << QVector<double>(data.periods.size(), 0.0);
            personTotal << 0.0;
        }
        // Effort is a fraction of a day: 0.125 * 24 = 3 hours.
        const double hours = r.value(2).toDouble() * 24.0;
        data.hours[pi][*it] += hours;
        personTotal[pi] += hours;
    }
    // Most hours first, so that the colours stay with the busiest.
    QVector<int> order(data.people.size());
    // Sorts positions, not the lists themselves, so that names and hours can be rearranged alike.
    // People with equal totals keep the order in which their rows came.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return personTotal[a] > personTotal[b]; });
    QStringList people;
    QVector<QVector<double>> hours;
    for (int i : order) {
        people << data.people[i];
        hours << data.hours[i];
    }
    data.people = people;
    data.hours = hours;
    data.totals.fill(0.0, data.periods.size());
    for (const QVector<double>& h : std::as_const(data.hours)) {
        for (int i = 0; i < h.size(); ++i)
            data.totals[i] += h[i];
    }
    data.maxTotal = data.totals.isEmpty() ? 0 : *std::max_element(data.totals.cbegin(), data.totals.cend());
    return data;
}

QString hoursText(double hours)
{
    return QLocale().toString(hours, 'f', 1) + QStringLiteral(" h");
}

} // namespace

QString noPersonName()
{
    return QStringLiteral("(ohne Bearbeiter)");
}

QString EffortChartData::periodLabel(int period) const
{
    // An index out of range gives an invalid date, and so an empty label.
    const QDate d = periods.value(period);
    if (!d.isValid())
        return {};
    if (step == Step::Week) {
        int year = 0;
        // The year has to be the week's own, not the date's: Monday, 29 December 2025 lies in week
        // 1 of 2026.
        const int week = d.weekNumber(&year);
        return QStringLiteral("KW %1/%2").arg(week).arg(year);
    }
    return QLocale().toString(d, QStringLiteral("MMMM yyyy"));
}

QStringList EffortChartData::description() const
{
    QStringList lines;
    for (int i = 0; i < periods.size(); ++i) {
        QStringList parts;
        for (int p = 0; p < people.size(); ++p) {
            if (hours[p][i] > 0)
                parts << people[p] + QLatin1Char(' ') + hoursText(hours[p][i]);
        }
        // A period without hours gets its line too, reading "keine Stunden".
        lines << QStringLiteral("%1: %2").arg(periodLabel(i), parts.isEmpty() ? QStringLiteral("keine Stunden")
                                                                              : parts.join(QStringLiteral(", ")) +
                                                                                    QStringLiteral(", zusammen ") +
                                                                                    hoursText(totals[i]));
    }
    return lines;
}

EffortChartData projectEffort(Database& db, qint64 project, EffortChartData::Step step, int limit)
{
    const QString period = periodSql(step, db.isServer());
    // Undated records are left out: their period would be NULL, which reads as 0 below and would
    // stretch the range.
    const QVector<QVariantList> rows = db.select(
        QStringLiteral("SELECT %1 AS Abschnitt, Bearbeiter, SUM(Aufwand) FROM PRZeiten WHERE PRID = ? AND VonDatum IS "
                       "NOT NULL%2 GROUP BY %1, Bearbeiter")
            .arg(period, statements::finiteEffort()),
        {project});
    if (rows.isEmpty())
        return build(step, rows, 1, 0);
    // The query sets no order, so the earliest and latest periods have to be searched for.
    qint64 first = rows.first().value(0).toLongLong(), last = first;
    for (const QVariantList& r : rows) {
        first = std::min(first, r.value(0).toLongLong());
        last = std::max(last, r.value(0).toLongLong());
    }
    // The latest periods where there are more than the chart shows.
    qint64 from = last;
    // Goes back at most limit - 1 periods and stops at the first one. With limit 3, weeks from 2
    // to 30 step 30, 23, 16.
    for (int i = 1; i < limit && from > first; ++i)
        from = step == EffortChartData::Step::Week ? from - 7 : from - 1;
    return build(step, rows, std::max(first, from), last);
}

EffortChartData officeWeeks(Database& db, const QDate& today, int weeks)
{
    const EffortChartData::Step step = EffortChartData::Step::Week;
    const qint64 last = periodOf(step, today);
    // The current week counts as one of them: 12 weeks begin 77 days before this Monday. Zero or
    // less still shows the current week.
    const qint64 first = last - 7 * qint64(std::max(1, weeks) - 1);
    // Summed by day and person from the index on (VonDatum, Bearbeiter,
    // Aufwand) alone; the days go into their weeks here, a few hundred rows.
    const QString day = floorSql(QStringLiteral("VonDatum"), db.isServer());
    // The upper bound is next Monday and itself excluded, so records late on Sunday still count.
    QVector<QVariantList> rows =
        db.select(QStringLiteral("SELECT %1 AS Tag, Bearbeiter, SUM(Aufwand) FROM PRZeiten WHERE VonDatum >= ? AND "
                                 "VonDatum < ?%2 GROUP BY %1, Bearbeiter")
                      .arg(day, statements::finiteEffort()),
                  {double(first), double(last + 7)});
    // Up to seven rows of one person now carry the same Monday; build() adds them up.
    for (QVariantList& r : rows)
        r[0] = periodOf(step, oledate::toDate(r.value(0).toDouble()));
    return build(step, rows, first, last);
}

} // namespace velmora
