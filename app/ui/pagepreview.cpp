/*
 * Shows pages as one tall sheet inside a scroll area and paints them on demand through the
 * callback in PreviewPages. A zoom change goes through setZoomPercent() to the sheet, which
 * recomputes its scale, page size and total height; the scroll position and both labels then
 * follow from that geometry. Scrolling itself updates just the position label. Pages count from 0
 * in the code and from 1 in the label.
 */
#include "ui/pagepreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

// The pages one under the other on a grey ground; paints only those that
// the paint event asks for.
class PageSheet : public QWidget {
public:
    PageSheet(const PreviewPages& pages, QWidget* parent) : QWidget(parent), m_pages(pages)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setZoom(100);
    }

    int zoom() const { return m_zoom; }
    int drawn() const { return m_drawn; }

    void setZoom(int percent)
    {
        m_zoom = std::clamp(percent, 10, 400);
        // Screen pixels per point of paper.
        m_scale = m_zoom / 100.0 * logicalDpiX() / 72.0;
        const QSizeF paper = m_pages.pageLayout.fullRect(QPageLayout::Point).size();
        // At 100 % and 96 dpi the scale is 4/3, so a page of 595 x 842 points becomes 793 x 1123
        // pixels.
        m_pageSize = QSize(static_cast<int>(std::lround(paper.width() * m_scale)),
                           static_cast<int>(std::lround(paper.height() * m_scale)));
        // Three such pages need 3 * (1123 + 16) + 16 = 3433 pixels; without pages the sheet keeps
        // the height of one.
        setFixedSize(m_pageSize.width() + 2 * kGap, std::max(1, m_pages.count) * (m_pageSize.height() + kGap) + kGap);
        update();
    }

    QSize pageSize() const { return m_pageSize; }
    int pageTop(int page) const { return kGap + page * (m_pageSize.height() + kGap); }
    int pageAt(int y) const
    {
        // Splits the gap between two pages in half: with 1123-pixel pages, page 1 starts at 1155
        // but counts from 1147 on. The inner max keeps the clamp range valid when there are no
        // pages.
        return std::clamp((y - kGap / 2) / (m_pageSize.height() + kGap), 0, std::max(0, m_pages.count - 1));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(0x80, 0x86, 0x8E));
        const int step = m_pageSize.height() + kGap;
        const int first = std::max(0, (event->rect().top() - kGap) / step);
        // May take in one page too many when the area ends in the gap above it; without pages this
        // is -1 and the loop does not run.
        const int last = std::min(m_pages.count - 1, event->rect().bottom() / step);
        const QRectF margins = m_pages.pageLayout.paintRect(QPageLayout::Point);
        for (int page = first; page <= last; ++page) {
            const QRect paper(kGap, pageTop(page), m_pageSize.width(), m_pageSize.height());
            painter.fillRect(paper.translated(3, 3), QColor(0x50, 0x55, 0x5C));
            painter.fillRect(paper, Qt::white);
            painter.save();
            painter.setClipRect(paper);
            // Each transform works inside the ones before it, so the margins must be applied while
            // the unit is still the point. With a dpi of 720, 720 paint units are 72 points, or 96
            // pixels at 100 % and 96 dpi.
            painter.translate(paper.topLeft());
            painter.scale(m_scale, m_scale);
            painter.translate(margins.topLeft());
            // From the paint units to points.
            painter.scale(72.0 / m_pages.dpi, 72.0 / m_pages.dpi);
            if (m_pages.paint)
                m_pages.paint(painter, page);
            painter.restore();
            ++m_drawn;
        }
    }

private:
    static constexpr int kGap = 16;
    const PreviewPages& m_pages;
    int m_zoom = 100;
    double m_scale = 1;
    QSize m_pageSize;
    int m_drawn = 0;
};

PagePreview::PagePreview(const PreviewPages& pages, QWidget* owner) : QDialog(owner), m_pages(pages)
{
    setObjectName(QStringLiteral("PagePreview"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    if (m_pages.print) {
        auto* print = new QPushButton(QStringLiteral("&Drucken …"), this);
        print->setObjectName(QStringLiteral("PreviewPrint"));
        connect(print, &QPushButton::clicked, this, [this] { m_pages.print(); });
        bar->addWidget(print);
        bar->addSpacing(12);
    }
    auto* smaller = new QPushButton(QStringLiteral("Verkleinern"), this);
    auto* larger = new QPushButton(QStringLiteral("Vergrößern"), this);
    auto* width = new QPushButton(QStringLiteral("Seitenbreite"), this);
    smaller->setShortcut(QKeySequence::ZoomOut);
    larger->setShortcut(QKeySequence::ZoomIn);
    m_zoom = new QLabel(this);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("PreviewPosition"));
    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    bar->addWidget(smaller);
    bar->addWidget(larger);
    bar->addWidget(width);
    bar->addWidget(m_zoom);
    bar->addStretch(1);
    bar->addWidget(m_position);
    bar->addSpacing(12);
    bar->addWidget(close);
    v->addLayout(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The sheet keeps a reference, so it gets the dialog's own copy; the constructor's argument
    // may be gone while the window is open.
    m_sheet = new PageSheet(m_pages, m_scroll);
    m_scroll->setWidget(m_sheet);
    v->addWidget(m_scroll, 1);

    // Whole-number steps: 100 goes to 80, 64, 51. The sheet holds the result between 10 and 400.
    connect(smaller, &QPushButton::clicked, this, [this] { setZoomPercent(zoomPercent() * 4 / 5); });
    connect(larger, &QPushButton::clicked, this, [this] { setZoomPercent(zoomPercent() * 5 / 4); });
    connect(width, &QPushButton::clicked, this, [this] {
        // The 40 pixels cover the gaps left and right (2 * 16) and 8 to spare. A viewport of 1040
        // and a page of 793 turn 100 % into 126 %.
        const double ratio =
            static_cast<double>(m_scroll->viewport()->width() - 40) / std::max(1, m_sheet->pageSize().width());
        setZoomPercent(static_cast<int>(zoomPercent() * ratio));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showPosition(); });
    setZoomPercent(100);
}

int PagePreview::zoomPercent() const
{
    return m_sheet->zoom();
}

void PagePreview::setZoomPercent(int percent)
{
    // The page in view stays in view.
    const int page = m_sheet->pageAt(m_scroll->verticalScrollBar()->value() + 1);
    // The page above was found with the old page size; pageTop() below needs the new one, so the
    // zoom changes between the two.
    m_sheet->setZoom(percent);
    m_scroll->verticalScrollBar()->setValue(page > 0 ? m_sheet->pageTop(page) - 8 : 0);
    m_zoom->setText(QStringLiteral("%1 %").arg(m_sheet->zoom()));
    showPosition();
}

int PagePreview::pagesDrawn() const
{
    return m_sheet->drawn();
}

void PagePreview::showPosition()
{
    // Measured a third of the way down the view, so the label moves on before the next page
    // reaches the top edge.
    const int page = m_sheet->pageAt(m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3);
    m_position->setText(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(m_pages.count));
}

} // namespace velmora
