#include "data/databasecopy.h"

#include "data/backup.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/packedrow.h"
#include "data/pgbackend.h"
#include "data/schema.h"
#include "data/serverdatabase.h"
#include "data/sqlitebackend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace velmora {

namespace {

// Rows read from the source at a time: large enough that a statement per
// block costs nothing, small enough that a table of a million rows never
// sits in memory as a whole.
constexpr int kBlockRows = 20000;

QString columnList(const SchemaTable& table)
{
    QStringList names;
    for (const SchemaColumn& c : table.columns)
        names << QString::fromLatin1(c.name);
    return names.join(QStringLiteral(", "));
}

int keyIndex(const SchemaTable& table)
{
    for (int i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].type == FieldType::AutoNumber)
            return i;
    }
    return 0;
}

QString tableName(const SchemaTable& table)
{
    return QString::fromLatin1(table.name);
}

// The rows of one table in key order, a block at a time, inside a running
// transaction. A file is read in key ranges. A server runs the statement
// once, through a cursor: asked for a key range again and again, it may
// sort the whole table each time (it has no statistics yet for a table
// filled a moment ago).
class BlockReader {
public:
    BlockReader(Backend& backend, const SchemaTable& table, const QString& context)
        : m_backend(backend), m_context(context), m_key(keyIndex(table))
    {
        const QString select = QStringLiteral("SELECT %1 FROM %2").arg(columnList(table), tableName(table));
        const QString key = QString::fromLatin1(table.columns[m_key].name);
        if (backend.engine() == Engine::PostgreSQL) {
            m_backend.exec(QStringLiteral("DECLARE velmora_kopie NO SCROLL CURSOR FOR %1 ORDER BY %2").arg(select, key),
                           {});
            m_cursor = true;
            m_first = m_next = QStringLiteral("FETCH FORWARD %1 FROM velmora_kopie").arg(kBlockRows);
        } else {
            m_first = QStringLiteral("%1 ORDER BY %2 LIMIT %3").arg(select, key).arg(kBlockRows);
            m_next = QStringLiteral("%1 WHERE %2 > ? ORDER BY %2 LIMIT %3").arg(select, key).arg(kBlockRows);
        }
    }
    ~BlockReader()
    {
        if (!m_cursor)
            return;
        try {
            m_backend.exec(QStringLiteral("CLOSE velmora_kopie"), {});
        } catch (const DbError&) {
            // The transaction has failed; it goes with its cursor.
        }
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // False when the table has no more rows.
    bool next(PackedResult& block)
    {
        if (m_done)
            return false;
        if (!m_started || m_cursor)
            block = m_backend.read(m_first, {}, m_context);
        else
            block = m_backend.read(m_next, {m_last}, m_context);
        m_started = true;
        if (block.rows.size() < kBlockRows)
            m_done = true;
        if (block.rows.isEmpty())
            return false;
        m_last = packed::raw(block.rows.last(), m_key).integer;
        return true;
    }

private:
    Backend& m_backend;
    QString m_context;
    int m_key;
    QString m_first;
    QString m_next;
    qlonglong m_last = 0;
    bool m_cursor = false;
    bool m_started = false;
    bool m_done = false;
};

// A fingerprint of every value of a table, the same for the same values
// whichever engine holds them: a date-time number is compared as the
// number it is (one engine may hand a whole day back as an integer), a
// text byte for byte.
class Checksum {
public:
    explicit Checksum(const SchemaTable& table) : m_hash(QCryptographicHash::Sha256)
    {
        for (const SchemaColumn& c : table.columns)
            m_types.push_back(c.type);
    }

    void add(const PackedResult& block)
    {
        m_buffer.clear();
        for (const QByteArray& row : block.rows) {
            for (int c = 0; c < m_types.size(); ++c) {
                const packed::RawValue v = packed::raw(row, c);
                const bool dateTime = m_types[c] == FieldType::DateTime;
                switch (v.tag) {
                case packed::Null:
                    m_buffer += 'N';
                    break;
                case packed::Int:
                    if (dateTime)
                        addReal(static_cast<double>(v.integer));
                    else
                        addBytes('I', &v.integer, 8);
                    break;
                case packed::Real:
                    addReal(v.real);
                    break;
                case packed::Text:
                case packed::Blob: {
                    const qint32 size = v.size;
                    addBytes('S', &size, 4);
                    m_buffer.append(v.data, v.size);
                    break;
                }
                }
            }
        }
        m_hash.addData(m_buffer);
    }

    QByteArray result() const { return m_hash.result(); }

private:
    void addBytes(char tag, const void* data, int size)
    {
        m_buffer += tag;
        m_buffer.append(static_cast<const char*>(data), size);
    }
    void addReal(double v)
    {
        v += 0.0; // -0 and 0 are the same date
        addBytes('R', &v, 8);
    }

    QCryptographicHash m_hash;
    QVector<FieldType> m_types;
    QByteArray m_buffer;
};

// The number of rows of a table and the sums of its number columns, as the
// database itself computes them.
struct TableTotals {
    struct Sum {
        QString column;
        bool exact = true; // whole numbers: equal to the unit
        // A whole-number column's sum in two halves, each summed exactly by
        // both engines even for the largest amounts: the upper 32 bits of
        // every value (with its sign) and the lower 32 bits.
        qint64 high = 0;
        qint64 whole = 0;
        double value = 0;     // a date-time column's sum
        double magnitude = 0; // the sum of its absolute values
    };
    qint64 rows = 0;
    QVector<Sum> sums;
};

TableTotals readTotals(Backend& backend, const SchemaTable& table, const QString& context)
{
    QStringList expressions{QStringLiteral("COUNT(*)")};
    TableTotals totals;
    for (const SchemaColumn& c : table.columns) {
        const QString name = QString::fromLatin1(c.name);
        TableTotals::Sum sum;
        sum.column = name;
        switch (c.type) {
        case FieldType::AutoNumber:
        case FieldType::Integer:
        case FieldType::Currency:
            expressions << QStringLiteral("SUM(CAST(%1 AS BIGINT) >> 32)").arg(name)
                        << QStringLiteral("SUM(CAST(%1 AS BIGINT) & 4294967295)").arg(name);
            break;
        case FieldType::Boolean:
            expressions << QStringLiteral("0") << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(name);
            break;
        case FieldType::DateTime:
            expressions << QStringLiteral("SUM(%1)").arg(name) << QStringLiteral("SUM(ABS(%1))").arg(name);
            sum.exact = false;
            break;
        default:
            continue;
        }
        totals.sums.push_back(sum);
    }
    const PackedResult r = backend.read(
        QStringLiteral("SELECT %1 FROM %2").arg(expressions.join(QStringLiteral(", ")), tableName(table)), {}, context);
    const auto number = [&r](int column) {
        const packed::RawValue v = packed::raw(r.rows.first(), column);
        return v.tag == packed::Int ? static_cast<double>(v.integer) : v.tag == packed::Real ? v.real : 0.0;
    };
    totals.rows = packed::raw(r.rows.first(), 0).integer;
    int column = 1;
    for (TableTotals::Sum& sum : totals.sums) {
        const packed::RawValue v = packed::raw(r.rows.first(), column);
        if (sum.exact) {
            const packed::RawValue low = packed::raw(r.rows.first(), column + 1);
            sum.high = v.tag == packed::Int ? v.integer : 0;
            sum.whole = low.tag == packed::Int ? low.integer : 0;
            column += 2;
        } else {
            sum.value = number(column);
            sum.magnitude = number(column + 1);
            column += 2;
        }
    }
    return totals;
}

QString germanNumber(double value);

// A whole-number sum from its halves: exact where a 64-bit number holds it.
QString wholeSum(const TableTotals::Sum& sum)
{
    constexpr qint64 half = qint64(1) << 30;
    if (sum.high > -half && sum.high < half && sum.whole >= 0 && sum.whole < (qint64(1) << 62))
        return QString::number(sum.high * (qint64(1) << 32) + sum.whole);
    return germanNumber(static_cast<double>(sum.high) * 4294967296.0 + static_cast<double>(sum.whole));
}

QString germanNumber(double value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'g', 17);
}

[[noreturn]] void mismatch(const QString& what, const SchemaTable& table, const QString& copy, const QString& original)
{
    throw DbError(QStringLiteral("Die Prüfung der Kopie hat einen Unterschied gefunden: %1 der Tabelle „%2“ ist in "
                                 "der Kopie %3, in der Quelle %4. Die Kopie wurde verworfen.")
                      .arg(what, tableName(table), copy, original));
}

void compareTotals(const SchemaTable& table, const TableTotals& copy, const TableTotals& original)
{
    if (copy.rows != original.rows)
        mismatch(QStringLiteral("die Zahl der Zeilen"), table, QString::number(copy.rows),
                 QString::number(original.rows));
    for (int i = 0; i < original.sums.size(); ++i) {
        const TableTotals::Sum& a = copy.sums[i];
        const TableTotals::Sum& b = original.sums[i];
        bool same = false;
        if (a.exact && b.exact) {
            same = a.high == b.high && a.whole == b.whole;
        } else {
            // The engines may add the same numbers in another order; the
            // sums may then differ by the rounding of the additions, never
            // by more.
            const double bound =
                2.0 * static_cast<double>(original.rows + 1) * DBL_EPSILON * std::max(a.magnitude, b.magnitude);
            same = a.value == b.value || std::fabs(a.value - b.value) <= bound;
        }
        if (!same)
            mismatch(QStringLiteral("die Summe der Spalte „%1“").arg(b.column), table,
                     a.exact ? wholeSum(a) : germanNumber(a.value), b.exact ? wholeSum(b) : germanNumber(b.value));
    }
}

// Where the rows go: the target's connection and how a block of rows is
// written there.
class TargetWriter {
public:
    virtual ~TargetWriter() = default;
    virtual Backend& backend() = 0;
    virtual QString displayName() const = 0;
    // Inside the target's transaction, before the first row.
    virtual void prepare() {}
    virtual void beginTable(const SchemaTable& table) = 0;
    virtual void write(const PackedResult& block) = 0;
    virtual void endTable() = 0;
    // After the last table, before the check.
    virtual void finish() {}
    // Ends whatever is half done, so that the transaction can be rolled back.
    virtual void abort() noexcept = 0;
};

// A new database file, through one prepared statement per table.
class FileWriter : public TargetWriter {
public:
    explicit FileWriter(SqliteBackend& file) : m_file(file) {}
    ~FileWriter() override { abort(); }

    Backend& backend() override { return m_file; }
    QString displayName() const override { return m_file.displayName(); }

    void beginTable(const SchemaTable& table) override
    {
        m_table = &table;
        QStringList marks;
        for (int i = 0; i < table.columns.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(tableName(table), columnList(table), marks.join(QStringLiteral(", ")))
                                   .toUtf8();
        if (sqlite3_prepare_v3(m_file.handle(), sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr) !=
            SQLITE_OK)
            fail(0);
    }

    void write(const PackedResult& block) override
    {
        const int columns = static_cast<int>(m_table->columns.size());
        for (const QByteArray& row : block.rows) {
            for (int c = 0; c < columns; ++c) {
                const packed::RawValue v = packed::raw(row, c);
                int rc = SQLITE_OK;
                switch (v.tag) {
                case packed::Null:
                    rc = sqlite3_bind_null(m_insert, c + 1);
                    break;
                case packed::Int:
                    rc = sqlite3_bind_int64(m_insert, c + 1, v.integer);
                    break;
                case packed::Real:
                    rc = sqlite3_bind_double(m_insert, c + 1, v.real);
                    break;
                case packed::Text:
                    rc = sqlite3_bind_text(m_insert, c + 1, v.data, v.size, SQLITE_STATIC);
                    break;
                case packed::Blob:
                    rc = sqlite3_bind_blob(m_insert, c + 1, v.data, v.size, SQLITE_STATIC);
                    break;
                }
                if (rc != SQLITE_OK)
                    fail(0);
            }
            errno = 0;
            if (sqlite3_step(m_insert) != SQLITE_DONE)
                fail(errno);
            sqlite3_reset(m_insert);
        }
    }

    void endTable() override { abort(); }

    void abort() noexcept override
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
    }

private:
    [[noreturn]] void fail(int systemError)
    {
        sqlite3* h = m_file.handle();
        throw m_file.failure(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)), systemError,
                             QStringLiteral("Die Tabelle „%1“ konnte nicht in die neue Datenbank geschrieben werden.")
                                 .arg(tableName(*m_table)));
    }

    SqliteBackend& m_file;
    const SchemaTable* m_table = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

// COPY's text format: a tab between values, a line per row, \N for null;
// a backslash, tab, line feed or carriage return in a text escaped.
void appendCopyValue(QByteArray& out, const packed::RawValue& v, FieldType type)
{
    char digits[32];
    switch (v.tag) {
    case packed::Null:
        out += "\\N";
        return;
    case packed::Int:
        if (type == FieldType::Boolean) {
            out += v.integer != 0 ? 't' : 'f';
        } else {
            const auto end = std::to_chars(digits, digits + sizeof digits, v.integer).ptr;
            out.append(digits, end - digits);
        }
        return;
    case packed::Real: {
        // The shortest text that reads back as exactly this number.
        const auto end = std::to_chars(digits, digits + sizeof digits, v.real).ptr;
        out.append(digits, end - digits);
        return;
    }
    case packed::Text:
    case packed::Blob:
        for (int i = 0; i < v.size; ++i) {
            const char ch = v.data[i];
            switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
                break;
            }
        }
        return;
    }
}

// A database on a server, through COPY FROM STDIN per table.
class ServerWriter : public TargetWriter {
public:
    explicit ServerWriter(PgBackend& server) : m_server(server) {}
    ~ServerWriter() override { abort(); }

    Backend& backend() override { return m_server; }
    QString displayName() const override { return m_server.displayName(); }

    void prepare() override
    {
        // The rows copied are no colleague's changes: the triggers that
        // report changes stay silent for this transaction.
        m_server.exec(QStringLiteral("SET LOCAL velmora.stille = 'ja'"), {});
        // Under the writers' lock, so that nobody fills it meanwhile.
        QStringList filled;
        for (const SchemaTable& t : schemaDescription()) {
            const PackedResult r =
                m_server.read(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(tableName(t)), {}, QString());
            if (!r.rows.isEmpty() && packed::raw(r.rows.first(), 0).integer != 0)
                filled << tableName(t);
        }
        if (!filled.isEmpty())
            throw DbError(QStringLiteral("Die Datenbank %1 enthält schon Daten (in %2 %3); in sie wird nicht "
                                         "kopiert. Kopiert wird nur in eine Datenbank, deren Tabellen leer sind.")
                              .arg(m_server.displayName(),
                                   filled.size() == 1 ? QStringLiteral("der Tabelle") : QStringLiteral("den Tabellen"),
                                   filled.join(QStringLiteral(", "))));
    }

    void beginTable(const SchemaTable& table) override
    {
        m_table = &table;
        m_types.clear();
        for (const SchemaColumn& c : table.columns)
            m_types.push_back(c.type);
        const QByteArray sql =
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(tableName(table), columnList(table)).toUtf8();
        PGresult* r = PQexec(m_server.handle(), sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        const QString detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok)
            fail(detail);
        m_copying = true;
    }

    void write(const PackedResult& block) override
    {
        m_buffer.clear();
        const int columns = static_cast<int>(m_types.size());
        for (const QByteArray& row : block.rows) {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    m_buffer += '\t';
                appendCopyValue(m_buffer, packed::raw(row, c), m_types[c]);
            }
            m_buffer += '\n';
        }
        if (PQputCopyData(m_server.handle(), m_buffer.constData(), static_cast<int>(m_buffer.size())) != 1)
            fail(QString::fromUtf8(PQerrorMessage(m_server.handle())).trimmed());
    }

    void endTable() override
    {
        m_copying = false;
        PGconn* conn = m_server.handle();
        if (PQputCopyEnd(conn, nullptr) != 1)
            fail(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        QString detail;
        bool ok = true;
        while (PGresult* r = PQgetResult(conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                ok = false;
                detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            }
            PQclear(r);
        }
        if (!ok)
            fail(detail);
    }

    void finish() override
    {
        // The server plans its statements from statistics of the tables;
        // they are there from the start, not only when it next gathers them.
        // (Tables of another owner it skips, with a warning not worth showing.)
        m_server.exec(QStringLiteral("SET LOCAL client_min_messages = error"), {});
        m_server.exec(QStringLiteral("ANALYZE %1").arg(schemaTables().join(QStringLiteral(", "))), {});
        // New records go on after the highest key copied.
        for (const SchemaTable& t : schemaDescription()) {
            const QString key = QString::fromLatin1(t.columns[keyIndex(t)].name);
            m_server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1.%2', '%3'), COALESCE(MAX(%4), 0) "
                                         "+ 1, false) FROM %5")
                              .arg(pgSchemaName(), tableName(t).toLower(), key.toLower(), key, tableName(t)),
                          {});
        }
    }

    void abort() noexcept override
    {
        if (!m_copying)
            return;
        m_copying = false;
        PGconn* conn = m_server.handle();
        if (conn && PQputCopyEnd(conn, "abgebrochen") == 1) {
            while (PGresult* r = PQgetResult(conn))
                PQclear(r);
        }
    }

private:
    [[noreturn]] void fail(const QString& detail)
    {
        abort();
        const bool lost = !m_server.handle() || PQstatus(m_server.handle()) == CONNECTION_BAD;
        QString text = lost ? QStringLiteral("Die Verbindung zur Datenbank %1 brach beim Kopieren der Tabelle „%2“ ab; "
                                             "auf dem Server wurde nichts gespeichert.")
                            : QStringLiteral("Der Server hat die Zeilen der Tabelle „%2“ für die Datenbank %1 nicht "
                                             "angenommen; auf dem Server wurde nichts gespeichert.");
        text = text.arg(m_server.displayName(), tableName(*m_table));
        if (!detail.isEmpty())
            text += QStringLiteral("\n\n(%1)").arg(detail);
        throw DbError(text, lost ? DbError::Kind::Connection : DbError::Kind::General);
    }

    PgBackend& m_server;
    const SchemaTable* m_table = nullptr;
    QVector<FieldType> m_types;
    QByteArray m_buffer;
    bool m_copying = false;
};

void report(const CopyProgress& progress, CopyStage stage, qint64 done, qint64 total)
{
    if (progress && !progress(stage, done, total))
        throw CopyCancelled(QStringLiteral("Das Kopieren wurde abgebrochen; die Kopie wurde verworfen."));
}

// Copies and checks every table inside the target's transaction, which is
// committed only when the copy equals the source.
CopyResult copyAndCheck(Database& source, TargetWriter& writer, const CopyProgress& progress)
{
    if (!source.isOpen())
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    // A copy pauses inside the source's transaction while it writes and
    // checks the target: a server must not take that for a stuck workstation.
    if (source.isServer()) {
        source.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0"));
        source.exec(QStringLiteral("SET statement_timeout = 0"));
    }
    // Writers of the source wait until the copy is done: it shows the
    // source at one moment.
    Transaction snapshot(source);
    Backend& from = *source.backend();
    Backend& to = writer.backend();
    const QString reading = QStringLiteral("Die Datenbank %1 kann nicht gelesen werden.").arg(source.displayName());
    const QString checking = QStringLiteral("Die Kopie in %1 kann nicht geprüft werden.").arg(writer.displayName());

    // A table a later version added and the source could not be given (it
    // was opened without the right to add it) stays empty in the copy.
    QVector<SchemaTable> tables;
    for (const SchemaTable& t : schemaDescription()) {
        if (!t.addedLater || source.table(QString::fromLatin1(t.name)))
            tables << t;
    }

    CopyResult result;
    QVector<TableTotals> totals;
    for (const SchemaTable& t : std::as_const(tables)) {
        totals << readTotals(from, t, reading);
        result.tables.push_back({tableName(t), totals.last().rows});
        result.rows += totals.last().rows;
    }

    to.begin();
    try {
        writer.prepare();
        QVector<QByteArray> checksums;
        qint64 done = 0;
        report(progress, CopyStage::Copying, done, result.rows);
        for (const SchemaTable& t : std::as_const(tables)) {
            writer.beginTable(t);
            Checksum checksum(t);
            BlockReader reader(from, t, reading);
            PackedResult block;
            while (reader.next(block)) {
                checksum.add(block);
                writer.write(block);
                done += block.rows.size();
                report(progress, CopyStage::Copying, done, result.rows);
            }
            writer.endTable();
            checksums << checksum.result();
        }
        writer.finish();

        done = 0;
        for (int i = 0; i < tables.size(); ++i) {
            const SchemaTable& t = tables[i];
            compareTotals(t, readTotals(to, t, checking), totals[i]);
            Checksum checksum(t);
            BlockReader reader(to, t, checking);
            PackedResult block;
            while (reader.next(block)) {
                checksum.add(block);
                done += block.rows.size();
                report(progress, CopyStage::Checking, done, result.rows);
            }
            if (checksum.result() != checksums[i])
                throw DbError(QStringLiteral("Die Prüfung der Kopie hat einen Unterschied gefunden: der Inhalt der "
                                             "Tabelle „%1“ stimmt in der Kopie nicht mit der Quelle überein. Die "
                                             "Kopie wurde verworfen.")
                                  .arg(tableName(t)));
        }
        to.commit();
    } catch (...) {
        writer.abort();
        to.rollback();
        throw;
    }
    return result;
}

bool schemaPresent(PgBackend& server)
{
    const PackedResult r = server.read(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = ?)"),
                                       {pgSchemaName()}, QString());
    return !r.rows.isEmpty() && packed::raw(r.rows.first(), 0).integer != 0;
}

} // namespace

CopyResult copyDatabaseToFile(Database& source, const QString& targetFile, const CopyProgress& progress)
{
    const QFileInfo target(targetFile);
    if (target.exists() || target.isSymLink())
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.")
                          .arg(QDir::toNativeSeparators(targetFile)));
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(QDir::toNativeSeparators(folder)));
    // The new file grows in a folder of its own beside its place and is
    // moved there only when it is complete and checked.
    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".velmora-kopie-XXXXXX")));
    if (!scratch.isValid())
        throw DbError(QStringLiteral("Im Ordner „%1“ kann die Kopie nicht angelegt werden: %2")
                          .arg(QDir::toNativeSeparators(folder), scratch.errorString()));
    const QString file = scratch.filePath(target.fileName());
    createDatabaseFile(file);

    CopyResult result;
    const QString connection = QStringLiteral("velmora-copy-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    {
        const auto removeConnection = qScopeGuard([&connection] { QSqlDatabase::removeDatabase(connection); });
        SqliteBackend copy(connection, file, source.busyTimeout());
        copy.settle();
        FileWriter writer(copy);
        result = copyAndCheck(source, writer, progress);
        writer.abort();
        copy.close();
    }
    if (!QFile::rename(file, targetFile))
        throw DbError(QFileInfo::exists(targetFile)
                          ? QStringLiteral("Die Datei „%1“ ist während des Kopierens entstanden; sie wird nicht "
                                           "überschrieben, die Kopie wurde verworfen.")
                                .arg(QDir::toNativeSeparators(targetFile))
                          : QStringLiteral("Die Kopie konnte nicht als „%1“ abgelegt werden; sie wurde verworfen.")
                                .arg(QDir::toNativeSeparators(targetFile)));
    return result;
}

CopyResult copyDatabaseToServer(Database& source, const ServerConfig& target, const CopyProgress& progress,
                                const QString& officeRole)
{
    PgBackend server(target, source.busyTimeout());
    // An administrator's copy may pause inside its transaction (reading and
    // checking the source) and run long statements; a workstation may not.
    server.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0"), {});
    server.exec(QStringLiteral("SET statement_timeout = 0"), {});
    QSet<QString> present;
    for (const QString& name : server.tableNames())
        present.insert(name.toLower());
    const bool hadSchema = schemaPresent(server);
    bool created = false;
    if (present.isEmpty()) {
        createServerDatabase(target, officeRole);
        created = true;
    } else {
        QStringList missing;
        for (const QString& name : schemaTables()) {
            if (!present.contains(name.toLower()))
                missing << name;
        }
        if (!missing.isEmpty())
            throw DbError(QStringLiteral("Die Datenbank %1 enthält im Schema „%2“ Tabellen, aber nicht die einer "
                                         "Velmora-Datenbank (es fehlt: %3); in sie wird nicht kopiert.")
                              .arg(target.displayName(), pgSchemaName(), missing.join(QStringLiteral(", "))),
                          DbError::Kind::NotADatabase);
        // Tables made earlier (perhaps by an older version, which left the
        // sign-in to everyone): from now on only the office signs in.
        limitSignIn(server, officeRole);
    }
    try {
        ServerWriter writer(server);
        CopyResult result = copyAndCheck(source, writer, progress);
        result.createdTables = created;
        return result;
    } catch (...) {
        // Tables this run made for the copy go again with it.
        if (created && !hadSchema) {
            try {
                // Quietly: the server would list every table it drops.
                server.exec(QStringLiteral("SET client_min_messages = warning"), {});
                server.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchemaName()), {});
            } catch (const DbError&) {
            }
        }
        throw;
    }
}

} // namespace velmora
