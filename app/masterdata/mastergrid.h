#pragma once

#include "masterdata/mastermodel.h"

#include <QPointer>
#include <QTableView>

class QLineEdit;

namespace velmora {

// The editing grid of the master-tables editor. Its current row is the
// dataset's current row. Typing in a cell puts the row into editing, moving
// to another row or Enter saves it, Insert or moving down past the last row
// starts a new row (dropped again when it gets no input), Ctrl+Delete
// deletes the row after asking, Esc drops the changes of the row.
class MasterGrid : public QTableView {
    Q_OBJECT
public:
    explicit MasterGrid(MasterTableModel& model, QWidget* parent = nullptr);

    MasterTableModel& masterModel() const { return m_model; }

    // Takes over an open cell editor and saves the row being edited. False
    // (after the general error report) when the data layer refused.
    bool finishEditing();

    // Closes an open cell editor without taking its text and drops the
    // changes of the row being edited or added.
    void cancelEditing();
    // A cell editor is open or a row has changes not yet saved.
    bool isEditing() const;

    // Follows the dataset's current row.
    void syncCurrentRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class CellDelegate;
    friend class CellDelegate;

    // Called by the cell delegate.
    bool openEditor(QLineEdit* editor, int row);
    bool editorKey(QLineEdit* editor, QKeyEvent* event);
    void editorFocusLost(QLineEdit* editor);

    // Closes the cell editor; with commit, writes its text into the row.
    // False when the text was refused.
    bool closeCellEditor(bool commit);

    void enter();
    void appendRow();
    void deleteRow();
    bool handleKey(QKeyEvent* event);

    MasterTableModel& m_model;
    QPointer<QLineEdit> m_editor;
    int m_editorRow = -1;
    bool m_syncing = false;
    bool m_closingEditor = false;
};

} // namespace velmora
