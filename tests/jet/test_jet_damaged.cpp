// Damaged old databases: a few hundred copies of the sample files, each
// hurt in its own way (bytes changed, pages zeroed or filled at random,
// the file cut short), are taken over. None may crash the reader, not even
// under the address sanitizer; each ends in the message that the file is
// damaged, or in a checked takeover of what it holds. The old file keeps
// every byte and a refused takeover leaves nothing behind.

#include "data/database.h"
#include "data/dberror.h"
#include "jet/jetimport.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr qsizetype kPage = 4096;

QByteArray fixtureBytes(const QString& name)
{
    QFile f(QDir(QStringLiteral(VELMORA_JET_FIXTURES)).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pages of a file that hold the structure: table definitions (type 2)
// and rows (type 1), where damage reaches the reader's arithmetic.
QVector<qsizetype> structurePages(const QByteArray& file)
{
    QVector<qsizetype> pages;
    for (qsizetype p = 1; p * kPage < file.size(); ++p) {
        const char type = file[p * kPage];
        if (type == 1 || type == 2)
            pages << p;
    }
    return pages;
}

struct Damage {
    QByteArray bytes;
    QString what;
};

// One damaged copy; `kind` picks the way, the generator where.
Damage damage(const QByteArray& original, int kind, QRandomGenerator& random)
{
    Damage d{original, {}};
    QByteArray& b = d.bytes;
    const qsizetype pages = b.size() / kPage;
    const auto at = [&random](qsizetype below) { return static_cast<qsizetype>(random.bounded(quint64(below))); };
    switch (kind) {
    case 0: { // 16 bytes anywhere
        QStringList where;
        for (int i = 0; i < 16; ++i) {
            const qsizetype p = at(b.size());
            b[p] = static_cast<char>(random.bounded(256));
            where << QString::number(p);
        }
        d.what = QStringLiteral("16 Bytes an %1").arg(where.join(QLatin1Char(',')));
        break;
    }
    case 1: { // a few bytes of one definition or data page
        const QVector<qsizetype> structure = structurePages(b);
        const qsizetype page = structure[at(structure.size())];
        QStringList where;
        for (int i = 0; i < 6; ++i) {
            const qsizetype p = page * kPage + at(kPage);
            b[p] = static_cast<char>(random.bounded(256));
            where << QString::number(p);
        }
        d.what = QStringLiteral("6 Bytes der Seite %1 an %2").arg(page).arg(where.join(QLatin1Char(',')));
        break;
    }
    case 2: { // a whole page zeroed
        const qsizetype page = 1 + at(pages - 1);
        b.replace(page * kPage, kPage, QByteArray(kPage, '\0'));
        d.what = QStringLiteral("Seite %1 genullt").arg(page);
        break;
    }
    case 3: { // a whole page of noise
        const qsizetype page = 1 + at(pages - 1);
        for (qsizetype i = 0; i < kPage; ++i)
            b[page * kPage + i] = static_cast<char>(random.bounded(256));
        d.what = QStringLiteral("Seite %1 zufällig").arg(page);
        break;
    }
    default: { // cut short, at a page boundary or anywhere
        const qsizetype length = random.bounded(2) ? at(pages) * kPage : at(b.size());
        b.truncate(length);
        d.what = QStringLiteral("gekürzt auf %1 Bytes").arg(length);
        break;
    }
    }
    return d;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestJetDamaged : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (fixtureBytes(QStringLiteral("edge.mdb")).isEmpty())
            QSKIP("Die Jet-Beispieldateien fehlen (VELMORA_JET_FIXTURES).");
    }

    void damagedCopies_data();
    void damagedCopies();
};

void TestJetDamaged::damagedCopies_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cases");
    const char* kinds[] = {"16 Bytes", "Strukturseite", "Seite genullt", "Seite zufällig", "gekürzt"};
    const int cases[] = {60, 150, 20, 20, 20};
    for (const char* sample : {"edge", "odd"}) {
        for (int kind = 0; kind < 5; ++kind)
            QTest::addRow("%s, %s", sample, kinds[kind]) << QString::fromLatin1(sample) << kind << cases[kind];
    }
}

void TestJetDamaged::damagedCopies()
{
    QFETCH(QString, sample);
    QFETCH(int, kind);
    QFETCH(int, cases);
    const QByteArray original = fixtureBytes(sample + QStringLiteral(".mdb"));
    QVERIFY(!original.isEmpty());
    TestEnvironment env;
    // The copies live in memory where the system offers a folder there:
    // the takeovers' syncs to disk would take most of the time, and the
    // disk is not what is tested.
    QTemporaryDir memory(QStringLiteral("/dev/shm/velmora-jet-XXXXXX"));
    const QString base = memory.isValid() ? memory.path() : env.path();
    // A fixed seed: a failing case is found again by its number.
    QRandomGenerator random(20261218u + static_cast<quint32>(kind) * 1000u +
                            (sample == QLatin1String("odd") ? 1u : 0u));
    int refused = 0;
    int taken = 0;
    for (int n = 0; n < cases; ++n) {
        const Damage d = damage(original, kind, random);
        const QByteArray where = QStringLiteral("%1 Fall %2: %3").arg(sample).arg(n).arg(d.what).toUtf8();
        const QString folder = QDir(base).filePath(QStringLiteral("f%1").arg(n));
        QDir().mkpath(folder);
        const QString jetFile = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
        {
            QFile out(jetFile);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(d.bytes);
        }
        const QStringList before = entries(folder);
        try {
            const jet::Analysis analysis = jet::analyseJetFile(jetFile);
            const jet::Result result = jet::takeOverToFile(analysis, folder);
            // A takeover: the new database holds exactly the rows that
            // were counted, the old file is kept as it was.
            Database db(QStringLiteral("jet-damaged"));
            db.open(result.database);
            qint64 rows = 0;
            for (const jet::TableSummary& s : analysis.tables)
                rows += db.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(s.name)).toLongLong();
            db.close();
            QVERIFY2(rows == analysis.taken, where);
            QFile kept(result.keptFile);
            QVERIFY2(kept.open(QIODevice::ReadOnly) && kept.readAll() == d.bytes, where);
            ++taken;
        } catch (const DbError& e) {
            const bool said =
                e.message().contains(QStringLiteral("beschädigt")) || e.kind() == DbError::Kind::NotADatabase;
            QVERIFY2(said, where + "\n" + e.message().toUtf8());
            QVERIFY2(e.message().contains(QStringLiteral("nichts")) || e.kind() == DbError::Kind::NotADatabase,
                     where + "\n" + e.message().toUtf8());
            QVERIFY2(entries(folder) == before, where);
            QFile kept(jetFile);
            QVERIFY2(kept.open(QIODevice::ReadOnly) && kept.readAll() == d.bytes, where);
            ++refused;
        }
        QDir(folder).removeRecursively();
    }
    qInfo("%s: %d abgelehnt, %d übernommen", qPrintable(QString::fromUtf8(QTest::currentDataTag())), refused, taken);
}

QTEST_MAIN(TestJetDamaged)
#include "test_jet_damaged.moc"
