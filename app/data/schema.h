#pragma once

#include "data/tableinfo.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace velmora {

// The one schema of a Velmora database: its tables, their columns in
// declared order, column defaults and indexes. Both kinds of database are
// written from this one description; a database opened by the program gets
// only the tables a later version added (see schemaupgrade.h).
//
// What a column kind means, and how each engine stores it:
//   AutoNumber  the key, given by the database, never written by the program
//   Text        text of at most `size` characters
//   Memo        text without a limit
//   Integer     32-bit signed integer
//   DateTime    days since 1899-12-30 as a number (OLE date), a double
//   Currency    fixed point, stored as a 64-bit integer of 1/10000 units
//   Boolean     false or true, never null
struct SchemaColumn {
    const char* name;
    FieldType type;
    int size;                 // Text only
    const char* defaultValue; // "0" or nullptr
};

struct SchemaTable {
    const char* name;
    QVector<SchemaColumn> columns;
    // False for the ten tables every Velmora database has; true for a table
    // a later version added, which an older database gets at open (see
    // schemaupgrade.h).
    bool addedLater = false;
};

struct SchemaIndex {
    const char* name;
    const char* table;
    const char* column;
    const char* where;   // a partial index's condition, or nullptr
    const char* comment; // or nullptr
    bool unique = false; // no two rows with one value
};

const QVector<SchemaTable>& schemaDescription();
const QVector<SchemaIndex>& schemaIndexes();

// The description as the table layout the data layer works with.
TableInfo schemaTableInfo(const SchemaTable& table);

// The schema as SQLite statements (tables and indexes).
QString schemaSql();

// The schema as PostgreSQL statements, to be run with the search path set
// to the database's own schema (see pgSchemaName): the tables and indexes,
// the German collation the lists sort with, and now() answering a
// date-time number as the statements expect.
QString pgSchemaSql();
// The PostgreSQL schema that holds the tables; sessions put it first on
// their search path, before the system catalogue.
QString pgSchemaName();

// One table of the description with its indexes, as statements for SQLite
// or (server) PostgreSQL: what a later version runs to add the table.
// The statement that makes one index of the description, or empty.
QString indexSchemaStatement(const QString& index);

QStringList tableSchemaStatements(const QString& table, bool server);

// The table names in the order the schema declares them.
QStringList schemaTables();
// Only the ten tables that every Velmora database has had from the start.
QStringList originalSchemaTables();

// Writes a new, empty database file with the schema. Refuses (DbError) to
// touch a file that exists already.
void createDatabaseFile(const QString& path);

} // namespace velmora
