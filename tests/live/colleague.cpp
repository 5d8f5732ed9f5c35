// Another workstation on the same database: runs the statements given, in
// one transaction, and ends.
//
//   velmora-colleague FILE STATEMENT...
//
// Exit code 0 when they were stored; else 1 with the message on stderr.

#include "data/database.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>

using namespace velmora;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velmora-colleague FILE STATEMENT...\n");
        return 2;
    }
    try {
        Database db;
        db.open(args[1]);
        Transaction tx(db);
        for (int i = 2; i < args.size(); ++i)
            db.exec(args[i]);
        tx.commit();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
