/*
 * Splits a time plan over a grid of landscape pages and sends them to a printer, a preview or a
 * PDF file. The constructor loads the office's name and works out the grid from the view's rows,
 * name column and day width. paintPage draws a single page in units of 1/96 inch, whatever the
 * device. The output routes therefore only scale their painter to that unit and go through the
 * pages in order.
 */
#include "plan/planprint.h"

#include "data/dberror.h"
#include "data/officedetails.h"
#include "data/values.h"
#include "plan/timebarview.h"
#include "ui/dialogs.h"
#include "ui/pagepreview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int unitsPerInch = 96;
// Holds the two text lines, 24 and 20 high, and the rule drawn 6 above its lower end. layOut
// subtracts it from the page and paintPage starts the plan below it, so both follow a change here.
constexpr int headingHeight = 54;
constexpr int footerHeight = 18;

} // namespace

PlanPrint::PlanPrint(const TimeBarView& view, const QString& title, Database& db) : m_view(view), m_title(title)
{
    m_office = OfficeDetails::load(db).name;
    // Keeps the heading from being blank when no office name is stored.
    if (m_office.isEmpty())
        m_office = QStringLiteral("Velmora");
    layOut();
}

// The grid, the printer, the preview and the PDF all take their page from here; a different layout
// in one of them would no longer match the area the grid was worked out for.
QPageLayout PlanPrint::pageLayout()
{
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Landscape,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

void PlanPrint::layOut()
{
    const QRectF mm = pageLayout().paintRect(QPageLayout::Millimeter);
    // A4 landscape less its margins is 273 by 186 mm, which gives about 1031 by 702 units.
    m_area =
        QSize(static_cast<int>(mm.width() / 25.4 * unitsPerInch), static_cast<int>(mm.height() / 25.4 * unitsPerInch));
    const TimePlan& plan = m_view.plan();
    const int plotHeight = m_area.height() - headingHeight - footerHeight - TimeBarView::HeaderHeight;
    m_rowsPerPage = std::max(1, plotHeight / TimeBarView::RowHeight);
    // Rounded down so that a page holds whole days only. The minimum of 1 keeps the divisions
    // below defined even if the name column takes the full width.
    m_daysPerPage =
        std::max(1, static_cast<int>(std::floor((m_area.width() - m_view.nameWidth()) / m_view.pixelsPerDay())));
    const int rows = static_cast<int>(plan.bars.size());
    // Both end days count, so the 1st to the 10th makes 10 days. A plan without a valid axis
    // counts as one day.
    const qint64 days = plan.axisFirst.isValid() ? plan.axisFirst.daysTo(plan.axisLast) + 1 : 1;
    // Rounds up to whole pages: 45 rows at 20 a page give (45 + 19) / 20 = 3. An empty plan still
    // gets one page.
    m_down = std::max(1, (rows + m_rowsPerPage - 1) / m_rowsPerPage);
    m_across = std::max<int>(1, static_cast<int>((days + m_daysPerPage - 1) / m_daysPerPage));
}

void PlanPrint::paintPage(QPainter& p, int page) const
{
    const TimePlan& plan = m_view.plan();
    // Pages run through the time sections first and then down the rows: with three sections, page
    // 4 (counted from 0) is section 1 of row block 1.
    const int across = page % m_across;
    const int down = page / m_across;
    const QDate from = plan.axisFirst.addDays(qint64(across) * m_daysPerPage);
    // Each page spans the full number of days, so the last section can run past the end of the
    // axis.
    const QDate to = from.addDays(m_daysPerPage - 1);
    const QLocale locale;

    // Fonts in units of the page (1/96 inch), whatever the device's resolution.
    QFont base = QApplication::font();
    base.setPixelSize(12);
    p.setFont(base);
    p.save();
    p.setPen(Qt::black);
    QFont heading = p.font();
    heading.setPixelSize(18);
    heading.setBold(true);
    p.setFont(heading);
    p.drawText(QRect(0, 0, m_area.width(), 24), Qt::AlignLeft | Qt::AlignVCenter, m_office);
    QFont sub = p.font();
    sub.setPixelSize(13);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRect(0, 24, m_area.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 · %2 bis %3")
                   .arg(m_title, locale.toString(from, shortDateFormat()), locale.toString(to, shortDateFormat())));
    p.drawText(QRect(0, 24, m_area.width(), 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("gedruckt am %1").arg(locale.toString(QDate::currentDate(), shortDateFormat())));
    p.drawLine(0, headingHeight - 6, m_area.width(), headingHeight - 6);
    p.restore();

    const int firstRow = down * m_rowsPerPage;
    // The last row block may be shorter, and the target's height follows the number of rows, so no
    // empty rows are drawn below it.
    const int rows = std::min(m_rowsPerPage, static_cast<int>(plan.bars.size()) - firstRow);
    // The plan takes only the width its days need, so a day keeps the view's scale instead of
    // being stretched to the margin.
    const int width = std::min(m_area.width(),
                               m_view.nameWidth() + static_cast<int>(std::ceil(m_daysPerPage * m_view.pixelsPerDay())));
    const QRect target(0, headingHeight, width, TimeBarView::HeaderHeight + std::max(0, rows) * TimeBarView::RowHeight);
    m_view.paintPlan(p, target, firstRow, std::max(0, rows), from, to);

    p.save();
    QFont small = p.font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(Qt::black);
    p.drawText(QRect(0, m_area.height() - footerHeight, m_area.width(), footerHeight),
               Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Seite %1 von %2 (Zeilen %3, Abschnitt %4 von %5)")
                   .arg(page + 1)
                   .arg(pageCount())
                   .arg(down + 1)
                   .arg(across + 1)
                   .arg(m_across));
    p.drawText(QRect(0, m_area.height() - footerHeight, m_area.width(), footerHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("rote Linie: heute · gestrichelter Rahmen: Projektzeitraum · Raute: Wiedervorlage"));
    p.restore();
}

// QSaveFile writes to a temporary file and replaces the target only in commit, which is what lets
// the error text promise that an existing file is unchanged.
void PlanPrint::writePdf(const QString& file) const
{
    const QString shown = QDir::toNativeSeparators(file);
    auto failed = [&shown] {
        return DbError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden. Prüfen Sie, ob Sie in diesem "
                                      "Ordner schreiben dürfen und ob auf dem Datenträger genug Platz ist.\nEs wurde "
                                      "keine Datei angelegt; eine vorhandene Datei dieses Namens ist unverändert.")
                           .arg(shown));
    };
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw failed();
    {
        // The writer and painter live in an inner block so that both are finished before commit,
        // while the file outlives them.
        QPdfWriter writer(&out);
        // Four device dots per unit give finer output than 96 dpi; the painter's scale of 4 below
        // must match this factor.
        writer.setResolution(unitsPerInch * 4);
        writer.setPageLayout(pageLayout());
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Velmora"));
        QPainter p;
        if (!p.begin(&writer)) {
            out.cancelWriting();
            throw failed();
        }
        p.scale(4, 4);
        for (int page = 0; page < pageCount(); ++page) {
            // The document already begins with a page, so a new one is started only between pages.
            if (page > 0)
                writer.newPage();
            paintPage(p, page);
        }
        p.end();
    }
    // Write errors met along the way, such as a full disk, also surface here, because commit then
    // refuses to replace the file.
    if (!out.commit())
        throw failed();
}

void PlanPrint::run(QWidget* owner)
{
    Dialogs& dialogs = Dialogs::instance();
    const int choice =
        dialogs.choose(owner, QStringLiteral("Output Options"), QStringLiteral("Ausgabe von „%1“:").arg(m_title),
                       {QStringLiteral("Drucker"), QStringLiteral("Vorschau"), QStringLiteral("PDF-Datei")}, 1);
    // Serves both the direct choice and the print command of the preview, so the two behave alike.
    auto toPrinter = [this, owner, &dialogs] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(m_title);
        printer.setPageLayout(pageLayout());
        if (!dialogs.setUpPrinter(owner, printer))
            return;
        // A PDF chosen in the printer setup takes the same route as the PDF choice, with its
        // temporary file and its error message.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            return writePdf(printer.outputFileName());
        QPainter p;
        if (!p.begin(&printer))
            throw DbError(QStringLiteral("Der Drucker „%1“ kann nicht drucken.").arg(printer.printerName()));
        // A printer with 600 dpi gives 600 / 96 = 6.25, so the 54 units of the heading become
        // 337.5 dots.
        const double scale = printer.resolution() / double(unitsPerInch);
        p.scale(scale, scale);
        for (int page = 0; page < pageCount(); ++page) {
            if (page > 0)
                printer.newPage();
            paintPage(p, page);
        }
        p.end();
    };
    if (choice == 0) {
        toPrinter();
    } else if (choice == 1) {
        PreviewPages pages;
        pages.count = pageCount();
        pages.pageLayout = pageLayout();
        pages.dpi = unitsPerInch;
        // The callbacks hold this object and the owner by pointer, so both must outlive the
        // preview's use of them.
        pages.paint = [this](QPainter& p, int page) { paintPage(p, page); };
        pages.print = toPrinter;
        dialogs.preview(owner, QStringLiteral("Report Vorschau"), pages);
    } else if (choice == 2) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Falls back to the home folder when the documents folder is unknown or does not exist.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
        QString name = m_title;
        // The title becomes the suggested file name, so characters that Windows forbids there are
        // replaced: "A/B: Test" turns into "A_B_ Test".
        name.replace(unsafe, QStringLiteral("_"));
        QString file = dialogs.saveFileName(owner, QStringLiteral("Zeitplan als PDF-Datei speichern"),
                                            QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                            QStringLiteral("PDF-Dateien (*.pdf)"), nullptr);
        if (file.isEmpty())
            return;
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".pdf");
        // Asked after the suffix is added, so the check looks at the name that will really be
        // written: for "Plan" that is "Plan.pdf".
        if (QFileInfo::exists(file) &&
            !dialogs.confirm(owner, QStringLiteral("Datei überschreiben?"),
                             QStringLiteral("Die Datei „%1“ gibt es schon.\nSoll sie überschrieben werden?")
                                 .arg(QDir::toNativeSeparators(file))))
            return;
        writePdf(file);
    }
}

} // namespace velmora
