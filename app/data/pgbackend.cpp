#include "data/pgbackend.h"

#include "data/schema.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <limits>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace velmora {

namespace {

// The one lock writers of a Velmora database take for their transaction: a
// lock on the options table that conflicts with itself. Only a role that may
// change that table's rows may take it (an advisory lock, by contrast, any
// role that can connect could take and hold), and no role's reading waits
// for it. Nothing else writes that table while a save runs; its rows change
// so rarely that the server's own maintenance never gets in the way.
QByteArray writerLockStatement()
{
    return "LOCK TABLE " + pgSchemaName().toUtf8() + ".Optionen IN SHARE ROW EXCLUSIVE MODE";
}

// How long a session may stand idle inside a transaction, and the longest
// any one statement may run, in milliseconds.
constexpr int kIdleInTransactionMs = 5000;
constexpr int kStatementTimeoutMs = 120000;

// Type numbers of the server's built-in types, as the results report them.
enum Oid : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700,
};

enum class Conversion { Boolean, Integer, Real, Numeric, Bytes, Text };

Conversion conversionOf(unsigned type)
{
    switch (type) {
    case BoolOid:
        return Conversion::Boolean;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return Conversion::Integer;
    case Float4Oid:
    case Float8Oid:
        return Conversion::Real;
    case NumericOid:
        return Conversion::Numeric;
    case ByteaOid:
        return Conversion::Bytes;
    default:
        return Conversion::Text;
    }
}

QString sqlState(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

QString serverText(const PGresult* result, PGconn* conn)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary)
        return QString::fromUtf8(primary).trimmed();
    return QString::fromUtf8(conn ? PQerrorMessage(conn) : "").trimmed();
}

// The server writes numbers in the C form ("0.3125", "-1e-05", "Infinity"),
// whatever the workstation's language: they are read without the process
// locale, which on a German desktop would stop at the point.
double realFromText(const char* text, int length)
{
    double value = 0;
    if (std::from_chars(text, text + length, value).ec == std::errc())
        return value;
    return std::numeric_limits<double>::quiet_NaN();
}

QByteArray parameterText(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<double>() || v.metaType() == QMetaType::fromType<float>())
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.metaType() == QMetaType::fromType<bool>())
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    if (v.metaType() == QMetaType::fromType<int>() || v.metaType() == QMetaType::fromType<qlonglong>())
        return QByteArray::number(v.toLongLong());
    return v.toString().toUtf8();
}

FieldType typeFromServer(const QString& type, bool identity, int* size)
{
    static const QRegularExpression varchar(QStringLiteral(R"(^character varying\((\d+)\)$)"));
    if (identity)
        return FieldType::AutoNumber;
    if (const auto m = varchar.match(type); m.hasMatch()) {
        *size = m.captured(1).toInt();
        return FieldType::Text;
    }
    if (type == QLatin1String("text") || type == QLatin1String("character varying"))
        return FieldType::Memo;
    if (type == QLatin1String("integer") || type == QLatin1String("smallint"))
        return FieldType::Integer;
    if (type == QLatin1String("double precision"))
        return FieldType::DateTime;
    if (type == QLatin1String("bigint"))
        return FieldType::Currency;
    if (type == QLatin1String("boolean"))
        return FieldType::Boolean;
    return FieldType::Other;
}

const SchemaTable* describedTable(const QString& name)
{
    for (const SchemaTable& t : schemaDescription()) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString describedColumn(const SchemaTable& table, const QString& name)
{
    for (const SchemaColumn& c : table.columns) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(c.name);
    }
    return {};
}

// The server folds names to lower case; the windows, the reports and the
// saved column layouts know them as the schema spells them, or as the
// statement does (a name given with "as"). The tables the statement reads
// are looked up once for all its columns.
QStringList spelledNames(const QStringList& folded, const QString& statement)
{
    static const QRegularExpression tablesRead(QStringLiteral(R"(\b(?:from|join)\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression words(QStringLiteral(R"(\b[A-Za-z_][A-Za-z0-9_]*\b)"));
    QVector<const SchemaTable*> tables;
    for (auto it = tablesRead.globalMatch(statement); it.hasNext();) {
        if (const SchemaTable* t = describedTable(it.next().captured(1)))
            tables << t;
    }
    const auto spell = [&](const QString& name) {
        for (const SchemaTable* t : std::as_const(tables)) {
            QString spelled = describedColumn(*t, name);
            if (!spelled.isEmpty())
                return spelled;
        }
        for (auto it = words.globalMatch(statement); it.hasNext();) {
            QString word = it.next().captured(0);
            if (word.compare(name, Qt::CaseInsensitive) == 0)
                return word;
        }
        for (const SchemaTable& t : schemaDescription()) {
            QString spelled = describedColumn(t, name);
            if (!spelled.isEmpty())
                return spelled;
        }
        return name;
    };
    QStringList names;
    names.reserve(folded.size());
    for (const QString& name : folded)
        names << spell(name);
    return names;
}

} // namespace

PgBackend::PgBackend(const ServerConfig& config, int busyTimeoutMs) : m_config(config), m_busyTimeoutMs(busyTimeoutMs)
{
    connect();
}

PgBackend::~PgBackend()
{
    close();
}

void PgBackend::close() noexcept
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = false;
}

namespace {

std::function<void()>& waitHook()
{
    static std::function<void()> hook;
    return hook;
}

// Waits until the socket is ready for what the last poll asked for, or the
// deadline passes (false). The waiting hook, if asked for, is called every
// tenth of a second meanwhile.
bool waitForSocket(PGconn* conn, bool forWriting, const QDeadlineTimer& deadline, bool callHook)
{
    const int socket = PQsocket(conn);
    if (socket < 0)
        return true; // nothing to wait for; the next poll reports the failure
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int timeout = left < 0 ? 100 : static_cast<int>(std::min<qint64>(left, 100));
#ifdef _WIN32
        WSAPOLLFD p{};
        p.fd = static_cast<SOCKET>(socket);
        p.events = forWriting ? POLLWRNORM : POLLRDNORM;
        const int rc = WSAPoll(&p, 1, timeout);
        if (rc != 0)
            return true;
#else
        pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const int rc = ::poll(&p, 1, timeout);
        if (rc > 0 || (rc < 0 && errno != EINTR))
            return true;
#endif
        if (callHook && waitHook())
            waitHook()();
    }
}

// Whether the server has sent something on an idle connection: a
// connection it closed (a restart, an administrator) says so before
// anything is sent on it.
bool inputWaiting(PGconn* conn)
{
    const int socket = PQsocket(conn);
    if (socket < 0)
        return false;
#ifdef _WIN32
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(socket);
    p.events = POLLRDNORM;
    return WSAPoll(&p, 1, 0) > 0;
#else
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
#endif
}

// The SQLSTATE the server gave a refused sign-in ("… FATAL:  3D000: …"
// in the verbose form of the message), or an empty string.
QString connectionState(const QString& message)
{
    // Five letters and digits, at least one a digit (not the word "FATAL").
    static const QRegularExpression code(QStringLiteral(R"(:\s+((?=[A-Z]{0,4}[0-9])[0-9A-Z]{5}):\s)"));
    const auto m = code.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The verbose message as a user may read it: without the code and the
// place in the server's source.
QString readableDetail(QString message)
{
    static const QRegularExpression location(QStringLiteral(R"(\n?[A-Z]+:\s+[A-Za-z_]+, [a-z_]+\.c:\d+)"));
    static const QRegularExpression code(QStringLiteral(R"(:(\s+)(?=[A-Z]{0,4}[0-9])[0-9A-Z]{5}:\s)"));
    message.remove(location);
    message.replace(code, QStringLiteral(":\\1"));
    return message.trimmed();
}

// libpq's message on one line: its lines become sentences ("Verbindung
// abgelehnt. Läuft der Server …?").
QString oneLine(const QString& message)
{
    QStringList sentences;
    for (const QString& line : message.split(QLatin1Char('\n'))) {
        QString sentence = line.simplified();
        if (sentence.isEmpty())
            continue;
        if (!sentences.isEmpty() && !sentences.last().back().isPunct())
            sentences.last() += QLatin1Char('.');
        sentences << sentence;
    }
    return sentences.join(QLatin1Char(' '));
}

// A sign-in that failed over the encryption or the server's certificate.
bool tlsFailure(const QString& message)
{
    for (const char* word : {"SSL", "certificate", "Zertifikat", "channel binding", "Kanalbindung", "sslmode"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The password file libpq reads, when it is there but ignored because
// others may read it (libpq then warns only on its error output).
QString ignoredPasswordFile()
{
#ifdef _WIN32
    return {};
#else
    QString path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty())
        path = QDir::homePath() + QStringLiteral("/.pgpass");
    const QFileInfo file(path);
    if (!file.isFile())
        return {};
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return file.permissions() & others ? path : QString();
#endif
}

// The longest a workstation waits for the servers of its file together.
constexpr int kLongestConnectSeconds = 60;

} // namespace

void PgBackend::setWaitHook(std::function<void()> hook)
{
    waitHook() = std::move(hook);
}

PGconn* PgBackend::openConnection(bool opening)
{
    // Made step by step, so that the server's refusal comes with its code
    // (a database that does not exist is told apart from a wrong password)
    // and the wait ends with the connect timeout whatever libpq would do.
    // Several servers are tried in turn, each with its own timeout, and all
    // of them within a bounded time.
    const int seconds = std::max(2, m_config.connectionTimeout());
    const QStringList servers = m_config.servers();
    const QDeadlineTimer overall{
        std::chrono::seconds(std::min<qsizetype>(kLongestConnectSeconds, seconds * servers.size()))};
    QString message;
    bool timedOut = false;
    bool needed = false;
    bool used = false;
    for (int server = 0; server < servers.size(); ++server) {
        const QByteArray parameters = m_config.connectionString(servers.size() > 1 ? server : -1).toUtf8();
        PGconn* conn = PQconnectStart(parameters.constData());
        if (!conn)
            throw DbError(QStringLiteral("Für die Verbindung zum Datenbankserver fehlt der Arbeitsspeicher."),
                          DbError::Kind::Connection);
        PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
        timedOut = false;
        if (PQstatus(conn) != CONNECTION_BAD) {
            QDeadlineTimer deadline{std::chrono::seconds(seconds)};
            if (overall.remainingTime() < deadline.remainingTime())
                deadline = overall;
            PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
            while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
                if (!waitForSocket(conn, polled == PGRES_POLLING_WRITING, deadline, opening)) {
                    timedOut = true;
                    break;
                }
                polled = PQconnectPoll(conn);
            }
        }
        if (!timedOut && PQstatus(conn) == CONNECTION_OK) {
            PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
            return conn;
        }
        message = QString::fromUtf8(PQerrorMessage(conn));
        needed = PQconnectionNeedsPassword(conn);
        used = PQconnectionUsedPassword(conn);
        PQfinish(conn);
        if (overall.hasExpired())
            break;
    }
    const QString state = connectionState(message);
    QString detail = readableDetail(message);
    if (timedOut)
        detail = QStringLiteral("keine Antwort nach %1 Sekunden").arg(seconds);
    QString text;
    DbError::Kind kind = DbError::Kind::Connection;
    if (state == QLatin1String("3D000")) {
        text = QStringLiteral("Die Datenbank %1 gibt es auf dem Server nicht.\n\nPrüfen Sie die Angabe "
                              "„dbname“ in der Verbindungsdatei oder fragen Sie Ihren Administrator.");
        kind = DbError::Kind::Missing;
    } else if (state == QLatin1String("53300") || state.startsWith(QLatin1String("57P"))) {
        text = QStringLiteral("Der Server der Datenbank %1 nimmt gerade keine Verbindung an: er startet, fährt "
                              "herunter oder hat schon so viele Verbindungen, wie er zulässt.\n\nBitte versuchen "
                              "Sie es gleich noch einmal.");
    } else if (tlsFailure(message)) {
        text = QStringLiteral("Die Datenbank %1 ist nicht zu erreichen: die verschlüsselte Verbindung (TLS) kam "
                              "nicht zustande, oder der Server konnte sich nicht als der richtige ausweisen.\n\n"
                              "Prüfen Sie die Angaben sslmode, sslrootcert und channel_binding in Ihren eigenen "
                              "Einstellungen (Gruppe „Datenbankserver“) und in der Verbindungsdatei, oder fragen "
                              "Sie Ihren Administrator.");
    } else if (needed && !ignoredPasswordFile().isEmpty()) {
        text = QStringLiteral("Der Datenbankserver verlangt für die Datenbank %1 ein Passwort. Ihre Passwortdatei "
                              "„%2“ übergeht PostgreSQL, weil auch andere sie lesen können.\n\nMachen Sie sie nur "
                              "für sich lesbar: chmod 600 %2")
                   .arg(QStringLiteral("%1"), QDir::toNativeSeparators(ignoredPasswordFile()));
    } else if (needed) {
        text = QStringLiteral("Der Datenbankserver verlangt für die Datenbank %1 ein Passwort, für Sie ist aber "
                              "keines hinterlegt.\n\nTragen Sie Ihr Passwort in Ihre eigene Datei ~/.pgpass ein "
                              "(eine Zeile „Server:Port:Datenbank:Benutzer:Passwort“, nur für Sie lesbar) oder "
                              "fragen Sie Ihren Administrator.");
    } else if (state == QLatin1String("28P01") || (used && state.isEmpty())) {
        text = QStringLiteral("Der Datenbankserver hat die Anmeldung an der Datenbank %1 abgelehnt: der "
                              "Benutzername oder das Passwort stimmt nicht.\n\nPrüfen Sie das Passwort in Ihrer "
                              "Datei ~/.pgpass oder fragen Sie Ihren Administrator.");
    } else if (state.startsWith(QLatin1String("28")) || state == QLatin1String("42501")) {
        text = QStringLiteral("Der Datenbankserver hat die Anmeldung an der Datenbank %1 abgelehnt: diesen "
                              "Benutzer kennt er nicht, oder er lässt ihn von diesem Arbeitsplatz aus nicht "
                              "zu.\n\nPrüfen Sie die Angabe „user“ in der Verbindungsdatei oder fragen Sie Ihren "
                              "Administrator.");
    } else {
        text = QStringLiteral("Die Datenbank %1 ist nicht zu erreichen: der Server antwortet nicht, oder er hat "
                              "die Verbindung abgelehnt.\n\nPrüfen Sie, ob der Server läuft und das Netz verbunden "
                              "ist, und die Angaben der Verbindungsdatei.");
    }
    // libpq breaks its own lines and indents them with tabs.
    throw DbError(text.arg(m_config.displayName()) + QStringLiteral("\n\n(%1)").arg(oneLine(detail)), kind);
}

void PgBackend::connect()
{
    close();
    m_conn = openConnection(true);
    m_lostInTransaction = false;
    setUpSession();
}

namespace {

// The server's notices (a table that did not exist for a DROP IF EXISTS,
// and the like) are meant for an administrator at a console; a workstation
// has no one to read them. One thing matters: a FATAL message on an idle
// connection is the server ending the session (a restart, an administrator,
// an idle transaction's timeout), which libpq reports only as a notice.
void receiveNotice(void* serverEnded, const PGresult* notice)
{
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
        *static_cast<bool*>(serverEnded) = true;
}

} // namespace

namespace {

// What every Velmora session relies on, set whatever the server, the
// database or the role give as defaults (ALTER ROLE/DATABASE … SET): a
// colleague who may change the office role's defaults must not be able to
// make saving fail or weaken it.
// - writes are possible, and see what others committed before them (the
//   sums of a save are read after the write lock, in read committed);
// - a commit is on disk before it is reported (or on a standby as well,
//   where the administrator asks for that);
// - an idle session stays, while one standing idle inside a transaction
//   (frozen, suspended, its network gone) loses it, and the write lock with
//   it, after a few seconds: sooner than another's save gives up waiting;
// - no statement runs for minutes; one that does is a fault that must not
//   hold its locks for ever;
// - the Velmora schema comes first, the system catalogue next, a session's
//   own temporary tables last;
// - texts and NULL compare as the statements are written;
// - floats are sent in their shortest exact form, so a date-time number
//   survives the trip unchanged;
// - the lists read a few thousand rows at a time: starting parallel workers
//   for them costs more than it saves (a third of the follow-up list's
//   time).
QByteArray sessionSettings(PGconn* conn, int lockTimeoutMs)
{
    QByteArray setup = "SET statement_timeout = " + QByteArray::number(kStatementTimeoutMs) +
                       "; SET lock_timeout = " + QByteArray::number(lockTimeoutMs) +
                       "; SET idle_in_transaction_session_timeout = " + QByteArray::number(kIdleInTransactionMs) +
                       "; SET search_path = " + pgSchemaName().toUtf8() +
                       ", pg_catalog, pg_temp"
                       "; SET default_transaction_read_only = off"
                       "; SET default_transaction_isolation = 'read committed'"
                       "; SET default_transaction_deferrable = off"
                       "; SELECT set_config('synchronous_commit', CASE current_setting('synchronous_commit') WHEN "
                       "'remote_apply' THEN 'remote_apply' ELSE 'on' END, false)"
                       "; SET transform_null_equals = off"
                       "; SET standard_conforming_strings = on"
                       "; SET client_encoding = 'UTF8'"
                       "; SET bytea_output = 'hex'"
                       "; SET extra_float_digits = 3"
                       "; SET max_parallel_workers_per_gather = 0";
    // Servers before 14 do not end idle sessions, nor know the setting.
    if (PQserverVersion(conn) >= 140000)
        setup += "; SET idle_session_timeout = 0";
    return setup;
}

} // namespace

void PgBackend::applySessionSettings(PGconn* conn, int lockTimeoutMs)
{
    PGresult* r = PQexec(conn, sessionSettings(conn, lockTimeoutMs).constData());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString detail = ok ? QString() : serverText(r, conn);
    PQclear(r);
    if (!ok)
        throw DbError(QStringLiteral("Die Sitzung konnte nicht eingerichtet werden.\n\n(%1)").arg(detail),
                      DbError::Kind::Connection);
}

void PgBackend::setUpSession()
{
    m_serverEnded = false;
    PQsetNoticeReceiver(m_conn, receiveNotice, &m_serverEnded);
    m_appliedLockTimeout = std::max(1, m_busyTimeoutMs);
    PGresult* r = PQexec(m_conn, sessionSettings(m_conn, m_appliedLockTimeout).constData());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    const DbError error =
        ok ? DbError(QString()) : errorOf(r, QStringLiteral("Die Sitzung konnte nicht eingerichtet werden."));
    PQclear(r);
    if (!ok) {
        close();
        throw error;
    }
    // now() answers the workstation's local time, as on a file database. A
    // zone the server does not know leaves the server's own.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty()) {
        char* literal = PQescapeLiteral(m_conn, zone.constData(), static_cast<size_t>(zone.size()));
        if (literal) {
            PQclear(PQexec(m_conn, QByteArray("SET TimeZone = ").append(literal).constData()));
            PQfreemem(literal);
        }
    }
}

PGconn* PgBackend::openSideConnection()
{
    PGconn* conn = openConnection(false);
    try {
        applySessionSettings(conn, std::max(1, m_busyTimeoutMs));
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return conn;
}

void PgBackend::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
}

bool PgBackend::broken() const
{
    return !m_conn || PQstatus(m_conn) == CONNECTION_BAD || m_serverEnded;
}

DbError PgBackend::connectionLost(const QString& context) const
{
    QString text = QStringLiteral("Die Verbindung zur Datenbank %1 ist abgebrochen. Was gerade gespeichert werden "
                                  "sollte, wurde nicht gespeichert; Ihre Eingaben sind noch da.\n\nBeim nächsten "
                                  "Befehl verbindet sich Velmora neu; laden Sie die Liste dann neu (F5).")
                       .arg(m_config.displayName());
    return DbError(context.isEmpty() ? text : context + QLatin1Char('\n') + text, DbError::Kind::Connection);
}

void PgBackend::ensureConnected()
{
    if (!m_conn)
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    // A server that closed the connection meanwhile (a restart, an
    // administrator, a transaction that stood idle too long) has said so on
    // it: read that before anything is sent, so that a statement is never
    // sent on a connection already known to be gone.
    for (int reads = 0; reads < 4 && !broken() && inputWaiting(m_conn); ++reads) {
        if (!PQconsumeInput(m_conn))
            break;
        PQisBusy(m_conn); // parses what came: the server's last word arrives as a notice
    }
    if (!broken())
        return;
    if (m_inTransaction) {
        m_lostInTransaction = true;
        throw connectionLost(QString());
    }
    reconnect();
}

void PgBackend::reconnect()
{
    PGconn* conn = nullptr;
    try {
        conn = openConnection(false);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Die Verbindung zur Datenbank %1 ist abgebrochen, und der Server ist nicht "
                                     "wieder zu erreichen. Bitte versuchen Sie es gleich noch einmal.\n\n%2")
                          .arg(m_config.displayName(), e.message()),
                      DbError::Kind::Connection);
    }
    close();
    m_conn = conn;
    setUpSession();
}

DbError PgBackend::errorOf(PGresult* result, const QString& context)
{
    if (broken()) {
        if (m_inTransaction)
            m_lostInTransaction = true;
        return connectionLost(context);
    }
    const QString state = sqlState(result);
    const QString detail = serverText(result, m_conn);
    QString text = QStringLiteral("Fehler der Datenbank.");
    DbError::Kind kind = DbError::Kind::General;
    if (state == QLatin1String("55P03") || state == QLatin1String("40001") || state == QLatin1String("40P01")) {
        text = QStringLiteral("Die Datenbank ist gerade von einem anderen Arbeitsplatz gesperrt. "
                              "Bitte versuchen Sie es in einem Augenblick noch einmal.");
        kind = DbError::Kind::Locked;
    } else if (state.startsWith(QLatin1String("23")) || state == QLatin1String("22001") ||
               state == QLatin1String("22003") || state == QLatin1String("22P02") || state == QLatin1String("22007") ||
               state == QLatin1String("22008")) {
        text = QStringLiteral("Die Datenbank hat den Wert nicht angenommen.");
        kind = DbError::Kind::Validation;
    } else if (state == QLatin1String("53100")) {
        return DbError::storageFull(context);
    } else if (state == QLatin1String("42501") || state == QLatin1String("25006")) {
        text = QStringLiteral("Auf die Datenbank kann nicht geschrieben werden: Ihr Benutzer hat dazu keine Rechte.");
        kind = DbError::Kind::ReadOnly;
    } else if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))) {
        return connectionLost(context);
    }
    QString message = context.isEmpty() ? text : context + QLatin1Char('\n') + text;
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n(%1)").arg(detail);
    return DbError(message, kind);
}

QString PgBackend::numberedPlaceholders(const QString& sql)
{
    if (!sql.contains(QLatin1Char('?')))
        return sql;
    QString out;
    out.reserve(sql.size() + 8);
    int number = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++number);
        } else {
            out += c;
        }
    }
    return out;
}

PGresult* PgBackend::run(const QString& sql, const QVariantList& values, const QString& context)
{
    ensureConnected();
    // A busy timeout changed since the session began applies from the next
    // statement outside a transaction on.
    if (!m_inTransaction && std::max(1, m_busyTimeoutMs) != m_appliedLockTimeout) {
        const int timeout = std::max(1, m_busyTimeoutMs);
        PGresult* r = PQexec(m_conn, QByteArray("SET lock_timeout = ").append(QByteArray::number(timeout)).constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const DbError error = ok ? DbError(QString()) : errorOf(r, context);
        PQclear(r);
        if (!ok)
            throw error;
        m_appliedLockTimeout = timeout;
    }
    const QByteArray statement = numberedPlaceholders(sql).toUtf8();
    std::vector<QByteArray> texts(static_cast<size_t>(values.size()));
    std::vector<const char*> pointers(static_cast<size_t>(values.size()), nullptr);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (!v.isValid() || v.isNull())
            continue;
        texts[size_t(i)] = parameterText(v);
        pointers[size_t(i)] = texts[size_t(i)].constData();
    }
    PGresult* r = PQexecParams(m_conn, statement.constData(), static_cast<int>(values.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return r;
    const DbError error = errorOf(r, context);
    PQclear(r);
    throw error;
}

int PgBackend::exec(const QString& sql, const QVariantList& values)
{
    PGresult* r = run(sql, values, QString());
    const char* tuples = PQcmdTuples(r);
    int affected = 0;
    std::from_chars(tuples, tuples + std::strlen(tuples), affected);
    PQclear(r);
    return affected;
}

PackedResult PgBackend::read(const QString& sql, const QVariantList& values, const QString& context)
{
    PGresult* r = nullptr;
    try {
        r = run(sql, values, context);
    } catch (const DbError& e) {
        // A connection that broke off since the last command (a restarted
        // server, a network that was away) is taken up again for a read:
        // nothing was written, so the read is simply done once more.
        if (e.kind() != DbError::Kind::Connection || m_inTransaction)
            throw;
        r = run(sql, values, context);
    }
    const auto clear = qScopeGuard([r] { PQclear(r); });
    PackedResult result;
    const int columns = PQnfields(r);
    std::vector<Conversion> conversions(static_cast<size_t>(columns));
    QStringList folded;
    folded.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        folded << QString::fromUtf8(PQfname(r, c));
        conversions[size_t(c)] = conversionOf(PQftype(r, c));
    }
    result.names = spelledNames(folded, sql);
    const int rows = PQntuples(r);
    result.rows.reserve(rows);
    packed::Writer row;
    for (int i = 0; i < rows; ++i) {
        row.start(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r, i, c)) {
                row.null(c);
                continue;
            }
            const char* text = PQgetvalue(r, i, c);
            switch (conversions[size_t(c)]) {
            case Conversion::Boolean:
                row.integer(c, text[0] == 't' ? 1 : 0);
                break;
            case Conversion::Integer: {
                long long whole = 0;
                std::from_chars(text, text + PQgetlength(r, i, c), whole);
                row.integer(c, whole);
                break;
            }
            case Conversion::Real:
                row.real(c, realFromText(text, PQgetlength(r, i, c)));
                break;
            case Conversion::Numeric: {
                long long whole = 0;
                const char* end = text + PQgetlength(r, i, c);
                const auto parsed = std::from_chars(text, end, whole);
                if (parsed.ec == std::errc() && parsed.ptr == end)
                    row.integer(c, whole);
                else
                    row.real(c, realFromText(text, PQgetlength(r, i, c)));
                break;
            }
            case Conversion::Bytes: {
                size_t length = 0;
                unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
                row.bytes(c, packed::Blob, reinterpret_cast<const char*>(bytes), static_cast<int>(length));
                PQfreemem(bytes);
                break;
            }
            case Conversion::Text:
                row.bytes(c, packed::Text, text, PQgetlength(r, i, c));
                break;
            }
        }
        result.rows.push_back(row.take());
    }
    return result;
}

QStringList PgBackend::tableNames()
{
    PGresult* r = run(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = ? AND c.relkind IN ('r', 'p')"),
                      {pgSchemaName()},
                      QStringLiteral("Die Datenbank %1 kann nicht gelesen werden.").arg(m_config.displayName()));
    QStringList names;
    for (int i = 0; i < PQntuples(r); ++i)
        names << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return names;
}

TableInfo PgBackend::readTable(const QString& name)
{
    PGresult* r = run(QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                                     "a.attidentity <> '' FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                     "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND "
                                     "c.relname = lower(?) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                      {pgSchemaName(), name}, QString());
    const auto clear = qScopeGuard([r] { PQclear(r); });
    const SchemaTable* described = describedTable(name);
    TableInfo t;
    t.name = described ? QString::fromLatin1(described->name) : name;
    for (int i = 0; i < PQntuples(r); ++i) {
        ColumnInfo c;
        c.name = QString::fromUtf8(PQgetvalue(r, i, 0));
        if (described) {
            const QString spelled = describedColumn(*described, c.name);
            if (!spelled.isEmpty())
                c.name = spelled;
        }
        const bool identity = PQgetvalue(r, i, 3)[0] == 't';
        c.type = typeFromServer(QString::fromUtf8(PQgetvalue(r, i, 1)), identity, &c.size);
        c.notNull = PQgetvalue(r, i, 2)[0] == 't';
        c.primaryKey = identity;
        if (identity)
            t.keyColumn = static_cast<int>(t.columns.size());
        t.columns.push_back(c);
    }
    return t;
}

void PgBackend::begin()
{
    ensureConnected();
    // One writer at a time, as on a file database: what a transaction sums
    // up cannot change under it before it commits. Read committed, whatever
    // the session's default: the sums read after the lock see every save
    // that was committed before it. The lock is first tried without waiting
    // (in a savepoint, since a refusal ends the statement's transaction),
    // so that a wait is counted.
    // The transaction's number comes back with the lock: should the answer
    // to COMMIT be lost, the server can still say whether it committed.
    const QByteArray start = "BEGIN ISOLATION LEVEL READ COMMITTED, READ WRITE; SAVEPOINT velmora_sperre; " +
                             writerLockStatement() +
                             " NOWAIT; RELEASE SAVEPOINT velmora_sperre; SELECT pg_current_xact_id()";
    PGresult* r = PQexec(m_conn, start.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK && broken()) {
        // The connection broke off while it was idle (a restarted server, a
        // network that was away). Nothing was begun on it, so the
        // transaction begins on a new one.
        PQclear(r);
        ensureConnected();
        r = PQexec(m_conn, start.constData());
    }
    m_inTransaction = true;
    if (PQresultStatus(r) != PGRES_TUPLES_OK && sqlState(r) == QLatin1String("55P03") && !broken()) {
        // Another writer holds the lock: wait for it, for the busy timeout.
        PQclear(r);
        ++m_waits;
        QByteArray wait = "ROLLBACK TO SAVEPOINT velmora_sperre; RELEASE SAVEPOINT velmora_sperre; ";
        // For this transaction only: a setting made inside a transaction
        // is undone with it, so the session's own stays as it was.
        const int timeout = std::max(1, m_busyTimeoutMs);
        if (timeout != m_appliedLockTimeout)
            wait += "SET LOCAL lock_timeout = " + QByteArray::number(timeout) + "; ";
        wait += writerLockStatement() + "; SELECT pg_current_xact_id()";
        r = PQexec(m_conn, wait.constData());
    }
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const DbError error = errorOf(r, QString());
        PQclear(r);
        rollback();
        throw error;
    }
    m_transactionId = QByteArray(PQgetvalue(r, 0, 0));
    PQclear(r);
}

void PgBackend::commit()
{
    if (broken() || m_lostInTransaction) {
        m_inTransaction = false;
        m_lostInTransaction = false;
        throw connectionLost(QString());
    }
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
        rollback();
        throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert: die Datenbank hat sie nach einem "
                                     "Fehler zurückgenommen."));
    }
    PGresult* r = PQexec(m_conn, "COMMIT");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && broken()) {
        PQclear(r);
        m_inTransaction = false;
        // The answer is lost, not necessarily the commit: ask the server on
        // a new connection what became of the transaction.
        switch (outcomeOfLostCommit()) {
        case Outcome::Committed:
            return;
        case Outcome::NotCommitted:
            throw connectionLost(QString());
        case Outcome::Unknown:
            break;
        }
        throw DbError(QStringLiteral("Die Verbindung zur Datenbank %1 brach beim Speichern ab, und der Server ist "
                                     "nicht wieder zu erreichen, um zu erfahren, ob die Änderung gespeichert wurde. "
                                     "Das zeigt die Liste, wenn Sie sie später neu laden (F5); speichern Sie bis "
                                     "dahin nicht noch einmal.")
                          .arg(m_config.displayName()),
                      DbError::Kind::Connection);
    }
    if (!ok) {
        const DbError error = errorOf(r, QString());
        PQclear(r);
        rollback();
        throw error;
    }
    PQclear(r);
    m_inTransaction = false;
    m_transactionId.clear();
}

PgBackend::Outcome PgBackend::outcomeOfLostCommit()
{
    if (m_transactionId.isEmpty())
        return Outcome::Unknown;
    try {
        reconnect();
    } catch (const DbError&) {
        return Outcome::Unknown;
    }
    // The old session may still be ending on the server: until it has, the
    // transaction counts as running. A few seconds settle it either way.
    const QByteArray ask = "SELECT pg_xact_status('" + m_transactionId + "'::xid8)";
    const QDeadlineTimer deadline{std::chrono::seconds(5)};
    for (;;) {
        PGresult* r = PQexec(m_conn, ask.constData());
        const QByteArray status = PQresultStatus(r) == PGRES_TUPLES_OK && !PQgetisnull(r, 0, 0)
                                      ? QByteArray(PQgetvalue(r, 0, 0))
                                      : QByteArray();
        PQclear(r);
        if (status == "committed")
            return Outcome::Committed;
        if (status == "aborted")
            return Outcome::NotCommitted;
        if (status != "in progress" || deadline.hasExpired())
            return Outcome::Unknown;
        QThread::msleep(50);
    }
}

void PgBackend::rollback() noexcept
{
    m_inTransaction = false;
    m_lostInTransaction = false;
    m_transactionId.clear();
    if (broken())
        return;
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

} // namespace velmora
