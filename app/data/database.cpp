/*
 * Holds one database connection behind a single interface, whether the data lies in an SQLite file
 * or on a PostgreSQL server. open() picks the backend by what the folder holds, checks the tables,
 * lets missing schema parts be added and reads the column layout; a failure in these steps closes
 * the database again. Statements go to the backend, and select() and selectValue() unpack what
 * read() returns. A depth counter shared by begin(), commit(), rollback() and close() turns nested
 * transactions into savepoints, so a successful begin() needs one matching commit() or rollback().
 */
#include "data/database.h"

#include "data/pgbackend.h"
#include "data/schema.h"
#include "data/schemaupgrade.h"
#include "data/serverconfig.h"
#include "data/sqlitebackend.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>

namespace velmora {

Database::Database(const QString& connectionName) : m_connectionName(connectionName) {}

Database::~Database()
{
    // The backend goes first, as Qt wants a named connection out of use before removeDatabase()
    // drops it.
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const
{
    // The cast gives null for another kind of backend and for no backend at all, so a closed
    // database yields an invalid connection too.
    if (auto* sqlite = dynamic_cast<SqliteBackend*>(m_backend.get()))
        return sqlite->connection();
    return {};
}

sqlite3* Database::handle() const
{
    if (auto* sqlite = dynamic_cast<SqliteBackend*>(m_backend.get()))
        return sqlite->handle();
    return nullptr;
}

bool Database::isOpen() const
{
    return m_backend && m_backend->isOpen();
}

QString Database::displayName() const
{
    // close() leaves m_filePath alone, so a message can still name the file after the backend is
    // gone.
    return m_backend ? m_backend->displayName() : QStringLiteral("„%1“").arg(QFileInfo(m_filePath).fileName());
}

bool Database::presentAt(const QString& filePath)
{
    return QFileInfo::exists(filePath) || ServerConfig::presentIn(QFileInfo(filePath).absolutePath());
}

void Database::setBusyTimeout(int milliseconds)
{
    // Kept as well as passed on, since open() hands the stored value to the backend it creates.
    m_busyTimeoutMs = milliseconds;
    if (m_backend)
        m_backend->setBusyTimeout(milliseconds);
}

void Database::open(const QString& filePath)
{
    close();
    // Must follow close(), which adds the old backend's waits to this counter; the other way round
    // they would count for the new database.
    m_closedWaits = 0;
    const QString folder = QFileInfo(filePath).absolutePath();
    // A folder whose database lives on a server holds the connection file;
    // it is taken even where an old copy of the file lies beside it.
    if (ServerConfig::presentIn(folder)) {
        const ServerConfig config = ServerConfig::readFile(ServerConfig::filePathIn(folder));
        m_backend = std::make_unique<PgBackend>(config, m_busyTimeoutMs);
    } else {
        m_backend = std::make_unique<SqliteBackend>(m_connectionName, filePath, m_busyTimeoutMs);
    }
    // Set once a backend exists: if its constructor throws, the previous path stays and m_backend
    // is still null.
    m_filePath = filePath;
    try {
        // The first statement that reads the database: the one wait for a
        // workstation that holds the file locked, and its message.
        checkTables();
        m_backend->settle();
        // Runs before readLayout() so that whatever it adds is part of the layout read next. Until
        // then table() finds nothing, since close() emptied m_tables.
        m_missingAdditions = addMissingSchemaParts(*this);
        readLayout();
    } catch (...) {
        close();
        throw;
    }
}

void Database::close()
{
    if (m_backend) {
        // Goes to the backend directly, because rollback() at depth 2 or more would undo just the
        // innermost savepoint.
        if (m_transactionDepth > 0)
            m_backend->rollback();
        m_closedWaits += m_backend->waits();
        m_backend->close();
    }
    m_backend.reset();
    m_tables.clear();
    m_missingAdditions.clear();
    m_transactionDepth = 0;
}

void Database::checkTables()
{
    QSet<QString> present;
    for (const QString& t : m_backend->tableNames())
        present.insert(t.toLower());
    // Gathered in full before throwing, so that one message names every missing table.
    QStringList missing;
    for (const QString& t : originalSchemaTables()) {
        if (!present.contains(t.toLower()))
            missing << t;
    }
    if (missing.isEmpty())
        return;
    const QString subject = isServer() ? QStringLiteral("Die Datenbank %1").arg(displayName())
                                       : QStringLiteral("Die Datei %1").arg(displayName());
    throw DbError((missing.size() == 1 ? QStringLiteral("%1 ist keine Velmora-Datenbank: es fehlt die Tabelle %2.")
                                       : QStringLiteral("%1 ist keine Velmora-Datenbank: es fehlen die Tabellen %2."))
                      .arg(subject, missing.join(QStringLiteral(", "))),
                  DbError::Kind::NotADatabase);
}

void Database::readLayout()
{
    m_tables.clear();
    // Every column the program reads or writes must be there: a statement
    // that names a missing one would fail at some later save.
    QStringList missing;
    for (const SchemaTable& schema : schemaDescription()) {
        const QString name = QString::fromLatin1(schema.name);
        // A table a later version added may be missing where the user may
        // not add it (see missingAdditions()); what uses it checks first.
        if (schema.addedLater && !m_backend->tableNames().contains(name, Qt::CaseInsensitive))
            continue;
        TableInfo t = m_backend->readTable(name);
        // Spelt as in the schema description, even where the database uses another case.
        t.name = name;
        for (const SchemaColumn& column : schema.columns) {
            if (t.indexOf(QString::fromLatin1(column.name)) < 0)
                missing << name + QLatin1Char('.') + QString::fromLatin1(column.name);
        }
        // Checked only while no column is missing: an absent key column is better reported by name
        // in the message below. Tables already stored at this throw are cleared by the close() in
        // open().
        if (t.keyColumn < 0 && missing.isEmpty())
            throw DbError(
                QStringLiteral("Die Tabelle %1 der Datenbank %2 hat keinen Schlüssel.").arg(name, displayName()),
                DbError::Kind::NotADatabase);
        m_tables.insert(name.toLower(), t);
    }
    if (missing.isEmpty())
        return;
    m_tables.clear();
    const QString subject = isServer() ? QStringLiteral("Die Datenbank %1").arg(displayName())
                                       : QStringLiteral("Die Datei %1").arg(displayName());
    throw DbError((missing.size() == 1
                       ? QStringLiteral("%1 ist keine vollständige Velmora-Datenbank: es fehlt die Spalte %2.")
                       : QStringLiteral("%1 ist keine vollständige Velmora-Datenbank: es fehlen die Spalten %2."))
                      .arg(subject, missing.join(QStringLiteral(", "))),
                  DbError::Kind::NotADatabase);
}

const TableInfo* Database::table(const QString& name) const
{
    // The pointer leads into m_tables, so it is good only until close() or the next open().
    auto it = m_tables.constFind(name.toLower());
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

int Database::exec(const QString& sql, const QVariantList& values)
{
    if (!m_backend)
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    return m_backend->exec(sql, values);
}

PackedResult Database::read(const QString& sql, const QVariantList& values, const QString& context)
{
    if (!m_backend)
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    return m_backend->read(sql, values, context);
}

QVector<QVariantList> Database::select(const QString& sql, const QVariantList& values)
{
    const PackedResult result = read(sql, values);
    QVector<QVariantList> rows;
    rows.reserve(result.rows.size());
    for (const QByteArray& packedRow : result.rows) {
        QVariantList row;
        row.reserve(result.names.size());
        // No schema type is known for a free statement, so each value is read as FieldType::Other.
        for (int c = 0; c < result.names.size(); ++c)
            row << packed::read(packedRow, c, FieldType::Other);
        rows << row;
    }
    return rows;
}

QVariant Database::selectValue(const QString& sql, const QVariantList& values)
{
    // The whole result is fetched and unpacked before its first value is taken, so the statement
    // itself should keep the result small. No row and a null value look the same to the caller.
    const QVector<QVariantList> rows = select(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void Database::begin()
{
    if (!m_backend)
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    if (m_transactionDepth > 0) {
        // Inside a running transaction: a savepoint, undone on its own.
        m_backend->exec(QStringLiteral("SAVEPOINT velmora%1").arg(m_transactionDepth), {});
        // Raised only after the savepoint exists, so a failed begin() leaves the depth as it was.
        // From depth 1 this creates velmora1 and goes to 2; the next level creates velmora2 and
        // goes to 3.
        ++m_transactionDepth;
        return;
    }
    m_backend->begin();
    m_transactionDepth = 1;
}

void Database::commit()
{
    if (m_transactionDepth == 0 || !m_backend)
        return;
    if (m_transactionDepth > 1) {
        // Lowered first because a savepoint bears the depth at which it was begun: at depth 2 this
        // gives 1 and releases velmora1.
        --m_transactionDepth;
        try {
            m_backend->exec(QStringLiteral("RELEASE velmora%1").arg(m_transactionDepth), {});
        } catch (const DbError&) {
            // The outermost commit reports a transaction the database ended.
        }
        return;
    }
    // Cleared before the backend commits: if that throws, a later rollback(), such as the one in
    // ~Transaction, finds depth 0 and does nothing.
    m_transactionDepth = 0;
    m_backend->commit();
}

void Database::rollback() noexcept
{
    if (m_transactionDepth == 0)
        return;
    // With the connection gone there is nothing to send; only the counter has to be put right.
    if (!isOpen()) {
        m_transactionDepth = 0;
        return;
    }
    if (m_transactionDepth > 1) {
        // Only this savepoint's part; the transaction around it goes on.
        // (Where the database already ended the whole transaction, these
        // fail, and the outermost commit reports it.)
        --m_transactionDepth;
        try {
            m_backend->exec(QStringLiteral("ROLLBACK TO velmora%1").arg(m_transactionDepth), {});
            // ROLLBACK TO undoes the changes but keeps the savepoint itself, so it is released
            // too, before the next begin() at this depth uses the same name again.
            m_backend->exec(QStringLiteral("RELEASE velmora%1").arg(m_transactionDepth), {});
        } catch (const DbError&) {
        }
        return;
    }
    m_transactionDepth = 0;
    m_backend->rollback();
}

DbError Database::translate(const QSqlError& error, const QString& context, int systemError)
{
    // Static and independent of the open backend: the texts come from the SQLite side even while a
    // server database is open.
    return SqliteBackend::translate(error, context, systemError);
}

DbError Database::translate(int code, const QString& detail, const QString& context, int systemError)
{
    return SqliteBackend::translate(code, detail, context, systemError);
}

} // namespace velmora
