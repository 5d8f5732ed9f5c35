/*
 * Shows the tasks of the open project as bars and keeps the bar view and the shared Aufgaben
 * dataset in step. load() puts the project's statement into the dataset, rebuild() turns its rows
 * into a plan for the view, and followCurrent() moves the dataset to the chosen bar. Changed rows
 * lead back to rebuild() through the event loop while the page is active. A moved bar is saved
 * through TaskMove, and the dates before and after the last saved move are kept for undo.
 */
#include "plan/timeplanpage.h"

#include "data/statements.h"
#include "data/tdm.h"
#include "data/timeplan.h"
#include "plan/planprint.h"
#include "plan/timebarview.h"
#include "ui/errorreport.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

TimePlanPage::TimePlanPage(Tdm& dm, QWidget* parent) : Page(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PN_Zeitplan"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    QFrame* band = titleBand(this, QStringLiteral("Zeitplan"));
    auto* h = qobject_cast<QHBoxLayout*>(band->layout());
    auto* zoomLabel = new QLabel(QStringLiteral("&Maßstab:"), band);
    m_zoom = new QComboBox(band);
    m_zoom->setObjectName(QStringLiteral("CB_Massstab"));
    // The order must be that of the enum, because the connections below cast the index to a Zoom
    // and back: index 1 has to be Months. Index 0 matches the view's default, Weeks.
    for (auto z : {TimeBarView::Zoom::Weeks, TimeBarView::Zoom::Months, TimeBarView::Zoom::Quarters})
        m_zoom->addItem(TimeBarView::zoomName(z));
    m_zoom->setToolTip(QStringLiteral("Strg+Plus vergrößert, Strg+Minus verkleinert (auch Strg+Mausrad)"));
    zoomLabel->setBuddy(m_zoom);
    m_undo = new QToolButton(band);
    m_undo->setObjectName(QStringLiteral("BTN_ZeitplanUndo"));
    m_undo->setText(QStringLiteral("Rückgängig"));
    m_undo->setToolTip(QStringLiteral("Die letzte Verschiebung zurücknehmen (Strg+Z)"));
    m_undo->setEnabled(false);
    m_print = new QToolButton(band);
    m_print->setObjectName(QStringLiteral("BTN_ZeitplanDrucken"));
    m_print->setText(QStringLiteral("Drucken"));
    m_print->setToolTip(QStringLiteral("Den Zeitplan drucken oder als PDF-Datei speichern"));
    if (h) {
        h->addWidget(zoomLabel);
        h->addWidget(m_zoom);
        h->addSpacing(8);
        h->addWidget(m_undo);
        h->addWidget(m_print);
    }
    v->addWidget(band);
    m_view = new TimeBarView(this);
    m_view->setObjectName(QStringLiteral("ZeitplanView"));
    m_view->setAccessibleName(QStringLiteral("Zeitplan"));
    m_view->setAccessibleDescription(
        QStringLiteral("Aufgaben als Balken; Alt+Pfeil links/rechts verschiebt um einen Tag, mit Umschalt um eine "
                       "Woche; Eingabe öffnet die Aufgabe"));
    m_view->setMovable(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(m_view, 1);

    // Box and view set each other. The echo ends at the box, because setCurrentIndex emits nothing
    // for the index it already has.
    connect(m_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_view->setZoom(static_cast<TimeBarView::Zoom>(index)); });
    connect(m_view, &TimeBarView::zoomChanged, this,
            [this](TimeBarView::Zoom z) { m_zoom->setCurrentIndex(static_cast<int>(z)); });
    connect(m_view, &TimeBarView::currentChanged, this, [this](int row) { followCurrent(row); });
    connect(m_view, &TimeBarView::moveRequested, this,
            guard([this](int row, int startDays, int endDays) { moveTask(row, startDays, endDays); }));
    connect(m_undo, &QToolButton::clicked, this, guard([this] { undoLastMove(); }));
    connect(m_print, &QToolButton::clicked, this, guard([this] { print(); }));
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, guard([this] { undoLastMove(); }));

    // The editor and the task commands change the rows: the plan follows.
    Dataset& tasks = m_dm.Aufgaben;
    // The zero timer lets the dataset finish its change before the rows are read. Signals raised
    // while load() runs its query are ignored, as it rebuilds at its end. The page may be left
    // before the timer fires, so rebuild() tests m_active again.
    auto follow = [this] {
        if (m_active && !m_rebuilding)
            QTimer::singleShot(0, this, guard([this] { rebuild(); }));
    };
    connect(&tasks, &Dataset::rowsReset, this, follow);
    connect(&tasks, &Dataset::rowChanged, this, follow);
}

QWidget* TimePlanPage::focusTarget() const
{
    return m_view;
}

void TimePlanPage::enter()
{
    // Must come before load(), whose rebuild() returns at once on an inactive page. Forgetting the
    // last move limits undo to moves made since this entry.
    m_active = true;
    m_last = {};
    m_undo->setEnabled(false);
    load();
    m_view->setFocus();
    // The finest scale at which the whole plan fits, else quarters.
    const TimePlan& plan = m_view->plan();
    const qint64 days = plan.axisFirst.daysTo(plan.axisLast) + 1;
    const int room = m_view->viewport()->width() - m_view->nameWidth();
    TimeBarView::Zoom zoom = TimeBarView::Zoom::Quarters;
    // pixelsPerDay() goes by the scale that is set, so each one is tried on the view itself. The
    // finer scale comes last and wins if it fits: with 800 pixels of room, 100 days fit at up to 8
    // pixels a day.
    for (auto z : {TimeBarView::Zoom::Months, TimeBarView::Zoom::Weeks}) {
        m_view->setZoom(z);
        if (days * m_view->pixelsPerDay() <= room)
            zoom = z;
    }
    m_view->setZoom(zoom);
    // Today in view where the plan reaches it, else the plan's start.
    const QDate today = QDate::currentDate();
    m_view->scrollToDay(today >= plan.axisFirst && today <= plan.axisLast ? today.addDays(-7) : plan.axisFirst);
}

void TimePlanPage::leave()
{
    m_active = false;
}

void TimePlanPage::refresh()
{
    if (!m_dm.Aufgaben.isEditing()) // the task editor holds a pending row
        load();
}

void TimePlanPage::load()
{
    const Dataset& p = m_dm.Projekte;
    if (!p.isOpen() || p.recNo() < 0)
        return;
    m_statement = statements::tasksOfProject(QString::number(p.value(QStringLiteral("Nr")).toLongLong()));
    Dataset& tasks = m_dm.Aufgaben;
    m_rebuilding = true;
    try {
        if (tasks.isOpen() && tasks.sql() == QStringList{m_statement}) {
            tasks.reopen();
        } else {
            tasks.close();
            tasks.setSql({m_statement});
            tasks.open();
        }
    } catch (...) {
        // Without this reset a failed query would leave the flag set, and later changes to the
        // rows would not reach the view.
        m_rebuilding = false;
        throw;
    }
    m_rebuilding = false;
    rebuild();
}

void TimePlanPage::rebuild()
{
    if (!m_active)
        return;
    Dataset& tasks = m_dm.Aufgaben;
    // Another page's list took the dataset over meanwhile (a command reloaded its list).
    if (!tasks.isOpen() || tasks.sql() != QStringList{m_statement}) {
        // load() ends in a rebuild of its own, hence the return. While a row is being edited the
        // dataset is left alone and the view keeps its former plan.
        if (!tasks.isEditing())
            load();
        return;
    }
    const Dataset& p = m_dm.Projekte;
    auto date = [&p](const char* field) -> std::optional<double> {
        const QVariant v = p.value(QLatin1String(field));
        return v.isValid() ? std::optional(v.toDouble()) : std::nullopt;
    };
    // Read before setPlan(), which may change the chosen row and so, through followCurrent(), the
    // dataset's position. 0 stands for no task, as in canUndo().
    const qint64 current = tasks.recNo() >= 0 ? tasks.value(QStringLiteral("Anr")).toLongLong() : 0;
    m_view->setPlan(buildTimePlan(taskItems(tasks), date("Von"), date("Bis"), QDate::currentDate()));
    m_view->setToday(QDate::currentDate());
    if (current != 0)
        m_view->setCurrentKey(current);
    // Called directly, so that the dataset follows even where the view did not emit
    // currentChanged.
    followCurrent(m_view->currentRow());
}

void TimePlanPage::followCurrent(int row)
{
    // The chosen bar is the current task for the editor and the commands.
    Dataset& tasks = m_dm.Aufgaben;
    if (row < 0 || tasks.isEditing() || !tasks.isOpen())
        return;
    const qint64 key = m_view->plan().bars.value(row).key;
    if (tasks.recNo() < 0 || tasks.value(QStringLiteral("Anr")).toLongLong() != key)
        tasks.locate(QStringLiteral("Anr"), key);
}

void TimePlanPage::moveTask(int row, int startDays, int endDays)
{
    if (row < 0 || row >= m_view->plan().bars.size() || m_dm.Aufgaben.isEditing())
        return;
    // The key is taken now because a row number holds only for the plan on show, which rebuild()
    // replaces.
    const qint64 key = m_view->plan().bars[row].key;
    TaskMove move(m_dm, m_dm.Aufgaben, window());
    TaskDates before, after;
    const TaskMove::Result r = move.shift(key, startDays, endDays, &before, &after);
    // Only a saved move replaces the one kept for undo; after another result the earlier move can
    // still be taken back.
    if (r == TaskMove::Result::Saved) {
        m_last = {key, before, after};
        m_undo->setEnabled(true);
    } else if (r == TaskMove::Result::Conflict || r == TaskMove::Result::Gone) {
        load();
    }
    rebuild();
    m_view->setCurrentKey(key);
}

QString TimePlanPage::printTitle() const
{
    return QStringLiteral("Zeitplan %1").arg(m_dm.Projekte.value(QStringLiteral("Bezeichnung")).toString());
}

void TimePlanPage::print()
{
    PlanPrint(*m_view, printTitle(), m_dm.ADOConnection1).run(window());
}

void TimePlanPage::undoLastMove()
{
    if (!canUndo() || m_dm.Aufgaben.isEditing())
        return;
    // Copied and cleared first, so that a move is taken back at most once, even if restoring it
    // fails.
    const LastMove last = m_last;
    m_last = {};
    m_undo->setEnabled(false);
    TaskMove move(m_dm, m_dm.Aufgaben, window());
    // The after dates are what the task should still hold, the before dates what it gets back: a
    // start moved from 3 to 5 March returns to the 3rd.
    if (move.restore(last.key, last.after, last.before) != TaskMove::Result::Saved)
        load();
    rebuild();
    m_view->setCurrentKey(last.key);
}

} // namespace velmora
