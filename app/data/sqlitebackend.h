#pragma once

#include "data/backend.h"

#include <QSqlDatabase>

#include <atomic>

struct sqlite3;
class QSqlError;

namespace velmora {

// A database file, shared over a folder: the embedded default.
class SqliteBackend : public Backend {
public:
    // Opens an existing file (never creates one) and registers what the
    // statements need on the connection. The first statement that reads the
    // file is the caller's tableNames().
    SqliteBackend(const QString& connectionName, const QString& filePath, int busyTimeoutMs);
    ~SqliteBackend() override;

    Engine engine() const override { return Engine::SQLite; }
    QString displayName() const override;
    bool isOpen() const override;
    void close() noexcept override;
    QStringList tableNames() override;
    // Keeps the rollback journal and tunes the connection's cache.
    void settle() override;
    TableInfo readTable(const QString& name) override;
    int exec(const QString& sql, const QVariantList& values) override;
    PackedResult read(const QString& sql, const QVariantList& values, const QString& context) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    void setBusyTimeout(int milliseconds) override { m_busyTimeoutMs = milliseconds; }
    int waits() const override { return m_waits; }
    QString sameValueOperator() const override { return QStringLiteral("IS"); }
    QString lastKeyExpression() const override { return QStringLiteral("last_insert_rowid()"); }

    QSqlDatabase connection() const;
    sqlite3* handle() const { return m_handle; }
    QString filePath() const { return m_filePath; }

    // The German message for an engine result code with its text.
    // systemError is the errno of the failed call, where known.
    static DbError translate(int code, const QString& detail, const QString& context = {}, int systemError = 0);
    static DbError translate(const QSqlError& error, const QString& context = {}, int systemError = 0);
    // The same for a failure on this connection: a write that failed because
    // the disk or the process's file-size limit is full is told as such even
    // where the engine reports only a failed write.
    DbError failure(const QSqlError& error, int systemError, const QString& context = {}) const;
    DbError failure(int code, const QString& detail, int systemError, const QString& context = {}) const;

private:
    void registerFunctions();
    static int busyHandler(void* backend, int attempt);
    bool storageExhausted() const;

    QString m_connectionName;
    QString m_filePath;
    int m_busyTimeoutMs;
    // Counted here, read by whoever watches the connection (another thread may).
    std::atomic<int> m_waits{0};
    qint64 m_waitStartedMs = 0;
    sqlite3* m_handle = nullptr;
};

} // namespace velmora
