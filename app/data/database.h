#pragma once

#include "dberror.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;

namespace velmora {

enum class FieldType { AutoNumber, Text, Memo, Integer, DateTime, Currency, Boolean, Other };

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0;          // character limit of a text column
    bool notNull = false;
    bool primaryKey = false;
};

struct TableInfo {
    QString name;
    QVector<ColumnInfo> columns;
    int keyColumn = -1;    // index of the auto-number key, or -1

    int indexOf(const QString& column) const; // without regard to case
};

// The one connection to a database file. Opening checks that the file is a
// usable Velmora database and reads the table layout from the file itself;
// it never creates or changes tables.
class Database {
public:
    explicit Database(const QString& connectionName = QStringLiteral("velmora"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Throws DbError with a German text when the file is missing, no
    // database, lacks tables, is read-only or stays locked by another writer.
    void open(const QString& filePath);
    void close();
    bool isOpen() const;
    QString filePath() const { return m_filePath; }

    // How long a statement waits for another workstation's lock.
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    int busyTimeout() const { return m_busyTimeoutMs; }
    // How many times statements had to wait since the file was last opened.
    int waits() const { return m_waits; }

    QSqlDatabase connection() const;
    // The engine's own handle, for reading large results without a copy per value.
    sqlite3* handle() const { return m_handle; }
    const TableInfo* table(const QString& name) const; // without regard to case

    // Runs one statement that returns no rows, with bound values.
    // Returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& values = {});

    // Write transactions take the write lock at once (waiting for it up to
    // the busy timeout), so a change is all-or-nothing. A transaction begun
    // inside another is a savepoint of it: rolling it back undoes only its
    // own part, and only the outermost commit makes anything permanent.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Turns a QSqlError, or an engine result code with its text, into the
    // German message shown to the user. systemError is the errno of the
    // failed call, where known.
    static DbError translate(const class QSqlError& error, const QString& context = {}, int systemError = 0);
    static DbError translate(int code, const QString& detail, const QString& context = {}, int systemError = 0);
    // The same for a failure on this connection: a write that failed because
    // the disk or the process's file-size limit is full is told as such even
    // where the engine reports only a failed write.
    DbError failure(const class QSqlError& error, int systemError, const QString& context = {}) const;
    DbError failure(int code, const QString& detail, int systemError, const QString& context = {}) const;

private:
    void checkUsable();
    void readLayout();
    void registerFunctions();
    void tune();
    static int busyHandler(void* database, int attempt);
    bool storageExhausted() const;

    QString m_connectionName;
    QString m_filePath;
    int m_busyTimeoutMs = 8000;
    int m_waits = 0;
    qint64 m_waitStartedMs = 0;

    int m_transactionDepth = 0;
    sqlite3* m_handle = nullptr;
    QHash<QString, TableInfo> m_tables; // keyed by lower-case name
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
