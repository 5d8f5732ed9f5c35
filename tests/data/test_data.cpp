/*
 * Runs the data layer against a real database, which test::onServer() decides is either an SQLite
 * file or a PostgreSQL server. init() gives each test row a new environment, a new database and a
 * Tdm connected to it, and fill() puts in the fixed rows from which the expected counts, sums and
 * keys are worked out. Most tests type into a Dataset, post, and read back after reopening or
 * through a second Database that plays another workstation. Tests about locks and lost connections
 * use threads, direct libpq sessions and a small relay, and hand over through flags and wait
 * counts instead of pauses. Tests that make sense for one kind of database skip on the other.
 */
#include "data/database.h"
#include "data/dataset.h"
#include "data/officedetails.h"
#include "data/pgbackend.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/serverdatabase.h"
#include "data/tdm.h"
#include "data/values.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <clocale>
#include <csignal>
#include <functional>
#include <libpq-fe.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

// Waits until `reached` says yes, for at most ten seconds (longer than a
// save waits for a lock): the threads of a test hand over at the point
// they name instead of hoping a pause was long enough.
bool waitUntil(const std::function<bool()>& reached)
{
    // The condition is asked before the clock, so one that already holds returns true without
    // sleeping, and after the last sleep it is asked once more before the deadline counts. A
    // condition that itself blocks is not interrupted.
    QDeadlineTimer deadline(10000);
    while (!reached()) {
        // The callers here ignore this result: after a timeout they carry on, and the comparisons
        // that follow show what did not happen.
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A save as the time editor makes it: a record and its task's total, in
// one transaction. Returns the refusal's message, or "" when it was saved;
// `during` gets the transaction's isolation level and read-only setting.
QString saveRecord(Database& db, QString* during = nullptr)
{
    // Opening the transaction, both statements and the commit are inside the try, so a refusal at
    // any of these steps comes back as text. By the time the handler runs, unwinding has destroyed
    // the Transaction without a commit.
    try {
        Transaction tx(db);
        // Read inside the transaction, so it tells what this save really runs with and not what
        // the session would use by default.
        if (during)
            *during = db.selectValue("SELECT current_setting('transaction_isolation') || ', read-only ' || "
                                     "current_setting('transaction_read_only')")
                          .toString();
        db.exec("INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, 1, 0.5)");
        // The sum is selected after the insert and in the same transaction, so it already holds
        // the new record: on the filled database 1.0 + 0.25 + 0.5 = 1.75 days. Summing first would
        // store a total that lacks the record just written.
        db.exec("update Aufgaben set AGesamtZeit=? where Anr=1",
                {db.selectValue("Select SUM(Aufwand) as summeaufwand from PRZeiten where AID=1")});
        tx.commit();
        return {};
    } catch (const DbError& e) {
        return e.message();
    }
}

} // namespace

// QtTest calls the private slots through the meta-object, and a slot named like another with _data
// at its end supplies that one's rows. A new test therefore has to be declared among the slots to
// run at all, while helpers such as fill() stay outside them so that they are not run as tests.
class TestData : public QObject {
    Q_OBJECT
private slots:
    // Called before each row of a data-driven test, not once per function, so a row may change or
    // spoil the database without the next one noticing.
    void init();
    void cleanup();

    void runsOnAGermanDesktop();
    void statements_data();
    void statements();
    void effortSums();
    void followUpList();
    void deleteStatements();
    void defaultsAndNulls();
    void textLimitRefusedWithoutLoss();
    void currencyExact_data();
    void currencyExact();
    void valuesStoredExactlyOrRefused_data();
    void valuesStoredExactlyOrRefused();
    void showtimeRendering_data();
    void showtimeRendering();
    void calculatedFields();
    void displayFormats();
    void snapshotHoldsNoLock();
    void conflictingPostKeepsTypedValues();
    void postWritesOnlyChangedColumns();
    void writeWaitsForAnotherWriter();
    void unusableFiles_data();
    void unusableFiles();
    void lockedDatabaseReported();
    void readOnlyDatabaseReported();
    void folderNamesWithSpecialCharacters();
    void nestedTransactionUndoesOnlyItsPart();
    void fileSizeLimitReported();
    void concurrentPostsOfOneRow();
    void connectionLostDuringWork_data();
    void connectionLostDuringWork();
    void connectionFileFaults_data();
    void connectionFileFaults();
    void connectionFileText_data();
    void connectionFileText();
    void passwordRefused();
    void userSettingsDemandTls();
    void officeRoleKeepsToRows();
    void officeTableAddedToOlderDatabase();
    void nonUtf8ServerDatabaseRefused();
    void stuckWriterLosesLock();
    void strangerCannotDelaySave_data();
    void strangerCannotDelaySave();
    void hostileSessionDefaults_data();
    void hostileSessionDefaults();
    void lostCommitAnswer_data();
    void lostCommitAnswer();

private:
    void fill();
    // Midnight of the current day as a day number, so a due date of today() meets awv<=now() at
    // any hour, while today() + 1 does not before tomorrow.
    double today() const { return oledate::fromDate(QDate::currentDate()); }

    // Declared before m_dm and released after it: the module's connection works on the database
    // this environment made.
    std::unique_ptr<test::TestEnvironment> m_env;
    std::unique_ptr<Tdm> m_dm;
    // The path each further connection opens when a test plays a second workstation on the same
    // database.
    QString m_file;
};

void TestData::init()
{
    // The order is fixed: the environment has to exist before it can create the database, and the
    // Tdm is given the environment's folder.
    m_env = std::make_unique<test::TestEnvironment>();
    m_file = m_env->createDatabase();
    m_dm = std::make_unique<Tdm>(m_env->path() + "/");
    m_dm->ADOConnection1.open(m_file);
    fill();
}

void TestData::cleanup()
{
    // The module with its open connection goes first, while the environment that holds its
    // database still exists.
    m_dm.reset();
    m_env.reset();
}

// Two projects (one archived), four tasks, five time records, master rows
// with one soft-deleted entry each where it matters.
void TestData::fill()
{
    // The tests name rows by key, so the order of the inserts matters: Zeta Umbau is project 1,
    // Alpha Archiv 2, Beta ohne Aufgaben 3, and tasks and records are numbered the same way. Put
    // new rows at the end of their table, and check the counts expected in statements_data(),
    // deleteStatements() and the tests that count projects.
    Database& db = m_dm->ADOConnection1;
    // QString::number() keeps six significant digits, enough for a present day number such as
    // 46088. Tomorrow's date is left to the database as "46088 + 1".
    const QString t = QString::number(today());
    // Efforts are parts of a day. The record with AID 99 points to a task that does not exist and
    // has a null effort, so it counts among the four records of project 1 but adds nothing to
    // their sum.
    const QStringList sql = {
        "INSERT INTO Projects (Bezeichnung, Pojektnummer) VALUES ('Zeta Umbau', 'P-1')",
        "INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Alpha Archiv', 1)",
        "INSERT INTO Projects (Bezeichnung) VALUES ('Beta ohne Aufgaben')",
        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('offen fällig', 1, " + t + ")",
        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('offen morgen', 1, " + t + " + 1)",
        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt, AWV) VALUES ('erledigt', 1, 45000, 45000)",
        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('archiviert fällig', 2, 45000)",
        // 30 hours on task 1, 2 hours without task; project 2 has one record
        "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, 1, 1.0)",
        "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, 1, 0.25)",
        "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, NULL, 0.0833333333333333)",
        "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (2, 4, 0.5)",
        "INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, 99, NULL)",
        "INSERT INTO Typen (zuord, Bezeichnung) VALUES (1, 'Planung')",
        "INSERT INTO Typen (zuord, Bezeichnung) VALUES (2, 'Intern')",
        "INSERT INTO Typen (zuord, Bezeichnung, del) VALUES (1, 'Alt', true)",
        "INSERT INTO Auftraggeber (Bezeichnung) VALUES ('Keller GmbH')",
        "INSERT INTO Auftraggeber (Bezeichnung, del) VALUES ('Gelöscht AG', true)",
        "INSERT INTO Kategorien (Bezeichnung) VALUES ('Bau')",
        "INSERT INTO Kategorien (Bezeichnung, del) VALUES ('Weg', true)",
        "INSERT INTO Prio (Prio) VALUES ('hoch')",
        "INSERT INTO Prio (Prio, del) VALUES ('egal', true)",
        "INSERT INTO Status (Bezeichnung) VALUES ('offen')",
        "INSERT INTO HumanResources (Bezeichnung) VALUES ('Anna Berger')",
        "INSERT INTO HumanResources (Bezeichnung, del) VALUES ('Ehemalig', true)",
    };
    Transaction rows(db);
    for (const QString& s : sql)
        VERIFY_SQL(db, s);
    // Committed before a test starts, so that the other connections the tests open see these rows
    // too.
    rows.commit();
}

void TestData::runsOnAGermanDesktop()
{
    // The environment is a German desktop (a locale that is not generated on
    // this machine would have left the C locale and its point), and the
    // program's start has put numbers as text back to the C form: the
    // server's answers and the workbook's cells read and write "0.3125".
    QCOMPARE(test::desktopDecimalPoint(), QByteArray(","));
    // localeconv() shows the C library's locale, which number conversions such as strtod() and
    // printf() follow. QLocale keeps a setting of its own, so the comma expected on the next line
    // for display does not contradict the point here.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray("."));
    QCOMPARE(QLocale().decimalPoint(), QString(","));
}

void TestData::statements_data()
{
    // The statement is given as separate lines, the way Dataset::setSql() takes it. Some rows end
    // with an empty line or put the condition on a line of its own, so joining the lines must
    // leave valid SQL.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("rows");

    // Zeta and Beta: Beta was inserted without a value for Archiv and is found by archiv=0 only
    // because the column's default is 0.
    QTest::newRow("projects, initial") << QStringList{"Select * From Projects", "where archiv=0"} << 2;
    QTest::newRow("projects, active") << QStringList{"Select * from Projects where archiv=0", ""} << 2;
    QTest::newRow("projects, all, sorted") << QStringList{"Select * from Projects", "order by Bezeichnung desc"} << 3;
    QTest::newRow("types") << QStringList{"Select * From Typen", "where not del"} << 2;
    // Planung and the soft-deleted Alt. Without "not del" in the statement a deleted entry still
    // counts, which the row for all categories shows as well.
    QTest::newRow("types, project types") << QStringList{"Select * From Typen where zuord=1"} << 2;
    // The table is Auftraggeber in the inserts, so its name has to be found in another letter case
    // on either kind of database.
    QTest::newRow("clients, lower case") << QStringList{"Select * From auftraggeber where not del"} << 1;
    QTest::newRow("categories, all") << QStringList{"Select * From Kategorien"} << 2;
    QTest::newRow("priorities") << QStringList{"Select * From Prio where not del"} << 1;
    QTest::newRow("staff") << QStringList{"Select * From HumanResources where not del"} << 1;
    QTest::newRow("options, empty") << QStringList{"Select * From Optionen"} << 0;
    // Project 1 has three tasks and one of them has a finishing date, which leaves two.
    QTest::newRow("open tasks") << QStringList{"Select * From Aufgaben where AProjectnr=1 and aerledigt is null"} << 2;
    QTest::newRow("all tasks") << QStringList{"Select * From Aufgaben where AProjectnr=1", ""} << 3;
    QTest::newRow("one task, Anr") << QStringList{"Select * From Aufgaben where Anr=2"} << 1;
    QTest::newRow("one task, ANr") << QStringList{"Select * from Aufgaben where ANr=3"} << 1;
    // Two records on task 1, one without a task and the one on task 99. The fifth record belongs
    // to project 2.
    QTest::newRow("records of a project") << QStringList{"Select * From PRZeiten where PRID=1"} << 4;
    QTest::newRow("record of a deleted task") << QStringList{"Select * From PRZeiten where AID=99"} << 1;
}

void TestData::statements()
{
    QFETCH(QStringList, lines);
    QFETCH(int, rows);
    // A Dataset made here, not one of the Tdm's, so that no statement or calculated field set up
    // there plays a part.
    Dataset ds(m_dm->ADOConnection1, "probe");
    ds.setSql(lines);
    ds.open();
    QCOMPARE(ds.recordCount(), rows);
    // Column names answer in any letter case.
    if (rows > 0 && ds.hasField("Bezeichnung"))
        QCOMPARE(ds.value("bezeichnung"), ds.value("BEZEICHNUNG"));
}

void TestData::effortSums()
{
    // One dataset serves several statements in turn, and it is closed before each new statement is
    // set.
    Dataset& sum = m_dm->SumQuery;
    sum.setSql({"Select SUM(Aufwand) as summeaufwand from PRZeiten where AID=1"});
    sum.open();
    QCOMPARE(sum.value("summeaufwand").toDouble(), 1.25);
    // 1.25 days are 1.25 * 24 = 30 hours; showtime() lets the hours run past 24 instead of showing
    // a day and six hours.
    QCOMPARE(showtime(sum.value("summeaufwand").toDouble()), QString("30:00"));
    sum.close();
    sum.setSql({"Select SUM(Aufwand) as summeaufwand from PRZeiten where PRID=1"});
    sum.open();
    // 1.0 + 0.25 + 0.0833333333333333 days come to a hair less than 32 hours, because the last
    // number is cut off after sixteen places. The text must still be 32:00 and not 31:59. The
    // column is also asked for in another letter case than the statement gives it.
    QCOMPARE(showtime(sum.value("SummeAufwand").toDouble()), QString("32:00"));
    sum.close();
    // Over no rows the sum is null, and counts as zero.
    sum.setSql({"Select SUM(Aufwand) as summeaufwand from PRZeiten where PRID=3"});
    sum.open();
    QVERIFY(!sum.value("summeaufwand").isValid());
    QCOMPARE(showtime(sum.value("summeaufwand").toDouble()), QString("00:00"));
}

void TestData::followUpList()
{
    Dataset& awv = m_dm->AWV;
    awv.close();
    // Both tables have columns of their own here, and only Projects has a plain Bezeichnung, so
    // the final sorting is by project name. now() has to yield a day number like those in AWV for
    // the comparison to work.
    awv.setSql({"Select Projects.Bezeichnung, Aufgaben.* ",
                "FROM Projects INNER JOIN Aufgaben ON Projects.Nr = Aufgaben.AProjectnr",
                " where awv<=now() and aerledigt is null", "order by Bezeichnung"});
    awv.open();
    // Due today and the archived project's task; not tomorrow's, not the finished one.
    QCOMPARE(awv.recordCount(), 2);
    // Ascending order puts Alpha before Zeta, although the Zeta task was inserted first. The list
    // does not filter by Archiv, so a task of an archived project is still followed up.
    QCOMPARE(awv.value("Bezeichnung").toString(), QString("Alpha Archiv"));
    QCOMPARE(awv.value("ABezeichnung").toString(), QString("archiviert fällig"));
    awv.next();
    QCOMPARE(awv.value("Bezeichnung").toString(), QString("Zeta Umbau"));
    QCOMPARE(awv.value("ABezeichnung").toString(), QString("offen fällig"));
    // The columns keep the order of the select list, so the project's name comes before the task's
    // own columns.
    QCOMPARE(awv.fieldIndex("Bezeichnung"), 0);
    // A join is read-only: editing it would not know which table to write.
    QVERIFY_THROWS_EXCEPTION(DbError, awv.edit());
}

void TestData::deleteStatements()
{
    Dataset& q = m_dm->SumQuery;
    q.setSql({"delete from PRZeiten where PRID=1"});
    // execSql() returns the number of rows the statement touched. The record of project 2 stays,
    // so four of the five go.
    QCOMPARE(q.execSql(), 4);
    q.setSql({"delete from Aufgaben where AProjectnr=1"});
    QCOMPARE(q.execSql(), 3);
    // Running a statement that yields no rows does not open the dataset.
    QVERIFY(!q.isOpen());
}

void TestData::defaultsAndNulls()
{
    Dataset& p = m_dm->Projekte;
    p.open();
    p.append();
    p.setValue("Bezeichnung", "Neu");
    p.post();
    // Archiv was not typed. After post() the row holds what the table filled in, its default and
    // the generated key, without the dataset being reopened.
    QCOMPARE(p.value("Archiv").toInt(), 0);
    QVERIFY(p.value("Nr").toInt() > 0);
    // A column without a default and without a typed value stays null and does not turn into a
    // zero date.
    QVERIFY(p.isNull("Bis"));
    p.close();
    p.open();
    QCOMPARE(p.recordCount(), 3); // listed under "where archiv=0"

    Dataset& k = m_dm->Kategorien;
    k.open();
    k.append();
    k.setValue("Bezeichnung", "Neue Kategorie");
    k.post();
    // The same for a boolean column: left out of the insert, it comes back as false and not as
    // null.
    QCOMPARE(k.value("del").toBool(), false);
    // A boolean is never null, even when someone writes one without the program.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             m_dm->ADOConnection1.exec("INSERT INTO Status (Bezeichnung, del) VALUES ('x', NULL)"));
}

void TestData::textLimitRefusedWithoutLoss()
{
    Dataset& p = m_dm->Projekte;
    p.open();
    p.edit();
    // Typed before the refused value, so that the test can show afterwards that this entry
    // survived the refusal.
    p.setValue("Bezeichnung", "Geänderter Name");
    try {
        // One character over the limit of 50. The refusal comes from setValue() itself, so the
        // user learns of it at the field and not only when saving.
        p.setValue("GesamtZeit", QString(51, 'x'));
        QFAIL("a text longer than its column was accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Validation);
        QVERIFY(e.message().contains("höchstens 50 Zeichen"));
    }
    // Nothing typed before is lost; the row is still being edited.
    QCOMPARE(p.state(), Dataset::State::Edit);
    QCOMPARE(p.value("Bezeichnung").toString(), QString("Geänderter Name"));
    // Exactly 50 characters are accepted, so the limit is inclusive, and the post shows that the
    // earlier refusal left the edit usable.
    p.setValue("GesamtZeit", QString(50, 'x'));
    p.post();
    // The database itself refuses too long a text from elsewhere.
    try {
        // Goes past the Dataset and its check, so the refusal can only come from the limit in the
        // table itself, which has to hold on both kinds of database.
        m_dm->ADOConnection1.exec("UPDATE Projects SET Gesamtkm = '" + QString(51, '1') + "'");
        QFAIL("the database cut or stored too long a text");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Validation);
    }
    // No filled row has a value here, so a count of 0 shows that the refused UPDATE changed none
    // of the projects, not even with a shortened text.
    QCOMPARE(m_dm->ADOConnection1.selectValue("SELECT count(*) FROM Projects WHERE Gesamtkm IS NOT NULL"), QVariant(0));
}

void TestData::currencyExact_data()
{
    QTest::addColumn<QString>("input");
    // The amount in ten-thousandths of a euro: 1.234,56 gives 1234.56 * 10000 = 12345600. In this
    // table -1 marks an input that must be refused, so the amount -0,0001 cannot be tested with
    // it.
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("shown");
    // The text shown has at least two decimal places and up to four where the amount needs them,
    // as the next row shows with 0,0001.
    QTest::newRow("grouped") << "1.234,56" << qint64(12345600) << "1.234,56 €";
    QTest::newRow("four places") << "0,0001" << qint64(1) << "0,0001 €";
    QTest::newRow("negative") << "-12,5" << qint64(-125000) << "-12,50 €";
    QTest::newRow("with euro sign") << "99 €" << qint64(990000) << "99,00 €";
    // The largest signed 64-bit number of units, 9223372036854775807. A double holds only about 16
    // digits exactly, so any step through one would change the last places.
    QTest::newRow("largest") << "922337203685477,5807" << qint64(9223372036854775807LL) << "922.337.203.685.477,5807 €";
    QTest::newRow("five places refused") << "1,00001" << qint64(-1) << "";
    // 922337203685478 * 10000 is 9223372036854780000 and exceeds the 64-bit maximum by 4193, so it
    // has to be refused and not wrap around.
    QTest::newRow("beyond range refused") << "922337203685478" << qint64(-1) << "";
    QTest::newRow("text refused") << "zwölf" << qint64(-1) << "";
    // In German notation the point groups thousands and cannot follow the comma. Guessing would
    // turn 1234.56 into some other amount.
    QTest::newRow("English point refused") << "1,234.56" << qint64(-1) << "";
}

void TestData::currencyExact()
{
    QFETCH(QString, input);
    QFETCH(qint64, units);
    QFETCH(QString, shown);
    Dataset& p = m_dm->Projekte;
    p.open();
    p.edit();
    // The refused inputs end here: the edit stays open, and there is nothing to post or read back.
    if (units == -1) {
        QVERIFY_THROWS_EXCEPTION(DbError, p.setValue("Budget", input));
        QCOMPARE(p.state(), Dataset::State::Edit);
        return;
    }
    p.setValue("Budget", input);
    p.post();
    // Closing and opening again reads the row from the database, so the comparison is not made
    // with the value just typed.
    p.close();
    p.open();
    // Compared as whole units, so that a difference in the last place of a large amount cannot
    // hide in a rounding.
    QCOMPARE(p.value("Budget").value<Currency>().units, units);
    QCOMPARE(p.displayText("Budget"), shown);
}

void TestData::valuesStoredExactlyOrRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored"); // invalid: refused, with a message naming the field
    // Wraps a number of units as the QVariant a currency field returns, so that the expected
    // values can stand in the same column as numbers and dates.
    const auto units = [](qint64 u) { return QVariant::fromValue(Currency{u}); };
    QTest::newRow("integer, whole double") << "ErledigtP" << QVariant(40.0) << QVariant(40);
    // Neither 1 nor 2 is what was typed, so a fraction is refused instead of being rounded or cut
    // off.
    QTest::newRow("integer, 1.5 not rounded") << "ErledigtP" << QVariant(1.5) << QVariant();
    QTest::newRow("integer, text with a fraction") << "ErledigtP" << QVariant("1,5") << QVariant();
    // The column holds 32 bits, at most 2147483647. Cutting 3000000000 down to 32 bits would store
    // a negative number.
    QTest::newRow("integer, beyond 32 bits") << "ErledigtP" << QVariant(qlonglong(3000000000)) << QVariant();
    // The range has to be checked on the double itself: converting a double that does not fit an
    // int is undefined in C++.
    QTest::newRow("integer, huge double") << "ErledigtP" << QVariant(1e300) << QVariant();
    QTest::newRow("currency, double 12.75") << "Budget" << QVariant(12.75) << units(127500);
    // 0.1 has no exact binary form, yet it must give exactly 0.1 * 10000 = 1000 units. The check
    // for four places therefore has to allow for the tiny error a double carries.
    QTest::newRow("currency, double 0.1") << "Pauschalpreis" << QVariant(0.1) << units(1000);
    QTest::newRow("currency, double four places") << "Budget" << QVariant(-1234.5678) << units(-12345678);
    // 0.00001 would be a tenth of a unit. It is refused, not stored as 0.
    QTest::newRow("currency, double five places") << "Budget" << QVariant(0.00001) << QVariant();
    // 10^15 euros are 10^19 units, more than the roughly 9.22 * 10^18 that 64 bits hold.
    QTest::newRow("currency, double 10^15") << "Budget" << QVariant(1e15) << QVariant();
    // The same amount as a whole number, where the multiplication by 10000 would itself overflow
    // unless the range is checked before it.
    QTest::newRow("currency, integer 10^15") << "benBudget" << QVariant(qlonglong(1000000000000000)) << QVariant();
    QTest::newRow("currency, integer") << "Budget" << QVariant(5) << units(50000);
    // Not a number compares false with both ends of a range, so a check written only as "too small
    // or too large" would let it through.
    QTest::newRow("currency, not a number") << "Budget" << QVariant(qQNaN()) << QVariant();
    // The fraction is the time of day: 0.3125 * 24 = 7.5 hours, thus 07:30. A date field must keep
    // it and not cut it down to the day.
    QTest::newRow("date, with time of day") << "Von" << QVariant(45302.3125) << QVariant(45302.3125);
    QTest::newRow("date, a second before midnight")
        << "Erledigt" << QVariant(45302 + 86399.0 / 86400) << QVariant(45302 + 86399.0 / 86400);
    // A QDate is turned into its day number when stored. The first day of the year 100 and the
    // last day of 9999 are the outermost dates accepted, and the rows around them go one day
    // beyond.
    QTest::newRow("date, year 100") << "Von" << QVariant(QDate(100, 1, 1))
                                    << QVariant(oledate::fromDate(QDate(100, 1, 1)));
    QTest::newRow("date, year 99") << "Von" << QVariant(QDate(99, 12, 31)) << QVariant();
    QTest::newRow("date, year 9999") << "Bis" << QVariant(QDate(9999, 12, 31))
                                     << QVariant(oledate::fromDate(QDate(9999, 12, 31)));
    QTest::newRow("date, year 10000") << "Bis" << QVariant(QDate(10000, 1, 1)) << QVariant();
    QTest::newRow("date, number past 9999")
        << "Erledigt" << QVariant(oledate::fromDate(QDate(9999, 12, 31)) + 1) << QVariant();
    // One and a half days before the first accepted day, so that a lower limit checked on a number
    // with a fraction is tried as well.
    QTest::newRow("date, number before 100")
        << "Erledigt" << QVariant(oledate::fromDate(QDate(100, 1, 1)) - 1.5) << QVariant();
}

void TestData::valuesStoredExactlyOrRefused()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    Dataset& p = m_dm->Projekte;
    p.open();
    p.edit();
    p.setValue("Bezeichnung", "Geändert");
    // An invalid expected value stands for a refusal, so the row ends inside this branch without a
    // post.
    if (!stored.isValid()) {
        try {
            p.setValue(field, value);
            QFAIL(qPrintable("accepted: " + p.value(field).toString()));
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::Validation);
            // The message has to name the field in German quotation marks, so that the user finds
            // the entry meant among several.
            QVERIFY2(e.message().contains("„" + field + "“"), qPrintable(e.message()));
        }
        // Nothing typed before is lost, and nothing half-stored.
        QCOMPARE(p.state(), Dataset::State::Edit);
        QCOMPARE(p.value("Bezeichnung").toString(), QString("Geändert"));
        // This holds only because fill() leaves the fields used in the refused rows null in the
        // first project. A row that uses a filled field would fail here.
        QVERIFY(p.isNull(field));
        return;
    }
    p.setValue(field, value);
    p.post();
    p.close();
    p.open();
    // Read after reopening, so it is what the database kept. Currency is compared by its units,
    // the other types as QVariants.
    const QVariant read = p.value(field);
    if (stored.metaType() == QMetaType::fromType<Currency>())
        QCOMPARE(read.value<Currency>().units, stored.value<Currency>().units);
    else
        QCOMPARE(read, stored);
}

void TestData::showtimeRendering_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    // Everything is a part of a day, the unit in which efforts are stored, so the rows below can
    // be written in hours, minutes and seconds.
    const double hour = 1.0 / 24, minute = hour / 60, second = minute / 60;
    QTest::newRow("zero") << 0.0 << "00:00";
    QTest::newRow("one and a half hours") << 1.5 * hour << "01:30";
    QTest::newRow("25 hours") << 25 * hour << "25:00";
    QTest::newRow("100 hours 5 minutes") << 100 * hour + 5 * minute << "100:05";
    // 59 minutes and 59 seconds show as 00:59: the text holds completed minutes and does not round
    // up to 01:00.
    QTest::newRow("seconds are dropped") << 59 * minute + 59 * second << "00:59";
    QTest::newRow("2 days 3 hours") << 2 + 3 * hour << "51:00";
    // Rounding 59.4 seconds to the minute would give 24:00. Like the row before last, it checks
    // that seconds are cut off, here at the end of a day.
    QTest::newRow("23:59:59.4") << 23 * hour + 59 * minute + 59.4 * second << "23:59";
    QTest::newRow("30 hours") << 1.25 << "30:00";
    // 1.99 * 24 = 47.76 hours, and 0.76 * 60 = 45.6 minutes, of which 45 are complete.
    QTest::newRow("whole days truncated") << 1.99 << "47:45";
    // The value lacks 0.00000000003 days, under three millionths of a second. That is the noise of
    // adding doubles and must not cost a minute, so it reads 12 * 24 = 288 hours and not 287:59.
    QTest::newRow("a hair below twelve days") << 11.99999999997 << "288:00";
}

void TestData::showtimeRendering()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(showtime(days), text);
}

void TestData::calculatedFields()
{
    Database& db = m_dm->ADOConnection1;
    // Three cases in three tasks of project 1: an effort on task 1, a zero on task 2, and null on
    // task 3, which stays as filled.
    VERIFY_SQL(db, "UPDATE Aufgaben SET AGesamtZeit = 1.25 WHERE Anr = 1");
    VERIFY_SQL(db, "UPDATE Aufgaben SET AGesamtZeit = 0 WHERE Anr = 2");
    VERIFY_SQL(db, "UPDATE PRZeiten SET Aufwand = 0 WHERE ID = 2");
    Dataset& a = m_dm->Aufgaben;
    // Sorted by key, so that next() meets the tasks in the order in which their values were set
    // above.
    a.setSql({"Select * From Aufgaben where AProjectnr=1", "order by Anr"});
    a.open();
    QCOMPARE(a.value("AGZeitBez").toString(), QString("30:00"));
    a.next();
    QCOMPARE(a.value("agzeitbez").toString(), QString()); // 0 shows nothing
    a.next();
    QCOMPARE(a.value("AGZeitBez").toString(), QString()); // null shows nothing
    Dataset& t = m_dm->Time;
    // Project 1 has the records 1, 2, 3 and 5: first a whole day, then the 0 set above, and at the
    // end the record with the null effort.
    t.setSql({"Select * From PRZeiten where PRID=1", "order by ID"});
    t.open();
    QCOMPARE(t.value("AufwandBez").toString(), QString("24:00"));
    t.next();
    // The two calculated fields treat zero differently: a task's total of 0 shows nothing, a
    // single record's effort of 0 shows 00:00. Only null leaves both empty.
    QCOMPARE(t.value("AufwandBez").toString(), QString("00:00")); // a stored 0
    t.last();
    QCOMPARE(t.value("AufwandBez").toString(), QString()); // null
    // A calculated field follows a post at once.
    a.first();
    a.edit();
    a.setValue("AGesamtZeit", 0.0625);
    // 0.0625 * 24 = 1.5 hours. The calculated field already follows the typed value before
    // anything is posted.
    QCOMPARE(a.value("AGZeitBez").toString(), QString("01:30"));
    a.post();
    QCOMPARE(a.displayText("AGZeitBez"), QString("01:30"));
}

void TestData::displayFormats()
{
    Database& db = m_dm->ADOConnection1;
    const double date = oledate::fromDate(QDate(2026, 3, 7));
    // arg() writes a double with six significant digits. That holds 46088 and 46088.5 exactly,
    // while 08:05 becomes 0.336806, about 0.04 seconds late, and still has to show as 08:05.
    VERIFY_SQL(db, QString("UPDATE PRZeiten SET VonDatum = %1, VonUhrzeit = %2 WHERE ID = 1")
                       .arg(date)
                       .arg(oledate::fromTime(QTime(8, 5))));
    VERIFY_SQL(db, QString("UPDATE Projects SET Von = %1, Bis = %2 WHERE Nr = 1").arg(date).arg(date + 0.5));
    Dataset& t = m_dm->Time;
    t.setSql({"Select * From PRZeiten where ID=1"});
    t.open();
    // The record's date is expected with colons and the project's dates below with points, so the
    // two datasets carry formats of their own for a date.
    QCOMPARE(t.displayText("VonDatum"), QString("07:03:2026"));
    QCOMPARE(t.displayText("VonUhrzeit"), QString("08:05"));
    Dataset& p = m_dm->Projekte;
    p.setSql({"Select * from Projects where Nr=1"});
    p.open();
    QCOMPARE(p.displayText("Von"), QString("07.03.2026"));
    // The added 0.5 is noon. A time of day is shown only where the number has a fraction, as the
    // whole number in Von above shows.
    QCOMPARE(p.displayText("Bis"), QString("07.03.2026 12:00:00"));
}

void TestData::snapshotHoldsNoLock()
{
    Dataset& p = m_dm->Projekte;
    p.setSql({"Select * from Projects"});
    p.open();
    QCOMPARE(p.recordCount(), 3);

    // Another workstation writes while the list is shown, without waiting.
    Database other("other");
    // With no waiting at all, a lock still held by the open list would make the two writes below
    // fail at once instead of slowing them down unnoticed.
    other.setBusyTimeout(0);
    other.open(m_file);
    other.exec("UPDATE Projects SET Bezeichnung = 'von woanders' WHERE Nr = 1");
    other.exec("INSERT INTO Projects (Bezeichnung) VALUES ('neu von woanders')");

    QVERIFY(p.locate("Nr", 1));
    // The open dataset goes on showing the rows it read when it was opened. The foreign change and
    // the fourth row appear only after close() and open().
    QCOMPARE(p.value("Bezeichnung").toString(), QString("Zeta Umbau"));
    QCOMPARE(p.recordCount(), 3);
    p.close();
    p.open();
    QCOMPARE(p.recordCount(), 4);
    QVERIFY(p.locate("Nr", 1));
    QCOMPARE(p.value("Bezeichnung").toString(), QString("von woanders"));
}

void TestData::conflictingPostKeepsTypedValues()
{
    Dataset& p = m_dm->Projekte;
    p.setSql({"Select * from Projects where Nr=1"});
    p.open();
    p.edit();
    // Typed before the other workstation writes, so this edit rests on a row that is out of date
    // by the time it is posted.
    p.setValue("Bezeichnung", "meine Eingabe");

    Database other("other");
    other.open(m_file);
    other.exec("UPDATE Projects SET Bezeichnung = 'die andere Eingabe' WHERE Nr = 1");

    try {
        // post() has to notice that the column it writes no longer holds the value the edit began
        // with.
        p.post();
        QFAIL("a change made elsewhere was overwritten");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Conflict);
        QVERIFY(e.message().contains("anderen Arbeitsplatz"));
    }
    QCOMPARE(p.state(), Dataset::State::Edit);
    QCOMPARE(p.value("Bezeichnung").toString(), QString("meine Eingabe"));
    // Read through the other connection: the refused post changed nothing in the database.
    QCOMPARE(other.selectValue("SELECT Bezeichnung FROM Projects WHERE Nr = 1"), QVariant("die andere Eingabe"));

    // A row deleted elsewhere is a conflict too, not a silent success.
    p.cancel();
    p.edit();
    // Nobody else has changed this column, so the conflict expected below can only come from the
    // row being gone. An UPDATE that matches no row raises no error in SQL, so post() has to look
    // at the number of rows it changed.
    p.setValue("Status", "x");
    other.exec("DELETE FROM Projects WHERE Nr = 1");
    try {
        p.post();
        QFAIL("posting a row deleted elsewhere reported success");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Conflict);
    }
}

void TestData::postWritesOnlyChangedColumns()
{
    // Values no decimal fraction holds exactly must compare equal when written back.
    VERIFY_SQL(m_dm->ADOConnection1, "UPDATE Aufgaben SET AGesamtZeit = 1.0/3, AVon = 46000.123456789 WHERE Anr = 1");
    Dataset& a = m_dm->Aufgaben;
    a.setSql({"Select * From Aufgaben where Anr=1"});
    a.open();
    a.edit();
    // The stored third is part of what post() compares, because this edit changes the column. Had
    // the old value been shortened to too few digits on its way, the row would look as if someone
    // else had changed it.
    a.setValue("AGesamtZeit", a.value("AGesamtZeit").toDouble() * 2);
    a.setValue("AVermerk", "meins");

    Database other("other");
    other.open(m_file);
    // A column this edit leaves alone, so the post must neither refuse because of it nor write its
    // own old value over it.
    other.exec("UPDATE Aufgaben SET ADelegiert = 'Anna Berger' WHERE Anr = 1");

    a.post(); // a column changed elsewhere that this edit did not touch is no conflict
    const QVector<QVariantList> rows =
        other.select("SELECT ADelegiert, AVermerk, AGesamtZeit FROM Aufgaben WHERE Anr = 1");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QString("Anna Berger"));
    QCOMPARE(rows[0][1].toString(), QString("meins"));
    // Twice the stored third, and Anna Berger is still there above: the post wrote its two columns
    // and left the third to the other workstation.
    QCOMPARE(rows[0][2].toDouble(), 2.0 / 3);
}

void TestData::writeWaitsForAnotherWriter()
{
    // Another workstation holds the write lock for a moment; a post waits
    // for it instead of failing at once.
    std::atomic<bool> locked{false};
    // Written by the writer thread and read here only after join(), so it needs no lock.
    QString failure;
    const Database& here = m_dm->ADOConnection1;
    // Taken before the writer starts, so that an increase later on can only come from the post
    // below.
    const int waitsBefore = here.waits();
    // Ends the writer's waiting when the post went through without meeting the lock, or failed.
    // Without it the writer would hold on for the full ten seconds of waitUntil().
    std::atomic<bool> posted{false};
    std::thread writer([&] {
        try {
            Database other("writer");
            other.open(m_file);
            other.begin();
            // Another project than the one posted below, so the two writers compete for the lock
            // only and not for a row, and no conflict can arise.
            other.exec("UPDATE Projects SET Status = 'gesperrt' WHERE Nr = 3");
            // Set only after the UPDATE, when the lock is certainly held. The main thread starts
            // its post on this flag.
            locked = true;
            // Keeps the lock until the post below has run into it (on a
            // server a row of its own takes no lock the writer holds: it
            // is saved at once).
            waitUntil([&] { return here.waits() > waitsBefore || posted; });
            other.commit();
        } catch (const DbError& e) {
            // The message is stored before the flag is raised, and the flag is raised on failure
            // too, or the loop below would spin without end.
            failure = e.message();
            locked = true;
        }
    });
    while (!locked)
        std::this_thread::yield();
    Dataset& p = m_dm->Projekte;
    p.setSql({"Select * from Projects where Nr=1"});
    p.open();
    p.edit();
    p.setValue("Status", "gewartet");
    try {
        p.post();
    } catch (...) {
        // The thread has to be joined before the exception leaves the function: destroying a
        // std::thread that is still joinable ends the program. Raising the flag first lets the
        // writer stop waiting.
        posted = true;
        writer.join();
        throw;
    }
    posted = true;
    writer.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    p.close();
    p.setSql({"Select * from Projects", "order by Nr"});
    p.open();
    // Sorted by key, the first row is project 1 and the last project 3, so both writers' changes
    // are checked.
    QCOMPARE(p.value("Status").toString(), QString("gewartet"));
    p.last();
    QCOMPARE(p.value("Status").toString(), QString("gesperrt"));
}

void TestData::unusableFiles_data()
{
    // What the file holds, with three special forms: "none" makes no file, "drop:" and "sql:"
    // spoil a complete database by statements. Empty content makes an empty file, or on a server a
    // database without tables.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");
    // A text file in place of the database, or no file at all, can only occur where the database
    // is a file.
    if (!test::onServer()) {
        QTest::newRow("text file") << QByteArray("Das ist keine Datenbank, sondern ein Brief.\n")
                                   << int(DbError::Kind::NotADatabase) << "keine Velmora-Datenbank";
        QTest::newRow("missing") << QByteArray("none") << int(DbError::Kind::Missing) << "nicht gefunden";
    }
    QTest::newRow("empty database") << QByteArray() << int(DbError::Kind::NotADatabase) << "es fehlen die Tabellen";
    QTest::newRow("one table missing") << QByteArray("drop:Optionen") << int(DbError::Kind::NotADatabase)
                                       << "es fehlt die Tabelle Optionen.";
    // The text after "drop:" follows a single DROP TABLE, so the second statement has to be
    // written out in full. The message names Status before Optionen although they are dropped the
    // other way round, so its order does not depend on the statements.
    QTest::newRow("two tables missing") << QByteArray("drop:Optionen;DROP TABLE Status")
                                        << int(DbError::Kind::NotADatabase)
                                        << "es fehlen die Tabellen Status, Optionen.";
    // A column another tool dropped is named at open, not at the first save that needs it.
    QTest::newRow("one column missing")
        << QByteArray("sql:ALTER TABLE Aufgaben DROP COLUMN AGesamtZeit") << int(DbError::Kind::NotADatabase)
        << "keine vollständige Velmora-Datenbank: es fehlt die Spalte Aufgaben.AGesamtZeit.";
    // Here too the message keeps an order of its own: Projects comes before Aufgaben, whichever
    // column went first.
    QTest::newRow("two columns missing")
        << QByteArray("sql:ALTER TABLE Aufgaben DROP COLUMN AGesamtZeit;ALTER TABLE Projects DROP COLUMN Budget")
        << int(DbError::Kind::NotADatabase) << "es fehlen die Spalten Projects.Budget, Aufgaben.AGesamtZeit.";
}

void TestData::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(QString, words);
    // A folder of its own, so that the spoiled database does not touch the one init() made.
    const QString folder = m_env->filePath("bad");
    const QString file = folder + "/VelmoraData.mdb";
    QDir().mkpath(folder);
    // "drop:" names tables to drop, "sql:" gives the statements that spoil the database.
    const QByteArray statements = content.startsWith("drop:")  ? "DROP TABLE " + content.mid(5)
                                  : content.startsWith("sql:") ? content.mid(4)
                                                               : QByteArray();
    if (test::onServer()) {
        // A server database without the tables, or with some dropped.
        const ServerConfig config = ServerConfig::fromConnectionString(m_env->createServerDatabaseName());
        // Without statements the new server database stays as it is, without a table, which is the
        // case "empty database".
        if (!statements.isEmpty()) {
            createServerDatabase(config);
            // The statements go through the backend directly, not through a Database. They are
            // split at the semicolon and sent one at a time, so a statement in these rows must not
            // contain a semicolon of its own.
            PgBackend server(config, 1000);
            for (const QByteArray& statement : statements.split(';'))
                server.exec(QString::fromUtf8(statement), {});
        }
        // The connection file in the folder leads db.open(file) below to the server, although no
        // file of that name is made.
        config.writeFile(ServerConfig::filePathIn(folder));
    } else if (!statements.isEmpty()) {
        createDatabaseFile(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        char* error = nullptr;
        // sqlite3_exec() runs several statements in one call, so nothing has to be split here.
        sqlite3_exec(db, statements.constData(), nullptr, nullptr, &error);
        // The text is copied before sqlite3_free() releases it, and the check waits until the
        // database is closed, because a failing QVERIFY2 leaves the function at once.
        const QString failure = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else if (content != "none") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Database db("bad");
    try {
        db.open(file);
        QFAIL("an unusable database was opened");
    } catch (const DbError& e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
    }
    // A refused open must not leave the object half open, whatever the reason for the refusal.
    QVERIFY(!db.isOpen());
    if (content == "none")
        QVERIFY(!QFile::exists(file)); // opening never creates a file
}

void TestData::lockedDatabaseReported()
{
    Database holder("holder");
    holder.open(m_file);
    Database db("late");
    // Short, so that the refusal comes after a tenth of a second and the test does not sit through
    // the usual waiting time.
    db.setBusyTimeout(100);
    if (test::onServer()) {
        // Reading never waits on a server; the next writer does, for the
        // busy timeout, and is then told.
        holder.begin();
        // Opening only reads, so it succeeds while the holder has the write lock. Only begin()
        // below runs into it.
        db.open(m_file);
        try {
            db.begin();
            QFAIL("a second writer got the write lock");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::Locked);
            QVERIFY2(e.message().contains("gesperrt"), qPrintable(e.message()));
        }
        // The refused begin() must leave no transaction behind, or the begin() after the holder's
        // rollback could not start a new one.
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.waits(), 1);
        // Every wait of this connection, in a transaction or not, is bounded
        // by the busy timeout set after it was opened.
        QCOMPARE(db.selectValue("SHOW lock_timeout"), QVariant("100ms"));
        holder.rollback();
        // The same connection gets the lock once the holder has let go, so a refusal does not
        // spoil it for later saves.
        db.begin();
        db.exec("INSERT INTO Status (Bezeichnung) VALUES ('nach der Sperre')");
        db.commit();
        QCOMPARE(holder.selectValue("SELECT count(*) FROM Status WHERE Bezeichnung = 'nach der Sperre'"), QVariant(1));
        return;
    }
    // Sent as plain SQL because the test wants SQLite's strongest lock, which keeps others from
    // reading as well, so that even opening meets it.
    holder.exec("BEGIN EXCLUSIVE");
    try {
        db.open(m_file);
        QFAIL("a database locked by another writer was opened");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Locked);
        QVERIFY(e.message().contains("gesperrt"));
    }
    holder.exec("ROLLBACK");
    // The object whose open was refused can be opened again as soon as the lock is gone.
    db.open(m_file);
    QVERIFY(db.isOpen());
}

void TestData::readOnlyDatabaseReported()
{
    if (test::onServer())
        QSKIP("file database only");
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    // The program is expected to report the missing write access when it opens the file, not at
    // the first save.
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Database db("readonly");
    try {
        db.open(m_file);
        QFAIL("a read-only database was opened for writing");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
        QVERIFY(e.message().contains("schreibgeschützt"));
    }
    // The owner may write again before cleanup() takes the environment apart.
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
}

void TestData::folderNamesWithSpecialCharacters()
{
    // Blanks, umlauts and the characters a URI treats specially all reach the file.
    const QString folder = m_env->filePath("Büro  Projekte #1 ?50% & Co");
    // In a URI an unescaped # would begin the fragment and ? the query, and the path would end
    // there. The double blank in the name has to survive as well.
    const QString file = m_env->createDatabase(folder);
    Database db("tricky");
    db.open(file);
    db.exec("INSERT INTO Projects (Bezeichnung) VALUES ('x')");
    Dataset p(db, "p");
    p.setSql({"Select * from Projects"});
    p.open();
    // This database was created without fill(), so exactly one row shows that the insert went into
    // the file of this folder and not into the filled one.
    QCOMPARE(p.recordCount(), 1);
}

void TestData::nestedTransactionUndoesOnlyItsPart()
{
    Database& db = m_dm->ADOConnection1;
    {
        // The braces end the outer transaction before the checks below, so they see what was
        // committed and not what is still open.
        Transaction outer(db);
        db.exec("INSERT INTO Status (Bezeichnung) VALUES ('außen')");
        try {
            Transaction inner(db);
            // A valid row ahead of the refused one. It must vanish with the inner transaction,
            // which shows that the undoing reaches back to the inner start and not only over the
            // failed statement.
            db.exec("INSERT INTO Status (Bezeichnung) VALUES ('innen')");
            db.exec("INSERT INTO Status (Bezeichnung, del) VALUES ('ungültig', NULL)"); // refused
            inner.commit();
            QFAIL("a null boolean was stored");
        } catch (const DbError&) {
        }
        // The outer one can still commit because the inner part was undone by itself. PostgreSQL
        // refuses further statements after an error until the transaction is rolled back, at least
        // to a savepoint.
        outer.commit();
    }
    const QVector<QVariantList> rows =
        db.select("SELECT Bezeichnung FROM Status WHERE Bezeichnung IN ('außen', 'innen')");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QString("außen"));
    QVERIFY(!db.inTransaction());
}

void TestData::fileSizeLimitReported()
{
    // A write beyond the process's file-size limit must neither end the
    // program (SIGXFSZ) nor be told as a general error, and stores nothing.
    if (test::onServer())
        QSKIP("file database only");
    Dataset& t = m_dm->Time;
    t.open();
    const int before = t.recordCount();
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, to 8 KB above the present size. A process may raise that
    // again up to the hard limit, which stays as it was.
    low.rlim_cur = static_cast<rlim_t>(QFileInfo(m_file).size() + 8192);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
    // The limit applies to the whole process, so it has to be lifted even when a check returns
    // early. Otherwise later tests could not write either.
    auto lift = qScopeGuard([&saved] { setrlimit(RLIMIT_FSIZE, &saved); });
    // Taken before the transaction: a rollback undoes the rows in the database, but not those the
    // dataset has already taken into its own list.
    const Dataset::Checkpoint checkpoint = t.checkpoint();
    try {
        Transaction tx(m_dm->ADOConnection1);
        // Twenty texts of 4000 characters make 80000 bytes against 8192 allowed. Whether a post or
        // the commit fails first does not matter, since both are inside the try.
        for (int i = 0; i < 20; ++i) {
            t.append();
            t.setValue("PRID", 1);
            t.setValue("Beschreibung", QString(4000, QChar('a' + i)));
            t.post();
        }
        tx.commit();
        QFAIL("80 KB were written beyond an 8 KB limit");
    } catch (const DbError& e) {
        // By now the transaction has been unwound, and the dataset is brought back to the same
        // point, which the row count and the Browse state below confirm.
        t.restore(checkpoint);
        QCOMPARE(e.kind(), DbError::Kind::Full);
        QVERIFY2(e.message().contains("Der Datenträger ist voll, oder die zulässige Dateigröße ist erreicht. Es "
                                      "wurde nichts gespeichert."),
                 qPrintable(e.message()));
        // SQLite's own English message for this case speaks of the disk and must not reach the
        // user beside the German sentence.
        QVERIFY2(!e.message().contains("disk"), qPrintable(e.message()));
    }
    // The guard is released and the limit lifted here by hand, because the last part of the test
    // needs to write again before the function ends.
    lift.dismiss();
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(t.recordCount(), before);
    QCOMPARE(t.state(), Dataset::State::Browse);
    // The interrupted writes must leave the file itself intact, not just the expected number of
    // rows in it.
    QCOMPARE(m_dm->ADOConnection1.selectValue("PRAGMA integrity_check"), QVariant("ok"));
    QCOMPARE(m_dm->ADOConnection1.selectValue("SELECT count(*) FROM PRZeiten"), QVariant(before));
    // With room again the same writes go through.
    t.append();
    t.setValue("PRID", 1);
    t.setValue("Beschreibung", QString(4000, 'z'));
    t.post();
    QCOMPARE(t.recordCount(), before + 1);
}

void TestData::concurrentPostsOfOneRow()
{
    // Two workstations edit the same project; the first saves and has not
    // committed yet when the second saves. The second waits for it, then
    // gets the conflict, and the first one's change stays.
    Database& db = m_dm->ADOConnection1;
    Dataset& p = m_dm->Projekte;
    p.setSql({"Select * from Projects where Nr=1"});
    p.open();
    // Both workstations start their edit from the same stored row: this one here, the other before
    // it sets its flag.
    p.edit();
    p.setValue("Bezeichnung", "von hier");

    // Two handovers: editing says the second workstation has read the row and typed its value,
    // posting says the first has written but not yet committed.
    std::atomic<bool> editing{false}, posting{false};
    // Carries the second thread's error out to the checks. It stays empty when that post went
    // through, which is the failure tested for below, and is read only after join().
    std::optional<DbError> outcome;
    // The second workstation's connection, while it exists, for its count of waits.
    std::mutex secondLock;
    const Database* secondDb = nullptr;
    std::thread second([&] {
        try {
            Database other("second");
            other.open(m_file);
            {
                const std::lock_guard<std::mutex> guard(secondLock);
                secondDb = &other;
            }
            // Declared after the connection and therefore run before that is destroyed, so the
            // main thread cannot ask a connection that no longer exists for its waits.
            const auto forget = qScopeGuard([&] {
                const std::lock_guard<std::mutex> guard(secondLock);
                secondDb = nullptr;
            });
            Dataset q(other, "q");
            q.setSql({"Select * from Projects where Nr=1"});
            q.open();
            q.edit();
            q.setValue("Bezeichnung", "von dort");
            // Set after the row has been read. If the first post ran earlier, the second edit
            // would start from the new value and there would be no conflict.
            editing = true;
            while (!posting)
                std::this_thread::yield();
            q.post();
        } catch (const DbError& e) {
            outcome = e;
        }
        // Set once more for the case that the thread failed before it got this far, so that the
        // loop below ends.
        editing = true;
    });
    while (!editing)
        std::this_thread::yield();
    // An explicit transaction around the post keeps the change uncommitted, and thereby the lock
    // held, until the second post has run into it.
    db.begin();
    p.post();
    posting = true;
    // Commits once the second workstation has run into the lock: on a file
    // its count of waits says so; on a server it waits for the row, which
    // the server shows.
    waitUntil([&] {
        // Counts lock requests that are not granted and whose blockers include this very session,
        // so waits among others on the same server do not end the loop early.
        if (db.isServer())
            return db.selectValue("SELECT count(*) FROM pg_locks WHERE NOT granted "
                                  "AND pg_backend_pid() = ANY(pg_blocking_pids(pid))")
                       .toInt() > 0;
        const std::lock_guard<std::mutex> guard(secondLock);
        return secondDb && secondDb->waits() > 0;
    });
    // Only now can the second post go on. It finds the row changed since its edit began and has to
    // report the conflict.
    db.commit();
    second.join();
    QVERIFY2(outcome.has_value(), "the second post overwrote the first");
    QCOMPARE(outcome->kind(), DbError::Kind::Conflict);
    QVERIFY(outcome->message().contains("anderen Arbeitsplatz"));
    QCOMPARE(db.selectValue("SELECT Bezeichnung FROM Projects WHERE Nr = 1"), QVariant("von hier"));
}

void TestData::connectionLostDuringWork_data()
{
    QTest::addColumn<bool>("beforeCommit");
    // Two moments to break off: after the record has been written but before the total, and after
    // both but before COMMIT.
    QTest::newRow("between record and totals") << false;
    QTest::newRow("at commit") << true;
}

void TestData::connectionLostDuringWork()
{
    if (!test::onServer())
        QSKIP("a file database has no connection to lose");
    QFETCH(bool, beforeCommit);
    Database& db = m_dm->ADOConnection1;
    // A session of its own that carries out the cut and survives it, since the cut leaves out the
    // session it comes from. It also reads what is really stored afterwards.
    Database admin("admin");
    admin.open(m_file);
    const QVariant records = admin.selectValue("SELECT count(*) FROM PRZeiten");
    const QVariant total = admin.selectValue("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 1");
    // As a server restart does: the other sessions end, and are gone.
    const auto cutOff = [&] {
        admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                   "AND pid <> pg_backend_pid()");
        // pg_terminate_backend() only sends a signal and does not wait, so the test asks until the
        // sessions are gone. Otherwise the next statement could still reach a connection about to
        // end.
        QTRY_COMPARE(admin
                         .selectValue("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND pid <> pg_backend_pid()")
                         .toInt(),
                     0);
    };

    // A time record and its task's total, written together.
    Dataset& t = m_dm->Time;
    t.setSql({"Select * From PRZeiten where PRID=1"});
    t.open();
    const Dataset::Checkpoint checkpoint = t.checkpoint();
    try {
        Transaction tx(db);
        t.append();
        t.setValue("PRID", 1);
        t.setValue("AID", 1);
        t.setValue("Aufwand", 0.5);
        t.post();
        if (!beforeCommit)
            cutOff();
        // In the first case the connection is already gone here. This statement must not go out on
        // a new connection, because the record was lost with the old transaction and the total
        // would be written without it.
        db.exec("update Aufgaben set AGesamtZeit=? where Anr=1",
                {db.selectValue("Select SUM(Aufwand) as summeaufwand from PRZeiten where AID=1")});
        if (beforeCommit)
            cutOff();
        tx.commit();
        QFAIL("a write on a connection that was cut off reported success");
    } catch (const DbError& e) {
        // The appended record was rolled back on the server, so the dataset has to drop it as well
        // before it can be used further.
        t.restore(checkpoint);
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        // Two wordings are accepted, since the break can show at a statement or at the commit.
        QVERIFY2(e.message().contains("abgebrochen") || e.message().contains("brach beim Speichern ab"),
                 qPrintable(e.message()));
    }
    // After the loss the Database no longer counts as being in a transaction. Only then may it
    // connect again for the next command.
    QVERIFY(!db.inTransaction());
    // Nothing half-written.
    QCOMPARE(admin.selectValue("SELECT count(*) FROM PRZeiten"), records);
    QCOMPARE(admin.selectValue("SELECT AGesamtZeit FROM Aufgaben WHERE Anr = 1"), total);

    // The next command connects again and works.
    cutOff();
    // A read outside a transaction may be repeated on a new connection, as nothing that belongs to
    // it was lost.
    QCOMPARE(db.selectValue("SELECT count(*) FROM PRZeiten"), records);
    // A write outside a transaction on a connection the server has closed
    // meanwhile (a restart) never left the workstation: it goes out on a
    // new connection instead of failing once.
    cutOff();
    // One row changed, reported to the caller as if nothing had happened in between.
    QCOMPARE(db.exec("UPDATE Projects SET Status = 'x' WHERE Nr = 1"), 1);
    QCOMPARE(admin.selectValue("SELECT Status FROM Projects WHERE Nr = 1"), QVariant("x"));
    // A transaction begins on a new connection when the old one broke off
    // while nobody used it.
    QCOMPARE(db.selectValue("SELECT count(*) FROM PRZeiten"), records);
    cutOff();
    t.append();
    t.setValue("PRID", 1);
    t.setValue("Aufwand", 0.25);
    // The dataset was opened before the cuts, yet it can still append and post: its rows do not
    // depend on the old connection. The count below rises by exactly one, so the record was not
    // sent twice.
    t.post();
    QCOMPARE(admin.selectValue("SELECT count(*) FROM PRZeiten").toInt(), records.toInt() + 1);
}

void TestData::connectionFileFaults_data()
{
    // The names in braces are replaced in the test by the server's real values, and {silent} by
    // the port of a listener that does not answer.
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");
    const QString others = "host = {host}\nport = {port}\nuser = {user}\n";
    const int file = int(DbError::Kind::NotADatabase);
    const int connection = int(DbError::Kind::Connection);
    QTest::newRow("line without =") << "dbname {dbname}\n" + others << file
                                    << "in Zeile 1 ist nicht zu verstehen: erwartet wird „Name = Wert“";
    QTest::newRow("password") << "# Server\ndbname = {dbname}\n" + others + "password = geheim\n"
                              << file
                              << "in Zeile 6 nennt ein Passwort („password“). Passwörter gehören nicht in den "
                                 "gemeinsamen Ordner";
    QTest::newRow("password file") << "dbname = {dbname}\n" + others + "passfile = /tmp/pw\n"
                                   << file << "nennt eine Passwortdatei („passfile“)";
    QTest::newRow("unknown keyword") << "dbname = {dbname}\n" + others + "options = -c search_path=public\n"
                                     << file << "in Zeile 5 nennt die unbekannte Angabe „options“";
    QTest::newRow("keyword twice") << "dbname = {dbname}\n" + others + "dbname = andere\n"
                                   << file << "nennt „dbname“ ein zweites Mal";
    QTest::newRow("no database") << others << file << "nennt keine Datenbank (dbname = …)";
    // The password is looked up for the host, but would go where hostaddr
    // (or a socket folder) points.
    QTest::newRow("hostaddr") << "dbname = {dbname}\nhost = {host}\nhostaddr = 127.0.0.2\nport = {port}\n"
                              << file << "in Zeile 3 nennt „hostaddr“";
    // The second entry of a list of servers. Each entry has to be looked at, not just the
    // beginning of the value.
    QTest::newRow("socket folder as host") << "dbname = {dbname}\nhost = localhost,/tmp/fremd\nport = {port}\n"
                                           << file << "in Zeile 2 nennt als Server den Ordner „/tmp/fremd“";
    QTest::newRow("bad sslmode") << "dbname = {dbname}\n" + others + "sslmode = sicher\n"
                                 << file << "in Zeile 5 nennt für „sslmode“ den Wert „sicher“";
    // The prefix makes the test write the rest in Latin-1, where ü is a single byte that is not
    // valid UTF-8.
    QTest::newRow("not UTF-8") << "latin1:dbname = Büro\n" + others << file << "ist keine Textdatei (UTF-8)";
    QTest::newRow("nothing listens") << "dbname = {dbname}\nhost = {host}\nport = 1\nuser = {user}\n"
                                     << connection << "ist nicht zu erreichen";
    QTest::newRow("server silent") << "dbname = {dbname}\nhost = 127.0.0.1\nport = {silent}\nuser = {user}\n"
                                      "connect_timeout = 2\n"
                                   << connection << "ist nicht zu erreichen: der Server antwortet nicht";
    // However the file sets the timeout, the wait has an end.
    QTest::newRow("two silent servers, no timeout")
        << "dbname = {dbname}\nhost = 127.0.0.1,127.0.0.1\nport = {silent}\nuser = {user}\nconnect_timeout = 0\n"
        << connection << "der Server antwortet nicht";
    // As an editor on Windows writes it, with remarks beside the values.
    QTest::newRow("byte-order mark, comments") << "\xEF\xBB\xBF# Server\r\ndbname = {dbname}  # die Datenbank\r\n"
                                                  "host = {host}\t# der Server\r\nport = {port}\r\nuser = {user}\r\n"
                                               << -1 << "";
    // The next server is tried after the first one's timeout.
    QTest::newRow("second of two servers") << "dbname = {dbname}\nhost = 127.0.0.1,{host}\nport = {silent},{port}\n"
                                              "user = {user}\nconnect_timeout = 2\n"
                                           << -1 << "";
    // The ending .invalid is reserved for names that do not exist, so the lookup fails wherever
    // the test runs.
    QTest::newRow("host unknown") << "dbname = {dbname}\nhost = velmora-server.invalid\nport = {port}\n"
                                     "user = {user}\n"
                                  << connection << "ist nicht zu erreichen";
    // The server is reached but lacks the database, so the kind is Missing, as for a file that is
    // not there, and not Connection.
    QTest::newRow("no such database") << "dbname = {dbname}_fehlt\n" + others << int(DbError::Kind::Missing)
                                      << "gibt es auf dem Server nicht";
    QTest::newRow("no such user") << "dbname = {dbname}\nhost = {host}\nport = {port}\nuser = velmora_niemand\n"
                                  << connection << "abgelehnt";
}

void TestData::connectionFileFaults()
{
    QFETCH(QString, content);
    QFETCH(int, kind);
    QFETCH(QString, words);
    // A file that cannot be taken is refused before any server is asked.
    // (kind -1: the file is fine.)
    if (!test::onServer() && kind != int(DbError::Kind::NotADatabase))
        QSKIP("needs a server to ask");
    // Without a server, fixed values only fill the placeholders. The rows left in that case are
    // refused on reading, before a connection is tried.
    const ServerConfig server =
        test::onServer() ? ServerConfig::readFile(ServerConfig::filePathIn(m_env->path()))
                         : ServerConfig::fromConnectionString("dbname=velmora host=localhost port=5432 user=velmora");
    for (const QString keyword : {"dbname", "host", "port", "user"})
        content.replace("{" + keyword + "}", server.value(keyword));
    // A server that takes the connection and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(silent >= 0);
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in address{};
    // The port stays 0, with which bind() picks a free one. getsockname() below tells which it
    // was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept(), but the system completes the TCP connection for the waiting queue.
    // The client therefore gets through and then waits for an answer that does not come, unlike
    // with a closed port, which refuses at once.
    QCOMPARE(::listen(silent, 4), 0);
    QCOMPARE(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    content.replace("{silent}", QString::number(ntohs(address.sin_port)));
    const QString folder = m_env->filePath("server");
    QDir().mkpath(folder);
    QFile conf(ServerConfig::filePathIn(folder));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The 7 is the length of the "latin1:" prefix, which is not to be part of the file.
    conf.write(content.startsWith("latin1:") ? content.mid(7).toLatin1() : content.toUtf8());
    conf.close();

    // While it waits for a server, the program keeps its windows painted.
    int waited = 0;
    // The hook belongs to the class and refers to a local variable here, so the guard has to take
    // it out before that variable goes out of scope, on every way out of the function.
    PgBackend::setWaitHook([&waited] { ++waited; });
    const auto removeHook = qScopeGuard([] { PgBackend::setWaitHook({}); });
    Database db("faulty");
    // Rows with a good file end here. The one with two servers shows that a silent first server
    // only costs its timeout.
    if (kind == -1) {
        db.open(folder + "/VelmoraData.mdb");
        QVERIFY(db.isOpen());
        return;
    }
    try {
        db.open(folder + "/VelmoraData.mdb");
        QFAIL("a faulty connection file was taken");
    } catch (const DbError& e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        // The wait ends with the file's connect timeout.
        if (QByteArray(QTest::currentDataTag()) == "server silent")
            QVERIFY2(e.message().contains("keine Antwort nach 2 Sekunden"), qPrintable(e.message()));
        // Rows with a silent listener must have called the hook at least once, which shows that
        // the program keeps control while it waits.
        if (QByteArray(QTest::currentDataTag()).contains("silent"))
            QVERIFY(waited > 0);
        // libpq's lines become sentences, each with its full stop.
        QVERIFY2(!e.message().contains(QRegularExpression("[a-z] (Läuft|Is the server)")), qPrintable(e.message()));
    }
    QVERIFY(!db.isOpen());
    // A refused connection file must not make the program fall back on a new, empty file database
    // in the same folder.
    QVERIFY(!QFile::exists(folder + "/VelmoraData.mdb"));
}

// What a connection file says, read without asking a server: a file
// without a server, or with an empty one in its list, would send the
// password to whatever listens in the local socket folder.
void TestData::connectionFileText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("keyword");
    // For a good file this is the expected value of the keyword. For a refused one it is a part of
    // the message, and the keyword stays unused.
    QTest::addColumn<QString>("value"); // or the refusal's words
    QTest::addColumn<bool>("refused");
    // Neither the three bytes at the beginning nor the carriage returns may become part of a name
    // or value. With the mark left on, the first line would not be recognised as host.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFhost = db.buero.local\r\ndbname = velmora\r\n")
                                     << "host"
                                     << "db.buero.local" << false;
    QTest::newRow("comment after a value")
        << QByteArray("host = db.buero.local # der Server\ndbname = velmora\n") << "host"
        << "db.buero.local" << false;
    QTest::newRow("comment after a tab") << QByteArray("host = db\ndbname = velmora\t#Datenbank\n") << "dbname"
                                         << "velmora" << false;
    // A # opens a remark only after a blank or tab, as in the rows before. Here it belongs to the
    // database's name, and cutting there would name a different database.
    QTest::newRow("# inside a word") << QByteArray("host = db\ndbname = buero#2\n") << "dbname"
                                     << "buero#2" << false;
    // The list comes back as it was written, with its blank.
    QTest::newRow("list of servers") << QByteArray("host = db1, db2\ndbname = velmora\n") << "host"
                                     << "db1, db2" << false;
    QTest::newRow("no host") << QByteArray("dbname = velmora\nport = 5432\n") << ""
                             << "nennt keinen Server (host = …)" << true;
    // A service entry could bring a host from elsewhere, but the file itself does not name one and
    // is refused all the same.
    QTest::newRow("service, no host") << QByteArray("service = buero\n") << ""
                                      << "nennt keinen Server (host = …)" << true;
    QTest::newRow("host empty") << QByteArray("dbname = velmora\nhost =\n") << ""
                                << "in Zeile 2 nennt keinen Server: „host“ ist leer" << true;
    // Nothing is left once the remark is taken off, so this has to count as an empty host and not
    // as a server called "# kommt noch".
    QTest::newRow("host only a comment") << QByteArray("dbname = velmora\nhost = # kommt noch\n") << ""
                                         << "in Zeile 2 nennt keinen Server" << true;
    QTest::newRow("empty entry at the end")
        << QByteArray("dbname = velmora\nhost = 127.0.0.3,\n") << ""
        << "in Zeile 2 nennt in der Liste der Server („host“) einen leeren Eintrag" << true;
    QTest::newRow("empty entry in between") << QByteArray("# Server\n\nhost = a, ,b\ndbname = velmora\n") << ""
                                            << "in Zeile 3 nennt in der Liste der Server" << true;
    QTest::newRow("empty entry first") << QByteArray("host = ,db\ndbname = velmora\n") << ""
                                       << "in Zeile 1 nennt in der Liste der Server" << true;
}

void TestData::connectionFileText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, keyword);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    const QString path = m_env->filePath("VelmoraServer.conf");
    QFile conf(path);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(content);
    conf.close();
    try {
        const ServerConfig config = ServerConfig::readFile(path);
        // Stops the test when a file that should be refused was read. In the other direction, the
        // handler fails for a good file that was refused.
        QVERIFY2(!refused, "a faulty connection file was taken");
        QCOMPARE(config.value(keyword), value);
    } catch (const DbError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.kind(), DbError::Kind::NotADatabase);
        QVERIFY2(e.message().contains(value), qPrintable(e.message()));
        // The message has to give the full path in the system's notation, so that the user knows
        // which file to correct.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
}

void TestData::passwordRefused()
{
    if (!test::onServer())
        QSKIP("a file database asks for no password");
    // A role of its own that signs in with a password over the network.
    Database& db = m_dm->ADOConnection1;
    // Roles belong to the whole server and not to one database, so the process number keeps test
    // runs at the same time from using the same name.
    const QString role = QString("velmora_pw_%1").arg(QCoreApplication::applicationPid());
    VERIFY_SQL(db, "CREATE ROLE " + role + " LOGIN PASSWORD 'richtig'");
    VERIFY_SQL(db,
               "GRANT CONNECT ON DATABASE " + db.selectValue("SELECT current_database()").toString() + " TO " + role);
    // The role would outlast the test's database. Its rights have to go first, because PostgreSQL
    // does not drop a role that still holds any. Errors are caught here, since an exception
    // leaving the guard would end the program.
    const auto dropRole = qScopeGuard([&] {
        try {
            db.exec("DROP OWNED BY " + role);
            db.exec("DROP ROLE IF EXISTS " + role);
        } catch (const DbError& e) {
            qWarning("%s", e.what());
        }
    });
    const ServerConfig server = ServerConfig::readFile(ServerConfig::filePathIn(m_env->path()));
    const QString folder = m_env->filePath("anmeldung");
    QDir().mkpath(folder);
    // An empty host or one beginning with a slash means a local socket, for which servers often
    // ask no password. The test needs the network way in.
    const QString host =
        server.value("host").isEmpty() || server.value("host").startsWith('/') ? "localhost" : server.value("host");
    ServerConfig::fromConnectionString(
        QString("dbname=%1 host=%2 port=%3 user=%4").arg(server.value("dbname"), host, server.value("port"), role))
        .writeFile(ServerConfig::filePathIn(folder));
    const QString file = folder + "/VelmoraData.mdb";

    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    const QByteArray savedFile = qgetenv("PGPASSFILE");
    // The environment belongs to the whole process, and the other connections of this and later
    // tests sign in with it.
    const auto restore = qScopeGuard([&] {
        qputenv("PGPASSWORD", savedPassword);
        if (savedFile.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", savedFile);
    });
    // A path where no file is, so that an entry in the password file of whoever runs the test
    // cannot sign the role in.
    qputenv("PGPASSFILE", m_env->filePath("keine-pgpass").toUtf8());

    Database user("user");
    // First the right password: only if the role can sign in at all do the refusals below say
    // something about the password.
    qputenv("PGPASSWORD", "richtig");
    try {
        user.open(file);
    } catch (const DbError& e) {
        QSKIP(qPrintable("the test server lets this role not sign in with a password: " + e.message()));
    }
    user.close();

    qputenv("PGPASSWORD", "falsch");
    try {
        user.open(file);
        // If the wrong password works as well, the server does not check it, and there is nothing
        // to test.
        QSKIP("the test server signs in without asking for a password");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains("abgelehnt: der Benutzername oder das Passwort stimmt nicht"),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains("~/.pgpass"), qPrintable(e.message()));
    }
    // Now no password is to be found, neither here nor in a file, which needs another message than
    // a wrong one.
    qunsetenv("PGPASSWORD");
    try {
        user.open(file);
        QFAIL("signed in without a password");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains("verlangt für die Datenbank"), qPrintable(e.message()));
        QVERIFY2(e.message().contains("~/.pgpass"), qPrintable(e.message()));
    }
    QVERIFY(!user.isOpen());

    // The right password in a file others may read: libpq passes it over,
    // and the message says why instead of "none is stored".
    const QString open = m_env->filePath("offene-pgpass");
    QFile pgpass(open);
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    // The first three fields match any host, port and database, so only the role's name decides.
    pgpass.write("*:*:*:" + role.toUtf8() + ":richtig\n");
    pgpass.close();
    // libpq passes over a password file that group or others can access. The right password is in
    // it, so the sign-in fails because of the permissions alone.
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    qputenv("PGPASSFILE", open.toUtf8());
    try {
        user.open(file);
        QFAIL("signed in with a password file others can read");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("übergeht PostgreSQL, weil auch andere sie lesen können"),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains("chmod 600"), qPrintable(e.message()));
    }
}

// A workstation demands TLS with a verified server from its own settings;
// the shared connection file, which colleagues may write, cannot switch it
// off.
void TestData::userSettingsDemandTls()
{
    if (!test::onServer())
        QSKIP("a file database has no connection to protect");
    const ServerConfig server = ServerConfig::readFile(ServerConfig::filePathIn(m_env->path()));
    const QString folder = m_env->filePath("tls");
    QDir().mkpath(folder);
    QFile conf(ServerConfig::filePathIn(folder));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QString("dbname = %1\nhost = %2\nport = %3\nuser = %4\nsslmode = disable\n")
                   .arg(server.value("dbname"), server.value("host").isEmpty() ? "localhost" : server.value("host"),
                        server.value("port"), server.value("user"))
                   .toUtf8());
    conf.close();
    Database db("tls");
    // This has to succeed, or the refusal further down could have some other cause than the user's
    // settings.
    db.open(folder + "/VelmoraData.mdb"); // the file alone connects without TLS
    db.close();

    {
        // In a block of its own, because QSettings writes its values out at the latest when it is
        // destroyed, and readFile() below is to find them.
        QSettings user(QSettings::UserScope, "Quillfen", "Velmora");
        user.setValue("Datenbankserver/sslmode", "verify-full");
        // The certificate file does not exist, so the verified connection cannot come about on any
        // test server, whether it offers TLS or not.
        user.setValue("Datenbankserver/sslrootcert", m_env->filePath("fehlt/root.crt"));
        user.setValue("Datenbankserver/channel_binding", "require");
    }
    const ServerConfig demanded = ServerConfig::readFile(ServerConfig::filePathIn(folder));
    const QString parameters = demanded.connectionString();
    // The user's value has to replace the one from the file and not stand beside it, so "disable"
    // may not occur at all.
    QVERIFY2(parameters.contains("sslmode='verify-full'") && !parameters.contains("disable"), qPrintable(parameters));
    QVERIFY(parameters.contains("channel_binding='require'"));
    try {
        db.open(folder + "/VelmoraData.mdb");
        QFAIL("signed in without the verified TLS the user demands");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains("die verschlüsselte Verbindung (TLS) kam nicht zustande"),
                 qPrintable(e.message()));
    }
    QVERIFY(!db.isOpen());
}

// The office works with a role of its own that may read and write the rows
// but cannot put a function or table into the schema, where another
// role's session (an administrator's) would run it; sessions outside
// Velmora find the system catalogue first.
void TestData::officeRoleKeepsToRows()
{
    if (!test::onServer())
        QSKIP("a file database has no roles");
    Database& db = m_dm->ADOConnection1;
    const QString role = QString("velmora_buero_%1").arg(QCoreApplication::applicationPid());
    VERIFY_SQL(db, "CREATE ROLE " + role + " LOGIN PASSWORD 'buero'");
    const ServerConfig admin = ServerConfig::fromConnectionString(m_env->createServerDatabaseName());
    // Declared before the guard, which uses it at the end of the test to remove the role's rights.
    Database adminDb("verwaltung");
    const auto dropRole = qScopeGuard([&] {
        try {
            if (adminDb.isOpen()) {
                // DROP OWNED reaches only the database it is run in, so it has to go through the
                // connection to this second database. The role itself can then be dropped from
                // anywhere on the server.
                adminDb.exec("DROP OWNED BY " + role);
                adminDb.close();
            }
            db.exec("DROP ROLE IF EXISTS " + role);
        } catch (const DbError& e) {
            qWarning("%s", e.what());
        }
    });
    // Given a role, this also grants it the rights the rest of the test relies on; no GRANT is
    // sent here.
    createServerDatabase(admin, role);
    const QString adminFolder = m_env->filePath("verwaltung");
    QDir().mkpath(adminFolder);
    admin.writeFile(ServerConfig::filePathIn(adminFolder));
    adminDb.open(adminFolder + "/VelmoraData.mdb");
    // Only the office signs in (and the database's owner, and the server's
    // administrators).
    QVERIFY(
        !adminDb.selectValue("SELECT has_database_privilege('public', current_database()::text, 'CONNECT')").toBool());
    // The pair of checks: everyone in general may not connect, this role may.
    QVERIFY(adminDb.selectValue("SELECT has_database_privilege(?::name, current_database()::text, 'CONNECT')", {role})
                .toBool());

    // The administrator's file with another user, so both sign in to the same database.
    ServerConfig office = admin;
    office.setValue("user", role);
    // As in passwordRefused(), a socket is replaced by localhost so that the role signs in with
    // its password.
    if (office.value("host").isEmpty() || office.value("host").startsWith('/'))
        office.setValue("host", "localhost");
    const QString folder = m_env->filePath("buero");
    QDir().mkpath(folder);
    office.writeFile(ServerConfig::filePathIn(folder));
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    const auto restore = qScopeGuard([&] { qputenv("PGPASSWORD", savedPassword); });
    // libpq reads this when it connects, so it has to be set before work.open() and put back
    // before the administrator connects again.
    qputenv("PGPASSWORD", "buero");
    Database work("buero");
    work.open(folder + "/VelmoraData.mdb");

    // Everything the program does with rows: keys, totals, now().
    {
        Transaction tx(work);
        work.exec("INSERT INTO Projects (Bezeichnung) VALUES ('Büro')");
        // Asked directly after the insert, because the next insert generates a key of its own.
        const QVariant project = work.selectValue("SELECT " + work.backend()->lastKeyExpression());
        work.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('fällig', ?, now() - 1)", {project});
        work.exec("INSERT INTO PRZeiten (PRID, Aufwand) VALUES (?, 0.5)", {project});
        work.exec("UPDATE Projects SET GesamtZeit = '12:00' WHERE Nr = ?", {project});
        tx.commit();
    }
    // The task was due a day ago. The row also shows that the role may call now() and not only use
    // the tables.
    QCOMPARE(work.selectValue("SELECT count(*) FROM Aufgaben WHERE awv <= now()").toInt(), 1);
    work.exec("DELETE FROM PRZeiten");

    // Nothing of its own in the schema.
    for (const QString sql : {"CREATE FUNCTION velmora.lower(text) RETURNS text LANGUAGE sql AS $$ SELECT 'x' $$",
                              "CREATE TABLE velmora.eigene (x integer)",
                              "CREATE OR REPLACE FUNCTION velmora.now() RETURNS double precision LANGUAGE sql "
                              "AS $$ SELECT 0::double precision $$"}) {
        try {
            // Three attempts: a function named like a system one, a table, and a replacement for
            // the schema's own now(). Each would affect other people's sessions.
            work.exec(sql);
            QFAIL(qPrintable("the office role may create in the schema: " + sql));
        } catch (const DbError& e) {
            // Missing rights are reported with the same kind as a write-protected file.
            QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
        }
    }

    // An administrator's session outside Velmora: the system's functions first.
    qputenv("PGPASSWORD", savedPassword);
    // Connects through libpq alone, so none of the program's session setup takes part and the path
    // is the one a foreign tool would get from this database.
    PGconn* conn = PQconnectdb(admin.connectionString().toUtf8().constData());
    const auto finish = qScopeGuard([conn] { PQfinish(conn); });
    QCOMPARE(PQstatus(conn), CONNECTION_OK);
    PGresult* r = PQexec(conn, "SELECT current_setting('search_path')");
    const QString path = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    QVERIFY2(path.startsWith("pg_catalog"), qPrintable(path));
}

// A server database that cannot hold German text is refused at once, with
// the statement that makes a suitable one.
void TestData::nonUtf8ServerDatabaseRefused()
{
    if (!test::onServer())
        QSKIP("a file database is always UTF-8");
    const ServerConfig config = ServerConfig::fromConnectionString(
        m_env->createServerDatabaseName("ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
    try {
        // The check has to come before the first table is made, which the empty table list at the
        // end confirms.
        createServerDatabase(config);
        QFAIL("tables were made in a database that is not UTF-8");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("nicht als UTF-8"), qPrintable(e.message()));
        QVERIFY2(e.message().contains("ENCODING 'UTF8' LOCALE 'C.UTF-8' TEMPLATE template0"), qPrintable(e.message()));
    }
    PgBackend server(config, 1000);
    QVERIFY(server.tableNames().isEmpty());
}

// A workstation that stops while it holds the write lock (frozen, its
// network gone) loses its transaction within seconds; another's save
// waits for that instead of failing.
void TestData::stuckWriterLosesLock()
{
    if (!test::onServer())
        QSKIP("a file database has no sessions on a server");
    Database stuck("stuck");
    stuck.open(m_file);
    Database& db = m_dm->ADOConnection1;
    // Held by pointer so that the test can end it at a chosen point, after the failed commit and
    // before the connection is used again.
    auto held = std::make_unique<Transaction>(stuck);
    // From here on this session does nothing, as a frozen workstation would, and its transaction
    // stays open with the write lock.
    stuck.exec("UPDATE Projects SET Status = 'hängt' WHERE Nr = 1");

    {
        // Waits until the server ends the idle transaction. That works only while the limit for an
        // idle transaction is shorter than the wait for a lock: hostileSessionDefaults_data()
        // expects 5 seconds against 8, which leaves 3 to spare.
        Transaction tx(db);
        db.exec("UPDATE Projects SET Status = 'gespeichert' WHERE Nr = 3");
        tx.commit();
    }
    QCOMPARE(db.selectValue("SELECT Status FROM Projects WHERE Nr = 3"), QVariant("gespeichert"));
    // The stuck one's change is gone, and it says so when it wakes.
    QVERIFY(db.selectValue("SELECT Status FROM Projects WHERE Nr = 1").isNull());
    try {
        // The server ended this session meanwhile. The commit must not be repeated on a new
        // connection, where it would have nothing to commit and would seem to succeed.
        held->commit();
        QFAIL("a transaction the server ended reported success");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
    }
    // Ends the failed transaction before the next statement, which may then open a new connection.
    held.reset();
    QCOMPARE(stuck.selectValue("SELECT Status FROM Projects WHERE Nr = 3"), QVariant("gespeichert"));
}

void TestData::strangerCannotDelaySave_data()
{
    QTest::addColumn<bool>("reads");
    QTest::newRow("role without rights") << false;
    QTest::newRow("role that may read the tables") << true;
}

// Another role of the server, one that may sign in to the database (made
// before sign-in was limited, or a reading role for a report tool), holds
// every lock it is allowed to take: no save waits for it, not even a moment.
// And once sign-in is limited, a role without rights cannot even sign in.
void TestData::strangerCannotDelaySave()
{
    if (!test::onServer())
        QSKIP("a file database has no roles");
    QFETCH(bool, reads);
    Database& db = m_dm->ADOConnection1;
    const QString role = QString("velmora_fremd_%1").arg(QCoreApplication::applicationPid());
    const QString database = db.selectValue("SELECT current_database()").toString();
    VERIFY_SQL(db, "CREATE ROLE " + role + " LOGIN PASSWORD 'fremd'");
    const auto dropRole = qScopeGuard([&] {
        try {
            db.exec("DROP OWNED BY " + role);
            db.exec("DROP ROLE IF EXISTS " + role);
        } catch (const DbError& e) {
            qWarning("%s", e.what());
        }
    });
    VERIFY_SQL(db, "GRANT CONNECT ON DATABASE " + database + " TO " + role);
    if (reads) {
        // Enough to read, but not to write. The locks tried below are expected to be refused to
        // this role just as to the one without rights.
        VERIFY_SQL(db, "GRANT USAGE ON SCHEMA " + pgSchemaName() + " TO " + role);
        VERIFY_SQL(db, "GRANT SELECT ON ALL TABLES IN SCHEMA " + pgSchemaName() + " TO " + role);
    }
    const ServerConfig server = ServerConfig::readFile(ServerConfig::filePathIn(m_env->path()));
    const QByteArray signIn = QString("host=%1 port=%2 dbname=%3 user=%4 password=fremd connect_timeout=5")
                                  .arg(server.value("host").isEmpty() ? "localhost" : server.value("host"),
                                       server.value("port"), database, role)
                                  .toUtf8();
    PGconn* stranger = PQconnectdb(signIn.constData());
    // Runs before the role is dropped, being declared later, so the stranger's session is closed
    // by then.
    const auto finish = qScopeGuard([&stranger] { PQfinish(stranger); });
    if (PQstatus(stranger) != CONNECTION_OK)
        QSKIP(qPrintable("the test server lets this role not sign in with a password: " +
                         QString::fromUtf8(PQerrorMessage(stranger))));
    // The SQLSTATE of a statement, "" when it went through.
    const auto run = [&stranger](const QString& sql) {
        // The state's text belongs to the result, so it is copied before PQclear(). On success the
        // field is null and the answer is empty.
        PGresult* r = PQexec(stranger, sql.toUtf8().constData());
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const QString result = state ? QString::fromLatin1(state) : QString();
        PQclear(r);
        return result;
    };
    // The lock of earlier versions, which any role could take, for as long
    // as its session lasts.
    QCOMPARE(run("SELECT pg_advisory_lock(7315070)"), QString());
    // One transaction for all that follows, so that every lock the role does get is still held
    // while the program saves. LOCK TABLE works only inside a transaction.
    QCOMPARE(run("BEGIN"), QString());
    const QString options = pgSchemaName() + ".Optionen";
    for (const QString mode : {"ACCESS EXCLUSIVE", "EXCLUSIVE", "SHARE ROW EXCLUSIVE", "SHARE",
                               "SHARE UPDATE EXCLUSIVE", "ROW EXCLUSIVE", "ROW SHARE"}) {
        // A refused statement spoils the whole transaction for PostgreSQL. Going back to the
        // savepoint lets the next mode be tried without giving up locks already held.
        run("SAVEPOINT versuch");
        // 42501 is the SQLSTATE for insufficient privilege. With NOWAIT, a role that did have the
        // right would not hang here either. The mode ACCESS SHARE is left out, as reading brings
        // it.
        QCOMPARE(run("LOCK TABLE " + options + " IN " + mode + " MODE NOWAIT"), QString("42501"));
        run("ROLLBACK TO SAVEPOINT versuch");
    }
    for (const QString rowLock : {"FOR UPDATE", "FOR NO KEY UPDATE", "FOR SHARE", "FOR KEY SHARE"}) {
        run("SAVEPOINT versuch");
        QCOMPARE(run("SELECT * FROM " + options + " " + rowLock), QString("42501"));
        run("ROLLBACK TO SAVEPOINT versuch");
    }
    // What a reading role may do, it keeps doing while the save runs.
    if (reads) {
        QCOMPARE(run("LOCK TABLE " + options + " IN ACCESS SHARE MODE"), QString());
        QCOMPARE(run("SELECT count(*) FROM " + pgSchemaName() + ".PRZeiten"), QString());
    }

    // If the save did wait for the stranger, it would give up after 0.3 seconds and return a
    // message instead of passing slowly.
    db.setBusyTimeout(300);
    const int waits = db.waits();
    const QVariant records = db.selectValue("SELECT count(*) FROM PRZeiten");
    QCOMPARE(saveRecord(db), QString());
    // Not even a short wait may have happened, which success alone would not show.
    QCOMPARE(db.waits(), waits);
    QCOMPARE(db.selectValue("SELECT count(*) FROM PRZeiten").toInt(), records.toInt() + 1);
    // Only now does the stranger end its transaction, so its locks lasted through the whole save.
    QCOMPARE(run("COMMIT"), QString());

    // The database was made with the sign-in limited: without the grant
    // above, the stranger cannot come in at all.
    VERIFY_SQL(db, "REVOKE CONNECT ON DATABASE " + database + " FROM " + role);
    PGconn* again = PQconnectdb(signIn.constData());
    // Copied before PQfinish(), which releases the connection and its message.
    const QString refusal = QString::fromUtf8(PQerrorMessage(again));
    const ConnStatusType status = PQstatus(again);
    PQfinish(again);
    QVERIFY2(status == CONNECTION_BAD, "a role without rights signed in to the database");
    // The server's message may come in English or German, depending on its settings.
    QVERIFY2(refusal.contains("permission denied for database") || refusal.contains("Zugriff verweigert"),
             qPrintable(refusal));
}

void TestData::hostileSessionDefaults_data()
{
    // Where the default is set (ALTER ROLE … IN DATABASE, or ALTER
    // DATABASE), the setting, the hostile default, what a Velmora session
    // has all the same.
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("kept");
    const QString role = "ROLE";
    const QString database = "DATABASE";
    QTest::newRow("read-only") << role << "default_transaction_read_only"
                               << "on"
                               << "off";
    // Several settings are tried at the database as well as at the role, since PostgreSQL takes
    // session defaults from both places.
    QTest::newRow("read-only, database") << database << "default_transaction_read_only"
                                         << "on"
                                         << "off";
    QTest::newRow("serializable") << role << "default_transaction_isolation"
                                  << "serializable"
                                  << "read committed";
    // The quotation marks belong to the SQL, because the value contains a blank.
    QTest::newRow("repeatable read, database") << database << "default_transaction_isolation"
                                               << "'repeatable read'"
                                               << "read committed";
    QTest::newRow("deferrable") << role << "default_transaction_deferrable"
                                << "on"
                                << "off";
    // With off, the server reports a commit before it is on disk, and a crash shortly afterwards
    // could lose a save the user was told about.
    QTest::newRow("commit not waited for") << role << "synchronous_commit"
                                           << "off"
                                           << "on";
    QTest::newRow("commit only local, database") << database << "synchronous_commit"
                                                 << "local"
                                                 << "on";
    // A session idle for a second would be ended. The expected 0 switches this limit off, so a
    // program left open keeps its connection.
    QTest::newRow("idle session ended") << role << "idle_session_timeout"
                                        << "'1s'"
                                        << "0";
    // Without this limit a frozen workstation would keep the write lock. Its 5 seconds have to
    // stay below the 8 of lock_timeout, on which stuckWriterLosesLock() depends.
    QTest::newRow("idle transaction kept") << role << "idle_in_transaction_session_timeout"
                                           << "0"
                                           << "5s";
    QTest::newRow("statements without end") << database << "statement_timeout"
                                            << "0"
                                            << "2min";
    QTest::newRow("locks waited for without end") << role << "lock_timeout"
                                                  << "0"
                                                  << "8s";
    // pg_temp is named at the end on purpose: PostgreSQL searches it before everything else for
    // tables when the path does not mention it.
    QTest::newRow("search path") << role << "search_path"
                                 << "public" << pgSchemaName() + ", pg_catalog, pg_temp";
    // Switched on, the server reads "x = NULL" as "x IS NULL", and the same statement would find
    // other rows.
    QTest::newRow("= NULL as IS NULL") << role << "transform_null_equals"
                                       << "on"
                                       << "off";
    QTest::newRow("backslashes in literals") << database << "standard_conforming_strings"
                                             << "off"
                                             << "on";
    // With 0 the server writes floating-point numbers with 15 digits, which does not give every
    // double back exactly. Comparing old values when posting needs the exact ones.
    QTest::newRow("floats rounded") << role << "extra_float_digits"
                                    << "0"
                                    << "3";
    QTest::newRow("bytes as escapes") << role << "bytea_output"
                                      << "escape"
                                      << "hex";
}

// A colleague who may change the defaults of the office role (or of the
// database) cannot make saving fail or weaken it: every Velmora session,
// the program's own and its listening one, sets what it relies on.
void TestData::hostileSessionDefaults()
{
    if (!test::onServer())
        QSKIP("a file database has no session defaults");
    QFETCH(QString, scope);
    QFETCH(QString, setting);
    QFETCH(QString, hostile);
    QFETCH(QString, kept);
    Database& admin = m_dm->ADOConnection1;
    // Quoted by the server, since the name is put into the ALTER statement as an identifier and
    // cannot be passed as a parameter.
    const QString database = admin.selectValue("SELECT quote_ident(current_database())").toString();
    // Only for this database: the other suites use the same server.
    VERIFY_SQL(admin, "ALTER " +
                          (scope == "ROLE" ? "ROLE CURRENT_USER IN DATABASE " + database : "DATABASE " + database) +
                          " SET " + setting + " = " + hostile);
    {
        // The default is there for any other session.
        PGconn* plain =
            PQconnectdb(static_cast<PgBackend*>(admin.backend())->config().connectionString().toUtf8().constData());
        // Asked on a connection opened after the ALTER, because such defaults apply to new
        // sessions only. If this one did not show the changed value, the checks below would prove
        // nothing.
        PGresult* r = PQexec(plain, ("SELECT current_setting('" + setting + "')").toUtf8().constData());
        const QString plainValue = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQfinish(plain);
        QVERIFY2(plainValue != kept, qPrintable(plainValue));
    }

    // Opened after the change as well, so it starts with the unwanted default and has to set its
    // own value.
    Database db("feindlich");
    try {
        db.open(m_file);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(db.selectValue("SELECT current_setting(?)", {setting}).toString(), kept);
    // The second kind of session the program opens. It comes as a bare libpq connection that the
    // caller has to close.
    PGconn* side = static_cast<PgBackend*>(db.backend())->openSideConnection();
    PGresult* r = PQexec(side, ("SELECT current_setting('" + setting + "')").toUtf8().constData());
    const QString sideValue = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(side);
    QCOMPARE(sideValue, kept);

    // A save: a record and its task's total, in one transaction, in read
    // committed; then a write on its own.
    const QVariant records = admin.selectValue("SELECT count(*) FROM PRZeiten");
    QString during;
    // An empty answer means saved. The second argument brings back the mode that held inside the
    // transaction, compared on the next line.
    QCOMPARE(saveRecord(db, &during), QString());
    QCOMPARE(during, QString("read committed, read-only off"));
    try {
        QCOMPARE(db.exec("UPDATE Projects SET Status = 'gespeichert' WHERE Nr = 1"), 1);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    // Counted through the other connection, which sees the record only if it was really committed.
    QCOMPARE(admin.selectValue("SELECT count(*) FROM PRZeiten").toInt(), records.toInt() + 1);
    QCOMPARE(admin.selectValue("SELECT Status FROM Projects WHERE Nr = 1"), QVariant("gespeichert"));
}

namespace {

// A relay between the program and the test server that cuts the
// connection once at a COMMIT: before it reaches the server, or after the
// server has answered but before the answer reaches the program.
class CommitCutter {
public:
    // BeforeCommit drops the message, so the server sees only a lost connection and rolls back.
    // AfterCommit passes it on and drops the answer, so the transaction is committed and the
    // program does not hear of it.
    enum class Cut { None, BeforeCommit, AfterCommit };

    // The socket listens on a free port before the constructor returns, so port() can be written
    // into a connection file at once and a client may connect without waiting for the thread.
    explicit CommitCutter(int serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the listener and the port are set, because the thread uses the
        // object's members right away.
        m_threads.emplace_back([this] { serve(); });
    }
    ~CommitCutter()
    {
        // The loops look at this flag at least every 50 milliseconds while idle, so joining does
        // not take long. The listener is closed only after the thread that polls it has ended.
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // Set by the test's thread and taken by a relay's thread, hence atomic. It works once: whoever
    // takes it puts None back.
    std::atomic<Cut> cut{Cut::None};

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The short timeout is what lets the loop notice m_stop even when nobody connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            // Each connection gets a thread of its own, so a program that connects again after the
            // cut is served like the first time. Only this thread touches m_relays, which
            // therefore needs no lock.
            if (client >= 0)
                m_relays.emplace_back([this, client] { relay(client); });
        }
        // Joined here, so that the destructor, by joining this thread, has waited for the relays
        // too.
        for (std::thread& t : m_relays)
            t.join();
    }
    void relay(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
        // Closing both sockets is the cut itself: whichever return is taken below, program and
        // server both see the connection end.
        const auto closeBoth = qScopeGuard([&] {
            ::close(client);
            ::close(server);
        });
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        char buffer[65536];
        while (!m_stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            // A closed connection is reported here as well. read() then returns 0 or an error, and
            // the relay ends.
            if (p[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                // The length of 7 takes in the zero byte that ends a query's text in the protocol,
                // so the word counts only at the end of a statement's text and not in the middle
                // of one.
                const bool commit = QByteArray::fromRawData(buffer, int(n)).contains(QByteArray("COMMIT\0", 7));
                // Reads and disarms in one step, so two relays cannot both cut, and the next
                // COMMIT passes.
                const Cut at = commit ? cut.exchange(Cut::None) : Cut::None;
                if (at == Cut::BeforeCommit)
                    return;
                if (::write(server, buffer, size_t(n)) != n)
                    return;
                if (at == Cut::AfterCommit) {
                    // Waits for the server's answer before closing, for at most five seconds. Its
                    // arrival shows that the server has dealt with the COMMIT; closing earlier
                    // would leave open what happened to it.
                    pollfd answer{server, POLLIN, 0};
                    if (::poll(&answer, 1, 5000) > 0)
                        (void)!::read(server, buffer, sizeof buffer);
                    return;
                }
            }
            if (p[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0 || ::write(client, buffer, size_t(n)) != n)
                    return;
            }
        }
    }

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Holds the single thread that runs serve(); m_relays holds those that serve() starts.
    std::vector<std::thread> m_threads;
    std::vector<std::thread> m_relays;
};

} // namespace

void TestData::lostCommitAnswer_data()
{
    // True for the case in which the server committed. It decides the place of the cut and what
    // the program has to say afterwards.
    QTest::addColumn<bool>("committed");
    QTest::newRow("answer lost after the commit") << true;
    QTest::newRow("connection lost before the commit") << false;
}

// When the connection breaks while COMMIT is on its way, the program finds
// out from the server whether it committed, and says one true thing: saved
// (so Save is not pressed again for a second record), or not saved.
void TestData::lostCommitAnswer()
{
    if (!test::onServer())
        QSKIP("a file database has no connection to lose");
    QFETCH(bool, committed);
    const ServerConfig server = ServerConfig::readFile(ServerConfig::filePathIn(m_env->path()));
    // Without a port in the file the server's standard port applies, and the relay needs a number.
    const int serverPort = server.value("port").isEmpty() ? 5432 : server.value("port").toInt();
    // Declared before the Database and so destroyed after it: the relay is still there when the
    // connection closes.
    CommitCutter cutter(serverPort);
    const QString folder = m_env->filePath("relay");
    QDir().mkpath(folder);
    QFile conf(ServerConfig::filePathIn(folder));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Both kinds of encryption are off because the relay has to recognise the COMMIT in the bytes
    // that pass through it.
    conf.write(QString("dbname = %1\nhost = 127.0.0.1\nport = %2\nuser = %3\nsslmode = disable\n"
                       "gssencmode = disable\n")
                   .arg(server.value("dbname"))
                   .arg(cutter.port())
                   .arg(server.value("user"))
                   .toUtf8());
    conf.close();
    Database db("relay");
    db.open(folder + "/VelmoraData.mdb");
    Database& admin = m_dm->ADOConnection1;
    const int before = admin.selectValue("SELECT count(*) FROM PRZeiten").toInt();

    // Set only after the connection is open and directly before the save, so that no COMMIT sent
    // while opening uses up the cut.
    cutter.cut = committed ? CommitCutter::Cut::AfterCommit : CommitCutter::Cut::BeforeCommit;
    bool saved = false;
    try {
        Transaction tx(db);
        db.exec("INSERT INTO PRZeiten (PRID, AID, Aufwand) VALUES (1, 1, 0.5)");
        // Both outcomes break the connection here. When the server did commit, the call has to
        // find that out and return normally; otherwise it throws.
        tx.commit();
        saved = true;
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains("wurde nicht gespeichert; Ihre Eingaben sind noch da"), qPrintable(e.message()));
        // The message may not leave the question open, since the server can be asked again in both
        // cases.
        QVERIFY2(!e.message().contains("Ob die Änderung"), qPrintable(e.message()));
    }
    // If the COMMIT had not been recognised, the save would have gone through undisturbed and the
    // row for the lost answer would pass without testing anything.
    QCOMPARE(cutter.cut.load(), CommitCutter::Cut::None); // the cut did happen
    QCOMPARE(saved, committed);
    // Counted past the relay: one more record or none, but not two, which a repeated save would
    // give.
    QCOMPARE(admin.selectValue("SELECT count(*) FROM PRZeiten").toInt(), before + (committed ? 1 : 0));
    QVERIFY(!db.inTransaction());
    // The same Database goes on through a new connection by way of the relay, which now lets
    // everything pass.
    QCOMPARE(db.selectValue("SELECT count(*) FROM PRZeiten").toInt(), before + (committed ? 1 : 0));
}

// Makes a main() with a QCoreApplication, which suffices because no test opens a window, and which
// also supplies the process number used in the role names.
QTEST_GUILESS_MAIN(TestData)
// A database made before the office's details existed gets their table once,
// at its next opening; what is saved there comes back unchanged. On a server
// an office role cannot add it, and can use it once the administrator has.
void TestData::officeTableAddedToOlderDatabase()
{
    Database& db = m_dm->ADOConnection1;
    // Brings the database into the state in which it lacks this table, so that the next opening
    // has something to add.
    db.exec("DROP TABLE Buero");
    db.close();
    db.open(m_file);
    QVERIFY(db.table("Buero"));
    QVERIFY(db.missingAdditions().isEmpty());
    // The table was added empty, and loading from it gives the same as a newly made OfficeDetails,
    // not an error.
    QCOMPARE(OfficeDetails::load(db), OfficeDetails());

    OfficeDetails d;
    d.name = "Ingenieurbüro Weiß & Söhne";
    d.address = QStringList{"Hauptstraße 5", "12345 Musterstadt"};
    d.phone = "0123 45678-9";
    d.email = "buero@example.org";
    d.taxNumber = "12/345/67890";
    // The length is given because the bytes contain a zero, at which the constructor would
    // otherwise stop. The comparison after reopening then shows that such bytes survive storage.
    d.logo = QByteArray("\x89PNG\r\n\x1a\n\0\x01\xff", 11);
    d.logoFormat = "png";
    d.save(db);
    db.close();
    db.open(m_file); // opened again: nothing is added twice
    QCOMPARE(OfficeDetails::load(db), d);
    d.name = "Büro Neu";
    // Emptied after a save that had a logo, so that an empty value has to replace the stored one
    // and not be passed over.
    d.logo.clear();
    d.logoFormat.clear();
    d.save(db);
    QCOMPARE(OfficeDetails::load(db), d);
    // Saving twice leaves one row: the second save replaces the first.
    QCOMPARE(db.selectValue("SELECT COUNT(*) FROM Buero").toInt(), 1);

    if (!test::onServer())
        return;
    const QString role = QString("velmora_kanzlei_%1").arg(QCoreApplication::applicationPid());
    VERIFY_SQL(db, "CREATE ROLE " + role + " LOGIN PASSWORD 'kanzlei'");
    const ServerConfig admin = ServerConfig::fromConnectionString(m_env->createServerDatabaseName());
    Database adminDb("verwaltung");
    const auto dropRole = qScopeGuard([&] {
        try {
            if (adminDb.isOpen()) {
                adminDb.exec("DROP OWNED BY " + role);
                adminDb.close();
            }
            db.exec("DROP ROLE IF EXISTS " + role);
        } catch (const DbError& e) {
            qWarning("%s", e.what());
        }
    });
    createServerDatabase(admin, role);
    const QString adminFolder = m_env->filePath("verwaltung");
    QDir().mkpath(adminFolder);
    admin.writeFile(ServerConfig::filePathIn(adminFolder));
    adminDb.open(adminFolder + "/VelmoraData.mdb");
    // The second database was just made with the table, so it is dropped here and the connection
    // closed. The table must not return before the office role has tried.
    adminDb.exec("DROP TABLE Buero"); // as made by an earlier version
    adminDb.close();

    ServerConfig office = admin;
    office.setValue("user", role);
    if (office.value("host").isEmpty() || office.value("host").startsWith('/'))
        office.setValue("host", "localhost");
    const QString folder = m_env->filePath("kanzlei");
    QDir().mkpath(folder);
    office.writeFile(ServerConfig::filePathIn(folder));
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    const auto restore = qScopeGuard([&] { qputenv("PGPASSWORD", savedPassword); });
    qputenv("PGPASSWORD", "kanzlei");
    {
        Database work("kanzlei");
        work.open(folder + "/VelmoraData.mdb");
        // The role may not create tables, but opening still works: what could not be added is
        // listed, and the details load as empty.
        QCOMPARE(work.missingAdditions(), QStringList{"Tabelle Buero"});
        QCOMPARE(OfficeDetails::load(work), OfficeDetails());
        try {
            // Reading without the table is tolerated, saving is not: it has to fail with a message
            // the user understands.
            d.save(work);
            QFAIL("saved into a missing table");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains("Büro"), qPrintable(e.message()));
        }
    }
    // Each open() signs in with the password the environment holds at that moment, so it is
    // switched before every change between the administrator and the office role.
    qputenv("PGPASSWORD", savedPassword);
    // Opening as administrator is all it takes to add the table.
    adminDb.open(adminFolder + "/VelmoraData.mdb");
    QVERIFY(adminDb.table("Buero"));
    qputenv("PGPASSWORD", "kanzlei");
    Database work("kanzlei");
    work.open(folder + "/VelmoraData.mdb");
    QVERIFY(work.missingAdditions().isEmpty());
    // The table came after the role had been given its rights, so they have to extend to it
    // without another GRANT in the test.
    d.save(work);
    QCOMPARE(OfficeDetails::load(work), d);
}

#include "test_data.moc"
