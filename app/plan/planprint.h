#pragma once

#include <QPageLayout>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

namespace velmora {

class Database;
class TimeBarView;

// A drawn plan on paper: landscape pages, as many across as its days need
// and as many down as its rows need, each with the office's heading, the
// plan's title and the page number. Through the usual "Output Options":
// printer, preview or a PDF file (written under a temporary name and put in
// place only when complete).
class PlanPrint {
public:
    PlanPrint(const TimeBarView& view, const QString& title, Database& db);

    // Asks for the output and makes it. Throws DbError where a file cannot be written.
    void run(QWidget* owner);
    // Writes the pages into a PDF file without asking.
    void writePdf(const QString& file) const;

    int pageCount() const { return m_across * m_down; }
    int pagesAcross() const { return m_across; }
    static QPageLayout pageLayout();

private:
    // Draws one page in units of 1/96 inch, the painter at the printable area's top left.
    void paintPage(QPainter& p, int page) const;
    void layOut();

    const TimeBarView& m_view;
    QString m_title;
    QString m_office;
    QSize m_area; // printable area in 1/96 inch
    int m_rowsPerPage = 1;
    int m_daysPerPage = 1;
    int m_across = 1;
    int m_down = 1;
};

} // namespace velmora
