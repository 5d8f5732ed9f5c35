/*
 * Holds the description of the database's tables and indexes and derives everything else from it:
 * the SQL that creates them in SQLite or PostgreSQL, the column information of a table, and the
 * lists of table names. One pair of functions turns a column description into the type text of
 * each engine, and shared templates build the statements around it, so a new column is entered
 * once and reaches both engines. createDatabaseFile() runs the SQLite script to make a new file.
 * The description is constant data built on first use; changing it does not alter databases that
 * already exist.
 */
#include "data/schema.h"

#include "data/changelog.h"
#include "data/dberror.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace velmora {

// Searches from the front, ignoring case as SQL does for unquoted names, and gives -1 for an
// unknown column, which callers must check before using it as an index.
int TableInfo::indexOf(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QVector<SchemaTable>& schemaDescription()
{
    // Built once at the first call and kept until the program ends, so the returned reference
    // stays valid. The names go into the statements exactly as spelled here, odd spellings
    // included, so changing one means changing the statements that use the column. The order of
    // the columns is their order in the created table, and the order of the tables is that of the
    // script. The trailing true marks a table that originalSchemaTables() leaves out.
    static const QVector<SchemaTable> tables = {
        {"Projects",
         {
             {"Nr", FieldType::AutoNumber, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"Kat", FieldType::Integer, 0, nullptr},
             {"KatBez", FieldType::Text, 255, nullptr},
             {"Prio", FieldType::Integer, 0, nullptr},
             {"PrioBez", FieldType::Text, 255, nullptr},
             {"Auftraggeber", FieldType::Text, 255, nullptr},
             {"AuftraggeberID", FieldType::Integer, 0, nullptr},
             {"Von", FieldType::DateTime, 0, nullptr},
             {"Bis", FieldType::DateTime, 0, nullptr},
             {"Erledigt", FieldType::DateTime, 0, nullptr},
             {"WV", FieldType::DateTime, 0, nullptr},
             {"Archiv", FieldType::Integer, 0, "0"},
             {"Beschreibung", FieldType::Memo, 0, nullptr},
             {"anzahlaufgaben", FieldType::Integer, 0, nullptr},
             {"Verantw", FieldType::Text, 255, nullptr},
             {"VerantwID", FieldType::Integer, 0, nullptr},
             {"Status", FieldType::Text, 255, nullptr},
             {"StatusID", FieldType::Integer, 0, nullptr},
             {"Budget", FieldType::Currency, 0, nullptr},
             {"benBudget", FieldType::Currency, 0, nullptr},
             {"Pojektnummer", FieldType::Text, 255, nullptr},
             {"Gesamtkm", FieldType::Text, 50, nullptr},
             {"GesamtZeit", FieldType::Text, 50, nullptr},
             {"ErledigtP", FieldType::Integer, 0, nullptr},
             {"Typ", FieldType::Text, 255, nullptr},
             {"TypID", FieldType::Integer, 0, nullptr},
             {"Pauschalpreis", FieldType::Currency, 0, nullptr},
         }},
        {"Aufgaben",
         {
             {"Anr", FieldType::AutoNumber, 0, nullptr},
             {"ABezeichnung", FieldType::Text, 255, nullptr},
             {"APrio", FieldType::Integer, 0, nullptr},
             {"AVon", FieldType::DateTime, 0, nullptr},
             {"ABis", FieldType::DateTime, 0, nullptr},
             {"AErledigt", FieldType::DateTime, 0, nullptr},
             {"ABeschreibung", FieldType::Memo, 0, nullptr},
             {"AProjectnr", FieldType::Integer, 0, nullptr},
             {"ADelegiert", FieldType::Text, 50, nullptr},
             {"AWV", FieldType::DateTime, 0, nullptr},
             {"AArchiv", FieldType::Integer, 0, nullptr},
             {"AVermerk", FieldType::Text, 255, nullptr},
             {"APrioBez", FieldType::Text, 255, nullptr},
             {"ADelegiertID", FieldType::Integer, 0, nullptr},
             {"AErledigtP", FieldType::Integer, 0, nullptr},
             {"AGesamtZeit", FieldType::DateTime, 0, nullptr},
         }},
        {"PRZeiten",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"PRID", FieldType::Integer, 0, nullptr},
             {"AID", FieldType::Integer, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"Beschreibung", FieldType::Memo, 0, nullptr},
             {"Bearbeiter", FieldType::Text, 255, nullptr},
             {"VonDatum", FieldType::DateTime, 0, nullptr},
             {"BisDatum", FieldType::DateTime, 0, nullptr},
             {"VonUhrzeit", FieldType::DateTime, 0, nullptr},
             {"BisUhrzeit", FieldType::DateTime, 0, nullptr},
             {"ABezeichnung", FieldType::Text, 255, nullptr},
             {"Aufwand", FieldType::DateTime, 0, nullptr},
         }},
        {"Typen",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"zuord", FieldType::Integer, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"Beschreibung", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"Auftraggeber",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"StrasseNr", FieldType::Text, 255, nullptr},
             {"PLZ", FieldType::Text, 50, nullptr},
             {"Ort", FieldType::Text, 255, nullptr},
             {"Bemerkungen", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"Kategorien",
         {
             {"nr", FieldType::AutoNumber, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"pos", FieldType::Integer, 0, nullptr},
             {"Bemerkungen", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"Prio",
         {
             {"nr", FieldType::AutoNumber, 0, nullptr},
             {"Prio", FieldType::Text, 255, nullptr},
             {"pos", FieldType::Integer, 0, nullptr},
             {"Bemerkungen", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"Status",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"Bemerkungen", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"HumanResources",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Bezeichnung", FieldType::Text, 255, nullptr},
             {"StrasseNr", FieldType::Text, 255, nullptr},
             {"PLZ", FieldType::Text, 50, nullptr},
             {"Ort", FieldType::Text, 255, nullptr},
             {"Email", FieldType::Text, 255, nullptr},
             {"Telefon", FieldType::Text, 255, nullptr},
             {"Fax", FieldType::Text, 255, nullptr},
             {"Bemerkungen", FieldType::Memo, 0, nullptr},
             {"del", FieldType::Boolean, 0, "0"},
         }},
        {"Optionen",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"ARefresh", FieldType::Integer, 0, nullptr},
             {"Tabstop", FieldType::Integer, 0, nullptr},
             {"FarbSchema", FieldType::Integer, 0, nullptr},
         }},
        // The stopwatches people run on a task or a project, one per person
        // (see work/stopwatch.h).
        {"Stoppuhren",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Person", FieldType::Integer, 0, nullptr},
             {"Bearbeiter", FieldType::Text, 255, nullptr},
             {"PRID", FieldType::Integer, 0, nullptr},
             {"AID", FieldType::Integer, 0, nullptr},
             {"Beginn", FieldType::DateTime, 0, nullptr},
             {"Arbeitsplatz", FieldType::Text, 255, nullptr},
             {"Hinweis", FieldType::Memo, 0, nullptr},
         },
         true},
        // The office's own details for the heading and footer of every
        // report: one row. Address lines are separated by line breaks; the
        // logo is a PNG or SVG file in Base64.
        {"Buero",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Name", FieldType::Text, 255, nullptr},
             {"Anschrift", FieldType::Memo, 0, nullptr},
             {"Telefon", FieldType::Text, 100, nullptr},
             {"Email", FieldType::Text, 255, nullptr},
             {"Steuernummer", FieldType::Text, 100, nullptr},
             {"Logo", FieldType::Memo, 0, nullptr},
             {"LogoFormat", FieldType::Text, 10, nullptr},
         },
         true},
        // The limits of the project states ("Budget knapp", "hinter Plan"):
        // one row, see projectstate.h.
        {"Grenzwerte",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"BudgetKnapp", FieldType::Integer, 0, nullptr},
             {"Verzug", FieldType::Integer, 0, nullptr},
         },
         true},
        // What other workstations changed: see changelog.h.
        {"Aenderungen",
         {
             {"ID", FieldType::AutoNumber, 0, nullptr},
             {"Tabelle", FieldType::Text, 64, nullptr},
             {"Nr", FieldType::Integer, 0, nullptr},
             {"Projekt", FieldType::Integer, 0, nullptr},
         },
         true},
    };
    return tables;
}

const QVector<SchemaIndex>& schemaIndexes()
{
    // The third text may list several columns, and their order counts: with VonDatum in front, an
    // index serves a range of dates. The fourth limits the index to the rows that meet the
    // condition. The fifth becomes an SQL comment above the statement. In the unique index, rows
    // whose Person is NULL do not collide with each other.
    static const QVector<SchemaIndex> indexes = {
        {"Aufgaben_AProjectnr", "Aufgaben", "AProjectnr", nullptr, nullptr},
        {"Aufgaben_AWV", "Aufgaben", "AWV", nullptr, nullptr},
        {"Aufgaben_OffeneWV", "Aufgaben", "AWV", "AErledigt IS NULL",
         "The follow-up list asks for open tasks whose follow-up date has come."},
        {"PRZeiten_PRID", "PRZeiten", "PRID", nullptr, nullptr},
        {"PRZeiten_AID", "PRZeiten", "AID", nullptr, nullptr},
        {"PRZeiten_VonDatum", "PRZeiten", "VonDatum, Bearbeiter, Aufwand", nullptr,
         "The office's hours of the last weeks are summed from this index alone, the records of those weeks only."},
        {"Stoppuhren_Person", "Stoppuhren", "Person", nullptr,
         "One stopwatch per person: of two workstations starting one at once, the second is refused.", true},
    };
    return indexes;
}

// Describes a table from the program's own schema, without asking a database. The rules for keys
// and NULL must agree with what sqliteColumn() and pgColumn() write.
TableInfo schemaTableInfo(const SchemaTable& table)
{
    TableInfo info;
    info.name = QString::fromLatin1(table.name);
    for (const SchemaColumn& c : table.columns) {
        ColumnInfo column;
        column.name = QString::fromLatin1(c.name);
        column.type = c.type;
        column.size = c.size;
        column.primaryKey = c.type == FieldType::AutoNumber;
        // Only keys and yes/no columns refuse NULL; the other kinds may be empty, even where they
        // have a default.
        column.notNull = c.type == FieldType::AutoNumber || c.type == FieldType::Boolean;
        // Taken before the column is appended, so the size is the index it will get: for a key in
        // first place the list is still empty and the index is 0.
        if (column.primaryKey)
            info.keyColumn = static_cast<int>(info.columns.size());
        info.columns.push_back(column);
    }
    return info;
}

namespace {

// SQLite keeps any value in any column; the checks hold each column to its
// kind, as a typed database would.
QString sqliteColumn(const SchemaColumn& c)
{
    const QString name = QString::fromLatin1(c.name);
    // The default is inserted as SQL text without quotes, so a default for a text column would
    // have to bring its own. A null pointer leaves the clause out.
    const QString def = c.defaultValue ? QStringLiteral(" DEFAULT %1").arg(QLatin1String(c.defaultValue)) : QString();
    switch (c.type) {
    case FieldType::AutoNumber:
        // The type must read exactly INTEGER for the column to become SQLite's row number.
        // AUTOINCREMENT keeps the number of a deleted row from being given out again, so an old
        // reference cannot come to mean a new record.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Text:
        // SQLite ignores the length in TEXT(255), so the check enforces it. For Ort this gives
        // TEXT(255) CHECK (length(Ort) <= 255). NULL passes, because a check fails only when its
        // result is false.
        return QStringLiteral("TEXT(%2)%3 CHECK (length(%1) <= %2)").arg(name).arg(c.size).arg(def);
    case FieldType::Memo:
        return QStringLiteral("LONGTEXT") + def;
    case FieldType::Integer:
        // SQLite integers have up to 64 bits; the check keeps them to the 32 bits that
        // PostgreSQL's integer holds, so a value accepted here fits there too. NULL passes, as
        // with the text check.
        return QStringLiteral("INTEGER%2 CHECK (%1 BETWEEN -2147483648 AND 2147483647)").arg(name, def);
    // (Comparisons, not "typeof(…) IN (…)": the engine builds a list for
    // every IN it checks, which made writing a row several times slower.)
    case FieldType::DateTime:
        // Both kinds of number are needed: DATETIME gets numeric affinity in SQLite, which stores
        // 45000.0 as the integer 45000 and 45000.5 as a real. Text that is no number is refused.
        // NULL must be allowed by name, since its typeof is 'null' and both comparisons would be
        // false.
        return QStringLiteral("DATETIME%2 CHECK (typeof(%1) = 'real' OR typeof(%1) = 'integer' OR %1 IS NULL)")
            .arg(name, def);
    case FieldType::Currency:
        // Amounts are whole numbers of the smallest unit, so a fraction such as 12.5 stays a real
        // and is refused rather than rounded.
        return QStringLiteral("CURRENCY%2 CHECK (typeof(%1) = 'integer' OR %1 IS NULL)").arg(name, def);
    case FieldType::Boolean:
        // Without a default in the description the column starts as 0, so a row inserted without
        // naming it still satisfies NOT NULL.
        return QStringLiteral("BOOLEAN NOT NULL DEFAULT %2 CHECK (%1 IN (0, 1))")
            .arg(name, c.defaultValue ? QLatin1String(c.defaultValue) : QLatin1String("0"));
    case FieldType::Other:
        break;
    }
    // Reached for FieldType::Other. The switch has no default label, so a compiler can warn when a
    // new field type is not handled.
    return QStringLiteral("BLOB");
}

// PostgreSQL folds names written without quotes to lower case, in the
// schema as in every statement, so the statements may spell them as they
// like.
QString pgColumn(const SchemaColumn& c)
{
    const QString def = c.defaultValue ? QStringLiteral(" DEFAULT %1").arg(QLatin1String(c.defaultValue)) : QString();
    switch (c.type) {
    case FieldType::AutoNumber:
        // "by default": a copy of another database keeps its keys.
        return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case FieldType::Text:
        // PostgreSQL enforces the length of a varchar, the range of an integer and the type of a
        // value itself, so these columns need none of the checks written for SQLite.
        return QStringLiteral("varchar(%1)%2").arg(c.size).arg(def);
    case FieldType::Memo:
        return QStringLiteral("text") + def;
    case FieldType::Integer:
        return QStringLiteral("integer") + def;
    case FieldType::DateTime:
        // The same day number with a fraction for the time as in SQLite, not a timestamp, so date
        // arithmetic in the statements works alike on both engines.
        return QStringLiteral("double precision") + def;
    case FieldType::Currency:
        return QStringLiteral("bigint") + def;
    case FieldType::Boolean:
        // PostgreSQL takes no integer as the default of a boolean, so the description's "1"
        // becomes true; "0", another text or no default becomes false.
        return QStringLiteral("boolean NOT NULL DEFAULT %1")
            .arg(c.defaultValue && qstrcmp(c.defaultValue, "1") == 0 ? QLatin1String("true") : QLatin1String("false"));
    case FieldType::Other:
        break;
    }
    return QStringLiteral("bytea");
}

// The engine's differences come in through columnType, which is sqliteColumn or pgColumn; the
// frame of the statement is the same for both.
template <typename ColumnType> QString tableSql(const SchemaTable& t, ColumnType columnType)
{
    QStringList lines;
    // Names are padded to 15 characters to line up the types in the script. Longer names are not
    // cut, so the padding never changes a name.
    for (const SchemaColumn& c : t.columns)
        lines << QStringLiteral("    %1 %2").arg(QString::fromLatin1(c.name).leftJustified(15), columnType(c));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n);").arg(QLatin1String(t.name), lines.join(QStringLiteral(",\n")));
}

QString indexSql(const SchemaIndex& i)
{
    // Written the same for both engines. For Stoppuhren_Person it gives CREATE UNIQUE INDEX
    // Stoppuhren_Person ON Stoppuhren (Person).
    QString statement = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                            .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name),
                                 QLatin1String(i.table), QLatin1String(i.column));
    if (i.where)
        statement += QStringLiteral(" WHERE %1").arg(QLatin1String(i.where));
    // The comment takes one line above the statement. Its text must not contain a line break, or
    // the rest would be read as SQL.
    if (i.comment)
        statement.prepend(QStringLiteral("-- %1\n").arg(QLatin1String(i.comment)));
    return statement + QLatin1Char(';');
}

template <typename ColumnType> QString tablesSql(ColumnType columnType)
{
    // All tables come before the indexes, since an index can only be created on a table that
    // exists.
    QStringList statements;
    for (const SchemaTable& t : schemaDescription())
        statements << tableSql(t, columnType);
    for (const SchemaIndex& i : schemaIndexes())
        statements << indexSql(i);
    return statements.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace

QString schemaSql()
{
    return tablesSql(sqliteColumn);
}

QString pgSchemaName()
{
    return QStringLiteral("velmora");
}

// Extends the common tables and indexes by what only PostgreSQL needs. Table and index names carry
// no schema name, so the search path of the session that runs the script decides where they are
// created.
QString pgSchemaSql()
{
    // The function now() turns seconds since 1970 into days and shifts them to the day numbers of
    // the columns: noon on 1 January 1970 is 43200 / 86400 + 25569 = 25569.5. The trigger
    // statements are joined with semicolons between them, and the last one gets its own at the
    // end.
    return tablesSql(pgColumn) + QStringLiteral(R"SQL(
-- The lists sort texts in German order: umlauts with their base letters,
-- letter case only as a tie-breaker.
CREATE COLLATION german (provider = icu, locale = 'de-DE');

-- Statements compare date-time columns with now(): the present moment of
-- the session's time zone as days since 1899-12-30. Found before the system
-- catalogue's now() on the search path of every Velmora session.
CREATE FUNCTION now() RETURNS double precision
    LANGUAGE sql STABLE PARALLEL SAFE
    AS $$ SELECT EXTRACT(EPOCH FROM LOCALTIMESTAMP)::double precision / 86400.0 + 25569.0 $$;
)SQL") + changeTriggersSql(Engine::PostgreSQL).join(QStringLiteral(";\n")) +
           QStringLiteral(";\n");
}

// Gives what is needed to add a single table to an existing database: first the table, then its
// indexes, one statement per entry, to be run in this order. The name is matched without regard to
// case, and an unknown name gives an empty list rather than an error.
QStringList tableSchemaStatements(const QString& table, bool server)
{
    QStringList statements;
    for (const SchemaTable& t : schemaDescription()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            statements << (server ? tableSql(t, pgColumn) : tableSql(t, sqliteColumn));
    }
    for (const SchemaIndex& i : schemaIndexes()) {
        if (table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0)
            statements << indexSql(i);
    }
    return statements;
}

// The statement may begin with a comment line, as indexSql() writes it. An unknown name gives an
// empty string, which the caller has to tell apart from a statement.
QString indexSchemaStatement(const QString& index)
{
    for (const SchemaIndex& i : schemaIndexes()) {
        if (index.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0)
            return indexSql(i);
    }
    return {};
}

// Names in the order of the description, including the tables marked as added later.
QStringList schemaTables()
{
    QStringList names;
    for (const SchemaTable& t : schemaDescription())
        names << QString::fromLatin1(t.name);
    return names;
}

// Leaves out Stoppuhren, Buero, Grenzwerte and Aenderungen, so a database that lacks only these
// still has every table listed here. A new table needs the mark as well, or it counts as one of
// the originals.
QStringList originalSchemaTables()
{
    QStringList names;
    for (const SchemaTable& t : schemaDescription()) {
        if (!t.addedLater)
            names << QString::fromLatin1(t.name);
    }
    return names;
}

void createDatabaseFile(const QString& path)
{
    // This must come before the open: a failure further down removes the file at this path, which
    // without the check could be one that was there before.
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.").arg(path));
    sqlite3* db = nullptr;
    // SQLite expects the path in UTF-8 on every platform. The byte array is a named variable so
    // that its data outlives the call.
    const QByteArray name = path.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) {
        // The whole schema is created in one transaction, so a statement that fails leaves nothing
        // committed. This also spares a write to disk for every single statement.
        const QByteArray sql = "BEGIN;\n" + schemaSql().toUtf8() + "\nCOMMIT;";
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    }
    // Fetched before the message is freed and the handle closed, since both texts belong to SQLite
    // and end with them. If the open failed, message is still null and the text comes from the
    // handle.
    const QString detail = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(message);
    // Closed after a failed open too, because SQLite usually hands out a handle even then; closing
    // a null handle does nothing.
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        // Comes after the close, since Windows does not delete a file that is still open. With the
        // incomplete file gone, a second attempt is not stopped by the check at the top.
        QFile::remove(path);
        throw DbError(QStringLiteral("Die Datenbank „%1“ konnte nicht angelegt werden.\n\n(%2)").arg(path, detail));
    }
}

} // namespace velmora
