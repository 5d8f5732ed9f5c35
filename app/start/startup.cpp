#include "start/startup.h"

#include "data/tdm.h"
#include "machinestore.h"
#include "mainwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTranslator>

namespace velmora {

void openDatabaseAtStart(Database& db, const QString& file, SplashWindow* splash)
{
    const int patience = db.busyTimeout();
    db.close();
    // First without waiting: a file that nobody holds opens at once.
    db.setBusyTimeout(0);
    try {
        db.open(file);
        db.setBusyTimeout(patience);
        return;
    } catch (const DbError& e) {
        db.setBusyTimeout(patience);
        if (e.kind() != DbError::Kind::Locked)
            throw;
    }
    // Another workstation holds the file locked: wait for it once, and let
    // the user see the waiting before it starts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    if (splash)
        splash->setMessage(QStringLiteral("Warte auf die Datenbank …"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    db.open(file);
}

void setUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Quillfen"));
    // The database folder is read where DataLocator writes it.
    datalocator::useFixedMachineStore();
    // No application display name: Qt would add it to every window title
    // ("Optionen — Velmora"), and each window's caption is meant as it stands.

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
