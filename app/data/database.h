#pragma once

#include "data/backend.h"
#include "data/dberror.h"
#include "data/tableinfo.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

struct sqlite3;

namespace velmora {

// The one connection to a Velmora database: the file VelmoraData.mdb of the
// database folder, or, where the folder holds a connection file instead
// (see ServerConfig), a database on a PostgreSQL server. Opening checks that
// it is a usable Velmora database and reads the table layout from the
// database itself; it never creates or changes tables.
class Database {
public:
    explicit Database(const QString& connectionName = QStringLiteral("velmora"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path of VelmoraData.mdb in the database folder. Throws DbError
    // with a German text when the database is missing, no Velmora database,
    // lacks tables, is read-only, stays locked by another writer, or its
    // server cannot be reached.
    void open(const QString& filePath);
    void close();
    bool isOpen() const;
    QString filePath() const { return m_filePath; }
    // Which kind of database is open (SQLite when none is).
    Engine engine() const { return m_backend ? m_backend->engine() : Engine::SQLite; }
    bool isServer() const { return engine() == Engine::PostgreSQL; }
    // The database as messages name it.
    QString displayName() const;

    // True when the folder of this database file holds a database: the
    // file itself or a connection file.
    static bool presentAt(const QString& filePath);

    // How long a statement waits for another workstation's lock.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeoutMs; }
    // How many times statements had to wait since the database was last opened.
    int waits() const { return m_closedWaits + (m_backend ? m_backend->waits() : 0); }

    // The file database's connection and engine handle (invalid and null on
    // a server); for tools and tests that look at the file itself.
    QSqlDatabase connection() const;
    sqlite3* handle() const;
    Backend* backend() const { return m_backend.get(); }
    const TableInfo* table(const QString& name) const; // without regard to case
    // The parts of the schema that a later version added and that could not
    // be added to this database at open (a user without the right to change
    // tables); empty when the database is complete.
    QStringList missingAdditions() const { return m_missingAdditions; }

    // Runs one statement that returns no rows, with bound values.
    // Returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& values = {});
    // One statement's whole result.
    PackedResult read(const QString& sql, const QVariantList& values = {}, const QString& context = {});
    // The same as plain values (integers as qlonglong, numbers as double,
    // texts as QString, null as an invalid QVariant), for small results.
    QVector<QVariantList> select(const QString& sql, const QVariantList& values = {});
    // The first value of the first row, or an invalid QVariant.
    QVariant selectValue(const QString& sql, const QVariantList& values = {});

    // Write transactions take the write lock at once (waiting for it up to
    // the busy timeout), so a change is all-or-nothing. A transaction begun
    // inside another is a savepoint of it: rolling it back undoes only its
    // own part, and only the outermost commit makes anything permanent.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Turns a QSqlError, or a file database's result code with its text,
    // into the German message shown to the user. systemError is the errno
    // of the failed call, where known.
    static DbError translate(const class QSqlError& error, const QString& context = {}, int systemError = 0);
    static DbError translate(int code, const QString& detail, const QString& context = {}, int systemError = 0);

private:
    void checkTables();
    void readLayout();

    QString m_connectionName;
    QString m_filePath;
    int m_busyTimeoutMs = 8000;
    int m_transactionDepth = 0;
    int m_closedWaits = 0; // waits of a connection closed since the last opening
    std::unique_ptr<Backend> m_backend;
    QHash<QString, TableInfo> m_tables; // keyed by lower-case name
    QStringList m_missingAdditions;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace velmora
