// velmora-bench-jet: how long taking over an old Jet database takes, beside
// the time mdb-export (Debian's mdbtools) needs just to read all its tables
// in the same run, and the peak memory of the takeover.
//
//   velmora-bench-jet [JETFILE] [--rounds N]
//
// The file is copied into a temporary folder for every round; it is never
// written itself.

#include "benchsupport.h"
#include "jet/jetfile.h"
#include "jet/jetimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <sys/resource.h>

using namespace velmora;

namespace {

// `who` is RUSAGE_SELF for this process or RUSAGE_CHILDREN for ended processes it has waited for.
// Both count up from the start of the process, so main() takes differences.
double cpuSeconds(int who)
{
    struct rusage u = {};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Reads every table with mdb-export, output thrown away; -1 without it.
double mdbExportMs(const QString& file)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (program.isEmpty())
        return -1;
    // The table names come from the program's own reader and are fetched before the timing, so
    // this work is not charged to mdb-export.
    jet::File jetFile(file);
    const QStringList tables = jetFile.tables();
    return bench::timeMs([&] {
        for (const QString& table : tables) {
            QProcess p;
            // Without this, QProcess would collect the output in this process's memory and could
            // raise the peak figure.
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(program, {file, table});
            // -1 waits without limit; the default would give up after 30 seconds. Only a child
            // that was waited for counts in RUSAGE_CHILDREN.
            p.waitForFinished(-1);
        }
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = QCoreApplication::arguments().mid(1);
    int rounds = 3;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size()) {
        // At least one round, so the medians have a value. Taking the pair out leaves the file
        // name first wherever it stood: "--rounds 5 old.mdb" becomes "old.mdb".
        rounds = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const QString source = args.isEmpty() ? QStringLiteral(VELMORA_JET_VOLUME) : args.first();
    if (!QFile::exists(source)) {
        print(QStringLiteral("Die Datei „%1“ gibt es nicht.\n").arg(source));
        return 2;
    }

    std::vector<double> takeover;
    std::vector<double> exporting;
    std::vector<double> takeoverCpu;
    std::vector<double> exportingCpu;
    qint64 rows = 0;
    for (int round = 0; round < rounds; ++round) {
        // The folder goes away at the end of the round, so each takeover starts from a fresh copy
        // with no earlier results beside it.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
        QFile::copy(source, file);
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        exporting.push_back(mdbExportMs(file));
        exportingCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - childrenBefore);
        // Read after the export, so that starting mdb-export and waiting for it is not counted as
        // takeover.
        const double selfBefore = cpuSeconds(RUSAGE_SELF);
        takeover.push_back(bench::timeMs([&] {
            const jet::Analysis analysis = jet::analyseJetFile(file);
            rows = jet::takeOverToFile(analysis, folder).rows;
        }));
        takeoverCpu.push_back(cpuSeconds(RUSAGE_SELF) - selfBefore);
    }
    struct rusage usage = {};
    // RUSAGE_SELF leaves out the memory of mdb-export. ru_maxrss is the highest value over all
    // rounds, in kilobytes on Linux.
    getrusage(RUSAGE_SELF, &usage);
    const double ours = bench::median(takeover);
    const double theirs = bench::median(exporting);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    print(QStringLiteral("Übernahme von %1 (%2 Zeilen), Median aus %3 Läufen:\n").arg(source).arg(rows).arg(rounds));
    // Wall-clock time, and the processor time, which a busy machine does not stretch.
    print(QStringLiteral("  Übernahme in eine Datei:        %1 s, Rechenzeit %2 s (Ziel: höchstens 5 s)\n")
              .arg(ours / 1000, 0, 'f', 2)
              .arg(bench::median(takeoverCpu), 0, 'f', 2));
    // Without mdb-export every round stored -1, so the median is -1 too and the ratio is skipped.
    // With it, 3000 ms against 1500 ms gives 2.00.
    if (theirs >= 0)
        print(QStringLiteral("  mdb-export, alle Tabellen:      %1 s, Rechenzeit %2 s\n"
                             "  Verhältnis:                     %3, nach Rechenzeit %4 (Ziel: höchstens 3)\n")
                  .arg(theirs / 1000, 0, 'f', 2)
                  .arg(bench::median(exportingCpu), 0, 'f', 2)
                  .arg(ours / theirs, 0, 'f', 2)
                  .arg(bench::median(takeoverCpu) / bench::median(exportingCpu), 0, 'f', 2));
    else
        print(QStringLiteral("  mdb-export fehlt (Paket mdbtools); kein Vergleich.\n"));
    print(QStringLiteral("  Höchster Speicherbedarf:        %1 MB (Ziel: höchstens 150 MB)\n").arg(peakMb, 0, 'f', 1));
    return 0;
}
