// Measures the file page: showing a project folder of 10,000 files until
// the list is usable (every row there, sorted, the visible rows painted),
// and copying 1,000 small files into it with the progress window shown
// and updating.
//
//   velmora-bench-files [--files N] [--copies N] [--rounds N]

#include "benchsupport.h"
#include "data/schema.h"
#include "data/tdm.h"
#include "files/filecommands.h"
#include "files/filelistmodel.h"
#include "files/filepage.h"
#include "files/filework.h"
#include "maincommands.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace velmora;

namespace {

// Takes the values by copy, so sorting leaves the caller's list in order. With an even count the
// upper of the two middle values is taken: 1, 2, 3, 4 gives index 2, so 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Numbers the files from 0, so the stem "Scan" with a count of 3 gives "Scan 0.txt" to "Scan
// 2.txt". main() builds the source names of the copy by the same pattern, so both must change
// together.
void makeFiles(const QString& folder, const QString& stem, int count, int bytes)
{
    QDir().mkpath(folder);
    const QByteArray content(bytes, 'x');
    for (int i = 0; i < count; ++i) {
        QFile f(QStringLiteral("%1/%2 %3.txt").arg(folder, stem).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
}

// Processor time of this process (all threads), so that figures taken on a
// busy machine can be read next to the elapsed time.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform when the QApplication is made, so the variable must be set before. A
    // value already there is kept; unset or empty means offscreen, which needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Numbers as text for libraries in the C form, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    int fileCount = 10000;
    int copyCount = 1000;
    int rounds = 11;
    const QStringList args = app.arguments();
    // Options come in pairs, hence the step of two: an unknown one is skipped with its value, and
    // a last word without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--files")
            fileCount = args[i + 1].toInt();
        else if (args[i] == "--copies")
            copyCount = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
    }

    QTemporaryDir work;
    // Both scopes are turned to the temporary folder before the first QSettings here is made,
    // since setPath() does not reach objects that already exist. The settings of whoever runs this
    // stay unchanged.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.filePath("user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, work.filePath("system"));
    const QString folder = work.filePath("db");
    QDir().mkpath(folder);
    createDatabaseFile(folder + "/VelmoraData.mdb");
    {
        // The inner block ends the handle's life before removeDatabase(), which otherwise warns
        // that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(folder + "/VelmoraData.mdb");
        db.open();
        QSqlQuery(db).exec(
            "INSERT INTO Projects (Nr, Bezeichnung, Pojektnummer, Archiv) VALUES (1, 'Großes Archiv', 'Archiv', 0)");
        db.close();
    }
    QSqlDatabase::removeDatabase("bench");
    {
        // Leaving the block destroys the object, which writes the value out before the window is
        // built.
        QSettings machine(QSettings::SystemScope, "Quillfen", "Velmora");
        machine.setValue("DataLocator", folder);
    }
    makeFiles(folder + "/Archiv", "Schriftstück", fileCount, 200);
    makeFiles(work.filePath("quelle"), "Scan", copyCount, 2048);

    TTMSForm1 window;
    Tdm dm(window.programFolder());
    window.attachDataModule(dm);
    window.resize(1000, 700);
    window.show();
    window.FormShow();
    QCoreApplication::processEvents();
    FilePage& page = *bench::part<FilePage>(window, "FilePage");
    FileCommands& files = *window.commands().fileCommands();

    // --- showing the folder of 10,000 files
    std::vector<double> shows;
    std::vector<double> showCpu;
    for (int r = 0; r < rounds; ++r) {
        // The folder is released, the project closed and pending events handled before the clock
        // starts, so that a round is not charged for the one before.
        files.releaseFolder();
        window.BTN_PRClosePRClick();
        dm.Projekte.locate("Nr", 1);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        window.openProjectOnPage(TTMSForm1::PageFiles);
        // repaint() paints at once, where update() would only queue it, so the painting falls
        // inside the measured time.
        page.FileListView->viewport()->repaint();
        const qint64 ns = t.nsecsElapsed();
        showCpu.push_back(cpuMs() - cpu0);
        // With any other number of rows the time would mean nothing, so the run ends here with 1
        // and prints no table.
        if (page.listModel().rowCount() != fileCount) {
            std::fprintf(stderr, "Die Liste zeigt %d statt %d Dateien.\n", page.listModel().rowCount(), fileCount);
            return 1;
        }
        shows.push_back(static_cast<double>(ns) / 1e6);
    }

    // --- copying 1,000 small files in, with the progress window from the start
    QStringList sources;
    for (int i = 0; i < copyCount; ++i)
        sources << work.filePath(QStringLiteral("quelle/Scan %1.txt").arg(i));
    page.selectFolder(folder + "/Archiv");
    std::vector<double> copyCpu;
    // One timed copy into an emptied folder, so that no file meets an older one of its name.
    // Returns the elapsed milliseconds; `updates` is reset at the start and so holds the count of
    // the latest round only.
    auto copyRound = [&](int delayMs, int& updates) {
        QDir target(folder + "/Archiv/Eingang");
        target.removeRecursively();
        QDir().mkpath(target.path());
        page.selectFolder(target.path());
        QCoreApplication::processEvents();
        FileWork::setProgressDelay(delayMs);
        int last = -1;
        updates = 0;
        // Counts changes of the bar's value, not chunks: 0, 0, 1, 1, 2 are three updates. Starting
        // from -1 lets a first value of 0 count.
        FileWork::setChunkObserver([&](const QString&, qint64) {
            if (CopyProgress* p = FileWork::runningProgress(); p && p->Progress->value() != last) {
                last = p->Progress->value();
                ++updates;
            }
        });
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        files.addDropped(sources);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        copyCpu.push_back(cpuMs() - cpu0);
        if (target.entryList(QDir::Files).size() != copyCount)
            std::fprintf(stderr, "Es wurden nur %lld Dateien kopiert.\n",
                         static_cast<long long>(target.entryList(QDir::Files).size()));
        return ms;
    };
    std::vector<double> copies;
    std::vector<double> quiet;
    int updates = 0;
    int quietUpdates = 0;
    // Half as many rounds as showings, but at least three: 11 gives 5, 4 gives 3. The two delays
    // take turns, so a slow change in the machine's load meets both. copyCpu collects from both,
    // 10 values for 5 rounds.
    for (int r = 0; r < std::max(3, rounds / 2); ++r) {
        copies.push_back(copyRound(0, updates));
        quiet.push_back(copyRound(500, quietUpdates));
    }

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    QTextStream out(stdout);
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "| measurement | Velmora | processor time | target |\n|---|---|---|---|\n";
    // The targets are plain text in the table; no figure is compared with them, and the exit code
    // does not depend on them.
    out << "| showing a project folder of " << fileCount << " files until the list is usable | " << median(shows)
        << " ms | " << median(showCpu) << " ms | <= 200 ms |\n";
    out << "| copying " << copyCount << " files of 2 KB, progress window shown at once (" << updates << " updates) | "
        << median(copies) << " ms | " << median(copyCpu) << " ms (both copies) | <= 2 s |\n";
    out << "| the same copy, progress window after half a second (" << quietUpdates << " updates) | " << median(quiet)
        << " ms | | |\n";
    out << "| peak memory | " << static_cast<double>(u.ru_maxrss) / 1024 << " MB | | |\n";
    out << "\n(median of " << rounds << " showings and " << copies.size() << " copies)\n";
    return 0;
}
