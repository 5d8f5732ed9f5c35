/*
 * Takes a named report from the project file, fills it with data and puts it out on a printer, in
 * a preview or as a PDF file. find() loads the project on first use, and render() makes a
 * ReportContent from a definition, its connection and the office's details. The output methods
 * then work on that content alone: each lays it out for its own device and paints it page by page.
 * Printing to a file and saving as PDF both end in writePdf(). Failures travel as ReportError, and
 * connections have to be added before a report that uses them is rendered.
 */
#include "reports/reportengine.h"

#include "reports/officelogo.h"
#include "reports/reportconnection.h"
#include "reports/reportstatus.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/pagepreview.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <limits>
#include <utility>

namespace velmora {

namespace {

// The area inside the margins, in dots of the device. A4 portrait with margins of 15 mm at the
// sides and 12 mm above and below leaves 180 by 273 mm, at 600 dpi about 4250 by 6450 dots.
QSizeF printableSize(const QPageLayout& layout, int dpi)
{
    return QSizeF(layout.paintRectPixels(dpi).size());
}

} // namespace

// Only notes the path. The file is read by the first find(), so a fault in it shows up there and
// not here.
ReportProject::ReportProject(const QString& file, QWidget* owner) : m_file(file), m_owner(owner) {}

ReportProject::~ReportProject() = default;

// Keeps the bare pointer and does not take ownership, so a connection has to live as long as
// reports are rendered with it.
void ReportProject::addConnection(ReportConnection* connection)
{
    m_connections << connection;
}

// Ignores case, unlike the search for a report by name. Of two connections with the same name, the
// one added first is found.
ReportConnection* ReportProject::connection(const QString& name) const
{
    for (ReportConnection* c : m_connections) {
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// Letter where the default locale measures in US units, A4 otherwise. The margins are 15 mm left
// and right, 12 mm above and below.
QPageLayout ReportProject::defaultPageLayout(bool landscape)
{
    const QPageSize size(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                    : QPageSize::A4);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                       QPageLayout::Millimeter);
}

// If load() throws, m_project stays empty and the next call reads the file again.
void ReportProject::open()
{
    if (!m_project)
        m_project = ReportProjectFile::load(m_file);
}

const ReportDefinition* ReportProject::find(const QString& name)
{
    open();
    return m_project->find(name);
}

ReportContent ReportProject::render(const ReportDefinition& report)
{
    ReportConnection* c = connection(report.connection);
    if (!c) {
        QStringList names;
        for (const ReportConnection* known : m_connections)
            names << known->name();
        throw report.fault(report.connectionLineNo, QStringLiteral("Die Datenverbindung „%1“ gibt es nicht "
                                                                   "(möglich: %2).")
                                                        .arg(report.connection, names.join(QStringLiteral(", "))));
    }
    // A copy, so that the office values do not stay behind in m_parameters. They are added last
    // and replace parameters of the same name.
    QHash<QString, QString> values = m_parameters;
    const OfficeDetails office = m_officeSource ? m_officeSource() : OfficeDetails();
    addOfficeValues(values, office);
    return renderContent(report, *c, values, QDateTime::currentDateTime(), logoImage(office.logo, office.logoFormat));
}

// Inserts all six values even when they are empty. Blank address lines are dropped, so "A", " ",
// "B" gives "A, B"; the contact line joins only the parts that are filled, which leaves no stray
// separator.
void ReportProject::addOfficeValues(QHash<QString, QString>& values, const OfficeDetails& office)
{
    QStringList address;
    for (const QString& line : office.address) {
        if (!line.trimmed().isEmpty())
            address << line.trimmed();
    }
    QStringList contact;
    if (!office.phone.isEmpty())
        contact << QStringLiteral("Tel. ") + office.phone;
    if (!office.email.isEmpty())
        contact << QStringLiteral("E-Mail ") + office.email;
    if (!office.taxNumber.isEmpty())
        contact << QStringLiteral("Steuernummer ") + office.taxNumber;
    values.insert(QStringLiteral("Buero"),
                  office.name.trimmed().isEmpty() ? QStringLiteral("Velmora") : office.name.trimmed());
    values.insert(QStringLiteral("BueroAnschrift"), address.join(QStringLiteral(", ")));
    values.insert(QStringLiteral("BueroTelefon"), office.phone);
    values.insert(QStringLiteral("BueroEmail"), office.email);
    values.insert(QStringLiteral("BueroSteuernummer"), office.taxNumber);
    values.insert(QStringLiteral("BueroKontakt"), contact.join(QStringLiteral(" · ")));
}

// An unknown name gives no value, while a faulty project file or an unknown connection throws.
std::optional<ReportContent> ReportProject::content(const QString& name)
{
    const ReportDefinition* report = find(name);
    if (!report)
        return std::nullopt;
    return render(*report);
}

void ReportProject::execute(const QString& name)
{
    const ReportDefinition* report = find(name);
    if (!report)
        return;
    // The texts are taken before any window opens, while every dataset
    // still stands where the command left it.
    const ReportContent content = render(*report);
    // The order of the three texts has to match the numbers of ReportSystem::Output, because the
    // answer is compared with them below.
    const int choice = Dialogs::instance().choose(
        m_owner, m_system.outputOptionsTitle, QStringLiteral("Ausgabe von „%1“:").arg(report->title),
        {QStringLiteral("Drucker"), QStringLiteral("Vorschau"), QStringLiteral("PDF-Datei")},
        static_cast<int>(m_system.preselected));
    switch (choice) {
    case static_cast<int>(ReportSystem::Output::Printer):
        toPrinter(content, defaultPageLayout(content.definition.landscape));
        break;
    case static_cast<int>(ReportSystem::Output::Preview):
        toPreview(content);
        break;
    case static_cast<int>(ReportSystem::Output::File):
        toFile(content);
        break;
    default:
        break; // cancelled
    }
}

bool ReportProject::exportPdf(const QString& name, const QString& file)
{
    const ReportDefinition* report = find(name);
    if (!report)
        return false;
    const ReportContent content = render(*report);
    // Without a status the run cannot be cancelled. Failures are thrown, so false from this method
    // stands for an unknown name alone.
    writePdf(content, file, nullptr, defaultPageLayout(content.definition.landscape), m_system.statusGenerating);
    return true;
}

bool ReportProject::printerInstalled() const
{
    return m_printerCheck ? m_printerCheck() : !QPrinterInfo::availablePrinterNames().isEmpty();
}

// Gives false when the user backs out before the output starts. Once past the dialogs it gives
// true, even if the run is then cancelled in the status window or the page range turns out empty.
bool ReportProject::toPrinter(const ReportContent& content, const QPageLayout& pageLayout)
{
    Dialogs& dialogs = Dialogs::instance();
    // Without a printer the print dialog could only write a file: say so,
    // and offer the PDF file instead.
    if (!printerInstalled()) {
        if (dialogs.confirm(m_owner, QStringLiteral("Kein Drucker"),
                            QStringLiteral("Auf diesem Computer ist kein Drucker eingerichtet.\nSoll der Report "
                                           "stattdessen als PDF-Datei gespeichert werden?") +
                                seeManual(QStringLiteral("Drucken und PDF"))))
            return toFile(content);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, as its starting values. Afterwards the layout is read back from
    // the printer, so that the settings made there count.
    printer.setDocName(m_system.jobTitle);
    printer.setPageLayout(pageLayout);
    if (!dialogs.setUpPrinter(m_owner, printer))
        return false;
    ReportStatus status(m_owner, m_system.statusTitle);
    // From here on this name hides the method toFile(), which is called further up.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    int first = 1, last = std::numeric_limits<int>::max();
    // A range without an end runs to the last page. `last` is cut to the page count once the
    // layout is known: of a report with 4 pages, the range 3 to 9 prints 3 and 4, and 6 to 9
    // prints nothing.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = printer.toPage() > 0 ? printer.toPage() : last;
    }
    if (toFile) {
        // The print dialog's "print to file" gets the care of a PDF file:
        // written under a temporary name, gone when cancelled or failed.
        writePdf(content, printer.outputFileName(), &status, printer.pageLayout(), m_system.statusPrinting, first,
                 last);
        return true;
    }
    ReportLayout layout;
    const bool built = layout.build(content, printer, printableSize(printer.pageLayout(), printer.resolution()),
                                    [&](int page) { return status.step(m_system.statusGenerating, page); });
    if (!built)
        return true;
    last = std::min(layout.pageCount(), last);
    if (first > last)
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("Der Drucker „%1“ kann nicht drucken.").arg(printer.printerName()));
    for (int page = first; page <= last; ++page) {
        if (!status.step(m_system.statusPrinting, page)) {
            printer.abort();
            return true;
        }
        // Beginning to paint opens the first sheet, so newPage() is needed only from the second
        // on. Pages count from 1 here but from 0 in paintPage().
        if (page > first)
            printer.newPage();
        layout.paintPage(painter, page - 1);
    }
    painter.end();
    return true;
}

void ReportProject::toPreview(const ReportContent& content)
{
    // Laid out once, as for a PDF file; the preview draws each page only
    // when it comes into view, so the first shows at once.
    QBuffer unused;
    // Lends its measurements to the layout; this method paints nothing on it. Resolution and page
    // layout are the same as in toFile(), so the preview breaks pages where that file does.
    QPdfWriter device(&unused);
    device.setResolution(600);
    device.setPageLayout(defaultPageLayout(content.definition.landscape));
    ReportLayout layout;
    {
        // The inner block ends the status before the preview opens.
        ReportStatus status(m_owner, m_system.statusTitle);
        if (!layout.build(content, device, printableSize(device.pageLayout(), device.resolution()),
                          [&](int page) { return status.step(m_system.statusGenerating, page); }))
            return;
    }
    PreviewPages pages;
    pages.count = layout.pageCount();
    pages.pageLayout = device.pageLayout();
    pages.dpi = device.resolution();
    // Both callbacks refer to objects of this call, `layout` and the caller's `content`, so they
    // must not run after preview() has returned.
    pages.paint = [&layout](QPainter& painter, int page) { layout.paintPage(painter, page); };
    pages.print = [this, &content, paper = device.pageLayout()] {
        // Shown here, so that a failed print does not unwind through the dialog that runs this
        // callback.
        try {
            toPrinter(content, paper);
        } catch (const ReportError& e) {
            Dialogs::instance().error(m_owner, m_system.previewTitle, e.message());
        }
    };
    Dialogs::instance().preview(m_owner, m_system.previewTitle, pages);
}

// Tries the folder of the last saved file, then the documents folder, then the home directory,
// passing over one that does not exist. The name falls back from the rendered file name to the
// title and then to the report's name. Characters that file names cannot hold become underscores:
// `A/B: C` gives `A_B_ C.pdf`.
QString ReportProject::defaultPdfPath(const ReportContent& content) const
{
    QString folder = m_pdfFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString name = !content.fileName.isEmpty()          ? content.fileName
                   : content.definition.title.isEmpty() ? content.definition.name
                                                        : content.definition.title;
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(unsafe, QStringLiteral("_"));
    return QDir(folder).filePath(name.trimmed() + QStringLiteral(".pdf"));
}

bool ReportProject::toFile(const ReportContent& content)
{
    Dialogs& dialogs = Dialogs::instance();
    QString file = dialogs.saveFileName(m_owner, QStringLiteral("Report als PDF-Datei speichern"),
                                        defaultPdfPath(content), QStringLiteral("PDF-Dateien (*.pdf)"));
    if (file.isEmpty())
        return false;
    // Done before the check for an existing file, so that the question is about the name really
    // written: `bericht` is looked up as `bericht.pdf`.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    if (QFileInfo::exists(file) &&
        !dialogs.confirm(m_owner, QStringLiteral("Datei überschreiben?"),
                         QStringLiteral("Die Datei „%1“ gibt es schon.\nSoll sie überschrieben werden?")
                             .arg(QDir::toNativeSeparators(file))))
        return false;
    // Remembered before writing, so a cancelled or failed run also sets the folder proposed next
    // time.
    m_pdfFolder = QFileInfo(file).absolutePath();
    ReportStatus status(m_owner, m_system.statusTitle);
    writePdf(content, file, &status, defaultPageLayout(content.definition.landscape), m_system.statusGenerating);
    return true;
}

void ReportProject::writePdf(const ReportContent& content, const QString& file, ReportStatus* status,
                             const QPageLayout& pageLayout, const QString& pageStep, int first, int last)
{
    const QString shown = QDir::toNativeSeparators(file);
    // Returns the error and leaves the throwing to the caller. It has to be built before
    // cancelWriting(), which sets an error of its own on the file and would hide that the disk was
    // full.
    auto failed = [&](const QFileDevice& device) {
        const QString why = device.error() == QFileDevice::ResourceError
                                ? QStringLiteral("Auf dem Datenträger ist nicht genug Platz.")
                                : QStringLiteral("Prüfen Sie, ob Sie in diesem Ordner schreiben dürfen und ob auf dem "
                                                 "Datenträger genug Platz ist.");
        return ReportError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden. %2\nEs wurde keine Datei "
                                          "angelegt; eine vorhandene Datei dieses Namens ist unverändert.")
                               .arg(shown, why));
    };
    // Written beside the target and put in its place only when complete:
    // a cancelled or failed run leaves no half-written file, and an older
    // file of that name stays as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw failed(out);
    QPdfWriter writer(&out);
    writer.setResolution(600);
    writer.setPageLayout(pageLayout);
    writer.setTitle(content.definition.title);
    writer.setCreator(QStringLiteral("Velmora"));
    // With a null `status` this is always true, so the run goes through to its end.
    auto step = [&](const QString& text, int page) { return !status || status->step(text, page); };
    ReportLayout layout;
    if (!layout.build(content, writer, printableSize(writer.pageLayout(), writer.resolution()),
                      [&](int page) { return step(m_system.statusGenerating, page); })) {
        out.cancelWriting();
        return;
    }
    // A page range beyond the last page prints nothing, as on paper.
    last = std::min(last, layout.pageCount());
    if (first > last) {
        out.cancelWriting();
        return;
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
        const ReportError error = failed(out);
        out.cancelWriting();
        throw error;
    }
    for (int page = first; page <= last; ++page) {
        if (!step(pageStep, page)) {
            // Painting ends while the writer and the file still exist. As commit() is never
            // reached, the temporary file is dropped with `out`.
            painter.end();
            out.cancelWriting();
            return;
        }
        if (page > first)
            writer.newPage();
        layout.paintPage(painter, page - 1);
    }
    painter.end();
    // Asked only after painter.end(), which still writes the closing parts of the PDF.
    if (out.error() != QFileDevice::NoError) {
        const ReportError error = failed(out);
        out.cancelWriting();
        throw error;
    }
    // Only this call replaces the target, and it can still fail when the last data is written or
    // the file renamed.
    if (!out.commit())
        throw failed(out);
}

} // namespace velmora
