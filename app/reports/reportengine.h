#pragma once

#include "data/officedetails.h"
#include "reports/reportdefinition.h"
#include "reports/reportrender.h"

#include <QHash>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QWidget;

namespace velmora {

class ReportConnection;

// The settings of the report engine's windows and output.
struct ReportSystem {
    enum class Output { Printer = 0, Preview = 1, File = 2 };

    QString outputOptionsTitle = QStringLiteral("Output Options");
    QString statusTitle = QStringLiteral("Report Status");
    QString previewTitle = QStringLiteral("Report Vorschau");
    Output preselected = Output::Printer;
    QString statusGenerating = QStringLiteral("Erstelle Seite %p");
    QString statusPrinting = QStringLiteral("Drucke Seite %p");
    QString jobTitle = QStringLiteral("Rave Report");
};

// The report project: the file of named reports, opened on the first run
// and kept open, the named text parameters, which keep their values between
// runs, and the data connections the reports read.
class ReportProject {
public:
    ReportProject(const QString& file, QWidget* owner);
    ~ReportProject();

    QString file() const { return m_file; }
    bool isOpen() const { return m_project.has_value(); }
    ReportSystem& system() { return m_system; }

    void addConnection(ReportConnection* connection);
    ReportConnection* connection(const QString& name) const;

    void setParameter(const QString& name, const QString& value) { m_parameters.insert(name, value); }

    // The office's details, asked for at every run: the templates see them
    // as {{Buero}} (the program's name while the office has none),
    // {{BueroAnschrift}}, {{BueroTelefon}}, {{BueroEmail}},
    // {{BueroSteuernummer}} and {{BueroKontakt}}; `logo` lines print its logo.
    void setOfficeSource(std::function<OfficeDetails()> source) { m_officeSource = std::move(source); }
    static void addOfficeValues(QHash<QString, QString>& values, const OfficeDetails& office);
    QString parameter(const QString& name) const { return m_parameters.value(name); }

    // Runs a report by name: asks for the output (printer, preview or PDF
    // file) and makes it. A name the project does not hold does nothing at
    // all. A report file that cannot be read, or output that cannot be
    // written, throws ReportError; nothing half-made is left behind.
    void execute(const QString& name);

    // The same without any window: renders the report into a PDF file.
    // False when the project holds no such report.
    bool exportPdf(const QString& name, const QString& file);

    // The filled-in texts of a report as it would print now (for checks
    // and benchmarks); empty when there is no such report.
    std::optional<ReportContent> content(const QString& name);

    // The paper that fits the locale: Letter where the US measures, else A4.
    static QPageLayout defaultPageLayout(bool landscape);

    // Tells whether a printer is installed (for tests; the system's list of
    // printers otherwise).
    void setPrinterCheck(std::function<bool()> check) { m_printerCheck = std::move(check); }

private:
    void open();
    const ReportDefinition* find(const QString& name);
    ReportContent render(const ReportDefinition& report);
    // Each returns false when the user cancelled before anything was made.
    bool toPrinter(const ReportContent& content, const QPageLayout& pageLayout);
    void toPreview(const ReportContent& content);
    bool toFile(const ReportContent& content);
    // Writes the pages first to last (1-based) into a PDF file, counting
    // them in the status window with `pageStep`.
    void writePdf(const ReportContent& content, const QString& file, class ReportStatus* status,
                  const QPageLayout& pageLayout, const QString& pageStep, int first = 1,
                  int last = std::numeric_limits<int>::max());
    bool printerInstalled() const;
    QString defaultPdfPath(const ReportContent& content) const;

    QString m_file;
    QWidget* m_owner;
    std::optional<ReportProjectFile> m_project;
    QHash<QString, QString> m_parameters;
    QList<ReportConnection*> m_connections;
    ReportSystem m_system;
    QString m_pdfFolder;
    std::function<bool()> m_printerCheck;
    std::function<OfficeDetails()> m_officeSource;
};

} // namespace velmora
