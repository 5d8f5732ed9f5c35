#pragma once

#include "lists/datasetmodel.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace velmora {

// Writes the rows of a list, as the list shows them, to a spreadsheet file:
// an Excel workbook (.xlsx) or a CSV file for German spreadsheets (UTF-8 with
// byte-order mark, ";" between cells, decimal comma).
//
// It reads the list's model, not its widgets: the rows in the model's order
// (the order of the list's statement), the columns in the order given. Each
// cell keeps its meaning: dates are dates, amounts numbers with the decimal
// places the list shows (two, up to four where the stored amount has them,
// never rounded), the percent-done column a number, efforts hours and minutes.
// Texts stay texts; none is ever taken for a formula.
//
// The file appears complete or not at all: it is written beside the target
// under a temporary name and renamed over it only when every byte is out.
class ListExport {
public:
    enum class Format { Xlsx, Csv };

    // What a cell is, as far as a spreadsheet cares.
    enum class Kind { Text, Integer, Amount, Percent, Date, TimeOfDay, Effort };

    // `columns`: model columns (1-based data columns) in the order the list
    // shows them; empty means all data columns in model order.
    // `title` names the sheet of a workbook.
    ListExport(const DatasetModel& model, QVector<int> columns = {}, QString title = QString());

    // The format an extension stands for (".xlsx", ".csv", any letter case).
    static bool formatFor(const QString& path, Format* format);
    // "Projektliste 2026-12-15.xlsx"
    static QString proposedFileName(const QString& listName, const QDate& date, Format format);

    // Writes the file. False leaves the target as it was (also when it
    // existed before) and sets `error` to a German message for the user.
    bool write(const QString& path, Format format, QString* error) const;

    // The exported columns, for those who want to know what goes out.
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    QString header(int column) const { return m_columns.at(column).header; }
    Kind kind(int column) const { return m_columns.at(column).kind; }

    // The contents of one cell: empty text and an invalid value for an empty
    // cell; otherwise the value (double days for dates, times and efforts,
    // double for amounts, int for integers and percent) and the text a CSV
    // file holds for it.
    struct Cell {
        Kind kind = Kind::Text;
        QVariant value;
        QString text;
        bool empty() const { return text.isEmpty(); }
    };
    Cell cell(int row, int column) const;
    int rowCount() const { return m_model.rowCount(); }

    // A CSV cell: quoted where it must be, and a text that a spreadsheet
    // would take for a formula is led by an apostrophe.
    static QString csvField(const QString& text, Kind kind);

private:
    struct Column {
        QString header;
        int width = 64;  // pixels, as in the list
        int field = -1;  // dataset field shown
        int source = -1; // dataset field holding an effort's duration
        Kind kind = Kind::Text;
    };

    QByteArray csv() const;
    bool writeXlsx(const QString& scratch, QString* error) const;

    const DatasetModel& m_model;
    QVector<Column> m_columns;
    QString m_title;
};

} // namespace velmora
