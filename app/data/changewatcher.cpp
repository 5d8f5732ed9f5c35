/*
 * Turns commits of other connections into ChangeSet reports, driven by a timer. Each tick compares
 * the current backend with the one being watched and starts over when they differ. A file is then
 * polled through its data version and the change log, while a server gets a second connection
 * whose socket wakes readNotifications(). Wherever the exact rows cannot be known, the set is
 * marked as everything, so that receivers reload too much rather than miss a change.
 */
#include "data/changewatcher.h"

#include "data/changelog.h"
#include "data/database.h"
#include "data/pgbackend.h"

#include <QSocketNotifier>

#include <libpq-fe.h>

namespace velmora {

// The table is recorded even when key and project are empty. For "Aufgaben", "12", "7" the sets
// gain "aufgaben", "aufgaben:12" and "aufgaben:7"; the touches functions build their lookups in
// the same form.
void ChangeSet::add(const QString& table, const QString& key, const QString& project)
{
    const QString t = table.toLower();
    tables.insert(t);
    if (!key.isEmpty())
        rows.insert(t + QLatin1Char(':') + key);
    if (!project.isEmpty())
        projects.insert(t + QLatin1Char(':') + project);
}

void ChangeSet::merge(const ChangeSet& other)
{
    everything = everything || other.everything;
    tables.unite(other.tables);
    rows.unite(other.rows);
    projects.unite(other.projects);
}

bool ChangeSet::touches(const QString& table) const
{
    return everything || tables.contains(table.toLower());
}

// The check of everything comes first because the sets may be empty in that case. A changed row
// without a project matches no project number if its table has a project column.
bool ChangeSet::touchesProject(const QString& table, qint64 project) const
{
    if (everything)
        return true;
    const QString t = table.toLower();
    if (!tables.contains(t))
        return false;
    return projectColumnOf(table).isEmpty() || projects.contains(t + QLatin1Char(':') + QString::number(project));
}

bool ChangeSet::touchesRow(const QString& table, qint64 key) const
{
    return everything || rows.contains(table.toLower() + QLatin1Char(':') + QString::number(key));
}

ChangeWatcher::ChangeWatcher(Database& db, QObject* parent) : QObject(parent), m_db(db)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
}

ChangeWatcher::~ChangeWatcher()
{
    end();
}

// tick() may open the listening connection first; notifications that have already arrived are then
// read without waiting for the socket notifier.
void ChangeWatcher::checkNow()
{
    tick();
    if (m_listener)
        readNotifications();
}

void ChangeWatcher::tick()
{
    if (!m_db.isOpen()) {
        if (m_backend)
            end();
        return;
    }
    // A command of this workstation is writing: its own transaction would
    // hide what others did; the next turn looks.
    if (m_db.inTransaction())
        return;

    if (m_db.backend() != m_backend)
        begin();
    if (m_db.isServer()) {
        if (!m_listener)
            listen();
        return;
    }
    pollFile();
}

// The notifier goes before PQfinish(), which closes the socket it watches. Calling this with
// nothing open is harmless, and begin() relies on that.
void ChangeWatcher::end()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener)
        PQfinish(m_listener);
    m_listener = nullptr;
    m_backend = nullptr;
    m_precise = false;
    m_dataVersion = -1;
}

// For a file, m_precise is decided only here and holds until the database is opened anew. An empty
// log gives a null max(ID), read as 0, so the first row with ID 1 shows no gap.
void ChangeWatcher::begin()
{
    end();
    m_backend = m_db.backend();
    m_listenFailures = 0;
    if (m_db.isServer())
        return;
    try {
        m_dataVersion = m_db.selectValue(QStringLiteral("PRAGMA data_version")).toLongLong();
        m_precise = m_db.table(changeTable()) != nullptr &&
                    changeLogAddition().present(m_db); // the triggers may be missing on a read-only file
        if (m_precise)
            m_lastId = m_db.selectValue(QStringLiteral("SELECT max(ID) FROM %1").arg(changeTable())).toLongLong();
    } catch (const DbError&) {
        // Locked just now: the next turn compares with this one.
        m_precise = false;
    }
}

void ChangeWatcher::pollFile()
{
    ChangeSet changes;
    try {
        const qint64 version = m_db.selectValue(QStringLiteral("PRAGMA data_version")).toLongLong();
        if (version == m_dataVersion)
            return;
        m_dataVersion = version;
        if (!m_precise) {
            changes.everything = true;
        } else {
            // With m_lastId 40 and 1000 rows kept, a newest ID of 1540 means that 541 is the first
            // row left. That is beyond 41, so rows were lost and everything is reported. The loop
            // below still runs then, to move m_lastId on for the next poll.
            const QVector<QVariantList> rows = m_db.select(
                QStringLiteral("SELECT ID, Tabelle, Nr, Projekt FROM %1 WHERE ID > ? ORDER BY ID").arg(changeTable()),
                {m_lastId});
            // The log keeps only its last rows: a gap means some were dropped
            // before this workstation read them.
            if (!rows.isEmpty() && rows.first().value(0).toLongLong() > m_lastId + 1)
                changes.everything = true;
            for (const QVariantList& row : rows) {
                m_lastId = std::max(m_lastId, row.value(0).toLongLong());
                const QVariant key = row.value(2);
                const QVariant project = row.value(3);
                changes.add(row.value(1).toString(), key.isValid() ? key.toString() : QString(),
                            project.isValid() ? project.toString() : QString());
            }
        }
    } catch (const DbError&) {
        // A writer holds the file longer than the busy timeout: the version
        // stays unread, the next turn tries again.
        return;
    }
    report(changes);
}

// After a failure the counter starts at 1, so nine calls return at once and the tenth, with the
// counter at 10, tries again; after another failure it goes on from 11 to 20. At the default
// interval that is one attempt about every ten seconds. The very first attempt, with the counter
// at 0, is made without delay.
void ChangeWatcher::listen()
{
    // After the connection failed, try again only now and then.
    if (m_listenFailures > 0 && (m_listenFailures++ % 10) != 0)
        return;
    auto* server = dynamic_cast<PgBackend*>(m_db.backend());
    if (!server)
        return;
    PGconn* conn = nullptr;
    try {
        conn = server->openSideConnection();
    } catch (const DbError&) {
        m_listenFailures = std::max(1, m_listenFailures);
        return;
    }
    const QByteArray statement = "LISTEN " + changeChannel().toLatin1();
    PGresult* r = PQexec(conn, statement.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        PQfinish(conn);
        m_listenFailures = std::max(1, m_listenFailures);
        return;
    }
    // Must be read before the counter is reset, since a nonzero count is the only sign that
    // earlier attempts failed or a connection was lost.
    const bool again = m_listenFailures > 0;
    m_listenFailures = 0;
    m_listener = conn;
    m_precise = true;
    m_ownProcess = server->handle() ? PQbackendPID(server->handle()) : 0;
    m_notifier = new QSocketNotifier(PQsocket(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readNotifications(); });
    // What was committed while nobody listened is unknown.
    if (again) {
        ChangeSet all;
        all.everything = true;
        report(all);
    }
}

void ChangeWatcher::readNotifications()
{
    if (!m_listener)
        return;
    ChangeSet changes;
    if (!PQconsumeInput(m_listener) || PQstatus(m_listener) == CONNECTION_BAD) {
        // The server or the network went away: listen again later, and
        // since anything may have happened meanwhile, say so.
        delete m_notifier;
        m_notifier = nullptr;
        PQfinish(m_listener);
        m_listener = nullptr;
        m_precise = false;
        // Makes listen() hold back at first and, once it succeeds, report everything again for the
        // time without a connection.
        m_listenFailures = 1;
        changes.everything = true;
        report(changes);
        return;
    }
    // The own connection may have been made anew since.
    if (const auto* server = dynamic_cast<PgBackend*>(m_db.backend()); server && server->handle())
        m_ownProcess = PQbackendPID(server->handle());
    while (PGnotify* n = PQnotifies(m_listener)) {
        // The server also delivers what this workstation's main connection committed; the process
        // number filters that out. A payload "aufgaben:12:7" splits into table, key and project,
        // and an empty part is skipped by add().
        if (n->be_pid != m_ownProcess) {
            const QStringList parts = QString::fromUtf8(n->extra).split(QLatin1Char(':'));
            changes.add(parts.value(0), parts.value(1), parts.value(2));
        }
        PQfreemem(n);
    }
    report(changes);
}

void ChangeWatcher::report(const ChangeSet& changes)
{
    // An empty set is normal here: another connection may have written only to tables without
    // triggers, or the notifications were all this workstation's own.
    if (!changes.isEmpty())
        emit changed(changes);
}

} // namespace velmora
