#include "lists/listquery.h"

#include "data/collation.h"
#include "data/projectstate.h"
#include "lists/datasetmodel.h"

namespace velmora {

QString orderTerm(const Dataset& dataset, const QString& field, const QString& table)
{
    QString term = table + field;
    const int index = dataset.isOpen() ? dataset.fieldIndex(field) : -1;
    if (index >= 0) {
        const FieldType type = dataset.fieldType(index);
        if (type == FieldType::Text || type == FieldType::Memo)
            term += QStringLiteral(" collate ") + QLatin1String(germanCollationName());
    }
    return term;
}

bool sortByHeader(ListQuery& query, const DatasetModel& model, int column, bool followUp)
{
    if (column <= 0 || column >= model.columns().size())
        return false;
    if (column != query.sortColumn || query.sortDirection != QLatin1String("asc"))
        query.sortDirection = QStringLiteral("asc");
    else
        query.sortDirection = QStringLiteral("desc");
    query.sortColumn = static_cast<quint8>(column);
    QString field = model.columns()[column].field;
    // Calculated fields are not in the table; they sort by what they show.
    if (field == QLatin1String("AGZeitBez"))
        field = QStringLiteral("AGesamtZeit");
    else if (field == QLatin1String("AufwandBez"))
        field = QStringLiteral("Aufwand");
    // The projects' state sorts by its rank, computed in SQL as the list computes it.
    if (field == stateSymbolField() && model.dataset().isCalcField(model.dataset().fieldIndex(field))) {
        const Dataset& ds = model.dataset();
        query.sort = QStringLiteral("order by %1 %2")
                         .arg(projectStateRankSql(QDate::currentDate(), stateLimitsOf(ds), ds.database().isServer()),
                              query.sortDirection);
        return true;
    }
    QString table;
    if (followUp)
        table = field == QLatin1String("Bezeichnung") ? QStringLiteral("Projects.") : QStringLiteral("Aufgaben.");
    if (field == QLatin1String("GesamtZeit")) {
        // A project's effort is text of hours and minutes ("123:45"), the
        // hours at least two digits: more digits are more hours, and among
        // equally long texts the text order is the order of the values.
        query.sort = QStringLiteral("order by length(%1) %2, %1 %2").arg(table + field, query.sortDirection);
        return true;
    }
    query.sort =
        QStringLiteral("order by ") + orderTerm(model.dataset(), field, table) + QLatin1Char(' ') + query.sortDirection;
    return true;
}

} // namespace velmora
