/*
 * Turns the bytes of an .xlsx file into a grid of cells that a test can query. XlsxSheet::load
 * reads the whole file and has unzip walk the archive's directory and inflate each entry into a
 * hash by name. It then parses the styles and shared strings first, because the cells of the
 * worksheet only hold indexes into both. Numbers pass through cNumber, so a locale-formatted value
 * makes the load fail instead of being read wrongly. Call load before cell, which answers from the
 * rows collected there.
 */
#include "xlsxreader.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <charconv>
#include <zlib.h>

namespace velmora::test {

namespace {

// Reads a little-endian number of up to four bytes, starting with the highest one: the bytes 50 4B
// 05 06 give 0x06054b50. The cast to unsigned char keeps bytes above 0x7F from being sign-extended
// over the others.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

QByteArray inflateRaw(const QByteArray& data, qsizetype size, bool* ok)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    // Negative window bits select raw deflate data; zip entries carry no zlib header or checksum.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer has exactly the size the directory names, so one call must finish the
    // stream. A stream that ends early or needs more room sets ok to false.
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    *ok = rc == Z_STREAM_END && z.total_out == static_cast<uLong>(size);
    return out;
}

// "B12" -> column 1, row 11
void cellRef(const QString& ref, int* row, int* column)
{
    // Letters are base 26 digits running from 1 to 26, without a zero: "AB3" gives 1 * 26 + 2 =
    // 28, so column 27 and row 2.
    int c = 0, i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        c = c * 26 + (ref[i].unicode() - 'A' + 1);
    *column = c - 1;
    *row = ref.mid(i).toInt() - 1;
}

// A number as the file format writes it, whatever the reader's locale:
// the whole text, with a point ("13183.99", "1.5E-3"); a comma is refused.
bool cNumber(const QString& text, double* value)
{
    const QByteArray bytes = text.toLatin1();
    const char* end = bytes.constData() + bytes.size();
    const auto parsed = std::from_chars(bytes.constData(), end, *value);
    // Parsing "13183,99" succeeds but stops at the comma; comparing the end pointer is what
    // refuses it.
    return !bytes.isEmpty() && parsed.ec == std::errc() && parsed.ptr == end;
}

} // namespace

QHash<QString, QByteArray> unzip(const QByteArray& zip, QString* error)
{
    QHash<QString, QByteArray> entries;
    // The end record takes 22 bytes, more if an archive comment follows it, so the search runs
    // backwards from the last possible place. Input shorter than that starts below zero and is
    // reported as having no directory.
    qsizetype end = zip.size() - 22;
    while (end >= 0 && le(zip, end, 4) != 0x06054b50)
        --end;
    if (end < 0) {
        *error = "kein Zip-Verzeichnis";
        return {};
    }
    const int count = static_cast<int>(le(zip, end + 10, 2));
    qsizetype at = le(zip, end + 16, 4);
    for (int n = 0; n < count; ++n) {
        if (le(zip, at, 4) != 0x02014b50) {
            *error = "kaputter Verzeichniseintrag";
            return {};
        }
        const int method = static_cast<int>(le(zip, at + 10, 2));
        const qsizetype packed = le(zip, at + 20, 4);
        const qsizetype size = le(zip, at + 24, 4);
        const int nameLength = static_cast<int>(le(zip, at + 28, 2));
        const int extra = static_cast<int>(le(zip, at + 30, 2));
        const int comment = static_cast<int>(le(zip, at + 32, 2));
        const qsizetype local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The local header has its own name and extra lengths, which can differ from the
        // directory's, so the start of the data is computed from these.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray raw = zip.mid(data, packed);
        bool ok = true;
        entries.insert(name, method == 0 ? raw : inflateRaw(raw, size, &ok));
        if (!ok || (method != 0 && method != 8)) {
            *error = "Eintrag " + name + " lässt sich nicht entpacken";
            return {};
        }
        // Directory entries vary in length: with the name "xl/workbook.xml" and neither extra
        // field nor comment, the next one starts 46 + 15 = 61 bytes on.
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

bool XlsxSheet::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QHash<QString, QByteArray> zip = unzip(f.readAll(), error);
    // unzip returns an empty hash on failure, so its message is kept here and the general one only
    // fills an empty string.
    if (!zip.contains("xl/worksheets/sheet1.xml")) {
        if (error->isEmpty())
            *error = "kein Arbeitsblatt";
        return false;
    }

    // Styles: cellXfs index -> number format code.
    QHash<int, QString> codes{{0, QString()}, {1, "0"}, {2, "0.00"}, {14, "mm-dd-yy"}, {20, "h:mm"}};
    QVector<QString> xfFormats;
    {
        QXmlStreamReader x(zip.value("xl/styles.xml"));
        // Only xf elements inside cellXfs count. Others, such as those in cellStyleXfs, would
        // shift the positions that the cells' "s" attributes refer to.
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt")
                codes.insert(x.attributes().value("numFmtId").toInt(), x.attributes().value("formatCode").toString());
            else if (x.isStartElement() && x.name() == u"cellXfs")
                inXfs = true;
            else if (x.isEndElement() && x.name() == u"cellXfs")
                inXfs = false;
            else if (inXfs && x.isStartElement() && x.name() == u"xf")
                xfFormats << codes.value(x.attributes().value("numFmtId").toInt());
        }
    }
    // One entry per si element. Rich text splits a string into several t elements, which are
    // joined so that the indexes still match.
    QStringList shared;
    {
        QXmlStreamReader x(zip.value("xl/sharedStrings.xml"));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                shared << QString();
            else if (x.isStartElement() && x.name() == u"t" && !shared.isEmpty())
                shared.last() += x.readElementText();
        }
    }
    {
        QXmlStreamReader x(zip.value("xl/workbook.xml"));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") {
                m_sheetName = x.attributes().value("name").toString();
                break;
            }
        }
    }

    QXmlStreamReader x(zip.value("xl/worksheets/sheet1.xml"));
    int row = 0, column = 0;
    QString type;
    SheetCell current;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            cellRef(x.attributes().value("r").toString(), &row, &column);
            type = x.attributes().value("t").toString();
            // Starting afresh keeps a cell without a value from inheriting the previous cell's
            // text or number.
            current = SheetCell();
            current.format = xfFormats.value(x.attributes().value("s").toInt());
        } else if (x.isStartElement() && x.name() == u"v") {
            const QString v = x.readElementText();
            if (type == "s")
                current.text = shared.value(v.toInt());
            else if (type == "str")
                current.text = v;
            else if (!cNumber(v, &current.value)) {
                *error = QStringLiteral("„%1“ in Zeile %2, Spalte %3 ist keine Zahl in C-Schreibweise")
                             .arg(v)
                             .arg(row + 1)
                             .arg(column + 1);
                return false;
            } else {
                current.number = true;
            }
        } else if (x.isStartElement() && x.name() == u"t") {
            // Inline text stands in the cell itself, possibly in several runs, hence the
            // appending.
            current.text += x.readElementText();
        } else if (x.isEndElement() && x.name() == u"c") {
            // The grid grows only as far as needed: if D2 is the first cell, row 0 stays empty and
            // row 1 gets four cells.
            while (m_rows.size() <= row)
                m_rows.push_back({});
            auto& cells = m_rows[row];
            while (cells.size() <= column)
                cells.push_back({});
            cells[column] = current;
        } else if (x.isStartElement() && (x.name() == u"col" || x.name() == u"row")) {
            // Widths and heights are numbers in the C form too.
            for (const char* name : {"width", "ht"}) {
                double size = 0;
                if (x.attributes().hasAttribute(name) && !cNumber(x.attributes().value(name).toString(), &size)) {
                    *error = QStringLiteral("%1=\"%2\" ist keine Zahl in C-Schreibweise")
                                 .arg(QLatin1String(name), x.attributes().value(name).toString());
                    return false;
                }
            }
            if (x.name() == u"row") {
                // A row without cells still counts.
                const int r = x.attributes().value("r").toInt() - 1;
                while (m_rows.size() <= r)
                    m_rows.push_back({});
            }
        } else if (x.isStartElement() && x.name() == u"f") {
            *error = "Zelle mit Formel";
            return false;
        }
    }
    // The loop also ends on malformed XML, so only this check tells a complete sheet from a broken
    // one.
    if (x.hasError()) {
        *error = x.errorString();
        return false;
    }
    return true;
}

// Rows differ in length, so the column is checked against its own row; positions outside the grid
// give an empty cell.
SheetCell XlsxSheet::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size())
        return {};
    return m_rows[row][column];
}

} // namespace velmora::test
