// Saving a time record with its totals survives a crash at any moment and
// two workstations saving at once. The workstations are separate processes
// (velmora-timesaver) that save through the program's own save path.

#include "data/database.h"
#include "data/values.h"
#include "testsupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace velmora;

class TestTimeSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void killedSavesLeaveOldOrNewState();
    void twoWorkstationsOnOneTask();
    void threeWorkstationsTakeTurns();

private:
    // Starts a workstation; waits until it has the database open.
    bool startSaver(QProcess& process, int project, quint32 seed, int count, const QString& tag);
    // integrity_check, and every stored total against the sum of its records.
    void verifyConsistent(const QString& when);
    QVariant scalar(const QString& sql);

    std::unique_ptr<test::TestEnvironment> m_env;
    QString m_file;
};

void TestTimeSafety::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    m_file = m_env->createDatabase();
    Database db("fill");
    db.open(m_file);
    // Project 1 with three tasks, project 2 with one.
    VERIFY_SQL(db, "INSERT INTO Projects (Bezeichnung) VALUES ('Anbau'), ('Büro')");
    VERIFY_SQL(db, "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1), ('Angebot', 1), "
                   "('Planung', 1), ('Einzige', 2)");
}

void TestTimeSafety::cleanup()
{
    m_env.reset();
}

QVariant TestTimeSafety::scalar(const QString& sql)
{
    try {
        Database db("check");
        db.open(m_file);
        return db.selectValue(sql);
    } catch (const DbError& e) {
        qWarning("%s: %s", qPrintable(sql), e.what());
        return {};
    }
}

bool TestTimeSafety::startSaver(QProcess& process, int project, quint32 seed, int count, const QString& tag)
{
    process.start(QStringLiteral(VELMORA_TIMESAVER),
                  {m_file, QString::number(project), QString::number(seed), QString::number(count), tag});
    if (!process.waitForStarted(10000))
        return false;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return false;
    }
    return process.readLine().trimmed() == "ready";
}

void TestTimeSafety::verifyConsistent(const QString& when)
{
    // Opening the file rolls back what a killed save left half done.
    if (!test::onServer())
        QCOMPARE(scalar("PRAGMA integrity_check").toString(), QString("ok"));
    const QVariant wrongTasks = scalar("SELECT min(Anr) FROM Aufgaben a WHERE abs(coalesce(AGesamtZeit, 0) - "
                                       "coalesce((SELECT SUM(Aufwand) FROM PRZeiten WHERE AID = a.Anr), 0)) > 1e-9");
    QVERIFY2(!wrongTasks.isValid(),
             qPrintable(when + ": the total of task " + wrongTasks.toString() + " differs from its sum"));
    for (int project : {1, 2}) {
        const QVariant sum = scalar(QString("SELECT SUM(Aufwand) FROM PRZeiten WHERE PRID=%1").arg(project));
        const QVariant total = scalar(QString("SELECT GesamtZeit FROM Projects WHERE Nr=%1").arg(project));
        // A project whose records were never saved through the program has no total yet.
        if (!sum.isValid() && !total.isValid())
            continue;
        QVERIFY2(total.toString() == showtime(sum.toDouble()),
                 qPrintable(QString("%1: project %2 holds %3, its records add up to %4")
                                .arg(when)
                                .arg(project)
                                .arg(total.toString(), showtime(sum.toDouble()))));
    }
}

void TestTimeSafety::killedSavesLeaveOldOrNewState()
{
    if (test::onServer())
        QSKIP("a killed workstation's transaction is the server's to undo; this is about the file");
    // More rounds with VELMORA_KILL_ROUNDS=N.
    const int rounds =
        qEnvironmentVariableIsSet("VELMORA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("VELMORA_KILL_ROUNDS") : 30;
    QRandomGenerator random(20241215);
    int saves = 0, hotJournals = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess saver;
        QVERIFY2(startSaver(saver, 1, random.generate(), 0, "k"), qPrintable(saver.readAllStandardError()));
        // Let it save for a while, then pull the plug at an arbitrary moment.
        QTest::qWait(static_cast<int>(random.bounded(10, 150)));
        ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        const QByteArray output = saver.readAllStandardOutput();
        saves += static_cast<int>(output.count("saved"));
        QVERIFY2(saver.readAllStandardError().isEmpty(), "the workstation reported an error before it was killed");
        if (QFile::exists(m_file + "-journal") && QFileInfo(m_file + "-journal").size() > 0)
            ++hotJournals;
        verifyConsistent(QString("after kill %1").arg(round + 1));
        if (QTest::currentTestFailed())
            return;
    }
    // The workstations did save between the kills (and a kill that left a
    // journal behind hit a save in the middle; it was rolled back above).
    QVERIFY(saves > 0);
    QVERIFY(scalar("SELECT count(*) FROM PRZeiten").toInt() > 0);
    qInfo("%d kills, %d saves completed, %d kills in the middle of a write", rounds, saves, hotJournals);
}

void TestTimeSafety::twoWorkstationsOnOneTask()
{
    // Both save records on the one task of project 2 at the same time, move
    // them and delete some: each waits for the other's write, none sees a
    // conflict, and no total misses a record.
    constexpr int kSaves = 100;
    QProcess a, b;
    QVERIFY2(startSaver(a, 2, 1, kSaves, "A"), qPrintable(a.readAllStandardError()));
    QVERIFY2(startSaver(b, 2, 2, kSaves, "B"), qPrintable(b.readAllStandardError()));
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    for (QProcess* p : {&a, &b}) {
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 qPrintable(QString::fromUtf8(p->readAllStandardError())));
        QCOMPARE(p->readAllStandardOutput().count("saved"), kSaves);
    }
    QVERIFY(scalar("SELECT count(*) FROM PRZeiten WHERE Bezeichnung LIKE 'A %'").toInt() > 0);
    QVERIFY(scalar("SELECT count(*) FROM PRZeiten WHERE Bezeichnung LIKE 'B %'").toInt() > 0);
    verifyConsistent("after both workstations");
}

void TestTimeSafety::threeWorkstationsTakeTurns()
{
    // Three workstations save as fast as they can, each on its own project:
    // each one that waits for the lock gets it between the others' saves,
    // and none gives up.
    constexpr int kSaves = 300;
    {
        // Records already there make each save take a moment longer, as in
        // an office's database.
        Database db("fill");
        db.open(m_file);
        VERIFY_SQL(db, "INSERT INTO Projects (Bezeichnung) VALUES ('Carport')");
        VERIFY_SQL(db, "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Dach', 3), ('Pflaster', 3)");
        VERIFY_SQL(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO PRZeiten (PRID, Bezeichnung, Aufwand) SELECT i % 3 + 1, 'Alt', 0.25 FROM n");
    }
    QProcess saver[3];
    for (int i = 0; i < 3; ++i) {
        const QString tag = QString(QChar('A' + i));
        QVERIFY2(startSaver(saver[i], i + 1, quint32(i + 1), kSaves, tag), qPrintable(saver[i].readAllStandardError()));
    }
    for (QProcess& p : saver) {
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(p.readAllStandardOutput().count("saved"), kSaves);
    }
    verifyConsistent("after three workstations");
}

QTEST_GUILESS_MAIN(TestTimeSafety)
#include "test_timesafety.moc"
