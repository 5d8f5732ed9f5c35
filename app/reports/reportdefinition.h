#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>

namespace velmora {

// A report that cannot be made: a report file that cannot be read or says
// something the engine does not understand (the message names the file and
// the line), or an output that cannot be written.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

    // "Fehler in der Reportdatei „FILE“, Zeile LINE:" and what is wrong.
    static ReportError inFile(const QString& file, int line, const QString& what);

private:
    QString m_message;
};

// The text styles a report can use.
enum class ReportStyle { Normal, Bold, Small, Title, Heading };

// One line of a page header, page footer, group band or summary: up to
// three texts (left, centred, right), a horizontal rule, empty space, two
// lines to sign on with their captions (left and right) under them, or the
// office's logo (`spaceMm` high, placed by `align`).
struct ReportLine {
    enum class Kind { Text, Rule, Space, Signature, Logo };
    Kind kind = Kind::Text;
    QString left, center, right; // Mustache templates
    ReportStyle style = ReportStyle::Normal;
    double spaceMm = 0;
    Qt::Alignment align = Qt::AlignRight;
    int lineNo = 0;
};

// A column of a table report: its header, its share of the width and the template of its cells.
struct ReportColumn {
    QString caption;
    QString text;
    double width = 10; // share of the page width
    bool fit = false;  // as wide as its widest cell instead
    Qt::Alignment align = Qt::AlignLeft;
    int lineNo = 0;
};

// An entry of a record sheet: a heading, a labelled field, or a long text
// under its label across the whole width.
struct ReportField {
    enum class Kind { Heading, Field, Memo };
    Kind kind = Kind::Field;
    QString label;
    QString text;
    int lineNo = 0;
};

// A total over the rows a report prints.
struct ReportSum {
    enum class Format { Duration, Currency, Number };
    QString name;  // the variable the templates use
    QString field; // the connection's field
    Format format = Format::Number;
    int lineNo = 0;
};

// A group of a table: the rows with one value of `field` printed together,
// under a header and over a footer that may show totals of the group.
struct ReportGroup {
    QString field;
    QVector<ReportLine> header;
    QVector<ReportLine> footer;
    QVector<ReportSum> sums;
    int lineNo = 0;
};

// One named report of the report project: a banded layout over one data
// connection. A table prints every row of the connection under a column
// header repeated on every page; a record sheet prints the connection's
// current row as labelled fields.
struct ReportDefinition {
    enum class Body { Table, Form };
    enum class Rows { All, Current };

    QString name;
    QString title;
    QString file;     // the report file it comes from, for messages
    QString fileName; // template of the name a PDF file is proposed under
    int fileNameLineNo = 0;
    QString connection;
    int connectionLineNo = 0;
    Rows rows = Rows::All;
    bool landscape = false;
    double fontSize = 9;
    Body body = Body::Table;
    QVector<ReportLine> pageHeader;
    QVector<ReportLine> pageFooter;
    QVector<ReportLine> summary;
    QVector<ReportColumn> columns;
    QVector<ReportField> fields;
    QVector<ReportSum> sums;
    QVector<ReportGroup> groups; // outermost first
    int lineNo = 0;

    // A fault of this report at a line of its file.
    ReportError fault(int line, const QString& what) const { return ReportError::inFile(file, line, what); }
};

// The report project: the reports of one file, found by name.
struct ReportProjectFile {
    QString path;
    QVector<ReportDefinition> reports;

    const ReportDefinition* find(const QString& name) const;

    // Reads and checks a whole file; throws ReportError naming the
    // file and the line of the first fault. The file must be UTF-8.
    static ReportProjectFile load(const QString& path);
    static ReportProjectFile parse(const QString& text, const QString& path);
};

} // namespace velmora
