// A workstation that starts one stopwatch through the program's own code and
// says how it went:
//
//   velmora-stopwatcher FILE PERSON PROJECT TASK [GOFILE] [hold]
//
// With GOFILE it opens the database, prints "ready" and waits until that file
// exists before it starts, so that several of them start at one moment.
// Prints "started ID" (exit 0) or "told: MESSAGE" when the person has one
// running already (exit 3); other errors end it with exit code 1. With
// "hold" it stays until it is killed.

#include "data/database.h"
#include "work/stopwatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QThread>

#include <clocale>
#include <cstdio>

using namespace velmora;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as every Velmora program starts
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: velmora-stopwatcher FILE PERSON PROJECT TASK [GOFILE] [hold]\n");
        return 2;
    }
    const bool hold = args.last() == QLatin1String("hold");
    const QString go = args.size() > 5 && args[5] != QLatin1String("hold") ? args[5] : QString();
    QTextStream out(stdout);
    try {
        Database db(QStringLiteral("stopwatcher"));
        db.open(args[1]);
        const int person = args[2].toInt();
        const QString name =
            db.selectValue(QStringLiteral("SELECT Bezeichnung FROM HumanResources WHERE ID = ?"), {person}).toString();
        if (!go.isEmpty()) {
            out << "ready\n";
            out.flush();
            while (!QFileInfo::exists(go))
                QThread::msleep(2);
        }
        try {
            const int id = stopwatches::start(db, person, name, args[3].toInt(), args[4].toInt(), stopwatches::now(),
                                              QStringLiteral("Werkstatt %1").arg(QCoreApplication::applicationPid()));
            out << "started " << id << "\n";
            out.flush();
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Conflict)
                throw;
            out << "told: " << e.message() << "\n";
            out.flush();
            return 3;
        }
        while (hold)
            QThread::sleep(1);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
