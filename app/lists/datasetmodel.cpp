#include "lists/datasetmodel.h"

namespace velmora {

DatasetModel::DatasetModel(Dataset& dataset, const QVector<GridColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset)
{
    m_columns << GridColumn{QString(), QString(), 20, false};
    m_columns += columns;
    connect(&m_dataset, &Dataset::rowsReset, this, [this] {
        beginResetModel();
        resolve();
        endResetModel();
    });
    connect(&m_dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_dataset, &Dataset::afterScroll, this, [this] {
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, 0), {CurrentRowRole});
    });
    resolve();
}

void DatasetModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_columns.resize(1);
    m_columns += columns;
    resolve();
    endResetModel();
}

void DatasetModel::moveColumn(int from, int to)
{
    if (from < 1 || to < 1 || from >= m_columns.size() || to >= m_columns.size() || from == to)
        return;
    beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
    m_columns.move(from, to);
    m_fieldIndex.move(from, to);
    endMoveColumns();
}

void DatasetModel::setStrikeOutField(const QString& field)
{
    if (field == m_strikeOutField)
        return;
    m_strikeOutField = field;
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {StrikeOutRole});
}

bool DatasetModel::isStruckOut(int row) const
{
    if (m_strikeOutField.isEmpty() || row < 0 || row >= m_rows)
        return false;
    // The column is looked up by its exact field name each time, so the
    // rule follows a column the user moved or a layout that dropped it.
    for (int c = 1; c < m_columns.size(); ++c) {
        if (m_columns[c].field == m_strikeOutField) {
            const int field = m_fieldIndex.value(c, -1);
            return field >= 0 && !m_dataset.displayText(row, field).isEmpty();
        }
    }
    return false;
}

void DatasetModel::resolve()
{
    // A dataset opened without its rows read (deferred) shows nothing until
    // something reads them; a list must not be the reason to read them all.
    m_rows = (m_dataset.isOpen() && m_dataset.isFetched()) ? m_dataset.recordCount() : 0;
    m_fieldIndex.fill(-1, m_columns.size());
    if (m_dataset.isOpen() && m_dataset.isFetched()) {
        for (int c = 1; c < m_columns.size(); ++c)
            m_fieldIndex[c] = m_dataset.fieldIndex(m_columns[c].field);
    }
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int field = m_fieldIndex.value(index.column(), -1);
    // A column's tooltip and its text for screen readers may come from
    // other fields of the row: the dataset's property "roleFields" names
    // them ("FIELD/ROLE" → other field).
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) && field >= 0) {
        const QString other = m_dataset.property("roleFields")
                                  .toMap()
                                  .value(m_columns[index.column()].field + QLatin1Char('/') + QString::number(role))
                                  .toString();
        if (!other.isEmpty()) {
            const int f = m_dataset.fieldIndex(other);
            return f >= 0 ? m_dataset.displayText(index.row(), f) : QString();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (field < 0 || m_columns[index.column()].progress)
            return {};
        return m_dataset.displayText(index.row(), field);
    case Qt::AccessibleTextRole:
        // A screen reader hears the bar of a percent column as "60 %".
        if (field < 0 || !m_columns[index.column()].progress)
            return {};
        return QStringLiteral("%1 %").arg(m_dataset.value(index.row(), field).toInt());
    case ProgressRole:
        if (field < 0 || !m_columns[index.column()].progress)
            return {};
        return m_dataset.value(index.row(), field).toInt();
    case CurrentRowRole:
        return index.row() == m_dataset.recNo();
    case StrikeOutRole:
        return isStruckOut(index.row());
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].header;
    return {};
}

} // namespace velmora
