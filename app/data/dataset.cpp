/*
 * Holds the rows of one SQL statement in memory, with a current row, and writes changes to single
 * rows back to the table they came from. Opening or first access runs the statement;
 * resolveFields() then matches the result columns to the schema and decides whether the rows can
 * be changed. Rows stay packed and are decoded on each read, except the row being edited, which
 * lives unpacked in m_buffer beside its old values in m_original. Editing runs from edit() or
 * append() through setValue() to post() or cancel(), and moving to another row posts first.
 * Signals tell bound views about new rows, changed rows, state and position.
 */
#include "data/dataset.h"

#include "data/packedrow.h"
#include "data/values.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora {

namespace {

// An invalid QVariant stands for NULL: two NULLs are the same value, while NULL differs from an
// empty text and from 0.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a == b;
}

// The tables a statement reads, in the order it names them after FROM and JOIN.
QStringList tablesOf(const QString& statement)
{
    // Works on the text alone: "select * from Kunden k join [Orte] o on ..." gives Kunden, Orte.
    // The optional bracket is skipped, not captured.
    static const QRegularExpression re(QStringLiteral(R"(\b(?:from|join)\s+\[?([A-Za-z_][A-Za-z0-9_]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    auto it = re.globalMatch(statement);
    while (it.hasNext())
        tables << it.next().captured(1);
    return tables;
}

// A join means that a result row is no single row of one table; resolveFields() then names no base
// table and the rows stay read-only.
bool hasJoin(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral(R"(\bjoin\b)"), QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// A file database hands out the rows of one table in the order of their
// keys when a statement asks for no order; a server in whatever order it
// keeps them, which changes with every update. The statement for a server
// asks for the key order where it reads all columns of one table and names
// no order of its own, so a list keeps its rows in place.
QString inKeyOrder(const QString& statement, const Database& db)
{
    static const QRegularExpression wholeRows(QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Any of these words anywhere in the statement leaves it as it is. An "order by" added behind
    // a "limit", for example, would not be valid SQL.
    static const QRegularExpression ordered(QStringLiteral(R"(\b(?:order|group)\s+by\b|\b(?:limit|union|join)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = wholeRows.match(statement);
    if (!m.hasMatch() || ordered.match(statement).hasMatch())
        return statement;
    const TableInfo* table = db.table(m.captured(1));
    if (!table || table->keyColumn < 0)
        return statement;
    // The clause starts on a new line, so a line comment at the end of the statement cannot
    // swallow it.
    return statement + QStringLiteral("\norder by ") + table->columns[table->keyColumn].name;
}

// Takes the character after the hour in the short time format: in "HH:mm" the first H is followed
// by a letter, the second by the colon, so the result is ":". A format without such a place falls
// back to the colon.
QChar timeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    for (int i = 0; i + 1 < format.size(); ++i) {
        if ((format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')) && !format[i + 1].isLetter())
            return format[i + 1];
    }
    return QLatin1Char(':');
}

// What a list shows for a stored value that cannot be read as its column's kind.
QString unreadable()
{
    return QStringLiteral("(nicht lesbar)");
}

QString fieldLabel(const QString& name)
{
    return QStringLiteral("„%1“").arg(name);
}

bool isFloatingPoint(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>();
}

// A value as a message quotes it: numbers in full, with a decimal comma.
QString shown(const QVariant& value)
{
    // The shortest form has just the digits needed to identify the double, so 12.75 is quoted as
    // 12,75 without a tail of binary digits.
    if (isFloatingPoint(value))
        return QLocale(QLocale::German).toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return value.toString();
}

} // namespace

Dataset::Dataset(Database& db, const QString& name, QObject* parent) : QObject(parent), m_db(db), m_name(name) {}

// Replaces the text alone; rows already fetched stay as they are until a later fetch.
void Dataset::setSql(const QStringList& lines)
{
    m_sql = lines;
}

void Dataset::addSql(const QString& line)
{
    m_sql << line;
}

void Dataset::clearSql()
{
    m_sql.clear();
}

// The field joins the result at the next resolveFields(), behind the stored columns. Its value is
// kept nowhere: value() calls compute again on every read.
void Dataset::addCalcField(const QString& name, int size, Compute compute)
{
    m_calcFields.push_back({name, size, std::move(compute)});
}

void Dataset::setDisplayFormat(const QString& field, DisplayFormat format)
{
    // Formats are keyed by the lower-case name and copied into the fields by resolveFields(), so
    // one set after a fetch shows only after the next.
    m_formats.insert(field.toLower(), format);
}

// With deferred set, the dataset counts as open but holds no rows; the first method that needs
// them fetches through ensureFetched(). An error of the statement then surfaces there and not
// here.
void Dataset::open(bool deferred)
{
    if (isOpen())
        return;
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    m_rows.clear();
    m_fields.clear();
    m_fetched = false;
    m_current = -1;
    m_state = State::Browse;
    if (!deferred) {
        try {
            fetch();
        } catch (...) {
            // A failed fetch leaves the dataset closed, as before the call, and no signal has been
            // sent yet.
            m_state = State::Inactive;
            m_rows.clear();
            m_fields.clear();
            throw;
        }
    }
    emit opened();
    emit rowsReset();
    emit stateChanged();
    // A deferred open has no current row to announce, unless a slot of the signals above already
    // caused the fetch.
    if (m_fetched)
        emit afterScroll();
}

// Does nothing on a closed dataset, so readers then find no rows and no fields. When the fetch
// throws, m_fetched stays false and the next access tries again.
void Dataset::ensureFetched() const
{
    if (!m_fetched && m_state != State::Inactive)
        fetch();
}

// Replaces fields and rows and sends no signals; open() and reopen() do that. m_fetched is set
// only after the read has succeeded.
void Dataset::fetch() const
{
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    const QString context = QStringLiteral("Die Abfrage „%1“ wurde abgelehnt.").arg(statement().simplified());
    PackedResult result = m_db.read(m_db.isServer() ? inKeyOrder(statement(), m_db) : statement(), {}, context);
    resolveFields(result.names);
    m_rows = std::move(result.rows);
    m_fetched = true;
    // The first row is current, or -1 without rows. reopen() moves on from here to the row that
    // was current before.
    m_current = m_rows.isEmpty() ? -1 : 0;
}

// Gives each result column its type, size and format from the schema and works out m_baseTable and
// m_keyField. Both stay empty, or -1, unless the rows can be traced back to one table, and
// requireBase() refuses changes in that case.
void Dataset::resolveFields(const QStringList& names) const
{
    m_fields.clear();
    m_baseTable.clear();
    m_keyField = -1;
    const QString stmt = statement();
    QVector<const TableInfo*> tables;
    for (const QString& t : tablesOf(stmt)) {
        if (const TableInfo* info = m_db.table(t))
            tables << info;
    }
    const TableInfo* baseInfo = (!tables.isEmpty() && !hasJoin(stmt)) ? tables.first() : nullptr;
    bool allFromBase = baseInfo != nullptr;
    for (const QString& n : names) {
        Field f;
        f.name = n;
        for (const TableInfo* t : tables) {
            // The first table in the order of the statement that has a column of this name settles
            // its type; later ones with the same name are not looked at.
            const int c = t->indexOf(n);
            if (c >= 0) {
                f.type = t->columns[c].type;
                f.size = t->columns[c].size;
                if (t == baseInfo)
                    f.tableColumn = c;
                break;
            }
        }
        // One column that is not of the base table, such as "count(*) as n", makes the whole
        // result read-only.
        if (f.tableColumn < 0)
            allFromBase = false;
        f.format = m_formats.value(n.toLower(), DisplayFormat::Default);
        m_fields.push_back(f);
    }
    if (baseInfo && allFromBase) {
        // The key must be among the result columns, since post(), remove() and refresh() find the
        // stored row by it.
        const QString keyName = baseInfo->columns[baseInfo->keyColumn].name;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].name.compare(keyName, Qt::CaseInsensitive) == 0)
                m_keyField = i;
        }
        if (m_keyField >= 0)
            m_baseTable = baseInfo->name;
    }
    // Calculated fields go behind all stored ones. pack(), readStored() and value() rely on this:
    // the index of a stored field is also its column in the packed row.
    for (int i = 0; i < m_calcFields.size(); ++i) {
        Field f;
        f.name = m_calcFields[i].name;
        f.type = FieldType::Text;
        f.size = m_calcFields[i].size;
        f.calc = i;
        f.format = m_formats.value(f.name.toLower(), DisplayFormat::Default);
        m_fields.push_back(f);
    }
}

// Turns a field value into what a statement can bind: NULL as a null of text type, an amount as
// its whole number of units, so no double rounds it, and a Boolean as 1 or 0.
QVariant Dataset::bindable(const QVariant& value)
{
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>()); // null
    if (value.metaType() == QMetaType::fromType<Currency>())
        return QVariant(value.value<Currency>().units);
    if (value.metaType() == QMetaType::fromType<bool>())
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

// Drops unposted input without saving or asking. The state and the rows are cleared before the
// signals go out, so slots see a closed dataset.
void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    m_state = State::Inactive;
    m_rows.clear();
    m_fields.clear();
    m_fetched = false;
    m_current = -1;
    m_buffer.clear();
    m_original.clear();
    emit closed();
    emit rowsReset();
    emit stateChanged();
}

// Runs the statement again and keeps the place. Unposted input is dropped, but only once the new
// rows are there; if the fetch throws, the old rows and the edit in progress stay.
void Dataset::reopen()
{
    // Without fetched rows there is no place to keep. open() is called without deferred here, so
    // the rows are read at once.
    if (!isOpen() || !m_fetched) {
        close();
        open();
        return;
    }
    // These copies serve twice: to put everything back when the fetch fails, and to tell
    // afterwards whether anything changed.
    const auto rows = m_rows;
    const auto fields = m_fields;
    const QString baseTable = m_baseTable;
    const int keyField = m_keyField;
    const int current = m_current;
    // The place is the current row's key, and after it the keys of the rows
    // that follow it, then of those before it: when the row is gone, the
    // next one still there takes its place.
    const int placeField = placeKeyField();
    // With the keys 5, 7, 9, 11 and the current row at 9 this becomes 9, 11, 7, 5.
    QVector<qint64> place;
    if (placeField >= 0 && current >= 0) {
        place.reserve(rows.size());
        for (int r = current; r < rows.size(); ++r)
            place << value(r, placeField).toLongLong();
        for (int r = current - 1; r >= 0; --r)
            place << value(r, placeField).toLongLong();
    }
    try {
        fetch();
    } catch (...) {
        m_rows = rows;
        m_fields = fields;
        m_baseTable = baseTable;
        m_keyField = keyField;
        m_current = current;
        throw;
    }
    m_buffer.clear();
    m_original.clear();
    // Read before the state is overwritten: a dropped edit has to be announced even when the rows
    // come back the same.
    const bool wasBrowsing = m_state == State::Browse;
    m_state = State::Browse;
    // The fallback when no key is known: the same position, held inside the new rows. Position 9
    // of a result that now has 6 rows becomes 5.
    m_current = m_rows.isEmpty() ? -1 : std::clamp(current, 0, static_cast<int>(m_rows.size()) - 1);
    const int newPlaceField = placeKeyField();
    if (!place.isEmpty() && newPlaceField >= 0) {
        // An index from key to row, so the search below needs one lookup per remembered key and no
        // pass through all rows for each.
        QHash<qint64, int> rowOf;
        rowOf.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            rowOf.insert(value(r, newPlaceField).toLongLong(), r);
        // The earliest remembered key that still exists wins. For 9, 11, 7, 5 with 9 and 11
        // deleted, the row with key 7 becomes current.
        for (const qint64 key : std::as_const(place)) {
            const auto it = rowOf.constFind(key);
            if (it != rowOf.constEnd()) {
                m_current = it.value();
                break;
            }
        }
    }
    // The same rows again: nothing to show anew, so nothing flickers.
    if (wasBrowsing && m_rows == rows && m_current == current && sameFieldNames(fields))
        return;
    emit opened();
    emit rowsReset();
    emit stateChanged();
    emit afterScroll();
}

// Finds a key column good enough to find a place again, which a read-only result may have too. It
// says nothing about whether rows can be changed; only m_keyField does.
int Dataset::placeKeyField() const
{
    if (m_keyField >= 0)
        return m_keyField;
    // A joined statement: the key of the first table it reads whose key it shows.
    for (const QString& t : tablesOf(statement())) {
        if (const TableInfo* info = m_db.table(t); info && info->keyColumn >= 0) {
            const int f = fieldIndex(info->columns[info->keyColumn].name);
            // A calculated field may bear the name of the key but does not hold the stored key.
            if (f >= 0 && m_fields[f].calc < 0)
                return f;
        }
    }
    return -1;
}

// Packed rows carry no field names, so equal rows alone would not show that a column was renamed.
bool Dataset::sameFieldNames(const QVector<Field>& fields) const
{
    if (fields.size() != m_fields.size())
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name != m_fields[i].name)
            return false;
    }
    return true;
}

// Compares the database with m_original and not with the input, so it tells whether someone else
// changed the row since edit(). It changes nothing here; post() makes its own check when it
// writes.
bool Dataset::storedRowChanged() const
{
    // A row being inserted has no stored counterpart, so only the Edit state can answer yes.
    if (m_state != State::Edit || m_baseTable.isEmpty() || m_keyField < 0 || m_original.size() != m_fields.size())
        return false;
    const TableInfo& table = base();
    const auto stored =
        readStored(QStringLiteral("%1 = ?").arg(table.columns[table.keyColumn].name), {m_original[m_keyField]});
    // A row that was deleted in the meantime counts as changed.
    if (!stored)
        return true;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].calc < 0 && m_fields[i].tableColumn >= 0 && !sameValue((*stored)[i], m_original[i]))
            return true;
    }
    return false;
}

// For statements that change data. Closes first, which drops the rows and any unposted input, and
// hands back the count from the database.
int Dataset::execSql()
{
    close();
    return m_db.exec(statement());
}

// Packs only the stored fields, which stand before the calculated ones. Values missing at the end
// of the list are packed as NULL.
QByteArray Dataset::pack(const QVector<QVariant>& values) const
{
    int stored = 0;
    while (stored < m_fields.size() && m_fields[stored].calc < 0)
        ++stored;
    packed::Writer w;
    w.start(stored);
    for (int i = 0; i < stored; ++i)
        w.variant(i, values.value(i));
    return w.take();
}

// The result has a slot for every field, so its indexes match m_fields; the slots of calculated
// fields stay invalid.
QVector<QVariant> Dataset::unpack(int row) const
{
    QVector<QVariant> values(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].calc < 0)
            values[i] = packed::read(m_rows[row], i, m_fields[i].type);
    }
    return values;
}

// Counts a row that append() added and post() has not yet stored.
int Dataset::recordCount() const
{
    ensureFetched();
    return static_cast<int>(m_rows.size());
}

// Counts from 0; -1 means there is no current row.
int Dataset::recNo() const
{
    ensureFetched();
    return m_current;
}

// True already on the last row and not behind it: with 3 rows at index 2. A loop has to handle the
// current row before it asks.
bool Dataset::eof() const
{
    ensureFetched();
    return m_rows.isEmpty() || m_current >= m_rows.size() - 1;
}

// All moves end here. A post() that throws stops the move, so the user stays on the row that could
// not be saved.
void Dataset::scrollTo(int row)
{
    ensureFetched();
    if (m_rows.isEmpty() || !isOpen())
        return;
    if (isEditing())
        post(); // moving away from a changed row saves it, as a bound list does
    // Beyond either end the nearest row is taken, so next() on the last row moves nowhere and
    // sends no afterScroll. An edit in progress has been posted even then.
    row = std::clamp(row, 0, static_cast<int>(m_rows.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit afterScroll();
}

void Dataset::first()
{
    scrollTo(0);
}

void Dataset::next()
{
    scrollTo(m_current + 1);
}

void Dataset::prior()
{
    scrollTo(m_current - 1);
}

void Dataset::last()
{
    // recordCount() fetches a deferred dataset first. Without rows this passes -1, which
    // scrollTo() ignores.
    scrollTo(recordCount() - 1);
}

void Dataset::moveTo(int row)
{
    scrollTo(row);
}

// Searches from the first row and stops at the first match; without one the position and an edit
// in progress stay untouched. A NULL on either side never matches.
bool Dataset::locate(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariant v = this->value(r, f);
        // The comparison as text lets a typed "12" find the number 12.
        if (v.isValid() && value.isValid() && (v == value || v.toString() == value.toString())) {
            scrollTo(r);
            return true;
        }
    }
    return false;
}

// Ignores case. Of two fields with the same name the first wins, so a stored column goes before a
// calculated one. A closed dataset gives -1.
int Dataset::fieldIndex(const QString& name) const
{
    ensureFetched();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Returns an invalid value for a row or field out of range, which a caller cannot tell from NULL.
QVariant Dataset::value(int row, int field) const
{
    ensureFetched();
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    const Field& f = m_fields[field];
    // The function gets the dataset itself and may read other fields of the row. Reading its own
    // field would recurse without end.
    if (f.calc >= 0)
        return m_calcFields[f.calc].compute(*this, row);
    // Until post(), m_rows still holds the old values of the edited row; its input is only in the
    // buffer.
    if (row == m_current && isEditing())
        return m_buffer.value(field);
    return packed::read(m_rows[row], field, f.type);
}

// Reads the current row. An unknown name throws, while an empty result, whose current row is -1,
// just gives an invalid value.
QVariant Dataset::value(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    return value(m_current, f);
}

// Takes the value as an argument and does not read it from a row, because takeOverStoredRow() also
// formats old and foreign values with it.
QString Dataset::displayOf(const Field& f, const QVariant& v) const
{
    if (!v.isValid())
        return {};
    switch (f.type) {
    case FieldType::DateTime: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return unreadable();
        if (f.format == DisplayFormat::DayMonthYear) {
            const QDate date = oledate::toDate(d);
            const QChar sep = timeSeparator();
            // Zero-padded parts joined by the separator of the time format: with a colon, 5 March
            // 2024 shows as 05:03:2024.
            return QStringLiteral("%1%2%3%4%5")
                .arg(date.day(), 2, 10, QLatin1Char('0'))
                .arg(sep)
                .arg(date.month(), 2, 10, QLatin1Char('0'))
                .arg(sep)
                .arg(date.year(), 4, 10, QLatin1Char('0'));
        }
        // A duration of 0 shows as an empty cell.
        if (f.format == DisplayFormat::Duration)
            return d == 0 ? QString() : showtime(d);
        if (f.format == DisplayFormat::HourMinute)
            return oledate::toTime(d).toString(QStringLiteral("HH:mm"));
        // The time follows only when the value has one, so a plain date stays short.
        QString text = oledate::toDate(d).toString(shortDateFormat());
        if (oledate::hasTime(d))
            text += QLatin1Char(' ') + oledate::toTime(d).toString(QStringLiteral("HH:mm:ss"));
        return text;
    }
    case FieldType::Currency:
        // Text in an amount column (written by another program) is no 0.
        if (v.metaType() != QMetaType::fromType<Currency>())
            return unreadable();
        return v.value<Currency>().toString();
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default:
        return v.toString();
    }
}

QString Dataset::displayText(int row, int field) const
{
    ensureFetched();
    // Only the field needs a check here, for the access to m_fields; value() answers a row out of
    // range with an invalid value, which shows as empty text.
    if (field < 0 || field >= m_fields.size())
        return {};
    return displayOf(m_fields[field], value(row, field));
}

QString Dataset::displayText(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    return displayText(m_current, f);
}

// Turns input into the type the column stores or throws a Validation error that names the field.
// An invalid result means NULL.
QVariant Dataset::convertWrite(const Field& f, const QVariant& value) const
{
    // Empty text means NULL for numbers, dates, amounts and Booleans. Text and Memo columns keep
    // it as a text of its own.
    const bool empty = !value.isValid() || value.isNull() ||
                       (value.metaType() == QMetaType::fromType<QString>() && value.toString().isEmpty() &&
                        f.type != FieldType::Text && f.type != FieldType::Memo);
    // Checked before the empty case, so that clearing such a field is refused as well.
    if (f.calc >= 0 || f.type == FieldType::AutoNumber)
        throw DbError(QStringLiteral("Das Feld %1 wird vom Programm vergeben und kann nicht geändert werden.")
                          .arg(fieldLabel(f.name)),
                      DbError::Kind::Validation);
    if (empty)
        return {};
    switch (f.type) {
    case FieldType::Text: {
        const QString text = value.toString();
        // A size of 0 sets no limit here. The length is counted in UTF-16 units, so a character
        // beyond the basic plane counts as two.
        if (f.size > 0 && text.size() > f.size)
            throw DbError(QStringLiteral("Der Text für %1 ist zu lang: erlaubt sind höchstens %2 Zeichen, "
                                         "eingegeben wurden %3.")
                              .arg(fieldLabel(f.name))
                              .arg(f.size)
                              .arg(text.size()),
                          DbError::Kind::Validation);
        return text;
    }
    case FieldType::Memo:
        return value.toString();
    case FieldType::Integer: {
        bool ok = false;
        qlonglong n = 0;
        if (value.metaType() == QMetaType::fromType<QString>()) {
            n = value.toString().trimmed().toLongLong(&ok);
        } else if (isFloatingPoint(value)) {
            // A fraction would be rounded away: refused, not stored rounded.
            const double d = value.toDouble();
            // 3.0 passes and 3.5 is refused. The bound of 4e9 only keeps the cast below within 64
            // bits; 3e9 passes it and is then refused by the range check of int.
            ok = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= 4e9;
            n = ok ? static_cast<qlonglong>(d) : 0;
        } else {
            n = value.toLongLong(&ok);
        }
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw DbError(QStringLiteral("„%1“ ist keine gültige ganze Zahl für %2 (erlaubt sind ganze Zahlen von "
                                         "-2.147.483.648 bis 2.147.483.647).")
                              .arg(shown(value), fieldLabel(f.name)),
                          DbError::Kind::Validation);
        return static_cast<int>(n);
    }
    case FieldType::DateTime: {
        bool ok = false;
        double d = 0;
        if (value.metaType() == QMetaType::fromType<QDate>()) {
            ok = value.toDate().isValid();
            d = ok ? oledate::fromDate(value.toDate()) : 0;
        } else if (value.metaType() == QMetaType::fromType<QDateTime>()) {
            ok = value.toDateTime().isValid();
            d = ok ? oledate::fromDateTime(value.toDateTime()) : 0;
        } else if (value.metaType() == QMetaType::fromType<QTime>()) {
            ok = value.toTime().isValid();
            d = ok ? oledate::fromTime(value.toTime()) : 0;
        } else {
            // Anything that is no Qt date or time must convert to a number, which is taken as the
            // stored form of the date.
            d = value.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d))
            throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum für %2.").arg(shown(value), fieldLabel(f.name)),
                          DbError::Kind::Validation);
        // A separate check from the one above, so the message can say that the date is readable
        // but outside the range.
        if (!oledate::inRange(d))
            throw DbError(QStringLiteral("„%1“ liegt außerhalb der Jahre 100 bis 9999, die %2 speichern kann.")
                              .arg(shown(value), fieldLabel(f.name)),
                          DbError::Kind::Validation);
        return d;
    }
    case FieldType::Currency: {
        if (value.metaType() == QMetaType::fromType<Currency>())
            return value;
        if (value.metaType() == QMetaType::fromType<QString>()) {
            const auto c = Currency::parse(value.toString());
            if (!c)
                throw DbError(QStringLiteral("„%1“ ist kein gültiger Betrag für %2. Erlaubt sind Beträge wie "
                                             "1.234,56 mit höchstens vier Nachkommastellen.")
                                  .arg(value.toString(), fieldLabel(f.name)),
                              DbError::Kind::Validation);
            return QVariant::fromValue(*c);
        }
        // A number is taken as the decimal it stands for (12.75 is 12,75),
        // and only when four places and the range hold it exactly.
        std::optional<Currency> c;
        if (isFloatingPoint(value)) {
            c = Currency::fromDouble(value.toDouble());
        } else {
            // Whole numbers do not pass through double, which could not hold large ones exactly.
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (ok)
                c = Currency::fromWhole(n);
        }
        if (!c)
            throw DbError(QStringLiteral("„%1“ ist kein gültiger Betrag für %2. Erlaubt sind Beträge mit höchstens "
                                         "vier Nachkommastellen bis 922.337.203.685.477,5807.")
                              .arg(shown(value), fieldLabel(f.name)),
                          DbError::Kind::Validation);
        return QVariant::fromValue(*c);
    }
    case FieldType::Boolean:
        return value.toBool();
    // Columns of other types take the value unchanged, except for NaN and infinity. An AutoNumber
    // has already been refused above.
    case FieldType::AutoNumber:
    case FieldType::Other:
        if (isFloatingPoint(value) && !std::isfinite(value.toDouble()))
            throw DbError(QStringLiteral("„%1“ ist keine gültige Zahl für %2.").arg(shown(value), fieldLabel(f.name)),
                          DbError::Kind::Validation);
        break;
    }
    return value;
}

// Changes only the buffer; the database is not touched before post(). The conversion comes first,
// so refused input leaves the old value in place.
void Dataset::setValue(const QString& field, const QVariant& value)
{
    if (!isEditing())
        throw DbError(QStringLiteral("%1 ist nicht im Bearbeitungsmodus.").arg(m_name));
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    const QVariant converted = convertWrite(m_fields[f], value);
    // Compared after the conversion: typing "5" over a stored 5 is no change and sends no signal.
    if (sameValue(m_buffer[f], converted))
        return;
    m_buffer[f] = converted;
    emit rowChanged(m_current);
}

// While editing, this is the value from before the input, which is NULL throughout for a new row.
// Otherwise it is the current value.
QVariant Dataset::originalValue(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    return isEditing() ? m_original.value(f) : value(m_current, f);
}

// Goes around convertWrite(), so a stored value that would be refused as input can still be put
// back.
void Dataset::resetValue(const QString& field)
{
    if (!isEditing())
        throw DbError(QStringLiteral("%1 ist nicht im Bearbeitungsmodus.").arg(m_name));
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("Das Feld %1 gibt es in %2 nicht.").arg(fieldLabel(field), m_name));
    // QVariant calls an int 5 and a double 5.0 equal, so the types are compared too; otherwise the
    // field would not get back exactly what it held.
    if (sameValue(m_buffer[f], m_original[f]) && m_buffer[f].metaType() == m_original[f].metaType())
        return;
    m_buffer[f] = m_original[f];
    emit rowChanged(m_current);
}

// Fetches first, because m_baseTable is known only after resolveFields().
void Dataset::requireBase() const
{
    ensureFetched();
    if (!isOpen())
        throw DbError(QStringLiteral("%1 ist nicht geöffnet.").arg(m_name));
    if (m_baseTable.isEmpty())
        throw DbError(QStringLiteral("Die Zeilen von %1 können nicht geändert werden.").arg(m_name));
}

const TableInfo& Dataset::base() const
{
    const TableInfo* t = m_db.table(m_baseTable);
    if (!t)
        throw DbError(QStringLiteral("Die Tabelle %1 gibt es nicht.").arg(m_baseTable));
    return *t;
}

// Signals only a real change. open(), close(), reopen() and restore() set m_state directly because
// they send their signals in an order of their own.
void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Dataset::edit()
{
    requireBase();
    if (isEditing())
        return;
    // With no row to edit, the call turns into an insert.
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    // m_original stays as read, since post() compares with it to find the changed columns and to
    // notice changes by others; input goes to m_buffer only.
    m_original = unpack(m_current);
    m_buffer = m_original;
    setState(State::Edit);
}

// Saves a row still being edited first; if that fails, the exception leaves the user there and
// nothing is added.
void Dataset::append()
{
    requireBase();
    if (isEditing())
        post();
    m_returnRow = m_current;
    m_original = QVector<QVariant>(m_fields.size());
    m_buffer = m_original;
    // A row of NULLs holds the place, so that m_current points into m_rows during the insert.
    // post() overwrites it and cancel() removes it.
    m_rows.push_back(pack(m_buffer));
    m_current = static_cast<int>(m_rows.size()) - 1;
    setState(State::Insert);
    emit rowsReset();
    emit afterScroll();
}

// Writes the buffer to the base table. When a statement fails, the state and the input stay, so
// the user can correct and post again or cancel.
void Dataset::post()
{
    if (!isEditing())
        return;
    const TableInfo& table = base();
    const QString key = table.columns[table.keyColumn].name;

    if (m_state == State::Edit) {
        QStringList sets, checks;
        QVariantList setValues, checkValues;
        // A plain "=" is never true for NULL, so the operator that compares old values comes from
        // the backend.
        const QString sameAs = m_db.backend()->sameValueOperator();
        for (int i = 0; i < m_fields.size(); ++i) {
            const Field& f = m_fields[i];
            // Only changed columns are written and checked. Two users who change different columns
            // of one row therefore do not get in each other's way.
            if (f.calc >= 0 || f.tableColumn < 0 || sameValue(m_buffer[i], m_original[i]))
                continue;
            sets << QStringLiteral("%1 = ?").arg(f.name);
            setValues << bindable(m_buffer[i]);
            checks << QStringLiteral("%1 %2 ?").arg(f.name, sameAs);
            checkValues << bindable(m_original[i]);
        }
        if (!sets.isEmpty()) {
            // A change of Ort alone becomes "UPDATE Kunden SET Ort = ? WHERE Nr = ? AND Ort ...
            // ?". The row is hit only while it still holds the old value, so check and write are
            // one step.
            const QString sql =
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                    .arg(table.name, sets.join(QStringLiteral(", ")), key, checks.join(QStringLiteral(" AND ")));
            int affected = 0;
            try {
                // The values must follow the order of the marks: new values, key, old values.
                affected = m_db.exec(sql, setValues + QVariantList{m_original[m_keyField]} + checkValues);
            } catch (const DbError& e) {
                throw DbError(QStringLiteral("Der Datensatz konnte nicht gespeichert werden.\n") + e.message(),
                              e.kind());
            }
            // No row hit means it was changed or deleted elsewhere. The call always throws, so the
            // lines below run only after a successful write or when nothing had changed.
            if (affected == 0)
                takeOverStoredRow();
        }
        // The row is packed before the state changes, because value() reads m_rows again as soon
        // as the state is Browse.
        m_rows[m_current] = pack(m_buffer);
        setState(State::Browse);
        emit rowChanged(m_current);
        return;
    }

    // Insert: write the columns that hold a value, then read the row back so
    // the auto-number and the column defaults show.
    QStringList columns, marks;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        // The key is left to the database, and a field without a value is left out so that the
        // default of its column applies.
        if (f.calc >= 0 || f.tableColumn < 0 || i == m_keyField || !m_buffer[i].isValid())
            continue;
        columns << f.name;
        marks << QStringLiteral("?");
        values << bindable(m_buffer[i]);
    }
    QVector<QVariant> stored;
    try {
        Transaction tx(m_db);
        // With no column filled in, the list form would have empty parentheses, so the row is
        // created from defaults alone.
        const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
                                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                    .arg(table.name, columns.join(QStringLiteral(", ")),
                                                         marks.join(QStringLiteral(", ")));
        m_db.exec(sql, values);
        // The expression is part of the SQL text and is evaluated by the database. It has to
        // follow the insert directly, before another insert can change its result.
        const auto row = readStored(QStringLiteral("%1 = %2").arg(key, m_db.backend()->lastKeyExpression()), {});
        if (!row)
            throw DbError(QStringLiteral("Der neue Datensatz ist nicht in %1 zu finden.").arg(table.name));
        stored = *row;
        tx.commit();
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Der Datensatz konnte nicht gespeichert werden.\n") + e.message(), e.kind());
    }
    // Reached only after the commit; until then the row is still in Insert state with its input.
    // The row now shows what the database stored, not what was typed.
    m_rows[m_current] = pack(stored);
    m_buffer.clear();
    m_original.clear();
    setState(State::Browse);
    emit rowChanged(m_current);
}

// Called when an update hit no row; it always ends with an exception. If the row still exists, the
// edit is first rebased on its new values, otherwise buffer and original stay as they are.
void Dataset::takeOverStoredRow()
{
    const TableInfo& table = base();
    const auto stored =
        readStored(QStringLiteral("%1 = ?").arg(table.columns[table.keyColumn].name), {m_original[m_keyField]});
    m_conflict.clear();
    m_conflictGone = !stored;
    if (!stored)
        throw DbError(QStringLiteral("Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz gelöscht. Ihre "
                                     "Änderung wurde nicht gespeichert; Ihre Eingaben sind noch da."),
                      DbError::Kind::Conflict);
    // The stored row becomes the one being edited; what the user changed
    // stays on top of it.
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.calc >= 0 || f.tableColumn < 0)
            continue;
        // Say a field was A: if you typed B and the other user stored C, B stays in the buffer and
        // the conflict is listed. If you left it at A, the buffer takes C and yours is false.
        const bool theirs = !sameValue(stored->at(i), m_original[i]);
        const bool yours = !sameValue(m_buffer[i], m_original[i]);
        // The texts are, in order, the old value, the one now stored and the one the edit goes on
        // with.
        if (theirs)
            m_conflict.push_back({f.name, displayOf(f, m_original[i]), displayOf(f, stored->at(i)),
                                  displayOf(f, yours ? m_buffer[i] : stored->at(i)), yours});
        if (!yours)
            m_buffer[i] = stored->at(i);
    }
    // From here on the foreign values count as the old ones, so a second post() goes through
    // unless the row changes yet again. The state remains Edit.
    m_original = *stored;
    m_rows[m_current] = pack(*stored);
    emit rowChanged(m_current);
    throw DbError(QStringLiteral("Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz geändert. Ihre "
                                 "Änderung wurde nicht gespeichert, damit nichts überschrieben wird; Ihre Eingaben "
                                 "sind noch da."),
                  DbError::Kind::Conflict);
}

// Reads one row of the base table in the layout of m_fields, or nothing when the condition finds
// none.
std::optional<QVector<QVariant>> Dataset::readStored(const QString& where, const QVariantList& values) const
{
    const TableInfo& table = base();
    QStringList names;
    for (const Field& f : std::as_const(m_fields)) {
        if (f.calc < 0)
            names << (f.tableColumn >= 0 ? f.name : QStringLiteral("NULL"));
    }
    const PackedResult result = m_db.read(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(names.join(QStringLiteral(", ")), table.name, where), values);
    if (result.rows.isEmpty())
        return std::nullopt;
    QVector<QVariant> row(m_fields.size());
    for (int i = 0; i < names.size(); ++i)
        row[i] = packed::read(result.rows.first(), i, m_fields[i].type);
    return row;
}

// Reads one row anew without moving the current one. Returns false for a row being edited, whose
// input stays untouched, and for one that is gone from the table; the latter stays in the list.
bool Dataset::refresh(int row)
{
    requireBase();
    if (row < 0 || row >= m_rows.size() || (row == m_current && isEditing()))
        return false;
    const TableInfo& table = base();
    const QVariant key = value(row, m_keyField);
    const auto stored = readStored(QStringLiteral("%1 = ?").arg(table.columns[table.keyColumn].name), {key});
    if (!stored)
        return false;
    m_rows[row] = pack(*stored);
    emit rowChanged(row);
    return true;
}

// Copies the rows, the position and an edit in progress. The fields are not included, so the
// checkpoint fits only while the dataset shows the same columns.
Dataset::Checkpoint Dataset::checkpoint() const
{
    return {m_rows, m_current, m_state, m_buffer, m_original, m_returnRow};
}

// Changes only what is in memory and writes nothing to the database. All members are set before
// the first signal, so slots see one consistent state.
void Dataset::restore(const Checkpoint& checkpoint)
{
    if (!isOpen())
        return;
    m_rows = checkpoint.rows;
    m_current = checkpoint.current;
    m_buffer = checkpoint.buffer;
    m_original = checkpoint.original;
    m_returnRow = checkpoint.returnRow;
    m_state = checkpoint.state;
    emit rowsReset();
    emit stateChanged();
    emit afterScroll();
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        m_rows.removeAt(m_current);
        // Back to the row that was current before append(), or -1 when the new row was the only
        // one.
        m_current = m_rows.isEmpty() ? -1 : std::clamp(m_returnRow, 0, static_cast<int>(m_rows.size()) - 1);
        m_buffer.clear();
        setState(State::Browse);
        emit rowsReset();
        emit afterScroll();
        return;
    }
    // m_rows never took the input, so dropping the buffer is enough. After a conflict it holds the
    // values of the other user, which then show.
    if (m_state == State::Edit) {
        m_buffer.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

void Dataset::remove()
{
    requireBase();
    if (m_current < 0)
        return;
    // A new row is not in the database yet, so there is nothing to delete there.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    const TableInfo& table = base();
    const QVariant keyValue = value(m_current, m_keyField);
    try {
        // Runs before anything changes in memory: if the database refuses, the list and an edit in
        // progress stay as they were.
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table.name, table.columns[table.keyColumn].name),
                  {keyValue});
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Der Datensatz konnte nicht gelöscht werden.\n") + e.message(), e.kind());
    }
    m_buffer.clear();
    setState(State::Browse);
    m_rows.removeAt(m_current);
    // The following row moves up into the place of the deleted one. With 3 rows, deleting index 1
    // keeps 1 current, deleting index 2 steps back to 1, and deleting the only row gives -1.
    if (m_current >= m_rows.size())
        m_current = static_cast<int>(m_rows.size()) - 1;
    emit rowsReset();
    emit afterScroll();
}

} // namespace velmora
