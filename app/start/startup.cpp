#include "start/startup.h"

#include "data/tdm.h"
#include "data/values.h"
#include "machinestore.h"
#include "mainwindow.h"
#include "platform/desktop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>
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

    platform::useProgramLocale();
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString family = platform::chooseFont(programFolder);
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSize(QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 9);
        // Also in place of the fonts the system set for single kinds of widgets.
        QApplication::setFont(font);
    }

    // Qt's own buttons and dialogs speak German, as the program does: the
    // texts shipped beside the program first (Windows), then Qt's own.
    auto* qtGerman = new QTranslator(&app);
    const QStringList folders = platform::qtTranslationFolders(programFolder);
    for (const QString& folder : folders) {
        if (qtGerman->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QApplication::installTranslator(qtGerman);
            break;
        }
    }
}

Startup::Startup(const QString& programFolder, int splashHoldMs)
{
    m_started.start();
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

void Startup::checkInto(const QString& file)
{
    auto* timer = new QTimer(m_window.get());
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, m_window.get(), [this, timer, waited, file] {
        const auto* projects = m_window->findChild<QAbstractItemView*>(QStringLiteral("UebersichtGrid"));
        const auto* followUps = m_window->findChild<QAbstractItemView*>(QStringLiteral("WVGrid"));
        const bool shown = m_window->isVisible() && m_dm->Projekte.isOpen() && projects && projects->model();
        if (!shown && waited->elapsed() < 120000)
            return;
        timer->stop();
        delete waited;
        QStringList lines;
        if (shown) {
            lines << QStringLiteral("Titel=") + m_window->windowTitle()
                  << QStringLiteral("Projekte=%1").arg(projects->model()->rowCount())
                  << QStringLiteral("Wiedervorlagen=%1")
                         .arg(followUps && followUps->model() ? followUps->model()->rowCount() : -1)
                  << QStringLiteral("Schrift=") + QFontInfo(projects->font()).family()
                  << QStringLiteral("Datum=") + QLocale().toString(QDate(2026, 3, 1), shortDateFormat())
                  << QStringLiteral("Qt-Texte=") + QCoreApplication::translate("QPlatformTheme", "Cancel")
                  << QStringLiteral("Startzeit=%1").arg(m_started.elapsed());
        } else {
            lines << QStringLiteral("Fehler=Die Übersicht erschien nicht binnen zwei Minuten.");
        }
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            out.commit();
        }
        // A moment for a screenshot of the window as it was checked.
        QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
    });
    timer->start(50);
}

} // namespace velmora
