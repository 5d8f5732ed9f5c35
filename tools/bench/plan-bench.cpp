// The drawn views on the benchmark database: the time plan of a project
// with 1,000 tasks (first drawing, repaints while scrolling and zooming),
// the project plan of every active project, the two effort charts, and
// what the overview's "Stand" column adds to a reload (F5).
//
//   velmora-bench-plan --db FOLDER [--rounds N]
//
// FOLDER holds a database made with
//   velmora-db create FOLDER --projects 10000 --tasks 100000 --times 1000000
// The benchmark works on a copy; FOLDER stays as it is. Run it headless with
// QT_QPA_PLATFORM=offscreen.

#include "benchsupport.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/effortsums.h"
#include "data/projectstate.h"
#include "data/statements.h"
#include "data/tdm.h"
#include "data/timeplan.h"
#include "data/values.h"
#include "lists/datagrid.h"
#include "lists/gridcolumns.h"
#include "plan/effortchart.h"
#include "plan/timebarview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

using namespace velmora;
using namespace velmora::bench;

namespace {

// Draws the widget into a pixmap of its own size. render() returns once the drawing is done, so a
// timer around this call covers the whole repaint, the pixmap's allocation included.
void paint(QWidget& w)
{
    QPixmap pixmap(w.size());
    w.render(&pixmap);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Has to follow the QApplication, whose constructor adopts the environment's locale on Unix.
    // With LC_NUMERIC back at "C", printf writes 12.5 and not 12,5; the German default below
    // concerns QLocale alone.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList args = app.arguments();
    QString folder;
    int rounds = 7;
    // Stops one short of the end, so args[++i] stays in range; a last word without a value is
    // passed over, as are unknown words.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--db")
            folder = args[++i];
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[++i].toInt());
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "velmora-bench-plan --db FOLDER [--rounds N]\n");
        return 2;
    }
    // Declared before dm and so destroyed after it: the folder is removed once the data module
    // that has the copy open is gone.
    QTemporaryDir temp;
    const QString file = temp.filePath("VelmoraData.mdb");
    if (!QFile::copy(QDir(folder).filePath("VelmoraData.mdb"), file)) {
        std::fprintf(stderr, "%s/VelmoraData.mdb kann nicht kopiert werden\n", qPrintable(folder));
        return 1;
    }
    // The braces matter: with QString() in their place the line would declare a function named dm.
    Tdm dm(QString{});
    Database& db = dm.ADOConnection1;
    db.open(file);
    const QDate today = QDate::currentDate();
    std::printf("Datenbank: %lld Projekte, %lld Aufgaben, %lld Zeiten\n",
                db.selectValue("SELECT count(*) FROM Projects").toLongLong(),
                db.selectValue("SELECT count(*) FROM Aufgaben").toLongLong(),
                db.selectValue("SELECT count(*) FROM PRZeiten").toLongLong());

    // A project with 1,000 tasks over two years.
    const qint64 project = db.selectValue("SELECT MIN(Nr) FROM Projects WHERE Archiv = 0").toLongLong();
    {
        // One transaction around the delete, the update and the inserts: one commit in place of a
        // thousand. The project's own tasks go first, so the plan has exactly 1,000.
        Transaction tx(db);
        db.exec("DELETE FROM Aufgaben WHERE AProjectnr = ?", {project});
        const double start = oledate::fromDate(today.addDays(-365));
        db.exec("UPDATE Projects SET Von = ?, Bis = ? WHERE Nr = ?", {start, start + 730, project});
        for (int i = 0; i < 1000; ++i) {
            // Dates are day numbers here. Starts move on by 7 days and wrap at 700: task 99 starts
            // on day 693, task 100 on day 0 again. Lengths run from 5 to 44 days, so task 199 ends
            // on day 693 + 44 = 737, a week past the project's end at 730.
            const double from = start + (i * 7) % 700;
            db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVon, ABis, AErledigtP, AWV) VALUES (?, ?, ?, ?, "
                    "?, ?)",
                    {QStringLiteral("Aufgabe %1").arg(i), project, from, from + 5 + i % 40, i % 101, from + 3});
        }
        tx.commit();
    }
    dm.Projekte.setSql({statements::projects(false)});
    dm.Projekte.open();
    // The rounds below take Von and Bis from the current row, so the dataset has to stand on this
    // project first.
    dm.Projekte.locate("Nr", project);

    TimeBarView view;
    view.resize(1280, 800);
    view.show();
    // Each round closes and rereads the task list, so the figure holds the query and the building
    // of the bars as well as the drawing.
    const double planMs = repeatMs(rounds, [&] {
        dm.Aufgaben.close();
        dm.Aufgaben.setSql({statements::tasksOfProject(QString::number(project))});
        dm.Aufgaben.open();
        view.setPlan(buildTimePlan(taskItems(dm.Aufgaben), dm.Projekte.value("Von").toDouble(),
                                   dm.Projekte.value("Bis").toDouble(), today));
        paint(view);
    });
    std::printf("Zeitplan, 1.000 Aufgaben: lesen, Balken bilden, zeichnen       %7.1f ms\n", planMs);
    QScrollBar* v = view.verticalScrollBar();
    QScrollBar* h = view.horizontalScrollBar();
    std::vector<double> scroll;
    // Steps of 97 and 311 wrap at each bar's maximum: with a maximum of 1000 the vertical bar
    // stands at 970 for i = 10 and at 67 for i = 11. std::max keeps the divisor at 1 when there is
    // nothing to scroll. The bars move before the clock starts; only the repaint is timed.
    for (int i = 0; i < 40; ++i) {
        v->setValue((i * 97) % std::max(1, v->maximum()));
        h->setValue((i * 311) % std::max(1, h->maximum()));
        scroll.push_back(timeMs([&] { paint(view); }));
    }
    std::printf("Zeitplan: neu zeichnen beim Blättern (Median, Maximum)          %7.1f ms  %5.1f ms\n", median(scroll),
                *std::max_element(scroll.begin(), scroll.end()));
    std::vector<double> zoom;
    // Two steps out, then two in, three times over. Here the zoom step itself is inside the
    // timing, unlike the scrolling above.
    for (int i = 0; i < 12; ++i) {
        zoom.push_back(timeMs([&] {
            if (i % 4 < 2)
                view.zoomOut();
            else
                view.zoomIn();
            paint(view);
        }));
    }
    std::printf("Zeitplan: neu zeichnen beim Zoomen (Median, Maximum)            %7.1f ms  %5.1f ms\n", median(zoom),
                *std::max_element(zoom.begin(), zoom.end()));

    // The project plan.
    TimeBarView all;
    all.setColouredByState(true);
    all.setZoom(TimeBarView::Zoom::Months);
    all.resize(1280, 800);
    all.show();
    int projects = 0;
    // The plan is read and its states worked out anew in each round; the number of bars leaves the
    // lambda through projects, for the label.
    const double allMs = repeatMs(rounds, [&] {
        const TimePlan p = projectPlan(db, today, StateThresholds{});
        projects = static_cast<int>(p.bars.size());
        all.setPlan(p);
        paint(all);
    });
    std::printf("Projektplan, %d Projekte: lesen, Stand, zeichnen           %7.1f ms\n", projects, allMs);

    // The charts.
    const qint64 busiest =
        db.selectValue("SELECT PRID FROM PRZeiten GROUP BY PRID ORDER BY COUNT(*) DESC LIMIT 1").toLongLong();
    EffortChart chart;
    chart.resize(900, 260);
    chart.show();
    for (auto step : {EffortChartData::Step::Week, EffortChartData::Step::Month}) {
        const double ms = repeatMs(rounds, [&] {
            chart.setData(projectEffort(db, busiest, step));
            paint(chart);
        });
        std::printf("Aufwand des geschäftigsten Projekts je %s: summieren, zeichnen %7.1f ms\n",
                    step == EffortChartData::Step::Week ? "Woche" : "Monat", ms);
    }
    const double weeksMs = repeatMs(rounds, [&] {
        chart.setData(officeWeeks(db, today));
        paint(chart);
    });
    std::printf("Wochenstunden des Büros, 12 Wochen: summieren, zeichnen          %7.1f ms\n", weeksMs);

    // The overview's reload (F5) with and without the state column, in turns
    // so that a busy moment of the machine weighs on both alike.
    QVector<GridColumn> without = defaultProjectColumns();
    // Apart from the dropped column both grids get the same default columns, so the difference
    // between their figures is the cost of "Stand".
    without.erase(
        std::remove_if(without.begin(), without.end(), [](const GridColumn& c) { return c.field == "Stand"; }),
        without.end());
    DataGrid gridWithout(dm.Projekte, without);
    DataGrid gridWith(dm.Projekte, defaultProjectColumns());
    for (DataGrid* g : {&gridWithout, &gridWith}) {
        g->resize(1280, 600);
        g->show();
    }
    std::vector<double> f5Without, f5With;
    // Each pass gives one sample per grid, so 7 rounds make 14 of each. Both grids share
    // dm.Projekte; the other one is hidden before the clock starts, so a reload is timed with a
    // single grid on show.
    for (int i = 0; i < rounds * 2; ++i) {
        for (DataGrid* g : {&gridWithout, &gridWith}) {
            g->setVisible(true);
            (g == &gridWith ? &gridWithout : &gridWith)->setVisible(false);
            (g == &gridWith ? f5With : f5Without).push_back(timeMs([&] {
                dm.Projekte.close();
                dm.Projekte.open();
                paint(*g);
            }));
        }
    }
    std::printf("Übersicht F5 ohne Spalte Stand                                   %7.1f ms\n", median(f5Without));
    // For example, 22 ms with the column against 20 ms without gives (22 - 20) / 20 * 100, printed
    // as +10.0 %.
    std::printf("Übersicht F5 mit Spalte Stand                                    %7.1f ms  (%+.1f %%)\n",
                median(f5With), (median(f5With) - median(f5Without)) / median(f5Without) * 100);
    const QString rank = projectStateRankSql(today, StateThresholds{}, false);
    dm.Projekte.close();
    // The sort clause is the last line of the statement. This measurement and the next differ in
    // that clause alone, and neither calls paint(), so their gap is what ordering by state costs
    // against ordering by name.
    dm.Projekte.setSql({statements::projects(false), "order by " + rank});
    const double sortMs = repeatMs(rounds, [&] {
        dm.Projekte.close();
        dm.Projekte.open();
    });
    dm.Projekte.close();
    dm.Projekte.setSql({statements::projects(false), "order by Bezeichnung"});
    const double sortNameMs = repeatMs(rounds, [&] {
        dm.Projekte.close();
        dm.Projekte.open();
    });
    std::printf("Übersicht sortiert nach Stand / nach Bezeichnung                 %7.1f ms  %5.1f ms\n", sortMs,
                sortNameMs);
    return 0;
}
