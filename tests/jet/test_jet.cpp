// Taking over an old office's Jet 4.0 database: every value of the sample
// files arrives exactly, what does not fit is listed and left out, and the
// old file keeps every byte whatever happens.

#include "admin/dblocation.h"
#include "admin/jettakeover.h"
#include "data/backup.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/serverdatabase.h"
#include "jet/jetfile.h"
#include "jet/jetimport.h"
#include "testsupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

QString fixture(const QString& name)
{
    return QDir(QStringLiteral(VELMORA_JET_FIXTURES)).filePath(name);
}

// SHA-256 of the file's content, read as a stream. A file that cannot be opened gives an empty
// array, which differs from any real digest.
QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The sample copied into `folder` as its VelmoraData.mdb (the shared file
// is never written).
QString copyFixture(const QString& name, const QString& folder, qint64 bytes = -1)
{
    // A negative `bytes` copies the whole sample; a count from 0 up keeps just that many bytes
    // from its start, which is how a cut file is made. Returns an empty path if either file cannot
    // be opened.
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
    QFile in(fixture(name));
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(bytes < 0 ? in.readAll() : in.read(bytes));
    return target;
}

// A copy of a sample with its bytes changed by `patch`, as `folder`'s
// VelmoraData.mdb.
QString patchedFixture(const QString& name, const QString& folder, const std::function<void(QByteArray&)>& patch)
{
    QFile in(fixture(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The sample is changed in memory, so `patch` may also shorten or lengthen it; the size
    // checked after writing is the one `patch` left.
    QByteArray bytes = in.readAll();
    patch(bytes);
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return target;
}

// Reads two bytes, low byte first: 34 12 gives 0x1234. The casts keep a byte above 0x7f from being
// sign-extended. `at` and `at + 1` must lie within the array.
quint16 u16(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The row around a stored text of a Jet 4 data page (the samples keep
// texts as plain UTF-16): where the entry of its variable-length offset
// table that ends the text sits, or -1.
qsizetype endOffsetOf(const QByteArray& file, const QString& text)
{
    const QByteArray stored(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const qsizetype at = file.indexOf(stored);
    if (at < 0)
        return -1;
    // Rounds down to the start of the 4096-byte page: a text at 10000 lies in the page at 8192.
    // The page's row count is at offset 12, followed from offset 14 by a two-byte start for each
    // row.
    const qsizetype page = at / 4096 * 4096;
    const int rows = u16(file, page + 12);
    int next = 4096;
    for (int r = 0; r < rows; ++r) {
        // The upper three bits of a row's entry are flags, so the mask leaves just the offset.
        // Rows are stored from the end of the page towards its front: row 0 ends at 4096, and each
        // later row ends where the one before it starts.
        const int start = u16(file, page + 14 + 2 * r) & 0x1fff;
        if (page + start <= at && at < page + next) {
            const qsizetype end = page + next - 1;
            // A row begins with its column count and ends with a bitmask of one bit per column,
            // rounded up to whole bytes: 9 columns take 2 bytes. The count of variable-length
            // columns sits right before the bitmask.
            const int bitmask = (u16(file, page + start) + 7) / 8;
            const int count = u16(file, end - bitmask - 1);
            for (int i = 0; i < count; ++i) {
                // The offsets run backwards from that count and are relative to the row's start.
                // Entry i is where text i begins and entry i + 1, two bytes lower, is where it
                // ends. With a one-byte bitmask and i = 0, the start is read at end - 4 and end -
                // 6 is returned.
                if (page + start + u16(file, end - bitmask - 3 - 2 * i) == at)
                    return end - bitmask - 3 - 2 * (i + 1);
            }
        }
        next = start;
    }
    return -1;
}

// Gives the last table the file defines a map of its pages that holds no
// bytes: the row the definition names for it begins where the row before
// it begins.
bool emptyPageMap(QByteArray& file)
{
    // Goes from the last whole page towards the front and stops before the first three pages. A
    // page whose first byte is 2 holds a table definition.
    for (qsizetype def = file.size() / 4096 * 4096 - 4096; def > 2 * 4096; def -= 4096) {
        if (file[def] != 2)
            continue;
        // Four bytes, low byte first, point to the map: the lowest byte is the row and the upper
        // three are the page. 0x00001201 means row 1 of page 18.
        const quint32 pageRow = u16(file, def + 55) | (quint32(u16(file, def + 57)) << 16);
        const qsizetype map = qsizetype(pageRow >> 8) * 4096;
        // The page needs two rows, because row 1 is made empty by means of row 0. A pointer
        // outside the file is passed over and the search goes on.
        if (map <= 0 || map >= file.size() || u16(file, map + 12) < 2)
            continue;
        // Copies the start of row 0 over the start of row 1. A row ends where the one before it
        // starts, so row 1 now begins and ends at the same offset and has a length of 0.
        file[map + 16] = file[map + 14];
        file[map + 17] = file[map + 15];
        file[def + 55] = 1; // the map is row 1 of its page
        return true;
    }
    return false;
}

// Replaces a stored text by another of the same length.
void replaceText(QByteArray& file, const QString& text, const QString& by)
{
    // Changes the first occurrence. The lengths must match because the row's offset table is not
    // adjusted; if they differ, or the text is not found, the file stays as it is.
    const QByteArray stored(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const qsizetype at = file.indexOf(stored);
    if (at >= 0 && by.size() == text.size())
        file.replace(at, stored.size(), QByteArray(reinterpret_cast<const char*>(by.utf16()), by.size() * 2));
}

// The header block's stream cipher, to give a copy a database password.
void rc4(QByteArray& data, qsizetype from, int length)
{
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    unsigned char s[256];
    // The state is built anew from the key on each call, so a second call over the same range
    // yields the same key stream and undoes the first. setPassword relies on this to open the
    // header and close it again.
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[from + n] = static_cast<char>(data[from + n] ^ s[(s[i] + s[j]) & 0xff]);
    }
}

// Gives a Jet 4 header the password `password`, as the engine keeps it:
// UTF-16, masked with the whole days of the file's creation date.
void setPassword(QByteArray& file, const QString& password)
{
    // Opens bytes 0x18 to 0x97, which cover both the password at 0x42 and the creation date at
    // 0x72. The date has to be read after this step, as it is stored enciphered too.
    rc4(file, 0x18, 128);
    double created = 0;
    std::memcpy(&created, file.constData() + 0x72, sizeof created);
    // The cast drops the time of day: 38000.75 becomes 38000, or 0x9470. Its four bytes 70 94 00
    // 00 are then repeated over the password field.
    const auto mask = static_cast<quint32>(static_cast<qint32>(created));
    // The field is 40 bytes, 20 UTF-16 units, and ends before the date at 0x72. A shorter password
    // is filled up with zeros, which are masked as well; a longer one is cut. With the mask above,
    // "G" (47 00) is stored as 37 94.
    for (int i = 0; i < 40; ++i) {
        const int unit = i / 2 < password.size() ? password.at(i / 2).unicode() : 0;
        const auto plain = static_cast<unsigned char>(i % 2 ? unit >> 8 : unit & 0xff);
        file[0x42 + i] = static_cast<char>(plain ^ static_cast<unsigned char>(mask >> (8 * (i % 4))));
    }
    rc4(file, 0x18, 128);
}

// Hidden entries are included so that a takeover's leftover working folder, whose name starts with
// a dot, shows up. Sorting by name lets two listings be compared directly.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Where a takeover puts its database: a file, or the test server.
jet::Result takeOver(TestEnvironment& env, const jet::Analysis& analysis, const QString& folder,
                     const jet::Progress& progress = {})
{
    // On the server the steps of the takeover are made one by one: the new database is filled, the
    // connection file is written into the folder, and the old file is set aside last. The kept
    // file's name is filled in here, so callers can use the result the same way for both
    // destinations.
    if (!onServer())
        return jet::takeOverToFile(analysis, folder, progress);
    const ServerConfig server = ServerConfig::fromConnectionString(env.createServerDatabaseName());
    jet::Result r = jet::takeOverToServer(analysis, folder, server, QString(), progress);
    server.writeFile(ServerConfig::filePathIn(folder));
    r.keptFile = jet::setOldFileAside(analysis.file, folder);
    return r;
}

// Has to agree with the choice in takeOver(), because the analysis judges rows by what the
// destination can store: a NUL in a text is a problem for the server and none for a file.
jet::Destination destination()
{
    return onServer() ? jet::Destination::Server : jet::Destination::File;
}

// The command line program is expected in the same folder as this test.
QString velmoraDb()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmora-db"));
}

} // namespace

// Checks the takeover from Jet 4.0 through the library, the command line program and the dialogs.
// Each test works on copies in a TestEnvironment of its own, so no test depends on files of
// another. The same tests run against files or the test server, as onServer() tells; those that
// concern just the file side skip themselves on the server.
class TestJet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One sample stands for the whole set. A skip in initTestCase skips the other tests as
        // well, so a machine without the samples reports no failures.
        if (!QFile::exists(fixture(QStringLiteral("edge.mdb"))))
            QSKIP("Die Jet-Beispieldateien fehlen (VELMORA_JET_FIXTURES).");
    }

    void everyValueArrives_data();
    void everyValueArrives();
    void volumeCountsAndEfforts();
    void lockFile_data();
    void lockFile();
    void oldFileUntouchedOnCancelAndFailure();
    void oldFileUntouchedAfterKill();
    void damagedFile_data();
    void damagedFile();
    void commandLineStopsOnRowsThatDoNotFit();
    void nulInTexts();
    void messagesInGerman();
    void olderFormat();
    void password();
    void progressTitleFits();
    void startAsksFirst_data();
    void startAsksFirst();
    void folderCommandTakesOverFirst_data();
    void folderCommandTakesOverFirst();
};

void TestJet::everyValueArrives_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("edge") << QStringLiteral("edge");
    QTest::newRow("odd") << QStringLiteral("odd");
}

// Every row of the manifest, value for value, in the new database; the
// task of a missing project is listed and left out.
void TestJet::everyValueArrives()
{
    QFETCH(QString, sample);
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(sample + QStringLiteral(".mdb"), folder);
    // Taken before the takeover, which sets the old file aside under another name; the kept file
    // has to match it byte for byte.
    const QByteArray before = hashOf(jetFile);

    const jet::Analysis analysis = jet::analyseJetFile(jetFile, {}, destination());
    // The two samples differ in what the analysis must report: "edge" fits completely, while "odd"
    // has one task of a project that does not exist. Its additional column and table are mentioned
    // as notes and do not count as problems.
    const bool odd = sample == QLatin1String("odd");
    QCOMPARE(analysis.problems.size(), odd ? 1 : 0);
    if (odd) {
        QCOMPARE(analysis.problems.first().table, QStringLiteral("Aufgaben"));
        QVERIFY(analysis.problems.first().text.contains(QStringLiteral("gibt es nicht")));
        const QString notes = analysis.notes.join(QLatin1Char('\n'));
        QVERIFY2(notes.contains(QStringLiteral("„ZusatzFeld“")) && notes.contains(QStringLiteral("„Notizen“")),
                 qPrintable(notes));
    }
    const jet::Result result = takeOver(env, analysis, folder);
    QCOMPARE(hashOf(result.keptFile), before);
    QVERIFY(QFileInfo(result.keptFile).fileName().startsWith(QStringLiteral("VelmoraData vor Übernahme ")));

    Database db(QStringLiteral("jet-result"));
    db.open(QDir(folder).filePath(QStringLiteral("VelmoraData.mdb")));
    QFile manifest(fixture(sample + QStringLiteral(".json")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(manifest.readAll()).array();
    int compared = 0;
    for (const QJsonValue& entry : rows) {
        const QString table = entry[QStringLiteral("table")].toString();
        const QJsonObject row = entry[QStringLiteral("row")].toObject();
        const TableInfo* info = db.table(table);
        QVERIFY2(info, qPrintable(table));
        const QString key = info->columns[info->keyColumn].name;
        qint64 keyValue = 0;
        // Finds the record's key in the manifest row whatever the case of its name, since the
        // manifest's spelling may differ from the new schema's.
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                keyValue = it.value().toInteger();
        }
        const QVector<QVariantList> found =
            db.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(info->name, key), {keyValue});
        if (odd && table == QLatin1String("Aufgaben") && row[QStringLiteral("AProjectnr")].toInteger() == 999) {
            QVERIFY(found.isEmpty());
            continue;
        }
        QCOMPARE(found.size(), 1);
        for (auto it = row.begin(); it != row.end(); ++it) {
            // A manifest column unknown to the new schema is accepted just for the additional
            // field of the "odd" sample; any other name fails the comparison.
            const int c = info->indexOf(it.key());
            if (c < 0) {
                QCOMPARE(it.key(), QStringLiteral("ZusatzFeld"));
                continue;
            }
            // Indexing by the schema's column number relies on SELECT * returning the columns in
            // the order TableInfo lists them.
            const QVariant got = found.first()[c];
            const QJsonValue want = it.value();
            ++compared;
            const QByteArray where =
                QStringLiteral("%1 %2 = %3, %4").arg(table, key).arg(keyValue).arg(it.key()).toUtf8();
            // A null has to arrive as a null, not as an empty text or 0; the check after this
            // block covers the opposite case.
            if (want.isNull()) {
                QVERIFY2(!got.isValid() || got.isNull(), where);
                continue;
            }
            QVERIFY2(got.isValid() && !got.isNull(), where);
            switch (info->columns[c].type) {
            case FieldType::Currency: {
                // An exact decimal string; stored in 1/10000.
                QString text = want.toString();
                // Shifts the decimal point by four places as text, so no rounding can creep in.
                // "12.5" has the decimals "5", filled up to "5000", which gives 125000; "-0.25"
                // gives "-02500", or -2500. A whole number gets four zeros.
                const qsizetype dot = text.indexOf(QLatin1Char('.'));
                const QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
                text = (dot < 0 ? text : text.left(dot)) + decimals.leftJustified(4, QLatin1Char('0'));
                QCOMPARE(got.toLongLong(), text.toLongLong());
                break;
            }
            case FieldType::Boolean:
                QVERIFY2(got.toLongLong() == (want.toBool() ? 1 : 0), where);
                break;
            case FieldType::DateTime:
                // Compared without a tolerance on purpose: the date has to arrive as the same
                // double.
                QVERIFY2(got.toDouble() == want.toDouble(), where);
                break;
            case FieldType::Text:
            case FieldType::Memo:
                QVERIFY2(got.toString() == want.toString(), where);
                break;
            default:
                QVERIFY2(got.toLongLong() == want.toInteger(), where);
                break;
            }
        }
    }
    // Guards against a manifest that is empty or cannot be parsed, which would let the loop pass
    // without comparing anything.
    QVERIFY(compared > 300);
    // New records go on after the highest key.
    db.exec(QStringLiteral("INSERT INTO Typen (Bezeichnung) VALUES ('Neu')"));
    // The 5 rests on 4 being the highest ID taken over, in both samples. A key counter that had
    // not been moved past the copied rows would collide or not reach it.
    QCOMPARE(db.selectValue(QStringLiteral("SELECT MAX(ID) FROM Typen")).toInt(), 5);
}

// Compares record counts and the sum of the efforts with the manifest instead of single values,
// which suits a large sample.
void TestJet::volumeCountsAndEfforts()
{
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(QStringLiteral("volume.mdb"), folder);
    QFile manifest(fixture(QStringLiteral("volume.json")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(manifest.readAll()).object();

    const jet::Analysis analysis = jet::analyseJetFile(jetFile, {}, destination());
    QVERIFY(analysis.problems.isEmpty());
    QVERIFY(analysis.totals.isEmpty()); // the stored totals are the sums of their records
    takeOver(env, analysis, folder);
    Database db(QStringLiteral("jet-volume"));
    db.open(QDir(folder).filePath(QStringLiteral("VelmoraData.mdb")));
    QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Projects")).toLongLong(),
             expected[QStringLiteral("projects")].toInteger());
    QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Aufgaben")).toLongLong(),
             expected[QStringLiteral("tasks")].toInteger());
    QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM PRZeiten")).toLongLong(),
             expected[QStringLiteral("times")].toInteger());
    const double sum = db.selectValue(QStringLiteral("SELECT SUM(Aufwand) FROM PRZeiten")).toDouble();
    // Adding doubles in another order can change the last digits, so the sums need a small
    // tolerance, unlike the single values compared elsewhere.
    QVERIFY(qAbs(sum - expected[QStringLiteral("total_effort_days")].toDouble()) < 1e-6);
}

void TestJet::lockFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("refusal"); // "" = taken over
    // One entry of a Jet lock file: 64 bytes, the computer's name in the first 32 and the user's
    // in the second 32, each filled up with zeros. An entry of nothing but zeros names nobody and
    // must not block the takeover.
    QByteArray user(64, '\0');
    user.replace(0, 8, "BUERO-PC");
    user.replace(32, 5, "Admin");
    QTest::newRow("held") << QByteArray() << true << QStringLiteral("ist belegt");
    QTest::newRow("lists a user") << user << false << QStringLiteral("nennt: BUERO-PC");
    QTest::newRow("left behind, empty") << QByteArray(64, '\0') << false << QString();
}

void TestJet::lockFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, held);
    QFETCH(QString, refusal);
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), folder);
    const QString lock = QDir(folder).filePath(QStringLiteral("VelmoraData.ldb"));
    {
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Another program's lock on the lock file.
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    const auto closeLock = qScopeGuard([fd] { ::close(fd); });
    if (held) {
        // F_OFD_SETLK ties the lock to this open file and not to the process. An ordinary fcntl
        // lock would not conflict with one taken by the same process, so this test could not play
        // the other program. The zeroed struct also gives l_pid the 0 this call requires.
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // The locked byte lies far beyond the end of the file, which the system permits: a lock
        // needs no data under it, so even the empty lock file can be held.
        l.l_start = 0x10000000;
        l.l_len = 1;
        QVERIFY(::fcntl(fd, F_OFD_SETLK, &l) == 0);
    }
    // Listed after the lock file was made, so the comparison below also shows that a refusal
    // leaves the lock file in place.
    const QStringList before = entries(folder);
    try {
        const jet::Analysis analysis = jet::analyseJetFile(jetFile);
        QVERIFY2(refusal.isEmpty(), "not refused");
    } catch (const DbError& e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), DbError::Kind::Locked);
        QVERIFY2(e.message().contains(QStringLiteral("„VelmoraData.ldb“")) && e.message().contains(refusal),
                 qPrintable(e.message()));
        QCOMPARE(entries(folder), before);
    }
}

// Cancelled in each stage, or stopped by a full disk: the old file keeps
// every byte and nothing new is left in the folder.
void TestJet::oldFileUntouchedOnCancelAndFailure()
{
    if (onServer())
        QSKIP("Die Datei-Seite genügt: auf dem Server schützt die Transaktion.");
    TestEnvironment env;
    for (const jet::Stage stage : {jet::Stage::Reading, jet::Stage::Writing, jet::Stage::Checking}) {
        const QString folder = env.filePath(QStringLiteral("cancel%1").arg(static_cast<int>(stage)));
        const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), folder);
        const QByteArray before = hashOf(jetFile);
        const QStringList files = entries(folder);
        // The callback answers true to go on and false to cancel, so it stops at the first report
        // of the chosen stage.
        const jet::Progress cancelAt = [stage](jet::Stage s, qint64, qint64) { return s != stage; };
        try {
            // Reading belongs to the analysis, writing and checking to the takeover. The analysis
            // therefore gets the cancelling callback just for Reading, and then throws before
            // takeOverToFile is reached.
            const jet::Analysis a =
                jet::analyseJetFile(jetFile, stage == jet::Stage::Reading ? cancelAt : jet::Progress());
            jet::takeOverToFile(a, folder, cancelAt);
            QFAIL("not cancelled");
        } catch (const CopyCancelled& e) {
            QVERIFY(e.message().contains(QStringLiteral("abgebrochen")));
        }
        QCOMPARE(entries(folder), files);
        QCOMPARE(hashOf(jetFile), before);
    }

    const QString folder = env.filePath(QStringLiteral("full"));
    // Big enough for the copied sample but, with 48 KB to spare, not for the new database beside
    // it. Where such a disk cannot be mounted, this part is left out and the test passes on the
    // cancelled runs.
    SmallDisk disk(folder, QFileInfo(fixture(QStringLiteral("edge.mdb"))).size() + 48 * 1024);
    if (!disk.mounted())
        return;
    const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), folder);
    const QByteArray before = hashOf(jetFile);
    const QStringList files = entries(folder);
    try {
        jet::takeOverToFile(jet::analyseJetFile(jetFile), folder);
        QFAIL("the disk was not full");
    } catch (const DbError& e) {
        QVERIFY2(e.kind() == DbError::Kind::Full, qPrintable(e.message()));
    }
    QCOMPARE(entries(folder), files);
    QCOMPARE(hashOf(jetFile), before);
}

void TestJet::oldFileUntouchedAfterKill()
{
    if (onServer())
        QSKIP("Die Datei-Seite genügt.");
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(QStringLiteral("volume.mdb"), folder);
    const QByteArray before = hashOf(jetFile);
    QProcess child;
    child.start(velmoraDb(), {QStringLiteral("import-jet"), jetFile, folder});
    QVERIFY(child.waitForStarted());
    // Killed while it writes the new database.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(folder).entryList({QStringLiteral(".velmora-uebernahme-*")}, QDir::Dirs | QDir::Hidden).isEmpty(), 60000);
    // The working folder appears at the start of writing; the short wait lets the program get
    // further into it before it is killed.
    QTest::qWait(300);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(hashOf(jetFile), before);
    // The old file still has its own name, so the kill came before the new database took its
    // place. If the program finished first, this check would fail.
    QVERIFY(jet::isJetFile(QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"))));

    // The half database it left behind goes with the next takeover, once it is old.
    const QStringList left =
        QDir(folder).entryList({QStringLiteral(".velmora-uebernahme-*")}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    // Sets the folder's access and modification times two hours back, so that the next takeover
    // regards it as old without the test having to wait.
    const struct timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    QVERIFY(::utimes(QFile::encodeName(QDir(folder).filePath(left.first())).constData(), old) == 0);
    const jet::Result r = jet::takeOverToFile(jet::analyseJetFile(jetFile), folder);
    QCOMPARE(hashOf(r.keptFile), before);
    QVERIFY(QDir(folder).entryList({QStringLiteral(".velmora-uebernahme-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

void TestJet::damagedFile_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("backwards"); // a text whose size the damage makes negative
    // 200000 bytes are 48 whole pages and 3392 bytes of the next, so the size alone gives the
    // damage away. The next row keeps exactly 40 pages, where the missing pages have to be noticed
    // from the content.
    QTest::newRow("cut inside a page") << qint64(200000) << QString();
    QTest::newRow("cut at a page boundary") << qint64(40 * 4096) << QString();
    // -1 means that nothing is cut off. The damage is then chosen by the second column: a text to
    // turn backwards, or, if it is empty, the page map.
    QTest::newRow("a text ending before it begins") << qint64(-1) << QStringLiteral("Reparatur");
    QTest::newRow("a page map of no bytes") << qint64(-1) << QString();
}

void TestJet::damagedFile()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, backwards);
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    // The checks inside this function leave just the function when they fail, not the test; the
    // test is marked as failed all the same.
    const QString jetFile = patchedFixture(QStringLiteral("edge.mdb"), folder, [&](QByteArray& b) {
        if (bytes >= 0)
            b.truncate(bytes);
        else if (backwards.isEmpty())
            QVERIFY(emptyPageMap(b));
        if (!backwards.isEmpty()) {
            // The offset where the text ends, set two bytes before where it begins.
            const qsizetype end = endOffsetOf(b, backwards);
            QVERIFY(end > 0);
            // The offsets are stored backwards, so the entry two bytes higher holds the start of
            // the same text. If it begins at 40, the end is set to 38 and the text gets a size of
            // -2.
            const int begins = u16(b, end + 2);
            b[end] = static_cast<char>((begins - 2) & 0xff);
            b[end + 1] = static_cast<char>((begins - 2) >> 8);
        }
    });
    const QByteArray before = hashOf(jetFile);
    const QStringList files = entries(folder);
    try {
        jet::takeOverToFile(jet::analyseJetFile(jetFile), folder);
        QFAIL("the damage went unnoticed");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("beschädigt")) && e.message().contains(QStringLiteral("nichts")),
                 qPrintable(e.message()));
    }
    QCOMPARE(entries(folder), files);
    QCOMPARE(hashOf(jetFile), before);
}

void TestJet::commandLineStopsOnRowsThatDoNotFit()
{
    if (onServer())
        QSKIP("Die Befehlszeile wird auf der Datei-Seite geprüft.");
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(QStringLiteral("odd.mdb"), folder);
    const QStringList files = entries(folder);
    QProcess run;
    run.start(velmoraDb(), {QStringLiteral("import-jet"), jetFile, folder});
    QVERIFY(run.waitForFinished(60000));
    // Exit code 4 reports rows that do not fit. Without "--trotzdem" the program stops there and
    // the folder stays as it was; with it, the same call takes over the rest and ends with 0.
    QCOMPARE(run.exitCode(), 4);
    QVERIFY(QString::fromUtf8(run.readAllStandardOutput()).contains(QStringLiteral("Das Projekt 999 gibt es nicht.")));
    QCOMPARE(entries(folder), files);

    run.start(velmoraDb(), {QStringLiteral("import-jet"), jetFile, folder, QStringLiteral("--trotzdem")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    // The summary also lies beside the database.
    const QStringList summaries = QDir(folder).entryList({QStringLiteral("Übernahme *.txt")});
    QCOMPARE(summaries.size(), 1);
    QFile summary(QDir(folder).filePath(summaries.first()));
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(summary.readAll()).contains(QStringLiteral("Aufgaben, Anr 3, Spalte „AProjectnr“")));
}

// A NUL in a text and in a memo: a file takes the values over exactly (and
// its check counts them as the old file does); a server, which cannot
// store a NUL, gets the rows listed by key and column and left out.
void TestJet::nulInTexts()
{
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    // The NUL takes the place of one letter, here the second "r", so that the text keeps its 9
    // characters and replaceText accepts it. The memo gives up its "s" in the same way.
    const QString text = QStringLiteral("Repa") + QChar(0) + QStringLiteral("atur");
    const QString memo = QStringLiteral("Einzel") + QChar(0) + QStringLiteral("tücke\r\nund Serien");
    const QString jetFile = patchedFixture(QStringLiteral("edge.mdb"), folder, [&](QByteArray& b) {
        replaceText(b, QStringLiteral("Reparatur"), text);
        replaceText(b, QStringLiteral("Einzelstücke\r\nund Serien"), memo);
    });
    const jet::Analysis analysis = jet::analyseJetFile(jetFile, {}, destination());
    if (onServer()) {
        QCOMPARE(analysis.problems.size(), 2);
        // Key and column are joined so that one comparison checks both. The memo's row, ID 2,
        // comes before the text's row, ID 3.
        QCOMPARE(analysis.problems[0].key + analysis.problems[0].column, QStringLiteral("ID 2Beschreibung"));
        QCOMPARE(analysis.problems[1].key + analysis.problems[1].column, QStringLiteral("ID 3Bezeichnung"));
        QVERIFY(analysis.problems[0].text.contains(QStringLiteral("Nullzeichen")));
        QVERIFY(jet::summaryText(analysis).contains(QStringLiteral("Typen, ID 3, Spalte „Bezeichnung“")));
        return;
    }
    QVERIFY(analysis.problems.isEmpty());
    takeOver(env, analysis, folder);
    Database db(QStringLiteral("jet-nul"));
    // The new database takes over the old file's name, so the same path now opens the result.
    db.open(jetFile);
    QCOMPARE(db.selectValue(QStringLiteral("SELECT Bezeichnung FROM Typen WHERE ID = 3")).toString(), text);
    QCOMPARE(db.selectValue(QStringLiteral("SELECT Beschreibung FROM Typen WHERE ID = 2")).toString(), memo);
}

// What the user reads is German: no line of the reading library on the
// terminal, the system's reason for a failure in German.
void TestJet::messagesInGerman()
{
    if (onServer())
        QSKIP("Die Datei-Seite genügt.");
    TestEnvironment env;
    // A file cut at a page boundary: the library would say what it missed.
    const QString folder = env.filePath(QStringLiteral("cut"));
    const QString cut = copyFixture(QStringLiteral("edge.mdb"), folder, 40 * 4096);
    QProcess run;
    run.start(velmoraDb(), {QStringLiteral("import-jet"), cut, folder});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 1);
    const QString said = QString::fromUtf8(run.readAllStandardError());
    // Exactly one line break means exactly one line: the program's own message, with nothing from
    // the library before or after it.
    QVERIFY2(said.startsWith(QStringLiteral("velmora-db: Die Datei")) && said.contains(QStringLiteral("beschädigt")) &&
                 said.count(QLatin1Char('\n')) == 1,
             qPrintable(said));

    // A folder the takeover may not write into.
    const QString locked = env.filePath(QStringLiteral("gesperrt"));
    const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), locked);
    // Analysed while the folder can still be written, so that the failure below comes from the
    // takeover itself.
    const jet::Analysis analysis = jet::analyseJetFile(jetFile);
    // The way to it stays open to everyone, the folder itself is read-only.
    for (QString dir = locked; dir.startsWith(env.path()) && dir != env.path(); dir = QFileInfo(dir).path())
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::chmod(QFile::encodeName(env.path()).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    // The superuser may write anywhere: the check runs as nobody then.
    const bool root = ::geteuid() == 0;
    // setfsuid changes just the identity used for file access; the process stays root and can
    // switch back. It reports no error but returns the previous id, so a second call with the
    // invalid id -1, which changes nothing, is used to read whether the switch worked.
    if (root) {
        ::setfsuid(65534);
        if (::setfsuid(static_cast<uid_t>(-1)) != 65534) {
            ::setfsuid(0);
            ::chmod(QFile::encodeName(locked).constData(), 0755);
            QSKIP("Der Test darf hier nicht als anderer Benutzer auf Dateien zugreifen.");
        }
    }
    // The message is kept and checked later: a failing check returns at once, which would leave
    // the test running as the other user and the folder read-only.
    QString message;
    try {
        jet::takeOverToFile(analysis, locked);
    } catch (const DbError& e) {
        message = e.message();
    }
    if (root)
        ::setfsuid(0);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    QVERIFY2(message.contains(QStringLiteral("keine Berechtigung")) && !message.contains(QStringLiteral("denied")),
             qPrintable(message));
    // Just the old file is there: the refused takeover left nothing behind.
    QCOMPARE(entries(locked).size(), 1);
}

// A Jet 3.0 file is named for what it is, on the command line and at start.
void TestJet::olderFormat()
{
    if (onServer())
        QSKIP("Die Datei-Seite genügt.");
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = patchedFixture(QStringLiteral("edge.mdb"), folder, [](QByteArray& b) {
        b[0x14] = 0;                   // the version byte of Jet 3.0
        b.append(QByteArray(2048, 0)); // whose pages are 2 KB
    });
    try {
        jet::analyseJetFile(jetFile);
        QFAIL("a Jet 3.0 file was read");
    } catch (const DbError& e) {
        // The version has to be recognised before the content is judged; otherwise the strange
        // page size would have the file reported as damaged.
        QVERIFY2(e.message().contains(QStringLiteral("Jet 3.0 wird nicht übernommen")) &&
                     !e.message().contains(QStringLiteral("beschädigt")),
                 qPrintable(e.message()));
    }
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    // The same file through the dialogs: a single message naming the format, with no question
    // whether to take it over, since the answer could change nothing.
    QCOMPARE(JetTakeover::offer(nullptr, jetFile, true), JetTakeover::Outcome::Failed);
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY2(dialogs.asked.first().text.contains(QStringLiteral("Jet 3.0 wird nicht übernommen")),
             qPrintable(dialogs.asked.first().text));
    QCOMPARE(entries(folder).size(), 1);
}

// A password of the old file is said to be gone, and why that is safe.
void TestJet::password()
{
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = patchedFixture(QStringLiteral("edge.mdb"), folder,
                                           [](QByteArray& b) { setPassword(b, QStringLiteral("Geheim#1")); });
    const jet::Analysis analysis = jet::analyseJetFile(jetFile, {}, destination());
    QVERIFY(analysis.password);
    // The counter-check: the same sample without the patch must not be reported as having a
    // password.
    QVERIFY(
        !jet::analyseJetFile(copyFixture(QStringLiteral("edge.mdb"), env.filePath(QStringLiteral("ohne")))).password);
    const jet::Result result = takeOver(env, analysis, folder);
    const QString summary = jet::summaryText(analysis, &result);
    // The reason given depends on the destination: a server has its own sign-in, while a file is
    // protected by the access rights of its folder.
    QVERIFY2(
        summary.contains(QStringLiteral("Datenbankkennwort")) &&
            summary.contains(QStringLiteral("hat kein solches Kennwort")) &&
            summary.contains(onServer() ? QStringLiteral("Server") : QStringLiteral("Zugriffsrechte ihres Ordners")),
        qPrintable(summary));
}

// The progress window is wide enough for its title, with the frame's
// buttons beside it.
void TestJet::progressTitleFits()
{
    if (onServer())
        QSKIP("Das Programm übernimmt in eine Datei.");
    // Scripted dialogs that look at the open windows whenever a question is asked. The progress
    // window exists just during the takeover, so its title and width are noted at that moment; if
    // none is found, the title stays empty and the comparison below fails.
    struct Peeking : ScriptedDialogs {
        QString title;
        int width = 0; // as the window is shown: its size hint, or its minimum where that is more
        int hint = 0;
        Answer askNoByDefault(QWidget* owner, const QString& t, const QString& text, Icon icon,
                              Buttons buttons) override
        {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                    title = progress->windowTitle();
                    width = std::max(progress->minimumWidth(), progress->sizeHint().width());
                    hint = progress->sizeHint().width();
                }
            }
            // Hands the question on to the base class, which gives the prepared answer.
            return ScriptedDialogs::askNoByDefault(owner, t, text, icon, buttons);
        }
    };
    TestEnvironment env;
    // The sample with a row that does not fit: its question comes while the progress window exists.
    const QString jetFile = copyFixture(QStringLiteral("odd.mdb"), env.filePath(QStringLiteral("db")));
    auto peeking = std::make_unique<Peeking>();
    // The reference is taken before the object is handed over: Dialogs owns it from then on, and
    // it stays usable here while it is installed.
    Peeking& dialogs = *peeking;
    Dialogs::install(std::move(peeking));
    // "Yes" starts the takeover, "No" declines to go on without the row that does not fit.
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
    JetTakeover::offer(nullptr, jetFile, false);
    QCOMPARE(dialogs.title, QStringLiteral("Übernahme der Datenbank"));
    // Measured in bold, as many window frames draw their titles; the 150 pixels leave room for the
    // frame's buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY2(dialogs.width >= QFontMetrics(bold).horizontalAdvance(dialogs.title) + 150,
             qPrintable(QStringLiteral("%1 (ohne Mindestbreite %2)").arg(dialogs.width).arg(dialogs.hint)));
}

void TestJet::startAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Ja") << true;
    QTest::newRow("Nein") << false;
}

// The program's question, through the seam: "Ja" takes over, "Nein"
// leaves everything as it was and says how to do it later.
void TestJet::startAsksFirst()
{
    if (onServer())
        QSKIP("Das Programm übernimmt in eine Datei.");
    QFETCH(bool, yes);
    TestEnvironment env;
    const QString folder = env.filePath(QStringLiteral("db"));
    const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), folder);
    const QByteArray before = hashOf(jetFile);
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    // In the order of the questions: the takeover itself, recomputing the differing totals, and
    // the summary.
    dialogs.answers = {yes ? Dialogs::Answer::Yes : Dialogs::Answer::No, Dialogs::Answer::No, Dialogs::Answer::Ok};
    const JetTakeover::Outcome outcome = JetTakeover::offer(nullptr, jetFile, true);
    QCOMPARE(dialogs.asked.first().text,
             QStringLiteral("Diese Datenbank liegt im älteren Format Jet 4.0 vor. Soll Velmora sie jetzt übernehmen? "
                            "Die alte Datei bleibt unverändert erhalten."));
    if (!yes) {
        QCOMPARE(outcome, JetTakeover::Outcome::Declined);
        // After "Nein" the last message names the command for doing it later, and the folder still
        // holds nothing but the unchanged old file.
        QVERIFY(dialogs.asked.last().text.contains(QStringLiteral("velmora-db import-jet")));
        QCOMPARE(hashOf(jetFile), before);
        QCOMPARE(entries(folder).size(), 1);
        return;
    }
    QCOMPARE(outcome, JetTakeover::Outcome::TakenOver);
    // The differing total of the sample was offered for recomputing ("Nein"), then the summary.
    QVERIFY(dialogs.asked[1].text.contains(QStringLiteral("Gesamtzeiten")));
    QVERIFY(dialogs.asked.last().text.contains(QStringLiteral("Projekt Nr 4: gespeichert 1234:05")));
    Database db(QStringLiteral("jet-gui"));
    db.open(jetFile);
    QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Projects")).toInt(), 4);
}

void TestJet::folderCommandTakesOverFirst_data()
{
    // Uses the same two rows, so both tests cover "Ja" and "Nein" under the same column name.
    startAsksFirst_data();
}

// "Datenbankpfad festlegen" on a Jet file: the folder is handed on only
// once its database has been taken over.
void TestJet::folderCommandTakesOverFirst()
{
    if (onServer())
        QSKIP("Das Programm übernimmt in eine Datei.");
    QFETCH(bool, yes);
    TestEnvironment env;
    const QString jetFile = copyFixture(QStringLiteral("edge.mdb"), env.filePath(QStringLiteral("alt")));
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    RecordingShell& shell = RecordingShell::install();
    // The file the scripted file dialog will return, as if the user had picked the old database.
    dialogs.fileNames = {jetFile};
    dialogs.answers = {yes ? Dialogs::Answer::Yes : Dialogs::Answer::No, Dialogs::Answer::No, Dialogs::Answer::Ok,
                       Dialogs::Answer::Ok};
    QString databaseFolder = env.filePath(QStringLiteral("bisher")) + QLatin1Char('/');
    const bool changed = changeDatabaseFolder(nullptr, env.path(), databaseFolder);
    QCOMPARE(changed, yes);
    // Something is started through the shell just when the folder has changed; after "Nein"
    // nothing may be started.
    QCOMPARE(shell.started.size(), yes ? 1 : 0);
    // The path is the same in both cases: after "Ja" it holds the new database, after "Nein" still
    // the Jet file.
    QCOMPARE(jet::isJetFile(jetFile), !yes);
}

// The full application is needed here, because the tests deal with a progress window and measure
// fonts.
QTEST_MAIN(TestJet)
#include "test_jet.moc"
