// A workstation that saves time records of one project in a loop, through
// the program's own save path (the data module's datasets and the effort
// totals the time-record editor and the delete command use): it adds
// records, moves its own records to another task with a new effort, and
// deletes some of them.
//
//   velmora-timesaver FILE PROJECT SEED COUNT TAG
//
// COUNT 0 saves until the process is killed. Prints "ready" once the
// database is open, then "saved" after every completed save. The first
// error ends it with exit code 1 and the message on stderr.

#include "data/tdm.h"
#include "work/efforttotals.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

#include <clocale>
#include <cstdio>
#include <random>

using namespace velmora;

namespace {

// The rows of Time that this workstation created (their title starts with its tag).
QList<int> ownRows(const Dataset& t, const QString& tag)
{
    QList<int> rows;
    const int title = t.fieldIndex(QStringLiteral("Bezeichnung"));
    for (int row = 0; row < t.recordCount(); ++row) {
        if (t.value(row, title).toString().startsWith(tag))
            rows << row;
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as every Velmora program starts
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: velmora-timesaver FILE PROJECT SEED COUNT TAG\n");
        return 2;
    }
    const QString file = args[1];
    const int project = args[2].toInt();
    std::mt19937 random(args[3].toUInt());
    const int count = args[4].toInt();
    const QString tag = args[5];
    QTextStream out(stdout);

    try {
        Tdm dm(QString{});
        dm.ADOConnection1.open(file);
        const QString nr = QString::number(project);
        dm.Projekte.setSql({QStringLiteral("Select * from Projects where Nr=") + nr});
        dm.Projekte.open();
        dm.Aufgaben.setSql({QStringLiteral("Select * From Aufgaben where AProjectnr=") + nr});
        dm.Aufgaben.open();
        QList<int> tasks;
        for (int row = 0; row < dm.Aufgaben.recordCount(); ++row)
            tasks << dm.Aufgaben.value(row, dm.Aufgaben.fieldIndex(QStringLiteral("Anr"))).toInt();
        Dataset& t = dm.Time;
        t.setSql({QStringLiteral("Select * From PRZeiten where PRID=") + nr});
        t.open();
        out << "ready\n";
        out.flush();

        // A task of the project, now and then none.
        auto someTask = [&]() -> QVariant {
            if (tasks.isEmpty() || random() % 8 == 0)
                return {};
            return tasks[static_cast<int>(random() % tasks.size())];
        };
        // Quarter hours up to ten hours.
        auto someEffort = [&] { return static_cast<double>(1 + random() % 40) / 96.0; };

        for (int i = 0; count == 0 || i < count; ++i) {
            const QList<int> mine = ownRows(t, tag);
            const unsigned what = random() % 10;
            QString stored;
            if (what < 6 || mine.isEmpty()) {
                t.append();
                t.setValue(QStringLiteral("PRID"), project);
                t.setValue(QStringLiteral("Bezeichnung"), QStringLiteral("%1 %2").arg(tag).arg(i));
                const QVariant task = someTask();
                t.setValue(QStringLiteral("AID"), task);
                t.setValue(QStringLiteral("Aufwand"), someEffort());
                EffortTotals totals(dm, {task.toInt()}, project);
                totals.post();
                stored = totals.projectTotal();
            } else if (what < 9) {
                t.moveTo(mine[static_cast<int>(random() % mine.size())]);
                t.edit();
                const int former = t.value(QStringLiteral("AID")).toInt();
                const QVariant task = someTask();
                t.setValue(QStringLiteral("AID"), task);
                t.setValue(QStringLiteral("Aufwand"), someEffort());
                EffortTotals totals(dm, {task.toInt(), former}, project);
                totals.post();
                stored = totals.projectTotal();
            } else {
                t.moveTo(mine[static_cast<int>(random() % mine.size())]);
                EffortTotals totals(dm, {t.value(QStringLiteral("AID")).toInt()}, project);
                totals.remove();
                stored = totals.projectTotal();
            }
            // The project's row shows the total just stored.
            const QString shown = dm.Projekte.value(QStringLiteral("GesamtZeit")).toString();
            if (shown != stored) {
                std::fprintf(stderr, "Projekte zeigt %s, gespeichert ist %s\n", qPrintable(shown), qPrintable(stored));
                return 1;
            }
            out << "saved\n";
            out.flush();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
