/*
 * Runs the export of a list from file choice to written file. The order is fixed: ask for a path,
 * settle its format and extension, check what already exists there, write, then remember the
 * folder. Leaving at any earlier step returns an empty string and keeps the stored folder
 * unchanged. The row data comes from the grid's model, while the column order comes from its
 * header view.
 */
#include "lists/exportcommand.h"

#include "lists/datagrid.h"
#include "lists/listexport.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("Exportieren");
const QString kXlsxFilter = QStringLiteral("Excel-Arbeitsmappe (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV-Datei, Semikolon getrennt (*.csv)");

// The folder of the last export is kept per user.
const QString kFolderKey = QStringLiteral("Export/Ordner");

// A stored folder counts only while it still exists; otherwise the documents folder is used, and
// the home folder if that is missing too.
QString lastFolder()
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    // Without fallbacks, only this user's own entry is read, never a system-wide or
    // organisation-wide one.
    settings.setFallbacksEnabled(false);
    QString saved = settings.value(kFolderKey).toString();
    if (!saved.isEmpty() && QFileInfo(saved).isDir())
        return saved;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() || !QFileInfo(documents).isDir() ? QDir::homePath() : documents;
}

} // namespace

QVector<int> shownColumns(const DataGrid& grid)
{
    const QHeaderView* header = grid.horizontalHeader();
    QVector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks screen positions but collects model columns: with the header showing 0, 2, 1 the
        // result is 2, 1. Model column 0 is the marker and carries no data.
        const int logical = header->logicalIndex(visual);
        if (logical > 0 && !header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

QString exportList(QWidget* owner, const DataGrid& grid, const QString& listName)
{
    Dialogs& dialogs = Dialogs::instance();
    const QString proposed =
        QDir(lastFolder())
            .filePath(ListExport::proposedFileName(listName, QDate::currentDate(), ListExport::Format::Xlsx));
    QString filter = kXlsxFilter;
    QString path = dialogs.saveFileName(owner, QStringLiteral("%1 exportieren").arg(listName), proposed,
                                        kXlsxFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty())
        return {};
    // The file type follows the name; a name without one of ours gets the
    // extension of the chosen filter.
    ListExport::Format format = ListExport::Format::Xlsx;
    if (!ListExport::formatFor(path, &format)) {
        // Only an exact match with the CSV filter text selects CSV; anything else means Excel.
        // "Liste" with the CSV filter becomes "Liste.csv".
        format = filter == kCsvFilter ? ListExport::Format::Csv : ListExport::Format::Xlsx;
        path += format == ListExport::Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    }
    // Built after the extension is added, so both checks below test the name that will really be
    // written.
    const QFileInfo target(path);
    if (target.isDir()) {
        dialogs.error(owner, kTitle,
                      QStringLiteral("„%1“ ist ein Ordner. Bitte wählen Sie einen Dateinamen.")
                          .arg(QDir::toNativeSeparators(path)));
        return {};
    }
    if (target.exists() && !dialogs.confirm(owner, kTitle,
                                            QStringLiteral("Die Datei „%1“ gibt es schon.\nSoll sie ersetzt werden?")
                                                .arg(QDir::toNativeSeparators(path))))
        return {};

    const ListExport exporter(grid.gridModel(), shownColumns(grid), listName);
    QString error;
    if (!exporter.write(path, format, &error)) {
        dialogs.error(owner, kTitle, error);
        return {};
    }
    QSettings settings(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    settings.setFallbacksEnabled(false);
    // Reached only after a successful write, so a cancelled or failed export does not change the
    // next proposal.
    settings.setValue(kFolderKey, target.absolutePath());
    return path;
}

} // namespace velmora
