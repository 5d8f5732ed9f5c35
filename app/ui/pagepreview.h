#pragma once

#include <QDialog>
#include <QPageLayout>

#include <functional>

class QLabel;
class QPainter;
class QScrollArea;

namespace velmora {

// The pages a preview shows: how many, on what paper, and how to draw one.
struct PreviewPages {
    int count = 0;
    QPageLayout pageLayout; // paper and margins
    int dpi = 72;           // the units `paint` draws in
    // Draws one page (0-based) with the painter at the printable area's top left.
    std::function<void(QPainter&, int page)> paint;
    // "Drucken…" in the preview; none: no such button.
    std::function<void()> print;
};

class PageSheet;

// A preview that draws only the pages in view, when they come into view:
// its first page shows at once, however many pages follow.
class PagePreview : public QDialog {
    Q_OBJECT
public:
    PagePreview(const PreviewPages& pages, QWidget* owner);

    int zoomPercent() const;
    void setZoomPercent(int percent);
    // The pages drawn since the window opened (each time one is painted).
    int pagesDrawn() const;

private:
    void showPosition();

    PreviewPages m_pages;
    PageSheet* m_sheet = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_zoom = nullptr;
};

} // namespace velmora
