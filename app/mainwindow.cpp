#include "mainwindow.h"

#include "admin/dblocation.h"
#include "admin/jettakeover.h"
#include "data/changewatcher.h"
#include "data/tdm.h"
#include "files/filepanel.h"
#include "helppages.h"
#include "lists/datagrid.h"
#include "lists/findbar.h"
#include "lists/listlayouts.h"
#include "lists/overviewpage.h"
#include "lists/taskpage.h"
#include "lists/worklists.h"
#include "maincommands.h"
#include "maindialogs.h"
#include "options/colourschemes.h"
#include "options/options.h"
#include "platform/registry.h"
#include "start/databaseopening.h"
#include "ui/buttonkeys.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "ui/help.h"
#include "ui/pageband.h"
#include "ui/windowkeys.h"
#include "work/prdelete.h"
#include "work/projectpage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <limits>

namespace velmora {

static QString folderWithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

TTMSForm1::TTMSForm1(const QString& programFolder, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMSForm1"));
    setWindowTitle(QStringLiteral("Velmora"));
    m_programFolder = programFolder.isEmpty() ? folderWithSeparator(QCoreApplication::applicationDirPath())
                                              : folderWithSeparator(programFolder);
    // Every question and message has a window that outlives it.
    Dialogs::setMainWindow(this);
    enterActsOnFocusedButton();

    // The band and the page area; the pages come with the data module.
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_band = new PageBand(central);
    v->addWidget(m_band);
    m_clientArea = new QStackedWidget(central);
    m_clientArea->setObjectName(QStringLiteral("ClientArea"));
    m_clientArea->setAutoFillBackground(true);
    v->addWidget(m_clientArea, 1);
    setCentralWidget(central);
    connect(m_band, &PageBand::pageChanged, this, guard([this](int page) {
                if (page == m_activePage)
                    return;
                leavingPage(m_activePage);
                AdvToolBarPager1Change(page);
            }));
    // "?" and F1 (anywhere in the program) open the manual where it explains what is shown.
    connect(m_band->helpButton(), &QToolButton::clicked, this,
            guard([this] { openHelpPage(this, m_programFolder, helpPageFor(this)); }));
    new HelpKey(this, m_programFolder);

    FormCreate();
    new WindowKeys(this, [this](int key, Qt::KeyboardModifiers modifiers) { FormKeyDown(key, modifiers); });
    connect(&m_timer1, &QTimer::timeout, this, guard([this] { refreshActivePage(); }));
}

TTMSForm1::~TTMSForm1()
{
    // The commands go before the editors and pages they work with.
    delete m_commands;
    m_commands = nullptr;
}

void TTMSForm1::attachDataModule(Tdm& dm)
{
    m_dm = &dm;
    m_lists = std::make_unique<WorkLists>(dm);
    m_options = std::make_unique<Options>(dm);
    connect(m_options.get(), &Options::previewed, this, [this](int index) { setfarbschema(index); });
    connect(m_options.get(), &Options::changed, this, [this](Options::Settings which) {
        if (which & Options::Refresh)
            setarefresh();
        if (which & Options::Tabstop)
            settabstops();
        if (which & Options::Scheme)
            setfarbschema(m_options->farbSchema());
    });
    createPages();
    createDialogs();
}

void TTMSForm1::createPages()
{
    // In the order of the band's tabs.
    m_clientArea->addWidget(m_overview = new OverviewPage(*m_lists));
    m_clientArea->addWidget(m_projectPage = new ProjectPage(m_dm->Projekte));
    m_clientArea->addWidget(m_taskPage = new TaskPage(*m_lists));
    m_clientArea->addWidget(m_timePage = new TimePage(*m_lists));
    m_clientArea->addWidget(m_filePage = new FilePanel);
    m_overview->setFollowUpHeight(m_followUpHeight);
    m_layouts = std::make_unique<ListLayouts>(m_dm->ADOConnection1, m_overview->projectGrid(), m_taskPage->grid(),
                                              m_timePage->grid(), m_overview->followUpGrid());
}

velmora::Page* TTMSForm1::page(int index) const
{
    return static_cast<velmora::Page*>(m_clientArea->widget(index));
}

void TTMSForm1::createDialogs()
{
    // Every editor and dialog is made when it is first needed: the start shows only the overview.
    m_dialogs = std::make_unique<MainDialogs>(*this, *m_dm, *m_lists, *m_options, *m_projectPage, *m_filePage,
                                              [this] { return page(m_activePage)->focusTarget(); });
    MainDialogs& d = *m_dialogs;
    m_commands = new MainCommands(*this, {m_dm, m_lists.get(), m_band, m_overview, m_projectPage, m_taskPage,
                                          m_timePage, m_filePage, d.projectEditor, d.taskEditor, d.timeEditor,
                                          d.columns, d.deleteProgress, d.masters, d.options});
    // Until the first showing has loaded the database, no command has data to work on; the
    // overview itself is refused only when that fails.
    m_commands->setDataReady(false);
    m_overview->setEnabled(true);
    m_colleagues = watchColleagues(*this, *m_dm, *m_lists, [&d] { return d.madeEditors(); });
}

void TTMSForm1::addUnderPages(QWidget* widget)
{
    centralWidget()->layout()->addWidget(widget);
}

QObject* TTMSForm1::madeOnFirstUse(const QString& objectName)
{
    return m_dialogs ? m_dialogs->madeOnFirstUse(objectName) : nullptr;
}

void TTMSForm1::FormCreate()
{
    m_startupFlag = true;
    m_band->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    // No project is open before the database is: whatever happens at the
    // first showing, the window starts on the overview alone.
    showProjectTabs(false);

    const RegistryKey machine(RegistryKey::Scope::Machine);
    m_databaseFolder = folderWithSeparator(machine.readString(QStringLiteral("DataLocator")));

    const RegistryKey user(RegistryKey::Scope::User);
    move(user.readInt(QStringLiteral("left"), 20), user.readInt(QStringLiteral("top"), 20));
    resize(user.readInt(QStringLiteral("width"), 848), user.readInt(QStringLiteral("height"), 461));
    m_followUpHeight = user.readInt(QStringLiteral("WVHeight"), 150);
    if (m_overview)
        m_overview->setFollowUpHeight(m_followUpHeight);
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
    if (!Database::presentAt(databaseFile()))
        return void(close());
    // An old office's Jet database is taken over first, or the program ends.
    using Jet = JetTakeover::Outcome;
    if (const Jet o = JetTakeover::offer(this, databaseFile(), true); o == Jet::Declined || o == Jet::Failed)
        return terminateWithoutSaving();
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
            m_commands->setDataReady(false);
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
    openDatabaseAtStart(dm.ADOConnection1, databaseFile(), m_splash);
    m_colleagues.changes->checkNow(); // what others commit from here on shows
    // Project folders a deletion left aside when a workstation stopped.
    settleAsideFolders(dm.ADOConnection1, m_databaseFolder);
    // Should loading fail half-way, the general error report shows why and
    // the window stays as inert as after a failed opening.
    auto inert = qScopeGuard([this] { m_commands->setDataReady(false); });

    m_options->load(); // the window follows through Options::changed

    m_band->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    showProjectTabs(false);
    showPanelFor(PageUebersicht);

    m_lists->projectQuery().sort.clear();
    m_lists->showProjects(false);

    for (Dataset* master : dm.masterDatasets())
        master->open();
    // All time records, as the data module starts with them; no window shows
    // them until a project is opened, so their rows are read only on demand.
    dm.Time.open(true);
    m_layouts->load();

    raise();
    activateWindow();
    m_commands->setDataReady(true);
    m_overview->projectGrid()->setFocus();
    inert.dismiss();
    m_startRetry = false;
    m_startupDone = true;
}

void TTMSForm1::applyMinimumHeight()
{
    // A limit for dragging only: the window keeps the size it was given, so a first start opens
    // at 848 × 461. The limit goes to the window system directly, since the widget's own minimum
    // would grow the window at once.
    if (m_startupFlag)
        return;
    if (QWindow* window = windowHandle(); window && window->minimumHeight() < MinimumHeight)
        window->setMinimumHeight(MinimumHeight);
}

bool TTMSForm1::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The layout hands its own minimum to the window system whenever that changes; the window's limit stays.
    applyMinimumHeight();
    return handled;
}

void TTMSForm1::closeEvent(QCloseEvent* event)
{
    if (!m_skipFormClose && m_commands && !m_commands->mayClose())
        return event->ignore();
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
        user.write(QStringLiteral("WVHeight"), m_overview ? m_overview->followUpHeight() : m_followUpHeight);
    }
    user.sync();
    if (m_layouts)
        m_layouts->save();
}

void TTMSForm1::terminateWithoutSaving()
{
    m_skipFormClose = true;
    close();
    QCoreApplication::exit(0);
}

void TTMSForm1::setarefresh()
{
    // Minutes to milliseconds; an interval too long for the timer waits as long as it can.
    const qint64 ms = static_cast<qint64>(m_options->aRefresh()) * 60000;
    if (ms <= 0) {
        m_timer1.stop();
        return;
    }
    m_timer1.start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void TTMSForm1::settabstops()
{
    if (m_dialogs)
        m_dialogs->setTabWidth(m_options->tabstop());
}

void TTMSForm1::setfarbschema(int index)
{
    // Every window takes the scheme from the application; the content panel
    // and the four lists get their own colours on top of it.
    if (index >= 0 && index < colourschemes::count()) {
        colourschemes::apply(index);
        QPalette p = m_clientArea->palette();
        p.setColor(QPalette::Window, colourschemes::content(index));
        m_clientArea->setPalette(p);
        for (DataGrid* g : m_clientArea->findChildren<DataGrid*>())
            colourschemes::styleList(g);
    }
    m_band->configButton()->setStyleSheet(colourschemes::configButtonSheet(index));
}

bool TTMSForm1::projectOpen() const
{
    return m_band->isTabVisible(PageProjekt);
}

void TTMSForm1::showProjectTabs(bool open)
{
    // The overview's tab comes before the others go, and goes after they came.
    m_band->setTabVisible(PageUebersicht, true);
    for (int page = PageProjekt; page <= PageFiles; ++page)
        m_band->setTabVisible(page, open);
    m_band->setTabVisible(PageUebersicht, !open);
}

void TTMSForm1::openproject()
{
    showProjectTabs(true);
    setWindowTitle(QStringLiteral("Velmora - ") + m_dm->Projekte.value(QStringLiteral("Bezeichnung")).toString());
    m_overview->hide();
}

void TTMSForm1::openProjectOnPage(int page)
{
    // Without a current project there is nothing to open.
    if (!dataReady() || !m_dm->Projekte.isOpen() || m_dm->Projekte.recNo() < 0)
        return;
    openproject();
    goToPage(page);
}

void TTMSForm1::BTN_PRClosePRClick()
{
    showProjectTabs(false);
    leavingPage(m_activePage);
    m_band->setActivePageSilently(PageUebersicht);
    m_activePage = PageUebersicht;
    showPanelFor(PageUebersicht);
    m_overview->projectGrid()->setFocus();
    setWindowTitle(QStringLiteral("Velmora"));
    m_dm->Aufgaben.close();
    m_dm->Time.close();
    m_dm->Projekte.cancel();
    m_lists->UpdateWV();
}

void TTMSForm1::goToPage(int page)
{
    if (page != m_activePage)
        leavingPage(m_activePage);
    m_band->setActivePageSilently(page);
    AdvToolBarPager1Change(page);
}

void TTMSForm1::showPanelFor(int page)
{
    m_overview->setVisible(page == PageUebersicht);
    m_clientArea->setCurrentIndex(page);
}

void TTMSForm1::AdvToolBarPager1Change(int page)
{
    m_activePage = page;
    showPanelFor(page);
    this->page(page)->enter();
}

void TTMSForm1::leavingPage(int page)
{
    this->page(page)->leave();
}

void TTMSForm1::refreshActivePage()
{
    if (!dataReady()) {
        // F5 after a start that a lock or an unreachable server stopped.
        if (m_startRetry && m_dm && !m_startupFlag)
            startWithDatabase();
        return;
    }
    page(m_activePage)->refresh();
}

void TTMSForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F5) {
        refreshActivePage();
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
    if (!(mods & Qt::ControlModifier) || !onProjectPage || (modifiers & Qt::KeypadModifier))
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
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        goToPage(PageProjekt + (key - Qt::Key_1));
        break;
    case Qt::Key_F:
        // The search bar of the list on this page; pages without a list have none.
        if (auto* grid = qobject_cast<DataGrid*>(page(m_activePage)->focusTarget()); grid && grid->findBar())
            grid->findBar()->toggle();
        break;
    default:
        break;
    }
}

} // namespace velmora
