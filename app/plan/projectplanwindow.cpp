/*
 * Shows projects as bars over time and narrows them by person and state. reload reads the projects
 * into m_all and rebuilds the person box from them; applyFilters copies the matching bars into a
 * new plan and hands it to the view, so changing a filter reads nothing again. The zoom box and
 * the view keep each other in step. Row numbers from the view count in the filtered plan, so they
 * are looked up there and leave the window as project keys.
 */
#include "plan/projectplanwindow.h"

#include "data/projectstate.h"
#include "data/tdm.h"
#include "plan/timebarview.h"
#include "ui/errorreport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The state filter's entries and the states each lets through.
struct StateChoice {
    const char* caption;
    // Zero means no flag is asked for; together with none == false the entry lets every project
    // through.
    int mask;  // any of these flags
    bool none; // or no flag at all
};
// The position in this table is the index in the state box, which applyFilters uses to find the
// entry again.
const StateChoice stateChoices[] = {
    {"alle", 0, false},
    {"im Plan", 0, true},
    {"mit Warnung", ProjectState::OverBudget | ProjectState::BudgetTight | ProjectState::BehindPlan, false},
    {"über Budget (€!)", ProjectState::OverBudget, false},
    {"Budget knapp (€)", ProjectState::BudgetTight, false},
    {"hinter Plan (⏱)", ProjectState::BehindPlan, false},
};

} // namespace

ProjectPlanWindow::ProjectPlanWindow(Tdm& dm, QWidget* owner) : QWidget(owner, Qt::Window), m_dm(dm)
{
    setObjectName(QStringLiteral("Projektplan"));
    setWindowTitle(QStringLiteral("Projektplan"));
    resize(1100, 640);
    auto* v = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    auto* personLabel = new QLabel(QStringLiteral("&Verantwortlicher:"), this);
    m_person = new QComboBox(this);
    m_person->setObjectName(QStringLiteral("CB_Verantwortlicher"));
    m_person->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    personLabel->setBuddy(m_person);
    auto* stateLabel = new QLabel(QStringLiteral("&Stand:"), this);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("CB_Stand"));
    for (const StateChoice& c : stateChoices)
        m_state->addItem(QString::fromUtf8(c.caption));
    stateLabel->setBuddy(m_state);
    auto* zoomLabel = new QLabel(QStringLiteral("&Maßstab:"), this);
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("CB_Massstab"));
    // The index is cast straight to TimeBarView::Zoom and back, so this order has to match the
    // values of the enum.
    for (auto z : {TimeBarView::Zoom::Weeks, TimeBarView::Zoom::Months, TimeBarView::Zoom::Quarters})
        m_zoom->addItem(TimeBarView::zoomName(z));
    zoomLabel->setBuddy(m_zoom);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LB_Anzahl"));
    for (QWidget* w : std::initializer_list<QWidget*>{personLabel, m_person, stateLabel, m_state, zoomLabel, m_zoom})
        filters->addWidget(w);
    filters->addStretch(1);
    filters->addWidget(m_count);
    v->addLayout(filters);

    m_view = new TimeBarView(this);
    m_view->setObjectName(QStringLiteral("ProjektplanView"));
    m_view->setAccessibleName(QStringLiteral("Projektplan"));
    m_view->setColouredByState(true);
    m_view->setZoom(TimeBarView::Zoom::Months);
    // Set by hand because zoomChanged is not connected yet; index 1 is Months in the list above.
    m_zoom->setCurrentIndex(1);
    v->addWidget(m_view, 1);
    auto* legend = new QLabel(QStringLiteral("Balken gefüllt bis zum erledigten Anteil · €! über Budget (rot, "
                                             "schraffiert) · € Budget knapp (gelb, gepunktet) · ⏱ hinter Plan "
                                             "(orange, gekreuzt) · rote Linie: heute"),
                              this);
    legend->setObjectName(QStringLiteral("LB_Legende"));
    legend->setWordWrap(true);
    v->addWidget(legend);

    // Connected only after the boxes are filled, since adding the first entry already changes the
    // index and would run the filter on an empty plan.
    connect(m_person, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_state, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_view->setZoom(static_cast<TimeBarView::Zoom>(index)); });
    // The two connections do not chase each other: setZoom returns early on an unchanged zoom, and
    // the box signals only a changed index.
    connect(m_view, &TimeBarView::zoomChanged, this,
            [this](TimeBarView::Zoom z) { m_zoom->setCurrentIndex(static_cast<int>(z)); });
    // The view reports -1 when its plan has no rows, which must not be used as an index.
    connect(m_view, &TimeBarView::currentChanged, this, [this](int row) {
        if (row >= 0)
            emit projectChosen(m_view->plan().bars[row].key);
    });
    connect(m_view, &TimeBarView::activated, this, [this](int row) {
        if (row >= 0)
            emit projectOpened(m_view->plan().bars[row].key);
    });
}

void ProjectPlanWindow::showPlan()
{
    reload();
    show();
    raise();
    activateWindow();
    m_view->setFocus();
    const QDate today = QDate::currentDate();
    // Comes after show, because the place depends on the viewport's width. The day 30 days back
    // lands a third of the way across, so at 4 pixels a day today stands 120 pixels further right.
    m_view->scrollToDay(today.addDays(-30));
}

void ProjectPlanWindow::reload()
{
    m_all = projectPlan(m_dm.ADOConnection1, QDate::currentDate(), stateLimitsOf(m_dm.Projekte));
    QStringList people;
    for (const PlanBar& bar : std::as_const(m_all.bars)) {
        // Projects without a person add no entry and are found under "alle" only.
        if (!bar.person.isEmpty())
            people << bar.person;
    }
    people.removeDuplicates();
    std::sort(people.begin(), people.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    // Index 0 is "alle", kept here as an empty string. It has to be read before the box is
    // cleared.
    const QString chosen = m_person->currentIndex() > 0 ? m_person->currentText() : QString();
    {
        // Without the block, clearing and refilling would run applyFilters on half-filled boxes.
        // It ends with this scope, and the filter then runs once below.
        const QSignalBlocker block(m_person);
        m_person->clear();
        m_person->addItem(QStringLiteral("alle"));
        m_person->addItems(people);
        const int at = chosen.isEmpty() ? 0 : m_person->findText(chosen);
        // findText gives -1 when the person no longer has a project; the filter then falls back to
        // "alle".
        m_person->setCurrentIndex(std::max(0, at));
    }
    applyFilters();
}

void ProjectPlanWindow::applyFilters()
{
    const QString person = m_person->currentIndex() > 0 ? m_person->currentText() : QString();
    // The clamp turns the index -1 of a box without a choice into the first entry, "alle".
    const StateChoice& choice = stateChoices[std::clamp(m_state->currentIndex(), 0, int(std::size(stateChoices)) - 1)];
    // Copied whole and then emptied of bars, so the axis and the frame stay the same whichever
    // projects are shown.
    TimePlan shown = m_all;
    shown.bars.clear();
    for (const PlanBar& bar : std::as_const(m_all.bars)) {
        if (!person.isEmpty() && bar.person != person)
            continue;
        // One shared flag is enough: a project that is over budget and behind plan passes "mit
        // Warnung", "über Budget" and "hinter Plan", but not "im Plan", which needs a state of 0.
        const bool stateOk = (choice.mask == 0 && !choice.none) || (choice.none && bar.state == 0) ||
                             (choice.mask != 0 && (bar.state & choice.mask) != 0);
        if (stateOk)
            shown.bars.push_back(bar);
    }
    // setPlan finds the current project again by its key, so it stays chosen if it passes the
    // filter.
    m_view->setPlan(shown);
    m_count->setText(QStringLiteral("%1 von %2 Projekten").arg(shown.bars.size()).arg(m_all.bars.size()));
}

void ProjectPlanWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        guarded([this] { reload(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
