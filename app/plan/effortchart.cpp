/*
 * Draws hours per period as bars stacked by person, and feeds such charts from the database for a
 * single project and for the whole office. A panel's reload passes freshly read sums to setData,
 * which keeps them, renews the texts for tooltip and screen readers and requests a repaint. One
 * drawing routine serves the widget and other paint devices, and uses black patterns on white for
 * the latter. The panels follow changes in their datasets only while visible, and read again when
 * the project panel is shown or the office chart is switched on.
 */
#include "plan/effortchart.h"

#include "data/tdm.h"
#include "ui/errorreport.h"
#include "ui/page.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The pattern tells people apart where colour is missing; NoBrush means a plain fill.
struct PersonLook {
    QColor colour;
    Qt::BrushStyle pattern;
};

// Gives the bars and the legend the same look for a person. Each further round of eight shifts the
// patterns by one: index 0 is the first colour plain, index 8 the first colour with pattern (8 +
// 1) % 8 = 1. Looks repeat after 64 people. The index must not be negative.
PersonLook personLook(int index)
{
    static const QColor colours[] = {QColor(52, 101, 164), QColor(245, 121, 0),  QColor(78, 154, 6),
                                     QColor(117, 80, 123), QColor(193, 125, 17), QColor(204, 0, 0),
                                     QColor(6, 152, 154),  QColor(136, 138, 133)};
    static const Qt::BrushStyle patterns[] = {Qt::NoBrush,      Qt::BDiagPattern,    Qt::Dense5Pattern,
                                              Qt::FDiagPattern, Qt::CrossPattern,    Qt::HorPattern,
                                              Qt::VerPattern,   Qt::DiagCrossPattern};
    // Taken from the colours but used for the patterns too, so both tables must keep the same
    // length.
    const int n = static_cast<int>(std::size(colours));
    return {colours[index % n], patterns[(index + index / n) % n]};
}

// A step for the hour axis that gives about four lines.
double niceStep(double max)
{
    // The lower bound of 1 keeps the logarithm defined when there are no hours. For a maximum of
    // 30, raw is 7.5 and the magnitude 1, so the step is 10, with lines at 0, 10, 20 and 30.
    const double raw = std::max(max, 1.0) / 4.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= f * magnitude)
            return f * magnitude;
    }
    // Reached only if rounding leaves raw just above ten times the magnitude.
    return 10.0 * magnitude;
}

} // namespace

EffortChart::EffortChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EffortChart"));
    setMinimumHeight(80);
    // The chart takes no input, but keyboard users must be able to reach it for its description to
    // be read out.
    setFocusPolicy(Qt::TabFocus);
}

void EffortChart::setData(const EffortChartData& data)
{
    m_data = data;
    setAccessibleDescription(m_data.periods.isEmpty() ? QStringLiteral("Keine Zeiten erfasst.")
                                                      : m_data.description().join(QStringLiteral("; ")));
    setToolTip(m_data.description().join(QLatin1Char('\n')));
    update();
}

void EffortChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChart(p, rect());
}

void EffortChart::paintChart(QPainter& p, const QRect& target) const
{
    // Any device other than this widget counts as print, so a pixmap gets the black-and-white form
    // as well.
    const bool print = p.device() != this;
    const QPalette& pal = palette();
    const QColor text = print ? QColor(Qt::black) : pal.color(QPalette::Text);
    p.save();
    p.setClipRect(target);
    p.fillRect(target, print ? QColor(Qt::white) : pal.color(QPalette::Base));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics fm = p.fontMetrics();
    if (m_data.periods.isEmpty()) {
        p.setPen(text);
        p.drawText(target, Qt::AlignCenter, QStringLiteral("Keine Zeiten erfasst."));
        // This early return needs its own restore to match the save above.
        p.restore();
        return;
    }
    // The legend at the right, the hour axis at the left, the periods below.
    int legendWidth = 0;
    for (const QString& person : m_data.people)
        legendWidth = std::max(legendWidth, fm.horizontalAdvance(person));
    // Long names may take at most a third of the width; the legend shortens them with an ellipsis.
    legendWidth = std::min(legendWidth + 28, target.width() / 3);
    const int axisWidth = fm.horizontalAdvance(QStringLiteral("0000 h")) + 6;
    // Leaves one text line above the plot and one below for the period labels. The minimum of 10
    // keeps the plot's size positive in very small rectangles.
    const QRect plot(target.left() + axisWidth, target.top() + fm.height(),
                     std::max(10, target.width() - axisWidth - legendWidth - 8),
                     std::max(10, target.height() - 2 * fm.height() - 8));
    const double step = niceStep(m_data.maxTotal);
    // Rounds the axis up to a whole step: a maximum of 37 with step 10 gives 40. With no hours it
    // is one step, so yOf does not divide by zero.
    const double top = std::max(step, std::ceil(m_data.maxTotal / step) * step);
    // Screen y grows downwards, so hours are subtracted from the bottom edge: with top 40 and a
    // plot 100 high, 10 hours lie 25 above it.
    auto yOf = [&](double hours) { return plot.bottom() - hours / top * plot.height(); };

    const QLocale locale;
    p.setPen(print ? QColor(190, 190, 190) : pal.color(QPalette::Midlight));
    // The small tolerance keeps the topmost line if adding up the steps lands just above top.
    for (double h = 0; h <= top + 1e-9; h += step) {
        const double y = yOf(h);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(text);
    for (double h = 0; h <= top + 1e-9; h += step) {
        const double y = yOf(h);
        p.drawText(QRectF(target.left(), y - fm.height() / 2.0, axisWidth - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, locale.toString(h, 'f', h < 10 && step < 1 ? 1 : 0) + " h");
    }

    const int n = static_cast<int>(m_data.periods.size());
    // n is at least 1 here, because a chart without periods has already returned.
    const double slot = plot.width() / double(n);
    const double barWidth = std::max(1.0, slot * 0.7);
    QVector<QPointF> totalLine;
    for (int i = 0; i < n; ++i) {
        const double x = plot.left() + i * slot + (slot - barWidth) / 2;
        // Height of the stack so far, in hours. After a person with 3 hours, the next one's 2
        // hours reach from 3 to 5.
        double base = 0;
        for (int person = 0; person < m_data.people.size(); ++person) {
            const double h = m_data.hours[person][i];
            // Skipped so that a person without hours leaves no outline in the stack.
            if (h <= 0)
                continue;
            const QRectF r(x, yOf(base + h), barWidth, yOf(base) - yOf(base + h));
            const PersonLook look = personLook(person);
            p.fillRect(r, print ? QColor(Qt::white) : look.colour);
            // On screen the pattern is translucent white over the colour; in print it is black on
            // white, and a person without a pattern is a plain outlined box.
            if (look.pattern != Qt::NoBrush)
                p.fillRect(r, QBrush(print ? QColor(Qt::black) : QColor(255, 255, 255, 150), look.pattern));
            p.setPen(QPen(print ? QColor(Qt::black) : look.colour.darker(130), 0.8));
            p.drawRect(r);
            base += h;
        }
        // Only collected here; the line is drawn after the loop so that later bars do not cover
        // it.
        totalLine << QPointF(plot.left() + i * slot + slot / 2, yOf(m_data.totals[i]));
    }
    // The totals as a line with points.
    p.setPen(QPen(text, 1.6));
    p.drawPolyline(totalLine.constData(), static_cast<int>(totalLine.size()));
    p.setBrush(text);
    for (const QPointF& pt : std::as_const(totalLine))
        p.drawEllipse(pt, 2.5, 2.5);
    // Otherwise drawRect would fill the legend boxes with the text colour.
    p.setBrush(Qt::NoBrush);

    // The periods' labels, as many as fit.
    p.setPen(text);
    int every = 1;
    const int labelWidth = fm.horizontalAdvance(m_data.periodLabel(0)) + 8;
    // Widens the interval until the first period's label fits: slots of 20 and a label width of 50
    // give every third period.
    while (every * slot < labelWidth && every < n)
        ++every;
    for (int i = 0; i < n; i += every) {
        const QString label = m_data.step == EffortChartData::Step::Week
                                  ? m_data.periodLabel(i).section(QLatin1Char('/'), 0, 0)
                                  : locale.toString(m_data.periods[i], QStringLiteral("MMM yy"));
        p.drawText(QRectF(plot.left() + i * slot, plot.bottom() + 2, slot * every, fm.height() + 2),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    // The legend.
    int y = plot.top();
    const int lx = plot.right() + 10;
    // In a low chart the list stops at the last person whose row fits.
    for (int person = 0; person < m_data.people.size() && y + fm.height() < target.bottom(); ++person) {
        const PersonLook look = personLook(person);
        const QRect box(lx, y + 2, 12, fm.height() - 4);
        p.fillRect(box, print ? QColor(Qt::white) : look.colour);
        if (look.pattern != Qt::NoBrush)
            p.fillRect(box, QBrush(print ? QColor(Qt::black) : QColor(255, 255, 255, 150), look.pattern));
        p.setPen(text);
        p.drawRect(box);
        p.drawText(QRect(lx + 16, y, legendWidth - 16, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_data.people[person], Qt::ElideRight, legendWidth - 18));
        y += fm.height() + 2;
    }
    p.setPen(QPen(text, 1.6));
    p.drawLine(lx, y + fm.height() / 2, lx + 12, y + fm.height() / 2);
    p.drawText(QRect(lx + 16, y, legendWidth - 16, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("gesamt"));
    p.restore();
}

ProjectEffortPanel::ProjectEffortPanel(Tdm& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PN_Aufwand"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QFrame* band = titleBand(this, QStringLiteral("Aufwand je Bearbeiter"));
    auto* label = new QLabel(QStringLiteral("&Raster:"), band);
    m_step = new QComboBox(band);
    m_step->setObjectName(QStringLiteral("CB_Raster"));
    // reload takes index 1 for months and anything else for weeks, so the order of the entries
    // matters. They are added before the connection below, so filling the box reads nothing.
    m_step->addItems({QStringLiteral("Wochen"), QStringLiteral("Monate")});
    label->setBuddy(m_step);
    band->layout()->addWidget(label);
    band->layout()->addWidget(m_step);
    v->addWidget(band);
    m_chart = new EffortChart(this);
    m_chart->setAccessibleName(QStringLiteral("Aufwand des Projekts"));
    v->addWidget(m_chart, 1);
    connect(m_step, &QComboBox::currentIndexChanged, this, guard([this] { reload(); }));
    connect(&dm.Projekte, &Dataset::afterScroll, this, [this] {
        // A hidden panel skips the query while the user moves through projects; showEvent catches
        // up.
        if (isVisible())
            guarded([this] { reload(); });
    });
}

void ProjectEffortPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    guarded([this] { reload(); });
}

void ProjectEffortPanel::reload()
{
    const Dataset& p = m_dm.Projekte;
    // Without a current record the chart is emptied, so the previous project's bars do not stay on
    // view.
    if (!m_dm.ADOConnection1.isOpen() || !p.isOpen() || p.recNo() < 0) {
        m_chart->setData({});
        return;
    }
    const auto step = m_step->currentIndex() == 1 ? EffortChartData::Step::Month : EffortChartData::Step::Week;
    m_chart->setData(projectEffort(m_dm.ADOConnection1, p.value(QStringLiteral("Nr")).toLongLong(), step));
}

OfficeHoursPanel::OfficeHoursPanel(Tdm& dm, QFrame* band, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PN_Wochenstunden"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 0);
    // The switch stands in the band above the list, so that the hidden chart takes no room.
    // Before the band's last control (its search button), which stays at the right end.
    m_show = new QCheckBox(QStringLiteral("&Wochenstunden anzeigen"), band);
    m_show->setObjectName(QStringLiteral("CB_Wochenstunden"));
    if (auto* h = qobject_cast<QBoxLayout*>(band->layout()))
        h->insertWidget(std::max(0, h->count() - 1), m_show);
    m_show->setToolTip(QStringLiteral("Die Stunden des Büros je Person in den letzten 12 Wochen"));
    m_chart = new EffortChart(this);
    m_chart->setAccessibleName(QStringLiteral("Stunden des Büros je Woche"));
    m_chart->setFixedHeight(170);
    m_chart->hide();
    v->addWidget(m_chart);
    connect(m_show, &QCheckBox::toggled, this, guard([this](bool on) {
                // The chart holds no data until it is first switched on, and each switching on
                // reads the sums anew.
                m_chart->setVisible(on);
                if (on)
                    reload();
            }));
    connect(&dm.Time, &Dataset::rowsReset, this, [this] {
        if (m_chart->isVisible())
            guarded([this] { reload(); });
    });
}

void OfficeHoursPanel::reload()
{
    // Unlike the project panel, a closed connection leaves the chart as it stands.
    if (!m_dm.ADOConnection1.isOpen())
        return;
    m_chart->setData(officeWeeks(m_dm.ADOConnection1, QDate::currentDate()));
}

} // namespace velmora
