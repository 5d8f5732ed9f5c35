#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

typedef struct pg_conn PGconn;
class QSocketNotifier;

namespace velmora {

class Backend;
class Database;

// What other workstations changed since the last report. Table names are
// lower case.
struct ChangeSet {
    // Anything may have changed (a database without the change log, a
    // connection that broke off, more changes than the log keeps).
    bool everything = false;
    QSet<QString> tables;
    QSet<QString> rows;     // "table:key"
    QSet<QString> projects; // "table:project"

    bool isEmpty() const { return !everything && tables.isEmpty(); }
    void add(const QString& table, const QString& key, const QString& project);
    void merge(const ChangeSet& other);
    bool touches(const QString& table) const;
    // A change of the table's rows of this project; for a table whose rows
    // belong to no project, any change of it.
    bool touchesProject(const QString& table, qint64 project) const;
    bool touchesRow(const QString& table, qint64 key) const;
};

// Watches the open database for what other workstations commit (see
// changelog.h) and reports it with changed(). Costs next to nothing while
// nobody writes: on a database file one PRAGMA data_version a second, which
// reads the file's header and writes nothing; on a server a connection of
// its own that waits for notifications without any polling.
//
// Follows the database by itself: it begins with the first opening, starts
// over when the database is opened anew, and pauses while a transaction of
// this workstation runs.
class ChangeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ChangeWatcher(Database& db, QObject* parent = nullptr);
    ~ChangeWatcher() override;

    // How often the file is looked at, in milliseconds (1000 by default).
    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    // Looks at once instead of waiting for the next turn.
    void checkNow();
    // Listening on the server, or the change log present in the file.
    bool isPrecise() const { return m_precise; }

signals:
    void changed(const velmora::ChangeSet& changes);

private:
    void tick();
    void begin();
    void end();
    void pollFile();
    void listen();
    void readNotifications();
    void report(const ChangeSet& changes);

    Database& m_db;
    QTimer m_timer;
    const Backend* m_backend = nullptr; // the connection watched; another means the database was opened anew
    bool m_precise = false;
    // file database
    qint64 m_dataVersion = -1;
    qint64 m_lastId = 0;
    // server
    PGconn* m_listener = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    int m_ownProcess = 0; // the server process of this workstation's own connection
    int m_listenFailures = 0;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::ChangeSet)
