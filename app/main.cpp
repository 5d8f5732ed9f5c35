#include "data/pgbackend.h"
#include "start/startup.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Qt took the whole locale from the desktop. Numbers that libraries write
    // or read as text (the workbook's cells, the server's answers) stay in the
    // C form; the German display comes from QLocale, which this leaves alone.
    std::setlocale(LC_NUMERIC, "C");
    velmora::setUpApplication(app);
    // While a database server is being reached (up to its timeout), the
    // splash and the windows stay painted; input waits until it is done.
    velmora::PgBackend::setWaitHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50); });

    velmora::Startup startup;
    startup.show();
    // "--pruefen DATEI": the check of an installation (see Startup::checkInto).
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype check = arguments.indexOf(QStringLiteral("--pruefen"));
    if (check > 0 && check + 1 < arguments.size())
        startup.checkInto(arguments.at(check + 1));
    return app.exec();
}
