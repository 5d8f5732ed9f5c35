#include "serverdatabase.h"

#include "dberror.h"
#include "pgbackend.h"
#include "schema.h"

#include <libpq-fe.h>

namespace velmora {

namespace {

void run(PgBackend& server, const QByteArray& sql, const QString& what)
{
    PGresult* r = PQexec(server.handle(), sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const QString detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (!ok)
        throw DbError(QStringLiteral("%1 ist gescheitert.\n\n(%2)").arg(what, detail));
}

} // namespace

void createServerDatabase(const ServerConfig& config)
{
    PgBackend server(config, 8000);
    if (!server.tableNames().isEmpty())
        throw DbError(QStringLiteral("Die Datenbank %1 enthält schon Tabellen im Schema „%2“; sie wird nicht "
                                     "überschrieben.")
                          .arg(config.displayName(), pgSchemaName()));
    const QByteArray schema = pgSchemaName().toUtf8();
    const QString what = QStringLiteral("Das Anlegen der Tabellen in der Datenbank %1").arg(config.displayName());
    try {
        run(server,
            "BEGIN; CREATE SCHEMA IF NOT EXISTS " + schema + "; SET LOCAL search_path = " + schema + ", pg_catalog;",
            what);
        run(server, pgSchemaSql().toUtf8(), what);
        run(server, "COMMIT", what);
    } catch (...) {
        PQclear(PQexec(server.handle(), "ROLLBACK"));
        throw;
    }
    // Other programs that read the database (a report tool, psql) find the
    // tables and now() as Velmora does. Only the database's owner may set
    // this; for anyone else it stays the administrator's choice.
    PQclear(PQexec(server.handle(),
                   "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = " + schema +
                       ", pg_catalog', current_database()); EXCEPTION WHEN insufficient_privilege THEN NULL; END $$"));
}

} // namespace velmora
