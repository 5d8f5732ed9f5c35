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
    mainWindow.attachDataModule(dm);
    // The dialogs (editors, progress window, master tables, options) are
    // created here, hidden, once their windows exist.

    mainWindow.show();
    return app.exec();
}
