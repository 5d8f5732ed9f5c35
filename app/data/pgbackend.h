#pragma once

#include "data/backend.h"
#include "data/serverconfig.h"

#include <QByteArray>

#include <atomic>
#include <functional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace velmora {

// A database on a PostgreSQL server, through libpq.
//
// Every session puts the database's own schema before the system catalogue
// on its search path, so the statements find the Velmora tables, the German
// collation and now() answering a date-time number, and sets everything else
// it relies on itself. Writers that belong together take one lock for the
// database, as the file database does, so a total read inside a transaction
// stays true until its commit; only roles that may write the tables can take
// it.
//
// A connection that broke off is reported once, in German; the next command
// outside a transaction connects again.
class PgBackend : public Backend {
public:
    // Connects; throws DbError (Kind::Connection) with a German message when
    // the server cannot be reached or refuses the sign-in.
    PgBackend(const ServerConfig& config, int busyTimeoutMs);
    ~PgBackend() override;

    Engine engine() const override { return Engine::PostgreSQL; }
    QString displayName() const override { return m_config.displayName(); }
    bool isOpen() const override { return m_conn != nullptr; }
    void close() noexcept override;
    QStringList tableNames() override;
    TableInfo readTable(const QString& name) override;
    int exec(const QString& sql, const QVariantList& values) override;
    PackedResult read(const QString& sql, const QVariantList& values, const QString& context) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    void setBusyTimeout(int milliseconds) override;
    int waits() const override { return m_waits; }
    QString sameValueOperator() const override { return QStringLiteral("IS NOT DISTINCT FROM"); }
    // As a subquery: evaluated once, so the key's index finds the row
    // (lastval() itself may change between rows and forces a full scan).
    QString lastKeyExpression() const override { return QStringLiteral("(SELECT lastval())"); }

    const ServerConfig& config() const { return m_config; }
    PGconn* handle() const { return m_conn; }
    // A further connection to the same database, with the settings of a
    // Velmora session, for the caller to own and end with PQfinish; DbError
    // as the constructor when that fails.
    PGconn* openSideConnection();

    // Called about every tenth of a second while the database is being
    // opened and its server does not answer yet, so the program can keep
    // its windows painted. (Not while connecting again in the middle of a
    // command: nothing else may run then.)
    static void setWaitHook(std::function<void()> hook);

    // "?" placeholders as PostgreSQL numbers them ($1, $2, …), leaving
    // quoted texts and names alone.
    static QString numberedPlaceholders(const QString& sql);

private:
    enum class Outcome { Committed, NotCommitted, Unknown };

    void connect();
    // A new connection, or DbError with a German message; calls the wait
    // hook while it waits when the database is being opened.
    PGconn* openConnection(bool opening);
    void reconnect();
    void setUpSession();
    // Gives a further connection the settings every Velmora session relies
    // on, whatever the role's or the database's defaults say; DbError when
    // the server refuses them.
    static void applySessionSettings(PGconn* conn, int lockTimeoutMs);
    // After the connection broke off while COMMIT was on its way.
    Outcome outcomeOfLostCommit();
    // Connects again after the connection broke off, unless a transaction
    // was running on it: that one is lost and must be reported, not resumed.
    void ensureConnected();
    bool broken() const;
    PGresult* run(const QString& sql, const QVariantList& values, const QString& context);
    DbError errorOf(PGresult* result, const QString& context);
    DbError connectionLost(const QString& context) const;

    ServerConfig m_config;
    PGconn* m_conn = nullptr;
    int m_busyTimeoutMs;
    int m_appliedLockTimeout = -1;
    // Counted here, read by whoever watches the connection (another thread may).
    std::atomic<int> m_waits{0};
    bool m_inTransaction = false;
    bool m_lostInTransaction = false;
    QByteArray m_transactionId; // the running transaction's number, as text
    bool m_serverEnded = false; // the server said it ends the session
};

} // namespace velmora
