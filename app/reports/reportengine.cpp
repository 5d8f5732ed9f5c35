#include "reportengine.h"

#include "dialogs.h"
#include "reportconnection.h"
#include "reportstatus.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {

namespace {

QSizeF printableSize(const QPageLayout& layout, int dpi)
{
    return QSizeF(layout.paintRectPixels(dpi).size());
}

} // namespace

ReportProject::ReportProject(const QString& file, QWidget* owner) : m_file(file), m_owner(owner) {}

ReportProject::~ReportProject() = default;

void ReportProject::addConnection(ReportConnection* connection)
{
    m_connections << connection;
}

ReportConnection* ReportProject::connection(const QString& name) const
{
    for (ReportConnection* c : m_connections) {
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

QPageLayout ReportProject::defaultPageLayout(bool landscape)
{
    const QPageSize size(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                     : QPageSize::A4);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
}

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
    if (!c)
        throw ReportError(QStringLiteral("Fehler in der Reportdatei „%1“, Zeile %2:\nDie Datenverbindung „%3“ "
                                         "gibt es nicht.")
                              .arg(m_file)
                              .arg(report.lineNo)
                              .arg(report.connection));
    return renderContent(report, *c, m_parameters, QDateTime::currentDateTime());
}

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
    const int choice = Dialogs::instance().choose(
        m_owner, m_system.outputOptionsTitle, QStringLiteral("Ausgabe von „%1“:").arg(report->title),
        {QStringLiteral("Drucker"), QStringLiteral("Vorschau"), QStringLiteral("PDF-Datei")},
        static_cast<int>(m_system.preselected));
    switch (choice) {
    case static_cast<int>(ReportSystem::Output::Printer): toPrinter(content); break;
    case static_cast<int>(ReportSystem::Output::Preview): toPreview(content); break;
    case static_cast<int>(ReportSystem::Output::File): toFile(content); break;
    default: break; // cancelled
    }
}

bool ReportProject::exportPdf(const QString& name, const QString& file)
{
    const ReportDefinition* report = find(name);
    if (!report)
        return false;
    writePdf(render(*report), file, nullptr);
    return true;
}

void ReportProject::toPrinter(const ReportContent& content)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_system.jobTitle);
    printer.setPageLayout(defaultPageLayout(content.definition.landscape));
    if (!Dialogs::instance().setUpPrinter(m_owner, printer))
        return;
    ReportStatus status(m_owner, m_system.statusTitle);
    ReportLayout layout;
    const bool built = layout.build(content, printer, printableSize(printer.pageLayout(), printer.resolution()),
                                    [&](int page) { return status.step(m_system.statusGenerating, page); });
    if (!built)
        return;
    int first = 1, last = layout.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(layout.pageCount(), printer.toPage() > 0 ? printer.toPage() : last);
    }
    if (first > last)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("Der Drucker „%1“ kann nicht drucken.").arg(printer.printerName()));
    for (int page = first; page <= last; ++page) {
        if (!status.step(m_system.statusPrinting, page)) {
            printer.abort();
            return;
        }
        if (page > first)
            printer.newPage();
        layout.paintPage(painter, page - 1);
    }
    painter.end();
}

void ReportProject::toPreview(const ReportContent& content)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_system.jobTitle);
    printer.setPageLayout(defaultPageLayout(content.definition.landscape));
    ReportLayout layout;
    bool cancelled = false;
    // Laid out again whenever the preview's page set-up changes the paper.
    auto ensureLayout = [&](QPrinter& p) {
        const QSizeF size = printableSize(p.pageLayout(), p.resolution());
        if (layout.pageCount() > 0 && layout.pageSize() == size && layout.dpi() == p.resolution())
            return true;
        ReportStatus status(m_owner, m_system.statusTitle);
        cancelled = !layout.build(content, p, size,
                                  [&](int page) { return status.step(m_system.statusGenerating, page); });
        return !cancelled;
    };
    if (!ensureLayout(printer))
        return;
    Dialogs::instance().preview(m_owner, m_system.previewTitle, printer, [&](QPrinter* p) {
        if (!ensureLayout(*p))
            return;
        QPainter painter(p);
        for (int page = 0; page < layout.pageCount(); ++page) {
            if (page > 0)
                p->newPage();
            layout.paintPage(painter, page);
        }
    });
}

QString ReportProject::defaultPdfPath(const ReportContent& content) const
{
    QString folder = m_pdfFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString name = content.definition.title.isEmpty() ? content.definition.name : content.definition.title;
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(unsafe, QStringLiteral("_"));
    return QDir(folder).filePath(name.trimmed() + QStringLiteral(".pdf"));
}

void ReportProject::toFile(const ReportContent& content)
{
    Dialogs& dialogs = Dialogs::instance();
    QString file = dialogs.saveFileName(m_owner, QStringLiteral("Report als PDF-Datei speichern"),
                                        defaultPdfPath(content), QStringLiteral("PDF-Dateien (*.pdf)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    if (QFileInfo::exists(file) &&
        !dialogs.confirm(m_owner, QStringLiteral("Datei überschreiben?"),
                         QStringLiteral("Die Datei „%1“ gibt es schon.\nSoll sie überschrieben werden?")
                             .arg(QDir::toNativeSeparators(file))))
        return;
    m_pdfFolder = QFileInfo(file).absolutePath();
    ReportStatus status(m_owner, m_system.statusTitle);
    writePdf(content, file, &status);
}

void ReportProject::writePdf(const ReportContent& content, const QString& file, ReportStatus* status)
{
    // Written beside the target and put in its place only when complete:
    // a cancelled or failed run leaves no half-written file, and an older
    // file of that name stays as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden:\n%2")
                              .arg(QDir::toNativeSeparators(file), out.errorString()));
    QPdfWriter writer(&out);
    writer.setResolution(600);
    writer.setPageLayout(defaultPageLayout(content.definition.landscape));
    writer.setTitle(content.definition.title);
    writer.setCreator(QStringLiteral("Velmora"));
    auto step = [&](int page) { return !status || status->step(m_system.statusGenerating, page); };
    ReportLayout layout;
    if (!layout.build(content, writer, printableSize(writer.pageLayout(), writer.resolution()), step)) {
        out.cancelWriting();
        return;
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
        out.cancelWriting();
        throw ReportError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.")
                              .arg(QDir::toNativeSeparators(file)));
    }
    for (int page = 0; page < layout.pageCount(); ++page) {
        if (!step(page + 1)) {
            painter.end();
            out.cancelWriting();
            return;
        }
        if (page > 0)
            writer.newPage();
        layout.paintPage(painter, page);
    }
    painter.end();
    if (!out.commit())
        throw ReportError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden:\n%2")
                              .arg(QDir::toNativeSeparators(file), out.errorString()));
}

} // namespace velmora
