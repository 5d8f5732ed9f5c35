/*
 * Turns the rows of a list's model into a CSV file or an Excel workbook. The constructor settles
 * once, per column, which dataset field is read and what kind of value it holds; cell() then uses
 * that to produce both a typed value and a text for a row. The CSV path joins the texts, while the
 * workbook path writes the values as numbers with a matching number format. Both paths end as one
 * byte array in memory, which write() puts through a save file, so the target changes only at the
 * final commit. Failures travel upward as German messages through the error pointer.
 */
#include "lists/listexport.h"

#include "data/storage.h"
#include "data/values.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <xlsxwriter.h>

namespace velmora {

namespace {

// Efforts shown as text by a calculated field, and the stored duration
// behind each; and the stored durations themselves.
QString effortSourceOf(const QString& field)
{
    // The calculated text and the stored duration both lead to the stored field, so either column
    // exports the same number. The constructor still has to check that the dataset has that field.
    if (field.compare(QLatin1String("AGZeitBez"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("AGesamtZeit"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("AGesamtZeit");
    if (field.compare(QLatin1String("AufwandBez"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("Aufwand"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Aufwand");
    // An empty name tells the constructor that the field is no effort of this sort.
    return {};
}

// The project's total effort is stored as the text "hours:minutes".
bool isEffortText(const QString& field)
{
    return field.compare(QLatin1String("GesamtZeit"), Qt::CaseInsensitive) == 0;
}

// Converts "hours:minutes" to days, the unit the other efforts use, or returns nothing when the
// text has another form.
std::optional<double> parseEffortText(const QString& text)
{
    // Hours may exceed 24, but minutes need two digits up to 59: "36:30" matches, "36:75" and
    // "36:5" do not. The limit of nine digits also keeps the total exact in a double.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{1,9}):([0-5]\d)\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // "36:30" gives 36 * 60 + 30 = 2190 minutes, and 2190 / 1440 is about 1.5208 days.
    const double minutes = m.captured(1).toDouble() * 60.0 + m.captured(2).toDouble();
    return minutes / 1440.0;
}

// The time is added only when the day count carries one: 61 gives "01.03.1900", 61.5 gives
// "01.03.1900 12:00:00".
QString germanDate(double days)
{
    QString text = oledate::toDate(days).toString(QStringLiteral("dd.MM.yyyy"));
    if (oledate::hasTime(days))
        text += QLatin1Char(' ') + oledate::toTime(days).toString(QStringLiteral("HH:mm:ss"));
    return text;
}

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\ and
// no apostrophe at either end.
QByteArray sheetName(const QString& title)
{
    QString name = title;
    static const QRegularExpression forbidden(QStringLiteral(R"([\[\]:*?/\\])"));
    name.replace(forbidden, QStringLiteral("_"));
    // Leading apostrophes go before the cut, so they do not use up any of the 31 characters.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    name = name.left(31);
    // This has to follow the cut, because shortening can leave an apostrophe from the middle of
    // the title at the new end.
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // A title that is empty, blank or made only of apostrophes arrives here with nothing to show,
    // so a fixed name takes its place.
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Liste");
    return name.toUtf8();
}

// Builds the message for a target that could not be written. `error` is the errno value the caller
// saved right after the failing step, or 0 when it has none; `detail` is added only when no
// storage shortage is recognised.
QString writeFailure(const QString& path, const QString& detail, int error)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(path).fileName());
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString unchanged =
        QStringLiteral("Es wurde keine Datei angelegt; eine vorhandene Datei dieses Namens ist unverändert.");
    switch (storageShortage(error, path)) {
    case Shortage::DiskFull:
        // Passing all three strings to one arg() call matters: a "%2" inside a file name is then
        // left alone instead of being taken for a placeholder.
        return QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: Auf dem Laufwerk des Ordners „%2“ ist "
                              "kein Platz mehr. Schaffen Sie dort Platz, oder wählen Sie einen anderen Ordner.\n%3")
            .arg(name, folder, unchanged);
    case Shortage::FileTooLarge:
        return QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: Sie wäre größer, als eine Datei im "
                              "Ordner „%2“ sein darf (eine Grenze für die Dateigröße oder das Dateisystem dort lässt "
                              "das nicht zu). Wählen Sie einen anderen Ordner, oder lassen Sie die Grenze anheben.\n%3")
            .arg(name, folder, unchanged);
    case Shortage::None:
        break;
    }
    QString text = QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden. Prüfen Sie, ob Sie im Ordner "
                                  "„%2“ schreiben dürfen und ob auf dem Datenträger genug Platz ist.\n%3")
                       .arg(name, folder, unchanged);
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral("\n\n(%1)").arg(detail.trimmed());
    return text;
}

} // namespace

// Resolves the requested model columns into export columns. The model is kept by reference and
// must outlive this object. Field indexes are looked up here and not again, so the dataset's
// fields must stay as they are until the export is done.
ListExport::ListExport(const DatasetModel& model, QVector<int> columns, QString title)
    : m_model(model), m_title(std::move(title))
{
    if (columns.isEmpty()) {
        // Counting starts at 1 because model column 0 is not a data column; the range check below
        // drops it even when a caller asks for it.
        for (int c = 1; c < model.columnCount(); ++c)
            columns << c;
    }
    const Dataset& ds = model.dataset();
    // Without an open and fetched dataset each field index stays -1: headers and widths are still
    // exported, but cell() returns empty cells.
    const bool fields = ds.isOpen() && ds.isFetched();
    for (const int c : std::as_const(columns)) {
        // Columns out of range are skipped silently, so positions in m_columns need not match
        // positions in the list passed in.
        if (c < 1 || c >= model.columnCount())
            continue;
        const GridColumn& gc = model.columns().at(c);
        Column col;
        col.header = gc.header;
        col.width = gc.width;
        col.field = fields ? ds.fieldIndex(gc.field) : -1;
        if (gc.progress) {
            col.kind = Kind::Percent;
            // The bar column has a blank caption in the list; a sheet needs words.
            if (col.header.trimmed().isEmpty())
                col.header = QStringLiteral("Erledigt %");
        } else if (col.field >= 0) {
            // Efforts are recognised by name before the calculated-field test, since their display
            // text may come from a calculated field that would otherwise go out as plain text. If
            // the dataset lacks the stored duration, the later tests decide.
            const QString source = effortSourceOf(gc.field);
            if (!source.isEmpty() && ds.hasField(source)) {
                col.kind = Kind::Effort;
                col.source = ds.fieldIndex(source);
            } else if (isEffortText(gc.field)) {
                // The source stays -1 here, which makes cell() parse the displayed text instead of
                // reading a duration.
                col.kind = Kind::Effort;
            } else if (!ds.isCalcField(col.field)) {
                // Only stored fields are judged by type; a calculated field that got this far
                // keeps the default kind, Text.
                switch (ds.fieldType(col.field)) {
                case FieldType::AutoNumber:
                case FieldType::Integer:
                    col.kind = Kind::Integer;
                    break;
                case FieldType::Currency:
                    col.kind = Kind::Amount;
                    break;
                case FieldType::DateTime:
                    switch (ds.displayFormat(col.field)) {
                    case Dataset::DisplayFormat::Duration:
                        col.kind = Kind::Effort;
                        // The field is its own source: cell() reads the stored value as a number
                        // of days.
                        col.source = col.field;
                        break;
                    case Dataset::DisplayFormat::HourMinute:
                        col.kind = Kind::TimeOfDay;
                        break;
                    default:
                        col.kind = Kind::Date;
                        break;
                    }
                    break;
                default:
                    col.kind = Kind::Text;
                    break;
                }
            }
        }
        m_columns << col;
    }
}

// Only the part after the last dot counts, in any letter case: "a.b.CSV" is a CSV file. On false,
// `*format` is left untouched.
bool ListExport::formatFor(const QString& path, Format* format)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        *format = Format::Xlsx;
    else if (suffix == QLatin1String("csv"))
        *format = Format::Csv;
    else
        return false;
    return true;
}

QString ListExport::proposedFileName(const QString& listName, const QDate& date, Format format)
{
    return QStringLiteral("%1 %2.%3")
        .arg(listName, date.toString(Qt::ISODate),
             format == Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
}

// `column` is a position in m_columns, not a model column, while `row` is passed to the dataset
// unchanged. The kind returned can differ from the column's kind, so writers must go by the cell's
// own.
ListExport::Cell ListExport::cell(int row, int column) const
{
    const Column& col = m_columns.at(column);
    Cell out;
    out.kind = col.kind;
    if (col.field < 0)
        return out;
    const Dataset& ds = m_model.dataset();
    // What the list shows decides whether there is anything at all; the
    // bar of an empty percentage shows 0 %.
    const QString shown = col.kind == Kind::Percent ? QStringLiteral("0") : ds.displayText(row, col.field);
    // Leaving here keeps blank fields blank. The conversions below would turn a missing value into
    // 0 and export it as a real number or date.
    if (shown.isEmpty())
        return out;
    switch (col.kind) {
    case Kind::Text:
        out.text = shown;
        out.value = shown;
        break;
    case Kind::Percent:
    case Kind::Integer: {
        const int n = ds.value(row, col.field).toInt();
        out.value = n;
        out.text = QString::number(n);
        break;
    }
    case Kind::Amount: {
        // The text comes from the stored units, digit for digit, with every
        // decimal place the list shows: a double would round 2,675 to 2,67.
        const Currency amount = ds.value(row, col.field).value<Currency>();
        // The double is meant for the workbook cell only; the CSV text on the next line is made
        // from the units directly and does not pass through it.
        out.value = static_cast<double>(amount.units) / static_cast<double>(Currency::kScale);
        out.text = amount.toEditText();
        break;
    }
    case Kind::Date: {
        const double days = ds.value(row, col.field).toDouble();
        out.value = days;
        out.text = germanDate(days);
        break;
    }
    case Kind::TimeOfDay: {
        // A time of day is the fraction of a day, whatever date it carries.
        const double raw = ds.value(row, col.field).toDouble();
        // For example 46000.75 leaves 0.75, which is 18:00. The text stops at minutes, while the
        // value keeps any seconds.
        const double days = raw - std::floor(raw);
        out.value = days;
        out.text = oledate::toTime(days).toString(QStringLiteral("HH:mm"));
        break;
    }
    case Kind::Effort: {
        if (col.source >= 0) {
            // The duration is read from its stored field, not from the displayed text, so nothing
            // depends on how the list words it.
            const double days = ds.value(row, col.source).toDouble();
            out.value = days;
            out.text = showtime(days);
        } else if (const auto days = parseEffortText(shown)) {
            out.value = *days;
            out.text = showtime(*days);
        } else {
            // A total typed by hand that is no "hours:minutes" stays text.
            out.kind = Kind::Text;
            // Only this cell becomes Text; the column remains an effort. The changed kind makes
            // csvField() apply its formula guard and writeXlsx() write a string.
            out.value = shown;
            out.text = shown;
        }
        break;
    }
    }
    return out;
}

QString ListExport::csvField(const QString& text, Kind kind)
{
    QString field = text;
    bool quote = false;
    // Text that opens like a formula would be run by the spreadsheet; the
    // apostrophe keeps it text. Numbers, dates and efforts are ours and
    // never start so, except a negative amount, which must stay a number.
    if (kind == Kind::Text && !field.isEmpty()) {
        const QChar first = field.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r')) {
            // The text =A1 becomes '=A1 and is then put in quotes. An amount such as -5,00 has
            // another kind and passes unchanged.
            field.prepend(QLatin1Char('\''));
            quote = true;
        }
    }
    // These characters would otherwise end the cell or the line too early, or be read as the start
    // of a quoted cell.
    if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n')) ||
        field.contains(QLatin1Char('\r')))
        quote = true;
    if (!quote)
        return field;
    // Inner quotes are doubled before the outer pair is added, otherwise the enclosing quotes
    // would be doubled too: a "b" becomes "a ""b""".
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QByteArray ListExport::csv() const
{
    QString text;
    const QLatin1String separator(";");
    const QLatin1String lineEnd("\r\n");
    QStringList fields;
    // Captions are handled as Text, so a header that opens like a formula gets the same guard as a
    // cell.
    for (const Column& c : m_columns)
        fields << csvField(c.header, Kind::Text);
    text += fields.join(separator) + lineEnd;
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) {
        fields.clear();
        for (int c = 0; c < m_columns.size(); ++c) {
            const Cell x = cell(r, c);
            fields << csvField(x.text, x.kind);
        }
        text += fields.join(separator) + lineEnd;
    }
    QByteArray bytes("\xEF\xBB\xBF"); // byte-order mark: spreadsheets then read UTF-8
    bytes += text.toUtf8();
    return bytes;
}

// Builds the workbook in the file named `scratch`, which the caller creates and removes. Once the
// book exists, control must reach workbook_close(), because that call both writes the file and
// frees the book; cell errors are therefore noted and reported after it.
bool ListExport::writeXlsx(const QString& scratch, QString* error) const
{
    // An Excel sheet holds 1,048,576 rows, the header among them.
    if (rowCount() >= 1048576) {
        *error = QStringLiteral("Die Liste hat mehr Zeilen, als ein Excel-Blatt fassen kann (1.048.575 und die "
                                "Überschrift). Als CSV-Datei lässt sich die Liste vollständig exportieren.\nEs wurde "
                                "keine Datei angelegt.");
        return false;
    }
    const QByteArray file = QFile::encodeName(scratch);
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row, so cells must be written in ascending
    // row order: the header first, then the data rows from top to bottom.
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book) {
        *error = QStringLiteral("Die Arbeitsmappe konnte nicht angelegt werden.");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(m_title).constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // The formats belong to the workbook and are freed with it, so they must not be used after the
    // close.
    auto numberFormat = [book](const char* code) {
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, code);
        return f;
    };
    lxw_format* date = numberFormat("dd.mm.yyyy");
    lxw_format* dateTime = numberFormat("dd.mm.yyyy hh:mm:ss");
    lxw_format* timeOfDay = numberFormat("hh:mm");
    // The brackets let hours run past a day: 1.5208 days shows as 36:30, where plain "h:mm" would
    // show 12:30.
    lxw_format* effort = numberFormat("[h]:mm");
    // Two decimal places, up to four where the amount has them, as the list shows it.
    lxw_format* amount = numberFormat("#,##0.00##");
    lxw_format* integer = numberFormat("0");

    lxw_error failed = LXW_NO_ERROR;
    int failedRow = 0, failedColumn = 0;
    // Keeps the first error and its place; later ones are ignored, so the message points to the
    // cell where the trouble began. Rows and columns count from 0 here, with the header as row 0.
    auto check = [&](lxw_error result, int row, int column) {
        if (result != LXW_NO_ERROR && failed == LXW_NO_ERROR) {
            failed = result;
            failedRow = row;
            failedColumn = column;
        }
    };
    if (!sheet) {
        failed = LXW_ERROR_PARAMETER_VALIDATION;
    } else {
        // A width of 64 pixels gives (64 - 5) / 7, about 8.4 characters. Below 33 pixels the
        // minimum of 4 applies, so narrow columns stay readable.
        for (int c = 0; c < m_columns.size(); ++c) {
            // List widths are pixels; a sheet counts characters of about 7 pixels.
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::max(4.0, (m_columns[c].width - 5) / 7.0), nullptr);
            check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), m_columns[c].header.toUtf8().constData(),
                                         bold),
                  0, c);
        }
        // Keeps the header row in view while the data scrolls.
        worksheet_freeze_panes(sheet, 1, 0);
        const int rows = rowCount();
        // A failure, even one in the header, stops the loop before the next row, since the
        // workbook will be given up anyway.
        for (int r = 0; r < rows && failed == LXW_NO_ERROR; ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (int c = 0; c < m_columns.size(); ++c) {
                const Cell x = cell(r, c);
                // Nothing is written for an empty cell; writing its invalid value would put a 0 in
                // the sheet.
                if (x.empty())
                    continue;
                const auto col = static_cast<lxw_col_t>(c);
                lxw_format* format = nullptr;
                // Spreadsheets count days from 1 January 1900 as day 1 and hold
                // a 29 February 1900 that never was: from 1 March 1900 on their
                // count is ours, before it one less. A date before 1900 they
                // cannot hold at all; it goes out as the text the list shows.
                double number = x.value.toDouble();
                // Day 2 is 1 January 1900, the first date a sheet can hold, and goes out as 1. Day
                // 60, 28 February, goes out as 59, and day 61, 1 March, stays 61. Anything below 2
                // is written as text.
                const bool text = x.kind == Kind::Text || (x.kind == Kind::Date && number < 2);
                if (x.kind == Kind::Date && number < 61)
                    number -= 1;
                if (text) {
                    // A string cell is text to every spreadsheet: never a formula.
                    check(worksheet_write_string(sheet, row, col, x.text.toUtf8().constData(), nullptr), r + 1, c);
                    continue;
                }
                switch (x.kind) {
                case Kind::Text:
                    break;
                case Kind::Integer:
                case Kind::Percent:
                    format = integer;
                    break;
                case Kind::Amount:
                    format = amount;
                    break;
                case Kind::Date:
                    // The unshifted value is tested, so a date carrying a time shows it and a
                    // plain date does not get a row of zeros.
                    format = oledate::hasTime(x.value.toDouble()) ? dateTime : date;
                    break;
                case Kind::TimeOfDay:
                    format = timeOfDay;
                    break;
                case Kind::Effort:
                    format = effort;
                    break;
                }
                check(worksheet_write_number(sheet, row, col, number, format), r + 1, c);
            }
        }
    }
    // The file is assembled during the close, so a full disk may show only there. errno is cleared
    // first because successful calls do not reset it, and an old value could be mistaken for the
    // cause.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeError = errno; // before anything else can change it
    // Cell errors are reported ahead of a close error because they came first. This one has its
    // own message, as the user can switch to CSV. Adding 1 turns the row into the number Excel
    // displays, with the header as row 1.
    if (failed == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
        *error = QStringLiteral("Der Text in Zeile %1, Spalte „%2“ ist länger, als eine Excel-Zelle fassen kann "
                                "(32.767 Zeichen). Als CSV-Datei lässt sich die Liste vollständig exportieren.\n"
                                "Es wurde keine Datei angelegt.")
                     .arg(failedRow + 1)
                     .arg(m_columns.value(failedColumn).header);
        return false;
    }
    if (failed != LXW_NO_ERROR) {
        *error = QStringLiteral("Die Arbeitsmappe konnte nicht erstellt werden (Zeile %1, Spalte %2: %3).\n"
                                "Es wurde keine Datei angelegt.")
                     .arg(failedRow + 1)
                     .arg(failedColumn + 1)
                     .arg(QString::fromUtf8(lxw_strerror(failed)));
        return false;
    }
    if (closed != LXW_NO_ERROR) {
        const QString temp = QDir::toNativeSeparators(QFileInfo(scratch).absolutePath());
        // The shortage is looked up for the scratch file, because at this point the temporary
        // folder is what ran short, not the folder the user chose.
        switch (storageShortage(closeError, scratch)) {
        case Shortage::FileTooLarge:
            *error = QStringLiteral("Die Arbeitsmappe wäre größer, als eine Datei hier sein darf: eine Grenze für "
                                    "die Dateigröße lässt sie nicht zu.\nEs wurde keine Datei angelegt.");
            break;
        case Shortage::DiskFull:
            *error = QStringLiteral("Im Ordner für temporäre Dateien „%1“, in dem die Arbeitsmappe zusammengestellt "
                                    "wird, ist kein Platz mehr. Schaffen Sie dort Platz und versuchen Sie es dann "
                                    "noch einmal.\nEs wurde keine Datei angelegt.")
                         .arg(temp);
            break;
        case Shortage::None:
            *error = QStringLiteral("Die Arbeitsmappe konnte im Ordner für temporäre Dateien „%1“ nicht "
                                    "zusammengestellt werden.\nEs wurde keine Datei angelegt.\n\n(%2)")
                         .arg(temp, QString::fromUtf8(lxw_strerror(closed)));
            break;
        }
        return false;
    }
    return true;
}

// Produces all bytes first and touches the target only afterwards. `error` must point to a string,
// as each failure path writes to it; on success it is left alone.
bool ListExport::write(const QString& path, Format format, QString* error) const
{
    QString detail;
    QByteArray bytes;
    if (format == Format::Csv) {
        bytes = csv();
    } else {
        // The library writes to a file name; it writes to a scratch file,
        // and the target gets the finished workbook below like any file.
        QTemporaryFile scratch(QDir::temp().filePath(QStringLiteral("velmora-export-XXXXXX.xlsx")));
        // Opening is what creates the file and gives it its unique name, so it has to come before
        // fileName() is used.
        if (!scratch.open()) {
            *error = QStringLiteral("Im Ordner für temporäre Dateien „%1“ kann keine Datei angelegt werden, um die "
                                    "Arbeitsmappe zusammenzustellen.\nEs wurde keine Datei angelegt.\n\n(%2)")
                         .arg(QDir::toNativeSeparators(QDir::tempPath()), scratch.errorString());
            return false;
        }
        // Closing releases the handle but keeps the file, so the library can open it by name. The
        // file is removed when `scratch` goes out of scope at the end of this block.
        scratch.close();
        if (!writeXlsx(scratch.fileName(), &detail)) {
            *error = detail;
            return false;
        }
        QFile done(scratch.fileName());
        if (!done.open(QIODevice::ReadOnly)) {
            *error = writeFailure(path, done.errorString(), 0);
            return false;
        }
        // The workbook has to be in memory before the block ends, because the scratch file
        // disappears with it.
        bytes = done.readAll();
    }
    // Unbuffered: a disk that fills up shows in the count written here. A
    // buffered save file may report a flush that stopped short as success.
    QSaveFile target(path);
    errno = 0;
    bool written = target.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    int systemError = errno; // of the step that failed, before anything else can change it
    if (written) {
        errno = 0;
        // A short count and the -1 of a failed write both differ from the size, so either one
        // counts as failure.
        written = target.write(bytes) == bytes.size();
        systemError = errno;
    }
    if (written) {
        errno = 0;
        // Up to here the data sits in a temporary file; the commit puts it in the target's place
        // and can itself fail, so its result counts as well.
        written = target.commit();
        systemError = errno;
    }
    if (!written) {
        *error = writeFailure(path, target.errorString(), systemError);
        // Discards the temporary file and leaves an existing target alone. It comes after the
        // message is built, which needs the error text of the failed step.
        target.cancelWriting();
        return false;
    }
    return true;
}

} // namespace velmora
