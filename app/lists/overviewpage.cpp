/*
 * Shows the project list and, in a splitter below it, a panel of follow-up tasks that appears only
 * when there are some. The check box has WorkLists load the projects with or without the archived
 * ones. A reload of the projects also reads the follow-ups, and the followUpLoaded signal then
 * reaches showFollowUps. m_followUpHeight carries the panel's height over the time it is hidden.
 */
#include "lists/overviewpage.h"

#include "data/tdm.h"
#include "lists/datagrid.h"
#include "lists/gridcolumns.h"
#include "ui/errorreport.h"

#include <QCheckBox>
#include <QFrame>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

OverviewPage::OverviewPage(WorkLists& lists, QWidget* parent) : ListPage(lists, parent)
{
    setObjectName(QStringLiteral("PN_Uebersicht"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    QFrame* band = titleBand(this, QStringLiteral("Projektliste"));
    m_archived = addTitleCheckBox(band, QStringLiteral("archivierte Projekte anzeigen"), QStringLiteral("CB_Archiv"));
    v->addWidget(band);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("AdvSplitter1"));
    m_splitter->setChildrenCollapsible(false);
    v->addWidget(m_splitter, 1);

    m_followUpPanel = new QWidget;
    m_followUpPanel->setObjectName(QStringLiteral("PN_WV"));
    auto* wv = new QVBoxLayout(m_followUpPanel);
    wv->setContentsMargins(0, 4, 0, 0);
    wv->setSpacing(0);
    QFrame* followUpBand = titleBand(m_followUpPanel, QStringLiteral("Wiedervorlagen"));
    wv->addWidget(followUpBand);
    // Hidden explicitly before it joins the splitter, so it does not appear together with the
    // page; showFollowUps relies on this state.
    m_followUpPanel->hide();

    Tdm& dm = lists.dm();
    m_projects = new DataGrid(dm.Projekte, defaultProjectColumns());
    m_projects->setObjectName(QStringLiteral("UebersichtGrid"));
    // The project list and its search bar share one place in the splitter.
    auto* projectPanel = new QWidget;
    projectPanel->setObjectName(QStringLiteral("PN_UebersichtList"));
    auto* projectLayout = new QVBoxLayout(projectPanel);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    projectLayout->setSpacing(0);
    // Has to come before addListTools, which adds the search bar to the layout of the grid's
    // parent.
    projectLayout->addWidget(m_projects);
    m_splitter->addWidget(projectPanel);
    m_splitter->addWidget(m_followUpPanel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    m_followUps = new DataGrid(dm.AWV, defaultFollowUpColumns(), m_followUpPanel);
    m_followUps->setObjectName(QStringLiteral("WVGrid"));
    wv->addWidget(m_followUps);

    addListTools(m_projects, band, WorkLists::List::Projects, QStringLiteral("Suche schließen"));
    addListTools(m_followUps, followUpBand, WorkLists::List::FollowUp, QStringLiteral("Close"));
    // The state column says its states and their reasons in words.
    dm.Projekte.setProperty(
        "roleFields",
        QVariantMap{{QStringLiteral("Stand/%1").arg(int(Qt::ToolTipRole)), QStringLiteral("StandGruende")},
                    {QStringLiteral("Stand/%1").arg(int(Qt::AccessibleTextRole)), QStringLiteral("StandText")}});
    // Finished tasks are struck out.
    m_followUps->gridModel().setStrikeOutField(QStringLiteral("AErledigt"));

    connect(m_archived, &QCheckBox::clicked, this, guard([this](bool checked) { m_lists.showProjects(checked); }));
    // setChecked does not emit clicked, so a change announced by WorkLists updates the box without
    // starting another load.
    connect(&lists, &WorkLists::archivedShownChanged, m_archived, &QCheckBox::setChecked);
    connect(&lists, &WorkLists::followUpLoaded, this, [this](bool due) { showFollowUps(due); });
}

int OverviewPage::followUpHeight() const
{
    // isVisible is also false while the page itself is not on screen; the remembered height is
    // returned then too.
    return m_followUpPanel->isVisible() ? m_followUpPanel->height() : m_followUpHeight;
}

void OverviewPage::showFollowUps(bool due)
{
    // isHidden looks at the panel's own state, so this works while another page is in front. A
    // panel already shown is left alone, and a height the user dragged survives the reloads.
    if (due && m_followUpPanel->isHidden()) {
        m_followUpPanel->show();
        const int total = m_splitter->height();
        // Leaves the project list at least 60 pixels where there is room: of 500 the panel gets
        // its 150, of 180 only 120. The inner max keeps the upper bound from falling below 60, as
        // clamp requires; of 100 the panel gets 60 and the list 40.
        const int panel = std::clamp(m_followUpHeight, 60, std::max(60, total - 60));
        m_splitter->setSizes({std::max(1, total - panel), panel});
    } else if (!due && !m_followUpPanel->isHidden()) {
        // Read before hiding, so the next show starts from the height the panel had last.
        m_followUpHeight = m_followUpPanel->height();
        m_followUpPanel->hide();
    }
}

void OverviewPage::refresh()
{
    // While an editor holds a pending row, a reload would throw away
    // everything typed in it: the next tick catches up.
    const Tdm& dm = m_lists.dm();
    if (!dm.Projekte.isEditing() && !dm.Aufgaben.isEditing() && !dm.Time.isEditing())
        m_lists.showprojecte();
}

void OverviewPage::resizeEvent(QResizeEvent* event)
{
    ListPage::resizeEvent(event);
    m_projects->viewport()->update();
}

QWidget* OverviewPage::focusTarget() const
{
    return m_projects;
}

} // namespace velmora
