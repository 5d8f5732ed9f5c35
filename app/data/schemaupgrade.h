#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace velmora {

class Database;

// A part of the schema that a later version of the program added (a table,
// a column, a trigger) and that a database made by an earlier version lacks.
// Opening a database adds every missing part once, each in its own write
// transaction, without touching existing rows. New databases get them from
// the schema description directly.
struct SchemaAddition {
    QString name;                           // as a message names it
    std::function<bool(Database&)> present; // a cheap, read-only check
    std::function<void(Database&)> add;     // runs inside the write transaction
};

// In the order they are added.
const QVector<SchemaAddition>& schemaAdditions();

// Adds what is missing. Each addition checks again after taking the write
// lock, so two workstations opening an old database at once add it once.
// An addition the user has no right to make (a read-only file, a server role
// that may not create tables) is left out; the names of those are returned.
// Other failures throw DbError.
QStringList addMissingSchemaParts(Database& db);

} // namespace velmora
