#include "mainwindow.h"
#include "splash.h"
#include "tdm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Quillfen"));

    // Qt's own buttons and dialogs speak German, as the program does.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    auto* splash = new velmora::SplashWindow;
    splash->start();

    velmora::TTMSForm1 mainWindow;
    velmora::Tdm dm(mainWindow.programFolder());
    // Binds the lists and creates the dialogs, hidden, in their fixed order.
    mainWindow.attachDataModule(dm);

    mainWindow.show();
    return app.exec();
}
