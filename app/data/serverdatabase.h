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
// Only the office role (and whoever is a member of it), the database's
// owner and the server's administrators may then sign in to the database:
// see limitSignIn.
void createServerDatabase(const ServerConfig& config, const QString& officeRole = QString());

class PgBackend;

// Takes the right to sign in to the database from PUBLIC and gives it to
// the office role, if one is named. Any role that may sign in uses up
// connections and can take locks of its own (advisory ones, say, which
// older versions took as their write lock); a role that has no business
// with Velmora's data should not. Throws DbError when the server did not do it (the
// signed-in role does not own the database).
void limitSignIn(PgBackend& server, const QString& officeRole);

// Whether the role may sign in itself (true also for one the server does
// not know). A group role without LOGIN, whose members each sign in with
// their own role, may not.
bool roleMaySignIn(const ServerConfig& config, const QString& role);

// Throws DbError with a German message, naming the statement that makes a
// suitable database, unless the server database is UTF-8.
void requireUtf8(PgBackend& server, const ServerConfig& config);

} // namespace velmora
