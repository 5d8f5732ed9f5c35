/*
 * Judges whether a project is over or near its budget or behind its plan, and keeps the limits it
 * is judged by. projectStateOf() turns a dataset row into plain facts, projectState() compares
 * them with the day and the limits, and the calculated fields render the result as a symbol, words
 * or reasons. The limits live in one database row, while a dataset carries its own pair as a
 * property and uses the defaults until that is set. projectStateRankSql() states the same rules in
 * SQL, so a rule changed in one must be changed in the other, or lists sort differently from what
 * they show.
 */
#include "data/projectstate.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/values.h"

#include <QLocale>
#include <QVariantList>

#include <cmath>

namespace velmora {

namespace {

// Only hasTable() uses this name; the statements below spell the table out themselves, so a
// renaming has to reach them too.
const QString table = QStringLiteral("Grenzwerte");

bool hasTable(Database& db)
{
    // The open check comes first, so a closed database is not asked for its tables.
    return db.isOpen() && db.table(table) != nullptr;
}

// Keeps a stored limit only if it converts to a whole number from minimum to maximum. With a
// fallback of 80, a stored 65 gives 65, while NULL, 0 or 150 give 80.
int limited(const QVariant& value, int fallback)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok && value.isValid() && v >= StateThresholds::minimum && v <= StateThresholds::maximum ? v : fallback;
}

// Drops the time of day, so 45000.75 counts as day 45000. It rounds down for negative numbers too
// (-1.5 gives -2), which wholeDays in projectStateRankSql() reproduces in SQL.
qint64 day(double value)
{
    return static_cast<qint64>(std::floor(value));
}

QString dateText(double value)
{
    return QLocale().toString(oledate::toDate(value), shortDateFormat());
}

} // namespace

StateThresholds StateThresholds::load(Database& db)
{
    StateThresholds t;
    if (!hasTable(db))
        return t;
    // The lowest ID is the row that save() updates, so both use the same one even if the table
    // holds several. Each limit is checked by itself: one bad value falls back to its default and
    // the other is kept.
    const QVector<QVariantList> rows =
        db.select(QStringLiteral("SELECT BudgetKnapp, Verzug FROM Grenzwerte ORDER BY ID LIMIT 1"));
    if (rows.isEmpty())
        return t;
    t.tightPercent = limited(rows.first().value(0), t.tightPercent);
    t.behindPoints = limited(rows.first().value(1), t.behindPoints);
    return t;
}

void StateThresholds::save(Database& db) const
{
    if (!hasTable(db))
        throw DbError(
            QStringLiteral("Die Datenbank %1 hat noch keine Tabelle für die Grenzwerte der Projektstände. Sie "
                           "wird angelegt, sobald ein Benutzer mit dem Recht, Tabellen anzulegen, die "
                           "Datenbank öffnet.")
                .arg(db.displayName()),
            DbError::Kind::ReadOnly);
    // Checked before the transaction begins, so limits out of range leave the row untouched. Both
    // bounds are allowed values.
    if (tightPercent < minimum || tightPercent > maximum || behindPoints < minimum || behindPoints > maximum)
        throw DbError(QStringLiteral("Die Grenzwerte müssen zwischen %1 und %2 liegen.").arg(minimum).arg(maximum));
    Transaction t(db);
    // MIN over an empty table yields NULL, not an ID, and that selects the INSERT for the first
    // save.
    const QVariant id = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Grenzwerte"));
    if (id.isValid() && !id.isNull())
        db.exec(QStringLiteral("UPDATE Grenzwerte SET BudgetKnapp = ?, Verzug = ? WHERE ID = ?"),
                {tightPercent, behindPoints, id});
    else
        db.exec(QStringLiteral("INSERT INTO Grenzwerte (BudgetKnapp, Verzug) VALUES (?, ?)"),
                {tightPercent, behindPoints});
    t.commit();
}

// Over budget hides the sign for a tight budget, so at most one budget sign appears. Over budget
// and behind plan together give "€! ⏱".
QString ProjectState::symbol() const
{
    QStringList parts;
    if (has(OverBudget))
        parts << QStringLiteral("€!");
    else if (has(BudgetTight))
        parts << QStringLiteral("€");
    if (has(BehindPlan))
        parts << QStringLiteral("⏱");
    return parts.join(QLatin1Char(' '));
}

QString ProjectState::text() const
{
    QStringList parts;
    if (has(OverBudget))
        parts << QStringLiteral("über Budget");
    if (has(BudgetTight))
        parts << QStringLiteral("Budget knapp");
    if (has(BehindPlan))
        parts << QStringLiteral("hinter Plan");
    return parts.isEmpty() ? QStringLiteral("im Plan") : parts.join(QStringLiteral(", "));
}

ProjectState projectState(const ProjectFacts& f, const QDate& today, const StateThresholds& limits, bool withReasons)
{
    ProjectState s;
    // Without both amounts nothing is said about the budget; a missing amount is not taken as
    // zero.
    if (f.budget && f.used) {
        // Lambdas, so the amounts are formatted only when a reason is written; lists ask for the
        // flags alone for many cells.
        auto used = [&f] { return Currency{*f.used}.toString(); };
        auto granted = [&f] { return Currency{*f.budget}.toString(); };
        // Equal amounts are not over budget. A budget of 0 with something used is over, while 0
        // used of 0 sets no flag, because the second branch needs a budget above zero.
        if (*f.used > *f.budget) {
            s.flags |= ProjectState::OverBudget;
            if (withReasons)
                s.reasons << QStringLiteral("Über Budget: %1 verbraucht, %2 genehmigt.").arg(used(), granted());
        } else if (*f.budget > 0 && static_cast<long double>(*f.used) * 100 >=
                                        static_cast<long double>(*f.budget) * limits.tightPercent) {
            s.flags |= ProjectState::BudgetTight;
            // The cast below cuts the share off instead of rounding it, so 99.9 % is shown as 99 %
            // and 100 % appears only when the budget is used up exactly.
            const long double share = static_cast<long double>(*f.used) * 100 / static_cast<long double>(*f.budget);
            if (withReasons)
                s.reasons << QStringLiteral("Budget knapp: %1 % verbraucht (%2 von %3), Grenze %4 %.")
                                 .arg(static_cast<int>(share))
                                 .arg(used(), granted())
                                 .arg(limits.tightPercent);
        }
    }
    const bool finished = f.done.has_value() || f.percent >= 100;
    if (!finished && f.end) {
        const qint64 now = day(oledate::fromDate(today));
        const qint64 end = day(*f.end);
        // Whole days are compared, so a project is not late on its last day, whatever time Bis
        // holds.
        if (end < now) {
            s.flags |= ProjectState::BehindPlan;
            if (withReasons)
                s.reasons << QStringLiteral("Hinter Plan: Das Projektende (%1) ist überschritten, erledigt sind %2 %.")
                                 .arg(dateText(*f.end))
                                 .arg(f.percent);
        } else if (f.start) {
            const qint64 start = day(*f.start);
            const qint64 length = end - start;
            // Multiplied out instead of divided, so no fraction is lost. Start 100, end 200, today
            // 150 and limit 20: with 30 % done, 5000 - 3000 = 2000 does not exceed 2000; with 29
            // %, 2100 does. A period of no length or a negative one is left out, which also keeps
            // the division below from dividing by zero.
            if (length > 0 && now > start &&
                (now - start) * 100 - static_cast<qint64>(f.percent) * length > limits.behindPoints * length) {
                s.flags |= ProjectState::BehindPlan;
                if (withReasons)
                    s.reasons << QStringLiteral("Hinter Plan: %1 % der Laufzeit sind vergangen, erledigt sind %2 % "
                                                "(Grenze %3 Punkte).")
                                     .arg((now - start) * 100 / length)
                                     .arg(f.percent)
                                     .arg(limits.behindPoints);
            }
        }
    }
    return s;
}

namespace {

const char* const limitsProperty = "velmoraStateLimits";

} // namespace

void setStateLimits(Dataset& projects, const StateThresholds& limits)
{
    projects.setProperty(limitsProperty, QVariantList{limits.tightPercent, limits.behindPoints});
}

StateThresholds stateLimitsOf(const Dataset& projects)
{
    // Without the property the list is empty and the defaults stay. The order is tightPercent,
    // then behindPoints, as setStateLimits() writes them; the range is not checked here.
    const QVariantList v = projects.property(limitsProperty).toList();
    StateThresholds limits;
    if (v.size() == 2) {
        limits.tightPercent = v[0].toInt();
        limits.behindPoints = v[1].toInt();
    }
    return limits;
}

namespace {

// The columns the state is computed from, found once per list: a lookup by
// name for every cell would cost more than the state itself.
struct StateColumns {
    int budget = -1, used = -1, start = -1, end = -1, done = -1, percent = -1;
};

// Same order as the members of StateColumns, since stateColumns() pairs them by position. A column
// added to one must be added to the other and to the count of 6.
const QString stateColumnNames[] = {QStringLiteral("Budget"), QStringLiteral("benBudget"), QStringLiteral("Von"),
                                    QStringLiteral("Bis"),    QStringLiteral("Erledigt"),  QStringLiteral("ErledigtP")};

StateColumns stateColumns(const Dataset& ds)
{
    // One remembered dataset per thread, so no lock is needed. Reading two lists in turn looks the
    // columns up again at each change.
    static thread_local const Dataset* last = nullptr;
    static thread_local StateColumns cached;
    const int* index = &cached.budget;
    bool valid = last == &ds;
    // The address alone does not prove it is the same list: a new dataset may lie where an old one
    // was. So each position is checked against its name. A missing column stays at -1 and makes
    // the next call search again.
    for (int i = 0; valid && i < 6; ++i)
        valid = index[i] >= 0 && index[i] < ds.fieldCount() && ds.fieldName(index[i]) == stateColumnNames[i];
    if (!valid) {
        last = &ds;
        int* write = &cached.budget;
        for (int i = 0; i < 6; ++i)
            write[i] = ds.fieldIndex(stateColumnNames[i]);
    }
    return cached;
}

} // namespace

ProjectState projectStateOf(const Dataset& ds, int row, const QDate& today, bool withReasons)
{
    const StateColumns c = stateColumns(ds);
    // A missing column and a value that is not valid both become "not known", which projectState()
    // treats differently from 0.
    auto amount = [&ds, row](int column) -> std::optional<qint64> {
        const QVariant v = column >= 0 ? ds.value(row, column) : QVariant();
        if (!v.isValid())
            return std::nullopt;
        return v.value<Currency>().units;
    };
    auto date = [&ds, row](int column) -> std::optional<double> {
        const QVariant v = column >= 0 ? ds.value(row, column) : QVariant();
        if (!v.isValid())
            return std::nullopt;
        return v.toDouble();
    };
    ProjectFacts facts;
    facts.budget = amount(c.budget);
    facts.used = amount(c.used);
    facts.start = date(c.start);
    facts.end = date(c.end);
    facts.done = date(c.done);
    facts.percent = c.percent >= 0 ? ds.value(row, c.percent).toInt() : 0;
    return projectState(facts, today, stateLimitsOf(ds), withReasons);
}

void addProjectStateFields(Dataset& projects)
{
    // From fields the list reads anyway: nothing more is read from the
    // database for them. A list sorts by the same rank in SQL.
    projects.addCalcField(stateSymbolField(), 20, [](const Dataset& ds, int row) -> QVariant {
        return projectStateOf(ds, row, QDate::currentDate(), false).symbol();
    });
    projects.addCalcField(stateTextField(), 100, [](const Dataset& ds, int row) -> QVariant {
        return projectStateOf(ds, row, QDate::currentDate(), false).text();
    });
    projects.addCalcField(stateReasonsField(), 1000, [](const Dataset& ds, int row) -> QVariant {
        const ProjectState s = projectStateOf(ds, row, QDate::currentDate());
        return s.reasons.isEmpty() ? QStringLiteral("Im Plan.") : s.reasons.join(QLatin1Char(' '));
    });
}

// Adds up the flag values: 4 or 1 for the budget, plus 2 for behind plan. Over budget and late
// gives 6; tight and late gives 3, still below over budget alone.
QString projectStateRankSql(const QDate& today, const StateThresholds& limits, bool server)
{
    // Whole days of a date-time number, as projectState() counts them.
    auto wholeDays = [server](const char* column) {
        const QString c = QLatin1String(column);
        // SQLite's CAST cuts towards zero, so one is taken off where that rounded up: -1.5 is cast
        // to -1, the comparison yields 1, and the result is -2.
        return server ? QStringLiteral("floor(%1)").arg(c)
                      : QStringLiteral("(CAST(%1 AS INTEGER) - (%1 < CAST(%1 AS INTEGER)))").arg(c);
    };
    const QString now = QString::number(day(oledate::fromDate(today)));
    // A NULL percentage counts as 0, as toInt() makes it in projectStateOf().
    const QString percent = QStringLiteral("COALESCE(ErledigtP, 0)");
    const QString start = wholeDays("Von");
    const QString end = wholeDays("Bis");
    const QString length = QStringLiteral("(%1 - %2)").arg(end, start);
    // The factor 100.0 takes the amounts out of 64-bit integer arithmetic, as long double does in
    // projectState(). The arguments go in with a single arg() call, so inserted text is not
    // searched for placeholders again.
    return QStringLiteral("(CASE WHEN Budget IS NOT NULL AND benBudget IS NOT NULL AND benBudget > Budget THEN 4 "
                          "WHEN Budget > 0 AND benBudget IS NOT NULL AND benBudget * 100.0 >= Budget * %1.0 THEN 1 "
                          "ELSE 0 END + "
                          "CASE WHEN Erledigt IS NULL AND %2 < 100 AND Bis IS NOT NULL AND (%3 < %4 OR "
                          "(Von IS NOT NULL AND %5 > 0 AND %4 > %6 AND (%4 - %6) * 100 - %2 * %5 > %7 * %5)) "
                          "THEN 2 ELSE 0 END)")
        .arg(QString::number(limits.tightPercent), percent, end, now, length, start,
             QString::number(limits.behindPoints));
}

} // namespace velmora
