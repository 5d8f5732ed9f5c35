#pragma once

#include "reports/reportdefinition.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QRawFont>
#include <QRectF>
#include <QVector>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace velmora {

class ReportConnection;

// A header, footer or summary line with its templates filled in.
struct RenderedLine {
    ReportLine::Kind kind = ReportLine::Kind::Text;
    QString left, center, right;
    ReportStyle style = ReportStyle::Normal;
    double spaceMm = 0;
    Qt::Alignment align = Qt::AlignRight;
};

// The header or footer of one group, printed before the row `before` (the
// row count: after the last row). The group holds the rows from the
// header's `before` up to `until`.
struct RenderedGroupBand {
    int before = 0;
    int until = 0;
    int level = 0; // 0: the outermost group
    bool footer = false;
    QVector<RenderedLine> lines;
};

// Everything a run prints, taken from the data before anything is laid
// out: the layout and the pages never go back to the datasets, so a
// preview can lay the pages out again for another paper size.
struct ReportContent {
    ReportDefinition definition;
    QVector<RenderedLine> pageHeader;
    QVector<RenderedLine> pageFooter;
    QVector<RenderedLine> summary;
    // Table: one text per column; form: one per entry.
    QVector<QStringList> rows;
    // The group headers and footers, in the order they print.
    QVector<RenderedGroupBand> groupBands;
    // The office's logo for `logo` lines (none when null).
    QImage logo;
    // The name a PDF file of it is proposed under, without ".pdf"; empty for the title.
    QString fileName;
};

// Fills the report's templates from the connection's rows, the named
// parameters and the moment of printing. Throws ReportError when a
// template cannot be rendered.
// The rows of a grouped report are gathered by group: groups follow in the
// order of their first row, rows within a group keep the connection's order.
ReportContent renderContent(const ReportDefinition& definition, ReportConnection& connection,
                            const QHash<QString, QString>& parameters, const QDateTime& printed,
                            const QImage& logo = QImage());

// The pages of one run on one paint device: positioned texts, rules and
// shaded boxes, in the device's units.
class ReportLayout {
public:
    // Called after each page is finished, with its number; false cancels.
    using Progress = std::function<bool(int page)>;

    // Lays out the content on pages of `pageSize` (the printable area, in
    // device units). False when cancelled.
    bool build(const ReportContent& content, QPaintDevice& device, const QSizeF& pageSize,
               const Progress& progress = {});
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    QSizeF pageSize() const { return m_pageSize; }
    int dpi() const { return m_dpi; }
    // Draws one page (0-based) with the painter at the printable area's top left.
    void paintPage(QPainter& painter, int index) const;
    // The texts of one page (0-based) line by line from the top, the texts
    // of a line from left to right joined by blanks, page numbers filled in.
    QStringList pageLines(int index) const;

private:
    struct Text {
        QPointF pos; // baseline start; for right-aligned page numbers the right edge
        QString text;
        quint8 font = 0;
        quint8 flags = 0;
        QColor color;
    };
    struct Rule {
        QLineF line;
        qreal width = 1;
        QColor color;
    };
    struct Fill {
        QRectF rect;
        QColor color;
    };
    struct Page {
        std::vector<QRectF> images; // the logo
        std::vector<Fill> fills;
        std::vector<Rule> rules;
        std::vector<Text> texts;
    };
    friend class LayoutBuilder;

    std::vector<Page> m_pages;
    QVector<QFont> m_fonts;
    QImage m_logo;
    mutable QVector<QRawFont> m_rawFonts;
    QSizeF m_pageSize;
    int m_dpi = 72;
};

} // namespace velmora
