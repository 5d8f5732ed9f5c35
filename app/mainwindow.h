#pragma once

#include "data/tdm.h"
#include "files/filecommands.h"
#include "files/filepage.h"
#include "lists/datagrid.h"
#include "lists/gridlayout.h"
#include "lists/listquery.h"
#include "lists/livereload.h"
#include "reports/printcommands.h"
#include "start/splash.h"
#include "ui/pageband.h"
#include "work/prdelete.h"
#include "work/projectcommands.h"
#include "work/projecteditor.h"
#include "work/taskcommands.h"
#include "work/taskeditor.h"
#include "work/timecommands.h"
#include "work/timeeditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

#include <memory>

namespace velmora {

class TForm7;
class TForm11;
class TForm12;

// The main window: the page band with the overview and the pages of the open
// project, the four lists, start-up and shutdown.
class TTMSForm1 : public QMainWindow {
    Q_OBJECT
public:
    enum Page { PageUebersicht = 0, PageProjekt = 1, PageTodos = 2, PageTime = 3, PageFiles = 4 };

    // Runs FormCreate: reads the settings, finds the folders, restores the
    // geometry. An empty program folder means the folder of the executable.
    explicit TTMSForm1(const QString& programFolder = QString(), QWidget* parent = nullptr);
    ~TTMSForm1() override;

    // The data module is created after the main window; the lists bind to it
    // here, and the dialogs are created, hidden, in their fixed order.
    void attachDataModule(Tdm& dm);
    Tdm& dm() const { return *m_dm; }

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    void FormClose();
    bool startupFlag() const { return m_startupFlag; }
    bool startupDone() const { return m_startupDone; }
    // The start-up window, which says so while the first showing waits for the database.
    void setSplash(SplashWindow* splash) { m_splash = splash; }
    // The minimum height of the window once start-up is over.
    static constexpr int MinimumHeight = 610;
    // "Datenbankpfad festlegen": another database folder, then a restart.
    void PM_DBPFadClick();
    // Ends the program at once, without storing geometry or layouts.
    void terminateWithoutSaving();

    QString programFolder() const { return m_programFolder; }
    QString databaseFolder() const { return m_databaseFolder; }
    void setDatabaseFolder(const QString& folder) { m_databaseFolder = folder; }
    QString databaseFile() const { return m_databaseFolder + QStringLiteral("VelmoraData.mdb"); }

    // Options read at start-up.
    int optionRefresh() const { return m_aRefresh; }
    int optionTabstop() const { return m_tabstop; }
    int optionFarbSchema() const { return m_farbSchema; }
    // The options dialog keeps these current when it saves.
    void setOptionRefresh(int minutes) { m_aRefresh = minutes; }
    void setOptionTabstop(int width) { m_tabstop = width; }
    void setOptionFarbSchema(int index) { m_farbSchema = index; }
    void setarefresh();
    void settabstops();
    void setfarbschema(int index);
    QTimer& refreshTimer() { return m_timer1; }

    // Pages and navigation.
    int activePage() const;
    bool projectOpen() const;
    void openproject();
    void openProjectOnPage(int page);
    void BTN_OpenPRClick() { openProjectOnPage(PageProjekt); }
    void BTN_PRClosePRClick();
    // Makes a page active and runs the page-change handling, as a click on its tab does.
    void goToPage(int page);
    void AdvToolBarPager1Change(int page);
    void leavingPage(int page);
    void refreshActivePage(); // F5 and the refresh timer

    // Reloads.
    void showprojecte();
    void showaufgaben();
    void showtimes();
    void UpdateWV();

    // What other workstations change shows here by itself.
    ChangeWatcher* changeWatcher() const { return m_changes; }
    LiveReload* liveReload() const { return m_liveReload; }

    ListQuery& projectQuery() { return m_projectQuery; }
    ListQuery& taskQuery() { return m_taskQuery; }
    ListQuery& timeQuery() { return m_timeQuery; }
    ListQuery& followUpQuery() { return m_followUpQuery; }

    // The caption shared by both archive commands, following the current project.
    void ProjekteAfterScroll();
    QString archiveCaption() const;

    // Project commands.
    void BTN_NewPRClick();
    void BTN_PREditClick();
    void Projektarchivieren1Click();
    void BTN_PRDelClick();

    // Task commands, and those of the follow-up list.
    void BTN_AddTodoClick();
    void Aufgabehinzufgen1Click();
    void BTN_EditTodoClick();
    void BTN_DelToDoClick();
    void MenuItem3Click();
    void MenuItem23Click();

    // Time-record commands.
    void BTN_AddTimeClick();
    void Zeiterfassunghinzufgen1Click();
    void Zeiterfassunghinzufgen2Click();
    void BTN_EditTimeClick();
    void BTN_DelTimeClick();

    // Column layouts: read once at start, written once at close.
    void loadListLayouts();
    void saveListLayouts();
    // "Tabelle anpassen" for the project, task, time and follow-up lists.
    void MainGridcustomizeClick();
    void ToDoGridCustomize();
    void TimeGridCusomize();
    void MenuItem34Click();

    // Entries of the lists' menus whose commands belong to the file page.
    void Dateihinzufuegen1Click(); // "Datei hinzufügen": copy files into the project folder
    // Entries of the lists' "Drucken" menus, one per printout.
    void printProjectList();        // "Projektliste"
    void printSingleProject();      // "Einzelprojekt"
    void printTaskList();           // "Aufgabenliste"
    void printSingleTask();         // "Einzelaufgabe" of the task list
    void printSingleFollowUpTask(); // "Einzelaufgabe" of the follow-up list
    void printTimeList();           // "Zeitnahmen", "Zeiterfassungsliste"
    void printSingleTimeRecord();   // "Einzelzeiterfassung"
    void printFollowUpList();       // "Wiedervorlagenliste"
    // File commands of the file page and of the list menus.
    FileCommands* fileCommands() const { return m_fileCommands.get(); }
    void DateiHinzufuegenClick();
    void DateiuebersichtOeffnenClick() { openProjectOnPage(PageFiles); }
    // Print commands.
    PrintCommands* printCommands() const { return m_printCommands.get(); }

    // Keyboard: sees every key before the focused control, then passes it on.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void openHelp(const QString& name);

    // Widgets, named as the rest of the program refers to them.
    PageBand* AdvToolBarPager1 = nullptr;
    QStackedWidget* ClientArea = nullptr;
    QWidget* PN_Uebersicht = nullptr;
    QSplitter* AdvSplitter1 = nullptr;
    QWidget* PN_WV = nullptr;
    QWidget* PN_PRData1 = nullptr;
    QWidget* PN_PRData2 = nullptr;
    QWidget* PN_PRBemerkungen = nullptr;
    QWidget* PN_Todos = nullptr;
    QWidget* PN_ToDoBem = nullptr;
    QWidget* PN_Time = nullptr;
    QWidget* PN_TimeBem = nullptr;
    QWidget* PN_Files = nullptr;
    FilePage* FilePage1 = nullptr; // folder tree and file list of the file page
    DataGrid* UebersichtGrid = nullptr;
    DataGrid* WVGrid = nullptr;
    DataGrid* ToDoGrid = nullptr;
    DataGrid* TimeGrid = nullptr;
    QCheckBox* CB_Archiv = nullptr;         // "archivierte Projekte anzeigen"
    QCheckBox* CB_ErledigteTodos = nullptr; // "erledigte Aufgaben anzeigen", task list
    QProgressBar* PRErledigtBar = nullptr;
    QPlainTextEdit* ToDoBemerkungen = nullptr;
    QPlainTextEdit* TimeBemerkungen = nullptr;
    QAction* Projektarchivieren1 = nullptr; // "&Funktionen" menu
    QAction* Projektarchivieren2 = nullptr; // overview context menu
    QMenu* FunktionenMenu = nullptr;
    QMenu* PMenue_Uebersicht = nullptr;      // context menu of the overview list
    QMenu* PMenu_Time = nullptr;             // context menu of the time list
    QMenu* PMenu_ToDos = nullptr;            // context menu of the task list
    QMenu* PMenu_WV = nullptr;               // context menu of the follow-up list
    QAction* PM_DBPFad = nullptr;            // configuration menu: "Datenbankpfad festlegen"
    QAction* PM_Stammtabellen = nullptr;     // configuration menu: "Stammtabellen bearbeiten"
    QAction* PM_Einstellungen = nullptr;     // configuration menu: "Einstellungen"
    QMenu* DruckenMenu_Uebersicht = nullptr; // "&Drucken" on the overview page
    QMenu* DruckenMenu_Todos = nullptr;      // "&Drucken" on the task page
    QMenu* DruckenMenu_Time = nullptr;       // "&Drucken" on the time page
    QAction* PM_Datensicherung = nullptr;    // configuration menu: "Datensicherung …"

    // Dialogs, created once by attachDataModule and hidden until used.
    TForm3* Form3 = nullptr;       // project editor
    TForm4* Form4 = nullptr;       // "Neuer Ordner"
    TForm5* Form5 = nullptr;       // task editor
    TForm6* Form6 = nullptr;       // time-record editor
    TForm7* Form7 = nullptr;       // "Tabelle anpassen"
    TPRDelete* PRDelete = nullptr; // progress of a project deletion
    TForm11* Form11 = nullptr;     // master-tables editor
    TForm12* Form12 = nullptr;     // options

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True once the database is open and the first showing has loaded it;
    // until then (and after a failed start) commands that need data do nothing.
    bool dataReady() const { return m_startupDone; }
    void openDatabase();
    // The first showing's work: opens the database and loads the lists.
    // A failure that may pass offers to try again, now or with F5.
    void startWithDatabase();
    void loadAtStart();
    void showOnlyOverviewTab();
    void setDataCommandsEnabled(bool enabled);
    void applyMinimumHeight();
    void buildUi();
    QWidget* buildOverviewPage();
    QWidget* buildProjectPage();
    QWidget* buildListPage(const QString& caption, const QString& listPanel, QWidget*& list, QCheckBox** filter,
                           const QString& remarksPanel, QWidget*& remarks, QPlainTextEdit*& remarksText);
    QWidget* buildTaskPage();
    QWidget* buildTimePage();
    QWidget* buildFilesPage();
    void buildToolbars();
    void buildOverviewMenu();
    void buildTimeMenu();
    void showaufgabenForProject();
    void buildTaskMenus();
    void addFileEntries(QMenu* menu);
    QList<std::pair<DataGrid*, GridLayoutPlace>> layoutPlaces() const;
    void buildPrintButtons();
    void loadOverviewTasks();
    void addExportEntries();
    void createDialogs();
    void showProjectFields();
    void showPanelFor(int page);
    void watchColleagues();
    // Reads a list with its statement; `list` names it in a message ("Projektliste").
    void reload(Dataset& ds, const QStringList& statement, const QString& list);
    static void dropSortMarkWhenUnsorted(DataGrid* grid, const ListQuery& query);
    int wvHeight() const;
    QString currentProjectNumber() const;
    // The control that had the keyboard when an editor opened gets it back
    // when the editor gives the main window back; the list of the active
    // page stands in when that control is gone.
    void giveFocusBack();

    Tdm* m_dm = nullptr;
    QPointer<SplashWindow> m_splash;
    std::unique_ptr<TForm3> m_form3; // a window of its own: see createDialogs
    std::unique_ptr<ProjectCommands> m_projectCommands;
    std::unique_ptr<FileCommands> m_fileCommands;
    std::unique_ptr<TForm6> m_form6; // a window of its own, like the project editor
    std::unique_ptr<TimeCommands> m_timeCommands;
    std::unique_ptr<TForm5> m_form5; // a window of its own, like the project editor
    std::unique_ptr<TaskCommands> m_taskCommands;
    std::unique_ptr<PrintCommands> m_printCommands;
    QString m_programFolder;
    QString m_databaseFolder;
    bool m_startupFlag = true;
    bool m_startupDone = false;
    bool m_startRetry = false; // the start failed in a way that may pass: F5 tries again
    bool m_skipFormClose = false;
    bool m_closing = false;
    bool m_layoutsLoaded = false; // only a layout read in this run is written back
    int m_aRefresh = 0;
    int m_tabstop = 0;
    int m_farbSchema = 0;
    int m_wvHeight = 150;
    int m_activePage = 0;
    QTimer m_timer1;
    ChangeWatcher* m_changes = nullptr;
    LiveReload* m_liveReload = nullptr;
    ListQuery m_projectQuery;
    ListQuery m_taskQuery;
    ListQuery m_timeQuery;
    ListQuery m_followUpQuery;
    QHash<QString, QLineEdit*> m_projectFields; // by field name
    QPlainTextEdit* m_projectRemarks = nullptr;
    // The key press whose command ran last, until its key is released, and
    // the control it was meant for.
    const QKeyEvent* m_keyRun = nullptr;
    QPointer<QWidget> m_keyReceiver;
    bool m_keyCommandRunning = false;
    QPointer<QWidget> m_focusBeforeEditor;
    bool m_editorShown = false;
};

} // namespace velmora
