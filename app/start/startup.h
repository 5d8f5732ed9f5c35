#pragma once

#include "start/splash.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QApplication;

namespace velmora {

class TTMSForm1;
class Tdm;

// Names the application and loads Qt's German texts. Window titles stay
// exactly as each window sets them: no application name is added to them.
void setUpApplication(QApplication& app);

// The program's start in its fixed order: the splash, the main window
// (which reads the settings and finds the database folder), the data module
// and the hidden dialogs. show() then shows the main window, whose first
// showing opens the database.
class Startup {
public:
    explicit Startup(const QString& programFolder = QString(), int splashHoldMs = SplashWindow::DefaultHoldMs);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    void show();

    // The check of an installation (the Windows setup's test runs it): once
    // the main window shows the overview, writes what it shows to `file`
    // (title, rows of the project and follow-up lists, the font, a date as
    // the lists show it, a button text of Qt's own, the milliseconds from
    // making the main window to the overview), one "Name=Wert" a line, and
    // ends the program.
    // After two minutes without an overview it writes "Fehler=…" instead.
    void checkInto(const QString& file);

    TTMSForm1& mainWindow() const { return *m_window; }
    Tdm& dm() const { return *m_dm; }
    // Null once the splash has faded out.
    SplashWindow* splash() const { return m_splash; }

private:
    QElapsedTimer m_started; // from the making of the main window
    QPointer<SplashWindow> m_splash;
    std::unique_ptr<Tdm> m_dm; // declared first: it outlives the windows bound to it
    std::unique_ptr<TTMSForm1> m_window;
};

} // namespace velmora
