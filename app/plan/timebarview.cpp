/*
 * Draws a TimePlan as rows of bars beside a fixed column of names, on screen or through any other
 * painter, and turns keys and mouse into signals. Days become pixels through dayX and
 * pixelsPerDay, which painting, hit testing and scrolling share, so all of them follow the zoom.
 * The view never alters the dates itself: a drag is only previewed and then sent as moveRequested,
 * and a changed plan has to come back through setPlan. The current row is an index into the plan
 * and is carried from one plan to the next by its key. For screen readers the view is a list with
 * one item for each bar.
 */
#include "plan/timebarview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Pixels to either side of a bar's end within which the mouse takes hold of that end.
constexpr int gripWidth = 5;

// The colour and pattern of a project's state: colour on screen, a pattern
// that a black-and-white printer keeps apart.
struct StateLook {
    QColor colour;
    Qt::BrushStyle pattern = Qt::NoBrush;
};

// Flags can be combined but a bar has one colour, so the first match wins: state 6 gives the look
// of flag 4, state 3 that of flag 2. Without a flag the caller's normal colour is used.
StateLook stateLook(int state, const QColor& normal)
{
    if (state & 4) // over budget
        return {QColor(196, 40, 40), Qt::BDiagPattern};
    if (state & 2) // behind plan
        return {QColor(224, 112, 24), Qt::CrossPattern};
    if (state & 1) // budget tight
        return {QColor(214, 170, 0), Qt::Dense6Pattern};
    return {normal, Qt::NoBrush};
}

// Unlike the colour, the symbols show both kinds of trouble at once: state 6 gives "€! ⏱". Of the
// two budget signs only the stronger appears, so state 5 gives "€!" alone.
QString stateSymbol(int state)
{
    QStringList parts;
    if (state & 4)
        parts << QStringLiteral("€!");
    else if (state & 1)
        parts << QStringLiteral("€");
    if (state & 2)
        parts << QStringLiteral("⏱");
    return parts.join(QLatin1Char(' '));
}

// Each bar as an item of the list a screen reader sees.
class BarItemAccessible : public QAccessibleInterface {
public:
    BarItemAccessible(TimeBarView* view, int row) : m_view(view), m_row(row) {}
    // The item may outlive the view, which the QPointer notices, or a plan with more rows, so both
    // are checked before the bar is read.
    bool isValid() const override { return m_view && m_row < m_view->plan().bars.size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const PlanBar& bar = m_view->plan().bars[m_row];
        if (t == QAccessible::Name)
            return bar.description();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // barRect is empty for a row without dates; the whole row is then reported, so that the
        // item still has a place on the screen.
        QRect r = m_view->barRect(m_row);
        if (r.isEmpty()) {
            const int y =
                TimeBarView::HeaderHeight + m_row * TimeBarView::RowHeight - m_view->verticalScrollBar()->value();
            r = QRect(0, y, m_view->viewport()->width(), TimeBarView::RowHeight);
        }
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        if (isValid() && m_view->currentRow() == m_row) {
            s.selected = true;
            s.focused = m_view->hasFocus();
        }
        return s;
    }

private:
    QPointer<TimeBarView> m_view;
    int m_row;
};

// Creates the items only when they are asked for and remembers their ids by row. The items belong
// to Qt's registry, so this class has to remove them there, in forget.
class TimeBarAccessible : public QAccessibleWidget {
public:
    explicit TimeBarAccessible(TimeBarView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~TimeBarAccessible() override { forget(); }

    int childCount() const override { return static_cast<int>(view()->plan().bars.size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same row must give the same interface each time, otherwise indexOfChild could not
        // recognise it and items would pile up in the registry.
        if (auto it = m_items.constFind(index); it != m_items.cend())
            return QAccessible::accessibleInterface(*it);
        auto* item = new BarItemAccessible(view(), index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    // Searches only the items already handed out; a stranger gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child)
                return it.key();
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && view()->accessibleName().isEmpty())
            return QStringLiteral("Zeitplan");
        return QAccessibleWidget::text(t);
    }
    // A new plan: the items of the old one go.
    void forget()
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
    }

private:
    TimeBarView* view() const { return static_cast<TimeBarView*>(widget()); }
    // Row to id of the registered item; mutable because child is const and fills it.
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Qt passes the class name with its namespace, so the text must follow any renaming of the
    // class. Returning null leaves the object to the other factories.
    if (className == QLatin1String("velmora::TimeBarView") && object && object->isWidgetType())
        return new TimeBarAccessible(static_cast<TimeBarView*>(object));
    return nullptr;
}

} // namespace

TimeBarView::TimeBarView(QWidget* parent) : QAbstractScrollArea(parent), m_today(QDate::currentDate())
{
    // The initialiser of a static runs once in the process, however many views are made.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    // Moves are needed without a pressed button too, for the cursor shape and the tool tip.
    viewport()->setMouseTracking(true);
    // Qt does not clear the background, so paintPlan has to fill its whole target first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(RowHeight);
    horizontalScrollBar()->setSingleStep(20);
}

void TimeBarView::setPlan(const TimePlan& plan)
{
    // Has to be taken before the plan is replaced, as the row number means nothing in the new one.
    const qint64 key = currentKey();
    const bool hadRows = !m_plan.bars.isEmpty();
    const QDate oldFirst = m_plan.axisFirst;
    if (QAccessible::isActive()) {
        // Items made for the old rows would otherwise describe whichever bars now stand at their
        // numbers.
        if (auto* a = dynamic_cast<TimeBarAccessible*>(QAccessible::queryAccessibleInterface(this)))
            a->forget();
    }
    m_plan = plan;
    // A drag under way names a row of the old plan.
    m_drag = {};
    // With -1 here, setCurrentRow treats the row found as a change and emits currentChanged, even
    // if the number is the same as before.
    m_current = -1;
    if (key != 0 || hadRows)
        setCurrentKey(key);
    // The old key is gone or there was none: the first row becomes current without a signal.
    if (m_current < 0 && !m_plan.bars.isEmpty())
        m_current = 0;
    // The same days stay where they were when the axis grew at its start.
    const int shift = oldFirst.isValid() && m_plan.axisFirst.isValid()
                          ? static_cast<int>(std::lround(oldFirst.daysTo(m_plan.axisFirst) * pixelsPerDay()))
                          : 0;
    // Read before the ranges change, since a smaller range would cut the value. If the axis now
    // starts 28 days earlier at 4 pixels a day, shift is -112 and the bar moves on by 112 pixels.
    const int x = horizontalScrollBar()->value();
    updateScrollBars();
    if (shift != 0)
        horizontalScrollBar()->setValue(x - shift);
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent e(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&e);
    }
    viewport()->update();
}

void TimeBarView::setToday(const QDate& today)
{
    m_today = today;
    viewport()->update();
}

// Takes any number and clamps it, so callers may step past either end; -1 results only for an
// empty plan. The signal comes last, when the view already stands on the new row.
void TimeBarView::setCurrentRow(int row)
{
    if (m_plan.bars.isEmpty())
        row = -1;
    else
        row = std::clamp(row, 0, static_cast<int>(m_plan.bars.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    ensureRowVisible(row);
    viewport()->update();
    notifyAccessibleFocus();
    emit currentChanged(row);
}

// Gives 0 when there is no current row.
qint64 TimeBarView::currentKey() const
{
    return m_current >= 0 && m_current < m_plan.bars.size() ? m_plan.bars[m_current].key : 0;
}

// Takes the first bar with this key. If there is none, the current row stays as it is.
bool TimeBarView::setCurrentKey(qint64 key)
{
    for (int i = 0; i < m_plan.bars.size(); ++i) {
        if (m_plan.bars[i].key == key) {
            setCurrentRow(i);
            return true;
        }
    }
    return false;
}

void TimeBarView::setZoom(Zoom zoom)
{
    if (zoom == m_zoom)
        return;
    // The day in the middle of the view stays in the middle.
    const int barWidth = std::max(1, viewport()->width() - m_nameWidth);
    // The middle is kept in days because pixels lose their meaning with the zoom. Scrolled to 400
    // with 800 pixels for bars, it is (400 + 400) / 4 = day 200 in Months; in Weeks that becomes
    // 200 * 18 - 400 = 3200.
    const double middle = (horizontalScrollBar()->value() + barWidth / 2.0) / pixelsPerDay();
    m_zoom = zoom;
    // The range must grow first, or the scroll bar would cut the new value to the old maximum.
    updateScrollBars();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(middle * pixelsPerDay() - barWidth / 2.0)));
    viewport()->update();
    emit zoomChanged(zoom);
}

void TimeBarView::zoomIn()
{
    if (m_zoom == Zoom::Quarters)
        setZoom(Zoom::Months);
    else if (m_zoom == Zoom::Months)
        setZoom(Zoom::Weeks);
}

void TimeBarView::zoomOut()
{
    if (m_zoom == Zoom::Weeks)
        setZoom(Zoom::Months);
    else if (m_zoom == Zoom::Months)
        setZoom(Zoom::Quarters);
}

QString TimeBarView::zoomName(Zoom zoom)
{
    switch (zoom) {
    case Zoom::Weeks:
        return QStringLiteral("Wochen");
    case Zoom::Months:
        return QStringLiteral("Monate");
    case Zoom::Quarters:
        break;
    }
    return QStringLiteral("Quartale");
}

// Also marks the view as a project plan: the heading reads "Projekt" instead of "Aufgabe", and the
// labels gain the state's symbols.
void TimeBarView::setColouredByState(bool coloured)
{
    m_coloured = coloured;
    viewport()->update();
}

// The scales give the header's lower line cells of similar width: a week is 7 * 18 = 126 pixels, a
// month of 30 days 120 and a quarter of 91 days about 127.
double TimeBarView::pixelsPerDay() const
{
    switch (m_zoom) {
    case Zoom::Weeks:
        return 18.0;
    case Zoom::Months:
        return 4.0;
    case Zoom::Quarters:
        break;
    }
    return 1.4;
}

// The left edge of the day, counted from the start of the axis and without scrolling; negative for
// days before it, 0 without an axis.
double TimeBarView::dayX(const QDate& day) const
{
    return m_plan.axisFirst.isValid() ? m_plan.axisFirst.daysTo(day) * pixelsPerDay() : 0.0;
}

// In viewport coordinates, so the result may lie outside the visible part or under the names.
// Empty for an unknown row or one without a bar.
QRect TimeBarView::barRect(int row) const
{
    if (row < 0 || row >= m_plan.bars.size() || !m_plan.bars[row].hasBar())
        return {};
    const PlanBar& bar = m_plan.bars[row];
    const double x0 = m_nameWidth - horizontalScrollBar()->value();
    const int y = HeaderHeight + row * RowHeight - verticalScrollBar()->value();
    const int left = static_cast<int>(std::floor(x0 + dayX(bar.first)));
    // The last day belongs to the bar, so it ends where the next day begins: a bar of one day is
    // 18 pixels wide in Weeks. The width of at least 3 keeps it visible in Quarters, where a day
    // has 1.4.
    const int right = static_cast<int>(std::ceil(x0 + dayX(bar.last.addDays(1))));
    return QRect(left, y + 4, std::max(3, right - left), RowHeight - 8);
}

void TimeBarView::scrollToDay(const QDate& day)
{
    const int barWidth = std::max(1, viewport()->width() - m_nameWidth);
    // Leaves a third of the width free before the day. The scroll bar cuts values outside its
    // range, so days near the start of the axis stand further left.
    horizontalScrollBar()->setValue(static_cast<int>(dayX(day) - barWidth / 3.0));
}

void TimeBarView::updateScrollBars()
{
    // Both ends of the axis count: 1 to 31 January is 30 + 1 days, 124 pixels in Months.
    const int days = m_plan.axisFirst.isValid() ? static_cast<int>(m_plan.axisFirst.daysTo(m_plan.axisLast)) + 1 : 0;
    const int width = static_cast<int>(std::ceil(days * pixelsPerDay()));
    const int barWidth = std::max(0, viewport()->width() - m_nameWidth);
    horizontalScrollBar()->setRange(0, std::max(0, width - barWidth));
    horizontalScrollBar()->setPageStep(std::max(1, barWidth));
    const int height = static_cast<int>(m_plan.bars.size()) * RowHeight;
    const int rowsHeight = std::max(0, viewport()->height() - HeaderHeight);
    verticalScrollBar()->setRange(0, std::max(0, height - rowsHeight));
    // One row less than fits, so that a row already seen stays in view when paging.
    verticalScrollBar()->setPageStep(std::max(RowHeight, rowsHeight - RowHeight));
}

void TimeBarView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A quarter of the width within limits: 800 pixels give 200, 400 give 120 and 1100 give 260.
    // It has to be set before updateScrollBars, which subtracts it.
    m_nameWidth = std::clamp(viewport()->width() / 4, 120, 260);
    updateScrollBars();
}

void TimeBarView::scrollContentsBy(int, int)
{
    // The header and the names do not move along with the bars, so everything is drawn anew
    // instead of shifting pixels.
    viewport()->update();
}

// The counterpart of the row position in barRect; -1 over the header and below the last row.
int TimeBarView::rowAt(int y) const
{
    if (y < HeaderHeight)
        return -1;
    const int row = (y - HeaderHeight + verticalScrollBar()->value()) / RowHeight;
    return row < m_plan.bars.size() ? row : -1;
}

TimeBarView::Grip TimeBarView::gripAt(int row, const QPoint& pos) const
{
    const QRect r = barRect(row);
    // Left of m_nameWidth the bar is hidden under the names and cannot be taken. The 3 pixels
    // above and below help only with the ends, as Whole needs a point inside the bar.
    if (r.isEmpty() || pos.x() < m_nameWidth || pos.y() < r.top() - 3 || pos.y() > r.bottom() + 3)
        return Grip::None;
    // The start is tested first, so it wins where both ends are in reach: a bar 3 pixels wide
    // answers with Start on its whole width.
    if (std::abs(pos.x() - r.left()) <= gripWidth)
        return Grip::Start;
    if (std::abs(pos.x() - r.right()) <= gripWidth)
        return Grip::End;
    return r.contains(pos) ? Grip::Whole : Grip::None;
}

void TimeBarView::ensureRowVisible(int row)
{
    if (row < 0)
        return;
    const int top = row * RowHeight;
    const int rowsHeight = std::max(RowHeight, viewport()->height() - HeaderHeight);
    QScrollBar* v = verticalScrollBar();
    if (top < v->value())
        v->setValue(top);
    else if (top + RowHeight > v->value() + rowsHeight)
        v->setValue(top + RowHeight - rowsHeight);
    // The bar comes into view when none of it is.
    const QRect bar = barRect(row);
    // A bar that is visible in part leaves the horizontal position alone, so stepping through the
    // rows does not make the view jump.
    if (!bar.isEmpty() && (bar.right() < m_nameWidth || bar.left() > viewport()->width()))
        scrollToDay(m_plan.bars[row].first);
}

void TimeBarView::notifyAccessibleFocus()
{
    if (!QAccessible::isActive() || m_current < 0)
        return;
    // Reports Focus only while the view really has it; otherwise a change of row made by the
    // program would draw the reader away from another control.
    QAccessibleEvent e(this, hasFocus() ? QAccessible::Focus : QAccessible::Selection);
    e.setChild(m_current);
    QAccessible::updateAccessibility(&e);
}

void TimeBarView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_current < 0 && !m_plan.bars.isEmpty())
        setCurrentRow(0);
    notifyAccessibleFocus();
}

void TimeBarView::keyPressEvent(QKeyEvent* event)
{
    // Drops the keypad flag, among others, so keys on the number block act like the rest.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const int pageRows = std::max(1, (viewport()->height() - HeaderHeight) / RowHeight - 1);
    // Alt is looked at before Ctrl, so a combination of both never zooms.
    if (mods & Qt::AltModifier) {
        const int step = (mods & Qt::ShiftModifier) ? 7 : 1;
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && m_movable) {
            if (m_current >= 0 && m_plan.bars[m_current].hasBar()) {
                const int days = event->key() == Qt::Key_Left ? -step : step;
                // Both ends get the same number of days, which keeps the length: Alt+Shift+Left
                // asks for -7 and -7.
                emit moveRequested(m_current, days, days);
            }
            return event->accept();
        }
        return QAbstractScrollArea::keyPressEvent(event);
    }
    if (mods & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is the shifted equals key, so both zoom in.
        case Qt::Key_Equal:
            zoomIn();
            return event->accept();
        case Qt::Key_Minus:
            zoomOut();
            return event->accept();
        default:
            return QAbstractScrollArea::keyPressEvent(event);
        }
    }
    switch (event->key()) {
    case Qt::Key_Up:
        // No limits are needed here or below, as setCurrentRow clamps the row.
        setCurrentRow(m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(m_current - pageRows);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(m_current + pageRows);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(static_cast<int>(m_plan.bars.size()) - 1);
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0)
            emit activated(m_current);
        break;
    default:
        // The base class ignores keys it has no use for, so Esc and F5 go on to the window around
        // the view.
        return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void TimeBarView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    // Any button chooses the row. This may scroll the bar into view, so the grip is determined
    // afterwards.
    if (row >= 0)
        setCurrentRow(row);
    if (event->button() == Qt::LeftButton && m_movable && row >= 0) {
        const Grip grip = gripAt(row, pos);
        if (grip != Grip::None)
            m_drag = {row, grip, pos.x(), 0};
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TimeBarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag.grip != Grip::None) {
        // Measured from the press rather than added up from move to move, so rounding errors do
        // not collect. In Months 9 pixels are 2.25 days, rounded to 2.
        const int days = static_cast<int>(std::lround((pos.x() - m_drag.pressX) / pixelsPerDay()));
        if (days != m_drag.days) {
            m_drag.days = days;
            viewport()->update();
        }
        return;
    }
    if (m_movable) {
        const Grip grip = gripAt(rowAt(pos.y()), pos);
        // gripAt gives None for row -1 too, so the arrow returns over the header and the empty
        // space.
        viewport()->setCursor(grip == Grip::Start || grip == Grip::End ? Qt::SizeHorCursor
                              : grip == Grip::Whole                    ? Qt::OpenHandCursor
                                                                       : Qt::ArrowCursor);
    }
    const int row = rowAt(pos.y());
    viewport()->setToolTip(row >= 0 ? m_plan.bars[row].description() : QString());
}

void TimeBarView::mouseReleaseEvent(QMouseEvent* event)
{
    const Drag drag = m_drag;
    // Cleared before the signal, because its receiver may call setPlan; the values sent come from
    // the copy.
    m_drag = {};
    if (drag.grip != Grip::None && drag.days != 0) {
        viewport()->update();
        // An end that was not held stays at 0: pulling the end by 3 days sends 0 and 3, moving the
        // whole bar 3 and 3. A press without movement sends nothing.
        const int start = drag.grip == Grip::End ? 0 : drag.days;
        const int end = drag.grip == Grip::Start ? 0 : drag.days;
        emit moveRequested(drag.row, start, end);
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TimeBarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press arrives here and not in mousePressEvent, so it starts no drag.
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && event->button() == Qt::LeftButton) {
        m_drag = {};
        setCurrentRow(row);
        emit activated(row);
    }
}

void TimeBarView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One step for each event whatever the size of the turn; a purely sideways turn has 0 here
        // and changes nothing.
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        return event->accept();
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TimeBarView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const int firstRow = verticalScrollBar()->value() / RowHeight;
    // Two more than fit, for the rows cut off at the top and at the bottom. paintPlan stops at the
    // last bar.
    const int rows = (viewport()->height() - HeaderHeight) / RowHeight + 2;
    const double left = horizontalScrollBar()->value() / pixelsPerDay();
    // The day under the left edge, even if only part of it shows: scrolled by 10 pixels in Months,
    // 2.5 becomes day 2. The two days added to the end cover the parts cut off at both sides.
    const QDate from =
        m_plan.axisFirst.isValid() ? m_plan.axisFirst.addDays(static_cast<qint64>(std::floor(left))) : QDate();
    const QDate to = from.isValid()
                         ? from.addDays(static_cast<qint64>((viewport()->width() - m_nameWidth) / pixelsPerDay()) + 2)
                         : QDate();
    paintPlan(p, viewport()->rect(), firstRow, rows, from, to);
}

// Draws rows from firstRow on and the days from to to into the target, both for the screen and for
// paper. What comes later covers what comes before: shading, rows, frame and today, then the
// header and the names. With invalid dates only the names and the lines around them appear.
void TimeBarView::paintPlan(QPainter& p, const QRect& target, int firstRow, int rows, const QDate& from,
                            const QDate& to) const
{
    // Anything but the own viewport counts as print: fixed colours, no current row, no scrolling.
    const bool print = p.device() != viewport();
    const QPalette& pal = palette();
    p.save();
    p.setClipRect(target);
    p.fillRect(target, print ? QColor(Qt::white) : pal.color(QPalette::Base));
    // Where the axis's first day lies: on screen the scrolled place, in
    // print the first day asked for right of the names.
    const double x0 =
        print ? target.left() + m_nameWidth - dayX(from) : target.left() + m_nameWidth - horizontalScrollBar()->value();
    // On screen the top row may be scrolled out in part; the remainder moves all rows up by that
    // much. The names below use the same offset, or they would slip against their bars.
    const int rowOffset = print ? 0 : verticalScrollBar()->value() % RowHeight;
    const QRect bars(target.left() + m_nameWidth, target.top() + HeaderHeight, target.width() - m_nameWidth,
                     target.height() - HeaderHeight);

    if (m_plan.axisFirst.isValid() && from.isValid()) {
        p.save();
        p.setClipRect(bars);
        // Outside the project's period the rows are shaded.
        const QColor shade = print ? QColor(235, 235, 235) : pal.color(QPalette::AlternateBase);
        if (m_plan.frameFirst.isValid() && m_plan.frameFirst > from)
            p.fillRect(QRectF(bars.left(), bars.top(), x0 + dayX(m_plan.frameFirst) - bars.left(), bars.height()),
                       shade);
        if (m_plan.frameLast.isValid() && m_plan.frameLast < to) {
            // The shading begins after the last day of the period, which itself still belongs to
            // it.
            const double x = x0 + dayX(m_plan.frameLast.addDays(1));
            p.fillRect(QRectF(x, bars.top(), bars.right() - x + 1, bars.height()), shade);
        }
        for (int i = 0; i < rows; ++i) {
            const int row = firstRow + i;
            if (row >= m_plan.bars.size())
                break;
            const QRect rowRect(target.left(), bars.top() + i * RowHeight - rowOffset, target.width(), RowHeight);
            paintRow(p, row, rowRect, x0, from, to, print);
        }
        // The frame of the period and today.
        QPen framePen(print ? QColor(Qt::black) : pal.color(QPalette::Text), 1.5, Qt::DashLine);
        p.setPen(framePen);
        for (const QDate& d : {m_plan.frameFirst, m_plan.frameLast.isValid() ? m_plan.frameLast.addDays(1) : QDate()}) {
            if (d.isValid())
                p.drawLine(QPointF(x0 + dayX(d), bars.top()), QPointF(x0 + dayX(d), bars.bottom()));
        }
        if (m_today.isValid() && m_today >= from && m_today <= to) {
            // Half a day further, so that the line stands in the middle of today and not on its
            // border with yesterday.
            const double x = x0 + dayX(m_today) + pixelsPerDay() / 2;
            p.setPen(QPen(QColor(210, 0, 0), 2));
            p.drawLine(QPointF(x, bars.top()), QPointF(x, bars.bottom()));
        }
        // Drops the clip to the bars, which would hide the header.
        p.restore();
        paintHeader(p, QRect(target.left() + m_nameWidth, target.top(), target.width() - m_nameWidth, HeaderHeight), x0,
                    from, to);
    }

    // The names at the left, over everything.
    QRect names(target.left(), target.top(), m_nameWidth, target.height());
    p.fillRect(names, print ? QColor(Qt::white) : pal.color(QPalette::Window));
    p.setPen(print ? QColor(Qt::black) : pal.color(QPalette::WindowText));
    QFont bold = p.font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.drawText(names.adjusted(6, 0, -4, 0).left(), target.top(), m_nameWidth - 10, HeaderHeight,
               Qt::AlignLeft | Qt::AlignVCenter, m_coloured ? QStringLiteral("Projekt") : QStringLiteral("Aufgabe"));
    p.restore();
    p.setClipRect(QRect(names.left(), bars.top(), names.width(), bars.height()));
    for (int i = 0; i < rows; ++i) {
        const int row = firstRow + i;
        if (row >= m_plan.bars.size())
            break;
        const QRect r(names.left(), bars.top() + i * RowHeight - rowOffset, m_nameWidth, RowHeight);
        const PlanBar& bar = m_plan.bars[row];
        const bool current = !print && row == m_current;
        if (current)
            p.fillRect(r, pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        p.setPen(current        ? pal.color(QPalette::HighlightedText)
                 : print        ? QColor(Qt::black)
                 : bar.finished ? pal.color(QPalette::Disabled, QPalette::WindowText)
                                : pal.color(QPalette::WindowText));
        const QString text = p.fontMetrics().elidedText(bar.name, Qt::ElideRight, m_nameWidth - 12);
        p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.setClipRect(target);
    p.setPen(print ? QColor(Qt::black) : pal.color(QPalette::Mid));
    p.drawLine(names.right(), target.top(), names.right(), target.bottom());
    p.drawLine(target.left(), bars.top() - 1, target.right(), bars.top() - 1);
    p.restore();
}

// Needs a valid first day. Both lines start with the period that contains it, usually left of the
// area, where the clip cuts it.
void TimeBarView::paintHeader(QPainter& p, const QRect& area, double x0, const QDate& from, const QDate& to) const
{
    const bool print = p.device() != viewport();
    const QPalette& pal = palette();
    p.save();
    p.setClipRect(area);
    p.fillRect(area, print ? QColor(Qt::white) : pal.color(QPalette::Window));
    p.setPen(print ? QColor(Qt::black) : pal.color(QPalette::WindowText));
    const int half = area.height() / 2;
    const QLocale locale;
    // Upper line: months (weeks) or years; lower line: weeks, months or quarters.
    QDate top = m_zoom == Zoom::Weeks ? QDate(from.year(), from.month(), 1) : QDate(from.year(), 1, 1);
    while (top <= to) {
        const QDate next = m_zoom == Zoom::Weeks ? top.addMonths(1) : top.addYears(1);
        const double a = x0 + dayX(top), b = x0 + dayX(next);
        const QString text =
            m_zoom == Zoom::Weeks ? locale.toString(top, QStringLiteral("MMMM yyyy")) : QString::number(top.year());
        // A period that began before the visible part has its caption at the left edge, so the
        // month or year remains readable while scrolling.
        const double left = std::max(a, double(area.left()));
        p.drawText(QRectF(left + 4, area.top(), std::max(0.0, b - left - 6), half), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        p.drawLine(QPointF(a, area.top()), QPointF(a, area.bottom()));
        top = next;
    }
    QDate tick;
    switch (m_zoom) {
    case Zoom::Weeks:
        // Back to Monday, which Qt counts as day 1: Wednesday is 3, so 1 - 3 goes back two days.
        tick = from.addDays(1 - from.dayOfWeek());
        break;
    case Zoom::Months:
        tick = QDate(from.year(), from.month(), 1);
        break;
    case Zoom::Quarters:
        // First month of the quarter by whole division: August gives (8 - 1) / 3 = 2 and 2 * 3 + 1
        // = 7, July.
        tick = QDate(from.year(), ((from.month() - 1) / 3) * 3 + 1, 1);
        break;
    }
    p.setPen(print ? QColor(Qt::black) : pal.color(QPalette::WindowText));
    while (tick <= to) {
        QDate next;
        QString text;
        switch (m_zoom) {
        case Zoom::Weeks:
            next = tick.addDays(7);
            text = QStringLiteral("KW %1").arg(tick.weekNumber());
            break;
        case Zoom::Months:
            next = tick.addMonths(1);
            text = locale.toString(tick, QStringLiteral("MMM"));
            break;
        case Zoom::Quarters:
            next = tick.addMonths(3);
            text = QStringLiteral("Q%1").arg((tick.month() - 1) / 3 + 1);
            break;
        }
        const double a = x0 + dayX(tick), b = x0 + dayX(next);
        p.drawLine(QPointF(a, area.top() + half), QPointF(a, area.bottom()));
        // A caption too wide for its cell is left out whole rather than cut; the dividing line
        // stays.
        if (p.fontMetrics().horizontalAdvance(text) < b - a - 4)
            p.drawText(QRectF(a + 3, area.top() + half, b - a - 4, half), Qt::AlignLeft | Qt::AlignVCenter, text);
        tick = next;
    }
    p.restore();
}

// rowRect spans the names too, and x0 is where the axis's first day lies on the painter. The
// caller's clip keeps everything drawn here out of the names column.
void TimeBarView::paintRow(QPainter& p, int row, const QRect& rowRect, double x0, const QDate& from, const QDate& to,
                           bool print) const
{
    const PlanBar& bar = m_plan.bars[row];
    const QPalette& pal = palette();
    if (!print && row == m_current) {
        QColor band = pal.color(QPalette::Highlight);
        band.setAlpha(40);
        p.fillRect(rowRect, band);
    }
    p.setPen(print ? QColor(200, 200, 200) : pal.color(QPalette::Midlight));
    p.drawLine(rowRect.left(), rowRect.bottom(), rowRect.right(), rowRect.bottom());
    const QColor text = print ? QColor(Qt::black) : pal.color(QPalette::Text);
    if (!bar.hasBar()) {
        QFont italic = p.font();
        italic.setItalic(true);
        p.save();
        p.setFont(italic);
        p.setPen(print ? QColor(80, 80, 80) : pal.color(QPalette::Disabled, QPalette::Text));
        // Placed from the row and not from x0, so the words stay put while the axis scrolls.
        p.drawText(QRect(m_nameWidth + rowRect.left() + 6, rowRect.top(), 400, rowRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ohne Termin"));
        p.restore();
        return;
    }
    // A bar outside the days shown is skipped only if its follow-up day does not lie on the other
    // side of that limit, since the diamond may still be visible.
    if (bar.last < from && (!bar.followUp.isValid() || bar.followUp < from))
        return;
    if (bar.first > to && (!bar.followUp.isValid() || bar.followUp > to))
        return;

    // Split between the ends as in mouseReleaseEvent, so the preview shows exactly the days that
    // will be requested.
    int shiftStart = 0, shiftEnd = 0;
    if (m_drag.row == row && m_drag.days != 0) {
        shiftStart = m_drag.grip == Grip::End ? 0 : m_drag.days;
        shiftEnd = m_drag.grip == Grip::Start ? 0 : m_drag.days;
    }
    // The same measures as barRect but without rounding to pixels, and from x0 instead of the
    // scroll bar, so it holds on paper as well.
    const QRectF r(x0 + dayX(bar.first), rowRect.top() + 4, std::max(3.0, dayX(bar.last.addDays(1)) - dayX(bar.first)),
                   rowRect.height() - 8);

    QColor fill = pal.color(QPalette::Highlight);
    Qt::BrushStyle pattern = Qt::NoBrush;
    if (m_coloured) {
        const StateLook look = stateLook(bar.state, fill);
        fill = look.colour;
        pattern = look.pattern;
    }
    // Finished outranks the state's colour; the pattern chosen above remains.
    if (bar.finished)
        fill = QColor(150, 150, 150);
    QColor rest = fill;
    // The same colour made pale serves for the part not yet done.
    rest.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.fillRect(r, print ? QColor(Qt::white) : rest);
    if (bar.dates != PlanBar::Dates::Both) {
        // One date: a small mark at that day instead of a bar.
        p.setBrush(fill);
        p.setPen(QPen(text, 1));
        p.drawRect(r);
    } else {
        // The share done, measured from the left: 40 percent of a bar 200 pixels wide fills 80.
        const QRectF done(r.left(), r.top(), r.width() * bar.percent / 100.0, r.height());
        p.fillRect(done, print ? QColor(110, 110, 110) : fill);
        if (pattern != Qt::NoBrush)
            p.fillRect(r, QBrush(print ? QColor(Qt::black) : QColor(0, 0, 0, 120), pattern));
        // A bar with outside set has a thick dashed outline. On paper it turns black, and the
        // dashes alone tell it apart.
        QPen outline(bar.outside ? QColor(200, 0, 0) : text, bar.outside ? 1.5 : 1.0,
                     bar.outside ? Qt::DashLine : Qt::SolidLine);
        if (print && bar.outside)
            outline.setColor(Qt::black);
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
    // A label behind the bar: percent and, in the project plan, the state's symbol.
    QString label = QStringLiteral("%1 %").arg(bar.percent);
    if (m_coloured && bar.state)
        label += QStringLiteral("  ") + stateSymbol(bar.state);
    if (bar.outside)
        label += QStringLiteral("  außerhalb");
    p.setPen(text);
    p.drawText(QRectF(r.right() + 4, rowRect.top(), 160, rowRect.height()), Qt::AlignLeft | Qt::AlignVCenter, label);

    if (bar.followUp.isValid()) {
        // The diamond's centre is the middle of the follow-up day, like the line for today.
        const double x = x0 + dayX(bar.followUp) + pixelsPerDay() / 2;
        const double cy = rowRect.center().y() + 0.5;
        QPainterPath diamond;
        diamond.moveTo(x, cy - 6);
        diamond.lineTo(x + 5, cy);
        diamond.lineTo(x, cy + 6);
        diamond.lineTo(x - 5, cy);
        diamond.closeSubpath();
        p.setPen(QPen(text, 1));
        p.setBrush(print ? QColor(Qt::black) : QColor(30, 140, 60));
        p.drawPath(diamond);
        p.setBrush(Qt::NoBrush);
    }
    // Drawn in addition to the bar, which stays at its old place until a new plan arrives.
    if (shiftStart != 0 || shiftEnd != 0) {
        const double a = x0 + dayX(bar.first.addDays(shiftStart));
        // One day more because the last day is included. If the start is pulled past the end, a
        // exceeds b: days 10 to 12 with the start moved by 5 give 15 and 13, and the frame is
        // drawn from 13 to 15.
        const double b = x0 + dayX(bar.last.addDays(shiftEnd + 1));
        p.setPen(QPen(text, 1.5, Qt::DotLine));
        p.drawRect(QRectF(std::min(a, b), r.top() - 2, std::max(3.0, std::abs(b - a)), r.height() + 4));
    }
}

} // namespace velmora
