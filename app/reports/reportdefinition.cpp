/*
 * Turns the text of a report file into checked ReportDefinition structs, or throws a ReportError
 * that names the file and the line of the first fault. load() decodes the bytes line by line and
 * hands the joined text to parse(), which runs a Parser over it once. There nextLine() cuts one
 * line into m_tokens, and the parse methods call each other block by block, reading on until the
 * "end" of their own block. They share m_tokens and m_lineNo, so whatever is needed of a line has
 * to be copied before nextLine() is called again.
 */
#include "reports/reportdefinition.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <kainjow/mustache.hpp>

namespace velmora {

namespace {

// One word of a line: a bare word, a quoted text, or key=value.
struct Token {
    QString key; // empty for a plain word or text
    QString value;
    // Lets tokenize() accept an empty quoted text while it refuses a lone "=", since both come
    // with an empty key and an empty value.
    bool quoted = false;
};

// A Parser serves for one run(): m_next moves only forward, so a second run would find no lines
// left. A fault ends the run by exception, so a half-built report never reaches the caller.
class Parser {
public:
    Parser(const QString& text, const QString& path) : m_path(path) { m_lines = text.split(QLatin1Char('\n')); }

    ReportProjectFile run()
    {
        ReportProjectFile file;
        file.path = m_path;
        bool sawHeader = false;
        while (nextLine()) {
            // The first line with words on it has to be the header. Blank lines and lines with
            // only a comment may stand above it, because nextLine() skips them.
            if (!sawHeader) {
                if (m_tokens.size() != 2 || word(0) != QLatin1String("velmora-reports") ||
                    word(1) != QLatin1String("1"))
                    fail(QStringLiteral("Die Datei beginnt nicht mit „velmora-reports 1“."));
                sawHeader = true;
                continue;
            }
            if (word(0) != QLatin1String("report") || m_tokens.size() != 2)
                fail(QStringLiteral("Erwartet wird „report NAME“."));
            ReportDefinition report = parseReport();
            // Names are compared with regard to case, so "Liste" and "liste" are two reports. The
            // fault is pinned to the report's first line, since m_lineNo has by now moved on to
            // its "end".
            for (const ReportDefinition& other : file.reports) {
                if (other.name == report.name)
                    fail(
                        QStringLiteral("Den Report „%1“ gibt es schon in Zeile %2.").arg(report.name).arg(other.lineNo),
                        report.lineNo);
            }
            file.reports.push_back(std::move(report));
        }
        if (!sawHeader)
            fail(QStringLiteral("Die Datei enthält keine Reports."), 1);
        return file;
    }

private:
    // Entered with m_tokens still holding the "report NAME" line. The entries may come in any
    // order; a repeated "title" or "page-header" replaces the earlier one, while "sum" and "group"
    // add up in file order. Checks that need the whole report wait until its "end" has been read.
    ReportDefinition parseReport()
    {
        ReportDefinition r;
        r.name = m_tokens[1].value;
        r.file = m_path;
        r.lineNo = m_lineNo;
        bool hasBody = false;
        while (true) {
            if (!nextLine())
                fail(QStringLiteral("Dem Report „%1“ fehlt das abschließende „end“.").arg(r.name), r.lineNo);
            // A copy, not a reference: parseLines() gets it as the band's name for its messages
            // and refills m_tokens while it reads.
            const QString kw = word(0);
            if (kw == QLatin1String("end")) {
                expectCount(1);
                break;
            }
            if (kw == QLatin1String("title")) {
                expectCount(2);
                r.title = m_tokens[1].value;
            } else if (kw == QLatin1String("file-name")) {
                expectCount(2);
                r.fileName = templ(m_tokens[1].value);
                r.fileNameLineNo = m_lineNo;
            } else if (kw == QLatin1String("data")) {
                expectCount(2);
                r.connection = m_tokens[1].value;
                // Whether a connection of this name exists is known only when the report is
                // rendered, so the line is kept for the fault that ReportProject::render() raises
                // then.
                r.connectionLineNo = m_lineNo;
            } else if (kw == QLatin1String("rows")) {
                expectCount(2);
                r.rows = choice<ReportDefinition::Rows>(
                    1, {{"all", ReportDefinition::Rows::All}, {"current", ReportDefinition::Rows::Current}});
            } else if (kw == QLatin1String("orientation")) {
                expectCount(2);
                r.landscape = choice<bool>(1, {{"portrait", false}, {"landscape", true}});
            } else if (kw == QLatin1String("font")) {
                expectCount(2);
                r.fontSize = number(m_tokens[1].value, 5, 20);
            } else if (kw == QLatin1String("sum")) {
                r.sums.push_back(parseSum());
            } else if (kw == QLatin1String("group")) {
                expectCount(2);
                r.groups.push_back(parseGroup());
            } else if (kw == QLatin1String("page-header")) {
                expectCount(1);
                r.pageHeader = parseLines(kw);
            } else if (kw == QLatin1String("page-footer")) {
                expectCount(1);
                r.pageFooter = parseLines(kw);
            } else if (kw == QLatin1String("summary")) {
                expectCount(1);
                r.summary = parseLines(kw);
            } else if (kw == QLatin1String("table") || kw == QLatin1String("form")) {
                expectCount(1);
                // Table and form share this flag, so a second body of either kind is refused and
                // not merged into the first.
                if (hasBody)
                    fail(QStringLiteral("Ein Report hat nur einen Bereich „table“ oder „form“."));
                hasBody = true;
                if (kw == QLatin1String("table")) {
                    r.body = ReportDefinition::Body::Table;
                    r.columns = parseColumns();
                } else {
                    r.body = ReportDefinition::Body::Form;
                    r.fields = parseFields();
                }
            } else {
                fail(QStringLiteral("Unbekanntes Schlüsselwort „%1“.").arg(kw));
            }
        }
        // An empty name, as in `data ""`, counts as a missing connection too.
        if (r.connection.isEmpty())
            fail(QStringLiteral("Dem Report „%1“ fehlt die Datenverbindung („data“).").arg(r.name), r.lineNo);
        if (!hasBody)
            fail(QStringLiteral("Dem Report „%1“ fehlt der Bereich „table“ oder „form“.").arg(r.name), r.lineNo);
        // Can be checked only after the loop, because a "group" may stand above the "form" that
        // rules it out.
        if (!r.groups.isEmpty() && r.body != ReportDefinition::Body::Table)
            fail(QStringLiteral("Gruppen („group“) gibt es nur in Reports mit dem Bereich „table“."),
                 r.groups.first().lineNo);
        return r;
    }

    // Reads no further lines: "sum NAME FIELD FORMAT" is four tokens counting the keyword, for
    // instance `sum Total Hours duration`. Reports and groups both take their sums through here.
    ReportSum parseSum()
    {
        expectCount(4);
        ReportSum s;
        s.name = m_tokens[1].value;
        s.field = m_tokens[2].value;
        s.format = choice<ReportSum::Format>(3, {{"duration", ReportSum::Format::Duration},
                                                 {"currency", ReportSum::Format::Currency},
                                                 {"number", ReportSum::Format::Number}});
        s.lineNo = m_lineNo;
        return s;
    }

    // Reads from the line after "group FIELD" to the group's own "end". The "end" of a header or
    // footer never shows up in this loop, because parseLines() has consumed it.
    ReportGroup parseGroup()
    {
        ReportGroup g;
        g.field = m_tokens[1].value;
        g.lineNo = m_lineNo;
        while (true) {
            if (!nextLine())
                fail(QStringLiteral("Dem Bereich „group“ fehlt das abschließende „end“."), g.lineNo);
            const QString kw = word(0);
            if (kw == QLatin1String("end")) {
                expectCount(1);
                return g;
            }
            if (kw == QLatin1String("sum")) {
                g.sums.push_back(parseSum());
            } else if (kw == QLatin1String("header")) {
                expectCount(1);
                g.header = parseLines(kw);
            } else if (kw == QLatin1String("footer")) {
                expectCount(1);
                g.footer = parseLines(kw);
            } else {
                fail(QStringLiteral("Im Bereich „group“ erwartet: „sum“, „header“, „footer“ oder „end“."));
            }
        }
    }

    // Reads a band's lines up to its "end"; `band` serves the messages alone. A band without lines
    // is allowed and gives an empty list.
    QVector<ReportLine> parseLines(const QString& band)
    {
        QVector<ReportLine> lines;
        const int start = m_lineNo;
        while (true) {
            if (!nextLine())
                fail(QStringLiteral("Dem Bereich „%1“ fehlt das abschließende „end“.").arg(band), start);
            const QString kw = word(0);
            if (kw == QLatin1String("end")) {
                expectCount(1);
                return lines;
            }
            ReportLine line;
            line.lineNo = m_lineNo;
            if (kw == QLatin1String("rule")) {
                expectCount(1);
                line.kind = ReportLine::Kind::Rule;
            } else if (kw == QLatin1String("space")) {
                expectCount(2);
                line.kind = ReportLine::Kind::Space;
                line.spaceMm = number(m_tokens[1].value, 0, 100);
            } else if (kw == QLatin1String("signature")) {
                // An attribute that is left out comes back from the hash as an empty string, so a
                // missing side becomes an empty template.
                const QHash<QString, QString> a = attributes({QStringLiteral("left"), QStringLiteral("right")});
                line.kind = ReportLine::Kind::Signature;
                line.left = templ(a.value(QStringLiteral("left")));
                line.right = templ(a.value(QStringLiteral("right")));
            } else if (kw == QLatin1String("logo")) {
                const QHash<QString, QString> a = attributes({QStringLiteral("height"), QStringLiteral("align")});
                line.kind = ReportLine::Kind::Logo;
                // spaceMm has two uses: the gap of a "space" line, and here the height of the
                // logo, which is 15 mm unless given and has to lie between 5 and 60.
                line.spaceMm = number(a.value(QStringLiteral("height"), QStringLiteral("15")), 5, 60);
                line.align = choice<Qt::Alignment>(
                    a.value(QStringLiteral("align"), QStringLiteral("right")),
                    {{"left", Qt::AlignLeft}, {"right", Qt::AlignRight}, {"center", Qt::AlignHCenter}});
            } else if (kw == QLatin1String("line")) {
                const QHash<QString, QString> a = attributes({QStringLiteral("left"), QStringLiteral("center"),
                                                              QStringLiteral("right"), QStringLiteral("style")});
                line.left = templ(a.value(QStringLiteral("left")));
                line.center = templ(a.value(QStringLiteral("center")));
                line.right = templ(a.value(QStringLiteral("right")));
                line.style = style(a.value(QStringLiteral("style"), QStringLiteral("normal")));
            } else {
                fail(
                    QStringLiteral("Im Bereich „%1“ erwartet: „line“, „rule“, „space“, „signature“, „logo“ oder „end“.")
                        .arg(band));
            }
            lines.push_back(line);
        }
    }

    // Unlike a band or a form, a table needs at least one entry. An empty one is reported at its
    // "end" line, other faults at the line they occur on.
    QVector<ReportColumn> parseColumns()
    {
        QVector<ReportColumn> columns;
        const int start = m_lineNo;
        while (true) {
            if (!nextLine())
                fail(QStringLiteral("Dem Bereich „table“ fehlt das abschließende „end“."), start);
            const QString kw = word(0);
            if (kw == QLatin1String("end")) {
                expectCount(1);
                if (columns.isEmpty())
                    fail(QStringLiteral("Der Bereich „table“ hat keine Spalten."));
                return columns;
            }
            if (kw != QLatin1String("column"))
                fail(QStringLiteral("Im Bereich „table“ erwartet: „column“ oder „end“."));
            const QHash<QString, QString> a = attributes(
                {QStringLiteral("caption"), QStringLiteral("text"), QStringLiteral("width"), QStringLiteral("align")});
            ReportColumn c;
            c.lineNo = m_lineNo;
            c.caption = a.value(QStringLiteral("caption"));
            c.text = templ(a.value(QStringLiteral("text")));
            const QString width = a.value(QStringLiteral("width"), QStringLiteral("10"));
            // `width=fit` leaves c.width at the struct's default of 10. A number such as
            // `width=25` is a share and has to lie between 1 and 1000.
            c.fit = width == QLatin1String("fit");
            if (!c.fit)
                c.width = number(width, 1, 1000);
            c.align = choice<Qt::Alignment>(
                a.value(QStringLiteral("align"), QStringLiteral("left")),
                {{"left", Qt::AlignLeft}, {"right", Qt::AlignRight}, {"center", Qt::AlignHCenter}});
            columns.push_back(c);
        }
    }

    // Keeps headings, fields and memos in file order; a form without entries passes. Labels and
    // headings are taken as plain text, and only `text` is checked as a template.
    QVector<ReportField> parseFields()
    {
        QVector<ReportField> fields;
        const int start = m_lineNo;
        while (true) {
            if (!nextLine())
                fail(QStringLiteral("Dem Bereich „form“ fehlt das abschließende „end“."), start);
            const QString kw = word(0);
            if (kw == QLatin1String("end")) {
                expectCount(1);
                return fields;
            }
            ReportField f;
            f.lineNo = m_lineNo;
            if (kw == QLatin1String("heading")) {
                expectCount(2);
                f.kind = ReportField::Kind::Heading;
                f.label = m_tokens[1].value;
            } else if (kw == QLatin1String("field") || kw == QLatin1String("memo")) {
                const QHash<QString, QString> a = attributes({QStringLiteral("label"), QStringLiteral("text")});
                f.kind = kw == QLatin1String("field") ? ReportField::Kind::Field : ReportField::Kind::Memo;
                f.label = a.value(QStringLiteral("label"));
                f.text = templ(a.value(QStringLiteral("text")));
            } else {
                fail(QStringLiteral("Im Bereich „form“ erwartet: „heading“, „field“, „memo“ oder „end“."));
            }
            fields.push_back(f);
        }
    }

    // --- lines and tokens

    // Moves to the next line that says something; false at the end of the file.
    bool nextLine()
    {
        while (m_next < m_lines.size()) {
            m_lineNo = static_cast<int>(m_next) + 1;
            QString line = m_lines[m_next++];
            // With Windows line ends, the split at the line feed leaves the carriage return on the
            // line.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            tokenize(line);
            if (!m_tokens.isEmpty())
                return true;
        }
        return false;
    }

    // Replaces m_tokens with the tokens of one line. `line left="A b" style=bold # x` becomes
    // three: the word `line`, the key left with the text `A b`, and the key style with `bold`; the
    // rest is a comment.
    void tokenize(const QString& line)
    {
        m_tokens.clear();
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n) {
            while (i < n && line[i].isSpace())
                ++i;
            // A "#" opens a comment only where a token would begin. Inside a word or a value, as
            // in `a#b`, it is an ordinary character.
            if (i >= n || line[i] == QLatin1Char('#'))
                return;
            Token t;
            if (line[i] != QLatin1Char('"')) {
                const qsizetype start = i;
                while (i < n && !line[i].isSpace() && line[i] != QLatin1Char('=') && line[i] != QLatin1Char('"'))
                    ++i;
                t.value = line.mid(start, i - start);
                if (i < n && line[i] == QLatin1Char('=')) {
                    t.key = t.value;
                    t.value.clear();
                    ++i;
                    if (i < n && line[i] == QLatin1Char('"')) {
                        t.value = quoted(line, i);
                        t.quoted = true;
                    } else {
                        // An unquoted value runs to the next space, so it may itself hold "=" or a
                        // quote: `a=b=c` gives the key a and the value `b=c`.
                        const qsizetype vs = i;
                        while (i < n && !line[i].isSpace())
                            ++i;
                        t.value = line.mid(vs, i - vs);
                    }
                } else if (i < n && line[i] == QLatin1Char('"')) {
                    fail(QStringLiteral("Vor einem Text in Anführungszeichen fehlt ein Leerzeichen oder „=“."));
                }
            } else {
                t.value = quoted(line, i);
                t.quoted = true;
            }
            // Reached by a "=" with neither a name before it nor a value after it. An empty quoted
            // text passes, and so does `key=`, which stands for an empty value.
            if (t.key.isEmpty() && !t.quoted && t.value.isEmpty())
                fail(QStringLiteral("Unerwartetes Zeichen."));
            m_tokens.push_back(t);
        }
    }

    // A text in double quotes starting at line[i]; \" \\ and \n inside it.
    QString quoted(const QString& line, qsizetype& i)
    {
        QString out;
        // `i` is the caller's position: it comes in on the opening quote and goes out just past
        // the closing one, where tokenize() carries on.
        ++i;
        while (i < line.size()) {
            const QChar c = line[i++];
            if (c == QLatin1Char('"')) {
                if (i < line.size() && !line[i].isSpace())
                    fail(QStringLiteral("Nach dem schließenden Anführungszeichen fehlt ein Leerzeichen."));
                return out;
            }
            // A backslash as the last character of the line has nothing to escape and is kept as
            // it is; the loop then ends and the text is reported as not closed.
            if (c == QLatin1Char('\\') && i < line.size()) {
                const QChar e = line[i++];
                if (e == QLatin1Char('n'))
                    out += QLatin1Char('\n');
                else if (e == QLatin1Char('"') || e == QLatin1Char('\\'))
                    out += e;
                else
                    fail(QStringLiteral("Unbekannte Folge „\\%1“ in einem Text.").arg(e));
                continue;
            }
            out += c;
        }
        fail(QStringLiteral("Ein Text in Anführungszeichen wird nicht geschlossen."));
    }

    // A key=value token gives an empty string, so `table=1` never passes for the keyword "table".
    // Token 0 exists whenever nextLine() has returned true.
    QString word(int i) const
    {
        return i < m_tokens.size() && m_tokens[i].key.isEmpty() ? m_tokens[i].value : QString();
    }

    // `n` counts the keyword too, which is why the message speaks of n - 1: a "sum" needs 4 tokens
    // and is said to expect 3. As key=value tokens are refused as well, callers may read
    // m_tokens[i].value directly afterwards.
    void expectCount(int n)
    {
        if (m_tokens.size() != n)
            fail(QStringLiteral("„%1“ erwartet %2.")
                     .arg(m_tokens[0].value, n == 1   ? QStringLiteral("keine weiteren Angaben")
                                             : n == 2 ? QStringLiteral("genau eine Angabe")
                                                      : QStringLiteral("%1 Angaben").arg(n - 1)));
        for (int i = 1; i < n; ++i) {
            if (!m_tokens[i].key.isEmpty())
                fail(QStringLiteral("„%1=“ ist hier nicht erlaubt.").arg(m_tokens[i].key));
        }
    }

    // The key=value pairs after the keyword; only the allowed keys, each once.
    QHash<QString, QString> attributes(const QStringList& allowed)
    {
        // A missing key is no fault here: the caller supplies the default when it looks the key up
        // with value().
        QHash<QString, QString> a;
        for (int i = 1; i < m_tokens.size(); ++i) {
            const Token& t = m_tokens[i];
            if (t.key.isEmpty())
                fail(QStringLiteral("Erwartet wird NAME=WERT, gefunden „%1“.").arg(t.value));
            if (!allowed.contains(t.key))
                fail(QStringLiteral("„%1“ kennt die Angabe „%2“ nicht (möglich: %3).")
                         .arg(m_tokens[0].value, t.key, allowed.join(QStringLiteral(", "))));
            if (a.contains(t.key))
                fail(QStringLiteral("Die Angabe „%1“ steht doppelt.").arg(t.key));
            a.insert(t.key, t.value);
        }
        return a;
    }

    // Takes the value from a token of the current line. The token has to exist, so expectCount()
    // comes before it.
    template <typename T> T choice(int token, std::initializer_list<std::pair<const char*, T>> options)
    {
        return choice<T>(m_tokens[token].value, options);
    }

    // Compares with regard to case and returns what is paired with the equal name. When the loop
    // runs out, `names` holds all the options for the message.
    template <typename T> T choice(const QString& value, std::initializer_list<std::pair<const char*, T>> options)
    {
        QStringList names;
        for (const auto& [name, v] : options) {
            if (value == QLatin1String(name))
                return v;
            names << QString::fromLatin1(name);
        }
        fail(QStringLiteral("„%1“ ist nicht erlaubt (möglich: %2).").arg(value, names.join(QStringLiteral(", "))));
    }

    ReportStyle style(const QString& value)
    {
        return choice<ReportStyle>(value, {{"normal", ReportStyle::Normal},
                                           {"bold", ReportStyle::Bold},
                                           {"small", ReportStyle::Small},
                                           {"title", ReportStyle::Title},
                                           {"heading", ReportStyle::Heading}});
    }

    double number(const QString& value, double min, double max)
    {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("„%1“ ist keine Zahl von %2 bis %3.").arg(value).arg(min).arg(max));
        return v;
    }

    // A Mustache template, checked here so that a fault names its line.
    QString templ(const QString& text)
    {
        // Compiled for the check alone; the definition keeps the plain text.
        kainjow::mustache::mustache m(text.toStdString());
        if (!m.is_valid())
            fail(QStringLiteral("Fehler in der Vorlage „%1“: %2").arg(text, templateFault(m.error_message())));
        return text;
    }

    // The template library's own (English) account of a fault, said in German.
    static QString templateFault(const std::string& message)
    {
        // These patterns rest on the library's exact wording and drop its position, as our message
        // names the line already. `Unclosed section "x" at 5` is told with {{#x}} and {{/x}}, both
        // filled by one arg() call. Wording that fits no case still ends in the general sentence
        // below.
        static const QRegularExpression section(QStringLiteral(R"re(^Unclosed section "(.*)" at \d+$)re"));
        static const QRegularExpression unopened(QStringLiteral(R"re(^Unopened section "(.*)" at \d+$)re"));
        const QString m = QString::fromStdString(message);
        if (const QRegularExpressionMatch s = section.match(m); s.hasMatch())
            return QStringLiteral("Der Abschnitt „{{#%1}}“ wird nicht mit „{{/%1}}“ geschlossen.").arg(s.captured(1));
        if (const QRegularExpressionMatch s = unopened.match(m); s.hasMatch())
            return QStringLiteral("„{{/%1}}“ schließt einen Abschnitt, der nicht mit „{{#%1}}“ begonnen wurde.")
                .arg(s.captured(1));
        if (m.startsWith(QLatin1String("Unclosed tag")))
            return QStringLiteral("Ein „{{“ wird nicht mit „}}“ geschlossen.");
        if (m.startsWith(QLatin1String("Invalid set delimiter")))
            return QStringLiteral("Die Angabe neuer Klammerzeichen („{{=… …=}}“) ist ungültig.");
        return QStringLiteral("Die Vorlage ist fehlerhaft.");
    }

    // Without `line` the fault is put on the line read last. [[noreturn]] is what lets quoted()
    // and choice() end in this call without returning a value.
    [[noreturn]] void fail(const QString& what, int line = -1) const
    {
        throw ReportError::inFile(m_path, line < 0 ? m_lineNo : line, what);
    }

    QString m_path;
    QStringList m_lines;
    // Runs one ahead of the line held in m_tokens: after a successful nextLine() it equals
    // m_lineNo.
    qsizetype m_next = 0;
    int m_lineNo = 0;
    QVector<Token> m_tokens;
};

} // namespace

// Parser::fail() and ReportDefinition::fault() both come through here, so faults found while
// reading and while rendering look alike.
ReportError ReportError::inFile(const QString& file, int line, const QString& what)
{
    return ReportError(QStringLiteral("Fehler in der Reportdatei „%1“, Zeile %2:\n%3")
                           .arg(QDir::toNativeSeparators(file))
                           .arg(line)
                           .arg(what));
}

// Compares with regard to case and gives null for an unknown name. The pointer goes into
// `reports`, so it holds only while this object lives and that vector is left unchanged.
const ReportDefinition* ReportProjectFile::find(const QString& name) const
{
    for (const ReportDefinition& r : reports) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

// `path` is not opened here; it is stored in the result and named in faults.
ReportProjectFile ReportProjectFile::parse(const QString& text, const QString& path)
{
    return Parser(text, path).run();
}

ReportProjectFile ReportProjectFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("Die Reportdatei „%1“ kann nicht gelesen werden:\n%2").arg(path, file.errorString()));
    // readAll() cannot report a failure and may return just part of the file, so the error state
    // is asked afterwards.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ReportError(
            QStringLiteral("Die Reportdatei „%1“ kann nicht gelesen werden:\n%2").arg(path, file.errorString()));
    // A file that is not UTF-8 text (one saved as Latin-1, say) would print
    // garbled captions: the first line that is not is named.
    QString text;
    // Enough for the whole text, since UTF-8 never takes fewer bytes than UTF-16 takes units.
    text.reserve(bytes.size());
    int lineNo = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        ++lineNo;
        // The bytes can be split before decoding because no multi-byte UTF-8 sequence contains a
        // line feed. Being stateless, the decoder reports a sequence cut off at the end of the
        // line as an error and does not wait for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in the conversion to QString, so hasError() has an answer only
        // after this line.
        const QString decoded = utf8(line);
        if (utf8.hasError())
            throw ReportError::inFile(path, lineNo,
                                      QStringLiteral("Die Zeile ist kein UTF-8-Text. Die Reportdatei muss in UTF-8 "
                                                     "gespeichert sein (sie ist es wohl in einer anderen Kodierung "
                                                     "wie ISO-8859-1)."));
        // Puts back the line feeds that split() took out, so the parser counts the same line
        // numbers as this loop.
        if (lineNo > 1)
            text += QLatin1Char('\n');
        text += decoded;
    }
    return parse(text, path);
}

} // namespace velmora
