/*
 * Tests how databases are copied and created between files and a PostgreSQL server, partly by
 * running the command-line program as a child process, partly by calling copyDatabaseToFile and
 * copyDatabaseToServer directly. A test usually builds a database, flattens it with contents to a
 * list of text lines, copies it, and compares the lists, so equal lists stand for equal data.
 * Cases meant to fail check the message or exception and then that the target holds just what it
 * held before. Each test makes its own TestEnvironment, and a case that needs the server skips
 * itself elsewhere.
 */
#include "data/backup.h"
#include "data/database.h"
#include "data/databasecopy.h"
#include "data/packedrow.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/serverdatabase.h"
#include "data/values.h"
#include "dbgen.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <libpq-fe.h>

using namespace velmora;

namespace {

// Every value of every table in key order, one line per row, each value
// as exactly as it is held: a number with all its digits, an amount in
// its units, a text with its control characters.
QStringList contents(Database& db)
{
    QStringList lines;
    // Tables and columns come from the schema description, not from the database, so a file and a
    // server are asked for the same things in the same order.
    for (const SchemaTable& t : schemaDescription()) {
        QStringList columns;
        for (const SchemaColumn& c : t.columns)
            columns << QString::fromLatin1(c.name);
        // The order by the first column is needed because a server may return rows in any order;
        // without it two equal databases could give different lists.
        const PackedResult r = db.read(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(columns.join(QLatin1Char(',')), QLatin1String(t.name)));
        for (const QByteArray& row : r.rows) {
            // The table's name starts each line, so a row that lands in the wrong table shows as a
            // difference.
            QStringList values{QString::fromLatin1(t.name)};
            for (int c = 0; c < t.columns.size(); ++c) {
                // An invalid value is a null and becomes the word NULL, while an empty text leaves
                // nothing between two bars. Seventeen significant digits tell any two different
                // doubles apart. In texts everything but plain characters and the space is
                // percent-encoded, so a bar turns into %7C and a line break into %0A, and neither
                // can be taken for a separator.
                const QVariant v = packed::read(row, c, t.columns[c].type);
                if (!v.isValid())
                    values << QStringLiteral("NULL");
                else if (t.columns[c].type == FieldType::DateTime)
                    values << QString::number(v.toDouble(), 'g', 17);
                else if (t.columns[c].type == FieldType::Currency)
                    values << QString::number(v.value<Currency>().units) + QStringLiteral(" units");
                else if (t.columns[c].type == FieldType::Boolean)
                    values << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                else
                    values << v.toString().toUtf8().toPercentEncoding(" ");
            }
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// The path names VelmoraData.mdb for a server folder too. upToServerAndBack opens the same path
// after that file is gone and gets a server database, so callers need not know which kind a folder
// is.
QStringList contentsAt(const QString& folder)
{
    Database db(QStringLiteral("contents"));
    db.open(QDir(folder).filePath(QStringLiteral("VelmoraData.mdb")));
    return contents(db);
}

// A demo database with the values that are hard to carry over exactly.
QString makeDemo(const QString& folder)
{
    dbgen::Options options;
    options.content = dbgen::Content::Demo;
    // A fixed day, so that the demo does not depend on the day the test runs.
    options.today = QDate(2026, 3, 2);
    const QString file = dbgen::createDatabase(folder, options).file;
    Database db(QStringLiteral("demo"));
    db.open(file);
    // Tab, line break, backslash and \N all have a meaning in the text form of PostgreSQL's COPY,
    // where \N is a null. Sent unescaped, this one row would break into several or change its
    // values. The number has more digits than a double can hold, and the -1 covers a negative
    // amount.
    db.exec(QStringLiteral("INSERT INTO Projects (Bezeichnung, Beschreibung, Von, Budget, Pauschalpreis, Archiv, "
                           "GesamtZeit) VALUES (?, ?, ?, ?, ?, 0, '12:30')"),
            {QStringLiteral("Prüfstand „Süd“ – Maße"),
             QStringLiteral("Zeile 1\nmit\tTab, C:\\Pfad\\datei und \\N\r\nEnde\\"), 46083.123456789012345,
             qlonglong(12345678), qlonglong(-1)});
    // The new project has the highest key, which the time record below needs as its PRID.
    const QVariant project = db.selectValue(QStringLiteral("SELECT MAX(Nr) FROM Projects"));
    // 0.1 + 0.2 is held as 0.30000000000000004, so a copy that rounds to 15 digits would turn it
    // into 0.3 and be noticed. The text contains \. which marks the end of data in COPY's text
    // form, and it ends in a backslash, which would swallow a separator after it.
    db.exec(QStringLiteral("INSERT INTO PRZeiten (PRID, Bezeichnung, VonDatum, Aufwand) VALUES (?, ?, ?, ?)"),
            {project, QStringLiteral("ß\\.\\"), 46083.0, 0.1 + 0.2});
    // A row with del = 1 has to come across like the others; contents reads it without any filter.
    db.exec(QStringLiteral("INSERT INTO Typen (Bezeichnung, del) VALUES ('gelöscht', 1)"));
    // The largest amount there is: the column's sum lies beyond 64 bits.
    db.exec(QStringLiteral("INSERT INTO Projects (Bezeichnung, Budget, Archiv) VALUES ('Größter Betrag', ?, 1)"),
            {qlonglong(9223372036854775807LL)});
    // A gap at the end: the highest key is not the last one ever given.
    db.exec(QStringLiteral("DELETE FROM Kategorien WHERE nr = (SELECT MAX(nr) FROM Kategorien)"));
    return folder;
}

// A folder that works on a new, empty database of the test server.
QString serverFolder(test::TestEnvironment& env, const QString& name, ServerConfig* config = nullptr)
{
    // Only the connection file is written here. The tables do not exist yet, so a test that needs
    // them calls createServerDatabase with the config it gets back.
    const ServerConfig server = ServerConfig::fromConnectionString(env.createServerDatabaseName());
    const QString folder = env.filePath(name);
    QDir().mkpath(folder);
    server.writeFile(ServerConfig::filePathIn(folder));
    if (config)
        *config = server;
    return folder;
}

// What one run of the program left behind. The -1 can't be mistaken for the codes 0, 1 and 2 that
// the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_DB_PROGRAM), arguments);
    // Waits at most two minutes, so a hanging program does not block the suite for good.
    p.waitForFinished(120000);
    // After a crash the exit code means nothing, hence -1. Standard output comes first as a whole
    // and error output after it, so the order between the two is lost; the tests only look for a
    // text somewhere in it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Hidden files and subfolders are listed too, so a temporary leftover of a copy is seen. An empty
// folder gives an empty list, and so does one that does not exist.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs one statement on the server database straight through libpq, as an
// administrator or another program would.
void onServerRun(const ServerConfig& config, const QByteArray& sql)
{
    PGconn* conn = PQconnectdb(config.connectionString().toUtf8().constData());
    QVERIFY2(PQstatus(conn) == CONNECTION_OK, PQerrorMessage(conn));
    // The text may hold several statements, as the one with the function and its trigger does.
    // PQexec runs them in one transaction, stops at the first that fails, and returns the last
    // result.
    PGresult* r = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    // The message belongs to the result and is gone after PQclear, so it is copied first. The
    // check comes last because QVERIFY2 returns from the function when it fails.
    const QByteArray error = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    QVERIFY2(ok, error.constData());
}

// The server cases run in the suite's _pg variant, on the test server.
#define REQUIRE_SERVER()                                                                                               \
    if (!test::onServer())                                                                                             \
    QSKIP("needs the test server (the _pg variant)")

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data is no test
// of its own: it fills a table, and the slot of the same name runs once for each row of it.
class TestCopy : public QObject {
    Q_OBJECT
private slots:
    void fileToFileKeepsEverything();
    void upToServerAndBack();
    void refusesTargetWithData_data();
    void refusesTargetWithData();
    void serverChangingOrRefusingRowsKeepsNothing_data();
    void serverChangingOrRefusingRowsKeepsNothing();
    void cancelLeavesNoTarget_data();
    void cancelLeavesNoTarget();
    void createOnServerWithDemo();
    void createOnServerForOfficeRole_data();
    void createOnServerForOfficeRole();
    void refusedCalls_data();
    void refusedCalls();
};

void TestCopy::fileToFileKeepsEverything()
{
    test::TestEnvironment env;
    const QString source = makeDemo(env.filePath("quelle"));
    const QStringList original = contentsAt(source);
    // Neither "neu" nor "ziel" exists yet, so the program has to create the whole path.
    const ToolRun run = runTool({"copy", source, "--to-folder", env.filePath("neu/ziel")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(contentsAt(env.filePath("neu/ziel")), original);
    // The source is read again to show that copying left it as it was.
    QCOMPARE(contentsAt(source), original);
    QCOMPARE(filesIn(env.filePath("neu/ziel")), QStringList{"VelmoraData.mdb"});

    // New records go on after the highest key.
    Database copy;
    copy.open(env.filePath("neu/ziel/VelmoraData.mdb"));
    const qlonglong highest = copy.selectValue("SELECT MAX(Nr) FROM Projects").toLongLong();
    copy.exec("INSERT INTO Projects (Bezeichnung) VALUES ('neu')");
    QCOMPARE(copy.selectValue("SELECT MAX(Nr) FROM Projects").toLongLong(), highest + 1);
}

void TestCopy::upToServerAndBack()
{
    // QSKIP returns from the function it stands in, so the check is a macro and not a helper
    // function. It comes before anything is created.
    REQUIRE_SERVER();
    test::TestEnvironment env;
    const QString folder = makeDemo(env.filePath("buero"));
    const QStringList original = contentsAt(folder);
    // Guards the comparisons below: equal lists would prove little if the demo were almost empty.
    QVERIFY(original.size() > 100);
    const QString server = env.createServerDatabaseName();

    ToolRun run = runTool({"copy", folder, "--to-server", server});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // The output has to name libpq's password file, because a password in the connection string is
    // refused, as refusedCalls checks.
    QVERIFY2(run.output.contains("~/.pgpass"), qPrintable(run.output));
    // The folder now works on the server, and the old file is out of the way.
    QVERIFY(ServerConfig::presentIn(folder));
    QVERIFY(!QFile::exists(QDir(folder).filePath("VelmoraData.mdb")));
    // The old database is expected under a new name in the same folder. Exactly one file may
    // match, whatever stands in place of the star.
    QCOMPARE(QDir(folder).entryList({"VelmoraData vor Umzug auf den Server *.mdb"}).size(), 1);
    {
        // The block ends the life of this connection before the folder is copied back below.
        Database db;
        db.open(QDir(folder).filePath("VelmoraData.mdb"));
        QVERIFY(db.isServer());
        QCOMPARE(contents(db), original);
        // The totals the program shows are the sums of the records, as before.
        QCOMPARE(db.selectValue("SELECT COUNT(*) FROM Aufgaben a WHERE abs(COALESCE(a.AGesamtZeit, 0) - "
                                "(SELECT COALESCE(SUM(Aufwand), 0) FROM PRZeiten z WHERE z.AID = a.Anr)) > 1e-9")
                     .toLongLong(),
                 qlonglong(0));
        // A new record gets the next key after the highest one copied.
        const qlonglong highest = db.selectValue("SELECT MAX(nr) FROM Kategorien").toLongLong();
        // makeDemo deleted the highest Kategorien key. Had the demo given keys up to 5, the copy
        // would end at 4 and this row must get 5, so the server's counter has to follow the rows
        // copied and not stay at its start.
        db.exec("INSERT INTO Kategorien (Bezeichnung) VALUES ('neu')");
        QCOMPARE(db.selectValue("SELECT MAX(nr) FROM Kategorien").toLongLong(), highest + 1);
        // Takes the extra row out again, so that the way back can be compared with the original.
        db.exec("DELETE FROM Kategorien WHERE Bezeichnung = 'neu'");
    }

    // And back into the folder itself: it works on a file again.
    run = runTool({"copy", folder, "--to-folder", folder});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // Source and target are the same folder here, which is accepted because the data lies on the
    // server. The same call on a folder that works on a file is refused, see refusedCalls.
    QVERIFY(!ServerConfig::presentIn(folder));
    QCOMPARE(QDir(folder).entryList({"VelmoraServer vor Rückkehr zur Datei *.conf"}).size(), 1);
    QCOMPARE(contentsAt(folder), original);
}

void TestCopy::refusesTargetWithData_data()
{
    QTest::addColumn<bool>("toServer");
    QTest::newRow("Datei") << false;
    QTest::newRow("Server") << true;
}

void TestCopy::refusesTargetWithData()
{
    QFETCH(bool, toServer);
    // Only the server row is skipped without a server; the file row runs in either variant.
    if (toServer)
        REQUIRE_SERVER();
    test::TestEnvironment env;
    const QString source = makeDemo(env.filePath("quelle"));
    QString target;
    ServerConfig config;
    if (toServer) {
        target = serverFolder(env, "ziel", &config);
        // serverFolder wrote only the connection file, so the tables have to be made before a row
        // can go in.
        createServerDatabase(config);
    } else {
        target = env.filePath("ziel");
        QDir().mkpath(target);
        createDatabaseFile(QDir(target).filePath("VelmoraData.mdb"));
    }
    {
        Database db(QStringLiteral("ziel"));
        db.open(QDir(target).filePath("VelmoraData.mdb"));
        // One row is enough for the server to be refused. Empty tables alone are no obstacle
        // there, and serverChangingOrRefusingRowsKeepsNothing relies on that. A file is refused
        // because it exists, as its message below says.
        db.exec("INSERT INTO Kategorien (Bezeichnung) VALUES ('schon da')");
    }
    const QStringList before = contentsAt(target);

    Database db;
    db.open(QDir(source).filePath("VelmoraData.mdb"));
    try {
        if (toServer)
            copyDatabaseToServer(db, config);
        else
            copyDatabaseToFile(db, QDir(target).filePath("VelmoraData.mdb"));
        // Reached only when no exception came, that is, when the copy went through.
        QFAIL("copied into a database that holds data");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(toServer ? "enthält schon Daten (in der Tabelle Kategorien)"
                                               : "gibt es schon; sie wird nicht überschrieben"),
                 qPrintable(e.message()));
    }
    QCOMPARE(contentsAt(target), before);
}

void TestCopy::serverChangingOrRefusingRowsKeepsNothing_data()
{
    // A server that takes the rows but keeps something else than was sent
    // (here a trigger; in life a column of another kind, a rule).
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("found");
    // The trigger adds this to every row's duration, so the sum is off by about 1e-9 times the
    // number of rows, and the comparison of sums must be fine enough to see it.
    QTest::newRow("eine Dauer") << QByteArray("NEW.aufwand := NEW.aufwand + 1e-9")
                                << "Unterschied gefunden: die Summe der Spalte „Aufwand“";
    // Capital letters change no sum, so only the comparison of the table's contents can find this
    // one.
    QTest::newRow("ein Text") << QByteArray("NEW.bezeichnung := upper(NEW.bezeichnung)")
                              << "Unterschied gefunden: der Inhalt der Tabelle „PRZeiten“";
    // Or one that refuses a row halfway through.
    QTest::newRow("eine Zeile abgelehnt") << QByteArray("IF NEW.id > 100 THEN RAISE EXCEPTION 'abgelehnt'; END IF")
                                          << "Der Server hat die Zeilen der Tabelle „PRZeiten“";
}

void TestCopy::serverChangingOrRefusingRowsKeepsNothing()
{
    REQUIRE_SERVER();
    QFETCH(QByteArray, change);
    QFETCH(QString, found);
    test::TestEnvironment env;
    const QString source = makeDemo(env.filePath("quelle"));
    ServerConfig config;
    const QString target = serverFolder(env, "ziel", &config);
    createServerDatabase(config);
    // The row's statement is put into the trigger's body and gets its semicolon here, which is why
    // the test data has none at the end. What a BEFORE INSERT trigger returns is what gets stored.
    // In the case that refuses rows, keys up to 100 pass and the first one above raises the error,
    // so the copy is already under way.
    onServerRun(config, "CREATE FUNCTION velmora.aendern() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " + change +
                            "; RETURN NEW; END $$; CREATE TRIGGER aendern BEFORE INSERT ON velmora.przeiten "
                            "FOR EACH ROW EXECUTE FUNCTION velmora.aendern()");

    Database db;
    db.open(QDir(source).filePath("VelmoraData.mdb"));
    try {
        copyDatabaseToServer(db, config);
        QFAIL("a changed copy passed the check");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(found), qPrintable(e.message()));
    }
    // The tables were there before the copy and must still be readable, since contents selects
    // from each of them, but no row may be left in any.
    QCOMPARE(contentsAt(target), QStringList());
}

void TestCopy::cancelLeavesNoTarget_data()
{
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<int>("stage"); // where it is cancelled
    QTest::newRow("Datei beim Kopieren") << false << int(CopyStage::Copying);
    QTest::newRow("Datei beim Prüfen") << false << int(CopyStage::Checking);
    QTest::newRow("Server beim Kopieren") << true << int(CopyStage::Copying);
    QTest::newRow("Server beim Prüfen") << true << int(CopyStage::Checking);
}

void TestCopy::cancelLeavesNoTarget()
{
    QFETCH(bool, toServer);
    QFETCH(int, stage);
    if (toServer)
        REQUIRE_SERVER();
    test::TestEnvironment env;
    dbgen::Options options;
    options.content = dbgen::Content::Generated;
    options.projects = 20;
    options.tasks = 400;
    options.times = 50000; // more than one block
    const QString source = dbgen::createDatabase(env.filePath("quelle"), options).file;
    ServerConfig config;
    // Only the connection is prepared, no tables. The copy has to create them itself, and after
    // the cancel it has to remove them again.
    if (toServer)
        config = ServerConfig::fromConnectionString(env.createServerDatabaseName());
    const QString target = env.filePath("ziel");
    QDir().mkpath(target);

    Database db;
    db.open(source);
    qint64 lastDone = -1;
    // Returning false cancels. That happens only in the stage under test and only in the middle of
    // it: with done = 0 or done = total the copy goes on, with done = 1 of total = 2 it stops.
    const CopyProgress cancel = [&](CopyStage at, qint64 done, qint64 total) {
        lastDone = done;
        return !(int(at) == stage && done > 0 && done < total);
    };
    QVERIFY_THROWS_EXCEPTION(CopyCancelled,
                             toServer ? copyDatabaseToServer(db, config, cancel)
                                      : copyDatabaseToFile(db, QDir(target).filePath("VelmoraData.mdb"), cancel));
    // Shows that work had been done before the cancel, so there was something to clean up.
    QVERIFY(lastDone > 0);
    // For a file target this also rules out a partly written file under another name.
    QCOMPARE(filesIn(target), QStringList());
    if (toServer) {
        // Not even the tables the copy made for itself stay behind.
        PGconn* conn = PQconnectdb(config.connectionString().toUtf8().constData());
        PGresult* r = PQexec(conn, "SELECT count(*) FROM pg_namespace WHERE nspname = 'velmora'");
        // Copied out before PQclear frees the result it points into.
        const QByteArray schemas = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(conn);
        QCOMPARE(schemas, QByteArray("0"));
    }
    // The source is free for writers again.
    db.exec("INSERT INTO Kategorien (Bezeichnung) VALUES ('danach')");
}

void TestCopy::createOnServerWithDemo()
{
    REQUIRE_SERVER();
    test::TestEnvironment env;
    const QString server = env.createServerDatabaseName();
    const QString folder = env.filePath("neu");
    // The day given with --stichtag is the same as options.today below; with different days the
    // two demos could not be compared row by row.
    const ToolRun run = runTool({"create", "--server", server, folder, "--demo", "--stichtag", "2026-03-02"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // The data is on the server, so the connection file is all the folder may hold.
    QCOMPARE(filesIn(folder), QStringList{"VelmoraServer.conf"});
    QFile file(ServerConfig::filePathIn(folder));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("password"));

    // The same demo as a file, to compare with.
    dbgen::Options options;
    options.content = dbgen::Content::Demo;
    options.today = QDate(2026, 3, 2);
    const QString demoFile = dbgen::createDatabase(env.filePath("datei"), options).file;

    // The follow-up list's statement as the main window runs it.
    const QString followUp = "Select Projects.Bezeichnung, Aufgaben.* FROM Projects INNER JOIN Aufgaben ON "
                             "Projects.Nr = Aufgaben.AProjectnr where awv<=now() and aerledigt is null order by Anr";
    Database onServer(QStringLiteral("server"));
    onServer.open(QDir(folder).filePath("VelmoraData.mdb"));
    QVERIFY(onServer.isServer());
    Database onFile(QStringLiteral("datei"));
    onFile.open(demoFile);
    const QVector<QVariantList> due = onServer.select(followUp);
    // Two empty results would also be equal, so there must be at least one row due.
    QVERIFY(!due.isEmpty());
    QCOMPARE(due.size(), onFile.select(followUp).size());
    // The first column of the first row is the project's name for the lowest Anr, which shows that
    // the join and the order agree on both sides.
    QCOMPARE(due.first().first(), onFile.select(followUp).first().first());
    QCOMPARE(contents(onServer), contents(onFile));

    // A second create into that folder, or onto that server, is refused.
    const ToolRun again = runTool({"create", "--server", server, env.filePath("anderer"), "--demo"});
    // Exit code 1 stands for a proper command that could not be carried out; a faulty command line
    // gives 2, as the rows of refusedCalls show.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains("enthält schon Daten"), qPrintable(again.output));
    // The refusal has to come before the new folder is created.
    QVERIFY(!QFileInfo::exists(env.filePath("anderer")));
}

void TestCopy::createOnServerForOfficeRole_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("role with its own login") << false;
    QTest::newRow("group of personal logins") << true;
}

// The office role gets the rows and the right to sign in, which nobody
// else has; the connection file signs in as that role, or, for a group
// without a login of its own, with everyone's own login name.
void TestCopy::createOnServerForOfficeRole()
{
    REQUIRE_SERVER();
    QFETCH(bool, group);
    test::TestEnvironment env;
    const QString server = env.createServerDatabaseName();
    const ServerConfig config = ServerConfig::fromConnectionString(server);
    // Roles belong to the whole server and not to one database, so the process number keeps two
    // runs at the same time from using the same name.
    const QString role = QString("velmora_copy_buero_%1").arg(QCoreApplication::applicationPid());
    onServerRun(config, QString("CREATE ROLE %1 %2").arg(role, group ? "NOLOGIN" : "LOGIN").toUtf8());
    // Runs on every way out, also after a failed check. DROP OWNED comes first because PostgreSQL
    // won't drop a role that still holds rights in a database. Being declared after env, the guard
    // runs before env is destroyed.
    const auto dropRole = qScopeGuard([&] {
        onServerRun(config, "DROP OWNED BY " + role.toUtf8());
        onServerRun(config, "DROP ROLE " + role.toUtf8());
    });
    const QString folder = env.filePath("neu");
    const ToolRun run = runTool({"create", "--server", server, "--office-role", role, folder});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const ServerConfig written = ServerConfig::readFile(ServerConfig::filePathIn(folder));
    QCOMPARE(written.value("user"), group ? QString() : role);
    PGconn* conn = PQconnectdb(config.connectionString().toUtf8().constData());
    const auto finish = qScopeGuard([conn] { PQfinish(conn); });
    // In this function the name 'public' stands for everyone. PostgreSQL lets everyone connect to
    // a new database unless the right is taken away, so the first column tests that it was.
    PGresult* r = PQexec(conn, QString("SELECT has_database_privilege('public', current_database()::text, 'CONNECT'), "
                                       "has_database_privilege('%1', current_database()::text, 'CONNECT')")
                                   .arg(role)
                                   .toUtf8()
                                   .constData());
    // Booleans arrive as the texts t and f. If the query fails, its error message takes their
    // place and shows up in the comparison below.
    const QString rights = PQresultStatus(r) == PGRES_TUPLES_OK
                               ? QString::fromLatin1(PQgetvalue(r, 0, 0)) + QString::fromLatin1(PQgetvalue(r, 0, 1))
                               : QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    // "ft" means no for everyone and yes for the role; "tt" would mean the database was still open
    // to all.
    QCOMPARE(rights, QString("ft"));
}

void TestCopy::refusedCalls_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 2 is for a command line rejected as such, 1 for a valid one that fails on what it finds.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // %1 is a folder with a database file, %2 one without anything.
    QTest::newRow("Passwort bei create") << QStringList{"create", "--server", "dbname=v password=geheim", "%2"} << 2
                                         << "~/.pgpass";
    // The password must be noticed in the URI form of a connection string as well as in the
    // keyword form above.
    QTest::newRow("Passwort bei copy") << QStringList{"copy", "%1", "--to-server", "postgresql://u:geheim@h/v"} << 2
                                       << "~/.pgpass";
    QTest::newRow("ohne Datenbankname") << QStringList{"copy", "%1", "--to-server", "host=localhost"} << 2
                                        << "nennt keine Datenbank";
    QTest::newRow("copy ohne Ziel") << QStringList{"copy", "%1"} << 2 << "braucht ein Ziel";
    QTest::newRow("hostaddr") << QStringList{"copy", "%1", "--to-server", "host=db hostaddr=127.0.0.2 dbname=v"} << 2
                              << "nennt „hostaddr“";
    QTest::newRow("Büro-Rolle ohne Server")
        << QStringList{"create", "%2", "--office-role", "buero"} << 2 << "--office-role gilt nur mit --server";
    // The value with a semicolon must be turned down as a name, with exit code 2 for a faulty
    // command line.
    QTest::newRow("Büro-Rolle kein Name")
        << QStringList{"create", "--server", "host=db dbname=v", "--office-role", "buero; DROP", "%2"} << 2
        << "kein Rollenname";
    // The timeout in the connection string keeps this case short even where the connection attempt
    // gets no answer.
    QTest::newRow("Server nicht zu erreichen")
        << QStringList{"copy", "%1", "--to-server", "host=127.0.0.1 port=9 dbname=v connect_timeout=2"} << 1
        << "nicht zu erreichen";
    // The target lies inside the empty folder, so the last check of the test would see it if it
    // had been created.
    QTest::newRow("Ordner ohne Datenbank")
        << QStringList{"copy", "%2", "--to-folder", "%2/ziel"} << 1 << "keine Velmora-Datenbank";
    QTest::newRow("Ziel ist die Quelle") << QStringList{"copy", "%1", "--to-folder", "%1"} << 1
                                         << "sie wird nicht überschrieben";
    // Uses the same unreachable server as above but expects the message about the folder, so the
    // folder has to be checked before a connection is tried.
    QTest::newRow("create in Ordner mit Datei")
        << QStringList{"create", "--server", "host=127.0.0.1 port=9 dbname=v", "%1"} << 1
        << "schon eine Velmora-Datenbank";
}

void TestCopy::refusedCalls()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    test::TestEnvironment env;
    const QString withFile = env.filePath("datei");
    QDir().mkpath(withFile);
    createDatabaseFile(QDir(withFile).filePath("VelmoraData.mdb"));
    const QString empty = env.filePath("leer");
    QDir().mkpath(empty);
    // The loop changes the fetched list in place, so "%2/ziel" becomes a path inside the empty
    // folder. Arguments without a placeholder stay as they are.
    for (QString& a : arguments)
        a = a.replace("%1", withFile).replace("%2", empty);

    const ToolRun run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.contains(message), qPrintable(run.output));
    // Nothing was written anywhere.
    QCOMPARE(filesIn(withFile), QStringList{"VelmoraData.mdb"});
    // Subfolders count as well, so neither a connection file nor a new target folder may have
    // appeared.
    QCOMPARE(filesIn(empty), QStringList());
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCopy)
#include "test_copy.moc"
