#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The one schema of a Velmora database file: the ten tables, their columns in
// declared order, column defaults and indexes. The program itself never runs
// it against a file it opens; velmora-db creates new databases from it.
//
// Column type names carry the meaning the data layer relies on:
//   INTEGER PRIMARY KEY AUTOINCREMENT  auto-number, never written by the program
//   TEXT(n)                            text of at most n characters
//   LONGTEXT                           text without a limit
//   INTEGER                            32-bit signed integer
//   DATETIME                           days since 1899-12-30 as a number (OLE date)
//   CURRENCY                           fixed point, stored as an integer of 1/10000 units
//   BOOLEAN                            0 or 1, never null
QString schemaSql();

// The table names in the order the schema declares them.
QStringList schemaTables();

// Writes a new, empty database file with the schema. Refuses (DbError) to
// touch a file that exists already.
void createDatabaseFile(const QString& path);

} // namespace velmora
