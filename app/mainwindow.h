#pragma once

#include "colleagues.h"
#include "mainframe.h"
#include "start/splash.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class QStackedWidget;

namespace velmora {

class FilePanel;
class ListLayouts;
class MainCommands;
class MainDialogs;
class Options;
class OverviewPage;
class Page;
class PageBand;
class ProjectPage;
class TaskPage;
class Tdm;
class TimePage;
class WorkLists;

// The main window: the page band over the overview and the pages of the
// open project; start-up and shutdown, navigation between the pages, the
// keys, the refresh timer and the creation of the dialogs. The lists live in
// WorkLists, the commands in MainCommands, the settings in Options.
class TTMSForm1 : public QMainWindow, public MainFrame {
    Q_OBJECT
public:
    // Runs FormCreate: reads the settings, finds the folders, restores the
    // geometry. An empty program folder means the folder of the executable.
    explicit TTMSForm1(const QString& programFolder = QString(), QWidget* parent = nullptr);
    ~TTMSForm1() override;

    // The data module is created after the main window; the pages and the
    // lists bind to it here. The dialogs and editors are made on first use.
    void attachDataModule(Tdm& dm);
    // A window made on first use, by its object name ("Form5", "FilePage"),
    // made now if it is not yet; nullptr for any other name.
    Q_INVOKABLE QObject* madeOnFirstUse(const QString& objectName);
    Tdm& dm() const { return *m_dm; }
    WorkLists& lists() const { return *m_lists; }
    Options& options() const { return *m_options; }
    MainCommands& commands() const { return *m_commands; }

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    void FormClose();
    bool startupFlag() const override { return m_startupFlag; }
    bool startupDone() const override { return m_startupDone; }
    // What other workstations change shows here by itself.
    ChangeWatcher* changeWatcher() const { return m_colleagues.changes; }
    LiveReload* liveReload() const { return m_colleagues.reload; }
    // The start-up window, which says so while the first showing waits for the database.
    void setSplash(SplashWindow* splash) { m_splash = splash; }
    // The minimum height of the window once start-up is over.
    static constexpr int MinimumHeight = 610;
    // "Datenbankpfad festlegen": another database folder, then a restart.
    void PM_DBPFadClick() override;
    // Ends the program at once, without storing geometry or layouts.
    void terminateWithoutSaving();

    QString programFolder() const { return m_programFolder; }
    QString databaseFolder() const override { return m_databaseFolder; }
    void setDatabaseFolder(const QString& folder) { m_databaseFolder = folder; }
    QString databaseFile() const override { return m_databaseFolder + QStringLiteral("VelmoraData.mdb"); }

    // The window follows the settings: refresh timer, tab width of the
    // editors' remark fields, colour scheme.
    void setarefresh();
    void settabstops();
    void setfarbschema(int index);
    QTimer& refreshTimer() { return m_timer1; }

    // Pages and navigation.
    int activePage() const override { return m_activePage; }
    bool projectOpen() const override;
    void openproject();
    void openProjectOnPage(int page) override;
    void BTN_PRClosePRClick() override;
    // Makes a page active and runs the page-change handling, as a click on its tab does.
    void goToPage(int page) override;
    void AdvToolBarPager1Change(int page);
    void leavingPage(int page);
    void refreshActivePage(); // F5 and the refresh timer

    // The lists' column layouts: read once at start, written once at close.
    ListLayouts& layouts() const { return *m_layouts; }

    // Keyboard: sees every key before the focused control, then passes it on.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    QWidget* widget() override { return this; }
    void addUnderPages(QWidget* widget) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // True once the database is open and the first showing has loaded it;
    // until then (and after a failed start) commands that need data do nothing.
    bool dataReady() const { return m_startupDone; }
    // The first showing's work: opens the database and loads the lists.
    // A failure that may pass offers to try again, now or with F5.
    void startWithDatabase();
    void loadAtStart();
    void showProjectTabs(bool open); // else only the overview's
    void applyMinimumHeight();
    void createPages();
    void createDialogs();
    void showPanelFor(int page);
    velmora::Page* page(int index) const;

    Tdm* m_dm = nullptr;
    QPointer<SplashWindow> m_splash;
    PageBand* m_band = nullptr;             // AdvToolBarPager1
    QStackedWidget* m_clientArea = nullptr; // ClientArea
    OverviewPage* m_overview = nullptr;     // PN_Uebersicht
    ProjectPage* m_projectPage = nullptr;
    TaskPage* m_taskPage = nullptr;
    TimePage* m_timePage = nullptr;
    FilePanel* m_filePage = nullptr; // PN_Files
    std::unique_ptr<WorkLists> m_lists;
    std::unique_ptr<Options> m_options;
    std::unique_ptr<ListLayouts> m_layouts;
    std::unique_ptr<MainDialogs> m_dialogs; // editors and dialogs, each made on first use
    MainCommands* m_commands = nullptr;
    QString m_programFolder;
    QString m_databaseFolder;
    bool m_startupFlag = true;
    bool m_startupDone = false;
    ColleagueWatch m_colleagues;
    bool m_startRetry = false; // the start failed in a way that may pass: F5 tries again
    bool m_skipFormClose = false;
    int m_activePage = 0;
    int m_followUpHeight = 150; // of the follow-up panel, until the overview exists
    QTimer m_timer1;
};

} // namespace velmora
