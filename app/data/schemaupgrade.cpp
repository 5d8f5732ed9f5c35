#include "data/schemaupgrade.h"

#include "data/changelog.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/schema.h"

namespace velmora {

namespace {

bool hasTable(Database& db, const QString& table)
{
    return db.backend()->tableNames().contains(table, Qt::CaseInsensitive);
}

// A table of the description with its indexes. On a server, the roles that
// may write the projects (an office role, see velmora-db --office-role) may
// write its rows too.
void addTable(Database& db, const QString& table)
{
    for (const QString& statement : tableSchemaStatements(table, db.isServer()))
        db.exec(statement);
    if (!db.isServer())
        return;
    const QVector<QVariantList> grants = db.select(
        QStringLiteral("SELECT format('GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %I', grantee), "
                       "format('GRANT USAGE, SELECT ON SEQUENCE %s TO %I', pg_get_serial_sequence(?, 'id'), grantee) "
                       "FROM (SELECT DISTINCT grantee::text AS grantee FROM information_schema.table_privileges "
                       "WHERE table_schema = ? AND table_name = 'projects' AND privilege_type = 'INSERT' "
                       "AND grantee::text <> current_user) AS writers")
            .arg(table.toLower()),
        {pgSchemaName() + QLatin1Char('.') + table.toLower(), pgSchemaName()});
    for (const QVariantList& row : grants) {
        db.exec(row.value(0).toString());
        db.exec(row.value(1).toString());
    }
}

bool hasIndex(Database& db, const QString& index)
{
    if (db.isServer())
        return db.selectValue(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = ? AND indexname = ?"),
                              {pgSchemaName(), index.toLower()})
                   .toInt() > 0;
    return db.selectValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          {index})
               .toInt() > 0;
}

} // namespace

const QVector<SchemaAddition>& schemaAdditions()
{
    static const QVector<SchemaAddition> additions = {
        // Each later version appends its step here.
        {QStringLiteral("Tabelle Stoppuhren"), [](Database& db) { return hasTable(db, QStringLiteral("Stoppuhren")); },
         [](Database& db) { addTable(db, QStringLiteral("Stoppuhren")); }},
        // The office's details (name, address, logo) for the reports.
        {QStringLiteral("Tabelle Buero"), [](Database& db) { return hasTable(db, QStringLiteral("Buero")); },
         [](Database& db) { addTable(db, QStringLiteral("Buero")); }},
        // The limits of the project states, set in the options.
        {QStringLiteral("Tabelle Grenzwerte"), [](Database& db) { return hasTable(db, QStringLiteral("Grenzwerte")); },
         [](Database& db) { addTable(db, QStringLiteral("Grenzwerte")); }},
        changeLogAddition(),
        // The office's weekly hours read the records of a few weeks by their day.
        {QStringLiteral("Index PRZeiten_VonDatum"),
         [](Database& db) { return hasIndex(db, QStringLiteral("PRZeiten_VonDatum")); },
         [](Database& db) { db.exec(indexSchemaStatement(QStringLiteral("PRZeiten_VonDatum"))); }},
    };
    return additions;
}

QStringList addMissingSchemaParts(Database& db)
{
    QStringList notAdded;
    for (const SchemaAddition& addition : schemaAdditions()) {
        if (addition.present(db))
            continue;
        try {
            db.begin();
            if (!addition.present(db))
                addition.add(db);
            db.commit();
        } catch (const DbError& e) {
            db.rollback();
            if (e.kind() != DbError::Kind::ReadOnly)
                throw;
            notAdded << addition.name;
        }
    }
    return notAdded;
}

} // namespace velmora
