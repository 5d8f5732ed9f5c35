#include "mainwindow.h"

#include "admin/backupcommand.h"
#include "admin/dblocation.h"
#include "data/collation.h"
#include "data/values.h"
#include "lists/columnlayoutdialog.h"
#include "lists/exportcommand.h"
#include "lists/findbar.h"
#include "lists/gridcolumns.h"
#include "masterdata/masterseditor.h"
#include "options/optionsdialog.h"
#include "platform/programfiles.h"
#include "platform/registry.h"
#include "ui/buttonkeys.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "ui/windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <limits>

namespace velmora {

namespace {

const char* const kDatabaseFileName = "VelmoraData.mdb";

// A strip of one text line above a list: the bold caption and, where the
// list has one, its filter check box.
QWidget* titleBand(QWidget* parent, const QString& caption, QCheckBox** checkBox, const QString& checkCaption)
{
    auto* band = new QFrame(parent);
    band->setObjectName(QStringLiteral("TitleBand"));
    band->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(caption, band);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    h->addWidget(label);
    h->addStretch(1);
    if (checkBox) {
        *checkBox = new QCheckBox(checkCaption, band);
        h->addWidget(*checkBox);
    }
    return band;
}

// The display text of a field of the current row, or nothing when the
// dataset has no current row (a dataset whose rows were not read yet
// counts as none: showing a caption must not read a whole table).
QString currentText(const Dataset& ds, const QString& field)
{
    if (!ds.isOpen() || !ds.isFetched() || ds.recNo() < 0)
        return {};
    return ds.displayText(field);
}

QString folderWithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

TTMSForm1::TTMSForm1(const QString& programFolder, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMSForm1"));
    setWindowTitle(QStringLiteral("Velmora"));
    m_programFolder = programFolder.isEmpty() ? folderWithSeparator(QCoreApplication::applicationDirPath())
                                              : folderWithSeparator(programFolder);
    // Every question and message has a window that outlives it.
    Dialogs::setMainWindow(this);
    enterActsOnFocusedButton();
    buildUi();
    FormCreate();
    qApp->installEventFilter(this);
    connect(&m_timer1, &QTimer::timeout, this, guard([this] { refreshActivePage(); }));
}

TTMSForm1::~TTMSForm1()
{
    qApp->removeEventFilter(this);
}

// ---------------------------------------------------------------- building

void TTMSForm1::buildUi()
{
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    AdvToolBarPager1 = new PageBand(central);
    v->addWidget(AdvToolBarPager1);

    ClientArea = new QStackedWidget(central);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setAutoFillBackground(true);
    ClientArea->addWidget(buildOverviewPage());
    ClientArea->addWidget(buildProjectPage());
    ClientArea->addWidget(buildTaskPage());
    ClientArea->addWidget(buildTimePage());
    ClientArea->addWidget(buildFilesPage());
    v->addWidget(ClientArea, 1);
    setCentralWidget(central);

    Projektarchivieren1 = new QAction(QStringLiteral("Projekt archivieren"), this);
    Projektarchivieren1->setObjectName(QStringLiteral("Projektarchivieren1"));
    Projektarchivieren2 = new QAction(QStringLiteral("Projekt archivieren"), this);
    Projektarchivieren2->setObjectName(QStringLiteral("Projektarchivieren2"));
    connect(Projektarchivieren1, &QAction::triggered, this, guard([this] { Projektarchivieren1Click(); }));
    connect(Projektarchivieren2, &QAction::triggered, this, guard([this] { Projektarchivieren1Click(); }));

    buildToolbars();
    connect(AdvToolBarPager1, &PageBand::pageChanged, this, guard([this](int page) {
                if (page == m_activePage)
                    return;
                leavingPage(m_activePage);
                AdvToolBarPager1Change(page);
            }));
    connect(AdvToolBarPager1->helpButton(), &QToolButton::clicked, this,
            guard([this] { openHelp(QStringLiteral("Velmora.chm")); }));
}

QWidget* TTMSForm1::buildOverviewPage()
{
    PN_Uebersicht = new QWidget;
    PN_Uebersicht->setObjectName(QStringLiteral("PN_Uebersicht"));
    auto* v = new QVBoxLayout(PN_Uebersicht);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    v->addWidget(titleBand(PN_Uebersicht, QStringLiteral("Projektliste"), &CB_Archiv,
                           QStringLiteral("archivierte Projekte anzeigen")));
    AdvSplitter1 = new QSplitter(Qt::Vertical, PN_Uebersicht);
    AdvSplitter1->setObjectName(QStringLiteral("AdvSplitter1"));
    AdvSplitter1->setChildrenCollapsible(false);
    v->addWidget(AdvSplitter1, 1);

    PN_WV = new QWidget;
    PN_WV->setObjectName(QStringLiteral("PN_WV"));
    auto* wv = new QVBoxLayout(PN_WV);
    wv->setContentsMargins(0, 4, 0, 0);
    wv->setSpacing(0);
    wv->addWidget(titleBand(PN_WV, QStringLiteral("Wiedervorlagen"), nullptr, QString()));
    PN_WV->hide();

    connect(CB_Archiv, &QCheckBox::clicked, this, guard([this](bool checked) {
                m_projectQuery.selection = checked ? QStringLiteral("Select * from Projects")
                                                   : QStringLiteral("Select * from Projects where archiv=0");
                showprojecte();
            }));
    return PN_Uebersicht;
}

QWidget* TTMSForm1::buildProjectPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);

    auto field = [this](QWidget* parent, const QString& name) {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        edit->setObjectName(name);
        m_projectFields.insert(name, edit);
        return edit;
    };

    PN_PRData1 = new QFrame(page);
    PN_PRData1->setObjectName(QStringLiteral("PN_PRData1"));
    static_cast<QFrame*>(PN_PRData1)->setFrameShape(QFrame::StyledPanel);
    auto* f1 = new QFormLayout(PN_PRData1);
    f1->addRow(QStringLiteral("Projektnummer:"), field(PN_PRData1, QStringLiteral("Pojektnummer")));
    f1->addRow(QStringLiteral("Projektbezeichnung:"), field(PN_PRData1, QStringLiteral("Bezeichnung")));
    f1->addRow(QStringLiteral("Projekttyp:"), field(PN_PRData1, QStringLiteral("Typ")));
    f1->addRow(QStringLiteral("Auftraggeber:"), field(PN_PRData1, QStringLiteral("Auftraggeber")));
    f1->addRow(QStringLiteral("Kategorie:"), field(PN_PRData1, QStringLiteral("KatBez")));
    f1->addRow(QStringLiteral("Priorität:"), field(PN_PRData1, QStringLiteral("PrioBez")));
    f1->addRow(QStringLiteral("Status:"), field(PN_PRData1, QStringLiteral("Status")));
    f1->addRow(QStringLiteral("Verantwortlicher:"), field(PN_PRData1, QStringLiteral("Verantw")));

    PN_PRData2 = new QFrame(page);
    PN_PRData2->setObjectName(QStringLiteral("PN_PRData2"));
    static_cast<QFrame*>(PN_PRData2)->setFrameShape(QFrame::StyledPanel);
    auto* f2 = new QFormLayout(PN_PRData2);
    auto* period = new QHBoxLayout;
    period->addWidget(field(PN_PRData2, QStringLiteral("Von")));
    period->addWidget(new QLabel(QStringLiteral("–"), PN_PRData2));
    period->addWidget(field(PN_PRData2, QStringLiteral("Bis")));
    f2->addRow(QStringLiteral("Zeitraum:"), period);
    f2->addRow(QStringLiteral("Gesamt. Zeitaufwand:"), field(PN_PRData2, QStringLiteral("GesamtZeit")));
    f2->addRow(QStringLiteral("Budget:"), field(PN_PRData2, QStringLiteral("Budget")));
    f2->addRow(QStringLiteral("verbrauchtes Budget:"), field(PN_PRData2, QStringLiteral("benBudget")));
    f2->addRow(QStringLiteral("Kilometer Gesamt:"), field(PN_PRData2, QStringLiteral("Gesamtkm")));
    PRErledigtBar = new QProgressBar(PN_PRData2);
    PRErledigtBar->setObjectName(QStringLiteral("PRErledigtBar"));
    PRErledigtBar->setRange(0, 100);
    PRErledigtBar->setValue(0);
    f2->addRow(QStringLiteral("Erledigt:"), PRErledigtBar);
    f2->addRow(QStringLiteral("Erledigt am:"), field(PN_PRData2, QStringLiteral("Erledigt")));
    f2->addRow(QStringLiteral("Pauschalpreis:"), field(PN_PRData2, QStringLiteral("Pauschalpreis")));

    PN_PRBemerkungen = new QFrame(page);
    PN_PRBemerkungen->setObjectName(QStringLiteral("PN_PRBemerkungen"));
    static_cast<QFrame*>(PN_PRBemerkungen)->setFrameShape(QFrame::StyledPanel);
    auto* b = new QVBoxLayout(PN_PRBemerkungen);
    b->addWidget(new QLabel(QStringLiteral("Bemerkungen:"), PN_PRBemerkungen));
    m_projectRemarks = new QPlainTextEdit(PN_PRBemerkungen);
    m_projectRemarks->setObjectName(QStringLiteral("Beschreibung"));
    m_projectRemarks->setReadOnly(true);
    b->addWidget(m_projectRemarks);

    grid->addWidget(PN_PRData1, 0, 0);
    grid->addWidget(PN_PRData2, 0, 1);
    grid->addWidget(PN_PRBemerkungen, 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(1, 1);
    return page;
}

QWidget* TTMSForm1::buildListPage(const QString& caption, const QString& listPanel, QWidget*& list, QCheckBox** filter,
                                  const QString& remarksPanel, QWidget*& remarks, QPlainTextEdit*& remarksText)
{
    auto* page = new QSplitter(Qt::Vertical);
    page->setChildrenCollapsible(false);
    list = new QWidget(page);
    list->setObjectName(listPanel);
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(0);
    v->addWidget(titleBand(list, caption, filter, QStringLiteral("erledigte Aufgaben anzeigen")));
    remarks = new QWidget(page);
    remarks->setObjectName(remarksPanel);
    auto* b = new QVBoxLayout(remarks);
    b->setContentsMargins(4, 4, 4, 4);
    b->addWidget(new QLabel(QStringLiteral("Bemerkungen:"), remarks));
    remarksText = new QPlainTextEdit(remarks);
    remarksText->setReadOnly(true);
    b->addWidget(remarksText);
    page->setStretchFactor(0, 3);
    page->setStretchFactor(1, 1);
    return page;
}

QWidget* TTMSForm1::buildTaskPage()
{
    QWidget* page = buildListPage(QStringLiteral("Aufgabenliste"), QStringLiteral("PN_Todos"), PN_Todos,
                                  &CB_ErledigteTodos, QStringLiteral("PN_ToDoBem"), PN_ToDoBem, ToDoBemerkungen);
    connect(CB_ErledigteTodos, &QCheckBox::clicked, this, guard([this](bool checked) {
                m_taskQuery.selection = QStringLiteral("Select * From Aufgaben where AProjectnr=") +
                                        currentProjectNumber() +
                                        (checked ? QString() : QStringLiteral(" and aerledigt is null"));
                showaufgaben();
            }));
    return page;
}

QWidget* TTMSForm1::buildTimePage()
{
    // The time list's title band holds only its caption and "Suche".
    return buildListPage(QStringLiteral("Zeitnahmen"), QStringLiteral("PN_Time"), PN_Time, nullptr,
                         QStringLiteral("PN_TimeBem"), PN_TimeBem, TimeBemerkungen);
}

QWidget* TTMSForm1::buildFilesPage()
{
    PN_Files = new QWidget;
    PN_Files->setObjectName(QStringLiteral("PN_Files"));
    auto* v = new QVBoxLayout(PN_Files);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    v->addWidget(titleBand(PN_Files, QStringLiteral("Dateien"), nullptr, QString()));
    FilePage1 = new FilePage(PN_Files);
    v->addWidget(FilePage1, 1);
    return PN_Files;
}

void TTMSForm1::buildToolbars()
{
    PageBand* band = AdvToolBarPager1;
    PM_DBPFad = band->configMenu()->addAction(QStringLiteral("Datenbankpfad festlegen"));
    connect(PM_DBPFad, &QAction::triggered, this, guard([this] { PM_DBPFadClick(); }));
    PM_Stammtabellen = band->configMenu()->addAction(QStringLiteral("Stammtabellen bearbeiten"));
    connect(PM_Stammtabellen, &QAction::triggered, this, guard([this] {
                if (Form11 && dataReady())
                    Form11->exec();
            }));
    PM_Einstellungen = band->configMenu()->addAction(QStringLiteral("Einstellungen"));
    connect(PM_Einstellungen, &QAction::triggered, this, guard([this] {
                if (Form12 && dataReady())
                    Form12->FormOpen();
            }));
    PM_Datensicherung = band->configMenu()->addAction(QStringLiteral("Datensicherung …"));
    connect(PM_Datensicherung, &QAction::triggered, this, guard([this] { runBackup(this, databaseFile()); }));

    connect(band->addButton(PageUebersicht, QStringLiteral("&Neues Projekt"), QStringLiteral("&Neues Projekt")),
            &QToolButton::clicked, this, guard([this] { BTN_NewPRClick(); }));
    connect(band->addButton(PageUebersicht, QStringLiteral("Projekt &öffnen"), QStringLiteral("Projekt &öffnen")),
            &QToolButton::clicked, this, guard([this] { BTN_OpenPRClick(); }));
    connect(band->addButton(PageUebersicht, QStringLiteral("Projekt &löschen"), QStringLiteral("Projekt &löschen")),
            &QToolButton::clicked, this, guard([this] { BTN_PRDelClick(); }));

    FunktionenMenu = new QMenu(this);
    FunktionenMenu->setObjectName(QStringLiteral("FunktionenMenu"));
    connect(FunktionenMenu->addAction(QStringLiteral("Aufgabe hinzufügen")), &QAction::triggered, this,
            guard([this] { Aufgabehinzufgen1Click(); }));
    connect(FunktionenMenu->addAction(QStringLiteral("Aufgaben öffnen")), &QAction::triggered, this,
            guard([this] { openProjectOnPage(PageTodos); }));
    FunktionenMenu->addSeparator();
    connect(FunktionenMenu->addAction(QStringLiteral("Zeiterfassung hinzufügen")), &QAction::triggered, this,
            guard([this] { Zeiterfassunghinzufgen1Click(); }));
    connect(FunktionenMenu->addAction(QStringLiteral("Zeiterfassung öffnen")), &QAction::triggered, this,
            guard([this] { openProjectOnPage(PageTime); }));
    FunktionenMenu->addSeparator();
    connect(FunktionenMenu->addAction(QStringLiteral("Datei hinzufügen")), &QAction::triggered, this,
            guard([this] { DateiHinzufuegenClick(); }));
    connect(FunktionenMenu->addAction(QStringLiteral("Dateiübersicht öffnen")), &QAction::triggered, this,
            guard([this] { DateiuebersichtOeffnenClick(); }));
    FunktionenMenu->addSeparator();
    FunktionenMenu->addAction(Projektarchivieren1);
    band->addMenuButton(PageUebersicht, QStringLiteral("&Funktionen"), QStringLiteral("&Funktionen"), FunktionenMenu);

    auto close = [this] { BTN_PRClosePRClick(); };
    connect(band->addButton(PageProjekt, QStringLiteral("S&chließen"), QStringLiteral("S&chließen")),
            &QToolButton::clicked, this, guard(close));
    connect(band->addButton(PageProjekt, QStringLiteral("&Bearbeiten"), QStringLiteral("&Bearbeiten")),
            &QToolButton::clicked, this, guard([this] { BTN_PREditClick(); }));
    connect(band->addButton(PageTodos, QStringLiteral("PR S&chließen"), QStringLiteral("Projekt s&chließen")),
            &QToolButton::clicked, this, guard(close));
    connect(band->addButton(PageTodos, QStringLiteral("&Löschen"), QStringLiteral("&Löschen"), 0),
            &QToolButton::clicked, this, guard([this] { BTN_DelToDoClick(); }));
    connect(band->addButton(PageTodos, QStringLiteral("&Bearbeiten"), QStringLiteral("&Bearbeiten"), 1),
            &QToolButton::clicked, this, guard([this] { BTN_EditTodoClick(); }));
    connect(band->addButton(PageTodos, QStringLiteral("&Hinzufügen"), QStringLiteral("&Hinzufügen"), 2),
            &QToolButton::clicked, this, guard([this] { BTN_AddTodoClick(); }));
    connect(band->addButton(PageTime, QStringLiteral("&Hinzufügen"), QStringLiteral("&Hinzufügen"), 0),
            &QToolButton::clicked, this, guard([this] { BTN_AddTimeClick(); }));
    connect(band->addButton(PageTime, QStringLiteral("&Bearbeiten"), QStringLiteral("&Bearbeiten"), 1),
            &QToolButton::clicked, this, guard([this] { BTN_EditTimeClick(); }));
    connect(band->addButton(PageTime, QStringLiteral("&Löschen"), QStringLiteral("&Löschen"), 2), &QToolButton::clicked,
            this, guard([this] { BTN_DelTimeClick(); }));
    connect(band->addButton(PageTime, QStringLiteral("PR S&chließen"), QStringLiteral("PR S&chließen")),
            &QToolButton::clicked, this, guard(close));
    auto files = [this](void (FileCommands::*command)()) {
        return guard([this, command] {
            if (dataReady() && m_fileCommands)
                (m_fileCommands.get()->*command)();
        });
    };
    connect(band->addButton(PageFiles, QStringLiteral("Dat. &Hinzufügen"), QStringLiteral("&Hinzufügen")),
            &QToolButton::clicked, this, files(&FileCommands::addFiles));
    connect(band->addButton(PageFiles, QStringLiteral("Datei Ö&ffnen"), QStringLiteral("Datei Ö&ffnen")),
            &QToolButton::clicked, this, files(&FileCommands::openFile));
    connect(band->addButton(PageFiles, QStringLiteral("&Neuer Ordner"), QStringLiteral("&Neuer Ordner")),
            &QToolButton::clicked, this, files(&FileCommands::newFolder));
    connect(band->addButton(PageFiles, QStringLiteral("&Löschen"), QStringLiteral("&Löschen")), &QToolButton::clicked,
            this, files(&FileCommands::deleteItems));
    connect(band->addButton(PageFiles, QStringLiteral("PR S&chließen"), QStringLiteral("PR S&chließen")),
            &QToolButton::clicked, this, guard(close));
    buildPrintButtons();
}

void TTMSForm1::buildPrintButtons()
{
    PageBand* band = AdvToolBarPager1;
    auto print = [this](void (PrintCommands::*command)()) {
        return guard([this, command] {
            if (m_printCommands)
                (m_printCommands.get()->*command)();
        });
    };
    auto entry = [this](QMenu* menu, const QString& caption, auto handler) {
        connect(menu->addAction(caption), &QAction::triggered, this, handler);
    };

    DruckenMenu_Uebersicht = new QMenu(this);
    DruckenMenu_Uebersicht->setObjectName(QStringLiteral("DruckenMenu_Uebersicht"));
    entry(DruckenMenu_Uebersicht, QStringLiteral("&Projektliste"), print(&PrintCommands::printProjectList));
    entry(DruckenMenu_Uebersicht, QStringLiteral("&Einzelprojekt"), print(&PrintCommands::printProject));
    entry(DruckenMenu_Uebersicht, QStringLiteral("&Aufgabenliste"), print(&PrintCommands::printTaskList));
    entry(DruckenMenu_Uebersicht, QStringLiteral("&Zeitnahmen"), print(&PrintCommands::printTimeList));
    band->addMenuButton(PageUebersicht, QStringLiteral("&Drucken"), QStringLiteral("&Drucken"), DruckenMenu_Uebersicht,
                        3);

    connect(band->addButton(PageProjekt, QStringLiteral("&Drucken"), QStringLiteral("&Drucken"), 1),
            &QToolButton::clicked, this, print(&PrintCommands::printProject));

    DruckenMenu_Todos = new QMenu(this);
    DruckenMenu_Todos->setObjectName(QStringLiteral("DruckenMenu_Todos"));
    entry(DruckenMenu_Todos, QStringLiteral("&Aufgabenliste"), print(&PrintCommands::printTaskList));
    entry(DruckenMenu_Todos, QStringLiteral("&Einzelaufgabe"), print(&PrintCommands::printTask));
    band->addMenuButton(PageTodos, QStringLiteral("&Drucken"), QStringLiteral("&Drucken"), DruckenMenu_Todos, 0);

    DruckenMenu_Time = new QMenu(this);
    DruckenMenu_Time->setObjectName(QStringLiteral("DruckenMenu_Time"));
    entry(DruckenMenu_Time, QStringLiteral("Zeiterfassungsliste"), print(&PrintCommands::printTimeList));
    entry(DruckenMenu_Time, QStringLiteral("Einzelzeiterfassung"), print(&PrintCommands::printTimeRecord));
    band->addMenuButton(PageTime, QStringLiteral("&Drucken"), QStringLiteral("&Drucken"), DruckenMenu_Time, 3);
}

void TTMSForm1::loadOverviewTasks()
{
    // The task list of the project selected in the overview, as its task
    // page shows it when opened.
    m_taskQuery.selection = QStringLiteral("Select * From Aufgaben where AProjectnr=") + currentProjectNumber() +
                            (CB_ErledigteTodos->isChecked() ? QString() : QStringLiteral(" and aerledigt is null"));
    m_taskQuery.sort.clear();
    showaufgaben();
}

void TTMSForm1::attachDataModule(Tdm& dm)
{
    m_dm = &dm;
    UebersichtGrid = new DataGrid(dm.Projekte, defaultProjectColumns());
    UebersichtGrid->setObjectName(QStringLiteral("UebersichtGrid"));
    // The overview list and its search bar share one place in the splitter.
    auto* overviewList = new QWidget;
    overviewList->setObjectName(QStringLiteral("PN_UebersichtList"));
    auto* overviewLayout = new QVBoxLayout(overviewList);
    overviewLayout->setContentsMargins(0, 0, 0, 0);
    overviewLayout->setSpacing(0);
    overviewLayout->addWidget(UebersichtGrid);
    AdvSplitter1->addWidget(overviewList);
    AdvSplitter1->addWidget(PN_WV);
    AdvSplitter1->setStretchFactor(0, 1);
    AdvSplitter1->setStretchFactor(1, 0);

    WVGrid = new DataGrid(dm.AWV, defaultFollowUpColumns(), PN_WV);
    WVGrid->setObjectName(QStringLiteral("WVGrid"));
    PN_WV->layout()->addWidget(WVGrid);

    ToDoGrid = new DataGrid(dm.Aufgaben, defaultTaskColumns(), PN_Todos);
    ToDoGrid->setObjectName(QStringLiteral("ToDoGrid"));
    PN_Todos->layout()->addWidget(ToDoGrid);

    TimeGrid = new DataGrid(dm.Time, defaultTimeColumns(), PN_Time);
    TimeGrid->setObjectName(QStringLiteral("TimeGrid"));
    PN_Time->layout()->addWidget(TimeGrid);

    // Header sorting, the search bar below each list and the "Suche" button
    // at the right end of its title band.
    auto listTools = [this](DataGrid* grid, QWidget* panel, ListQuery& query, bool followUp, auto reloadList,
                            const QString& closeHint) {
        grid->setSortHook([this, grid, &query, followUp, reloadList](int column) {
            if (!sortByHeader(query, grid->gridModel(), column, followUp))
                return false;
            grid->setSortMark(column,
                              query.sortDirection == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder);
            reloadList();
            return true;
        });
        auto* bar = new FindBar(*grid, closeHint, grid->parentWidget());
        grid->setFindBar(bar);
        grid->parentWidget()->layout()->addWidget(bar);
        auto* band = panel->findChild<QFrame*>(QStringLiteral("TitleBand"), Qt::FindDirectChildrenOnly);
        auto* search = new QToolButton(band);
        search->setObjectName(QStringLiteral("BTN_Suche_") + grid->objectName());
        search->setText(QStringLiteral("Suche"));
        search->setAutoRaise(true);
        band->layout()->addWidget(search);
        connect(search, &QToolButton::clicked, this, guard([bar] { bar->toggle(); }));
    };
    listTools(
        UebersichtGrid, PN_Uebersicht, m_projectQuery, false, [this] { showprojecte(); },
        QStringLiteral("Suche schließen"));
    listTools(
        WVGrid, PN_WV, m_followUpQuery, true, [this] { UpdateWV(); }, QStringLiteral("Close"));
    listTools(
        ToDoGrid, PN_Todos, m_taskQuery, false, [this] { showaufgaben(); }, QStringLiteral("Close"));
    listTools(
        TimeGrid, PN_Time, m_timeQuery, false, [this] { showtimes(); }, QStringLiteral("Close"));
    // Finished tasks are struck out.
    ToDoGrid->gridModel().setStrikeOutField(QStringLiteral("AErledigt"));
    WVGrid->gridModel().setStrikeOutField(QStringLiteral("AErledigt"));

    connect(UebersichtGrid, &DataGrid::rowActivated, this, guard([this] { BTN_OpenPRClick(); }));
    buildOverviewMenu();
    buildTaskMenus();
    buildTimeMenu();
    addExportEntries();

    auto projectFields = [this] { showProjectFields(); };
    connect(&dm.Projekte, &Dataset::afterScroll, this, projectFields);
    connect(&dm.Projekte, &Dataset::rowChanged, this, projectFields);
    connect(&dm.Projekte, &Dataset::rowsReset, this, projectFields);
    connect(&dm.Projekte, &Dataset::afterScroll, this, guard([this] { ProjekteAfterScroll(); }));

    auto taskRemarks = [this] {
        ToDoBemerkungen->setPlainText(currentText(m_dm->Aufgaben, QStringLiteral("ABeschreibung")));
    };
    connect(&dm.Aufgaben, &Dataset::afterScroll, this, taskRemarks);
    connect(&dm.Aufgaben, &Dataset::rowChanged, this, taskRemarks);
    connect(&dm.Aufgaben, &Dataset::rowsReset, this, taskRemarks);
    auto timeRemarks = [this] {
        TimeBemerkungen->setPlainText(currentText(m_dm->Time, QStringLiteral("Beschreibung")));
    };
    connect(&dm.Time, &Dataset::afterScroll, this, timeRemarks);
    connect(&dm.Time, &Dataset::rowChanged, this, timeRemarks);
    connect(&dm.Time, &Dataset::rowsReset, this, timeRemarks);

    createDialogs();
    watchColleagues();
}

void TTMSForm1::watchColleagues()
{
    m_changes = new ChangeWatcher(m_dm->ADOConnection1, this);
    m_liveReload = new LiveReload(*m_changes, this);
    m_liveReload->setReady([this] {
        return dataReady() && !m_keyCommandRunning && !m_dm->Projekte.isEditing() && !m_dm->Aufgaben.isEditing() &&
               !m_dm->Time.isEditing();
    });
    m_liveReload->watch({QStringLiteral("Projects"), QStringLiteral("Aufgaben")}, [this] { showprojecte(); });
    m_liveReload->watch(
        {QStringLiteral("Aufgaben")}, [this] { showaufgaben(); },
        [this] { return LiveReload::projectIn(m_taskQuery.selection, QStringLiteral("AProjectnr")); },
        [this] { return m_activePage == PageTodos; }); // entering a page reloads its list anyway
    m_liveReload->watch(
        {QStringLiteral("PRZeiten")}, [this] { showtimes(); },
        [this] { return LiveReload::projectIn(m_timeQuery.selection, QStringLiteral("PRID")); },
        [this] { return m_activePage == PageTime; });
    connect(m_changes, &ChangeWatcher::changed, this, [this](const ChangeSet& changes) {
        Form3->checkColleagueChange(m_dm->Projekte, changes);
        Form5->checkColleagueChange(m_dm->Aufgaben, changes);
        Form6->checkColleagueChange(m_dm->Time, changes);
    });
}

namespace {

QAction* menuEntry(QMenu* menu, const QString& caption, QObject* context, const std::function<void()>& handler)
{
    QAction* action = menu->addAction(caption);
    QObject::connect(action, &QAction::triggered, context, guard(handler));
    return action;
}

// The "Drucken" sub-menu of a list's menu, one entry per printout.
QMenu* printMenu(QMenu* menu, QObject* context, const QList<std::pair<QString, std::function<void()>>>& entries)
{
    QMenu* print = menu->addMenu(QStringLiteral("Drucken"));
    print->setObjectName(menu->objectName() + QStringLiteral("_Drucken"));
    for (const auto& [caption, handler] : entries)
        menuEntry(print, caption, context, handler);
    return print;
}

// The end of every list's menu: "Drucken" and "Tabelle anpassen"; the menu
// then opens on a right click in its list.
void finishListMenu(QMenu* menu, DataGrid* grid, QObject* context,
                    const QList<std::pair<QString, std::function<void()>>>& printEntries,
                    const std::function<void()>& customize)
{
    menu->addSeparator();
    printMenu(menu, context, printEntries);
    menu->addSeparator();
    menuEntry(menu, QStringLiteral("Tabelle anpassen"), context, customize);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [grid, menu](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
}

} // namespace

void TTMSForm1::addFileEntries(QMenu* m)
{
    menuEntry(m, QStringLiteral("Datei hinzufügen"), this, [this] { Dateihinzufuegen1Click(); });
    menuEntry(m, QStringLiteral("Dateiübersicht öffnen"), this, [this] { openProjectOnPage(PageFiles); });
    m->addSeparator();
}

void TTMSForm1::buildOverviewMenu()
{
    QMenu* m = PMenue_Uebersicht = new QMenu(this);
    m->setObjectName(QStringLiteral("PMenue_Uebersicht"));
    menuEntry(m, QStringLiteral("Projekt bearbeiten"), this, [this] { BTN_PREditClick(); });
    menuEntry(m, QStringLiteral("Projekt hinzufügen"), this, [this] { BTN_NewPRClick(); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Projekt öffnen"), this, [this] { BTN_OpenPRClick(); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Projekt löschen"), this, [this] { BTN_PRDelClick(); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Aufgabe hinzufügen"), this, [this] { Aufgabehinzufgen1Click(); });
    menuEntry(m, QStringLiteral("Aufgaben öffnen"), this, [this] { openProjectOnPage(PageTodos); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Zeiterfassung hinzufügen"), this, [this] { Zeiterfassunghinzufgen1Click(); });
    menuEntry(m, QStringLiteral("Zeiterfassung öffnen"), this, [this] { openProjectOnPage(PageTime); });
    m->addSeparator();
    addFileEntries(m);
    m->addAction(Projektarchivieren2);
    finishListMenu(m, UebersichtGrid, this,
                   {{QStringLiteral("Projektliste"), [this] { printProjectList(); }},
                    {QStringLiteral("Einzelprojekt"), [this] { printSingleProject(); }},
                    {QStringLiteral("Aufgabenliste"), [this] { printTaskList(); }},
                    {QStringLiteral("Zeitnahmen"), [this] { printTimeList(); }}},
                   [this] { MainGridcustomizeClick(); });
}

void TTMSForm1::buildTaskMenus()
{
    QMenu* m = PMenu_ToDos = new QMenu(this);
    m->setObjectName(QStringLiteral("PMenu_ToDos"));
    menuEntry(m, QStringLiteral("Aufgabe hinzufügen"), this, [this] { BTN_AddTodoClick(); });
    menuEntry(m, QStringLiteral("Aufgabe bearbeiten"), this, [this] { BTN_EditTodoClick(); });
    menuEntry(m, QStringLiteral("Aufgabe löschen"), this, [this] { BTN_DelToDoClick(); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Zeiterfassung hinzufügen"), this, [this] { Zeiterfassunghinzufgen2Click(); });
    menuEntry(m, QStringLiteral("Zeiterfassung öffnen"), this, [this] { openProjectOnPage(PageTime); });
    m->addSeparator();
    addFileEntries(m);
    menuEntry(m, QStringLiteral("Projekt schließen"), this, [this] { BTN_PRClosePRClick(); });
    finishListMenu(m, ToDoGrid, this,
                   {{QStringLiteral("Aufgabenliste"), [this] { printTaskList(); }},
                    {QStringLiteral("Einzelaufgabe"), [this] { printSingleTask(); }}},
                   [this] { ToDoGridCustomize(); });
    connect(ToDoGrid, &DataGrid::rowActivated, this, guard([this] { BTN_EditTodoClick(); }));

    m = PMenu_WV = new QMenu(this);
    m->setObjectName(QStringLiteral("PMenu_WV"));
    menuEntry(m, QStringLiteral("Aufgabe bearbeiten"), this, [this] { MenuItem3Click(); });
    menuEntry(m, QStringLiteral("Aufgabe löschen"), this, [this] { MenuItem23Click(); });
    finishListMenu(m, WVGrid, this,
                   {{QStringLiteral("Wiedervorlagenliste"), [this] { printFollowUpList(); }},
                    {QStringLiteral("Einzelaufgabe"), [this] { printSingleFollowUpTask(); }}},
                   [this] { MenuItem34Click(); });
    connect(WVGrid, &DataGrid::rowActivated, this, guard([this] { MenuItem3Click(); }));
}

void TTMSForm1::buildTimeMenu()
{
    QMenu* m = PMenu_Time = new QMenu(this);
    m->setObjectName(QStringLiteral("PMenu_Time"));
    menuEntry(m, QStringLiteral("Zeiterfassung hinzufügen"), this, [this] { BTN_AddTimeClick(); });
    menuEntry(m, QStringLiteral("Zeiterfassung bearbeiten"), this, [this] { BTN_EditTimeClick(); });
    menuEntry(m, QStringLiteral("Zeiterfassung löschen"), this, [this] { BTN_DelTimeClick(); });
    m->addSeparator();
    menuEntry(m, QStringLiteral("Aufgabe hinzufügen"), this, [this] { BTN_AddTodoClick(); });
    menuEntry(m, QStringLiteral("Aufgaben öffnen"), this, [this] { goToPage(PageTodos); });
    m->addSeparator();
    addFileEntries(m);
    menuEntry(m, QStringLiteral("Projekt schließen"), this, [this] { BTN_PRClosePRClick(); });
    finishListMenu(m, TimeGrid, this,
                   {{QStringLiteral("Zeiterfassungsliste"), [this] { printTimeList(); }},
                    {QStringLiteral("Einzelzeiterfassung"), [this] { printSingleTimeRecord(); }}},
                   [this] { TimeGridCusomize(); });
    connect(TimeGrid, &DataGrid::rowActivated, this, guard([this] { BTN_EditTimeClick(); }));
}

// ---------------------------------------------------------------- column layouts

QList<std::pair<DataGrid*, GridLayoutPlace>> TTMSForm1::layoutPlaces() const
{
    auto fields = [this](const QString& table, const QStringList& more) {
        QStringList names;
        if (const TableInfo* info = m_dm->ADOConnection1.table(table)) {
            for (const ColumnInfo& c : info->columns)
                names << c.name;
        }
        return names + more;
    };
    return {
        {UebersichtGrid, {QStringLiteral("MainGrid"), 16, QStringLiteral("ErledigtP"), fields("Projects", {})}},
        {ToDoGrid,
         {QStringLiteral("ToDoGrid"), 10, QStringLiteral("AErledigtP"),
          fields("Aufgaben", {QStringLiteral("AGZeitBez")})}},
        {TimeGrid, {QStringLiteral("TimeGrid"), 7, QString(), fields("PRZeiten", {QStringLiteral("AufwandBez")})}},
        {WVGrid,
         {QStringLiteral("WVGrid"), 11, QStringLiteral("AErledigtP"),
          fields("Aufgaben", {QStringLiteral("Bezeichnung")})}},
    };
}

void TTMSForm1::loadListLayouts()
{
    QSettings user(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    user.setFallbacksEnabled(false);
    for (const auto& [grid, place] : layoutPlaces())
        loadGridLayout(*grid, user, place);
    m_layoutsLoaded = true;
}

void TTMSForm1::saveListLayouts()
{
    // A start that failed before the layouts were read shows the default
    // columns; writing those would throw away the user's own layout.
    if (!m_layoutsLoaded)
        return;
    QSettings user(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    user.setFallbacksEnabled(false);
    for (const auto& [grid, place] : layoutPlaces())
        saveGridLayout(*grid, user, place);
    user.sync();
}

void TTMSForm1::MainGridcustomizeClick()
{
    Form7->showFor(*UebersichtGrid);
}

void TTMSForm1::ToDoGridCustomize()
{
    Form7->showFor(*ToDoGrid);
}

void TTMSForm1::TimeGridCusomize()
{
    Form7->showFor(*TimeGrid);
}

void TTMSForm1::MenuItem34Click()
{
    Form7->showFor(*WVGrid);
}

// ---------------------------------------------------------------- file and print entries of the lists' menus

void TTMSForm1::Dateihinzufuegen1Click()
{
    DateiHinzufuegenClick();
}

void TTMSForm1::printProjectList()
{
    if (m_printCommands)
        m_printCommands->printProjectList();
}

void TTMSForm1::printSingleProject()
{
    if (m_printCommands)
        m_printCommands->printProject();
}

void TTMSForm1::printTaskList()
{
    if (m_printCommands)
        m_printCommands->printTaskList();
}

void TTMSForm1::printSingleTask()
{
    if (m_printCommands)
        m_printCommands->printTask();
}

void TTMSForm1::printSingleFollowUpTask()
{
    if (m_printCommands)
        m_printCommands->printFollowUpTask();
}

void TTMSForm1::printTimeList()
{
    if (m_printCommands)
        m_printCommands->printTimeList();
}

void TTMSForm1::printSingleTimeRecord()
{
    if (m_printCommands)
        m_printCommands->printTimeRecord();
}

void TTMSForm1::printFollowUpList()
{
    if (m_printCommands)
        m_printCommands->printFollowUpList();
}

void TTMSForm1::addExportEntries()
{
    // Each list's menu ends with its export, named after the list.
    const std::tuple<QMenu*, DataGrid*, QString> lists[] = {
        {PMenue_Uebersicht, UebersichtGrid, QStringLiteral("Projektliste")},
        {PMenu_WV, WVGrid, QStringLiteral("Wiedervorlagen")},
        {PMenu_ToDos, ToDoGrid, QStringLiteral("Aufgabenliste")},
        {PMenu_Time, TimeGrid, QStringLiteral("Zeitnahmen")},
    };
    for (const auto& [menu, grid, name] : lists) {
        menu->addSeparator();
        QAction* entry = menu->addAction(QStringLiteral("Exportieren …"));
        entry->setObjectName(QStringLiteral("Export_") + grid->objectName());
        connect(entry, &QAction::triggered, this,
                guard([this, grid = grid, name = name] { exportList(this, *grid, name); }));
    }
}

void TTMSForm1::createDialogs()
{
    // In the program's fixed order: the project editor first, the deletion
    // progress window after it. The editor is a window without parent,
    // because disabling the main window while the editor is shown would
    // disable every window the main window owns.
    m_form3 = std::make_unique<TForm3>(*m_dm, this, PRErledigtBar);
    Form3 = m_form3.get();
    Form3->hide();
    FileCommandContext fileContext;
    fileContext.dm = m_dm;
    fileContext.mainWindow = this;
    fileContext.page = FilePage1;
    fileContext.databaseFolder = [this] { return m_databaseFolder; };
    m_fileCommands = std::make_unique<FileCommands>(std::move(fileContext));
    Form4 = m_fileCommands->newFolderDialog();
    connect(FilePage1, &FilePage::fileActivated, this,
            guard([this](const QString& path) { m_fileCommands->openFile(path); }));
    connect(FilePage1, &FilePage::filesDropped, this,
            guard([this](const QStringList& paths) { m_fileCommands->addDropped(paths); }));
    m_form5 = std::make_unique<TForm5>(*m_dm, this,
                                       TForm5::FollowUp{[this] { UpdateWV(); }, [this] { return !PN_WV->isHidden(); }});
    Form5 = m_form5.get();
    Form5->hide();
    m_form6 = std::make_unique<TForm6>(*m_dm, this, [this] { showaufgabenForProject(); });
    Form6 = m_form6.get();
    Form6->hide();
    Form7 = new TForm7(this);
    Form7->hide();
    PRDelete = new TPRDelete(this);
    PRDelete->hide();
    Form11 = new TForm11(*m_dm, this);
    Form11->hide();
    Form12 = new TForm12(*this);
    Form12->hide();

    ProjectCommandContext context;
    context.dm = m_dm;
    context.mainWindow = this;
    context.editor = Form3;
    context.progress = PRDelete;
    context.archiveAction = Projektarchivieren1;
    context.databaseFolder = [this] { return m_databaseFolder; };
    context.showprojecte = [this] { showprojecte(); };
    context.releaseProjectFolder = [this] { m_fileCommands->releaseFolder(); };
    m_projectCommands = std::make_unique<ProjectCommands>(std::move(context));

    TimeCommandContext times;
    times.dm = m_dm;
    times.mainWindow = this;
    times.editor = Form6;
    times.loadTaskList = [this](const QString& selection) {
        m_taskQuery.selection = selection;
        m_taskQuery.sort.clear();
        showaufgaben();
    };
    times.loadTimeList = [this](const QString& selection) {
        m_timeQuery.selection = selection;
        m_timeQuery.sort.clear();
        showtimes();
    };
    times.showaufgaben = [this] { showaufgabenForProject(); };
    m_timeCommands = std::make_unique<TimeCommands>(std::move(times));

    TaskCommandContext tasks;
    tasks.dm = m_dm;
    tasks.mainWindow = this;
    tasks.editor = Form5;
    tasks.updateWV = [this] { UpdateWV(); };
    tasks.archivedProjectsShown = [this] { return CB_Archiv->isChecked(); };
    tasks.showArchivedProjects = [this] {
        CB_Archiv->setChecked(true);
        m_projectQuery.selection = QStringLiteral("Select * from Projects");
        showprojecte();
    };
    m_taskCommands = std::make_unique<TaskCommands>(std::move(tasks));

    PrintCommandContext prints;
    prints.dm = m_dm;
    prints.mainWindow = this;
    prints.overviewActive = [this] { return m_activePage == PageUebersicht; };
    prints.loadOverviewTasks = [this] { loadOverviewTasks(); };
    prints.projectDescription = [this] { return m_projectRemarks->toPlainText(); };
    prints.taskDescription = [this] { return ToDoBemerkungen->toPlainText(); };
    prints.timeDescription = [this] { return TimeBemerkungen->toPlainText(); };
    m_printCommands = std::make_unique<PrintCommands>(std::move(prints));
}

// ---------------------------------------------------------------- start-up and shutdown

void TTMSForm1::FormCreate()
{
    m_startupFlag = true;
    AdvToolBarPager1->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    // No project is open before the database is: whatever happens at the
    // first showing, the window starts on the overview alone.
    showOnlyOverviewTab();

    const RegistryKey machine(RegistryKey::Scope::Machine);
    m_databaseFolder = folderWithSeparator(machine.readString(QStringLiteral("DataLocator")));

    const RegistryKey user(RegistryKey::Scope::User);
    move(user.readInt(QStringLiteral("left"), 20), user.readInt(QStringLiteral("top"), 20));
    resize(user.readInt(QStringLiteral("width"), 848), user.readInt(QStringLiteral("height"), 461));
    m_wvHeight = user.readInt(QStringLiteral("WVHeight"), 150);
    if (user.readInt(QStringLiteral("max"), 0) == 1)
        setWindowState(windowState() | Qt::WindowMaximized);

    // The program folder was set before the widgets were built.
    if (!Database::presentAt(databaseFile()))
        runStartupLocation(this, m_programFolder, m_databaseFolder);
}

void TTMSForm1::PM_DBPFadClick()
{
    if (changeDatabaseFolder(this, m_programFolder, m_databaseFolder))
        terminateWithoutSaving();
}

void TTMSForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_startupFlag)
        QTimer::singleShot(0, this, [this] { guarded([this] { FormShow(); }); });
}

void TTMSForm1::FormShow()
{
    if (!m_startupFlag || !m_dm)
        return;
    if (!Database::presentAt(databaseFile())) {
        close();
        return;
    }
    m_startupFlag = false;
    applyMinimumHeight();
    startWithDatabase();
}

void TTMSForm1::startWithDatabase()
{
    for (;;) {
        try {
            loadAtStart();
            return;
        } catch (const DbError& e) {
            // The window stays open on the empty overview; only the database
            // location can be changed. Nothing else has data to work on.
            setDataCommandsEnabled(false);
            // A lock or a server out of reach may pass: the user can try
            // again now, or later with F5. Another file or server settings
            // need another database folder, which a retry does not give.
            m_startRetry = e.kind() == DbError::Kind::Locked || e.kind() == DbError::Kind::Connection;
            if (!m_startRetry) {
                reportError(e);
                return;
            }
            const Dialogs::Answer answer = Dialogs::instance().ask(
                this, QStringLiteral("Velmora"),
                e.message() + QStringLiteral("\n\nJetzt noch einmal versuchen? Mit „Nein“ bleibt das Fenster leer; "
                                             "drücken Sie F5, sobald die Datenbank wieder frei ist."),
                Dialogs::Icon::Warning, Dialogs::Buttons::YesNo);
            if (answer != Dialogs::Answer::Yes)
                return;
        }
    }
}

void TTMSForm1::loadAtStart()
{
    Tdm& dm = *m_dm;
    openDatabase();
    m_changes->checkNow(); // what others commit from here on shows
    // Project folders a deletion left aside when a workstation stopped.
    settleAsideFolders(dm.ADOConnection1, m_databaseFolder);
    // Should loading fail half-way, the general error report shows why and
    // the window stays as inert as after a failed opening.
    auto inert = qScopeGuard([this] { setDataCommandsEnabled(false); });

    dm.Optionen.close();
    dm.Optionen.open();
    dm.Optionen.first();
    const bool hasOptions = !dm.Optionen.isEmpty();
    m_aRefresh = hasOptions ? dm.Optionen.value(QStringLiteral("ARefresh")).toInt() : 0;
    m_farbSchema = hasOptions ? dm.Optionen.value(QStringLiteral("FarbSchema")).toInt() : 0;
    m_tabstop = hasOptions ? dm.Optionen.value(QStringLiteral("Tabstop")).toInt() : 0;
    dm.Optionen.close();

    if (m_aRefresh != 0)
        setarefresh();
    else
        m_timer1.stop();
    settabstops();
    setfarbschema(m_farbSchema);

    AdvToolBarPager1->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    showOnlyOverviewTab();
    ClientArea->setCurrentIndex(PageUebersicht);

    m_projectQuery.selection = QStringLiteral("Select * from Projects where archiv=0");
    m_projectQuery.sort.clear();
    showprojecte();

    for (Dataset* master : dm.masterDatasets())
        master->open();
    // All time records, as the data module starts with them; no window shows
    // them until a project is opened, so their rows are read only on demand.
    dm.Time.open(true);
    loadListLayouts();

    raise();
    activateWindow();
    UebersichtGrid->setFocus();
    inert.dismiss();
    if (m_startRetry) // a retry after a failed start: the commands come back
        setDataCommandsEnabled(true);
    m_startRetry = false;
    m_startupDone = true;
}

void TTMSForm1::openDatabase()
{
    Database& db = m_dm->ADOConnection1;
    const int patience = db.busyTimeout();
    db.close();
    // First without waiting: a file that nobody holds opens at once.
    db.setBusyTimeout(0);
    try {
        db.open(databaseFile());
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
    if (m_splash)
        m_splash->setMessage(QStringLiteral("Warte auf die Datenbank …"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    db.open(databaseFile());
}

void TTMSForm1::showOnlyOverviewTab()
{
    for (int page = PageProjekt; page <= PageFiles; ++page)
        AdvToolBarPager1->setTabVisible(page, false);
    AdvToolBarPager1->setTabVisible(PageUebersicht, true);
}

void TTMSForm1::setDataCommandsEnabled(bool enabled)
{
    // Every button of the band but the configuration menu and the help,
    // the overview with its lists, and the menu entries that edit data.
    for (QToolButton* button : AdvToolBarPager1->findChildren<QToolButton*>()) {
        if (button != AdvToolBarPager1->configButton() && button != AdvToolBarPager1->helpButton())
            button->setEnabled(enabled);
    }
    PN_Uebersicht->setEnabled(enabled);
    PM_Stammtabellen->setEnabled(enabled);
    PM_Einstellungen->setEnabled(enabled);
}

void TTMSForm1::applyMinimumHeight()
{
    // A limit for dragging only: the window keeps the size it was given,
    // so a first start opens at 848 × 461. The limit goes to the window
    // system directly, since the widget's own minimum would grow the window
    // at once.
    if (m_startupFlag)
        return;
    if (QWindow* window = windowHandle(); window && window->minimumHeight() < MinimumHeight)
        window->setMinimumHeight(MinimumHeight);
}

bool TTMSForm1::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The layout hands its own minimum to the window system whenever that
    // changes; the window's limit stays.
    applyMinimumHeight();
    return handled;
}

void TTMSForm1::closeEvent(QCloseEvent* event)
{
    if (!m_skipFormClose)
        guarded([this] { FormClose(); });
    event->accept();
}

void TTMSForm1::FormClose()
{
    RegistryKey user(RegistryKey::Scope::User);
    if (isMaximized()) {
        user.write(QStringLiteral("MAX"), 1);
    } else {
        user.write(QStringLiteral("MAX"), 0);
        user.write(QStringLiteral("LEFT"), pos().x());
        user.write(QStringLiteral("TOP"), pos().y());
        user.write(QStringLiteral("WIDTH"), width());
        user.write(QStringLiteral("HEIGHT"), height());
        user.write(QStringLiteral("WVHeight"), wvHeight());
    }
    user.sync();
    saveListLayouts();
}

void TTMSForm1::terminateWithoutSaving()
{
    m_skipFormClose = true;
    close();
    QCoreApplication::exit(0);
}

int TTMSForm1::wvHeight() const
{
    if (PN_WV && PN_WV->isVisible())
        return PN_WV->height();
    return m_wvHeight;
}

void TTMSForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && m_editorShown)
        giveFocusBack();
}

void TTMSForm1::giveFocusBack()
{
    m_editorShown = false;
    QWidget* target = m_focusBeforeEditor;
    m_focusBeforeEditor.clear();
    if (!target || target->window() != this || !target->isVisible() || !target->isEnabled()) {
        switch (m_activePage) {
        case PageUebersicht:
            target = UebersichtGrid;
            break;
        case PageTodos:
            target = ToDoGrid;
            break;
        case PageTime:
            target = TimeGrid;
            break;
        default:
            target = nullptr;
            break;
        }
    }
    if (target && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

void TTMSForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (UebersichtGrid)
        UebersichtGrid->viewport()->update();
}

// ---------------------------------------------------------------- options

void TTMSForm1::setarefresh()
{
    // Minutes to milliseconds; an interval too long for the timer waits as long as it can.
    const qint64 ms = static_cast<qint64>(m_aRefresh) * 60000;
    if (ms <= 0) {
        m_timer1.stop();
        return;
    }
    m_timer1.start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void TTMSForm1::settabstops()
{
    if (Form3)
        Form3->setTabWidth(m_tabstop);
    if (Form6)
        Form6->setTabWidth(m_tabstop);
    if (Form5)
        Form5->setTabWidth(m_tabstop);
}

void TTMSForm1::setfarbschema(int index)
{
    // Every window takes the scheme from the application; the content panel
    // and the four lists get their own colours on top of it.
    if (index >= 0 && index < colourschemes::count()) {
        colourschemes::apply(index);
        QPalette p = ClientArea->palette();
        p.setColor(QPalette::Window, colourschemes::content(index));
        ClientArea->setPalette(p);
        for (DataGrid* g : {UebersichtGrid, WVGrid, ToDoGrid, TimeGrid}) {
            if (!g)
                continue;
            g->setStyleSheet(colourschemes::listSheet());
            QPalette gp = g->palette();
            gp.setColor(QPalette::Highlight, QColor(0xF1, 0xC1, 0x5E));
            gp.setColor(QPalette::HighlightedText, Qt::black);
            g->setPalette(gp);
        }
    }
    AdvToolBarPager1->configButton()->setStyleSheet(colourschemes::configButtonSheet(index));
}

// ---------------------------------------------------------------- pages

int TTMSForm1::activePage() const
{
    return m_activePage;
}

bool TTMSForm1::projectOpen() const
{
    return AdvToolBarPager1->isTabVisible(PageProjekt);
}

QString TTMSForm1::currentProjectNumber() const
{
    return QString::number(m_dm->Projekte.value(QStringLiteral("Nr")).toInt());
}

void TTMSForm1::openproject()
{
    AdvToolBarPager1->setTabVisible(PageUebersicht, false);
    for (int page = PageProjekt; page <= PageFiles; ++page)
        AdvToolBarPager1->setTabVisible(page, true);
    setWindowTitle(QStringLiteral("Velmora - ") + m_dm->Projekte.value(QStringLiteral("Bezeichnung")).toString());
    PN_Uebersicht->hide();
}

void TTMSForm1::openProjectOnPage(int page)
{
    // Without a current project there is nothing to open.
    if (!dataReady() || !m_dm || !m_dm->Projekte.isOpen() || m_dm->Projekte.recNo() < 0)
        return;
    openproject();
    goToPage(page);
}

void TTMSForm1::BTN_PRClosePRClick()
{
    AdvToolBarPager1->setTabVisible(PageUebersicht, true);
    for (int page = PageProjekt; page <= PageFiles; ++page)
        AdvToolBarPager1->setTabVisible(page, false);
    leavingPage(m_activePage);
    AdvToolBarPager1->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    showPanelFor(PageUebersicht);
    if (UebersichtGrid)
        UebersichtGrid->setFocus();
    setWindowTitle(QStringLiteral("Velmora"));
    m_dm->Aufgaben.close();
    m_dm->Time.close();
    m_dm->Projekte.cancel();
    UpdateWV();
}

void TTMSForm1::goToPage(int page)
{
    if (page != m_activePage)
        leavingPage(m_activePage);
    AdvToolBarPager1->setActivePageSilently(page);
    AdvToolBarPager1Change(page);
}

void TTMSForm1::showPanelFor(int page)
{
    PN_Uebersicht->setVisible(page == PageUebersicht);
    ClientArea->setCurrentIndex(page);
}

void TTMSForm1::AdvToolBarPager1Change(int page)
{
    m_activePage = page;
    showPanelFor(page);
    Dataset& projects = m_dm->Projekte;
    switch (page) {
    case PageProjekt:
        PRErledigtBar->setValue(std::clamp(projects.value(QStringLiteral("ErledigtP")).toInt(), 0, 100));
        break;
    case PageTodos:
        m_taskQuery.selection = QStringLiteral("Select * From Aufgaben where AProjectnr=") + currentProjectNumber() +
                                QStringLiteral(" and aerledigt is null");
        m_taskQuery.sort.clear();
        showaufgaben();
        ToDoGrid->setFocus();
        break;
    case PageTime:
        // The time-record editor offers the project's open tasks.
        m_dm->Aufgaben.close();
        m_dm->Aufgaben.setSql({QStringLiteral("Select * From Aufgaben where AProjectnr=") + currentProjectNumber() +
                               QStringLiteral(" and aerledigt is null")});
        m_dm->Aufgaben.open();
        m_timeQuery.selection = QStringLiteral("Select * From PRZeiten where PRID=") + currentProjectNumber();
        m_timeQuery.sort.clear();
        showtimes();
        TimeGrid->setFocus();
        break;
    case PageFiles:
        if (m_fileCommands)
            m_fileCommands->enterPage();
        break;
    default:
        break;
    }
}

void TTMSForm1::leavingPage(int page)
{
    if (page == PageFiles && m_fileCommands)
        m_fileCommands->leavePage();
}

void TTMSForm1::DateiHinzufuegenClick()
{
    if (dataReady() && m_fileCommands)
        m_fileCommands->DateiHinzufuegen();
}

void TTMSForm1::refreshActivePage()
{
    if (!dataReady()) {
        // F5 after a start that a lock or an unreachable server stopped.
        if (m_startRetry && m_dm && !m_startupFlag)
            startWithDatabase();
        return;
    }
    switch (m_activePage) {
    case PageUebersicht:
        // While the project editor holds a pending row, a reload would throw
        // away everything typed in it: the next tick catches up.
        if (!m_dm->Projekte.isEditing() && !m_dm->Aufgaben.isEditing() && !m_dm->Time.isEditing())
            showprojecte();
        break;
    case PageTodos:
        if (!m_dm->Aufgaben.isEditing())
            showaufgaben();
        break;
    case PageTime:
        if (!m_dm->Time.isEditing()) // the time-record editor holds a pending row
            showtimes();
        break;
    default:
        break;
    }
}

void TTMSForm1::showProjectFields()
{
    if (!m_dm)
        return;
    const Dataset& p = m_dm->Projekte;
    for (auto it = m_projectFields.cbegin(); it != m_projectFields.cend(); ++it)
        it.value()->setText(currentText(p, it.key()));
    m_projectRemarks->setPlainText(currentText(p, QStringLiteral("Beschreibung")));
}

// ---------------------------------------------------------------- reloads

void TTMSForm1::reload(Dataset& ds, const QStringList& statement, const QString& list)
{
    // The same statement again (F5, the refresh timer) is read anew in one
    // step: should that fail, the list keeps the rows it showed. Another
    // statement (another project, filter or order) starts from an empty list.
    const bool again = ds.isOpen() && ds.sql() == statement;
    if (!again) {
        ds.close();
        ds.setSql(statement);
    }
    try {
        ds.reopen();
    } catch (const DbError& e) {
        // Say which list, in words: the statement means nothing to the user.
        QString reason = e.message();
        if (e.kind() == DbError::Kind::Locked) {
            reason = QStringLiteral("Die Datenbank ist gerade von einem anderen Arbeitsplatz gesperrt.");
        } else if (reason.startsWith(QStringLiteral("Die Abfrage „"))) {
            reason = reason.section(QLatin1Char('\n'), 1).trimmed();
        }
        const QString shown = again ? QStringLiteral("Sie zeigt weiter den Stand vor dem Aktualisieren.")
                                    : QStringLiteral("Sie bleibt leer.");
        throw DbError(QStringLiteral("Die %1 konnte nicht neu geladen werden. %2\n\n%3\n\nDrücken Sie in einem "
                                     "Augenblick F5, um es noch einmal zu versuchen.")
                          .arg(list, shown, reason),
                      e.kind());
    }
}

void TTMSForm1::dropSortMarkWhenUnsorted(DataGrid* grid, const ListQuery& query)
{
    // A list read in its natural order shows no sort arrow; the next click
    // on a header still goes on from the order chosen before.
    if (grid && query.sort.isEmpty())
        grid->setSortMark(-1, Qt::AscendingOrder);
}

void TTMSForm1::showprojecte()
{
    reload(m_dm->Projekte, {m_projectQuery.selection, m_projectQuery.sort}, QStringLiteral("Projektliste"));
    dropSortMarkWhenUnsorted(UebersichtGrid, m_projectQuery);
    UpdateWV();
}

void TTMSForm1::showaufgaben()
{
    reload(m_dm->Aufgaben, {m_taskQuery.selection, m_taskQuery.sort}, QStringLiteral("Aufgabenliste"));
    dropSortMarkWhenUnsorted(ToDoGrid, m_taskQuery);
}

void TTMSForm1::showtimes()
{
    reload(m_dm->Time, {m_timeQuery.selection, m_timeQuery.sort}, QStringLiteral("Liste der Zeitnahmen"));
    dropSortMarkWhenUnsorted(TimeGrid, m_timeQuery);
}

void TTMSForm1::UpdateWV()
{
    Dataset& awv = m_dm->AWV;
    const QStringList statement = {
        QStringLiteral("Select Projects.Bezeichnung, Aufgaben.* "),
        QStringLiteral("FROM Projects INNER JOIN Aufgaben ON Projects.Nr = Aufgaben.AProjectnr"),
        QStringLiteral(" where awv<=now() and aerledigt is null"),
        // Until a header click chose another order: by project name, in German order.
        m_followUpQuery.sort.isEmpty()
            ? QStringLiteral("order by Bezeichnung collate ") + QLatin1String(germanCollationName())
            : m_followUpQuery.sort,
    };
    const QString list = QStringLiteral("Liste der Wiedervorlagen");
    try {
        reload(awv, statement, list);
    } catch (const DbError& e) {
        // One retry, but not after the long wait for a lock; a second failure is reported.
        if (e.kind() == DbError::Kind::Locked)
            throw;
        reload(awv, statement, list);
    }
    const bool due = awv.recordCount() > 0;
    if (due && PN_WV->isHidden()) {
        PN_WV->show();
        const int total = AdvSplitter1->height();
        const int panel = std::clamp(m_wvHeight, 60, std::max(60, total - 60));
        AdvSplitter1->setSizes({std::max(1, total - panel), panel});
    } else if (!due && !PN_WV->isHidden()) {
        m_wvHeight = PN_WV->height();
        PN_WV->hide();
    }
}

// ---------------------------------------------------------------- archive caption

QString TTMSForm1::archiveCaption() const
{
    return Projektarchivieren1->text();
}

void TTMSForm1::ProjekteAfterScroll()
{
    if (m_startupFlag)
        return;
    const Dataset& p = m_dm->Projekte;
    const int archiv = (p.isOpen() && p.recNo() >= 0) ? p.value(QStringLiteral("Archiv")).toInt() : 0;
    const QString caption =
        archiv != 0 ? QStringLiteral("Projekt reaktivieren") : QStringLiteral("Projekt archivieren");
    Projektarchivieren1->setText(caption);
    Projektarchivieren2->setText(caption);
}

// ---------------------------------------------------------------- project commands

void TTMSForm1::BTN_NewPRClick()
{
    if (dataReady() && m_projectCommands)
        m_projectCommands->BTN_NewPRClick();
}

void TTMSForm1::BTN_PREditClick()
{
    if (dataReady() && m_projectCommands)
        m_projectCommands->BTN_PREditClick();
}

void TTMSForm1::Projektarchivieren1Click()
{
    if (dataReady() && m_projectCommands)
        m_projectCommands->Projektarchivieren1Click();
}

void TTMSForm1::BTN_PRDelClick()
{
    if (dataReady() && m_projectCommands)
        m_projectCommands->BTN_PRDelClick();
}

// ---------------------------------------------------------------- task commands

void TTMSForm1::BTN_AddTodoClick()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->BTN_AddTodoClick();
}

void TTMSForm1::Aufgabehinzufgen1Click()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->Aufgabehinzufgen1Click();
}

void TTMSForm1::BTN_EditTodoClick()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->BTN_EditTodoClick();
}

void TTMSForm1::BTN_DelToDoClick()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->BTN_DelToDoClick();
}

void TTMSForm1::MenuItem3Click()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->MenuItem3Click();
}

void TTMSForm1::MenuItem23Click()
{
    if (dataReady() && m_taskCommands)
        m_taskCommands->MenuItem23Click();
}

// ---------------------------------------------------------------- time-record commands

void TTMSForm1::showaufgabenForProject()
{
    // The stored task statement may still belong to a project opened
    // earlier, or be empty before the task page was first shown.
    const QString all = QStringLiteral("Select * From Aufgaben where AProjectnr=") + currentProjectNumber();
    const QString open = all + QStringLiteral(" and aerledigt is null");
    if (m_taskQuery.selection != all && m_taskQuery.selection != open) {
        m_taskQuery.selection = open;
        m_taskQuery.sort.clear();
    }
    showaufgaben();
}

void TTMSForm1::BTN_AddTimeClick()
{
    if (dataReady() && m_timeCommands)
        m_timeCommands->BTN_AddTimeClick();
}

void TTMSForm1::Zeiterfassunghinzufgen1Click()
{
    if (dataReady() && m_timeCommands)
        m_timeCommands->Zeiterfassunghinzufgen1Click();
}

void TTMSForm1::Zeiterfassunghinzufgen2Click()
{
    if (dataReady() && m_timeCommands)
        m_timeCommands->Zeiterfassunghinzufgen2Click();
}

void TTMSForm1::BTN_EditTimeClick()
{
    if (dataReady() && m_timeCommands)
        m_timeCommands->BTN_EditTimeClick();
}

void TTMSForm1::BTN_DelTimeClick()
{
    if (dataReady() && m_timeCommands)
        m_timeCommands->BTN_DelTimeClick();
}

// ---------------------------------------------------------------- keyboard

bool TTMSForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && !event->spontaneous() &&
        (watched == Form3 || watched == Form5 || watched == Form6)) {
        // An editor opens and the main window is about to be disabled,
        // which takes the focus out of it: remember where it was.
        m_focusBeforeEditor = focusWidget();
        m_editorShown = true;
    }
    if (event->type() == QEvent::KeyRelease && !m_keyCommandRunning)
        m_keyRun = nullptr;
    if (const QKeyEvent* key = keyPressFor(this, watched, event)) {
        // A command that showed a message ran the message's own event loop
        // while the key was still on its way up from the control it was
        // meant for; the focus may have moved to a control further up,
        // which then looks like the first to see it. One key, one command.
        auto* widget = static_cast<QWidget*>(watched);
        if (key == m_keyRun && m_keyReceiver && widget != m_keyReceiver && widget->isAncestorOf(m_keyReceiver))
            return false;
        m_keyRun = key;
        m_keyReceiver = widget;
        m_keyCommandRunning = true;
        guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
        m_keyCommandRunning = false;
    }
    return false; // the control gets the key in every case
}

void TTMSForm1::openHelp(const QString& name)
{
    // The help file is named in two spellings; on a file system that tells
    // them apart both must reach the one file. Where no compiled help file
    // is installed, the HTML help beside the program stands in for it.
    // An installation keeps it in its shared data folder instead.
    auto find = [&](const QString& wanted) -> QString {
        for (const QString& name : programFileFolders(m_programFolder)) {
            const QDir folder(name);
            for (const QString& f : folder.entryList(QDir::Files)) {
                if (f.compare(wanted, Qt::CaseInsensitive) == 0)
                    return folder.filePath(f);
            }
        }
        return {};
    };
    QString path = find(name);
    if (path.isEmpty())
        path = find(QStringLiteral("velmora.html"));
    if (path.isEmpty())
        path = m_programFolder + name;
    if (!Shell::instance().openDocument(path))
        Dialogs::instance().information(
            this, QStringLiteral("Velmora"),
            QStringLiteral("Es wurde kein Programm gefunden, das die Hilfe anzeigen kann (etwa ein Web-Browser).\n\n"
                           "Die Hilfe steht in der Datei „%1“; öffnen Sie sie mit einem Programm Ihrer Wahl.")
                .arg(QDir::toNativeSeparators(path)));
}

void TTMSForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F5) {
        refreshActivePage();
        return;
    }
    if (key == Qt::Key_F1) {
        openHelp(QStringLiteral("velmora.chm"));
        return;
    }
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool onProjectPage = projectOpen() && m_activePage >= PageProjekt && m_activePage <= PageFiles;
    const int next = m_activePage >= PageFiles ? PageProjekt : m_activePage + 1;
    const int previous = m_activePage <= PageProjekt ? PageFiles : m_activePage - 1;

    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && onProjectPage)
            goToPage(previous);
        return;
    }
    if (!(mods & Qt::ControlModifier) || !onProjectPage)
        return;
    if (modifiers & Qt::KeypadModifier)
        return;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageDown:
        goToPage(next);
        break;
    case Qt::Key_PageUp:
        goToPage(previous);
        break;
    case Qt::Key_1:
        goToPage(PageProjekt);
        break;
    case Qt::Key_2:
        goToPage(PageTodos);
        break;
    case Qt::Key_3:
        goToPage(PageTime);
        break;
    case Qt::Key_4:
        goToPage(PageFiles);
        break;
    case Qt::Key_F:
        // The search bar of the list on this page; pages without a list have none.
        if (m_activePage == PageTodos && ToDoGrid && ToDoGrid->findBar())
            ToDoGrid->findBar()->toggle();
        else if (m_activePage == PageTime && TimeGrid && TimeGrid->findBar())
            TimeGrid->findBar()->toggle();
        break;
    default:
        break;
    }
}

} // namespace velmora
