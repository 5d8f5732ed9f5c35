/*
 * Prepares an existing PostgreSQL database for use and decides which roles may connect to it.
 * Setup first checks the encoding and that no tables are there, then creates the schema, its
 * tables and the office role's rights in one transaction, so a failure at any of these steps
 * leaves nothing behind. The sign-in restriction runs inside that transaction too, but also works
 * by itself on a connection. Failures surface as DbError with a German text; only the search path
 * set after the commit is optional, and its result is dropped.
 */
#include "data/serverdatabase.h"

#include "data/dberror.h"
#include "data/pgbackend.h"
#include "data/schema.h"

#include <libpq-fe.h>

namespace velmora {

namespace {

// Runs SQL that takes no parameters; names must already be quoted by the caller. A string may hold
// several statements: PQexec stops at the first that fails and returns the last result, so one
// status check covers them all.
void run(PgBackend& server, const QByteArray& sql, const QString& what)
{
    PGresult* r = PQexec(server.handle(), sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    // The message belongs to the result, so it is copied before PQclear. If PQexec returns null,
    // libpq reports a fatal error with an empty text, and the call still ends in the throw below.
    const QString detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (!ok)
        throw DbError(QStringLiteral("%1 ist gescheitert.\n\n(%2)").arg(what, detail));
}

// Quotes a name for SQL that cannot take bound parameters, such as GRANT. Case, spaces and inner
// quotes survive: Büro "A" becomes "Büro ""A""", outer quotes included, so callers add none.
QByteArray identifier(PgBackend& server, const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    char* quoted = PQescapeIdentifier(server.handle(), bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!quoted)
        throw DbError(QStringLiteral("Der Rollenname „%1“ ist nicht zu verwenden.").arg(name));
    // The copy has to be made before the buffer goes back to libpq, which allocated it.
    QByteArray result(quoted);
    PQfreemem(quoted);
    return result;
}

} // namespace

void limitSignIn(PgBackend& server, const QString& officeRole)
{
    const PackedResult names = server.read(QStringLiteral("SELECT current_database(), current_user"), {}, QString());
    const QString database = packed::read(names.rows.first(), 0, FieldType::Text).toString();
    const QString signedIn = packed::read(names.rows.first(), 1, FieldType::Text).toString();
    const QString what = QStringLiteral("Das Beschränken der Anmeldung an der Datenbank %1 auf die Rollen des Büros")
                             .arg(server.config().displayName());
    // PostgreSQL lets PUBLIC connect to a new database by default. The revoke touches only that
    // grant; rights given to single roles by name stay as they are.
    QByteArray sql = "REVOKE CONNECT ON DATABASE " + identifier(server, database) + " FROM PUBLIC";
    if (!officeRole.isEmpty())
        sql += "; GRANT CONNECT ON DATABASE " + identifier(server, database) + " TO " + identifier(server, officeRole);
    run(server, sql, what);
    // A role that does not own the database only gets a warning: what
    // counts is what the server now says.
    const PackedResult rights =
        server.read(QStringLiteral("SELECT has_database_privilege('public', current_database()::text, 'CONNECT'), "
                                   "has_database_privilege(?::name, current_database()::text, 'CONNECT')"),
                    {officeRole.isEmpty() ? signedIn : officeRole}, what);
    // Success needs both answers: PUBLIC out and the checked role in. Without an office role the
    // signed-in role is checked instead. If the revoke only drew a warning, run() passes, but
    // publicMay is still true and the throw follows.
    const bool publicMay = packed::read(rights.rows.first(), 0, FieldType::Boolean).toBool();
    const bool officeMay = packed::read(rights.rows.first(), 1, FieldType::Boolean).toBool();
    if (publicMay || !officeMay)
        throw DbError(QStringLiteral("%1 ist gescheitert: die Rolle „%2“ darf die Rechte an der Datenbank nicht "
                                     "vergeben. Melden Sie sich dazu als Eigentümer der Datenbank an (CREATE DATABASE "
                                     "… OWNER …, oder ALTER DATABASE … OWNER TO …).")
                          .arg(what, signedIn));
}

bool roleMaySignIn(const ServerConfig& config, const QString& role)
{
    PgBackend server(config, 8000);
    // The role is bound as a value and compared exactly, upper and lower case included, so it must
    // not be quoted with identifier() here.
    const PackedResult r = server.read(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?"), {role},
                                       QStringLiteral("Die Rolle „%1“ kann nicht nachgeschlagen werden.").arg(role));
    // The empty check comes first because first() needs a row.
    return r.rows.isEmpty() || packed::read(r.rows.first(), 0, FieldType::Boolean).toBool();
}

void requireUtf8(PgBackend& server, const ServerConfig& config)
{
    const PackedResult r = server.read(
        QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()"), {},
        QStringLiteral("Die Datenbank %1 kann nicht gelesen werden.").arg(config.displayName()));
    // An encoding that cannot be determined stays empty and passes; only a known one other than
    // UTF8 is refused.
    const QString encoding = r.rows.isEmpty() ? QString() : packed::read(r.rows.first(), 0, FieldType::Text).toString();
    if (encoding.isEmpty() || encoding == QLatin1String("UTF8"))
        return;
    // Used only in the suggested CREATE DATABASE statement, which needs some name even when the
    // configuration gives none.
    const QString name = config.value(QStringLiteral("dbname")).isEmpty() ? QStringLiteral("velmora")
                                                                          : config.value(QStringLiteral("dbname"));
    throw DbError(QStringLiteral("Die Datenbank %1 speichert Texte als „%2“, nicht als UTF-8. Velmora braucht "
                                 "UTF-8 (für Umlaute und die deutsche Sortierung).\n\nDer Administrator legt die "
                                 "Datenbank dazu neu an, etwa mit:\n\nCREATE DATABASE %3 ENCODING 'UTF8' LOCALE "
                                 "'C.UTF-8' TEMPLATE template0;")
                      .arg(config.displayName(), encoding, name),
                  DbError::Kind::NotADatabase);
}

void createServerDatabase(const ServerConfig& config, const QString& officeRole)
{
    PgBackend server(config, 8000);
    requireUtf8(server, config);
    if (!server.tableNames().isEmpty())
        throw DbError(QStringLiteral("Die Datenbank %1 enthält schon Tabellen im Schema „%2“; sie wird nicht "
                                     "überschrieben.")
                          .arg(config.displayName(), pgSchemaName()));
    // Goes into the statements unquoted, so the schema name must be a plain identifier.
    const QByteArray schema = pgSchemaName().toUtf8();
    const QString what = QStringLiteral("Das Anlegen der Tabellen in der Datenbank %1").arg(config.displayName());
    try {
        // SET LOCAL ends with the transaction; until then, unqualified names in the schema script
        // are created in this schema.
        run(server,
            "BEGIN; CREATE SCHEMA IF NOT EXISTS " + schema + "; SET LOCAL search_path = " + schema + ", pg_catalog;",
            what);
        run(server, pgSchemaSql().toUtf8(), what);
        if (!officeRole.isEmpty()) {
            // Rows, keys and functions; never CREATE on the schema, so the
            // office role cannot put a function or table of its own where
            // another role's session would find it.
            const QByteArray role = identifier(server, officeRole);
            // ON ALL TABLES, SEQUENCES and FUNCTIONS covers only what exists at this moment, so
            // the grants must follow the schema script. Anything added to the schema later needs
            // its own grant.
            run(server,
                "REVOKE ALL ON SCHEMA " + schema + " FROM PUBLIC; GRANT USAGE ON SCHEMA " + schema + " TO " + role +
                    "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + role +
                    "; GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + role +
                    "; GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA " + schema + " TO " + role + ";",
                QStringLiteral("Das Vergeben der Rechte an die Rolle „%1“").arg(officeRole));
        }
        // Called before the commit so that a refusal here also undoes the tables and grants.
        limitSignIn(server, officeRole);
        run(server, "COMMIT", what);
    } catch (...) {
        // Sent directly rather than through run(), which could throw and replace the error being
        // passed on.
        PQclear(PQexec(server.handle(), "ROLLBACK"));
        throw;
    }
    // Other programs that read the database (a report tool, psql) find the
    // tables, but the system catalogue comes first for them: no function in
    // the schema stands in for one of the system's in an administrator's
    // session. Velmora's own sessions put the schema first themselves (for
    // its now()). Only the database's owner may set this; for anyone else
    // it stays the administrator's choice.
    PQclear(PQexec(server.handle(),
                   "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = pg_catalog, " + schema +
                       "', current_database()); EXCEPTION WHEN insufficient_privilege THEN NULL; END $$"));
}

} // namespace velmora
