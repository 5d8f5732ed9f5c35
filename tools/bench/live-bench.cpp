// Measures how soon a workstation shows what another one saved, and what
// watching costs while nobody saves.
//
//   velmora-bench-live [--server-folder FOLDER] [--changes N] [--idle SECONDS]
//
// One workstation (this process) shows a task list of 200 tasks, sorted,
// with a current row below the renamed one, on a database file it makes (or on the
// server database whose connection file lies in FOLDER). A second process
// renames one of twenty tasks N times (100), at uneven gaps of 0.3 to 1.3 seconds; each
// new name carries the moment just before its commit. The latency is the
// time from there to the list's repaint that shows the name. Then nobody
// saves for SECONDS (60): the processor time this process used meanwhile,
// and whether the database was written to (the file's bytes and times; on
// a server, the rows written to its tables as the server counts them).

#include "data/changewatcher.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/pgbackend.h"
#include "data/schema.h"
#include "lists/datagrid.h"
#include "lists/livereload.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace velmora;

namespace {

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(std::llround(q * static_cast<double>(v.size() - 1))))];
}

// The colleague: renames tasks `changes` times.
int colleague(const QString& file, int changes)
{
    Database db("colleague");
    db.open(file);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(300, 1300);
    for (int i = 0; i < changes; ++i) {
        QThread::msleep(gap(random));
        Transaction tx(db);
        // One of twenty tasks in turn, so that a change the next one follows
        // closely is still there to be seen.
        db.exec(QStringLiteral("UPDATE Aufgaben SET ABezeichnung = ? WHERE Anr = (SELECT min(Anr) FROM Aufgaben "
                               "WHERE AProjectnr = 999999) + ?"),
                {QStringLiteral("T%1").arg(QDateTime::currentMSecsSinceEpoch()), i % 20});
        tx.commit();
    }
    return 0;
}

QByteArray fileState(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QFileInfo info(file);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(info.size());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--colleague") == 0) {
        QCoreApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return colleague(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTextStream out(stdout);
    QString serverFolder;
    int changes = 100;
    int idleSeconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--server-folder"))
            serverFolder = args[i + 1];
        else if (args[i] == QLatin1String("--changes"))
            changes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--idle"))
            idleSeconds = args[i + 1].toInt();
    }

    QTemporaryDir scratch;
    const QString file = serverFolder.isEmpty() ? scratch.filePath(QStringLiteral("VelmoraData.mdb"))
                                                : serverFolder + QStringLiteral("/VelmoraData.mdb");
    if (serverFolder.isEmpty())
        createDatabaseFile(file);

    Database db;
    db.open(file);
    {
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM Aufgaben WHERE AProjectnr = 999999"));
        for (int i = 0; i < 200; ++i)
            db.exec(QStringLiteral("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES (?, 999999)"),
                    {QStringLiteral("Aufgabe %1").arg(i)});
        tx.commit();
    }
    Dataset tasks(db, QStringLiteral("Aufgaben"));
    tasks.setSql({QStringLiteral("Select * From Aufgaben where AProjectnr=999999"),
                  QStringLiteral("order by ABezeichnung desc")});
    tasks.open();
    // Renamed tasks sort first ("T…" after "Aufgabe …", descending): on
    // screen, around the current row.
    tasks.moveTo(5);
    DataGrid grid(tasks, {{QStringLiteral("ABezeichnung"), QStringLiteral("Bezeichnung"), 200, false}});
    grid.resize(400, 700);
    grid.show();

    ChangeWatcher watcher(db);
    LiveReload live(watcher);
    live.watch({QStringLiteral("Aufgaben")}, [&tasks] { tasks.reopen(); });

    std::vector<double> latencies;
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            const bool result = QObject::eventFilter(o, e);
            if (e->type() == QEvent::Paint)
                QMetaObject::invokeMethod(this, painted, Qt::QueuedConnection); // after the paint
            return result;
        }
    } paints;
    const int nameField = tasks.fieldIndex(QStringLiteral("ABezeichnung"));
    QSet<QString> seen;
    paints.painted = [&] {
        for (int r = 0; r < tasks.recordCount(); ++r) {
            const QString name = tasks.value(r, nameField).toString();
            if (name.startsWith(QLatin1Char('T')) && !seen.contains(name)) {
                seen.insert(name);
                latencies.push_back(double(QDateTime::currentMSecsSinceEpoch() - name.mid(1).toLongLong()));
            }
        }
    };
    grid.viewport()->installEventFilter(&paints);

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--colleague"), file, QString::number(changes)});
    // Waits in the event loop, as the program does, until the colleague is
    // done and its last change was seen (or long enough).
    auto waitUntil = [&app](const std::function<bool()>& done, qint64 limitMs) {
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done() || wall.elapsed() > limitMs)
                loop.quit();
        });
        check.start(200);
        loop.exec();
        Q_UNUSED(app);
    };
    waitUntil([&] { return other.state() == QProcess::NotRunning && latencies.size() >= size_t(changes); },
              changes * 2000 + 30000);
    const QString kind = db.isServer() ? QStringLiteral("Server") : QStringLiteral("Datei");
    out << kind << ": " << latencies.size() << " von " << changes << " Änderungen gesehen; Latenz Median "
        << quantile(latencies, 0.5) << " ms, 95. Perzentil " << quantile(latencies, 0.95) << " ms, höchstens "
        << quantile(latencies, 1.0) << " ms\n";
    out.flush();

    // Idle: nobody writes.
    auto written = [&]() -> QByteArray {
        if (!db.isServer())
            return fileState(file);
        Database probe(QStringLiteral("probe"));
        probe.open(file);
        // Rows written to the program's tables, as the server counts them
        // (its own background work writes to its log meanwhile).
        return probe
            .selectValue(QStringLiteral("SELECT COALESCE(sum(n_tup_ins + n_tup_upd + n_tup_del), 0) FROM "
                                        "pg_stat_user_tables WHERE schemaname = ?"),
                         {pgSchemaName()})
            .toByteArray();
    };
    // Give the server a moment to count what was written before.
    waitUntil([] { return false; }, 3000);
    const QByteArray before = written();
    const double cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, qint64(idleSeconds) * 1000);
    const double cpu = cpuMs() - cpuBefore;
    const double elapsed = double(wall.elapsed());
    const QByteArray after = written();
    out << kind << ": Leerlauf " << idleSeconds << " s: Prozessorzeit " << cpu << " ms ("
        << QString::number(100.0 * cpu / elapsed, 'f', 3) << " %), Datenbank "
        << (before == after ? QStringLiteral("unverändert") : QStringLiteral("GESCHRIEBEN")) << "\n";
    return latencies.size() >= size_t(changes) ? 0 : 1;
}
