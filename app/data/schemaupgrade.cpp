#include "data/schemaupgrade.h"

#include "data/changelog.h"
#include "data/database.h"
#include "data/dberror.h"

namespace velmora {

const QVector<SchemaAddition>& schemaAdditions()
{
    static const QVector<SchemaAddition> additions = {
        // Each later version appends its step here.
        changeLogAddition(),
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
