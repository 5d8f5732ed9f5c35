#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

namespace velmora::test {

// One cell of a worksheet as a spreadsheet program reads it.
struct SheetCell {
    bool number = false; // a number cell (else text, or nothing)
    double value = 0;    // the number
    QString text;        // the text of a text cell
    QString format;      // the number format code, empty for General
    bool empty() const { return !number && text.isEmpty(); }
};

// Reads the first worksheet of an .xlsx file: the zip container is opened
// with zlib, the sheet's XML, its shared strings and styles are parsed.
// Rows and columns are 0-based; gaps are empty cells.
class XlsxSheet {
public:
    bool load(const QString& path, QString* error);
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    SheetCell cell(int row, int column) const;
    QString sheetName() const { return m_sheetName; }

private:
    QVector<QVector<SheetCell>> m_rows;
    QString m_sheetName;
};

// The entries of a zip file by name, inflated.
QHash<QString, QByteArray> unzip(const QByteArray& zip, QString* error);

} // namespace velmora::test
