#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace velmora {

// One column of a list: the field it shows, its header and width, and
// whether it draws its value as a percent bar.
struct GridColumn {
    QString field;
    QString header;
    int width = 64;
    bool progress = false;
};

// Read-only table model over a dataset. Column 0 is the narrow marker
// column; the data columns follow from index 1 in the order the user
// arranged them.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ProgressRole = Qt::UserRole + 1;   // int 0..100 for bar columns
    static constexpr int CurrentRowRole = Qt::UserRole + 2; // bool: the dataset's current row
    static constexpr int StrikeOutRole = Qt::UserRole + 3;  // bool: the row is drawn struck out

    DatasetModel(Dataset& dataset, const QVector<GridColumn>& columns, QObject* parent = nullptr);

    Dataset& dataset() const { return m_dataset; }
    const QVector<GridColumn>& columns() const { return m_columns; }
    void setColumns(const QVector<GridColumn>& columns);
    void moveColumn(int from, int to); // data column positions, 1-based

    // Rows whose column bound to exactly this field shows a text are drawn
    // struck out in every cell; empty (the default) strikes out nothing.
    void setStrikeOutField(const QString& field);
    QString strikeOutField() const { return m_strikeOutField; }
    bool isStruckOut(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void resolve();

    Dataset& m_dataset;
    QVector<GridColumn> m_columns; // index 0 is the marker column
    QVector<int> m_fieldIndex;     // dataset field per column, -1 when missing
    QString m_strikeOutField;
    int m_rows = 0;
};

} // namespace velmora
