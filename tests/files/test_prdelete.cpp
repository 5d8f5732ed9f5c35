// Deleting a project never loses its documents while the project stays:
// the folder goes aside before the commit, for good after it, and back when
// the deletion fails; a workstation killed in between leaves it to the next
// start to settle.

#include "appharness.h"
#include "data/database.h"
#include "data/schema.h"
#include "data/serverconfig.h"

#include <QDir>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace velmora;

class TestPrDelete : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void killedAtCommit_data();
    void killedAtCommit();
    void readOnlyRoleKeepsEverything();

private:
    QString projectDir(const QString& name) const { return m_dbFolder + "/" + name; }
    QStringList leftAside() const;
    // The documents of P-100 are all there, as written.
    void verifyDocuments();
};

void TestPrDelete::init()
{
    setUp([](const QString& file) {
        Database db("fill");
        db.open(file);
        Transaction rows(db);
        VERIFY_SQL(db, "INSERT INTO Projects (Nr, Bezeichnung, Pojektnummer) VALUES (1, 'Anbau Nord', 'P-100'), "
                       "(2, 'Büro Süd', 'P-200')");
        VERIFY_SQL(db, "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('Aufmaß', 1), "
                       "('Angebot', 1), ('Planung', 2)");
        VERIFY_SQL(db, "INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'a', 0.5), "
                       "(1, 2, 'b', 0.25), (1, NULL, 'c', 0.125), (2, 3, 'd', 1)");
        rows.commit();
    });
    for (const auto& [name, content] : {std::pair{"P-100/Plan.pdf", "plan"}, std::pair{"P-100/Fotos/1.jpg", "foto"},
                                        std::pair{"P-200/Brief.odt", "brief"}}) {
        QVERIFY(QDir().mkpath(QFileInfo(projectDir(name)).absolutePath()));
        QFile f(projectDir(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
}

void TestPrDelete::cleanup()
{
    tearDown();
}

QStringList TestPrDelete::leftAside() const
{
    return QDir(m_dbFolder).entryList({".velmora-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestPrDelete::verifyDocuments()
{
    for (const auto& [name, content] : {std::pair{"P-100/Plan.pdf", "plan"}, std::pair{"P-100/Fotos/1.jpg", "foto"}}) {
        QFile f(projectDir(name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name + QString(" is gone")));
        QCOMPARE(f.readAll(), QByteArray(content));
    }
}

void TestPrDelete::killedAtCommit_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("projectStays");
    QTest::newRow("before the commit") << "commit" << true;
    QTest::newRow("after the commit") << "committed" << false;
}

// A workstation deleting project 1 is killed just before or just after the
// commit; the next start finds the documents where the records are.
void TestPrDelete::killedAtCommit()
{
    QFETCH(QString, moment);
    QFETCH(bool, projectStays);
    QProcess deleter;
    deleter.start(QStringLiteral(VELMORA_PRDELETER), {dbFile(), "1", moment});
    QVERIFY(deleter.waitForStarted(10000));
    while (!deleter.canReadLine())
        QVERIFY2(deleter.waitForReadyRead(30000), qPrintable(deleter.readAllStandardError()));
    QCOMPARE(deleter.readLine().trimmed(), QByteArray("stopped"));
    ::kill(static_cast<pid_t>(deleter.processId()), SIGKILL);
    QVERIFY(deleter.waitForFinished(10000));
    QCOMPARE(deleter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(leftAside().size(), 1); // neither removed nor lost: set aside

    start(); // the next start settles it
    QVERIFY(leftAside().isEmpty());
    if (projectStays) {
        verifyDocuments();
        QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=1"), QVariant(1));
        QCOMPARE(scalar("SELECT count(*) FROM Aufgaben WHERE AProjectnr=1"), QVariant(2));
        QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE PRID=1"), QVariant(3));
    } else {
        QVERIFY(!QFileInfo::exists(projectDir("P-100")));
        QCOMPARE(scalar("SELECT count(*) FROM Projects WHERE Nr=1"), QVariant(0));
        QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE PRID=1"), QVariant(0));
    }
    // The other project and its folder are untouched either way.
    QVERIFY(QFileInfo::exists(projectDir("P-200/Brief.odt")));
    QCOMPARE(scalar("SELECT count(*) FROM PRZeiten WHERE PRID=2"), QVariant(1));
}

// A colleague whose role may only read the tables deletes a project: the
// server refuses the rows, and the folder stays with them.
void TestPrDelete::readOnlyRoleKeepsEverything()
{
    if (!test::onServer())
        QSKIP("rights of a role are the server's");
    Database admin("admin");
    admin.open(dbFile());
    const QString role = QString("velmora_lesend_%1").arg(QCoreApplication::applicationPid());
    VERIFY_SQL(admin, "CREATE ROLE " + role + " LOGIN");
    const auto dropRole = qScopeGuard([&] {
        try {
            admin.exec("DROP OWNED BY " + role);
            admin.exec("DROP ROLE IF EXISTS " + role);
        } catch (const DbError& e) {
            qWarning("%s", e.what());
        }
    });
    VERIFY_SQL(admin, "GRANT CONNECT ON DATABASE " + admin.selectValue("SELECT current_database()").toString() +
                          " TO " + role);
    VERIFY_SQL(admin, "GRANT USAGE ON SCHEMA " + pgSchemaName() + " TO " + role);
    VERIFY_SQL(admin, "GRANT SELECT ON ALL TABLES IN SCHEMA " + pgSchemaName() + " TO " + role);

    // The office's connection file, signing in as that role.
    const QString conf = ServerConfig::filePathIn(m_dbFolder);
    QString parameters;
    const ServerConfig office = ServerConfig::readFile(conf);
    for (const ServerConfig::Parameter& p : office.parameters()) {
        if (p.first != "user")
            parameters += QString("%1=%2 ").arg(p.first, p.second);
    }
    QVERIFY(QFile::remove(conf));
    ServerConfig::fromConnectionString(parameters + "user=" + role).writeFile(conf);
    try {
        Database reader("lesend");
        reader.open(dbFile());
        QCOMPARE(reader.selectValue("SELECT current_user").toString(), role);
    } catch (const DbError& e) {
        QSKIP(qPrintable("the test server lets this role not sign in: " + e.message()));
    }

    start();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    m_dialogs->answers = {Dialogs::Answer::Yes};
    toolButton("Projekt &löschen")->click();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY2(m_dialogs->asked[1].text.startsWith("Das Projekt wurde nicht gelöscht"),
             qPrintable(m_dialogs->asked[1].text));
    verifyDocuments();
    QVERIFY(leftAside().isEmpty());
    QCOMPARE(admin.selectValue("SELECT count(*) FROM Projects WHERE Nr=1"), QVariant(1));
    QCOMPARE(admin.selectValue("SELECT count(*) FROM Aufgaben WHERE AProjectnr=1"), QVariant(2));
    QCOMPARE(admin.selectValue("SELECT count(*) FROM PRZeiten WHERE PRID=1"), QVariant(3));
}

QTEST_MAIN(TestPrDelete)
#include "test_prdelete.moc"
