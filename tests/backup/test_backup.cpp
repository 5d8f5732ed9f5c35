#include "data/backup.h"
#include "data/database.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>
#include <sys/resource.h>

using namespace velmora;

namespace {

// A connection of the engine of its own, as another workstation has one.
class Workstation {
public:
    explicit Workstation(const QString& file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Workstation() { sqlite3_close(m_db); }
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    qint64 count(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    // The first column of every row, as text.
    QStringList texts(const char* sql)
    {
        QStringList rows;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

qint64 count(const QString& file, const QString& sql)
{
    Database db("count");
    db.open(file);
    QSqlQuery q(db.connection());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A Velmora database of a few megabytes: more than one step of a copy.
QString filledDatabase(test::TestEnvironment& env, const QString& folder)
{
    const QString file = env.createDatabase(env.filePath(folder));
    Workstation w(file);
    w.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO Projects (Bezeichnung, Beschreibung, Archiv) "
           "SELECT 'Projekt ' || i, printf('%.300c', 'x'), 0 FROM n");
    return file;
}

int runTool(const QStringList& arguments, QString* output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_DB_PROGRAM), arguments);
    p.waitForFinished(60000);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void consistentWhileAnotherWrites_data();
    void consistentWhileAnotherWrites();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void restorePutsBackupBack();
    void restoreKeepsColleaguesSaves();
    void restoreCancelLeavesDatabase_data();
    void restoreCancelLeavesDatabase();
    void restoreOfWalBackupUsesRollbackJournal();
    void noRoomForTheCopy_data();
    void noRoomForTheCopy();
    void staleScratchFilesRemoved();
    void restoreRefusesUnsoundFile_data();
    void restoreRefusesUnsoundFile();
    void checkCoversRulesAndIndexes_data();
    void checkCoversRulesAndIndexes();
    void commandLine_data();
    void commandLine();
};

void TestBackup::consistentWhileAnotherWrites_data()
{
    QTest::addColumn<bool>("commitDuringCopy");
    QTest::newRow("commit after the copy") << false;
    QTest::newRow("commit during the copy") << true;
}

// Another workstation holds a write transaction open (a project and its
// task, not yet committed) and commits after, or in the middle of, the
// copy. The copy opens as a Velmora database and holds both rows or neither.
void TestBackup::consistentWhileAnotherWrites()
{
    QFETCH(bool, commitDuringCopy);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QString copy = env.filePath("sicherung.mdb");

    Workstation other(file);
    QVERIFY(other.exec("BEGIN IMMEDIATE"));
    QVERIFY(other.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Neu')"));
    QVERIFY(other.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Neue Aufgabe', last_insert_rowid())"));
    int steps = 0;
    bool committed = false;
    bool incomplete = false;
    backupDatabase(file, copy, false, [&](qint64 done, qint64 total) -> bool {
        ++steps;
        if (commitDuringCopy && !committed) {
            committed = other.exec("COMMIT");
            // The copy is not complete yet, or the test shows nothing.
            incomplete = done < total;
        }
        return true;
    });
    QCOMPARE(incomplete, commitDuringCopy);
    if (!commitDuringCopy)
        QVERIFY(other.exec("COMMIT"));
    QVERIFY(steps >= 1);
    QVERIFY(commitDuringCopy == committed);

    verifyDatabaseFile(copy);
    const qint64 projects = count(copy, "SELECT COUNT(*) FROM Projects WHERE Bezeichnung = 'Neu'");
    const qint64 tasks = count(copy, "SELECT COUNT(*) FROM Aufgaben WHERE ABezeichnung = 'Neue Aufgabe'");
    QCOMPARE(projects, commitDuringCopy ? 1 : 0);
    QCOMPARE(tasks, projects);
    QCOMPARE(count(copy, "SELECT COUNT(*) FROM Projects"), 20000 + projects);
    QCOMPARE(count(file, "SELECT COUNT(*) FROM Projects"), 20001);
    // Only the copy is left in the folder: no scratch file.
    QCOMPARE(QDir(env.path()).entryList({"*sicherung*"}, QDir::Files | QDir::Hidden), QStringList{"sicherung.mdb"});
}

void TestBackup::cancelLeavesNothing_data()
{
    QTest::addColumn<bool>("whileChecking");
    QTest::newRow("while copying") << false;
    QTest::newRow("while checking") << true;
}

void TestBackup::cancelLeavesNothing()
{
    QFETCH(bool, whileChecking);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    try {
        backupDatabase(file, env.filePath("sicherung.mdb"), false,
                       [&](qint64 done, qint64 total) { return whileChecking ? done < total : false; });
        QFAIL("not cancelled");
    } catch (const CopyCancelled& cancelled) {
        QVERIFY(cancelled.message().contains("abgebrochen"));
    }
    QCOMPARE(QDir(env.path()).entryList({"*sicherung*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// A workstation keeps the database open during the restore and sees the
// restored rows at its next read; the replaced database lies beside it.
void TestBackup::restorePutsBackupBack()
{
    test::TestEnvironment env;
    const QString file = env.createDatabase(env.filePath("daten"));
    Workstation other(file);
    QVERIFY(other.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Alt'), ('Bleibt')"));
    const QString backup = env.filePath("sicherung.mdb");
    backupDatabase(file, backup);
    QVERIFY(other.exec("DELETE FROM Projects WHERE Bezeichnung = 'Alt'"));
    QCOMPARE(other.count("SELECT COUNT(*) FROM Projects"), 1);

    const RestoreResult result = restoreDatabase(backup, env.filePath("daten"));
    QCOMPARE(result.database, file);
    QCOMPARE(other.count("SELECT COUNT(*) FROM Projects"), 2);
    QVERIFY(QFileInfo(result.keptFile).fileName().startsWith("VelmoraData vor Wiederherstellung "));
    QCOMPARE(QFileInfo(result.keptFile).absolutePath(), QFileInfo(file).absolutePath());
    QCOMPARE(count(result.keptFile, "SELECT COUNT(*) FROM Projects"), 1);

    // A database destroyed beyond reading is kept byte for byte.
    writeBytes(file, QByteArray(8192, 'x'));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    const RestoreResult overBroken = restoreDatabase(backup, env.filePath("daten"));
    QCOMPARE(bytesOf(overBroken.keptFile), QByteArray(8192, 'x'));
    QCOMPARE(count(file, "SELECT COUNT(*) FROM Projects"), 2);
    // The group that shared the old file shares the new one.
    QCOMPARE(QFile::permissions(file) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
             QFile::ReadGroup | QFile::WriteGroup);

    // Into an empty folder the backup becomes a new database.
    QDir().mkpath(env.filePath("neu"));
    const RestoreResult fresh = restoreDatabase(backup, env.filePath("neu"));
    QVERIFY(fresh.keptFile.isEmpty());
    QCOMPARE(count(fresh.database, "SELECT COUNT(*) FROM Projects"), 2);
}

// A colleague keeps saving while the backup is put back, three times over.
// Every save the colleague was told of is afterwards in the database or in
// the copy of it kept from before a restore: none falls between the two.
void TestBackup::restoreKeepsColleaguesSaves()
{
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QString backup = env.filePath("sicherung.mdb");
    backupDatabase(file, backup);

    QProcess saver;
    saver.start(QStringLiteral(VELMORA_RESTORESAVER), {file, "1", "Kollege"});
    QByteArray output;
    auto saves = [&] {
        output += saver.readAllStandardOutput();
        return output.count("saved");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(saves() >= 5, saver.readAllStandardError().constData(), 10000);
    QStringList files;
    for (int round = 0; round < 3; ++round) {
        const qsizetype before = saves();
        files << restoreDatabase(backup, env.filePath("daten")).keptFile;
        // The colleague goes on saving into the restored database.
        QTRY_VERIFY2_WITH_TIMEOUT(saves() >= before + 5, saver.readAllStandardError().constData(), 10000);
    }
    QVERIFY2(saver.state() == QProcess::Running, saver.readAllStandardError().constData());
    saver.kill();
    saver.waitForFinished();
    saves();
    files << file;

    QSet<QString> stored;
    for (const QString& f : files) {
        Workstation w(f);
        for (const QString& title : w.texts("SELECT Bezeichnung FROM PRZeiten WHERE Bezeichnung LIKE 'Kollege %'"))
            stored.insert(title);
    }
    QStringList lost;
    static const QRegularExpression savedLine("^saved (\\d+)$", QRegularExpression::MultilineOption);
    int acknowledged = 0;
    for (const QRegularExpressionMatch& m : savedLine.globalMatch(QString::fromUtf8(output))) {
        ++acknowledged;
        if (!stored.contains("Kollege " + m.captured(1)))
            lost << m.captured(1);
    }
    QVERIFY(acknowledged >= 20);
    QVERIFY2(lost.isEmpty(),
             qPrintable(QString("%1 of %2 saves lost: %3").arg(lost.size()).arg(acknowledged).arg(lost.join(' '))));
}

void TestBackup::restoreCancelLeavesDatabase_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("copying the backup") << 10;
    QTest::newRow("checking the backup") << 30;
    QTest::newRow("keeping the database") << 50;
    QTest::newRow("overwriting") << 70;
}

// A restore cancelled in any phase leaves the database as it was and no
// file beside it.
void TestBackup::restoreCancelLeavesDatabase()
{
    QFETCH(int, percent);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QString backup = env.filePath("sicherung.mdb");
    backupDatabase(file, backup);
    Workstation other(file);
    QVERIFY(other.exec("DELETE FROM Projects WHERE Nr > 10000"));
    const QByteArray before = bytesOf(file);
    try {
        restoreDatabase(backup, env.filePath("daten"),
                        [&](qint64 done, qint64 total) { return done * 100 < total * percent; });
        QFAIL("not cancelled");
    } catch (const CopyCancelled& cancelled) {
        QVERIFY2(cancelled.message().contains("Datenbank ist unverändert"), qPrintable(cancelled.message()));
    }
    QCOMPARE(bytesOf(file), before);
    QCOMPARE(other.count("SELECT COUNT(*) FROM Projects"), 10000);
    QCOMPARE(QDir(env.filePath("daten")).entryList(QDir::Files | QDir::Hidden), QStringList{"VelmoraData.mdb"});
}

// A backup of a database that ran with a write-ahead log is put back in
// the rollback-journal mode, which a database shared over a network needs:
// a workstation that has it open goes on without a log.
void TestBackup::restoreOfWalBackupUsesRollbackJournal()
{
    test::TestEnvironment env;
    const QString file = env.createDatabase(env.filePath("daten"));
    Workstation other(file);
    QVERIFY(other.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Alt')"));
    const QString walFile = env.createDatabase(env.filePath("wal"));
    {
        Workstation w(walFile);
        QVERIFY(w.exec("PRAGMA journal_mode = WAL"));
        QVERIFY(w.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Aus der Sicherung')"));
    }
    // The file format's read and write versions: 2 with a log, 1 without.
    QCOMPARE(bytesOf(walFile).mid(18, 2), QByteArray("\x02\x02"));

    restoreDatabase(walFile, env.filePath("daten"));
    QCOMPARE(other.count("SELECT COUNT(*) FROM Projects WHERE Bezeichnung = 'Aus der Sicherung'"), 1);
    QCOMPARE(other.texts("PRAGMA journal_mode"), QStringList{"delete"});
    QCOMPARE(bytesOf(file).mid(18, 2), QByteArray("\x01\x01"));
    QVERIFY(!QFileInfo::exists(file + "-wal"));

    // So is a backup made of it.
    const QString copy = env.filePath("kopie.mdb");
    backupDatabase(walFile, copy);
    QCOMPARE(bytesOf(copy).mid(18, 2), QByteArray("\x01\x01"));
}

void TestBackup::noRoomForTheCopy_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("says");
    QTest::newRow("file-size limit") << "size"
                                     << "nicht so groß werden";
    QTest::newRow("full disk") << "disk"
                               << "nicht genug Platz";
}

// A backup onto a drive without room, or under a limit on file sizes, says
// so and names the drive of the target, not the database's; it leaves no
// file there, and the tool ends with the same words.
void TestBackup::noRoomForTheCopy()
{
    QFETCH(QString, limit);
    QFETCH(QString, says);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QString folder = env.filePath("stick");
    test::SmallDisk disk(folder, 2 * 1024 * 1024);
    if (limit == "disk" && !disk.mounted())
        QSKIP("A small disk needs root to mount it.");
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath("sicherung.mdb");

    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 2 * 1024 * 1024;
    QString message;
    if (limit == "size")
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        backupDatabase(file, target);
    } catch (const DbError& error) {
        message = error.message();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    QVERIFY2(message.contains(says) && message.contains(QDir::toNativeSeparators(folder)) &&
                 !message.contains("Laufwerk der Datenbank") && !message.contains("I/O"),
             qPrintable(message));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});

    QProcess tool;
    if (limit == "size")
        tool.setChildProcessModifier([small] { setrlimit(RLIMIT_FSIZE, &small); });
    tool.start(QStringLiteral(VELMORA_DB_PROGRAM), {"backup", env.filePath("daten"), target});
    QVERIFY(tool.waitForFinished(60000));
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(said.contains(says), qPrintable(said));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A backup that was ended during its copy left its hidden scratch file;
// the next backup into that folder removes it, but neither the scratch file
// of a backup under way (it holds a lock on it, or has only just begun)
// nor a hidden file of another kind.
void TestBackup::staleScratchFilesRemoved()
{
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QString folder = env.filePath("ziel");
    QDir().mkpath(folder);
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    auto place = [&](const QString& name, bool old) {
        const QString path = QDir(folder).filePath(name);
        QFile::copy(file, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (old)
            QVERIFY(f.setFileTime(yesterday, QFileDevice::FileModificationTime));
    };
    place(".VelmoraData Sicherung 2026-11-30.mdb-a1B2c3", true);
    place(".neu.mdb-Zz9Yy8", true);
    place(".VelmoraData Sicherung 2026-12-01.mdb-q7W8e9", true);
    place(".VelmoraData Sicherung 2026-12-02.mdb-r4T5z6", false);
    place(".notizen.txt-x1Y2z3", true);
    Workstation underWay(QDir(folder).filePath(".VelmoraData Sicherung 2026-12-01.mdb-q7W8e9"));
    QVERIFY(underWay.exec("BEGIN EXCLUSIVE"));

    backupDatabase(file, QDir(folder).filePath("neu.mdb"));
    QDir dir(folder);
    dir.setSorting(QDir::Name);
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden),
             (QStringList{".VelmoraData Sicherung 2026-12-01.mdb-q7W8e9",
                          ".VelmoraData Sicherung 2026-12-02.mdb-r4T5z6", ".notizen.txt-x1Y2z3", "neu.mdb"}));
}

void TestBackup::restoreRefusesUnsoundFile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no database at all") << "garbage";
    QTest::newRow("cut off") << "truncated";
    QTest::newRow("damaged page") << "page";
    QTest::newRow("other database") << "foreign";
    QTest::newRow("missing column") << "column";
}

// A backup that is no sound Velmora database is refused before anything
// is touched: the database stays as it was and nothing is set aside.
void TestBackup::restoreRefusesUnsoundFile()
{
    QFETCH(QString, damage);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    const QByteArray before = bytesOf(file);
    const QString bad = env.filePath("kaputt.mdb");
    if (damage == "garbage") {
        writeBytes(bad, QByteArray(50000, 'x'));
    } else if (damage == "truncated") {
        writeBytes(bad, before.left(before.size() / 2));
    } else if (damage == "page") {
        QByteArray bytes = before;
        // Overwrite the inner part of a table page past the first few.
        for (qsizetype i = 40 * 4096 + 8; i < 40 * 4096 + 2000; ++i)
            bytes[i] = char(0xA5);
        writeBytes(bad, bytes);
    } else if (damage == "foreign") {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(bad).constData(), &db);
        sqlite3_exec(db, "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (damage == "column") {
        QFile::copy(file, bad);
        Workstation w(bad);
        // The column is in an index of the effort sums, which must go first.
        QVERIFY(w.exec("DROP INDEX PRZeiten_VonDatum"));
        QVERIFY(w.exec("ALTER TABLE PRZeiten DROP COLUMN Aufwand"));
    }

    try {
        restoreDatabase(bad, env.filePath("daten"));
        QFAIL("the file was accepted");
    } catch (const UnsoundDatabase& error) {
        QVERIFY2(error.message().contains("keine intakte Velmora-Datenbank"), qPrintable(error.message()));
    }
    QCOMPARE(bytesOf(file), before);
    QCOMPARE(QDir(env.filePath("daten")).entryList(QDir::Files | QDir::Hidden), QStringList{"VelmoraData.mdb"});
}

void TestBackup::checkCoversRulesAndIndexes_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("finding"); // empty: the file is sound
    // A table whose statement hides brackets, quotes and the word CHECK in
    // strings, names and comments.
    const QString awkward = "CREATE TABLE \"Notiz \"\"(\" (\n"
                            "  a TEXT CHECK (a <> ')' /* ) ( */ AND a NOT LIKE '%CHECK (%'), -- CHECK (\n"
                            "  b TEXT DEFAULT 'check (',\n"
                            "  [c)] INTEGER CHECK([c)] > 0),\n"
                            "  CONSTRAINT \"Regel\" CHECK (length(b) < 10 AND \"a\" || ']' <> b))";
    QTest::newRow("rules in an awkward statement, kept")
        << QStringList{awkward, "INSERT INTO \"Notiz \"\"(\" VALUES ('gut', 'kurz', 1), (NULL, NULL, NULL)"} << "";
    QTest::newRow("rules in an awkward statement, broken")
        << QStringList{awkward, "PRAGMA ignore_check_constraints = ON",
                       "INSERT INTO \"Notiz \"\"(\" VALUES ('gut', 'viel zu lang', 1)"}
        << "Prüfregeln";
    // The other rules of the row pass or are NULL: only the date is wrong.
    QTest::newRow("a Velmora rule broken")
        << QStringList{"PRAGMA ignore_check_constraints = ON",
                       "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (NULL, 7, 'viel')"}
        << "Prüfregeln";
    QTest::newRow("an index out of step with its table")
        << QStringList{"INSERT INTO PRZeiten (PRID, AID) VALUES (1, 2), (3, 4)", "PRAGMA writable_schema = ON",
                       "UPDATE sqlite_master SET sql = 'CREATE INDEX PRZeiten_PRID ON PRZeiten (AID)' "
                       "WHERE name = 'PRZeiten_PRID'"}
        << "PRZeiten_PRID";
}

// The check finds a broken CHECK rule in any table and an index that does
// not match its table; a sound file passes, however its rules are written.
void TestBackup::checkCoversRulesAndIndexes()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, finding);
    test::TestEnvironment env;
    const QString file = filledDatabase(env, "daten");
    {
        Workstation w(file);
        for (const QString& sql : statements)
            QVERIFY2(w.exec(sql.toUtf8().constData()), qPrintable(sql));
    }
    QString found;
    try {
        verifyDatabaseFile(file);
    } catch (const UnsoundDatabase& error) {
        found = error.message();
    }
    if (finding.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(finding), qPrintable(found));
}

void TestBackup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("backup") << QStringList{"backup", "@daten", "@neu.mdb"} << 0 << "Gesichert und geprüft";
    QTest::newRow("backup onto an existing file")
        << QStringList{"backup", "@daten", "@alt.mdb"} << 1 << "gibt es schon";
    QTest::newRow("backup replacing it") << QStringList{"backup", "@daten", "@alt.mdb", "--ersetzen"} << 0
                                         << "Gesichert und geprüft";
    QTest::newRow("backup of a missing database")
        << QStringList{"backup", "@nirgends", "@neu.mdb"} << 1 << "nicht gefunden";
    QTest::newRow("backup without a file") << QStringList{"backup", "@daten"} << 2 << "braucht";
    QTest::newRow("restore") << QStringList{"restore", "@alt.mdb", "@daten"} << 0 << "Wiederhergestellt";
    QTest::newRow("restore of no database")
        << QStringList{"restore", "@text.mdb", "@daten"} << 3 << "keine intakte Velmora-Datenbank";
    QTest::newRow("restore replacing") << QStringList{"restore", "@alt.mdb", "@daten", "--ersetzen"} << 2
                                       << "--ersetzen";
    QTest::newRow("restore of a folder") << QStringList{"restore", "@daten", "@daten"} << 1 << "ist ein Ordner";
    QTest::newRow("restore with file and folder swapped")
        << QStringList{"restore", "@daten", "@alt.mdb"} << 1 << "vertauscht";
    // A folder whose database lives on a server: its copy is the server's
    // own, and a file restored beside the connection file would go unused.
    QTest::newRow("backup of a server database") << QStringList{"backup", "@server", "@neu.mdb"} << 1 << "pg_dump";
    QTest::newRow("restore into a server folder")
        << QStringList{"restore", "@alt.mdb", "@server"} << 1 << "liegt auf einem Server";
}

void TestBackup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    test::TestEnvironment env;
    env.createDatabase(env.filePath("daten"));
    backupDatabase(env.filePath("daten/VelmoraData.mdb"), env.filePath("alt.mdb"));
    writeBytes(env.filePath("text.mdb"), "keine Datenbank");
    QDir().mkpath(env.filePath("server"));
    writeBytes(env.filePath("server/VelmoraServer.conf"), "host = db.buero.local\ndbname = velmora\n");
    const QByteArray oldCopy = bytesOf(env.filePath("alt.mdb"));
    for (QString& a : arguments) {
        if (a.startsWith('@'))
            a = env.filePath(a.mid(1));
    }
    QString output;
    QCOMPARE(runTool(arguments, &output), exitCode);
    QVERIFY2(output.contains(says), qPrintable(output));
    if (exitCode != 0)
        QCOMPARE(bytesOf(env.filePath("alt.mdb")), oldCopy);
    if (arguments.value(2).endsWith("neu.mdb") && exitCode == 0)
        verifyDatabaseFile(env.filePath("neu.mdb"));
    QVERIFY(!QFileInfo::exists(env.filePath("server/VelmoraData.mdb")));
    if (exitCode != 0 && arguments.value(2).endsWith("neu.mdb"))
        QVERIFY(!QFileInfo::exists(env.filePath("neu.mdb")));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
