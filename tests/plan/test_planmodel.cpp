// The models behind the plans and charts, without any window: the project
// states with each rule and its boundary (in the program and in the SQL the
// overview sorts by), and the limits kept in the database.

#include "data/database.h"
#include "data/effortsums.h"
#include "data/projectstate.h"
#include "data/timeplan.h"
#include "data/values.h"
#include "dbgen.h"
#include "testsupport.h"

#include <QTest>

#include <optional>

using namespace velmora;
using namespace velmora::test;

namespace {

// A fixed Monday instead of the current date, so the boundaries in the rows hold on whatever day
// the tests run.
const QDate today(2026, 6, 15);

// Converting before the multiplication makes the product 64 bits wide, whatever the type of the
// scale.
qint64 euro(int value)
{
    return qint64(value) * Currency::kScale;
}

// A date relative to today, as stored.
double dayOffset(int days)
{
    return oledate::fromDate(today.addDays(days));
}

} // namespace

// Lets the optionals serve as test columns, so that a row can hold "nothing stored" as something
// different from 0.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestPlanModel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row too, so no row sees the database of
    // another.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void state_data();
    void state();
    void limitsStored();
    void bars_data();
    void bars();
    void axisAndFrame();
    void effortSums();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// Each row gives the facts of one project and the flags expected for it. The flags are bits and
// can be combined; 0 means there is nothing to report. Most rows come in pairs on both sides of a
// boundary, so a changed comparison such as > to >= fails at least one of them.
void TestPlanModel::state_data()
{
    using OQ = std::optional<qint64>;
    using OD = std::optional<double>;
    QTest::addColumn<OQ>("budget");
    QTest::addColumn<OQ>("used");
    QTest::addColumn<OD>("start");
    QTest::addColumn<OD>("end");
    QTest::addColumn<OD>("done");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("flags");
    const OQ none;
    const OD noDate;
    const int over = ProjectState::OverBudget, tight = ProjectState::BudgetTight, behind = ProjectState::BehindPlan;
    // Budget rules.
    QTest::newRow("nothing stored") << none << none << noDate << noDate << noDate << 0 << 0;
    QTest::newRow("used one cent more than granted")
        << OQ(euro(1000)) << OQ(euro(1000) + 100) << noDate << noDate << noDate << 0 << over;
    // Over budget needs strictly more than was granted. At exactly 100 % the project is only
    // tight, and the row before shows that being over does not set the tight bit as well.
    QTest::newRow("used all, not over") << OQ(euro(1000)) << OQ(euro(1000)) << noDate << noDate << noDate << 0 << tight;
    // The limit belongs to the tight side: 800 of 1000 is exactly 80 % and counts, and one
    // smallest unit less, in the next row, does not.
    QTest::newRow("used exactly 80 %") << OQ(euro(1000)) << OQ(euro(800)) << noDate << noDate << noDate << 0 << tight;
    QTest::newRow("used just under 80 %")
        << OQ(euro(1000)) << OQ(euro(800) - 1) << noDate << noDate << noDate << 0 << 0;
    QTest::newRow("no budget granted, some used") << none << OQ(euro(5)) << noDate << noDate << noDate << 0 << 0;
    // A budget of 0 is a real limit, unlike a missing one, so anything used exceeds it. With
    // nothing used the project is not tight either, although 0 does reach 80 % of 0.
    QTest::newRow("budget 0, some used") << OQ(0) << OQ(euro(5)) << noDate << noDate << noDate << 0 << over;
    QTest::newRow("budget 0, nothing used") << OQ(0) << OQ(0) << noDate << noDate << noDate << 0 << 0;
    // Plan rules: a period of 100 days, 50 elapsed.
    QTest::newRow("elapsed 50, done 30: 20 points, not more")
        << none << none << OD(dayOffset(-50)) << OD(dayOffset(50)) << noDate << 30 << 0;
    // 50 of 100 days have elapsed, so 50 - 29 = 21 points are missing, more than the 20 allowed.
    // With 30 done, in the row before, it is exactly 20 and still accepted.
    QTest::newRow("elapsed 50, done 29: 21 points")
        << none << none << OD(dayOffset(-50)) << OD(dayOffset(50)) << noDate << 29 << behind;
    QTest::newRow("time of day does not count")
        << none << none << OD(dayOffset(-50) + 0.9) << OD(dayOffset(50) + 0.1) << noDate << 30 << 0;
    // The end day itself still belongs to the plan: all 10 days have elapsed, but 100 - 95 = 5
    // points are within the tolerance.
    QTest::newRow("end today, not done") << none << none << OD(dayOffset(-10)) << OD(dayOffset(0)) << noDate << 95 << 0;
    // Once the end has passed the tolerance no longer helps: a single missing point is enough to
    // be behind.
    QTest::newRow("end yesterday, 99 %") << none << none << OD(dayOffset(-10)) << OD(dayOffset(-1)) << noDate << 99
                                         << behind;
    // A finishing date settles the plan even at 40 %. Reaching 100 % without a date does the same
    // two rows below.
    QTest::newRow("end passed, finished on a date")
        << none << none << OD(dayOffset(-10)) << OD(dayOffset(-1)) << OD(dayOffset(-2)) << 40 << 0;
    QTest::newRow("end passed, 100 %") << none << none << OD(dayOffset(-10)) << OD(dayOffset(-1)) << noDate << 100 << 0;
    // The rule for a passed end needs no start, whereas the share of elapsed time can only be
    // worked out from both dates.
    QTest::newRow("end passed, no start") << none << none << noDate << OD(dayOffset(-1)) << noDate << 0 << behind;
    QTest::newRow("not begun yet") << none << none << OD(dayOffset(5)) << OD(dayOffset(50)) << noDate << 0 << 0;
    QTest::newRow("start only") << none << none << OD(dayOffset(-500)) << noDate << noDate << 0 << 0;
    // With the end before the start there is no period to take a share of, so nothing is reported
    // until the end has passed.
    QTest::newRow("end before start, not passed")
        << none << none << OD(dayOffset(30)) << OD(dayOffset(10)) << noDate << 0 << 0;
    // 11 of 10 is over budget, and 90 of 100 days elapsed against 10 % done leaves 80 points. The
    // budget and the plan are judged independently and both bits are set.
    QTest::newRow("over budget and behind")
        << OQ(euro(10)) << OQ(euro(11)) << OD(dayOffset(-90)) << OD(dayOffset(10)) << noDate << 10 << (over | behind);
}

void TestPlanModel::state()
{
    QFETCH(std::optional<qint64>, budget);
    QFETCH(std::optional<qint64>, used);
    QFETCH(std::optional<double>, start);
    QFETCH(std::optional<double>, end);
    QFETCH(std::optional<double>, done);
    QFETCH(int, percent);
    QFETCH(int, flags);
    // The default limits are the 80 % and 20 points that the rows are built around.
    const StateThresholds limits;
    const ProjectState s = projectState({budget, used, start, end, done, percent}, today, limits);
    QCOMPARE(s.flags, flags);
    // Every state found says why, and only then.
    QCOMPARE(s.reasons.size(), qPopulationCount(quint32(flags)));
    QCOMPARE(s.symbol().isEmpty(), flags == 0);

    // The overview sorts by the same rank in SQL.
    Database db;
    db.open(m_env->createDatabase());
    // An empty optional becomes an invalid QVariant, which is bound as NULL. That keeps "no
    // budget" and "budget 0" apart in the SQL as well.
    auto orNull = [](const auto& v) { return v ? QVariant(*v) : QVariant(); };
    VERIFY_SQL(db, QStringLiteral("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('P', 0)"));
    // Without a WHERE the facts go into the whole table, so the rank read below belongs to them
    // whichever row comes first.
    db.exec(
        QStringLiteral("UPDATE Projects SET Budget = ?, benBudget = ?, Von = ?, Bis = ?, Erledigt = ?, ErledigtP = ?"),
        {orNull(budget), orNull(used), orNull(start), orNull(end), orNull(done), percent});
    // The SQL expression has to give the same number as the flags, not merely the same order. A
    // rule changed in projectState() must therefore be changed here too, or the overview sorts by
    // something other than what it shows.
    const QString rank = projectStateRankSql(today, limits, db.isServer());
    QCOMPARE(db.selectValue(QStringLiteral("SELECT ") + rank + QStringLiteral(" FROM Projects")).toInt(), flags);
}

void TestPlanModel::limitsStored()
{
    Database db;
    db.open(m_env->createDatabase());
    // Before anything is saved, loading gives the default limits.
    QCOMPARE(StateThresholds::load(db), StateThresholds{});
    StateThresholds limits{90, 5};
    limits.save(db);
    QCOMPARE(StateThresholds::load(db), limits);
    // Only one of the two limits changes, so the comparison after the save also shows that the
    // other kept its 5.
    limits.tightPercent = 70;
    limits.save(db); // the one row, changed
    QCOMPARE(StateThresholds::load(db), limits);
    QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Grenzwerte")).toInt(), 1);
    // Nothing outside the range reaches the table.
    QVERIFY_THROWS_EXCEPTION(DbError, (StateThresholds{0, 20}.save(db)));
    // The refused save must leave the earlier 70 and 5 in place.
    QCOMPARE(StateThresholds::load(db), limits);

    // The tighter limit makes the same project tight.
    const ProjectFacts facts{euro(100), euro(75), std::nullopt, std::nullopt, std::nullopt, 0};
    // 75 of 100 is 75 %: below the default limit of 80 and above the stored 70.
    QCOMPARE(projectState(facts, today, StateThresholds{}).flags, 0);
    QCOMPARE(projectState(facts, today, limits).flags, int(ProjectState::BudgetTight));
}

namespace {

// Returns an optional so that the result fits the test columns and buildTimePlan() directly. The
// time of day is the fraction of the number, so 12:00 adds 0.5.
std::optional<double> at(int y, int m, int d, int h = 0, int min = 0)
{
    return oledate::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min)));
}

} // namespace

// first and last are the calendar days the bar covers, both included. says is only a part of the
// expected description, so a row can check the words that matter to it.
void TestPlanModel::bars_data()
{
    using OD = std::optional<double>;
    QTest::addColumn<OD>("start");
    QTest::addColumn<OD>("end");
    QTest::addColumn<OD>("done");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("dates");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("says");
    // The project runs from 01.03.2026 to 30.06.2026.
    const OD none;
    const int both = int(PlanBar::Dates::Both), startOnly = int(PlanBar::Dates::StartOnly),
              endOnly = int(PlanBar::Dates::EndOnly), noDates = int(PlanBar::Dates::None);
    QTest::newRow("no dates") << none << none << none << 0 << noDates << QDate() << QDate() << false << false
                              << "Entwurf: ohne Termin, 0 % erledigt";
    QTest::newRow("start only") << at(2026, 3, 10) << none << none << 10 << startOnly << QDate(2026, 3, 10)
                                << QDate(2026, 3, 10) << false << false << "Entwurf: ab 10.03.2026, ohne Ende";
    // The one known date stands for both ends. 02.07. lies after the project's last day, 30.06.,
    // hence outside.
    QTest::newRow("end only") << none << at(2026, 7, 2) << none << 0 << endOnly << QDate(2026, 7, 2)
                              << QDate(2026, 7, 2) << true << false
                              << "bis 02.07.2026, ohne Beginn, 0 % erledigt, außerhalb des Projektzeitraums";
    // The frame is compared by days: 23:59 on the last day is later than the stored project end,
    // yet still inside.
    QTest::newRow("inside, the frame's own days")
        << at(2026, 3, 1) << at(2026, 6, 30, 23, 59) << none << 40 << both << QDate(2026, 3, 1) << QDate(2026, 6, 30)
        << false << false << "Entwurf: 01.03.2026 bis 30.06.2026, 40 % erledigt";
    // One hour before midnight is enough to fall on the previous day and so outside the frame.
    QTest::newRow("starts a day early") << at(2026, 2, 28, 23, 0) << at(2026, 3, 5) << none << 0 << both
                                        << QDate(2026, 2, 28) << QDate(2026, 3, 5) << true << false
                                        << "außerhalb des Projektzeitraums";
    // A finishing date makes the item finished whatever its percentage; the text still reports the
    // 60 %.
    QTest::newRow("finished on a date") << at(2026, 3, 2) << at(2026, 3, 3) << at(2026, 3, 3) << 60 << both
                                        << QDate(2026, 3, 2) << QDate(2026, 3, 3) << false << true
                                        << "60 % erledigt, abgeschlossen";
    // Here 100 % alone is enough without a finishing date. Start and end on the same day are
    // described as one day, not as a range.
    QTest::newRow("finished at 100 %") << at(2026, 3, 2) << at(2026, 3, 2) << none << 100 << both << QDate(2026, 3, 2)
                                       << QDate(2026, 3, 2) << false << true
                                       << "Entwurf: am 02.03.2026, 100 % erledigt, abgeschlossen";
    // Four hours, but two calendar days in two years. It is outside because the project only
    // begins in March.
    QTest::newRow("over midnight of a year's end")
        << at(2025, 12, 31, 22, 0) << at(2026, 1, 1, 2, 0) << none << 0 << both << QDate(2025, 12, 31)
        << QDate(2026, 1, 1) << true << false << "31.12.2025 bis 01.01.2026";
    // A reversed period shrinks to its start day, so last never lies before first, and the
    // description says why.
    QTest::newRow("end before start") << at(2026, 4, 10) << at(2026, 4, 1) << none << 0 << both << QDate(2026, 4, 10)
                                      << QDate(2026, 4, 10) << false << false << "Ende vor Beginn";
}

void TestPlanModel::bars()
{
    QFETCH(std::optional<double>, start);
    QFETCH(std::optional<double>, end);
    QFETCH(std::optional<double>, done);
    QFETCH(int, percent);
    QFETCH(int, dates);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(bool, outside);
    QFETCH(bool, finished);
    QFETCH(QString, says);
    PlanItem item;
    item.key = 7;
    item.name = QStringLiteral("Entwurf");
    item.start = start;
    item.end = end;
    item.done = done;
    item.percent = percent;
    const TimePlan plan = buildTimePlan({item}, at(2026, 3, 1), at(2026, 6, 30), QDate(2026, 5, 1));
    QCOMPARE(plan.bars.size(), 1);
    const PlanBar& bar = plan.bars.first();
    QCOMPARE(int(bar.dates), dates);
    QCOMPARE(bar.first, first);
    QCOMPARE(bar.last, last);
    QCOMPARE(bar.outside, outside);
    QCOMPARE(bar.finished, finished);
    QVERIFY2(bar.description().contains(says), qPrintable(bar.description()));
    // The axis shows every bar and the whole frame.
    QVERIFY(plan.axisFirst <= QDate(2026, 3, 1) && plan.axisLast >= QDate(2026, 6, 30));
    // The comparison is strict: a drawn bar keeps at least one day of axis free on either side.
    if (bar.hasBar())
        QVERIFY(plan.axisFirst < bar.first && plan.axisLast > bar.last);
}

void TestPlanModel::axisAndFrame()
{
    // No dates anywhere: the weeks around today.
    const QDate today(2026, 5, 1);
    // The local today hides the file's constant. The item has no dates and the project neither, so
    // today is all the axis can be placed by.
    TimePlan plan = buildTimePlan({PlanItem{}}, std::nullopt, std::nullopt, today);
    QVERIFY(plan.axisFirst < today && plan.axisLast > today);
    // Missing project dates come out as invalid QDates, and without a frame nothing can lie
    // outside it.
    QVERIFY(!plan.frameFirst.isValid() && !plan.frameLast.isValid());
    QVERIFY(!plan.bars.first().outside);
    // A project without an end sets no limit on that side.
    PlanItem late;
    late.start = at(2030, 1, 1);
    late.end = at(2030, 2, 1);
    plan = buildTimePlan({late}, at(2026, 1, 1), std::nullopt, today);
    QVERIFY(!plan.bars.first().outside);
    QCOMPARE(plan.frameFirst, QDate(2026, 1, 1));
    // The axis follows the item, here to 2030, although the project itself gives no end.
    QVERIFY(plan.axisLast > QDate(2030, 2, 1));
}

// The charts' sums against the records themselves, over the demo office.
void TestPlanModel::effortSums()
{
    dbgen::Options options;
    options.content = dbgen::Content::Demo;
    // The demo records are generated for the same fixed day that officeWeeks() gets below.
    options.today = today;
    const dbgen::Result demo = dbgen::createDatabase(m_env->filePath("demo"), options);
    Database source("demo");
    source.open(demo.file);
    // Records without a start date belong to no week or month and are left out from the beginning.
    const QVector<QVariantList> records =
        source.select("SELECT PRID, Bearbeiter, VonDatum, Aufwand FROM PRZeiten WHERE VonDatum IS NOT NULL");
    // Guards against a nearly empty demo, with which the comparisons below would prove little.
    QVERIFY(records.size() > 50);
    // The same records in the suite's database, a file or a server's.
    Database db;
    db.open(m_env->createDatabase());
    {
        Transaction tx(db);
        for (const QVariantList& r : records)
            db.exec("INSERT INTO PRZeiten (PRID, Bearbeiter, VonDatum, Aufwand) VALUES (?, ?, ?, ?)", r);
        tx.commit();
    }
    using Step = EffortChartData::Step;
    // The first day of the period a date falls in. dayOfWeek() is 1 on Monday, so Wednesday
    // 17.06.2026 moves by 1 - 3 = -2 days to Monday 15.06.
    auto periodOf = [](Step step, const QDate& d) {
        return step == Step::Week ? d.addDays(1 - d.dayOfWeek()) : QDate(d.year(), d.month(), 1);
    };
    // What the chart shows, as a map of (person, period) to hours, and the records summed by hand.
    auto shown = [](const EffortChartData& data) {
        QMap<QPair<QString, QDate>, double> m;
        for (int p = 0; p < data.people.size(); ++p) {
            for (int i = 0; i < data.periods.size(); ++i) {
                // The chart holds a cell for every person and period, the hand-made sums only
                // those with records. Empty cells are dropped so that the keys can be compared.
                if (data.hours[p][i] != 0)
                    m[{data.people[p], data.periods[i]}] = data.hours[p][i];
            }
        }
        return m;
    };
    // The keys are compared first, so a missing person or period shows up as such. The hours get a
    // small tolerance because adding doubles in another order may change the last digits.
    auto compare = [](const QMap<QPair<QString, QDate>, double>& a, const QMap<QPair<QString, QDate>, double>& b) {
        QCOMPARE(a.keys(), b.keys());
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            QVERIFY2(std::abs(it.value() - b.value(it.key())) < 1e-6, qPrintable(it.key().first));
    };

    // The project with the most records; the lower PRID decides a tie, so the choice is the same
    // on every run.
    const qint64 busiest =
        db.selectValue("SELECT PRID FROM PRZeiten GROUP BY PRID ORDER BY COUNT(*) DESC, PRID LIMIT 1").toLongLong();
    for (Step step : {Step::Week, Step::Month}) {
        const EffortChartData data = projectEffort(db, busiest, step);
        QMap<QPair<QString, QDate>, double> expected;
        for (const QVariantList& r : records) {
            if (r[0].toLongLong() != busiest)
                continue;
            // Names are trimmed and blank ones gathered under one substitute name, which the chart
            // must do as well for the keys to match.
            const QString person = r[1].toString().trimmed().isEmpty() ? noPersonName() : r[1].toString().trimmed();
            // Aufwand is stored in days, so 0.25 becomes 6 hours.
            expected[{person, periodOf(step, oledate::toDate(r[2].toDouble()))}] += r[3].toDouble() * 24;
        }
        compare(shown(data), expected);
        double total = 0;
        for (double t : data.totals)
            total += t;
        // No date filter is needed, as only dated records were copied into this database.
        const double sql =
            db.selectValue("SELECT SUM(Aufwand) FROM PRZeiten WHERE PRID = ?", {busiest}).toDouble() * 24;
        QVERIFY(std::abs(total - sql) < 1e-6);
        // No period is left out between the first and the last.
        for (int i = 1; i < data.periods.size(); ++i)
            QCOMPARE(data.periods[i],
                     step == Step::Week ? data.periods[i - 1].addDays(7) : data.periods[i - 1].addMonths(1));
    }

    // The office's last twelve weeks.
    const EffortChartData weeks = officeWeeks(db, today);
    QCOMPARE(weeks.periods.size(), 12);
    // The last period is the week containing today, so the twelve reach back 11 * 7 = 77 days,
    // from 15.06. to 30.03.2026.
    QCOMPARE(weeks.periods.last(), periodOf(Step::Week, today));
    QMap<QPair<QString, QDate>, double> expected;
    for (const QVariantList& r : records) {
        const QDate d = oledate::toDate(r[2].toDouble());
        // The last week counts up to its Sunday, so records dated after today but within that week
        // are included.
        if (d < weeks.periods.first() || d > weeks.periods.last().addDays(6))
            continue;
        const QString person = r[1].toString().trimmed().isEmpty() ? noPersonName() : r[1].toString().trimmed();
        expected[{person, periodOf(Step::Week, d)}] += r[3].toDouble() * 24;
    }
    // Two empty maps would compare as equal, so there has to be something to compare.
    QVERIFY(!expected.isEmpty());
    compare(shown(weeks), expected);
    // Its text for screen readers names each week.
    QCOMPARE(weeks.description().size(), 12);
    // 15.06.2026 lies in week 25, so the text begins with "KW 25/".
    QVERIFY(weeks.description().last().startsWith(QStringLiteral("KW %1/").arg(today.weekNumber())));
}

// No window is used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestPlanModel)
#include "test_planmodel.moc"
