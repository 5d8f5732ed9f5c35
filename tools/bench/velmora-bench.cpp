// Measures the main window on a large database: start-up to the usable
// window, the overview reload (F5), the follow-up list reload, opening a
// project on the time page, saving a time record with its task and project
// totals, and peak memory; and the same statements through the SQLite
// library alone, so every figure can be read as a ratio to what the engine
// itself costs.
// Then the export of the whole project list and a backup of the database.
//
//   velmora-bench [--db FOLDER] [--projects N --tasks N --times N] [--rounds N]
//   velmora-bench --db FOLDER --review DIR   (writes the seven reports as PDF files into DIR)
//   velmora-bench --db FOLDER --startup      (only the start-up and its peak memory, in a
//                                            process of its own, to be repeated)
//   velmora-bench --server-folder FOLDER     (the everyday steps on the server database whose
//                                            connection file FOLDER holds, beside libpq alone)
//
// Without --db a database is generated into a temporary folder with
// velmora-db (beside this program); with --db the benchmark works on a copy
// of that folder's database. --help lists the options.

#include "benchsupport.h"
#include "data/backup.h"
#include "data/collation.h"
#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"
#include "lists/datagrid.h"
#include "lists/exportcommand.h"
#include "lists/listexport.h"
#include "lists/listlayouts.h"
#include "lists/worklists.h"
#include "maincommands.h"
#include "mainwindow.h"
#include "reports/printcommands.h"
#include "serverbench.h"
#include "ui/dialogs.h"
#include "ui/pagepreview.h"
#include "work/prdelete.h"
#include "work/timeeditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

// Processor time of this process, in milliseconds: what a step costs
// besides waiting for the disk.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The peak resident size since the last resetPeakRss(), from the kernel's
// own record (Linux); 0 where there is none.
long peakSinceResetKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void resetPeakRss()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The project list of every project in the preview: until its first page
// is shown, and the peak memory meanwhile.
struct PreviewFigures {
    int projects = 0;
    int pages = 0;
    double firstPageMs = 0;
    double cpuMs = 0; // processor time meanwhile
    long peakKb = 0;
};

void rawNow(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_double(c, oledate::now());
}

// Runs a SELECT through the C library and touches every value of every row,
// as a list that holds its rows must.
class Raw {
public:
    explicit Raw(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_function_v2(m_db, "now", 0, SQLITE_UTF8, nullptr, rawNow, nullptr, nullptr, nullptr);
        registerGermanCollation(m_db); // the same German order the lists ask for
        // The same cache and sorting the program's connection uses.
        sqlite3_exec(m_db, "PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    }
    ~Raw() { sqlite3_close(m_db); }

    qint64 select(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(m_db));
            return -1;
        }
        qint64 rows = 0, bytes = 0;
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < cols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    bytes += sqlite3_column_int64(st, c) & 1;
                    break;
                case SQLITE_FLOAT:
                    bytes += sqlite3_column_double(st, c) > 0;
                    break;
                case SQLITE_TEXT:
                    bytes += sqlite3_column_bytes(st, c);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        return rows + (bytes & 0);
    }

    int scalar(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr);
        int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return v;
    }

private:
    sqlite3* m_db = nullptr;
};

// The plain way to a checked copy through the engine alone: the online
// backup in one step, then PRAGMA integrity_check of the copy.
void rawCheckedCopy(const QString& from, const QString& to, double* copyMs)
{
    QFile::remove(to);
    QElapsedTimer t;
    t.start();
    sqlite3 *src = nullptr, *dst = nullptr;
    sqlite3_open_v2(QFile::encodeName(from).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(to).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(dst, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    *copyMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(dst, "PRAGMA integrity_check", -1, &st, nullptr);
    if (sqlite3_step(st) != SQLITE_ROW || qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") != 0)
        std::fprintf(stderr, "SQLite alone: the copy failed its check.\n");
    sqlite3_finalize(st);
    sqlite3_close(dst);
    sqlite3_close(src);
}

// Saving a time record with both totals as the program does it, through the
// C library: the write lock first, the record, its row read back, both sums
// and both totals, the commit; then the project's row and the task list
// read again.
class RawSave {
public:
    explicit RawSave(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 8000);
        sqlite3_exec(m_db, "PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    }
    ~RawSave() { sqlite3_close(m_db); }

    void save(int project, int task)
    {
        const QByteArray p = QByteArray::number(project), t = QByteArray::number(task);
        exec("BEGIN IMMEDIATE");
        exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, ABezeichnung, VonDatum, BisDatum, VonUhrzeit, BisUhrzeit, "
             "Aufwand) VALUES (" +
             p + ", " + t + ", 'Messung', 'Aufgabe', 45302, 45302, 0.375, 0.5, 0.125)");
        select("SELECT * FROM PRZeiten WHERE ID = last_insert_rowid()");
        const double taskSum = sum(statements::taskEffortSum(QString::fromLatin1(t)).toUtf8());
        exec("update Aufgaben set AGesamtZeit=" + QByteArray::number(taskSum, 'g', 17) + " where Anr=" + t);
        const double projectSum = sum(statements::projectEffortSum(QString::fromLatin1(p)).toUtf8());
        exec("update Projects set GesamtZeit='" + showtime(projectSum).toUtf8() + "' where Nr=" + p);
        exec("COMMIT");
        select("SELECT * FROM Projects WHERE Nr = " + p);
        select(statements::openTasksOfProject(QString::fromLatin1(p)).toUtf8());
    }

private:
    void exec(const QByteArray& sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(m_db));
    }
    void select(const QByteArray& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c)
                sqlite3_column_value(st, c);
        }
        sqlite3_finalize(st);
    }
    double sum(const QByteArray& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        const double v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : 0;
        sqlite3_finalize(st);
        return v;
    }

    sqlite3* m_db = nullptr;
};

// Answers the output question with a fixed choice and the file dialog with
// a fixed name. The preview is a real preview window, shown without waiting:
// `previewShown` is the time until its first page was drawn.
class ReportDialogs : public YesDialogs {
public:
    int output = 2;
    QString file;
    double previewShown = 0;
    int previewPages = 0;
    double previewCpu = 0; // the process's processor time when the first page was shown
    QElapsedTimer clock;

    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return file; }
    int choose(QWidget*, const QString&, const QString&, const QStringList&, int) override { return output; }
    // The time sheet's period: all records.
    bool askDateRange(QWidget*, const QString&, const QString&, QDate& from, QDate& to) override
    {
        from = to = QDate();
        return true;
    }
    void preview(QWidget* owner, const QString& title, const PreviewPages& pages) override
    {
        PagePreview dialog(pages, owner);
        dialog.setWindowTitle(title);
        dialog.setWindowState(Qt::WindowMaximized);
        dialog.show();
        while (dialog.pagesDrawn() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        previewShown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        previewCpu = cpuMs();
        previewPages = pages.count;
        dialog.close();
    }
};

PreviewFigures measurePreview(TTMSForm1& window, Tdm& dm)
{
    auto dialogs = std::make_unique<ReportDialogs>();
    ReportDialogs& d = *dialogs;
    Dialogs::install(std::move(dialogs));
    if (!part<QCheckBox>(window, "CB_Archiv")->isChecked())
        part<QCheckBox>(window, "CB_Archiv")->click();
    PreviewFigures f;
    f.projects = dm.Projekte.recordCount();
    d.output = 1;
    resetPeakRss();
    const double cpuBefore = cpuMs();
    d.clock.start();
    window.commands().printCommands()->printProjectList();
    f.firstPageMs = d.previewShown;
    f.cpuMs = d.previewCpu - cpuBefore;
    f.pages = d.previewPages;
    f.peakKb = peakSinceResetKb();
    return f;
}

// A project with 1,000 time records, written directly; its number.
int addTimedProject(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN; INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Projekt mit tausend Zeiten', 0);",
                 nullptr, nullptr, nullptr);
    const qint64 nr = sqlite3_last_insert_rowid(db);
    const QByteArray times =
        QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                "INSERT INTO PRZeiten (PRID, Bezeichnung, Bearbeiter, VonDatum, BisDatum, VonUhrzeit, BisUhrzeit, "
                "Aufwand) SELECT %1, 'Arbeitsschritt ' || i, 'Anna Berger', 46000 + i / 4, 46000 + i / 4, "
                "0.375, 0.5, 0.125 FROM n")
            .arg(nr)
            .toUtf8();
    sqlite3_exec(db, times.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return static_cast<int>(nr);
}

// Writes the seven reports of the busiest project into a folder, for review.
int writeReview(TTMSForm1& window, Tdm& dm, const QString& file, const QString& folder)
{
    QDir().mkpath(folder);
    auto dialogs = std::make_unique<ReportDialogs>();
    ReportDialogs& d = *dialogs;
    Dialogs::install(std::move(dialogs));
    Raw raw(file);
    const int nr = raw.scalar("SELECT AProjectnr FROM Aufgaben WHERE AErledigt IS NULL AND AProjectnr IN "
                              "(SELECT PRID FROM PRZeiten) GROUP BY AProjectnr ORDER BY COUNT(*) DESC LIMIT 1");
    PrintCommands& print = *window.commands().printCommands();
    auto write = [&](const char* name, void (PrintCommands::*command)()) {
        d.file = QDir(folder).filePath(QString(name) + ".pdf");
        (print.*command)();
        std::printf("%s\n", qPrintable(d.file));
    };
    part<QCheckBox>(window, "CB_Archiv")->click();
    write("PRListe", &PrintCommands::printProjectList);
    dm.Projekte.locate("Nr", nr);
    write("PRDetails", &PrintCommands::printProject);
    write("Wiedervorlagen", &PrintCommands::printFollowUpList);
    window.openProjectOnPage(TTMSForm1::PageTodos);
    write("Aufgabenliste", &PrintCommands::printTaskList);
    write("ADetails", &PrintCommands::printTask);
    window.goToPage(TTMSForm1::PageTime);
    write("Zeitliste", &PrintCommands::printTimeList);
    write("Zeitnahme", &PrintCommands::printTimeRecord);
    return 0;
}

// A project with 1,000 tasks and 10,000 time records, written directly.
int addLargeProject(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN; INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Großprojekt zum Löschen', 0);",
                 nullptr, nullptr, nullptr);
    const qint64 nr = sqlite3_last_insert_rowid(db);
    const QByteArray tasks =
        QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                "INSERT INTO Aufgaben (ABezeichnung, AProjectnr) SELECT 'Aufgabe ' || i, %1 FROM n")
            .arg(nr)
            .toUtf8();
    const QByteArray times =
        QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO PRZeiten (PRID, Bezeichnung, Aufwand) SELECT %1, 'Eintrag ' || i, 0.25 FROM n")
            .arg(nr)
            .toUtf8();
    sqlite3_exec(db, tasks.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, times.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return static_cast<int>(nr);
}

const QString kFollowUp = statements::followUp(QStringLiteral("order by Bezeichnung")).join(QLatin1Char('\n'));

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Numbers as text for libraries in the C form, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QString folder;
    QString profile; // --profile: only the reloads, for a profiler
    QString review;  // --review: the seven reports as PDF files
    QString projects = "10000", tasks = "100000", times = "1000000";
    int rounds = 15;
    QString serverFolder;
    const QStringList args = app.arguments();
    const bool previewOnly = args.contains("--preview"); // only the preview of the project list
    const bool startupOnly = args.contains("--startup"); // only the start-up, for repeated runs
    static const QStringList flags = {"--preview", "--startup"};
    static const char* const usage =
        "velmora-bench [--db FOLDER] [--projects N --tasks N --times N] [--rounds N]\n"
        "velmora-bench --db FOLDER --review DIR\n"
        "velmora-bench [--db FOLDER | --projects N --tasks N --times N] --preview\n"
        "velmora-bench [--db FOLDER | --projects N --tasks N --times N] --startup\n"
        "velmora-bench --server-folder FOLDER [--rounds N]\n"
        "\n"
        "Without --db a database is generated into a temporary folder with velmora-db.\n"
        "With --db the benchmark works on a copy of FOLDER/VelmoraData.mdb; FOLDER stays as it is.\n"
        "With --server-folder it saves time records into that server database (they stay there).\n";
    static const QStringList valued = {"--db",     "--projects", "--tasks",        "--times",
                                       "--rounds", "--review",   "--server-folder"};
    for (int i = 1; i < args.size(); ++i) {
        if (flags.contains(args[i]))
            continue;
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        if (!valued.contains(args[i]) || i + 1 >= args.size()) {
            std::fprintf(stderr, "velmora-bench: %s „%s“\n\n%s",
                         valued.contains(args[i]) ? "Wert fehlt bei" : "unbekannte Angabe", qPrintable(args[i]), usage);
            return 2;
        }
        ++i;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (flags.contains(args[i])) {
            --i;
            continue;
        }
        if (args[i] == "--db")
            folder = args[i + 1];
        else if (args[i] == "--projects")
            projects = args[i + 1];
        else if (args[i] == "--tasks")
            tasks = args[i + 1];
        else if (args[i] == "--times")
            times = args[i + 1];
        else if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--review")
            review = args[i + 1];
        else if (args[i] == "--server-folder")
            serverFolder = args[i + 1];
    }

    QTemporaryDir work;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.filePath("user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, work.filePath("system"));
    if (!serverFolder.isEmpty())
        return runServerBench(serverFolder, rounds);
    if (!folder.isEmpty()) {
        // The saves and the backup change the database: they go to a copy.
        const QString copy = work.filePath("db");
        QDir().mkpath(copy);
        if (!QFile::copy(QDir(folder).filePath("VelmoraData.mdb"), QDir(copy).filePath("VelmoraData.mdb"))) {
            std::fprintf(stderr, "velmora-bench: %s/VelmoraData.mdb lässt sich nicht kopieren.\n", qPrintable(folder));
            return 1;
        }
        folder = copy;
    } else {
        folder = work.filePath("db");
        QElapsedTimer gen;
        gen.start();
        const int rc =
            QProcess::execute(QCoreApplication::applicationDirPath() + "/velmora-db",
                              {"create", folder, "--projects", projects, "--tasks", tasks, "--times", times});
        if (rc != 0) {
            std::fprintf(stderr, "velmora-db ist gescheitert (%d)\n", rc);
            return 1;
        }
        std::printf("generated %s projects, %s tasks, %s time records in %.1f s\n", qPrintable(projects),
                    qPrintable(tasks), qPrintable(times), static_cast<double>(gen.elapsed()) / 1000);
    }
    const QString file = QDir(folder).filePath("VelmoraData.mdb");
    {
        QSettings machine(QSettings::SystemScope, "Quillfen", "Velmora");
        machine.setValue("DataLocator", folder);
    }
    const long rssBefore = peakRssKb();

    // --- start-up to the usable main window
    std::unique_ptr<TTMSForm1> window;
    std::unique_ptr<Tdm> dm;
    const double startup = timeMs([&] {
        window = std::make_unique<TTMSForm1>();
        dm = std::make_unique<Tdm>(window->programFolder());
        window->attachDataModule(*dm);
        window->show();
        window->FormShow();
        QCoreApplication::processEvents();
    });
    if (!window->startupDone()) {
        std::fprintf(stderr, "Der Start ist gescheitert.\n");
        return 1;
    }

    if (startupOnly) {
        std::printf("start-up to the usable main window: %.1f ms, peak memory %.1f MB\n", startup,
                    static_cast<double>(peakRssKb()) / 1024);
        return 0;
    }
    if (!review.isEmpty())
        return writeReview(*window, *dm, file, review);
    if (previewOnly) {
        const PreviewFigures f = measurePreview(*window, *dm);
        std::printf("| preview of the project list of %d projects (%d pages), until the first page is shown | %.1f "
                    "ms (processor time %.1f ms) | <= 1 s |\n| peak memory meanwhile | %.1f MB | <= 200 MB |\n",
                    f.projects, f.pages, f.firstPageMs, f.cpuMs, static_cast<double>(f.peakKb) / 1024);
        return 0;
    }

    // --- overview reload, as F5 does it
    const double reload = repeatMs(rounds, [&] { window->refreshActivePage(); });

    // --- the four column layouts, read and applied as at start-up (with a stored layout)
    window->layouts().save();
    const double layouts = repeatMs(rounds, [&] { window->layouts().load(); });

    // --- a click on the overview's "Bezeichnung" header, until the list is painted again
    DataGrid* overview = part<DataGrid>(*window, "UebersichtGrid");
    QHeaderView* header = overview->horizontalHeader();
    const int nameColumn = overview->columnAtPosition(2);
    auto clickHeader = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + 4, header->height() / 2);
        const QPointF global = header->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &press);
        QCoreApplication::sendEvent(header->viewport(), &release);
        overview->viewport()->repaint();
    };
    const double sortClick = repeatMs(rounds, [&] { clickHeader(nameColumn); });
    const QString sortClause = window->lists().projectQuery().sort;
    const QString sortedBy = dm->Projekte.displayText(0, dm->Projekte.fieldIndex("Bezeichnung"));
    const int numberColumn = overview->columnAtPosition(1);
    const double numberClick = repeatMs(rounds, [&] { clickHeader(numberColumn); });
    const QString numberClause = window->lists().projectQuery().sort;

    // --- opening the project with the most time records on the time page
    Raw raw(file);
    const int busiest = raw.scalar("SELECT PRID FROM PRZeiten GROUP BY PRID ORDER BY COUNT(*) DESC LIMIT 1");
    const int busiestRecords = raw.scalar(QString("SELECT COUNT(*) FROM PRZeiten WHERE PRID=%1").arg(busiest));
    part<QCheckBox>(*window, "CB_Archiv")->click(); // the busiest project may be archived
    dm->Projekte.locate("Nr", busiest);
    std::vector<double> opens;
    for (int i = 0; i < rounds; ++i) {
        opens.push_back(timeMs([&] {
            window->openProjectOnPage(TTMSForm1::PageTime);
            QCoreApplication::processEvents();
        }));
        window->BTN_PRClosePRClick();
        dm->Projekte.locate("Nr", busiest);
    }
    const double openTime = median(opens);

    // --- the follow-up list alone (UpdateWV), as every overview reload, task save and sort runs it
    const double followUp = repeatMs(rounds, [&] { window->lists().UpdateWV(); });

    // --- saving a time record with its task's and its project's totals: the
    //     editor's Save on the time page of the busiest project with open
    //     tasks, for one of them
    // A record outside the task's period is confirmed, as a user would.
    Dialogs::install(std::make_unique<YesDialogs>());
    const int saveProject = raw.scalar("SELECT PRID FROM PRZeiten WHERE PRID IN (SELECT AProjectnr FROM Aufgaben "
                                       "WHERE AErledigt IS NULL) GROUP BY PRID ORDER BY COUNT(*) DESC LIMIT 1");
    const int saveProjectRecords = raw.scalar(QString("SELECT COUNT(*) FROM PRZeiten WHERE PRID=%1").arg(saveProject));
    dm->Projekte.locate("Nr", saveProject);
    window->openProjectOnPage(TTMSForm1::PageTime);
    QCoreApplication::processEvents();
    const int saveRounds = std::max(rounds, 50);
    std::vector<double> saves, saveCpu;
    int saveTask = 0;
    for (int i = 0; i < saveRounds; ++i) {
        runCommand(*window, "BTN_AddTimeClick");
        TForm6& editor = *part<TForm6>(*window, "Form6");
        Dataset& t = dm->Time;
        if (!editor.isVisible() || t.state() != Dataset::State::Insert || dm->Aufgaben.isEmpty()) {
            std::fprintf(stderr, "Die Zeiterfassung ließ sich nicht anlegen.\n");
            return 1;
        }
        saveTask = dm->Aufgaben.value(0, dm->Aufgaben.fieldIndex("Anr")).toInt();
        editor.DBLUEdit1->setText("Messung");
        editor.setPeriod("12.01.2024", QTime(9, 0), "12.01.2024", QTime(12, 0));
        t.setValue("AID", saveTask);
        t.setValue("Aufwand", 0.125);
        const double cpuBefore = cpuMs();
        saves.push_back(timeMs([&] { editor.AdvGlowButton2Click(); }));
        saveCpu.push_back(cpuMs() - cpuBefore);
        if (editor.isVisible() || t.state() != Dataset::State::Browse) {
            std::fprintf(stderr, "Die Zeiterfassung wurde nicht gespeichert.\n");
            return 1;
        }
        QCoreApplication::processEvents();
    }
    const double saveTime = median(saves);
    const double saveCpuTime = median(saveCpu);
    window->BTN_PRClosePRClick();
    const long peak = peakRssKb(); // before the deletions, which add rows of their own

    // --- the project list with the archived projects, as a workbook and as CSV
    const int exportRows = part<DataGrid>(*window, "UebersichtGrid")->model()->rowCount();
    const ListExport exporter(part<DataGrid>(*window, "UebersichtGrid")->gridModel(),
                              shownColumns(*part<DataGrid>(*window, "UebersichtGrid")), "Projektliste");
    QString exportError;
    const double exportXlsx = repeatMs(5, [&] {
        if (!exporter.write(work.filePath("liste.xlsx"), ListExport::Format::Xlsx, &exportError))
            std::fprintf(stderr, "%s\n", qPrintable(exportError));
    });
    const double exportCsv = repeatMs(5, [&] {
        if (!exporter.write(work.filePath("liste.csv"), ListExport::Format::Csv, &exportError))
            std::fprintf(stderr, "%s\n", qPrintable(exportError));
    });

    // --- a checked backup of the whole database
    const qint64 databaseBytes = QFileInfo(file).size();
    std::vector<double> copies;
    const double backupTime = repeatMs(3, [&] {
        QFile::remove(work.filePath("sicherung.mdb"));
        QElapsedTimer copying;
        copying.start();
        bool copied = false;
        backupDatabase(file, work.filePath("sicherung.mdb"), false, [&](qint64 done, qint64 total) {
            if (done >= total && !copied) {
                copied = true;
                copies.push_back(static_cast<double>(copying.nsecsElapsed()) / 1e6);
            }
            return true;
        });
    });
    const double copyTime = median(copies);
    std::vector<double> rawCopies;
    const double rawBackupTime = repeatMs(3, [&] {
        double ms = 0;
        rawCheckedCopy(file, work.filePath("sicherung-sqlite.mdb"), &ms);
        rawCopies.push_back(ms);
    });
    const double rawCopyTime = median(rawCopies);

    // --- deleting a project with 10,000 time records and 1,000 tasks, without the closing pause
    std::vector<double> deletes;
    part<TPRDelete>(*window, "PRDelete")->setPauseMs(0);
    for (int i = 0; i < 5; ++i) {
        const int victim = addLargeProject(file);
        window->refreshActivePage();
        dm->Projekte.locate("Nr", victim);
        deletes.push_back(timeMs([&] { runCommand(*window, "BTN_PRDelClick"); }));
    }
    const double deleteTime = median(deletes);

    // --- printing: the whole project list to PDF, its preview, a time list of 1,000 records
    auto reportDialogs = std::make_unique<ReportDialogs>();
    ReportDialogs& rd = *reportDialogs;
    Dialogs::install(std::move(reportDialogs));
    const int timed = addTimedProject(file);
    window->refreshActivePage(); // every project: the archived ones are shown
    const int listed = dm->Projekte.recordCount();
    rd.file = work.filePath("Projektliste.pdf");
    const double listPdf = timeMs([&] { window->commands().printCommands()->printProjectList(); });
    const long printPeak = peakRssKb();
    const qint64 listBytes = QFileInfo(rd.file).size();
    rd.output = 1;
    rd.clock.start();
    window->commands().printCommands()->printProjectList();
    const double previewFirst = rd.previewShown;
    rd.output = 2;
    rd.file = work.filePath("Zeitliste.pdf");
    dm->Projekte.locate("Nr", timed);
    window->openProjectOnPage(TTMSForm1::PageTime);
    const double timePdf = repeatMs(5, [&] { window->commands().printCommands()->printTimeList(); });
    window->BTN_PRClosePRClick();

    // --- the same statements through SQLite alone
    const QString nr = QString::number(busiest);
    const double rawReload = repeatMs(rounds, [&] {
        raw.select(statements::projects(false));
        raw.select(kFollowUp);
    });
    const double rawStartup = repeatMs(rounds, [&] {
        raw.select("Select * From Optionen");
        raw.select(statements::projects(false));
        raw.select(kFollowUp);
        for (const char* t : {"Typen", "Auftraggeber", "Kategorien", "Prio", "Status", "HumanResources"})
            raw.select(QString("Select * From %1 where not del").arg(t));
    });
    const double rawOpen = repeatMs(rounds, [&] {
        raw.select(statements::openTasksOfProject(nr));
        raw.select(statements::recordsOfProject(nr));
    });
    // A header click reloads the sorted project list and, with it, the follow-up list.
    const double rawSort = repeatMs(rounds, [&] {
        raw.select(statements::projects(false) + "\n" + sortClause);
        raw.select(kFollowUp);
    });
    const double rawSortBinary = repeatMs(rounds, [&] {
        raw.select(statements::projects(false) + "\norder by Bezeichnung asc");
        raw.select(kFollowUp);
    });
    const double rawNumberSort = repeatMs(rounds, [&] {
        raw.select(statements::projects(false) + "\n" + numberClause);
        raw.select(kFollowUp);
    });
    const double rawFollowUp = repeatMs(rounds, [&] { raw.select(kFollowUp); });
    std::vector<double> rawSaves, rawSaveCpu;
    {
        RawSave rawSave(file);
        for (int i = 0; i < saveRounds; ++i) {
            const double cpuBefore = cpuMs();
            rawSaves.push_back(timeMs([&] { rawSave.save(saveProject, saveTask); }));
            rawSaveCpu.push_back(cpuMs() - cpuBefore);
        }
    }
    const double rawSaveTime = median(rawSaves);
    const double rawSaveCpuTime = median(rawSaveCpu);
    const qint64 overviewRows = raw.select(statements::projects(false));
    const qint64 dueRows = raw.select(kFollowUp);

    QTextStream out(stdout);
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "overview: " << overviewRows << " projects listed, " << dueRows << " tasks due; busiest project " << busiest
        << " with " << busiestRecords << " time records; saves on project " << saveProject << " with "
        << saveProjectRecords << " time records\n\n";
    out << "| measurement | Velmora | SQLite alone | ratio | target |\n|---|---|---|---|---|\n";
    auto row = [&](const char* what, double ms, double base, const char* target) {
        out << "| " << what << " | " << ms << " ms | " << base << " ms | ";
        out.setRealNumberPrecision(2);
        out << (base > 0 ? ms / base : 0) << "x | " << target << " |\n";
        out.setRealNumberPrecision(1);
    };
    row("start-up to usable main window", startup, rawStartup, "<= 500 ms");
    row("overview reload (F5)", reload, rawReload, "<= 50 ms, <= 3x");
    row("follow-up list reload (UpdateWV)", followUp, rawFollowUp, "<= 50 ms");
    row("open project on the time page", openTime, rawOpen, "");
    row("header click sorting the overview by \"Bezeichnung\" (German order), to the repainted list", sortClick,
        rawSort, "<= 100 ms, <= 3x");
    row("the same click, SQLite alone sorting by bytes instead", sortClick, rawSortBinary, "");
    row("header click sorting the overview by \"Pojektnummer\"", numberClick, rawNumberSort, "");
    out << "| loading and applying the four column layouts at start-up | " << layouts << " ms | | | <= 5 ms |\n";
    row("save a time record with task and project totals (Save, one transaction)", saveTime, rawSaveTime, "<= 5 ms");
    row("  the same, processor time only", saveCpuTime, rawSaveCpuTime, "");
    out << "| delete a project with 10,000 time records and 1,000 tasks | " << deleteTime << " ms | | | <= 100 ms |\n";
    out << "| export of the project list (" << exportRows << " rows) to XLSX | " << exportXlsx
        << " ms | | | <= 1000 ms |\n";
    out << "| export of the project list to CSV | " << exportCsv << " ms | | | <= 300 ms |\n";
    const QByteArray backupWhat = QStringLiteral("checked backup of the database (%1 MB; SQLite alone: online backup, "
                                                 "then integrity_check)")
                                      .arg(static_cast<double>(databaseBytes) / 1048576, 0, 'f', 0)
                                      .toUtf8();
    row(backupWhat.constData(), backupTime, rawBackupTime, "<= 3000 ms");
    row("  of which the copy (the rest is the check)", copyTime, rawCopyTime, "");
    out << "| peak memory | " << static_cast<double>(peak) / 1024 << " MB | | | <= 200 MB |\n";
    out << "\n(sorted by: " << sortClause << "; first row: " << sortedBy << ")\n";
    out << "| project list of " << listed << " projects to PDF (" << listBytes / 1024 << " KB) | " << listPdf
        << " ms | | | <= 3 s |\n";
    out << "| peak memory after printing it | " << static_cast<double>(printPeak) / 1024 << " MB | | | <= 300 MB |\n";
    out << "| its preview, until the first page is shown | " << previewFirst << " ms | | | <= 1 s |\n";
    out << "| time list of 1,000 records to PDF | " << timePdf << " ms | | | <= 0.5 s |\n";
    out << "\n(resident before start-up: " << static_cast<double>(rssBefore) / 1024 << " MB; median of " << rounds
        << " rounds, " << saveRounds << " saves)\n";
    return 0;
}
