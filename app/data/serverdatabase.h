#pragma once

#include "data/serverconfig.h"

namespace velmora {

// Creates the Velmora tables in an existing, empty database on a server
// (the database itself is the administrator's to create, with its owner
// and rights). Refuses, with a German message, a database that is not
// UTF-8 or that already holds Velmora tables.
//
// The schema and everything in it belong to the role that connects (the
// administrator's). With an office role, that role is given exactly what
// the program needs: the rows of the tables, their key sequences and the
// Velmora functions, but no right to create anything in the schema.
void createServerDatabase(const ServerConfig& config, const QString& officeRole = QString());

// Throws DbError with a German message, naming the statement that makes a
// suitable database, unless the server database is UTF-8.
class PgBackend;
void requireUtf8(PgBackend& server, const ServerConfig& config);

} // namespace velmora
