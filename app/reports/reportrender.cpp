#include "reports/reportrender.h"

#include "data/values.h"
#include "reports/reportconnection.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <kainjow/mustache.hpp>
#include <numeric>
#include <unordered_map>

namespace velmora {

namespace {

using Data = kainjow::mustache::data;
using Template = kainjow::mustache::mustache;

// Stand for the page number and the page count until the pages are known.
const QChar kPageMark(0xE000);
const QChar kPagesMark(0xE001);

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a template sees: the sections it is inside, then the fields of the
// connection's row (read only when a template names them), then the
// parameters and the report's own values. Names are matched without regard
// to case, as fields are everywhere else.
class RowContext : public kainjow::mustache::basic_context<std::string> {
public:
    RowContext(const ReportConnection& connection, const QStringList& fieldNames) : m_connection(connection)
    {
        for (int i = 0; i < fieldNames.size(); ++i)
            m_fields.emplace(lower(fieldNames[i].toStdString()), i);
        m_values.resize(static_cast<size_t>(fieldNames.size()));
        m_have.assign(static_cast<size_t>(fieldNames.size()), 0);
    }

    void setGlobal(const QString& name, const QString& value)
    {
        m_globals[lower(name.toStdString())] = value.isEmpty() ? Data(false) : Data(value.toStdString());
    }

    void setRow(int row)
    {
        m_row = row;
        std::fill(m_have.begin(), m_have.end(), 0);
    }

    void push(const Data* data) override { m_stack.insert(m_stack.begin(), data); }
    void pop() override { m_stack.erase(m_stack.begin()); }

    const Data* get(const std::string& name) const override
    {
        if (name == ".")
            return m_stack.empty() ? nullptr : m_stack.front();
        for (const Data* d : m_stack) {
            if (const Data* v = d->get(name))
                return v;
        }
        // "Name?" asks whether a value is set: neither empty nor zero.
        if (name.size() > 1 && name.back() == '?') {
            const Data* v = get(name.substr(0, name.size() - 1));
            const bool set = v && v->is_string() && v->string_value() != "0";
            return set ? &m_true : &m_false;
        }
        const std::string key = lower(name);
        if (m_row >= 0) {
            const auto f = m_fields.find(key);
            if (f != m_fields.end()) {
                const auto i = static_cast<size_t>(f->second);
                if (!m_have[i]) {
                    const QString text = m_connection.text(m_row, f->second);
                    m_values[i] = text.isEmpty() ? Data(false) : Data(text.toStdString());
                    m_have[i] = 1;
                }
                return &m_values[i];
            }
        }
        const auto g = m_globals.find(key);
        return g == m_globals.end() ? nullptr : &g->second;
    }

    const Data* get_partial(const std::string&) const override { return nullptr; }

private:
    const ReportConnection& m_connection;
    std::unordered_map<std::string, int> m_fields;
    std::unordered_map<std::string, Data> m_globals;
    mutable std::vector<Data> m_values;
    mutable std::vector<char> m_have;
    std::vector<const Data*> m_stack;
    const Data m_true{true};
    const Data m_false{false};
    int m_row = -1;
};

// A template compiled once and filled for every row; plain text skips the engine.
class CompiledText {
public:
    CompiledText(const QString& text, int lineNo, const ReportDefinition& report)
        : m_plain(!text.contains(QLatin1String("{{"))), m_text(text), m_lineNo(lineNo), m_report(report)
    {
        // A template that is one value and nothing else is read directly.
        static const QRegularExpression single(QStringLiteral(R"(^\{\{\s*([A-Za-z0-9_]+)\s*\}\}$)"));
        if (const QRegularExpressionMatch m = single.match(text); m.hasMatch())
            m_single = m.captured(1).toStdString();
        if (!m_plain) {
            m_template = std::make_unique<Template>(text.toStdString());
            // The output is printed text, not HTML.
            m_template->set_custom_escape([](const std::string& s) { return s; });
        }
    }

    QString render(RowContext& context) const
    {
        if (m_plain)
            return m_text;
        if (!m_single.empty()) {
            const Data* v = context.get(m_single);
            return v && v->is_string() ? QString::fromStdString(v->string_value()) : QString();
        }
        const std::string out = m_template->render(context);
        if (!m_template->is_valid())
            throw m_report.fault(m_lineNo,
                                 QStringLiteral("Die Vorlage „%1“ kann nicht ausgefüllt werden.").arg(m_text));
        return QString::fromStdString(out);
    }

private:
    bool m_plain;
    std::string m_single; // the name, when the template is one value alone
    QString m_text;
    int m_lineNo;
    const ReportDefinition& m_report;
    std::unique_ptr<Template> m_template;
};

// Every name a template asks for must be known: a field of the connection
// or a value of the report. A misspelt field would otherwise print nothing
// without a word.
void checkNames(const QString& text, int lineNo, const ReportDefinition& report, const QString& connection,
                const QSet<QString>& known)
{
    static const QRegularExpression tag(QStringLiteral(R"(\{\{\s*([#^/&{]?)\s*([^}]*?)\s*\}?\}\})"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(2);
        if (name.isEmpty() || name == QLatin1String(".") || name.startsWith(QLatin1Char('!')) ||
            name.startsWith(QLatin1Char('=')) || name.startsWith(QLatin1Char('>')))
            continue;
        if (name.endsWith(QLatin1Char('?')))
            name.chop(1);
        if (!known.contains(name.toLower()))
            throw report.fault(lineNo, QStringLiteral("Das Feld „%1“ gibt es nicht: Weder die Datenverbindung „%2“ "
                                                      "noch der Report kennt einen Wert dieses Namens "
                                                      "(ein Schreibfehler?).")
                                           .arg(name, connection));
    }
}

QVector<RenderedLine> renderLines(const QVector<ReportLine>& lines, RowContext& context, const ReportDefinition& report)
{
    QVector<RenderedLine> out;
    for (const ReportLine& line : lines) {
        RenderedLine r;
        r.kind = line.kind;
        r.style = line.style;
        r.spaceMm = line.spaceMm;
        r.align = line.align;
        if (line.kind == ReportLine::Kind::Signature) {
            r.left = CompiledText(line.left, line.lineNo, report).render(context);
            r.right = CompiledText(line.right, line.lineNo, report).render(context);
        }
        if (line.kind == ReportLine::Kind::Text) {
            r.left = CompiledText(line.left, line.lineNo, report).render(context);
            r.center = CompiledText(line.center, line.lineNo, report).render(context);
            r.right = CompiledText(line.right, line.lineNo, report).render(context);
            // A line whose texts all came out empty is left out: optional lines
            // are written as Mustache sections.
            if (r.left.trimmed().isEmpty() && r.center.trimmed().isEmpty() && r.right.trimmed().isEmpty())
                continue;
        }
        out.push_back(r);
    }
    return out;
}

QString sumText(const ReportSum& sum, double total, qint64 units)
{
    switch (sum.format) {
    case ReportSum::Format::Duration:
        return showtime(total);
    case ReportSum::Format::Currency:
        return Currency{units}.toString();
    case ReportSum::Format::Number:
        break;
    }
    return QLocale().toString(total, 'f', total == std::floor(total) ? 0 : 2);
}

} // namespace

ReportContent renderContent(const ReportDefinition& definition, ReportConnection& connection,
                            const QHash<QString, QString>& parameters, const QDateTime& printed, const QImage& logo)
{
    ReportContent content;
    content.definition = definition;
    content.logo = logo;
    connection.beginRun();
    const QStringList names = connection.fieldNames();
    RowContext context(connection, names);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        context.setGlobal(it.key(), it.value());
    context.setGlobal(QStringLiteral("Titel"), definition.title);
    context.setGlobal(QStringLiteral("Report"), definition.name);
    context.setGlobal(QStringLiteral("Datum"), printed.date().toString(shortDateFormat()));
    context.setGlobal(QStringLiteral("Uhrzeit"), printed.time().toString(QStringLiteral("HH:mm")));
    context.setGlobal(QStringLiteral("Seite"), QString(kPageMark));
    context.setGlobal(QStringLiteral("Seiten"), QString(kPagesMark));
    context.setGlobal(QStringLiteral("Gleichnamig"), QString());

    QVector<int> rows;
    if (definition.rows == ReportDefinition::Rows::All) {
        const int n = connection.rowCount();
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows << i;
    } else if (connection.currentRow() >= 0) {
        rows << connection.currentRow();
    }
    context.setGlobal(QStringLiteral("Anzahl"), QLocale().toString(rows.size()));

    // Every name the templates use is known, or the report is not made
    // (a connection whose dataset is closed has no fields to compare with).
    const QStringList builtIn = {QStringLiteral("Titel"),   QStringLiteral("Report"),     QStringLiteral("Datum"),
                                 QStringLiteral("Uhrzeit"), QStringLiteral("Anzahl"),     QStringLiteral("Seite"),
                                 QStringLiteral("Seiten"),  QStringLiteral("Gleichnamig")};
    if (connection.dataset().isOpen()) {
        QSet<QString> known;
        for (const QStringList& list : {names, builtIn, QStringList(parameters.keys())}) {
            for (const QString& n : list)
                known.insert(n.toLower());
        }
        for (const ReportSum& sum : definition.sums)
            known.insert(sum.name.toLower());
        for (const ReportGroup& g : definition.groups) {
            for (const ReportSum& sum : g.sums)
                known.insert(sum.name.toLower());
        }
        const QString c = connection.name();
        for (const ReportGroup& g : definition.groups) {
            for (const auto* band : {&g.header, &g.footer}) {
                for (const ReportLine& l : *band) {
                    for (const QString* t : {&l.left, &l.center, &l.right})
                        checkNames(*t, l.lineNo, definition, c, known);
                }
            }
        }
        for (const ReportColumn& col : definition.columns)
            checkNames(col.text, col.lineNo, definition, c, known);
        for (const ReportField& f : definition.fields)
            checkNames(f.text, f.lineNo, definition, c, known);
        for (const auto* band : {&definition.pageHeader, &definition.pageFooter, &definition.summary}) {
            for (const ReportLine& l : *band) {
                for (const QString* t : {&l.left, &l.center, &l.right})
                    checkNames(*t, l.lineNo, definition, c, known);
            }
        }
        checkNames(definition.fileName, definition.fileNameLineNo, definition, c, known);
    }

    // The body's templates, compiled once.
    std::vector<std::unique_ptr<CompiledText>> body;
    if (definition.body == ReportDefinition::Body::Table) {
        for (const ReportColumn& c : definition.columns)
            body.push_back(std::make_unique<CompiledText>(c.text, c.lineNo, definition));
    } else {
        for (const ReportField& f : definition.fields)
            body.push_back(std::make_unique<CompiledText>(f.text, f.lineNo, definition));
    }

    // Totals, read as numbers from the same rows.
    auto sumField = [&](const ReportSum& sum) {
        const int field = connection.fieldIndex(sum.field);
        if (field < 0)
            throw definition.fault(sum.lineNo, QStringLiteral("Der Report „%1“ summiert das Feld „%2“, das die "
                                                              "Datenverbindung „%3“ nicht hat.")
                                                   .arg(definition.name, sum.field, connection.name()));
        return field;
    };
    auto total = [&](const ReportSum& sum, int field, qsizetype from, qsizetype to) {
        double t = 0;
        qint64 units = 0;
        for (qsizetype i = from; i < to; ++i) {
            const double v = connection.number(rows[i], field);
            t += v;
            units += std::llround(v * Currency::kScale);
        }
        return sumText(sum, t, units);
    };
    for (const ReportSum& sum : definition.sums)
        context.setGlobal(sum.name, total(sum, sumField(sum), 0, rows.size()));

    // Groups: the rows gathered by their values, then a header before and a
    // footer after every run of rows with one value.
    if (!definition.groups.isEmpty()) {
        const int levels = static_cast<int>(definition.groups.size());
        QVector<int> groupFields;
        for (const ReportGroup& g : definition.groups) {
            const int field = connection.fieldIndex(g.field);
            if (field < 0)
                throw definition.fault(g.lineNo, QStringLiteral("Der Report „%1“ gruppiert nach dem Feld „%2“, das "
                                                                "die Datenverbindung „%3“ nicht hat.")
                                                     .arg(definition.name, g.field, connection.name()));
            groupFields << field;
            for (const ReportSum& sum : g.sums)
                sumField(sum);
        }
        // Each level's key is its value after those of the outer levels; its
        // rank is the place of the first row with that key.
        using Ranks = std::vector<int>;
        std::vector<Ranks> rank(static_cast<size_t>(rows.size()), Ranks(static_cast<size_t>(levels)));
        QVector<QHash<QString, int>> firstSeen(levels);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QString key;
            for (int l = 0; l < levels; ++l) {
                key += connection.text(rows[i], groupFields[l]) + QChar(0x1F);
                auto it = firstSeen[l].constFind(key);
                if (it == firstSeen[l].constEnd())
                    it = firstSeen[l].insert(key, static_cast<int>(i));
                rank[static_cast<size_t>(i)][static_cast<size_t>(l)] = it.value();
            }
        }
        std::vector<int> order(static_cast<size_t>(rows.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rank[static_cast<size_t>(a)] < rank[static_cast<size_t>(b)]; });
        QVector<int> sorted;
        sorted.reserve(rows.size());
        std::vector<Ranks> sortedRank;
        sortedRank.reserve(rank.size());
        for (int i : order) {
            sorted << rows[i];
            sortedRank.push_back(std::move(rank[static_cast<size_t>(i)]));
        }
        rows = sorted;

        struct Band {
            int at, level;
            bool footer;
            qsizetype from, to;
        };
        std::vector<Band> bands;
        for (int l = 0; l < levels; ++l) {
            const auto lv = static_cast<size_t>(l);
            qsizetype start = 0;
            for (qsizetype i = 1; i <= rows.size(); ++i) {
                if (i < rows.size() &&
                    sortedRank[static_cast<size_t>(i)][lv] == sortedRank[static_cast<size_t>(start)][lv])
                    continue;
                bands.push_back({static_cast<int>(start), l, false, start, i});
                bands.push_back({static_cast<int>(i), l, true, start, i});
                start = i;
            }
        }
        // At one place: footers first, inner before outer; then headers, outer first.
        std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) {
            if (a.at != b.at)
                return a.at < b.at;
            if (a.footer != b.footer)
                return a.footer;
            return a.footer ? a.level > b.level : a.level < b.level;
        });
        // What a band's templates see: the group's totals and count, and the
        // group's first row (header) or last row (footer).
        auto enter = [&](const Band& b) {
            for (const ReportSum& sum : definition.groups[b.level].sums)
                context.setGlobal(sum.name, total(sum, sumField(sum), b.from, b.to));
            context.setGlobal(QStringLiteral("Anzahl"), QLocale().toString(b.to - b.from));
            context.setRow(rows[b.footer ? b.to - 1 : b.from]);
        };
        // Groups of one level whose headings read alike (the left text of
        // the header's first line: two tasks of the same name) are told
        // apart: their bands see {{Gleichnamig}} as "1 von 2", "2 von 2", in
        // the order they print; other groups see it empty.
        QHash<QPair<int, qsizetype>, QString> alike;
        {
            QVector<QHash<QString, QVector<qsizetype>>> byHeading(levels);
            for (const Band& b : bands) {
                const ReportGroup& g = definition.groups[b.level];
                if (b.footer || g.header.isEmpty())
                    continue;
                enter(b);
                for (const RenderedLine& l : renderLines(g.header, context, definition)) {
                    if (l.kind != ReportLine::Kind::Text)
                        continue;
                    if (!l.left.trimmed().isEmpty())
                        byHeading[b.level][l.left.simplified()] << b.from;
                    break;
                }
            }
            for (int l = 0; l < levels; ++l) {
                for (const QVector<qsizetype>& starts : std::as_const(byHeading[l])) {
                    for (qsizetype i = 0; starts.size() > 1 && i < starts.size(); ++i)
                        alike.insert({l, starts[i]}, QStringLiteral("%1 von %2").arg(i + 1).arg(starts.size()));
                }
            }
        }
        for (const Band& b : bands) {
            const ReportGroup& g = definition.groups[b.level];
            const QVector<ReportLine>& lines = b.footer ? g.footer : g.header;
            if (lines.isEmpty())
                continue;
            enter(b);
            context.setGlobal(QStringLiteral("Gleichnamig"), alike.value({b.level, b.from}));
            content.groupBands.push_back(
                {b.at, static_cast<int>(b.to), b.level, b.footer, renderLines(lines, context, definition)});
        }
        context.setGlobal(QStringLiteral("Gleichnamig"), QString());
        context.setGlobal(QStringLiteral("Anzahl"), QLocale().toString(rows.size()));
        // Outside its bands a group's total is that of all rows.
        for (const ReportGroup& g : definition.groups) {
            for (const ReportSum& sum : g.sums)
                context.setGlobal(sum.name, total(sum, sumField(sum), 0, rows.size()));
        }
    }

    content.rows.reserve(rows.size());
    for (int row : rows) {
        context.setRow(row);
        QStringList cells;
        cells.reserve(static_cast<qsizetype>(body.size()));
        for (const auto& t : body)
            cells << t->render(context);
        content.rows.push_back(std::move(cells));
    }

    // Headers, footers and the summary see the row that is current.
    context.setRow(connection.currentRow() < connection.rowCount() ? connection.currentRow() : -1);
    content.pageHeader = renderLines(definition.pageHeader, context, definition);
    content.pageFooter = renderLines(definition.pageFooter, context, definition);
    content.summary = renderLines(definition.summary, context, definition);
    if (!definition.fileName.isEmpty())
        content.fileName =
            CompiledText(definition.fileName, definition.fileNameLineNo, definition).render(context).simplified();
    return content;
}

// ---------------------------------------------------------------- layout

namespace {

enum Font : quint8 { FNormal, FBold, FSmall, FTitle, FHeading, FLabel, FontCount };
enum TextFlag : quint8 { PageNumbers = 1, AlignRightEdge = 2, AlignCenterAt = 4 };

const QColor kInk(0x1A, 0x1A, 0x1A);
const QColor kMuted(0x5A, 0x61, 0x6B);
const QColor kAccent(0x2B, 0x4C, 0x7E);
const QColor kRuleColor(0x9A, 0xA3, 0xAE);
const QColor kHeaderFill(0xE4, 0xEA, 0xF2);
const QColor kZebra(0xF4, 0xF6, 0xF9);

Font fontOf(ReportStyle style)
{
    switch (style) {
    case ReportStyle::Bold:
        return FBold;
    case ReportStyle::Small:
        return FSmall;
    case ReportStyle::Title:
        return FTitle;
    case ReportStyle::Heading:
        return FHeading;
    case ReportStyle::Normal:
        break;
    }
    return FNormal;
}

QString plainText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\t'), QLatin1String("    "));
    return text;
}

// Text widths for one font on one device. Shaping a text exactly is slow
// for tens of thousands of cells; the sum of its characters' advances is
// quick and close, so the exact width is asked only near a limit.
class Measure {
public:
    Measure(const QFont& font, QPaintDevice* device) : m_fm(font, device), m_chars(65536, -1.0f) {}

    const QFontMetricsF& metrics() const { return m_fm; }
    qreal exact(const QString& s) const { return m_fm.horizontalAdvance(s); }

    qreal estimate(const QString& s) const
    {
        qreal w = 0;
        for (const QChar c : s) {
            if (c.isSurrogate())
                return exact(s);
            float& a = m_chars[c.unicode()];
            if (a < 0)
                a = static_cast<float>(m_fm.horizontalAdvance(c));
            w += a;
        }
        return w;
    }

    bool fits(const QString& s, qreal width) const
    {
        const qreal e = estimate(s);
        if (e <= width * 0.97)
            return true;
        if (e > width * 1.1)
            return false;
        return exact(s) <= width;
    }

private:
    QFontMetricsF m_fm;
    mutable std::vector<float> m_chars;
};

// A piece of a text that a line may not break: a word, a word up to a
// hyphen ("Zählerdaten-" of "Zählerdaten-Schnittstelle"), or a number, date,
// time or amount together with the numbers and unit signs that follow it
// ("22.000,00 €", "26.02.2026 14:30", "75 %"). `joiner` is what stands
// between it and the next piece when both end up on one line.
struct Piece {
    QString text;
    QString joiner;
    bool atomic = false; // a number and its kind: never split
};

bool isNumeric(const QString& word)
{
    bool digit = false;
    for (const QChar c : word) {
        if (c.isLetter())
            return false;
        digit = digit || c.isDigit();
    }
    return digit;
}

// "€", "%", "$": a sign that belongs to the number before it.
bool isUnitSign(const QString& word)
{
    if (word.isEmpty() || word.size() > 2)
        return false;
    for (const QChar c : word) {
        if (c.isLetterOrNumber() || c.isSpace())
            return false;
    }
    return true;
}

QVector<Piece> pieces(const QString& paragraph)
{
    QVector<Piece> out;
    const QStringList words = paragraph.split(QLatin1Char(' '));
    for (const QString& word : words) {
        const bool numeric = isNumeric(word);
        if (!out.isEmpty() && out.back().atomic && (numeric || isUnitSign(word))) {
            out.back().text += QLatin1Char(' ') + word;
            continue;
        }
        // Breaks after a hyphen between letters; "2026-03" or "-5" stay whole.
        qsizetype from = 0;
        if (!numeric) {
            for (qsizetype i = 1; i + 1 < word.size(); ++i) {
                if (word[i] == QLatin1Char('-') && word[i - 1].isLetter() && word[i + 1].isLetter()) {
                    out.push_back({word.mid(from, i + 1 - from), QString(), false});
                    from = i + 1;
                }
            }
        }
        out.push_back({word.mid(from), QStringLiteral(" "), numeric});
    }
    return out;
}

// Breaks a text into lines no wider than `width`: after blanks and hyphens,
// never inside a number, date or amount; a word is split only where it alone
// is wider than the width. Nothing is cut off.
QStringList wrapText(const QString& raw, const Measure& fm, qreal width)
{
    // Most cells are one short line.
    if (!raw.contains(QLatin1Char('\n')) && !raw.contains(QLatin1Char('\r')) && !raw.contains(QLatin1Char('\t')) &&
        fm.fits(raw, width))
        return QStringList{raw};
    QStringList lines;
    const QString text = plainText(raw);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (fm.fits(paragraph, width)) {
            lines << paragraph;
            continue;
        }
        QString line;
        QString joiner;
        for (const Piece& piece : pieces(paragraph)) {
            const QString candidate = line.isEmpty() ? piece.text : line + joiner + piece.text;
            joiner = piece.joiner;
            if (fm.fits(candidate, width)) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = piece.text;
            // A word wider than the column is split where it must be; a number
            // stands whole, even a little wider.
            while (!piece.atomic && !fm.fits(line, width) && line.size() > 1) {
                qsizetype fit = 1;
                while (fit < line.size() && fm.fits(line.left(fit + 1), width))
                    ++fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        lines << line;
    }
    return lines;
}

// Shares `available` among parts that want `want` and need at least `least`:
// what they want if it is there, else the least each and the rest by what
// they lack; if not even the least is there, the least scaled down.
QVector<qreal> share(qreal available, const QVector<qreal>& least, const QVector<qreal>& want)
{
    qreal leastSum = 0, wantSum = 0;
    for (int i = 0; i < least.size(); ++i) {
        leastSum += least[i];
        wantSum += want[i];
    }
    QVector<qreal> out(least.size());
    for (int i = 0; i < least.size(); ++i) {
        if (wantSum <= available)
            out[i] = want[i];
        else if (leastSum <= available)
            out[i] =
                least[i] + (want[i] - least[i]) * (available - leastSum) / std::max<qreal>(wantSum - leastSum, 1e-9);
        else
            out[i] = least[i] * std::max<qreal>(available, 0) / leastSum;
    }
    return out;
}

} // namespace

class LayoutBuilder {
public:
    LayoutBuilder(ReportLayout& out, const ReportContent& content, QPaintDevice& device, const QSizeF& size,
                  const ReportLayout::Progress& progress)
        : m_out(out), m_content(content), m_def(content.definition), m_size(size), m_progress(progress)
    {
        m_out.m_pages.clear();
        m_out.m_logo = content.logo;
        m_out.m_pageSize = size;
        m_out.m_dpi = device.logicalDpiY();
        const double base = m_def.fontSize;
        QFont normal(QStringLiteral("DejaVu Sans"));
        normal.setStyleHint(QFont::SansSerif);
        normal.setPointSizeF(base);
        QFont bold = normal;
        bold.setBold(true);
        QFont small = normal;
        small.setPointSizeF(base * 0.85);
        QFont title = normal;
        title.setPointSizeF(base * 1.75);
        title.setBold(true);
        QFont heading = normal;
        heading.setPointSizeF(base * 1.15);
        heading.setBold(true);
        m_out.m_fonts = {normal, bold, small, title, heading, normal};
        // In the device's own pixels, so that measuring and drawing agree.
        for (QFont& f : m_out.m_fonts)
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pointSizeF() * m_out.m_dpi / 72.0))));
        for (const QFont& f : m_out.m_fonts)
            m_metrics.push_back(std::make_unique<Measure>(f, &device));
    }

    bool run()
    {
        m_header = band(m_content.pageHeader, 3);
        m_footer = band(m_content.pageFooter, 1);
        m_summary = band(m_content.summary, 3);
        // A header printed again on the page its group goes on to says so
        // after the first text of its first line: "Aufgabe: Entwurf (Fortsetzung)".
        m_continuedLines.reserve(static_cast<size_t>(m_content.groupBands.size()));
        for (const RenderedGroupBand& g : m_content.groupBands) {
            m_groupBands << band(g.lines, 3);
            QVector<RenderedLine> lines = g.footer ? QVector<RenderedLine>() : g.lines;
            for (RenderedLine& l : lines) {
                if (l.kind != ReportLine::Kind::Text)
                    continue;
                QString& first = !l.left.isEmpty() ? l.left : !l.center.isEmpty() ? l.center : l.right;
                first += QStringLiteral(" (Fortsetzung)");
                break;
            }
            m_continuedLines.push_back(std::move(lines));
        }
        for (const QVector<RenderedLine>& lines : m_continuedLines)
            m_continued.push_back(band(lines, 3));
        m_headerHeight = linesHeight(m_header);
        m_footerHeight = linesHeight(m_footer);
        m_top = m_headerHeight + (m_headerHeight > 0 ? mm(4) : 0);
        m_bottom = m_size.height() - m_footerHeight - (m_footerHeight > 0 ? mm(3) : 0);
        if (m_bottom - m_top < mm(30)) // a paper too small for the header and footer: use it all
            m_top = 0, m_bottom = m_size.height();

        if (m_def.body == ReportDefinition::Body::Table)
            prepareColumns();
        if (!newPage())
            return false;
        const bool ok = m_def.body == ReportDefinition::Body::Table ? table() : form();
        if (!ok)
            return false;
        if (!summary())
            return false;
        return finishPage();
    }

private:
    qreal mm(double v) const { return v * m_out.m_dpi / 25.4; }
    const Measure& fm(int font) const { return *m_metrics[static_cast<size_t>(font)]; }
    qreal lineHeight(int font) const { return fm(font).metrics().lineSpacing(); }
    ReportLayout::Page& page() { return m_out.m_pages.back(); }

    void text(qreal x, qreal top, const QString& s, int font, const QColor& color, quint8 flags = 0)
    {
        if (s.isEmpty())
            return;
        page().texts.push_back(
            {QPointF(x, top + fm(font).metrics().ascent()), s, static_cast<quint8>(font), flags, color});
    }

    void rule(qreal y, qreal x1, qreal x2, qreal width, const QColor& color)
    {
        page().rules.push_back({QLineF(x1, y, x2, y), width, color});
    }

    // --- pages

    bool newPage()
    {
        if (!m_out.m_pages.empty() && !finishPage())
            return false;
        m_out.m_pages.emplace_back();
        placeLines(m_header, 0);
        placeLines(m_footer, m_size.height() - m_footerHeight);
        m_y = m_top;
        if (m_def.body == ReportDefinition::Body::Table && !m_inSummary)
            columnHeader();
        return true;
    }

    bool finishPage() { return !m_progress || m_progress(static_cast<int>(m_out.m_pages.size())); }

    // A header, footer or summary line laid out: its left, centred and
    // right texts, each broken into the lines of the width it gets.
    struct BandLine {
        const RenderedLine* line = nullptr;
        QStringList parts[3];
        qreal height = 0;
        QSizeF logo; // the logo's size on the page
    };

    // Lays out lines across the page. Texts that do not fit side by side
    // share the width and wrap, up to `maxLines` lines, the last elided
    // ("…") when even those are not enough: nothing runs off the page or
    // over another text.
    QVector<BandLine> band(const QVector<RenderedLine>& lines, int maxLines) const
    {
        QVector<BandLine> out;
        const qreal page = m_size.width();
        const qreal gap = mm(4);
        for (const RenderedLine& l : lines) {
            BandLine b;
            b.line = &l;
            if (l.kind == ReportLine::Kind::Logo) {
                // Scaled to the height asked for, never wider than half the
                // page, never distorted; no logo, no line.
                if (m_content.logo.isNull())
                    continue;
                const QSizeF box(page / 2, mm(l.spaceMm));
                const QSizeF size = QSizeF(m_content.logo.size()).scaled(box, Qt::KeepAspectRatio);
                b.height = size.height() + mm(1.5);
                b.logo = size;
                out << b;
                continue;
            }
            if (l.kind == ReportLine::Kind::Signature) {
                b.height = mm(14) + lineHeight(FSmall);
                out << b;
                continue;
            }
            if (l.kind != ReportLine::Kind::Text) {
                b.height = l.kind == ReportLine::Kind::Rule ? mm(1.6) : mm(l.spaceMm);
                out << b;
                continue;
            }
            const Measure& m = fm(fontOf(l.style));
            const QString texts[3] = {plainText(l.left).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                      plainText(l.center).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                      plainText(l.right).replace(QLatin1Char('\n'), QLatin1Char(' '))};
            qreal w[3];
            for (int i = 0; i < 3; ++i) {
                // Page numbers are measured as if four digits long.
                QString measured = texts[i];
                measured.replace(kPageMark, QStringLiteral("8888")).replace(kPagesMark, QStringLiteral("8888"));
                w[i] = texts[i].isEmpty() ? 0 : m.exact(measured);
            }
            qreal width[3] = {page, page, page};
            if (!texts[1].isEmpty()) {
                // A centred text keeps the middle; left and right the sides.
                const qreal side = page / 2 - w[1] / 2 - gap;
                if ((!texts[0].isEmpty() && w[0] > side) || (!texts[2].isEmpty() && w[2] > side)) {
                    const qreal third = (page - 2 * gap) / 3;
                    width[0] = width[2] = third;
                    width[1] = texts[0].isEmpty() && texts[2].isEmpty() ? page : third;
                }
            } else if (!texts[0].isEmpty() && !texts[2].isEmpty() && w[0] + gap + w[2] > page) {
                // The shorter keeps its width up to half the page, the other wraps.
                const qreal half = (page - gap) / 2;
                const int shorter = w[0] <= w[2] ? 0 : 2;
                const int longer = 2 - shorter;
                width[shorter] = std::min(w[shorter], half);
                width[longer] = page - gap - width[shorter];
            }
            int count = 1;
            for (int i = 0; i < 3; ++i) {
                if (texts[i].isEmpty())
                    continue;
                QStringList wrapped = wrapText(texts[i], m, width[i]);
                if (wrapped.size() > maxLines) {
                    const QString last = wrapped.mid(maxLines - 1).join(QLatin1Char(' '));
                    wrapped = wrapped.mid(0, maxLines - 1);
                    wrapped << m.metrics().elidedText(last, Qt::ElideRight, width[i]);
                }
                b.parts[i] = wrapped;
                count = std::max(count, static_cast<int>(wrapped.size()));
            }
            b.height = count * lineHeight(fontOf(l.style));
            out << b;
        }
        return out;
    }

    static qreal linesHeight(const QVector<BandLine>& lines)
    {
        qreal h = 0;
        for (const BandLine& l : lines)
            h += l.height;
        return h;
    }

    void placeLines(const QVector<BandLine>& lines, qreal y)
    {
        const qreal width = m_size.width();
        for (const BandLine& b : lines) {
            const RenderedLine& l = *b.line;
            if (l.kind == ReportLine::Kind::Rule) {
                rule(y + b.height / 2, 0, width, mm(0.25), kRuleColor);
            } else if (l.kind == ReportLine::Kind::Logo) {
                const qreal x = (l.align & Qt::AlignLeft)      ? 0
                                : (l.align & Qt::AlignHCenter) ? (width - b.logo.width()) / 2
                                                               : width - b.logo.width();
                page().images.push_back(QRectF(QPointF(x, y), b.logo));
            } else if (l.kind == ReportLine::Kind::Signature) {
                // Two lines to sign on, their captions under them.
                const qreal lineY = y + mm(12);
                const qreal w = width * 0.42;
                rule(lineY, 0, w, mm(0.3), kInk);
                rule(lineY, width - w, width, mm(0.3), kInk);
                text(0, lineY + mm(1), l.left, FSmall, kMuted);
                text(width - w, lineY + mm(1), l.right, FSmall, kMuted);
            } else if (l.kind == ReportLine::Kind::Text) {
                const int font = fontOf(l.style);
                const QColor color = l.style == ReportStyle::Title || l.style == ReportStyle::Heading ? kAccent
                                     : l.style == ReportStyle::Small                                  ? kMuted
                                                                                                      : kInk;
                const qreal x[3] = {0, width / 2, width};
                const quint8 align[3] = {0, AlignCenterAt, AlignRightEdge};
                for (int i = 0; i < 3; ++i) {
                    qreal top = y;
                    for (const QString& part : b.parts[i]) {
                        const bool marks = part.contains(kPageMark) || part.contains(kPagesMark);
                        text(x[i], top, part, font, color, static_cast<quint8>(align[i] | (marks ? PageNumbers : 0)));
                        top += lineHeight(font);
                    }
                }
            }
            y += b.height;
        }
    }

    // --- tables

    void prepareColumns()
    {
        m_pad = mm(1.2);
        const qreal page = m_size.width();
        const int n = static_cast<int>(m_def.columns.size());
        // For each column: the width of its widest cell line and caption
        // (natural), and of its widest piece no line may break (least). A
        // column that fits its content and whose cells cannot break at all
        // (numbers, dates, amounts, single words) is a fixed column; the
        // others are text columns and wrap.
        QVector<qreal> least(n, 0), natural(n, 0);
        QVector<bool> fixed(n, false);
        const qreal room = 2 * m_pad + 1;
        for (int c = 0; c < n; ++c) {
            const ReportColumn& col = m_def.columns[c];
            qreal widest = 0, widestPiece = 0;
            bool breaks = false;
            for (const QStringList& cells : m_content.rows) {
                if (c >= cells.size())
                    continue;
                const QString& cell = cells[c];
                // A single word (a number, a date, an amount) is its own widest piece.
                if (!cell.contains(QLatin1Char(' ')) && !cell.contains(QLatin1Char('-')) &&
                    !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')) &&
                    !cell.contains(QLatin1Char('\t'))) {
                    const qreal w = fm(FNormal).estimate(cell);
                    widest = std::max(widest, w);
                    widestPiece = std::max(widestPiece, w);
                    continue;
                }
                for (const QString& line : plainText(cell).split(QLatin1Char('\n'))) {
                    widest = std::max(widest, fm(FNormal).estimate(line));
                    // A blank before or after a date ("26.02.2026 " without its
                    // time) leaves it one piece.
                    int words = 0;
                    for (const Piece& p : pieces(line)) {
                        words += p.text.isEmpty() ? 0 : 1;
                        widestPiece = std::max(widestPiece, fm(FNormal).estimate(p.text));
                    }
                    breaks = breaks || words > 1;
                }
            }
            qreal caption = 0;
            for (const Piece& p : pieces(col.caption))
                caption = std::max(caption, fm(FBold).exact(p.text));
            fixed[c] = col.fit && !breaks;
            // A little room for what the estimate leaves out; no piece takes
            // more than two fifths of the page (it is split instead).
            const qreal cap = page * 0.4;
            least[c] = std::min(std::max(fixed[c] ? widest : widestPiece, caption) * 1.03 + room, cap);
            natural[c] = std::min(std::max(widest, fm(FBold).exact(col.caption)) * 1.03 + room, cap);
            natural[c] = std::max(natural[c], least[c]);
        }
        qreal textLeast = 0, fixedNatural = 0;
        for (int c = 0; c < n; ++c)
            (fixed[c] ? fixedNatural : textLeast) += fixed[c] ? natural[c] : least[c];
        const bool wholeCaptions = fixedNatural + textLeast <= page;
        m_colW = QVector<qreal>(n, 0);

        // Fixed columns first: their natural width, or with their captions
        // wrapped at blanks when even that leaves the text columns too little.
        QVector<int> fixedCols, fitText, weighted;
        for (int c = 0; c < n; ++c)
            (fixed[c] ? fixedCols : m_def.columns[c].fit ? fitText : weighted) << c;
        {
            QVector<qreal> l, w;
            for (int c : fixedCols) {
                l << least[c];
                w << (wholeCaptions ? natural[c] : least[c]);
            }
            const QVector<qreal> got = share(std::max<qreal>(page - textLeast, 0), l, w);
            for (int i = 0; i < fixedCols.size(); ++i)
                m_colW[fixedCols[i]] = got[i];
        }
        qreal rest = page;
        for (int c : fixedCols)
            rest -= m_colW[c];
        qreal weightedLeast = 0;
        for (int c : weighted)
            weightedLeast += least[c];
        // The widths of the text columns when those that fit their content
        // (names, states) get `t` of the way from their widest word to
        // their natural width, as far as the columns with a share keep their
        // widest words; these divide the rest by their weights, and one that
        // would get less than its widest word gets that, the others less.
        auto widths = [&](qreal t) {
            QVector<qreal> out = m_colW;
            qreal left = rest;
            QVector<qreal> l, w;
            for (int c : fitText) {
                l << least[c];
                w << least[c] + t * (natural[c] - least[c]);
            }
            const QVector<qreal> got = share(std::max<qreal>(rest - weightedLeast, 0), l, w);
            for (int i = 0; i < fitText.size(); ++i) {
                out[fitText[i]] = got[i];
                left -= got[i];
            }
            QVector<int> open = weighted;
            while (!open.isEmpty()) {
                double sum = 0;
                for (int c : open)
                    sum += m_def.columns[c].width;
                QVector<int> below;
                for (int c : open) {
                    if (left * m_def.columns[c].width / sum < least[c])
                        below << c;
                }
                qreal belowLeast = 0;
                for (int c : below)
                    belowLeast += least[c];
                if (below.isEmpty() || below.size() == open.size() || belowLeast > left) {
                    for (int c : open)
                        out[c] = std::max<qreal>(left, 0) * m_def.columns[c].width / sum;
                    break;
                }
                for (int c : below) {
                    out[c] = least[c];
                    left -= least[c];
                    open.removeOne(c);
                }
            }
            return out;
        };
        // How far the fitting text columns grow is what prints the fewest
        // lines (over up to 400 rows spread through the report): a name keeps
        // to one line wherever a wider text column gives the room without
        // growing its own rows; of equal counts the widest names win.
        m_colW = widths(1);
        if (!fitText.isEmpty() && !weighted.isEmpty() && !m_content.rows.isEmpty()) {
            const qsizetype step = std::max<qsizetype>(1, m_content.rows.size() / 400);
            QVector<int> textCols = fitText + weighted;
            auto lines = [&](const QVector<qreal>& w) {
                qint64 total = 0;
                for (qsizetype r = 0; r < m_content.rows.size(); r += step) {
                    const QStringList& cells = m_content.rows[r];
                    qsizetype most = 1;
                    for (int c : textCols) {
                        if (c < cells.size() && !cells[c].isEmpty())
                            most = std::max(most, wrapText(cells[c], fm(FNormal), w[c] - 2 * m_pad).size());
                    }
                    total += most;
                }
                return total;
            };
            qint64 fewest = lines(m_colW);
            for (int i = 9; i >= 0; --i) {
                const QVector<qreal> w = widths(i / 10.0);
                const qint64 count = lines(w);
                if (count < fewest) {
                    fewest = count;
                    m_colW = w;
                }
            }
        }
        qreal x = 0;
        for (int c = 0; c < n; ++c) {
            m_colX << x;
            x += m_colW[c];
        }
        // Column captions may wrap too; the header row takes the tallest.
        int lines = 1;
        for (int i = 0; i < m_def.columns.size(); ++i) {
            const QStringList l = wrapText(m_def.columns[i].caption, fm(FBold), m_colW[i] - 2 * m_pad);
            m_captionLines << l;
            lines = std::max(lines, static_cast<int>(l.size()));
        }
        m_captionHeight = lines * lineHeight(FBold) + 2 * mm(1.2);
    }

    qreal cellX(int column, const QString& s, int font) const
    {
        const Qt::Alignment a = m_def.columns[column].align;
        const qreal inner = m_colW[column] - 2 * m_pad;
        if (a & Qt::AlignRight)
            return m_colX[column] + m_pad + inner - fm(font).estimate(s);
        if (a & Qt::AlignHCenter)
            return m_colX[column] + m_pad + (inner - fm(font).estimate(s)) / 2;
        return m_colX[column] + m_pad;
    }

    void columnHeader()
    {
        page().fills.push_back({QRectF(0, m_y, m_size.width(), m_captionHeight), kHeaderFill});
        const qreal top = m_y + mm(1.2);
        for (int c = 0; c < m_captionLines.size(); ++c) {
            qreal y = top;
            for (const QString& line : m_captionLines[c]) {
                text(cellX(c, line, FBold), y, line, FBold, kInk);
                y += lineHeight(FBold);
            }
        }
        m_y += m_captionHeight;
        rule(m_y, 0, m_size.width(), mm(0.35), kAccent);
    }

    // A row's cells broken into the lines of their columns; the row's line count.
    int wrapRow(const QStringList& cells, QVector<QStringList>& wrapped) const
    {
        wrapped.clear();
        int lines = 1;
        for (int c = 0; c < m_colW.size(); ++c) {
            wrapped << wrapText(c < cells.size() ? cells[c] : QString(), fm(FNormal), m_colW[c] - 2 * m_pad);
            lines = std::max(lines, static_cast<int>(wrapped.back().size()));
        }
        return lines;
    }

    // A new page inside the table: the column header, then the header of
    // every group still open, its first line marked as continued, so that
    // the page says whose rows it goes on with.
    bool tablePage()
    {
        if (!newPage())
            return false;
        for (int band : m_open) {
            if (band < 0)
                continue;
            placeLines(m_continued[static_cast<size_t>(band)], m_y);
            m_y += linesHeight(m_continued[static_cast<size_t>(band)]);
        }
        m_bodyTop = m_y;
        return true;
    }

    // Where the rows of a new page would begin: under the column header
    // and the headers of the groups that go on.
    qreal freshTop() const
    {
        qreal y = m_top + m_captionHeight;
        for (int band : m_open) {
            if (band >= 0)
                y += linesHeight(m_continued[static_cast<size_t>(band)]);
        }
        return y;
    }

    bool table()
    {
        const qreal lh = lineHeight(FNormal);
        const qreal vpad = mm(0.9);
        const QVector<RenderedGroupBand>& bands = m_content.groupBands;
        m_bodyTop = m_y;
        if (m_content.rows.isEmpty()) {
            text(m_pad, m_y + vpad, QStringLiteral("Keine Einträge."), FNormal, kMuted);
            m_y += lh + 2 * vpad;
        }
        // The header of each group level that is printed and whose group
        // has not ended yet (-1: none), repeated on the pages it goes on to.
        m_open.assign(static_cast<size_t>(m_def.groups.size()), -1);
        int index = 0;
        qsizetype nextBand = 0;
        auto placeBand = [&](qsizetype b) {
            const QVector<BandLine>& lines = m_groupBands[b];
            placeLines(lines, m_y);
            m_y += linesHeight(lines);
            index = 0;
        };
        // The group bands that print before row `before`, whose line count
        // is `rowLines`: the footers of the groups that end there, then the
        // headers of those that begin there.
        auto groupBands = [&](int before, int rowLines) {
            for (; nextBand < bands.size() && bands[nextBand].before == before && bands[nextBand].footer; ++nextBand) {
                if (m_y + linesHeight(m_groupBands[nextBand]) > m_bottom && m_y > m_bodyTop + 1 && !tablePage())
                    return false;
                placeBand(nextBand);
                m_open[static_cast<size_t>(bands[nextBand].level)] = -1;
            }
            for (int& open : m_open) {
                if (open >= 0 && bands[open].until <= before)
                    open = -1;
            }
            // The headers stay together and with the first row after them
            // (with its first line, should it be taller than a page).
            qsizetype last = nextBand;
            qreal headers = 0;
            for (; last < bands.size() && bands[last].before == before && !bands[last].footer; ++last)
                headers += linesHeight(m_groupBands[last]);
            if (last == nextBand)
                return true;
            qreal row = 0;
            if (before < m_content.rows.size()) {
                row = rowLines * lh + 2 * vpad;
                if (freshTop() + headers + row > m_bottom)
                    row = lh + 2 * vpad;
            }
            if (m_y + headers + row > m_bottom && m_y > m_bodyTop + 1 && !tablePage())
                return false;
            for (; nextBand < last; ++nextBand) {
                placeBand(nextBand);
                const auto level = static_cast<size_t>(bands[nextBand].level);
                m_open[level] = static_cast<int>(nextBand);
                std::fill(m_open.begin() + static_cast<std::ptrdiff_t>(level) + 1, m_open.end(), -1);
            }
            return true;
        };
        QVector<QStringList> wrapped;
        for (int row = 0; row < m_content.rows.size(); ++row) {
            const int lines = wrapRow(m_content.rows[row], wrapped);
            if (!groupBands(row, lines))
                return false;
            int from = 0;
            while (from < lines) {
                const int fit = static_cast<int>(std::floor((m_bottom - m_y - 2 * vpad) / lh));
                const int rest = lines - from;
                // A row is never split unless it is taller than a whole page;
                // such a row begins where it is.
                const bool whole = (m_bottom - freshTop() - 2 * vpad) / lh >= rest;
                if (rest > fit && m_y > m_bodyTop + 1 && (from > 0 || whole || fit < 1)) {
                    if (!tablePage())
                        return false;
                    continue;
                }
                const int take = std::max(1, std::min(rest, fit));
                const qreal h = take * lh + 2 * vpad;
                if (index % 2 == 1)
                    page().fills.push_back({QRectF(0, m_y, m_size.width(), h), kZebra});
                for (int c = 0; c < wrapped.size(); ++c) {
                    qreal y = m_y + vpad;
                    for (int l = from; l < from + take && l < wrapped[c].size(); ++l) {
                        text(cellX(c, wrapped[c][l], FNormal), y, wrapped[c][l], FNormal, kInk);
                        y += lh;
                    }
                }
                m_y += h;
                from += take;
            }
            ++index;
        }
        return groupBands(static_cast<int>(m_content.rows.size()), 0);
    }

    // --- record sheets

    bool form()
    {
        const qreal labelW = std::min(mm(48), m_size.width() * 0.35);
        const qreal gap = mm(3);
        const qreal valueX = labelW + gap;
        const qreal valueW = m_size.width() - valueX;
        const qreal lh = lineHeight(FNormal);
        const qreal vpad = mm(0.8);
        if (m_content.rows.isEmpty()) {
            text(0, m_y, QStringLiteral("Kein Datensatz ausgewählt."), FNormal, kMuted);
            m_y += lh;
        }
        for (int r = 0; r < m_content.rows.size(); ++r) {
            const QStringList& values = m_content.rows[r];
            if (r > 0) {
                m_y += mm(4);
                rule(m_y, 0, m_size.width(), mm(0.35), kAccent);
                m_y += mm(2);
            }
            for (int i = 0; i < m_def.fields.size(); ++i) {
                const ReportField& f = m_def.fields[i];
                const QString value = i < values.size() ? values[i] : QString();
                if (f.kind == ReportField::Kind::Heading) {
                    const qreal h = lineHeight(FHeading) + mm(1.5);
                    // A heading stays with the first line after it.
                    if (m_y + mm(3) + h + lh > m_bottom && !newPage())
                        return false;
                    if (m_y > m_top)
                        m_y += mm(3);
                    text(0, m_y, f.label, FHeading, kAccent);
                    m_y += lineHeight(FHeading);
                    rule(m_y + mm(0.5), 0, m_size.width(), mm(0.3), kAccent);
                    m_y += mm(1.5);
                    continue;
                }
                if (f.kind == ReportField::Kind::Memo) {
                    const QStringList lines = wrapText(value, fm(FNormal), m_size.width());
                    if (m_y + mm(2) + lineHeight(FBold) + lh > m_bottom && !newPage())
                        return false;
                    m_y += mm(2);
                    text(0, m_y, f.label, FBold, kInk);
                    m_y += lineHeight(FBold) + mm(0.8);
                    // Long texts run on over as many pages as they need.
                    for (const QString& line : lines) {
                        if (m_y + lh > m_bottom && !newPage())
                            return false;
                        text(0, m_y, line, FNormal, kInk);
                        m_y += lh;
                    }
                    continue;
                }
                const QStringList labelLines = wrapText(f.label, fm(FLabel), labelW);
                const QStringList lines = wrapText(value, fm(FNormal), valueW);
                const int count = std::max(labelLines.size(), lines.size());
                int from = 0;
                while (from < count) {
                    const int fit = static_cast<int>(std::floor((m_bottom - m_y - 2 * vpad) / lh));
                    const int rest = count - from;
                    if (rest > fit && m_y > m_top + 1) {
                        if (!newPage())
                            return false;
                        continue;
                    }
                    const int take = std::max(1, std::min(rest, fit));
                    qreal y = m_y + vpad;
                    for (int l = from; l < from + take; ++l) {
                        if (l < labelLines.size())
                            text(0, y, labelLines[l], FLabel, kMuted);
                        if (l < lines.size())
                            text(valueX, y, lines[l], FNormal, kInk);
                        y += lh;
                    }
                    m_y = y + vpad;
                    from += take;
                }
                rule(m_y, 0, m_size.width(), mm(0.1), kZebra.darker(112));
            }
        }
        return true;
    }

    // --- summary

    bool summary()
    {
        if (m_content.summary.isEmpty())
            return true;
        const qreal h = linesHeight(m_summary) + mm(2);
        if (m_y + h > m_bottom) {
            m_inSummary = true;
            if (!newPage())
                return false;
        }
        m_y += mm(2);
        placeLines(m_summary, m_y);
        m_y += h;
        return true;
    }

    ReportLayout& m_out;
    const ReportContent& m_content;
    const ReportDefinition& m_def;
    QSizeF m_size;
    const ReportLayout::Progress& m_progress;
    std::vector<std::unique_ptr<Measure>> m_metrics;
    qreal m_headerHeight = 0, m_footerHeight = 0, m_top = 0, m_bottom = 0, m_y = 0;
    QVector<BandLine> m_header, m_footer, m_summary;
    QVector<QVector<BandLine>> m_groupBands;
    // The group headers as printed on the pages their groups go on to.
    std::vector<QVector<RenderedLine>> m_continuedLines;
    std::vector<QVector<BandLine>> m_continued;
    std::vector<int> m_open; // per group level: the band of its header while the group goes on, or -1
    qreal m_bodyTop = 0;     // where the rows of this page begin
    QVector<qreal> m_colX, m_colW;
    QVector<QStringList> m_captionLines;
    qreal m_captionHeight = 0;
    qreal m_pad = 0;
    bool m_inSummary = false;
};

bool ReportLayout::build(const ReportContent& content, QPaintDevice& device, const QSizeF& pageSize,
                         const Progress& progress)
{
    LayoutBuilder builder(*this, content, device, pageSize, progress);
    if (!builder.run()) {
        m_pages.clear();
        return false;
    }
    return true;
}

QStringList ReportLayout::pageLines(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    std::vector<const Text*> texts;
    for (const Text& t : m_pages[static_cast<size_t>(index)].texts)
        texts.push_back(&t);
    std::stable_sort(texts.begin(), texts.end(), [](const Text* a, const Text* b) {
        if (std::abs(a->pos.y() - b->pos.y()) > 0.5)
            return a->pos.y() < b->pos.y();
        return a->pos.x() < b->pos.x();
    });
    QStringList lines;
    qreal y = -1;
    for (const Text* t : texts) {
        QString s = t->text;
        s.replace(kPageMark, QString::number(index + 1)).replace(kPagesMark, QString::number(pageCount()));
        if (!lines.isEmpty() && std::abs(t->pos.y() - y) <= 0.5)
            lines.back() += QLatin1Char(' ') + s;
        else
            lines << s;
        y = t->pos.y();
    }
    return lines;
}

void ReportLayout::paintPage(QPainter& painter, int index) const
{
    if (index < 0 || index >= pageCount())
        return;
    const Page& p = m_pages[static_cast<size_t>(index)];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const Fill& f : p.fills)
        painter.fillRect(f.rect, f.color);
    if (!p.images.empty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const QRectF& r : p.images)
            painter.drawImage(r, m_logo);
    }
    for (const Rule& r : p.rules) {
        QPen pen(r.color);
        pen.setWidthF(r.width);
        painter.setPen(pen);
        painter.drawLine(r.line);
    }
    if (m_rawFonts.size() != m_fonts.size()) {
        m_rawFonts.clear();
        for (const QFont& f : m_fonts)
            m_rawFonts.push_back(QRawFont::fromFont(f));
    }
    // A PDF file takes glyph runs as they are; other devices (the preview's
    // recording among them) draw text.
    const bool glyphRuns = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    int font = -1;
    QRgb color = 0;
    bool colorSet = false;
    const QString pageText = QString::number(index + 1);
    const QString pagesText = QString::number(pageCount());
    QGlyphRun run;
    QVector<QPointF> positions;
    for (const Text& t : p.texts) {
        if (!colorSet || t.color.rgb() != color) {
            color = t.color.rgb();
            colorSet = true;
            painter.setPen(t.color);
        }
        QString s = t.text;
        if (t.flags & PageNumbers) {
            s.replace(kPageMark, pageText);
            s.replace(kPagesMark, pagesText);
        }
        // Glyphs placed by their advances: tens of thousands of cells are
        // drawn without shaping each text again. A text with a character the
        // report's font lacks (Chinese, an emoji) is drawn as text, so that it
        // takes the character from another font as the screen does.
        QVector<quint32> glyphs;
        if (glyphRuns) {
            glyphs = m_rawFonts[t.font].glyphIndexesForString(s);
            if (glyphs.contains(0u))
                glyphs.clear();
        }
        if (glyphs.isEmpty()) {
            if (t.font != font) {
                font = t.font;
                painter.setFont(m_fonts[font]);
            }
            QPointF pos = t.pos;
            if (t.flags & (AlignRightEdge | AlignCenterAt)) {
                const qreal w = painter.fontMetrics().horizontalAdvance(s);
                pos.rx() -= (t.flags & AlignRightEdge) ? w : w / 2;
            }
            painter.drawText(pos, s);
            continue;
        }
        const QRawFont& raw = m_rawFonts[t.font];
        const QVector<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
        positions.resize(glyphs.size());
        qreal x = 0;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            positions[i] = QPointF(x, 0);
            x += advances[i].x();
        }
        QPointF pos = t.pos;
        if (t.flags & AlignRightEdge)
            pos.rx() -= x;
        else if (t.flags & AlignCenterAt)
            pos.rx() -= x / 2;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(pos, run);
    }
    painter.restore();
}

} // namespace velmora
