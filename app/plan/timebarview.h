#pragma once

#include "data/timeplan.h"

#include <QAbstractScrollArea>
#include <QDate>

class QPainter;

namespace velmora {

// Rows of bars on a time axis, drawn with QPainter: the names in a column at
// the left that scrolls up and down with the bars, a header of months and
// weeks (or years and months, or years and quarters), the frame of the
// project's period, today as a line. Bars are filled to their percentage
// done; finished ones are grey; a follow-up date is a diamond; rows without
// dates say so. In the project plan bars are coloured by state, with a
// pattern and a symbol for black-and-white print.
//
// Keys: Up/Down/Page/Home/End choose a row, Enter opens it, Ctrl+plus and
// Ctrl+minus (or Ctrl+wheel) zoom; where moving is allowed, Alt+Left/Right
// move the chosen bar by a day and Alt+Shift+Left/Right by a week, and the
// mouse drags a bar or either of its ends. Tab leaves the view.
//
// For screen readers the view is a list whose items say each bar's name,
// period, percentage done and state.
class TimeBarView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Zoom { Weeks, Months, Quarters };
    static constexpr int RowHeight = 22;
    static constexpr int HeaderHeight = 36;

    explicit TimeBarView(QWidget* parent = nullptr);

    // Shows another plan; the chosen row stays on the bar with the same key.
    void setPlan(const TimePlan& plan);
    const TimePlan& plan() const { return m_plan; }
    void setToday(const QDate& today);
    QDate today() const { return m_today; }

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    qint64 currentKey() const;
    bool setCurrentKey(qint64 key);

    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);
    void zoomIn();
    void zoomOut();
    static QString zoomName(Zoom zoom);

    // Bars may be moved (the project's time plan).
    void setMovable(bool movable) { m_movable = movable; }
    // Bars coloured by their state (the project plan).
    void setColouredByState(bool coloured);

    double pixelsPerDay() const;
    int nameWidth() const { return m_nameWidth; }
    // Where a day begins on the bar area, without scrolling.
    double dayX(const QDate& day) const;
    // The bar of a row in the viewport's coordinates (empty for a row without dates).
    QRect barRect(int row) const;
    // Scrolls so that the day is in view.
    void scrollToDay(const QDate& day);

    // Draws rows [firstRow, firstRow + rows) over the days [from, to] into
    // the rectangle, header and names included: the screen and print alike.
    void paintPlan(QPainter& p, const QRect& target, int firstRow, int rows, const QDate& from, const QDate& to) const;

signals:
    void currentChanged(int row);
    // Enter or a double click on a row.
    void activated(int row);
    // A drag or a key moved a bar: its start by startDays, its end by endDays.
    void moveRequested(int row, int startDays, int endDays);
    void zoomChanged(velmora::TimeBarView::Zoom zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    enum class Grip { None, Start, End, Whole };
    struct Drag {
        int row = -1;
        Grip grip = Grip::None;
        int pressX = 0;
        int days = 0;
    };

    void updateScrollBars();
    int rowAt(int y) const;
    Grip gripAt(int row, const QPoint& pos) const;
    void ensureRowVisible(int row);
    void notifyAccessibleFocus();
    void paintHeader(QPainter& p, const QRect& area, double x0, const QDate& from, const QDate& to) const;
    void paintRow(QPainter& p, int row, const QRect& rowRect, double x0, const QDate& from, const QDate& to,
                  bool print) const;

    TimePlan m_plan;
    QDate m_today;
    int m_current = -1;
    Zoom m_zoom = Zoom::Weeks;
    bool m_movable = false;
    bool m_coloured = false;
    int m_nameWidth = 220;
    Drag m_drag;
};

} // namespace velmora
