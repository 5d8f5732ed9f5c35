/*
 * Exercises the database generator at three levels: calls to dbgen::createDatabase, calls to the
 * argument parser, and the finished program run as a child process. The creation tests work in a
 * temporary environment of their own and judge the outcome by what is on disk or by SQL on the new
 * file. Two helpers carry the SQL: one runs a statement or aborts, the other turns its first value
 * into a number, so most checks read as "the count of violating rows is 0". Another reduces a
 * whole database to a hash, so two runs can be compared with one equality.
 */
#include "cmdline.h"
#include "data/database.h"
#include "data/schema.h"
#include "data/values.h"
#include "dbgen.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace velmora;
using dbgen::Content;

// QTest::addColumn and QFETCH carry values through QVariant, which needs Content registered as a
// metatype. The macro has to stand at global scope, outside any namespace, and before the first
// use of the type in a column.
Q_DECLARE_METATYPE(velmora::dbgen::Content)

namespace {

// Runs a statement on the open database and fails the test with the
// database's own words when it is refused.
QSqlQuery run(const Database& db, const QString& sql)
{
    // The query is tied to the connection of db, so the returned object must not be used after
    // that Database is gone.
    QSqlQuery q(db.connection());
    // qFatal ends the whole process, not just the current test function, so callers can use the
    // returned query without checking for an error.
    if (!q.exec(sql))
        qFatal("%s\n%s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// Reads the first column of the first row. -1 means the statement gave no row at all, which keeps
// that case apart from a genuine count of 0.
qint64 count(const Database& db, const QString& sql)
{
    QSqlQuery q = run(db, sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Every row of every table, in key order, as one fingerprint.
QByteArray fingerprint(const QString& file)
{
    Database db(QStringLiteral("fingerprint"));
    db.open(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash depends on the order of its input, so both the table list and the rows need a fixed
    // order. ORDER BY 1 sorts by the first column, which keeps the order of storage out of the
    // result.
    for (const QString& table : schemaTables()) {
        QSqlQuery q = run(db, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        while (q.next()) {
            // The separator byte after each value keeps field boundaries in the hash: without it
            // "ab","c" and "a","bc" would feed the same bytes.
            for (int i = 0; i < q.record().count(); ++i)
                hash.addData(q.value(i).toString().toUtf8() + '\x1f');
        }
    }
    return hash.result();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so renaming one of a pair means renaming the other.
class TestVelmoraDb : public QObject {
    Q_OBJECT
private slots:
    void createRefusesExistingFile_data();
    void createRefusesExistingFile();
    void failedRunLeavesNothingBehind();
    void databaseIsConsistent_data();
    void databaseIsConsistent();
    void seedDecidesTheData();
    void arguments_data();
    void arguments();
    void passwordNeverRepeated_data();
    void passwordNeverRepeated();
};

// Each kind of content gets a row, so the refusal is shown to hold whatever would have been
// written.
void TestVelmoraDb::createRefusesExistingFile_data()
{
    QTest::addColumn<Content>("content");
    QTest::newRow("leer") << Content::Empty;
    QTest::newRow("demo") << Content::Demo;
    QTest::newRow("erzeugt") << Content::Generated;
}

// Puts a foreign file under the exact name the generator would use, then expects a DbError and the
// same bytes as before.
void TestVelmoraDb::createRefusesExistingFile()
{
    QFETCH(Content, content);
    test::TestEnvironment env;
    const QString file = env.filePath(dbgen::databaseFileName());
    const QByteArray before = "Daten eines anderen Arbeitsplatzes";
    {
        // The inner scope closes the file, which flushes the bytes to disk before the generator
        // looks at the folder.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    dbgen::Options options;
    options.content = content;
    options.projects = 3;
    QVERIFY_THROWS_EXCEPTION(DbError, dbgen::createDatabase(env.path(), options));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // SQLite keeps its rollback journal beside the database under this name. One left here would
    // show that a write to the foreign file had been started.
    QVERIFY(!QFile::exists(file + "-journal"));
}

// Cancels a large run partway. Neither level of "neu/tiefer" exists beforehand, so the run has to
// take back both folders as well as the file.
void TestVelmoraDb::failedRunLeavesNothingBehind()
{
    test::TestEnvironment env;
    const QString folder = env.filePath("neu/tiefer");
    dbgen::Options options;
    options.content = Content::Generated;
    options.projects = 50;
    options.tasks = 500;
    options.times = 5000;
    int polls = 0;
    // Answers false to the first ten polls and true from the eleventh on, so the run is under way
    // when it is cancelled.
    options.cancelRequested = [&polls] { return ++polls > 10; };
    QVERIFY_THROWS_EXCEPTION(DbError, dbgen::createDatabase(folder, options));
    // Ties the exception to the cancellation: an error before the eleventh poll would also throw,
    // but would leave polls at 10 or less.
    QVERIFY(polls > 10);
    // Checking the upper folder covers everything below it. The next line makes sure the clean-up
    // stopped at the folder that was there before.
    QVERIFY(!QFileInfo::exists(env.filePath("neu")));
    QVERIFY(QFileInfo::exists(env.path()));
}

// The demo row has zeros because its size is not compared with the options. "ohne Aufgaben" forces
// 60 records that belong to a project but to no task, and "nur Projekte" gives projects whose sum
// of effort is NULL.
void TestVelmoraDb::databaseIsConsistent_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("times");
    QTest::newRow("demo") << Content::Demo << 0 << 0 << 0;
    QTest::newRow("erzeugt") << Content::Generated << 20 << 200 << 2000;
    QTest::newRow("ohne Aufgaben") << Content::Generated << 5 << 0 << 60;
    QTest::newRow("nur Projekte") << Content::Generated << 7 << 0 << 0;
}

void TestVelmoraDb::databaseIsConsistent()
{
    QFETCH(Content, content);
    QFETCH(int, projects);
    QFETCH(int, tasks);
    QFETCH(int, times);
    test::TestEnvironment env;
    dbgen::Options options;
    options.content = content;
    options.projects = projects;
    options.tasks = tasks;
    options.times = times;
    // A fixed seed keeps the generated rows the same from run to run, so a failure can be
    // repeated.
    options.seed = 4711;
    const dbgen::Result result = dbgen::createDatabase(env.filePath("daten"), options);

    // The program itself accepts the file.
    Database db;
    db.open(result.file);

    QCOMPARE(count(db, "SELECT COUNT(*) FROM Projects"), result.projects);
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Aufgaben"), result.tasks);
    QCOMPARE(count(db, "SELECT COUNT(*) FROM PRZeiten"), result.times);
    // Only generated content has to match the requested amounts. For the demo, the comparison with
    // the reported result above is the whole size check.
    if (content == Content::Generated) {
        QCOMPARE(result.projects, projects);
        QCOMPARE(result.tasks, tasks);
        QCOMPARE(result.times, times);
    }

    // Task totals are the sums of their records.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Aufgaben a WHERE abs(coalesce(a.AGesamtZeit, 0) - "
                       "coalesce((SELECT SUM(Aufwand) FROM PRZeiten WHERE AID = a.Anr), 0)) > 1e-9"),
             0);
    // Project totals are the showtime text of the sums, as the program writes them.
    QSqlQuery q = run(db, "SELECT Nr, GesamtZeit FROM Projects");
    while (q.next()) {
        QSqlQuery sum =
            run(db, "Select SUM(Aufwand) as summeaufwand from PRZeiten where PRID=" + q.value(0).toString());
        QVERIFY(sum.next());
        QCOMPARE(q.value(1).toString(), showtime(sum.value(0).toDouble()));
    }
    // A record belongs to its task's project and carries the task's name.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM PRZeiten z LEFT JOIN Aufgaben a ON a.Anr = z.AID WHERE z.AID IS NOT NULL "
                       "AND (a.Anr IS NULL OR a.AProjectnr IS NOT z.PRID OR a.ABezeichnung IS NOT z.ABezeichnung)"),
             0);
    // The counterpart of the check above: a record without a task may carry no task name, where
    // NULL and empty text both count as none.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM PRZeiten WHERE AID IS NULL AND coalesce(ABezeichnung, '') <> ''"), 0);
    QCOMPARE(count(db, "SELECT COUNT(*) FROM PRZeiten z WHERE z.PRID NOT IN (SELECT Nr FROM Projects)"), 0);
    // The effort is end minus start; dates are whole days up to today, times
    // of day fractions, midnight none at all.
    QCOMPARE(count(db, QString("SELECT COUNT(*) FROM PRZeiten WHERE Aufwand IS NULL OR Aufwand < 0 OR abs(Aufwand - "
                               "((BisDatum + coalesce(BisUhrzeit, 0)) - (VonDatum + coalesce(VonUhrzeit, 0)))) > 1e-9 "
                               "OR VonUhrzeit <= 0 OR VonUhrzeit >= 1 OR BisUhrzeit <= 0 OR BisUhrzeit >= 1 "
                               "OR VonDatum <> round(VonDatum) OR BisDatum <> round(BisDatum) OR BisDatum > %1")
                           .arg(oledate::fromDate(options.today))),
             0);
    // Project numbers: year, dash, running number; each one once.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Projects WHERE Pojektnummer NOT GLOB "
                       "'[0-9][0-9][0-9][0-9]-[0-9][0-9][0-9]*'"),
             0);
    // DISTINCT ignores NULL, so this also catches a missing number, which the GLOB test passes
    // over. With 20 projects, one NULL or one duplicate gives 19.
    QCOMPARE(count(db, "SELECT COUNT(DISTINCT Pojektnummer) FROM Projects"), result.projects);
    // Name fields hold names of the master tables.
    const QStringList copies = {"Projects KatBez Kategorien Bezeichnung",
                                "Projects PrioBez Prio Prio",
                                "Projects Auftraggeber Auftraggeber Bezeichnung",
                                "Projects Verantw HumanResources Bezeichnung",
                                "Projects Status Status Bezeichnung",
                                "Projects Typ Typen Bezeichnung",
                                "Aufgaben APrioBez Prio Prio",
                                "Aufgaben ADelegiert HumanResources Bezeichnung",
                                "PRZeiten Bearbeiter HumanResources Bezeichnung"};
    // Each entry is table, column, master table, master column, split at the spaces. "Projects
    // KatBez Kategorien Bezeichnung" counts the rows of Projects whose KatBez is set but not found
    // in SELECT Bezeichnung FROM Kategorien. %4 stands before %3 in the statement because the
    // column is named before its table.
    for (const QString& copy : copies) {
        const QStringList p = copy.split(' ');
        QVERIFY2(count(db, QString("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL AND %2 NOT IN (SELECT %4 FROM %3)")
                               .arg(p[0], p[1], p[2], p[3])) == 0,
                 qPrintable(copy));
    }
    // IS NOT treats NULL as different from 1, so a row without a value is counted too; <> would
    // skip it.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Typen WHERE zuord IS NOT 1"), 0);
    const QStringList masterTables = {"Typen", "Auftraggeber", "Kategorien", "Prio", "Status", "HumanResources"};
    for (const QString& table : masterTables)
        QVERIFY2(count(db, QString("SELECT COUNT(*) FROM %1 WHERE not del").arg(table)) > 0, qPrintable(table));
    // The two counts work together: one row has these settings, and there is no other row beside
    // it.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Optionen WHERE ARefresh = 0 AND Tabstop = 2 AND FarbSchema = 0"), 1);
    QCOMPARE(count(db, "SELECT COUNT(*) FROM Optionen"), 1);

    // What follows asks for particular cases in the data. The generated rows cannot promise them,
    // since some ask for no tasks or no records.
    if (content != Content::Demo)
        return;
    QVERIFY(count(db, "SELECT COUNT(*) FROM Projects WHERE Archiv = 0") > 0);
    QVERIFY(count(db, "SELECT COUNT(*) FROM Projects WHERE Archiv = 1") > 0);
    QVERIFY(count(db, "SELECT COUNT(*) FROM Aufgaben WHERE AErledigt IS NOT NULL") > 0);
    // now() is not built into SQLite, so this statement and the follow-up list below depend on the
    // connection that Database opens.
    QVERIFY(count(db, "SELECT COUNT(*) FROM Aufgaben WHERE AErledigt IS NULL AND AWV > now()") > 0);
    QVERIFY(count(db, "SELECT COUNT(*) FROM PRZeiten WHERE AID IS NULL") > 0);
    QVERIFY(count(db, "SELECT (SELECT COUNT(*) FROM Typen WHERE del) + (SELECT COUNT(*) FROM HumanResources "
                      "WHERE del)") > 0);
    // The follow-up list, with the program's own statement.
    QSqlQuery due = run(db, "Select Projects.Bezeichnung, Aufgaben.* \n"
                            "FROM Projects INNER JOIN Aufgaben ON Projects.Nr = Aufgaben.AProjectnr\n"
                            " where awv<=now() and aerledigt is null\n"
                            "order by Bezeichnung");
    QVERIFY(due.next());
}

// Builds the same request three times and compares fingerprints: equal seeds must give equal data,
// different seeds different data.
void TestVelmoraDb::seedDecidesTheData()
{
    test::TestEnvironment env;
    dbgen::Options options;
    options.content = Content::Generated;
    options.projects = 10;
    options.tasks = 60;
    options.times = 300;
    // Pinning the day leaves the seed as the only input that varies between the runs.
    options.today = QDate(2026, 3, 2);
    // Changes only the seed in the shared options. Each call needs its own folder, because
    // creating a database where one exists is refused.
    auto make = [&](const QString& folder, quint64 seed) {
        options.seed = seed;
        return fingerprint(dbgen::createDatabase(env.filePath(folder), options).file);
    };
    const QByteArray first = make("a", 7);
    QCOMPARE(make("b", 7), first);
    // Without this, a generator that ignored its seed would pass the comparison above.
    QVERIFY(make("c", 8) != first);
}

// For rows with ok false, the content and times columns are placeholders: the test returns before
// comparing them.
void TestVelmoraDb::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Content>("content");
    QTest::addColumn<qint64>("times");
    const QStringList c{"create", "ordner"};
    QTest::newRow("leer") << c << true << Content::Empty << qint64(0);
    QTest::newRow("demo") << (c + QStringList{"--demo"}) << true << Content::Demo << qint64(0);
    // Mixes the two spellings, --name=value and --name value, in one call; both have to be
    // understood.
    QTest::newRow("erzeugt") << (c + QStringList{"--projects=20", "--tasks", "200", "--times", "2000", "--seed", "3"})
                             << true << Content::Generated << qint64(2000);
    QTest::newRow("nichts") << QStringList{} << false << Content::Empty << qint64(0);
    QTest::newRow("ohne Ordner") << QStringList{"create"} << false << Content::Empty << qint64(0);
    QTest::newRow("falscher Befehl") << QStringList{"erzeuge", "ordner"} << false << Content::Empty << qint64(0);
    QTest::newRow("zwei Ordner") << (c + QStringList{"noch einer"}) << false << Content::Empty << qint64(0);
    QTest::newRow("unbekannte Option") << (c + QStringList{"--tazks", "3"}) << false << Content::Empty << qint64(0);
    QTest::newRow("demo und Anzahl") << (c + QStringList{"--demo", "--projects", "3"}) << false << Content::Empty
                                     << qint64(0);
    QTest::newRow("keine Zahl") << (c + QStringList{"--projects", "zehn"}) << false << Content::Empty << qint64(0);
    QTest::newRow("negativ") << (c + QStringList{"--projects", "-1"}) << false << Content::Empty << qint64(0);
    QTest::newRow("zu groß") << (c + QStringList{"--projects", "10000001"}) << false << Content::Empty << qint64(0);
    QTest::newRow("Wert fehlt") << (c + QStringList{"--projects"}) << false << Content::Empty << qint64(0);
    QTest::newRow("doppelt") << (c + QStringList{"--projects", "1", "--projects", "2"}) << false << Content::Empty
                             << qint64(0);
    QTest::newRow("Zeiten ohne Projekte") << (c + QStringList{"--times", "5"}) << false << Content::Empty << qint64(0);
    QTest::newRow("Startwert allein") << (c + QStringList{"--seed", "3"}) << false << Content::Empty << qint64(0);
    // The text has the right form but names no real day, so checking the pattern alone would not
    // be enough to refuse it.
    QTest::newRow("Stichtag ungültig") << (c + QStringList{"--demo", "--stichtag", "2026-02-30"}) << false
                                       << Content::Empty << qint64(0);
    QTest::newRow("auf dem Server") << QStringList{"create", "--server", "host=db dbname=v", "ordner", "--demo"} << true
                                    << Content::Demo << qint64(0);
    // Gives the option once in each spelling, so the duplicate has to be noticed across both.
    QTest::newRow("Server zweimal") << QStringList{"create", "--server", "host=db dbname=v",
                                                   "--server=host=db dbname=w", "ordner"}
                                    << false << Content::Empty << qint64(0);
    QTest::newRow("Kopie in Ordner") << QStringList{"copy", "ordner", "--to-folder", "ziel"} << true << Content::Empty
                                     << qint64(0);
    // The value itself contains equals signs. Only the first one separates the option from its
    // value, which leaves "host=db dbname=v".
    QTest::newRow("Kopie auf Server") << QStringList{"copy", "ordner", "--to-server=host=db dbname=v"} << true
                                      << Content::Empty << qint64(0);
    QTest::newRow("Kopie mit zwei Zielen")
        << QStringList{"copy", "ordner", "--to-server", "host=db dbname=v", "--to-folder", "ziel"} << false
        << Content::Empty << qint64(0);
    QTest::newRow("Kopie mit Daten") << QStringList{"copy", "ordner", "--to-folder", "ziel", "--demo"} << false
                                     << Content::Empty << qint64(0);
    QTest::newRow("Kopie mit --server") << QStringList{"copy", "ordner", "--server", "host=db dbname=v"} << false
                                        << Content::Empty << qint64(0);
    QTest::newRow("Zielordner bei create")
        << (c + QStringList{"--to-folder", "ziel"}) << false << Content::Empty << qint64(0);
    QTest::newRow("Server ohne host") << QStringList{"create", "--server", "dbname=v", "ordner"} << false
                                      << Content::Empty << qint64(0);
    QTest::newRow("Server mit leerem Eintrag")
        << QStringList{"create", "--server", "host=db, dbname=v", "ordner"} << false << Content::Empty << qint64(0);
    QTest::newRow("Server bei backup") << QStringList{"backup", "ordner", "datei", "--server", "host=db dbname=v"}
                                       << false << Content::Empty << qint64(0);
}

void TestVelmoraDb::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(Content, content);
    QFETCH(qint64, times);
    const dbgen::Invocation invocation = dbgen::parseArguments(arguments);
    QCOMPARE(invocation.ok(), ok);
    if (!ok)
        return;
    // Every accepted row uses this folder name, so it needs no column. A new accepted row has to
    // use it too.
    QCOMPARE(invocation.folder, QString("ordner"));
    QCOMPARE(invocation.options.content, content);
    QCOMPARE(invocation.options.times, times);
}

// Each row puts the same password in a different place, well-formed or not. Every call must also
// fail in an empty folder, because the test demands a non-zero exit code.
void TestVelmoraDb::passwordNeverRepeated_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString folder = "ordner";
    QTest::newRow("unknown parameter") << QStringList{"create", "--server", "host=db password=SuperGeheim9 kaputt",
                                                      folder};
    QTest::newRow("address with unknown parameter")
        << QStringList{"create", "--server", "postgresql://buero:SuperGeheim9@db/velmora?kaputt=1", folder};
    // Nothing is wrong with this connection text. The call fails later, as the source folder does
    // not exist in the fresh working directory, so messages beyond the parser's are covered.
    QTest::newRow("well-formed") << QStringList{"copy", folder, "--to-server",
                                                "host=db dbname=velmora user=buero password=SuperGeheim9"};
    QTest::newRow("quote not closed") << QStringList{"create", "--server", "host=db password='SuperGeheim9", folder};
    QTest::newRow("no = after it") << QStringList{"create", "--server", "host=db dbname password = SuperGeheim9",
                                                  folder};
    // %61 is the letter a, so the key reads "password" only after decoding. A search for that word
    // in the raw text would miss it.
    QTest::newRow("percent-encoded") << QStringList{"create", "--server",
                                                    "postgresql://db/velmora?p%61ssword=SuperGeheim9&kaputt", folder};
    QTest::newRow("sslpassword") << QStringList{"import-jet", "alt.mdb", folder, "--server",
                                                "host=db dbname=velmora sslpassword=SuperGeheim9"};
    // This is what arrives when the shell splits an unquoted connection text: the password becomes
    // an argument of its own, outside the value of --server.
    QTest::newRow("quotes forgotten") << QStringList{"create", "--server", "host=db", "password=SuperGeheim9", folder};
    QTest::newRow("as a command") << QStringList{"password=SuperGeheim9", folder};
    QTest::newRow("as an option") << QStringList{"create", folder, "--password=SuperGeheim9"};
}

// Whatever the call, neither the messages nor anything else the program
// writes repeats a password that was typed where it does not belong.
void TestVelmoraDb::passwordNeverRepeated()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess p;
    // Relative names such as "ordner" and "alt.mdb" resolve inside this empty folder, so anything
    // the program creates under them shows up in the last check.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(VELMORA_DB_PROGRAM), arguments);
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A crash would also end the process without success, so it is ruled out before the exit code
    // is read.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() != 0, qPrintable(out + err));
    QVERIFY2(!err.isEmpty(), "refused without a word");
    QVERIFY2(!(out + err).contains("SuperGeheim9"), qPrintable(out + err));
    // The shorter piece also catches a message that repeats only part of the password, cut off at
    // either end.
    QVERIFY2(!(out + err).contains("Geheim"), qPrintable(out + err));
    // Nothing was made.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Supplies a main function with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestVelmoraDb)
#include "test_velmoradb.moc"
