/*
 * Turns stored tasks and projects into bars on an axis of whole days. Rows first become PlanItem
 * values, in which an unusable date is simply missing; buildTimePlan then makes one bar for each
 * item, marks what is reversed or outside the frame, and works out the axis. taskItems reads a
 * dataset that is already open, while projectPlan fetches its own rows and afterwards attaches the
 * project states to the bars by position.
 */
#include "data/timeplan.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/projectstate.h"
#include "data/values.h"

#include <QLocale>

#include <algorithm>

namespace velmora {

namespace {

// Drops the time of day, so 45000.25 and 45000.75 fall on the same day.
QDate dayOf(double value)
{
    return oledate::toDate(value);
}

QString dateText(const QDate& d)
{
    return QLocale().toString(d, shortDateFormat());
}

// Null, non-numeric and out-of-range values all come out as missing. buildTimePlan converts its
// dates without checking them again, so stored values have to pass through here.
std::optional<double> optionalDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !oledate::inRange(d))
        return std::nullopt;
    return d;
}

} // namespace

QString PlanBar::description() const
{
    QString text = name.isEmpty() ? QStringLiteral("(ohne Bezeichnung)") : name;
    text += QStringLiteral(": ");
    switch (dates) {
    case Dates::Both:
        // A reversed bar also reads as a single day, because buildTimePlan moves its last day onto
        // its first; the words added further down tell of the early end.
        text += first == last ? QStringLiteral("am %1").arg(dateText(first))
                              : QStringLiteral("%1 bis %2").arg(dateText(first), dateText(last));
        break;
    case Dates::StartOnly:
        text += QStringLiteral("ab %1, ohne Ende").arg(dateText(first));
        break;
    case Dates::EndOnly:
        text += QStringLiteral("bis %1, ohne Beginn").arg(dateText(last));
        break;
    case Dates::None:
        text += QStringLiteral("ohne Termin");
        break;
    }
    text += QStringLiteral(", %1 % erledigt").arg(percent);
    if (finished)
        text += QStringLiteral(", abgeschlossen");
    if (!stateText.isEmpty())
        text += QStringLiteral(", ") + stateText;
    if (reversed)
        text += QStringLiteral(", Ende vor Beginn");
    if (outside)
        text += QStringLiteral(", außerhalb des Projektzeitraums");
    if (followUp.isValid())
        text += QStringLiteral(", Wiedervorlage %1").arg(dateText(followUp));
    if (!person.isEmpty())
        text += QStringLiteral(", ") + person;
    return text;
}

TimePlan buildTimePlan(const QVector<PlanItem>& items, std::optional<double> frameStart, std::optional<double> frameEnd,
                       const QDate& today)
{
    TimePlan plan;
    if (frameStart)
        plan.frameFirst = dayOf(*frameStart);
    if (frameEnd)
        plan.frameLast = dayOf(*frameEnd);
    QDate lo = plan.frameFirst, hi = plan.frameLast;
    auto widen = [&lo, &hi](const QDate& d) {
        if (!d.isValid())
            return;
        if (!lo.isValid() || d < lo)
            lo = d;
        if (!hi.isValid() || d > hi)
            hi = d;
    };
    // With just one end of the frame given, these two calls copy it to the other. From here on lo
    // and hi are both valid or both invalid, which the test of lo alone after the loop relies on.
    widen(lo);
    widen(hi);
    plan.bars.reserve(items.size());
    for (const PlanItem& item : items) {
        PlanBar bar;
        bar.key = item.key;
        bar.name = item.name;
        bar.person = item.person;
        bar.percent = std::clamp(item.percent, 0, 100);
        // Uses the clamped percentage: a stored 120 becomes 100 and counts as finished even
        // without a finishing date.
        bar.finished = item.done.has_value() || bar.percent >= 100;
        // The follow-up day does not widen the axis, so it may lie beyond either end.
        if (item.followUp)
            bar.followUp = dayOf(*item.followUp);
        if (item.start && item.end) {
            bar.dates = PlanBar::Dates::Both;
            bar.first = dayOf(*item.start);
            bar.last = dayOf(*item.end);
            // Compares whole days, so an earlier time on the same day is not reversed. The start
            // wins: from 10 May to 3 May becomes a one-day bar on 10 May.
            if (bar.last < bar.first) {
                bar.reversed = true;
                bar.last = bar.first;
            }
        } else if (item.start) {
            bar.dates = PlanBar::Dates::StartOnly;
            bar.first = bar.last = dayOf(*item.start);
        } else if (item.end) {
            bar.dates = PlanBar::Dates::EndOnly;
            bar.first = bar.last = dayOf(*item.end);
        }
        if (bar.hasBar()) {
            // A missing frame end sets no limit on its side. In a frame from 1 to 31 March, a bar
            // from 28 March to 2 April is outside.
            bar.outside = (plan.frameFirst.isValid() && bar.first < plan.frameFirst) ||
                          (plan.frameLast.isValid() && bar.last > plan.frameLast);
            widen(bar.first);
            widen(bar.last);
        }
        plan.bars.push_back(bar);
    }
    // Without any date the axis runs, with the week added below, from 14 days before today to 35
    // days after.
    if (!lo.isValid()) {
        lo = today.addDays(-7);
        hi = today.addDays(28);
    }
    plan.axisFirst = lo.addDays(-7);
    plan.axisLast = hi.addDays(7);
    return plan;
}

QVector<PlanItem> taskItems(const Dataset& tasks)
{
    QVector<PlanItem> items;
    if (!tasks.isOpen())
        return items;
    const int key = tasks.fieldIndex(QStringLiteral("Anr"));
    const int name = tasks.fieldIndex(QStringLiteral("ABezeichnung"));
    const int start = tasks.fieldIndex(QStringLiteral("AVon"));
    const int end = tasks.fieldIndex(QStringLiteral("ABis"));
    const int followUp = tasks.fieldIndex(QStringLiteral("AWV"));
    const int done = tasks.fieldIndex(QStringLiteral("AErledigt"));
    const int percent = tasks.fieldIndex(QStringLiteral("AErledigtP"));
    const int person = tasks.fieldIndex(QStringLiteral("ADelegiert"));
    // Only these four columns are required; where one of the others is missing, its PlanItem
    // member keeps its default.
    if (key < 0 || name < 0 || start < 0 || end < 0)
        return items;
    const int rows = tasks.recordCount();
    items.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        PlanItem item;
        item.key = tasks.value(r, key).toLongLong();
        item.name = tasks.value(r, name).toString();
        item.start = optionalDate(tasks.value(r, start));
        item.end = optionalDate(tasks.value(r, end));
        if (followUp >= 0)
            item.followUp = optionalDate(tasks.value(r, followUp));
        if (done >= 0)
            item.done = optionalDate(tasks.value(r, done));
        if (percent >= 0)
            item.percent = tasks.value(r, percent).toInt();
        if (person >= 0)
            item.person = tasks.value(r, person).toString();
        items.push_back(std::move(item));
    }
    return items;
}

TimePlan projectPlan(Database& db, const QDate& today, const StateThresholds& limits)
{
    const QVector<QVariantList> rows =
        db.select(QStringLiteral("SELECT Nr, Bezeichnung, Von, Bis, WV, Erledigt, ErledigtP, Verantw, Budget, "
                                 "benBudget FROM Projects WHERE Archiv = 0 ORDER BY Von, Nr"));
    QVector<PlanItem> items;
    items.reserve(rows.size());
    QVector<ProjectState> states;
    states.reserve(rows.size());
    for (const QVariantList& r : rows) {
        PlanItem item;
        // The indexes follow the column order of the select above, so both must change together.
        item.key = r.value(0).toLongLong();
        item.name = r.value(1).toString();
        item.start = optionalDate(r.value(2));
        item.end = optionalDate(r.value(3));
        item.followUp = optionalDate(r.value(4));
        item.done = optionalDate(r.value(5));
        item.percent = r.value(6).toInt();
        item.person = r.value(7).toString();
        ProjectFacts facts;
        // A null amount leaves the member at its default instead of being converted to 0.
        if (r.value(8).isValid() && !r.value(8).isNull())
            facts.budget = r.value(8).toLongLong();
        if (r.value(9).isValid() && !r.value(9).isNull())
            facts.used = r.value(9).toLongLong();
        facts.start = item.start;
        facts.end = item.end;
        facts.done = item.done;
        facts.percent = item.percent;
        states.push_back(projectState(facts, today, limits, false));
        items.push_back(std::move(item));
    }
    // No frame is passed, so no project is marked as outside.
    TimePlan plan = buildTimePlan(items, std::nullopt, std::nullopt, today);
    // Works by index because buildTimePlan adds exactly one bar per item, in order. Skipping or
    // sorting items there would give projects the state of others.
    for (int i = 0; i < plan.bars.size(); ++i) {
        plan.bars[i].state = states[i].flags;
        plan.bars[i].stateText = states[i].text();
        plan.bars[i].followUp = QDate(); // a project's follow-up date is no part of the overall plan
    }
    return plan;
}

} // namespace velmora
