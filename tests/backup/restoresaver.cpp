// A workstation that keeps adding time records to one project through the
// program's own save path (the data module's datasets and the effort totals
// the time-record editor uses), and says which record each save stored.
//
//   velmora-restoresaver FILE PROJECT TAG
//
// Prints "ready" once the database is open, then "saved N" after the commit
// of the record titled "TAG N". Saves until it is killed; the first error
// ends it with exit code 1 and the message on stderr.

#include "data/tdm.h"
#include "work/efforttotals.h"

#include <QCoreApplication>
#include <QTextStream>

#include <clocale>
#include <cstdio>

using namespace velmora;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: velmora-restoresaver FILE PROJECT TAG\n");
        return 2;
    }
    const int project = args[2].toInt();
    const QString nr = QString::number(project);
    QTextStream out(stdout);
    try {
        Tdm dm(QString{});
        dm.ADOConnection1.open(args[1]);
        dm.Projekte.setSql({QStringLiteral("Select * from Projects where Nr=") + nr});
        dm.Projekte.open();
        dm.Time.setSql({QStringLiteral("Select * From PRZeiten where PRID=") + nr});
        dm.Time.open();
        out << "ready\n";
        out.flush();
        for (int i = 0;; ++i) {
            dm.Time.append();
            dm.Time.setValue(QStringLiteral("PRID"), project);
            dm.Time.setValue(QStringLiteral("Bezeichnung"), QStringLiteral("%1 %2").arg(args[3]).arg(i));
            dm.Time.setValue(QStringLiteral("Aufwand"), 0.25);
            EffortTotals totals(dm, {}, project);
            totals.post();
            out << "saved " << i << "\n";
            out.flush();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
