#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace velmora {

// An editable one-column model over a master dataset: each row of the
// dataset is one row, the column shows one field. Writing a cell puts the
// dataset's row into editing and sets the field; saving posts it. A text the
// field refuses is kept and shown as typed until it is corrected or dropped,
// so that nothing the user typed disappears without being saved.
//
// The vertical header marks the dataset's current row: "▶" while browsing,
// "✎" while it is edited, "*" for a new row.
class MasterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MasterTableModel(QObject* parent = nullptr);

    // Binds the model to a dataset (or to none) and the field it shows.
    void setSource(Dataset* dataset, const QString& field);
    Dataset* dataset() const { return m_dataset; }
    QString field() const { return m_field; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text; a refusal goes to the general error report.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // --- operations of the grid; each throws DbError when the data layer refuses
    // Makes the row the dataset's current row (saving the row left) and puts it into editing.
    void beginEdit(int row);
    // Sets the row's field to the text. On refusal the text stays shown as typed.
    void write(int row, const QString& text);
    // Posts the row being edited or added; a new row without any input is dropped.
    void save();
    // Drops the changes of the row being edited, or the new row.
    void cancel();

    // A row is being edited or added (a refused text counts as editing).
    bool isEditing() const;
    // The current row is a new row that has received nothing yet.
    bool isUntouchedNewRow() const;
    bool hasRefusedText() const { return m_pendingRow >= 0; }
    // Whether setData was refused since the last call (and within the
    // running event); clears the mark.
    bool takeRefusal();

signals:
    // The dataset's current row or its state changed.
    void currentRowChanged();

private:
    void reset();
    void clearPending();
    void emitRowChanged(int row);
    void markCurrent();

    QPointer<Dataset> m_dataset;
    QString m_field;
    int m_fieldIndex = -1;
    int m_rows = 0;
    int m_markedRow = -1;  // the row whose vertical header shows the marker
    int m_pendingRow = -1; // row with a text the field refused
    QString m_pendingText;
    bool m_refused = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace velmora
