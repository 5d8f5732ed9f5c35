#pragma once

#include "datasetmodel.h"

#include <QTableView>

namespace velmora {

// A read-only list bound to a dataset: its current row is the dataset's
// current row, both ways. Column 0 is the marker column of the current row;
// columns with the progress flag draw their value as a bar.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(Dataset& dataset, const QVector<GridColumn>& columns, QWidget* parent = nullptr);

    DatasetModel& gridModel() const { return *m_model; }
    Dataset& dataset() const { return m_model->dataset(); }
    void applyWidths();

signals:
    // Double click or Enter on a row.
    void rowActivated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followDataset();

    DatasetModel* m_model;
    bool m_syncing = false;
    int m_scrollBeforeReset = 0;
};

} // namespace velmora
