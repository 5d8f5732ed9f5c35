#include "start/startup.h"

#include "data/tdm.h"
#include "machinestore.h"
#include "mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora {

void setUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Quillfen"));
    // The database folder is read where DataLocator writes it.
    datalocator::useFixedMachineStore();
    // No application display name: Qt would add it to every window title
    // ("Einstellungen — Velmora"), and each window's caption is meant as it stands.

    // Qt's own buttons and dialogs speak German, as the program does.
    auto* qtGerman = new QTranslator(&app);
    if (qtGerman->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtGerman);
}

Startup::Startup(const QString& programFolder, int splashHoldMs)
{
    m_splash = new SplashWindow;
    m_splash->start(splashHoldMs);

    m_window = std::make_unique<TTMSForm1>(programFolder);
    m_window->setSplash(m_splash);
    m_dm = std::make_unique<Tdm>(m_window->programFolder());
    // Binds the lists and creates the dialogs, hidden, in their fixed order.
    m_window->attachDataModule(*m_dm);
}

Startup::~Startup()
{
    m_window.reset();
    m_dm.reset();
    delete m_splash.data();
}

void Startup::show()
{
    m_window->show();
}

} // namespace velmora
