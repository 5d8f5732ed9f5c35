/*
 * Builds and installs the triggers through which the database itself records each inserted,
 * updated or deleted row of the tables in originalSchemaTables(). A database file gets three
 * triggers per table that write into the log table and prune it; a server gets one trigger per
 * table, which calls a shared notify function. changeLogAddition() bundles the presence check with
 * the installing step, and both work from the same table list and name prefix. Key and project
 * columns are looked up per table while the SQL is put together, so a change in the schema
 * description reaches the triggers only when they are created again.
 */
#include "data/changelog.h"

#include "data/database.h"
#include "data/schema.h"

namespace velmora {

namespace {

// The trigger names begin with this, so that they are counted in one step.
constexpr char kTriggerPrefix[] = "aenderungen_";

// Takes the first AutoNumber column of the schema description as the key. An unknown table, or one
// without such a column, gives an empty string, which the trigger builders would paste into their
// SQL unchecked.
QString keyColumnOf(const QString& table)
{
    for (const SchemaTable& t : schemaDescription()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const SchemaColumn& c : t.columns) {
            if (c.type == FieldType::AutoNumber)
                return QString::fromLatin1(c.name);
        }
    }
    return {};
}

// Each table gets triggers ending in _i, _u and _d. Their bodies first insert the log row and then
// prune, because the pruning counts back from the ID just inserted: after ID 1500 with 1000 rows
// kept, IDs up to 500 go and 501 to 1500 stay.
QStringList sqliteTriggers()
{
    QStringList statements;
    const QString table = changeTable();
    for (const QString& name : originalSchemaTables()) {
        const QString lower = name.toLower();
        const QString key = keyColumnOf(name);
        const QString project = projectColumnOf(name);
        auto log = [&](const char* row) {
            return QStringLiteral("INSERT INTO %1 (Tabelle, Nr, Projekt) VALUES ('%2', %3.%4, %5);")
                .arg(table, lower, QLatin1String(row), key,
                     project.isEmpty() ? QStringLiteral("NULL") : QLatin1String(row) + QLatin1Char('.') + project);
        };
        // Inside a trigger, last_insert_rowid() is the row the trigger
        // inserted; the statement that fired it sees its own again after.
        const QString prune =
            QStringLiteral("DELETE FROM %1 WHERE ID <= last_insert_rowid() - %2;").arg(table).arg(changeLogKept());
        // An update that moves a row to another project concerns both projects. Going from project
        // 3 to 7, log("NEW") records 7 and this statement adds a second row for 3. IS NOT compares
        // nulls as ordinary values, so a move from or to no project is handled too; an unchanged
        // project selects nothing and adds no row.
        const QString moved =
            project.isEmpty()
                ? QString()
                : QStringLiteral("INSERT INTO %1 (Tabelle, Nr, Projekt) SELECT '%2', OLD.%3, OLD.%4 WHERE OLD.%4 "
                                 "IS NOT NEW.%4;")
                      .arg(table, lower, key, project);
        const struct {
            const char* suffix;
            const char* event;
            QString body;
        } triggers[] = {
            {"i", "INSERT", log("NEW")},
            {"u", "UPDATE", log("NEW") + moved},
            {"d", "DELETE", log("OLD")},
        };
        for (const auto& t : triggers) {
            statements << QStringLiteral("CREATE TRIGGER %1%2_%3 AFTER %4 ON %5 BEGIN %6 %7 END")
                              .arg(QLatin1String(kTriggerPrefix), lower, QLatin1String(t.suffix),
                                   QLatin1String(t.event), name, t.body, prune);
        }
    }
    return statements;
}

// The function comes first in the list because the triggers refer to it. It serves all of them and
// learns the key column, and the project column if there is one, from the trigger arguments. An
// update notifies for the old and the new row, so a move between projects reaches both, while an
// unchanged key and project give two identical payloads.
QStringList pgTriggers()
{
    // One notification per row and project; the server sends identical
    // ones of a transaction once.
    QStringList statements;
    statements << QStringLiteral(
                      R"SQL(CREATE OR REPLACE FUNCTION aenderung_melden() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    project text;
BEGIN
    -- A copy filling a new database tells nobody.
    IF current_setting('velmora.stille', true) = 'ja' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        project := CASE WHEN TG_NARGS > 1 THEN to_jsonb(OLD) ->> TG_ARGV[1] END;
        PERFORM pg_notify('%1', TG_TABLE_NAME || ':' || COALESCE(to_jsonb(OLD) ->> TG_ARGV[0], '') || ':' ||
                                COALESCE(project, ''));
    END IF;
    IF TG_OP <> 'DELETE' THEN
        project := CASE WHEN TG_NARGS > 1 THEN to_jsonb(NEW) ->> TG_ARGV[1] END;
        PERFORM pg_notify('%1', TG_TABLE_NAME || ':' || COALESCE(to_jsonb(NEW) ->> TG_ARGV[0], '') || ':' ||
                                COALESCE(project, ''));
    END IF;
    RETURN NULL;
END
$$)SQL")
                      .arg(changeChannel());
    for (const QString& name : originalSchemaTables()) {
        const QString project = projectColumnOf(name);
        // The arguments are looked up as keys in to_jsonb(), which is case-sensitive. PostgreSQL
        // folds unquoted column names to lower case, so the names are lowered here to match.
        QString arguments = QStringLiteral("'%1'").arg(keyColumnOf(name).toLower());
        if (!project.isEmpty())
            arguments += QStringLiteral(", '%1'").arg(project.toLower());
        statements << QStringLiteral("CREATE TRIGGER %1%2 AFTER INSERT OR UPDATE OR DELETE ON %3 FOR EACH ROW "
                                     "EXECUTE FUNCTION aenderung_melden(%4)")
                          .arg(QLatin1String(kTriggerPrefix), name.toLower(), name, arguments);
    }
    return statements;
}

// Tells whether the log is completely installed. The table alone is not enough: an attempt that
// stopped between two triggers would leave some tables unrecorded, so the triggers are counted as
// well.
bool changeLogPresent(Database& db)
{
    const bool server = db.isServer();
    const QVariant tables =
        server ? db.selectValue(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = ? AND tablename = ?"),
                                {pgSchemaName(), changeTable().toLower()})
               : db.selectValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                               "lower(name) = lower(?)"),
                                {changeTable()});
    if (tables.toInt() == 0)
        return false;
    // One trigger per table on a server, three in a file: ten tables need 10 or 30. With fewer,
    // the log counts as absent and can be added again.
    const int expected = static_cast<int>(originalSchemaTables().size()) * (server ? 1 : 3);
    const QString pattern = QLatin1String(kTriggerPrefix) + QLatin1Char('%');
    const QVariant triggers =
        server ? db.selectValue(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = "
                                               "t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                                               "n.nspname = ? AND t.tgname LIKE ?"),
                                {pgSchemaName(), pattern})
               : db.selectValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                               "name LIKE ?"),
                                {pattern});
    return triggers.toInt() >= expected;
}

void addChangeLog(Database& db)
{
    const bool server = db.isServer();
    const QStringList present = db.backend()->tableNames();
    // An existing table is kept along with its rows. AUTOINCREMENT never gives an ID out twice,
    // even after rows were deleted, which readers depend on when they ask for IDs above the last
    // one they saw.
    if (!present.contains(changeTable(), Qt::CaseInsensitive)) {
        db.exec(server ? QStringLiteral("CREATE TABLE %1 (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                                        "Tabelle varchar(64), Nr integer, Projekt integer)")
                             .arg(changeTable())
                       : QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, Tabelle TEXT(64) "
                                        "CHECK (length(Tabelle) <= 64), Nr INTEGER CHECK (Nr BETWEEN -2147483648 "
                                        "AND 2147483647), Projekt INTEGER CHECK (Projekt BETWEEN -2147483648 AND "
                                        "2147483647))")
                             .arg(changeTable()));
    }
    // Triggers of an earlier, incomplete attempt go first.
    if (server) {
        for (const QString& name : originalSchemaTables())
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2 ON %3")
                        .arg(QLatin1String(kTriggerPrefix), name.toLower(), name));
        for (const QString& statement : pgTriggers())
            db.exec(statement);
        return;
    }
    // These names must be put together exactly as in sqliteTriggers(). A leftover trigger under
    // the same name would make the following CREATE TRIGGER fail.
    for (const QString& name : originalSchemaTables()) {
        for (const char* suffix : {"i", "u", "d"})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2_%3")
                        .arg(QLatin1String(kTriggerPrefix), name.toLower(), QLatin1String(suffix)));
    }
    for (const QString& statement : sqliteTriggers())
        db.exec(statement);
}

} // namespace

QString changeTable()
{
    return QStringLiteral("Aenderungen");
}

QString changeChannel()
{
    return QStringLiteral("velmora_aenderungen");
}

// Besides feeding the triggers, this decides how ChangeSet::touchesProject() judges a table. The
// comparison ignores case because the log and the notifications carry lower-case names.
QString projectColumnOf(const QString& table)
{
    if (table.compare(QLatin1String("Projects"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Nr");
    if (table.compare(QLatin1String("Aufgaben"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("AProjectnr");
    if (table.compare(QLatin1String("PRZeiten"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("PRID");
    return {};
}

QStringList changeTriggersSql(Engine engine)
{
    return engine == Engine::PostgreSQL ? pgTriggers() : sqliteTriggers();
}

// The two functions belong together: what addChangeLog installs must satisfy changeLogPresent, or
// the step would still look undone afterwards. ChangeWatcher also uses the check to decide whether
// it can rely on the log.
SchemaAddition changeLogAddition()
{
    return {QStringLiteral("Änderungsprotokoll für andere Arbeitsplätze"), changeLogPresent, addChangeLog};
}

} // namespace velmora
