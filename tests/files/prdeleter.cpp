// A workstation that deletes one project through the program's own
// deletion command and stops dead at a chosen moment, to be killed there.
//
//   velmora-prdeleter FILE PROJECT MOMENT
//
// MOMENT "commit": the last row is about to go and the commit follows;
// "committed": the commit is done, the project folder not yet removed.
// Prints "stopped" at that moment and waits until it is killed; "done"
// when the deletion ended without reaching it. An error ends it with exit
// code 1 and the message on stderr.

#include "data/database.h"
#include "data/tdm.h"
#include "testsupport.h"
#include "work/prdelete.h"
#include "work/projectcommands.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

using namespace velmora;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[3] != QLatin1String("commit") && args[3] != QLatin1String("committed"))) {
        std::fprintf(stderr, "usage: velmora-prdeleter FILE PROJECT commit|committed\n");
        return 2;
    }
    const QString file = args[1];
    const QString nr = QString::number(args[2].toInt());
    const QString moment = args[3];
    QTextStream out(stdout);
    test::ScriptedDialogs& dialogs = test::ScriptedDialogs::install();
    dialogs.answers = {Dialogs::Answer::Yes};

    auto stop = [&out] {
        out << "stopped\n";
        out.flush();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    };
    try {
        Tdm dm(QString{});
        dm.ADOConnection1.open(file);
        dm.Projekte.setSql({QStringLiteral("Select * from Projects where Nr=") + nr});
        dm.Projekte.open();

        QWidget mainWindow;
        TPRDelete progress(&mainWindow);
        progress.setPauseMs(0);
        QObject::connect(&progress, &TPRDelete::statusShown, [&](const QString& text) {
            if (moment == QLatin1String("commit") && text == QStringLiteral("Lösche Projekt..."))
                stop();
        });
        QObject::connect(&progress, &TPRDelete::progressShown, [&](int value) {
            if (moment == QLatin1String("committed") && value == 100)
                stop();
        });
        ProjectCommandContext context;
        context.dm = &dm;
        context.mainWindow = &mainWindow;
        context.progress = &progress;
        const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
        context.databaseFolder = [folder] { return folder; };
        ProjectCommands commands(context);
        commands.BTN_PRDelClick();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    out << "done\n";
    return 0;
}
