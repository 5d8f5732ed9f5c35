#pragma once

#include <QString>

namespace velmora {

class Dataset;
class DatasetModel;

// The query state of one list: the SELECT with its condition and the
// optional "order by" line, plus the header-click sort state.
struct ListQuery {
    QString selection;
    QString sort;
    quint8 sortColumn = 0;
    QString sortDirection;
};

// A header click on a list: refuses the marker column (false), else toggles
// the direction, remembers the column and builds the order-by line from the
// column's field. Text columns sort in German order. The follow-up list
// joins two tables and names them (followUp).
bool sortByHeader(ListQuery& query, const DatasetModel& model, int column, bool followUp);

// The order-by term for a field of a dataset: the field, in German order
// when it holds text.
QString orderTerm(const Dataset& dataset, const QString& field, const QString& table = QString());

} // namespace velmora
