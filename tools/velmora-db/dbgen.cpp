/*
 * Creates a new database file in a folder and, if asked, fills it with demo or random projects,
 * tasks and time records. createDatabase checks the options, makes the folders and the file, and
 * lets fill open one SQLite connection on which a Generator works inside a single transaction. The
 * Generator first draws a plan for each project, sorts the plans by start date, then writes master
 * lists, projects, their tasks and their time records, and last the totals. All draws come from
 * one Random, so their order is part of the result: an added or moved draw changes the data that a
 * seed gives. Errors and cancelling are exceptions, and createDatabase removes what this run had
 * made.
 */
#include "dbgen.h"

#include "data/dberror.h"
#include "data/schema.h"
#include "data/values.h"
#include "demodata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace velmora::dbgen {

namespace {

using OptDouble = std::optional<double>;

// Random numbers with an explicit mapping onto ranges, so that one seed gives
// the same database with every standard library.
class Random {
public:
    // The number sequence of mt19937_64 is fixed by the C++ standard, while the standard
    // distributions are free to differ between libraries. That is why the ranges are mapped by
    // hand below.
    explicit Random(quint64 seed) : m_engine(seed) {}

    // A whole number from lo to hi, both included.
    qint64 between(qint64 lo, qint64 hi)
    {
        // Nothing is drawn in this case, so a range with a single value doesn't move the sequence
        // on.
        if (hi <= lo)
            return lo;
        // The +1 makes hi reachable. For between(2, 8) the span is 7, and a raw number of 20
        // leaves the remainder 6 and gives 8.
        const quint64 span = static_cast<quint64>(hi - lo) + 1;
        return lo + static_cast<qint64>(m_engine() % span);
    }
    // percent(0) is false and percent(100) true for each draw, but both still use up a number.
    // percent(15) holds for the values 0 to 14.
    bool percent(int p) { return between(0, 99) < p; }
    template <class T> std::size_t index(std::span<T> items)
    {
        // An empty list gives 0 as well, because between then gets the range 0 to -1. Callers must
        // make sure that there is an element to fetch.
        return static_cast<std::size_t>(between(0, static_cast<qint64>(items.size()) - 1));
    }

private:
    std::mt19937_64 m_engine;
};

// ---------------------------------------------------------------- sqlite3

[[noreturn]] void fail(sqlite3* db, const QString& file)
{
    // sqlite3_errmsg tells about the latest call on the connection, so fail has to be called
    // directly after the failing one, with no other SQLite call between them.
    throw DbError(QStringLiteral("Die Datenbank „%1“ konnte nicht gefüllt werden.\n\n(%2)")
                      .arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Owns the SQLite handle and turns errors into DbError. The normal end is close(), which can
// report a failure; the destructor covers the way out through an exception, where nothing more can
// be reported.
class Connection {
public:
    explicit Connection(const QString& file) : m_file(file)
    {
        const QByteArray name = QFile::encodeName(file);
        // Without SQLITE_OPEN_CREATE a missing file is an error and not a new empty database;
        // createDatabaseFile has to come first. SQLITE_OPEN_NOMUTEX means that the connection must
        // not be used by two threads at the same time.
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            // SQLite hands out a handle even when opening fails, so it has to be closed here: the
            // destructor doesn't run for an object whose constructor throws. The message is copied
            // first, as it belongs to the handle.
            const QString detail = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(
                QStringLiteral("Die neue Datenbank „%1“ konnte nicht geöffnet werden.\n\n(%2)").arg(file, detail));
        }
    }
    // After close() the handle is null, and sqlite3_close_v2 does nothing with null.
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& file() const { return m_file; }

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(m_db, m_file);
    }

    // Closes now, so that a failure to finish the file is reported.
    void close()
    {
        // sqlite3_close refuses while prepared statements are left, so each Insert must be gone by
        // then. On failure m_db stays set: fail can still read the message, and the destructor
        // closes the handle later.
        if (sqlite3_close(m_db) != SQLITE_OK)
            fail(m_db, m_file);
        m_db = nullptr;
    }

private:
    QString m_file;
    sqlite3* m_db = nullptr;
};

// A prepared INSERT whose values are bound in column order.
class Insert {
public:
    Insert(Connection& connection, const char* sql) : m_connection(connection)
    {
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and run many
        // times. If preparing fails, m_stmt is null and there is nothing to finalize.
        if (sqlite3_prepare_v3(connection.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            fail(connection.handle(), connection.file());
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // Text that outlives the statement (the fixed name lists); null for nullptr.
    Insert& text(const char* value)
    {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, which saves a
        // copy per value in large databases. A local buffer must go through textCopy.
        check(value ? sqlite3_bind_text(m_stmt, ++m_column, value, -1, SQLITE_STATIC)
                    : sqlite3_bind_null(m_stmt, ++m_column));
        return *this;
    }
    Insert& textCopy(const char* value)
    {
        // SQLITE_TRANSIENT lets SQLite take its own copy before the call returns, so the caller's
        // buffer may change or vanish. A null pointer is allowed and binds NULL.
        check(sqlite3_bind_text(m_stmt, ++m_column, value, -1, SQLITE_TRANSIENT));
        return *this;
    }
    Insert& real(OptDouble value)
    {
        check(value ? sqlite3_bind_double(m_stmt, ++m_column, *value) : sqlite3_bind_null(m_stmt, ++m_column));
        return *this;
    }
    // An empty optional becomes NULL in the column, which keeps "not given" apart from 0.
    Insert& integer(std::optional<qint64> value)
    {
        check(value ? sqlite3_bind_int64(m_stmt, ++m_column, *value) : sqlite3_bind_null(m_stmt, ++m_column));
        return *this;
    }

    // Writes the row and returns its auto-number.
    qint64 run()
    {
        // An INSERT yields no rows, so SQLITE_DONE is the one good outcome.
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            fail(m_connection.handle(), m_connection.file());
        // The reset makes the statement ready for the next row but doesn't clear the bound values.
        // A row that bound fewer columns would silently repeat the rest from the row before, so
        // each caller binds all columns, with NULL where there is no value.
        sqlite3_reset(m_stmt);
        m_column = 0;
        return sqlite3_last_insert_rowid(m_connection.handle());
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_connection.handle(), m_connection.file());
    }

    Connection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
    // Number of the column bound last. SQLite counts parameters from 1, hence the increment before
    // each use. The order of the calls decides which column gets which value, so it must follow
    // the column list of the statement.
    int m_column = 0;
};

// showtime() for the statement that writes the project totals.
void sqlShowtime(sqlite3_context* context, int, sqlite3_value** args)
{
    // SUM over no rows is NULL in SQL. Treating it as 0 days gives a project without time records
    // the text of a zero duration.
    const double days = sqlite3_value_type(args[0]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(args[0]);
    const QByteArray text = showtime(days).toUtf8();
    // The text is a local object and gone after the return, so SQLite must copy it.
    sqlite3_result_text(context, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------- the plan

enum class Phase { Archived, Done, Active };

// What is decided about a project before its row is written. Tasks and time records are only
// counted here; their contents are drawn when they are written. finished is set for archived and
// done projects and empty for active ones, which writeTask relies on when it reads it.
struct ProjectPlan {
    const char* name = nullptr;
    int client = -1; // index into demo::clients(), -1 for an internal project
    Phase phase = Phase::Active;
    double start = 0;
    OptDouble end;
    OptDouble finished;
    qint64 tasks = 0;
    qint64 times = 0;
};

// What writeTime needs to know of a task that is already in the database: its key, its name and
// period for the record, and who it was given to.
struct TaskInfo {
    qint64 anr = 0;
    const char* name = nullptr;
    OptDouble start;
    OptDouble end;
    OptDouble finished;
    int delegate = -1; // index into demo::staff()
};

// Indexes of the rows of a list that are not marked deleted, and of those that are.
template <class T> void splitByDeleted(std::span<const T> rows, std::vector<int>& active, std::vector<int>& deleted)
{
    // Stores positions in the full list, not in a shortened one, so an index from either vector
    // can be used directly with the list it came from.
    for (std::size_t i = 0; i < rows.size(); ++i)
        (rows[i].deleted ? deleted : active).push_back(static_cast<int>(i));
}

// The time as a fraction of a day, to be added to a whole-day date: 450 minutes are 07:30 or
// 0.3125. QTime ends before 24:00, so minutes must stay below 1440; the latest time asked for in
// writeTime is 23:00.
double timeOfDay(int minutes)
{
    return oledate::fromTime(QTime::fromMSecsSinceStartOfDay(minutes * 60000));
}

class Generator {
public:
    // Keeps references to both arguments, so they must outlive the Generator. Nothing is drawn
    // here; the lists are only split. Each list needs at least one entry that is not deleted, as
    // the pickers choose from those without a further test.
    Generator(Connection& connection, const Options& options)
        : m_connection(connection), m_options(options), m_random(options.seed),
          m_today(oledate::fromDate(options.today)), m_demo(options.content == Content::Demo)
    {
        splitByDeleted(demo::clients(), m_clients, m_oldClients);
        splitByDeleted(demo::staff(), m_staff, m_oldStaff);
        splitByDeleted(demo::types(), m_types, m_oldTypes);
        std::vector<int> currentCategories; // picked by meaning in writeProject
        splitByDeleted(demo::categories(), currentCategories, m_oldCategories);
        splitByDeleted(demo::priorities(), m_priorities, m_oldPriorities);
    }

    Result run()
    {
        std::vector<ProjectPlan> plans = m_demo ? demoPlans() : generatedPlans();
        // Numbers run with the start dates, as an office hands them out.
        std::stable_sort(plans.begin(), plans.end(),
                         [](const ProjectPlan& a, const ProjectPlan& b) { return a.start < b.start; });

        writeMasterTables();
        Insert project(m_connection, R"(INSERT INTO Projects
            (Bezeichnung, KatBez, PrioBez, Auftraggeber, Von, Bis, Erledigt, Archiv, Beschreibung, Verantw,
             Status, Budget, benBudget, Pojektnummer, Gesamtkm, ErledigtP, Typ, Pauschalpreis)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        Insert task(m_connection, R"(INSERT INTO Aufgaben
            (ABezeichnung, AVon, ABis, AErledigt, ABeschreibung, AProjectnr, ADelegiert, AWV, AVermerk,
             APrioBez, AErledigtP)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        Insert time(m_connection, R"(INSERT INTO PRZeiten
            (PRID, AID, Bezeichnung, Beschreibung, Bearbeiter, VonDatum, BisDatum, VonUhrzeit, BisUhrzeit,
             ABezeichnung, Aufwand)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");

        Result result;
        // The count per year starts at 0 for a new key. With starts in November 2023, December
        // 2023 and January 2024 the projects become 2023-001, 2023-002 and 2024-001; this depends
        // on the plans being sorted.
        std::map<int, int> numbersPerYear;
        std::vector<TaskInfo> tasks;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            checkCancel();
            const ProjectPlan& plan = plans[i];
            const int year = oledate::toDate(plan.start).year();
            const qint64 nr = writeProject(project, plan, year, ++numbersPerYear[year]);
            // Holds the tasks of the current project only, so a time record can't be attached to a
            // task of another one.
            tasks.clear();
            for (qint64 t = 0; t < plan.tasks; ++t)
                tasks.push_back(writeTask(task, plan, nr, t));
            for (qint64 r = 0; r < plan.times; ++r) {
                // True for r = 4095, 8191 and so on, so that a project with very many records
                // still reacts to cancelling without asking for each row. The first check of a
                // project was made at the top of the outer loop.
                if ((r & 0xfff) == 0xfff)
                    checkCancel();
                writeTime(time, plan, nr, tasks, i, r);
            }
            result.tasks += plan.tasks;
            result.times += plan.times;
        }
        result.projects = static_cast<qint64>(plans.size());

        // The totals as the program keeps them: each task holds the sum of
        // its records' efforts, each project the showtime text of its sum.
        checkCancel();
        // Both updates need all time records in place, so they come last. A task without records
        // gets NULL here. Records without a task count only towards their project, so a project's
        // total can be larger than the sum of its tasks.
        m_connection.exec("UPDATE Aufgaben SET AGesamtZeit = "
                          "(SELECT SUM(Aufwand) FROM PRZeiten WHERE AID = Aufgaben.Anr)");
        checkCancel();
        // velmora_showtime is no SQLite function; fill registers it on this connection before the
        // Generator runs.
        m_connection.exec("UPDATE Projects SET GesamtZeit = "
                          "velmora_showtime((SELECT SUM(Aufwand) FROM PRZeiten WHERE PRID = Projects.Nr))");
        return result;
    }

private:
    // Leaves by exception, so that cancelling takes the same way out as an error and
    // createDatabase clears up after it. Without a callback the work can't be cancelled.
    void checkCancel()
    {
        if (m_options.cancelRequested && m_options.cancelRequested())
            throw DbError(QStringLiteral("Abgebrochen: die Datenbank wurde nicht fertig und wieder entfernt."));
    }

    // ------------------------------------------------------------ plans

    std::vector<ProjectPlan> demoPlans()
    {
        std::vector<ProjectPlan> plans;
        // One project per idea, in contrast to generatedPlans, which draws ideas repeatedly until
        // the requested number is reached.
        for (const demo::ProjectIdea& idea : demo::projectIdeas()) {
            ProjectPlan plan;
            plan.name = idea.name;
            plan.client = idea.client;
            plan.phase = idea.archived ? Phase::Archived : m_random.percent(15) ? Phase::Done : Phase::Active;
            // At least two tasks each: writeTask gives the first two tasks of an active demo
            // project their follow-up dates.
            plan.tasks = m_random.between(2, 8);
            // Between two and six time records per task on average. With 5 tasks that is 10 to 30
            // records.
            plan.times = m_random.between(plan.tasks * 2, plan.tasks * 6);
            placePeriod(plan);
            plans.push_back(plan);
        }
        return plans;
    }

    std::vector<ProjectPlan> generatedPlans()
    {
        const auto ideas = demo::projectIdeas();
        std::vector<ProjectPlan> plans(static_cast<std::size_t>(m_options.projects));
        for (ProjectPlan& plan : plans) {
            plan.name = ideas[m_random.index(ideas)].name;
            // The second draw only happens if the first fails, so a deleted client comes up in 3
            // of the remaining 95 percent, which is a little under 3 percent of all projects.
            plan.client = m_random.percent(5)   ? -1
                          : m_random.percent(3) ? m_oldClients[m_random.index(std::span(m_oldClients))]
                                                : m_clients[m_random.index(std::span(m_clients))];
            const int p = static_cast<int>(m_random.between(0, 99));
            // Gives 20 percent archived, 15 percent done and 65 percent active projects.
            plan.phase = p < 20 ? Phase::Archived : p < 35 ? Phase::Done : Phase::Active;
            placePeriod(plan);
        }
        // Without a plan there is nothing to spread rows over, and the last index below would be
        // -1.
        if (plans.empty())
            return plans;
        // Tasks fall on projects at random; time records too, more of them
        // where a project has more tasks.
        const qint64 last = static_cast<qint64>(plans.size()) - 1;
        for (qint64 t = 0; t < m_options.tasks; ++t)
            ++plans[static_cast<std::size_t>(m_random.between(0, last))].tasks;
        std::vector<qint64> weights;
        weights.reserve(plans.size());
        qint64 total = 0;
        // Running totals turn the choice into a search. With 2, 0 and 3 tasks the projects weigh
        // 3, 1 and 4, so the totals are 3, 4 and 8. A draw of 0 to 2 hits the first project, 3 the
        // second and 4 to 7 the third. The extra 1 gives a project without tasks a chance too.
        for (const ProjectPlan& plan : plans)
            weights.push_back(total += plan.tasks + 1);
        for (qint64 r = 0; r < m_options.times; ++r) {
            const qint64 w = m_random.between(0, total - 1);
            // upper_bound finds the first total greater than w. With lower_bound a draw of 3 would
            // land on the first project, whose share ends at 2.
            const auto at = std::upper_bound(weights.begin(), weights.end(), w) - weights.begin();
            ++plans[static_cast<std::size_t>(at)].times;
        }
        return plans;
    }

    // Every project has begun by yesterday, so its time records have room
    // before today.
    void placePeriod(ProjectPlan& plan)
    {
        switch (plan.phase) {
        case Phase::Archived:
            plan.end = m_today - static_cast<double>(m_random.between(60, 2000));
            plan.start = *plan.end - static_cast<double>(m_random.between(20, 300));
            plan.finished = std::min(*plan.end + static_cast<double>(m_random.between(0, 30)), m_today - 1);
            break;
        case Phase::Done:
            plan.end = m_today - static_cast<double>(m_random.between(1, 120));
            plan.start = *plan.end - static_cast<double>(m_random.between(20, 240));
            // Capped, as a project can't have been finished in the future: an end three days ago
            // plus a delay of ten days becomes today.
            plan.finished = std::min(*plan.end + static_cast<double>(m_random.between(0, 14)), m_today);
            break;
        case Phase::Active:
            plan.start = m_today - static_cast<double>(m_random.between(1, 300));
            // One active project in ten has no end date. Those with one end tomorrow at the
            // earliest, and finished stays empty for both.
            if (!m_random.percent(10))
                plan.end = m_today + static_cast<double>(m_random.between(1, 250));
            break;
        }
    }

    // ------------------------------------------------------------ rows

    void writeMasterTables()
    {
        {
            Insert row(m_connection, "INSERT INTO Typen (zuord, Bezeichnung, Beschreibung, del) VALUES (1, ?, ?, ?)");
            for (const demo::Entry& e : demo::types())
                row.text(e.name).text(e.remarks).integer(e.deleted).run();
        }
        {
            Insert row(m_connection, "INSERT INTO Auftraggeber (Bezeichnung, StrasseNr, PLZ, Ort, Bemerkungen, del) "
                                     "VALUES (?, ?, ?, ?, ?, ?)");
            for (const demo::Client& c : demo::clients())
                row.text(c.name).text(c.street).text(c.postcode).text(c.town).text(c.remarks).integer(c.deleted).run();
        }
        {
            Insert row(m_connection, "INSERT INTO Kategorien (Bezeichnung, pos, Bemerkungen, del) VALUES (?, ?, ?, ?)");
            // Positions start at 1 and follow the order of the list; deleted entries take a number
            // as well.
            int pos = 0;
            for (const demo::Entry& e : demo::categories())
                row.text(e.name).integer(++pos).text(e.remarks).integer(e.deleted).run();
        }
        {
            Insert row(m_connection, "INSERT INTO Prio (Prio, pos, Bemerkungen, del) VALUES (?, ?, ?, ?)");
            int pos = 0;
            for (const demo::Entry& e : demo::priorities())
                row.text(e.name).integer(++pos).text(e.remarks).integer(e.deleted).run();
        }
        {
            Insert row(m_connection, "INSERT INTO Status (Bezeichnung, Bemerkungen, del) VALUES (?, ?, ?)");
            for (const demo::Entry& e : demo::states())
                row.text(e.name).text(e.remarks).integer(e.deleted).run();
        }
        {
            Insert row(m_connection, "INSERT INTO HumanResources "
                                     "(Bezeichnung, StrasseNr, PLZ, Ort, Email, Telefon, Fax, Bemerkungen, del) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const demo::Person& p : demo::staff())
                row.text(p.name)
                    .text(p.street)
                    .text(p.postcode)
                    .text(p.town)
                    .text(p.email)
                    .text(p.phone)
                    .text(p.fax)
                    .text(p.remarks)
                    .integer(p.deleted)
                    .run();
        }
        m_connection.exec("INSERT INTO Optionen (ARefresh, Tabstop, FarbSchema) VALUES (0, 2, 0)");
    }

    // A name from a master list: mostly a current one, now and then (in old
    // projects) one that has since been marked deleted.
    int pickName(const std::vector<int>& current, const std::vector<int>& old, int oldPercent)
    {
        // If there are no deleted entries nothing is drawn for the test. An oldPercent of 0 still
        // costs a draw but can't succeed.
        if (!old.empty() && m_random.percent(oldPercent))
            return old[m_random.index(std::span(old))];
        return current[m_random.index(std::span(current))];
    }

    // Draws what the plan leaves open, writes the row and returns its key, which the tasks and
    // time records then refer to. State, progress, category and money depend on each other, so
    // they are settled in that order. Master data is stored by name and not by key.
    qint64 writeProject(Insert& row, const ProjectPlan& plan, int year, int number)
    {
        const bool archived = plan.phase == Phase::Archived;
        const int oldPercent = archived ? 5 : 0;
        const auto states = demo::states();
        int state = demo::StateWorking;
        int percentDone = 100;
        switch (plan.phase) {
        case Phase::Archived:
            state = m_random.percent(70) ? demo::StateBilled : demo::StateDone;
            break;
        case Phase::Done:
            state = demo::StateDone;
            break;
        case Phase::Active: {
            const int p = static_cast<int>(m_random.between(0, 99));
            // Shares of an active project: 10 percent offer, 15 planning, 60 working and 15
            // waiting.
            state = p < 10   ? demo::StateOffer
                    : p < 25 ? demo::StatePlanning
                    : p < 85 ? demo::StateWorking
                             : demo::StateWaiting;
            // 0 to 90 in steps of ten. An active project doesn't reach 100, so the budget code can
            // take 100 as the sign of a finished one.
            percentDone = state == demo::StateOffer ? 0 : static_cast<int>(m_random.between(0, 9)) * 10;
            break;
        }
        }
        // Needs the category constants between these two to be consecutive and to match the
        // positions in demo::categories(). The draw is made for each project, even if one of the
        // special cases below replaces it.
        int category = static_cast<int>(m_random.between(demo::CategoryCustomer, demo::CategoryMaintenance));
        if (plan.client < 0)
            category = demo::CategoryInternal;
        else if (state == demo::StateOffer)
            category = demo::CategoryOffer;
        else if (!m_oldCategories.empty() && archived && m_random.percent(5))
            category = m_oldCategories.front();

        std::optional<qint64> budget;
        std::optional<qint64> used;
        std::optional<qint64> flatPrice;
        if (plan.client >= 0 && !m_random.percent(10)) {
            // A multiple of 500 between 4,000 and 200,000, held in cents. The further factor of
            // 100 on storing turns cents into hundredths of a cent, and the used budget and flat
            // price are scaled the same way.
            const qint64 budgetCents = m_random.between(8, 400) * 500 * 100;
            budget = budgetCents * 100;
            if (state != demo::StateOffer) {
                const qint64 usedPercent = percentDone == 100 ? m_random.between(85, 115) : percentDone;
                // Consumption follows progress with a spread of up to 5,000 cents either way. A
                // budget of 1,000,000 cents at 60 percent gives 595,000 to 605,000 cents. At 0
                // percent the spread could go below zero, which max prevents. Finished projects
                // used 85 to 115 percent, so some exceed their budget.
                used = std::max<qint64>(0, budgetCents * usedPercent / 100 + m_random.between(-5000, 5000)) * 100;
            }
        }
        if (category == demo::CategoryFixedPrice || (plan.client >= 0 && m_random.percent(15))) {
            // 0 stands twice, so half of the prices have no cents and the others end in 50 or 99.
            static const qint64 kCents[] = {0, 0, 50, 99};
            flatPrice = (m_random.between(500, 30000) * 100 + kCents[m_random.between(0, 3)]) * 100;
        }

        char projectNumber[32];
        // Three digits are a minimum, not a limit: project 7 of 2024 is "2024-007", project 1000
        // is "2024-1000".
        std::snprintf(projectNumber, sizeof projectNumber, "%04d-%03d", year, number);
        char km[16];
        const bool hasKm = plan.client >= 0 && m_random.percent(50);
        if (hasKm)
            std::snprintf(km, sizeof km, "%d", static_cast<int>(m_random.between(0, 900)));

        const auto remarks = demo::projectRemarks();
        // The calls must keep the order of the columns in run(). The draws among the arguments
        // happen from left to right, because C++17 evaluates the object of a call before its
        // arguments. The two local buffers go through textCopy, and km is left out when hasKm is
        // false, as it holds nothing then.
        return row.text(plan.name)
            .text(demo::categories()[static_cast<std::size_t>(category)].name)
            .text(
                demo::priorities()[static_cast<std::size_t>(pickName(m_priorities, m_oldPriorities, oldPercent))].name)
            .text(plan.client >= 0 ? demo::clients()[static_cast<std::size_t>(plan.client)].name : nullptr)
            .real(plan.start)
            .real(plan.end)
            .real(plan.finished)
            .integer(archived ? 1 : 0)
            .text(m_random.percent(40) ? remarks[m_random.index(remarks)] : nullptr)
            .text(demo::staff()[static_cast<std::size_t>(pickName(m_staff, m_oldStaff, archived ? 20 : 0))].name)
            .text(states[static_cast<std::size_t>(state)].name)
            .integer(budget)
            .integer(used)
            .textCopy(projectNumber)
            .textCopy(hasKm ? km : nullptr)
            .integer(percentDone)
            .text(demo::types()[static_cast<std::size_t>(pickName(m_types, m_oldTypes, oldPercent))].name)
            .integer(flatPrice)
            .run();
    }

    // Draws one task within the project's period, writes it and returns what its time records
    // need. percentDone is 100 exactly when the task has a finish date; each branch below keeps
    // the two in step.
    TaskInfo writeTask(Insert& row, const ProjectPlan& plan, qint64 nr, qint64 index)
    {
        TaskInfo info;
        const auto names = demo::taskNames();
        info.name = names[m_random.index(names)];

        // Period within the project's; open-ended projects count two months ahead.
        const double projectEnd = plan.end.value_or(m_today + 60);
        if (!m_random.percent(3)) {
            const qint64 room = static_cast<qint64>(projectEnd - plan.start);
            // Starts fall into the first four fifths of the project, which leaves room for an end:
            // with 100 days the start is at most day 80, and the end lies between the day after it
            // and day 100. A few tasks get no dates at all, or only a start.
            info.start = plan.start + static_cast<double>(m_random.between(0, room * 4 / 5));
            if (!m_random.percent(5))
                info.end = *info.start + static_cast<double>(m_random.between(
                                             1, std::max<qint64>(1, static_cast<qint64>(projectEnd - *info.start))));
        }

        int percentDone = 100;
        OptDouble followUp;
        // In a project that is over all tasks are finished. The date is the task's own end or else
        // the project's, kept between the task's start and the project's finish. plan.finished may
        // be read because placePeriod sets it for both of these phases.
        if (plan.phase != Phase::Active) {
            info.finished =
                std::max(std::min(info.end.value_or(projectEnd), *plan.finished), info.start.value_or(plan.start));
            if (m_random.percent(20)) // a follow-up long settled
                followUp = *info.finished - static_cast<double>(m_random.between(1, 10));
        } else if (info.end && *info.end < m_today && m_random.percent(70)) {
            // Of the overdue tasks in an active project about 70 percent were finished, up to five
            // days late but not after today. The others stay open and overdue.
            info.finished = std::min(*info.end + static_cast<double>(m_random.between(0, 5)), m_today);
        } else {
            percentDone = static_cast<int>(m_random.between(0, 9)) * 10;
            if (m_random.percent(50))
                followUp = m_today + static_cast<double>(m_random.between(-21, 45));
        }
        // The demo office always has something due today or earlier and
        // something due later in each running project.
        if (m_demo && plan.phase == Phase::Active && index < 2) {
            // Reopens the task if it was drawn as finished, and redraws the progress so that it no
            // longer says 100.
            info.finished.reset();
            percentDone = static_cast<int>(m_random.between(0, 9)) * 10;
            followUp = index == 0 ? m_today - static_cast<double>(m_random.between(0, 14))
                                  : m_today + static_cast<double>(m_random.between(3, 30));
        }

        if (m_random.percent(60))
            info.delegate = m_staff[m_random.index(std::span(m_staff))];
        const auto notes = demo::taskNotes();
        const auto remarks = demo::taskRemarks();
        info.anr = row.text(info.name)
                       .real(info.start)
                       .real(info.end)
                       .real(info.finished)
                       .text(m_random.percent(20) ? remarks[m_random.index(remarks)] : nullptr)
                       .integer(nr)
                       .text(info.delegate >= 0 ? demo::staff()[static_cast<std::size_t>(info.delegate)].name : nullptr)
                       .real(followUp)
                       .text(m_random.percent(30) ? notes[m_random.index(notes)] : nullptr)
                       .text(m_random.percent(80)
                                 ? demo::priorities()[static_cast<std::size_t>(
                                                          m_priorities[m_random.index(std::span(m_priorities))])]
                                       .name
                                 : nullptr)
                       .integer(percentDone)
                       .run();
        return info;
    }

    void writeTime(Insert& row, const ProjectPlan& plan, qint64 nr, const std::vector<TaskInfo>& tasks,
                   std::size_t projectIndex, qint64 index)
    {
        // The test for an empty list comes first, as there would be nothing to pick from. In the
        // demo data the first record of projects 0, 4, 8 and so on is left without a task on
        // purpose, so that such records exist with each seed.
        const bool withoutTask =
            tasks.empty() || m_random.percent(10) || (m_demo && index == 0 && projectIndex % 4 == 0);
        const TaskInfo* task = withoutTask ? nullptr : &tasks[m_random.index(std::span(tasks))];

        // The day lies in the task's period, else in the project's, never after today.
        const double projectLast = std::min(plan.finished.value_or(plan.end.value_or(m_today)), m_today);
        double first = plan.start;
        double last = projectLast;
        if (task) {
            const double taskFirst = task->start.value_or(plan.start);
            const double taskLast = std::min(task->finished.value_or(task->end.value_or(m_today)), m_today);
            // A task can start in the future. If the project began on day 100, today is day 110
            // and the task runs from 130 to 150, taskLast is 110 and lies before taskFirst. The
            // record then takes a day from 100 to 110 but stays attached to the task.
            if (taskFirst <= taskLast) {
                first = taskFirst;
                last = taskLast;
            }
        }
        const double day = first + static_cast<double>(m_random.between(0, static_cast<qint64>(last - first)));

        // From and to in quarter hours; midnight is stored as no time at all.
        double endDay = day;
        int from = 0;
        int to = 0;
        // Only for days before today, since the shift ends on the following day. It runs from
        // 22:00 to midnight, so to stays 0, the end time is NULL and endDay is one day later.
        if (day < m_today && m_random.percent(1)) { // late shift into the night
            from = 22 * 60;
            endDay = day + 1;
        } else if (m_random.between(0, 299) == 0) { // call-out after midnight
            // From midnight, so from stays 0, until a time between 00:30 and 03:00.
            to = static_cast<int>(m_random.between(2, 12)) * 15;
        } else {
            // Starts between 07:00 and 17:00 and lasts 15 minutes to 6 hours, so it ends by 23:00
            // on the same day.
            from = 7 * 60 + static_cast<int>(m_random.between(0, 40)) * 15;
            to = from + static_cast<int>(m_random.between(1, 24)) * 15;
        }
        const OptDouble fromTime = from ? OptDouble(timeOfDay(from)) : std::nullopt;
        const OptDouble toTime = to ? OptDouble(timeOfDay(to)) : std::nullopt;
        // In days, like the sums built from it. The missing time counts as midnight: the late
        // shift gives 1 - 22/24, about 0.083 days or two hours.
        const double effort = (endDay + toTime.value_or(0)) - (day + fromTime.value_or(0));

        int worker;
        // Mostly the person the task was given to. Otherwise someone from the whole staff, in
        // about one case of a hundred a person since marked deleted.
        if (task && task->delegate >= 0 && m_random.percent(70))
            worker = task->delegate;
        else
            worker = pickName(m_staff, m_oldStaff, 1);

        const auto titles = demo::workTitles();
        const auto remarks = demo::workRemarks();
        // Key and name of the task are either both set or both NULL. The order of the calls
        // follows the column list in run().
        row.integer(nr)
            .integer(task ? std::optional<qint64>(task->anr) : std::nullopt)
            .text(m_random.percent(90) ? titles[m_random.index(titles)] : nullptr)
            .text(m_random.percent(15) ? remarks[m_random.index(remarks)] : nullptr)
            .text(demo::staff()[static_cast<std::size_t>(worker)].name)
            .real(day)
            .real(endDay)
            .real(fromTime)
            .real(toTime)
            .text(task ? task->name : nullptr)
            .real(effort)
            .run();
    }

    Connection& m_connection;
    const Options& m_options;
    Random m_random;
    const double m_today;
    const bool m_demo;
    std::vector<int> m_clients, m_oldClients;
    std::vector<int> m_staff, m_oldStaff;
    std::vector<int> m_types, m_oldTypes;
    std::vector<int> m_oldCategories;
    std::vector<int> m_priorities, m_oldPriorities;
};

// Runs before anything is created on disk. The limits repeat those of the command line for callers
// that fill Options themselves. Counts matter for generated content only; the key date is checked
// for each kind of content.
void validate(const QString& folder, const Options& options)
{
    if (folder.trimmed().isEmpty())
        throw DbError(QStringLiteral("Es wurde kein Ordner angegeben."), DbError::Kind::Validation);
    if (!options.today.isValid())
        throw DbError(QStringLiteral("Der Stichtag ist kein gültiges Datum."), DbError::Kind::Validation);
    if (options.content != Content::Generated)
        return;
    const std::pair<qint64, qint64> counts[] = {
        {options.projects, kMaxProjects}, {options.tasks, kMaxRows}, {options.times, kMaxRows}};
    for (const auto& [count, limit] : counts) {
        if (count < 0 || count > limit)
            throw DbError(QStringLiteral("Die Anzahl %1 liegt nicht zwischen 0 und %2.").arg(count).arg(limit),
                          DbError::Kind::Validation);
    }
    if (options.projects == 0 && (options.tasks > 0 || options.times > 0))
        throw DbError(QStringLiteral("Aufgaben und Zeiteinträge brauchen mindestens ein Projekt."),
                      DbError::Kind::Validation);
}

void fill(const QString& file, const Options& options, Result& result)
{
    Connection connection(file);
    // Must be registered before the Generator runs, because its last UPDATE calls the function.
    // Registration belongs to the connection and is not stored in the file.
    if (sqlite3_create_function_v2(connection.handle(), "velmora_showtime", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, sqlShowtime, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(connection.handle(), file);
    // Only for this one run: no journal and no syncing while the rows are
    // written. A failure throws the whole file away anyway.
    connection.exec("PRAGMA synchronous = OFF");
    connection.exec("PRAGMA journal_mode = OFF");
    // A negative value is a size in KiB and not a number of pages: 65536 KiB are 64 MiB.
    connection.exec("PRAGMA cache_size = -65536");
    // One transaction around all rows; otherwise SQLite would commit after each single INSERT.
    connection.exec("BEGIN");
    {
        Generator generator(connection, options);
        const Result counts = generator.run();
        // Copied one by one, because result already holds the file path and assigning counts as a
        // whole would wipe it.
        result.projects = counts.projects;
        result.tasks = counts.tasks;
        result.times = counts.times;
    }
    connection.exec("COMMIT");
    // Velmora shares the file between workstations through a rollback journal.
    connection.exec("PRAGMA journal_mode = DELETE");
    connection.exec("PRAGMA synchronous = FULL");
    // Closed here and not by the destructor, so that an error at this point still reaches the
    // caller. The statements of the Generator are gone by now, which sqlite3_close demands.
    connection.close();
}

} // namespace

QString databaseFileName()
{
    return QStringLiteral("VelmoraData.mdb");
}

// Creates the folder with its missing parents and returns those that were missing, deepest first.
// If /a exists, asking for /a/b/c returns /a/b/c and /a/b. An existing folder gives an empty list,
// so a later removeFolders leaves it alone.
QStringList makeFolders(const QString& folder)
{
    const QString folderPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo folderInfo(folderPath);
    if (folderInfo.exists() && !folderInfo.isDir())
        throw DbError(QStringLiteral("„%1“ ist kein Ordner.").arg(folderPath), DbError::Kind::Validation);
    QStringList made;
    for (QString path = folderPath; !QFileInfo::exists(path);) {
        made << path;
        const QString parent = QFileInfo(path).path();
        // The root is its own parent. Without this test the loop would not end if even the root is
        // missing, such as a drive that is not there.
        if (parent == path)
            break;
        path = parent;
    }
    if (!QDir().mkpath(folderPath)) {
        // mkpath may have made some of the parents before it failed. Entries that were not created
        // yet do no harm, as rmdir merely fails for them.
        removeFolders(made);
        throw DbError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(folderPath));
    }
    return made;
}

// Relies on the order from makeFolders: a child has to go before its parent. rmdir removes only
// empty folders, so one in which something else has been put meanwhile stays, and so do its
// parents.
void removeFolders(const QStringList& made)
{
    for (const QString& path : made)
        QDir().rmdir(path);
}

// Either returns with a finished database or throws after taking back what it made. Wrong options
// are refused before the disk is touched.
Result createDatabase(const QString& folder, const Options& options)
{
    validate(folder, options);
    const QString folderPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folders this run creates, to take away again on failure.
    const QStringList createdFolders = makeFolders(folderPath);
    const auto removeCreatedFolders = [&createdFolders] { removeFolders(createdFolders); };

    Result result;
    result.file = QDir(folderPath).filePath(databaseFileName());
    // Set only after createDatabaseFile has returned. If that call throws, for instance because it
    // won't replace an existing database, the file at this path is not ours and must not be
    // deleted below.
    bool fileCreated = false;
    try {
        createDatabaseFile(result.file);
        fileCreated = true;
        if (options.content != Content::Empty)
            fill(result.file, options, result);
    } catch (...) {
        // The connection in fill has been closed while the exception passed through, so the file
        // is no longer held open. It has to go before the folders, since rmdir fails on a folder
        // that still contains something.
        if (fileCreated) {
            QFile::remove(result.file);
            QFile::remove(result.file + QStringLiteral("-journal"));
        }
        removeCreatedFolders();
        // Passes on the original exception, so the caller still sees its type and message.
        throw;
    }
    return result;
}

} // namespace velmora::dbgen
