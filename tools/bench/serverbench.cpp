/*
 * Times the main window against a PostgreSQL database first and then repeats its statements over a
 * plain libpq connection, so that each figure has a base to be divided by. The order matters: the
 * window's part picks the busiest project and the project and task to save on, and the libpq part
 * reuses them. Both parts commit real time records, which stay in the database, so the tables grow
 * during a run. A failed start or save ends the run with 1 before anything is printed as a result;
 * errors of the libpq part go to stderr and the run continues.
 */
#include "serverbench.h"

#include "benchsupport.h"
#include "data/pgbackend.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"
#include "lists/worklists.h"
#include "mainwindow.h"
#include "ui/dialogs.h"
#include "work/timeeditor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

// The statements as the program builds them, one line each.
QByteArray sql(const QString& statement)
{
    return statement.toUtf8();
}

// Joined into a single text because libpq takes the statement whole. The collation is named
// without a schema, so it is found through the search_path that RawServer sets.
const QByteArray kFollowUp =
    statements::followUp(QStringLiteral("order by Bezeichnung collate german")).join(QLatin1Char('\n')).toUtf8();

// The statements through libpq alone: the text protocol, every value of
// every row touched, in a session set up as the program's is.
class RawServer {
public:
    explicit RawServer(const ServerConfig& config)
    {
        // PQconnectdb blocks until the connection stands or has failed. A failure is reported here
        // and the object stays usable: later calls print their own errors, and scalar() gives 0.
        m_conn = PQconnectdb(config.connectionString().toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(m_conn));
        // Switches parallel workers off, so a query runs in one server process.
        exec("SET search_path = " + pgSchemaName().toUtf8() + ", pg_catalog; SET max_parallel_workers_per_gather = 0");
    }
    ~RawServer() { PQfinish(m_conn); }

    qint64 select(const QByteArray& sql)
    {
        // PQexec returns when the whole result is in the client's memory; the loops below then
        // read it without further traffic. A failed query has no rows and returns 0, just like an
        // empty result.
        PGresult* r = PQexec(m_conn, sql.constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "libpq: %s\n", PQresultErrorMessage(r));
        qint64 bytes = 0;
        const int rows = PQntuples(r), cols = PQnfields(r);
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < cols; ++c)
                bytes += PQgetisnull(r, i, c) ? 0 : PQgetlength(r, i, c) + (PQgetvalue(r, i, c)[0] & 1);
        }
        PQclear(r);
        // bytes & 0 is 0, so the result is the row count.
        return rows + (bytes & 0);
    }
    // Reads the first column of the first row. No row, NULL, a failed query and text that is not a
    // number all give 0.
    double scalar(const QByteArray& sql)
    {
        PGresult* r = PQexec(m_conn, sql.constData());
        // The server's C form, read as such whatever the process locale.
        double v = 0;
        if (PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            std::from_chars(PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 0) + PQgetlength(r, 0, 0), v);
        PQclear(r);
        return v;
    }
    void exec(const QByteArray& sql)
    {
        PGresult* r = PQexec(m_conn, sql.constData());
        // Both results count as success because a text may end in a SELECT, as the first one in
        // save() does. PQexec runs all statements of a text but hands back the last result, or the
        // error that stopped it.
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "libpq: %s\n", PQresultErrorMessage(r));
        PQclear(r);
    }

    // Saving a time record with both totals as the program does it: the
    // writers' lock, the record, its row read back, both sums and both
    // totals, the commit; then the project's row and the task list again.
    void save(int project, int task)
    {
        const QByteArray p = QByteArray::number(project), t = QByteArray::number(task);
        // NOWAIT makes the lock fail at once when another session holds a conflicting one. This
        // lock mode conflicts with itself, so one writer gets through at a time, while plain reads
        // go on. The whole text costs one round trip.
        exec("BEGIN ISOLATION LEVEL READ COMMITTED, READ WRITE; SAVEPOINT velmora_sperre; LOCK TABLE " +
             pgSchemaName().toUtf8() +
             ".Optionen IN SHARE ROW EXCLUSIVE MODE NOWAIT; RELEASE SAVEPOINT velmora_sperre; SELECT "
             "pg_current_xact_id()");
        // Times are fractions of a day: 0.375 is 9:00, 0.5 is 12:00, and the 0.125 between them is
        // 3 hours, the same period and effort the editor saves in runServerBench().
        exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, ABezeichnung, VonDatum, BisDatum, VonUhrzeit, BisUhrzeit, "
             "Aufwand) VALUES (" +
             p + ", " + t + ", 'Messung', 'Aufgabe', 45302, 45302, 0.375, 0.5, 0.125)");
        // lastval() is the last sequence value drawn in this session, so this has to come right
        // after the insert.
        select("SELECT * FROM PRZeiten WHERE ID = (SELECT lastval())");
        const double taskSum = scalar(sql(statements::taskEffortSum(QString::fromLatin1(t))));
        // Both sums run inside the transaction and so include the new record. The task's total is
        // stored as a number, with the 17 digits that bring a double back unchanged; the project's
        // total is stored as the text showtime() makes.
        exec("update Aufgaben set AGesamtZeit=" + QByteArray::number(taskSum, 'g', 17) + " where Anr=" + t);
        const double projectSum = scalar(sql(statements::projectEffortSum(QString::fromLatin1(p))));
        exec("update Projects set GesamtZeit='" + showtime(projectSum).toUtf8() + "' where Nr=" + p);
        exec("COMMIT");
        select("SELECT * FROM Projects WHERE Nr = " + p);
        select(sql(statements::openTasksOfProject(QString::fromLatin1(p))));
    }

private:
    // Owned by this object. PQfinish also has to be called for a connection that failed to open.
    PGconn* m_conn = nullptr;
};

} // namespace

int runServerBench(const QString& folder, int rounds)
{
    ServerConfig config;
    try {
        config = ServerConfig::readFile(ServerConfig::filePathIn(folder));
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    {
        // The block ends the QSettings object, which writes the value out before the window is
        // built. The caller has already moved the system scope into its temporary folder, so the
        // machine's own settings stay untouched.
        QSettings machine(QSettings::SystemScope, "Quillfen", "Velmora");
        machine.setValue("DataLocator", folder);
    }

    std::unique_ptr<TTMSForm1> window;
    std::unique_ptr<Tdm> dm;
    // Measured once, since a process starts up only once. processEvents() brings the work queued
    // by showing the window into the figure.
    const double startup = timeMs([&] {
        window = std::make_unique<TTMSForm1>();
        dm = std::make_unique<Tdm>(window->programFolder());
        window->attachDataModule(*dm);
        window->show();
        window->FormShow();
        QCoreApplication::processEvents();
    });
    if (!window->startupDone()) {
        std::fprintf(stderr, "Der Start ist gescheitert.\n");
        return 1;
    }
    const double reload = repeatMs(rounds, [&] { window->refreshActivePage(); });
    const double followUp = repeatMs(rounds, [&] { window->lists().UpdateWV(); });

    RawServer raw(config);
    const int busiest = int(raw.scalar("SELECT PRID FROM PRZeiten GROUP BY PRID ORDER BY COUNT(*) DESC LIMIT 1"));
    const int busiestRecords =
        int(raw.scalar("SELECT COUNT(*) FROM PRZeiten WHERE PRID=" + QByteArray::number(busiest)));
    // Brings the archived projects into the list, as the busiest one may be among them. The
    // reloads above were timed before this click and so match the archiv=0 statements further
    // down.
    part<QCheckBox>(*window, "CB_Archiv")->click();
    dm->Projekte.locate("Nr", busiest);
    std::vector<double> opens;
    for (int i = 0; i < rounds; ++i) {
        // Only the opening is timed. Closing the project and finding it again happen outside, so
        // each round starts from the same place.
        opens.push_back(timeMs([&] {
            window->openProjectOnPage(TTMSForm1::PageTime);
            QCoreApplication::processEvents();
        }));
        window->BTN_PRClosePRClick();
        dm->Projekte.locate("Nr", busiest);
    }
    const double openTime = median(opens);

    // Answers the questions a save may ask, so that no dialog waits for a user inside the timing.
    Dialogs::install(std::make_unique<YesDialogs>());
    const int saveProject = int(raw.scalar("SELECT PRID FROM PRZeiten WHERE PRID IN (SELECT AProjectnr FROM Aufgaben "
                                           "WHERE AErledigt IS NULL) GROUP BY PRID ORDER BY COUNT(*) DESC LIMIT 1"));
    dm->Projekte.locate("Nr", saveProject);
    window->openProjectOnPage(TTMSForm1::PageTime);
    QCoreApplication::processEvents();
    // At least 50 saves: 15 rounds still make 50, 80 rounds make 80.
    const int saveRounds = std::max(rounds, 50);
    std::vector<double> saves;
    int saveTask = 0;
    for (int i = 0; i < saveRounds; ++i) {
        runCommand(*window, "BTN_AddTimeClick");
        TForm6& editor = *part<TForm6>(*window, "Form6");
        Dataset& t = dm->Time;
        // Without an open editor, a record being inserted and a task to book on, the click below
        // would measure something else.
        if (!editor.isVisible() || t.state() != Dataset::State::Insert || dm->Aufgaben.isEmpty()) {
            std::fprintf(stderr, "Die Zeiterfassung ließ sich nicht anlegen.\n");
            return 1;
        }
        saveTask = dm->Aufgaben.value(0, dm->Aufgaben.fieldIndex("Anr")).toInt();
        editor.DBLUEdit1->setText("Messung");
        editor.setPeriod("12.01.2024", QTime(9, 0), "12.01.2024", QTime(12, 0));
        t.setValue("AID", saveTask);
        t.setValue("Aufwand", 0.125);
        // Only the Save click is timed. The check after it requires a closed editor and a dataset
        // back in Browse, so a refused save can't enter the median as a fast one.
        saves.push_back(timeMs([&] { editor.AdvGlowButton2Click(); }));
        if (editor.isVisible() || t.state() != Dataset::State::Browse) {
            std::fprintf(stderr, "Die Zeiterfassung wurde nicht gespeichert.\n");
            return 1;
        }
        QCoreApplication::processEvents();
    }
    const double saveTime = median(saves);
    window->BTN_PRClosePRClick();

    const QByteArray nr = QByteArray::number(busiest);
    // The statements as the program sends them to a server: a list of one
    // table's rows asks for the key order.
    const double rawStartup = repeatMs(rounds, [&] {
        raw.select("Select * From Optionen\norder by ID");
        raw.select("Select * from Projects where archiv=0\norder by Nr");
        raw.select(kFollowUp);
        for (const char* t : {"Typen", "Auftraggeber", "Kategorien", "Prio", "Status", "HumanResources"})
            raw.select(QByteArray("Select * From ") + t + " where not del\norder by " +
                       (qstrcmp(t, "Kategorien") == 0 || qstrcmp(t, "Prio") == 0 ? "nr" : "ID"));
    });
    const double rawReload = repeatMs(rounds, [&] {
        raw.select("Select * from Projects where archiv=0\norder by Nr");
        raw.select(kFollowUp);
    });
    const double rawFollowUp = repeatMs(rounds, [&] { raw.select(kFollowUp); });
    const double rawOpen = repeatMs(rounds, [&] {
        raw.select(sql(statements::openTasksOfProject(QString::fromLatin1(nr))) + "\norder by Anr");
        raw.select(sql(statements::recordsOfProject(QString::fromLatin1(nr))) + "\norder by ID");
    });
    std::vector<double> rawSaves;
    rawSaves.reserve(static_cast<size_t>(std::max(saveRounds, 0)));
    // Uses the project and the last task of the window's saves. Those records are already in the
    // table, so the sums here run over slightly more rows.
    for (int i = 0; i < saveRounds; ++i)
        rawSaves.push_back(timeMs([&] { raw.save(saveProject, saveTask); }));
    const double rawSaveTime = median(rawSaves);
    const qint64 overviewRows = raw.select("Select * from Projects where archiv=0\norder by Nr");
    const qint64 dueRows = raw.select(kFollowUp);

    QTextStream out(stdout);
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "server " << config.displayName() << ": " << overviewRows << " projects listed, " << dueRows
        << " tasks due; busiest project " << busiest << " with " << busiestRecords << " time records\n\n";
    out << "| measurement | Velmora | libpq alone | ratio | target |\n|---|---|---|---|---|\n";
    // The precision belongs to the stream, so it goes to two digits for the ratio and back to one
    // for the next row: 30 ms over 12 ms prints 2.50x. A base of 0 prints 0.00x in place of a
    // division by zero.
    auto row = [&](const char* what, double ms, double base, const char* target) {
        out << "| " << what << " | " << ms << " ms | " << base << " ms | ";
        out.setRealNumberPrecision(2);
        out << (base > 0 ? ms / base : 0) << "x | " << target << " |\n";
        out.setRealNumberPrecision(1);
    };
    row("start-up to usable main window", startup, rawStartup, "<= 500 ms");
    row("overview reload (F5)", reload, rawReload, "<= 100 ms, <= 3x");
    row("follow-up list reload (UpdateWV)", followUp, rawFollowUp, "");
    row("open project on the time page", openTime, rawOpen, "<= 20 ms");
    row("save a time record with task and project totals (Save, one transaction)", saveTime, rawSaveTime, "<= 10 ms");
    out << "\n(median of " << rounds << " rounds, " << saveRounds << " saves)\n";
    return 0;
}
