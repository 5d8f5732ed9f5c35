#pragma once

#include "data/effortsums.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QPainter;

namespace velmora {

class Tdm;

// Effort as bars, one per period, stacked by person, with a line through
// the totals; each person has a colour and a pattern (for black-and-white
// print) and stands in the legend. Screen readers get the chart as text:
// its accessible description holds one sentence per period.
class EffortChart : public QWidget {
    Q_OBJECT
public:
    explicit EffortChart(QWidget* parent = nullptr);

    void setData(const EffortChartData& data);
    const EffortChartData& data() const { return m_data; }
    // Draws the chart into the rectangle: the screen and print alike.
    void paintChart(QPainter& p, const QRect& target) const;

    QSize sizeHint() const override { return {600, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EffortChartData m_data;
};

// The project page's chart: the open project's effort per week or month.
class ProjectEffortPanel : public QWidget {
    Q_OBJECT
public:
    ProjectEffortPanel(Tdm& dm, QWidget* parent = nullptr);
    EffortChart* chart() const { return m_chart; }
    QComboBox* stepBox() const { return m_step; }
    // Reads the sums of the current project.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Tdm& m_dm;
    QComboBox* m_step = nullptr;
    EffortChart* m_chart = nullptr;
};

// The overview's chart: the office's hours per person per week for the
// last twelve weeks, shown on demand ("Wochenstunden anzeigen").
class OfficeHoursPanel : public QWidget {
    Q_OBJECT
public:
    // The switch that shows the chart goes into the title band given.
    OfficeHoursPanel(Tdm& dm, QFrame* band, QWidget* parent = nullptr);
    EffortChart* chart() const { return m_chart; }
    QCheckBox* showBox() const { return m_show; }
    void reload();

private:
    Tdm& m_dm;
    QCheckBox* m_show = nullptr;
    EffortChart* m_chart = nullptr;
};

} // namespace velmora
