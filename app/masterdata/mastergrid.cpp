/*
 * Lets a user edit a one-column dataset table from the keyboard and mouse while keeping the view's
 * current row and the dataset's current row the same. Keys arrive by two routes: from an open cell
 * editor through the delegate's event filter to editorKey, and from the grid itself through
 * keyPressEvent to handleKey. Both end in the same row actions, run inside guarded, so that an
 * exception becomes a false result. Cell text reaches the model through closeCellEditor, which
 * must run before the row is saved. Row changes go both ways, and m_syncing tells currentChanged
 * which side started one.
 */
#include "masterdata/mastergrid.h"

#include "ui/dialogs.h"
#include "ui/errorreport.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

namespace velmora {

// Hands the keys that end or leave a cell edit, and the cell editor's loss of
// focus, to the grid, which writes the text itself; everything else is the
// stock line editor.
class MasterGrid::CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(MasterGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!editor)
            return nullptr;
        // The row has to accept editing before an editor may appear. The view has not registered
        // this widget yet, so it is deleted here, and the null result leaves the cell closed.
        if (!m_grid.openEditor(editor, index.row())) {
            delete editor;
            return nullptr;
        }
        return editor;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(watched);
        // Only the editor on record is handled. One that closeCellEditor has already let go of
        // falls through to the stock filter, so its text is not written twice.
        if (editor && editor == m_grid.m_editor) {
            if (event->type() == QEvent::KeyPress) {
                if (m_grid.editorKey(editor, static_cast<QKeyEvent*>(event)))
                    return true;
            } else if (event->type() == QEvent::FocusOut) {
                switch (static_cast<QFocusEvent*>(event)->reason()) {
                case Qt::PopupFocusReason:        // the editor's own context menu
                case Qt::ActiveWindowFocusReason: // another window in front; the editor stays open
                    break;
                default:
                    m_grid.editorFocusLost(editor);
                    break;
                }
                // Skips the stock filter, which would commit and close the editor by itself. False
                // still lets the line edit process its own loss of focus.
                return false;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    MasterGrid& m_grid;
};

MasterGrid::MasterGrid(MasterTableModel& model, QWidget* parent) : QTableView(parent), m_model(model)
{
    setModel(&m_model);
    // The view does not take ownership of a delegate; this one is freed because the grid is its
    // parent.
    setItemDelegate(new CellDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false); // Tab leaves the grid
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setDefaultSectionSize(310);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(18);

    connect(&m_model, &MasterTableModel::currentRowChanged, this, [this] { syncCurrentRow(); });
    // A reset takes any open editor away; the grid closes it itself before
    // anything that resets the rows.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Row numbers may mean other records after the reset, so the editor is forgotten without
        // writing its text. A late focus loss then no longer matches m_editor and is ignored.
        m_editor = nullptr;
        m_editorRow = -1;
    });
}

void MasterGrid::syncCurrentRow()
{
    // Marks the selection change below as coming from the dataset, so that currentChanged neither
    // saves the row nor moves the dataset again.
    QScopedValueRollback syncing(m_syncing, true);
    Dataset* ds = m_model.dataset();
    const int row = (ds && ds->isOpen()) ? ds->recNo() : -1;
    // The dataset can be closed or stand on a row the model does not count; then no row is shown
    // as current.
    if (row < 0 || row >= m_model.rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_model.index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool MasterGrid::finishEditing()
{
    const bool written = closeCellEditor(true);
    // The refusal is already in the result. A mark left set would make the next row change in the
    // same event look refused too.
    m_model.takeRefusal();
    if (!written)
        return false;
    return guarded([this] { m_model.save(); });
}

void MasterGrid::cancelEditing()
{
    closeCellEditor(false);
    if (m_model.dataset() && m_model.isEditing())
        guarded([this] { m_model.cancel(); });
}

bool MasterGrid::isEditing() const
{
    return m_editor || (m_model.dataset() && m_model.isEditing());
}

// Records the editor only after the row has gone into editing. On a refusal createEditor discards
// the widget, and m_editor never points to it.
bool MasterGrid::openEditor(QLineEdit* editor, int row)
{
    // Typing in a cell puts its row into editing.
    if (!guarded([&] { m_model.beginEdit(row); }))
        return false;
    m_editor = editor;
    m_editorRow = row;
    return true;
}

// Returns true when there is nothing to write: no editor open, text not wanted, or the row gone.
// Writing goes through the model's setData, which reports a refusal and keeps the refused text for
// display.
bool MasterGrid::closeCellEditor(bool commit)
{
    if (!m_editor)
        return true;
    // Text and row are copied and the members cleared before closing, because closing moves the
    // focus and can call back into editorFocusLost while this method is still running.
    QLineEdit* editor = m_editor;
    const QString text = editor->text();
    const int row = m_editorRow;
    m_editor = nullptr;
    m_editorRow = -1;
    {
        QScopedValueRollback closing(m_closingEditor, true);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (!commit || row < 0 || row >= m_model.rowCount())
        return true;
    return m_model.setData(m_model.index(row, 0), text, Qt::EditRole);
}

void MasterGrid::editorFocusLost(QLineEdit* editor)
{
    if (m_closingEditor || editor != m_editor)
        return;
    // The refusal mark is left set here on purpose: when a click on another row caused the focus
    // loss, currentChanged finds the mark and stays on the row.
    closeCellEditor(true); // a refusal is reported; the text stays shown as typed
}

// True means the key is used up, also when the text was refused; false leaves it to the line
// editor.
bool MasterGrid::editorKey(QLineEdit* editor, QKeyEvent* event)
{
    if (editor != m_editor)
        return false;
    // Without the keypad bit, Enter and the arrows on the numeric pad act like the main ones.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const auto commit = [this] {
        const bool written = closeCellEditor(true);
        m_model.takeRefusal(); // reported already
        return written;
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (commit())
            guarded([this] { enter(); });
        return true;
    case Qt::Key_Escape:
        // Drops only the text in the cell. The row stays in editing, so a second Escape reaches
        // handleKey and cancels the row.
        closeCellEditor(false);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (commit())
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The text is in the row by now, so the grid handles the key as if no editor had been
        // open; Down on the last row starts a new one.
        if (commit())
            keyPressEvent(event);
        return true;
    case Qt::Key_Insert:
        // With a modifier the key stays with the line editor, where Shift+Insert pastes.
        if (modifiers == Qt::NoModifier) {
            if (commit())
                guarded([this] { appendRow(); });
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier) {
            // The text is not written, since a refusal would only get in the way of deleting the
            // row.
            closeCellEditor(false);
            guarded([this] { deleteRow(); });
            return true;
        }
        return false;
    default:
        return false;
    }
}

void MasterGrid::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QTableView::keyPressEvent(event);
}

// True means the key is used up; false passes it on to the stock table view, even after a new row
// was started for it below.
bool MasterGrid::handleKey(QKeyEvent* event)
{
    if (!m_model.dataset())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        event->accept();
        guarded([this] { enter(); });
        return true;
    case Qt::Key_Escape:
        if (modifiers != Qt::NoModifier || !m_model.isEditing())
            return false; // the dialog may close
        event->accept();
        guarded([this] { m_model.cancel(); });
        return true;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return false;
        event->accept();
        guarded([this] { appendRow(); });
        return true;
    case Qt::Key_Delete:
        if (modifiers != Qt::ControlModifier)
            return false;
        event->accept();
        guarded([this] { deleteRow(); });
        return true;
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier)
            return false;
        // Down is left to the stock view while a row lies below. With 5 rows, row 3 passes (3 < 4)
        // and row 4 does not, so a row is appended; an empty grid appends as well.
        if (m_model.rowCount() > 0 && currentIndex().isValid() && currentIndex().row() < m_model.rowCount() - 1)
            return false;
        event->accept();
        guarded([this] { appendRow(); });
        return true;
    default:
        break;
    }
    // Typing into an empty grid starts a new row and puts the key into it.
    const QString text = event->text();
    if (m_model.rowCount() == 0 && !text.isEmpty() && text.at(0).isPrint() &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        guarded([this] { appendRow(); });
    // The key goes on to the stock view, whose any-key trigger can open an editor on the row just
    // added.
    return false;
}

void MasterGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Writes to the row the editor was opened on, not to the new current row, and may set the
    // refusal mark tested below.
    if (!m_syncing && m_editor)
        closeCellEditor(true);
    QTableView::currentChanged(current, previous);
    Dataset* ds = m_model.dataset();
    if (m_syncing || !ds || !ds->isOpen() || !current.isValid())
        return;
    // Copied before the save, because a reset of the rows would make the index stale.
    const int target = current.row();
    if (target == ds->recNo())
        return;
    // Moving to another row saves the row left. A text refused in this very
    // step has been reported already; the grid stays on its row.
    bool moved = !m_model.takeRefusal() && guarded([this] { m_model.save(); });
    // Saving can drop an untouched new row, so the target is checked against the row count as it
    // is now.
    if (moved && target < m_model.rowCount())
        moved = guarded([&] { ds->moveTo(target); });
    // Shows where the dataset really stands: the target after a move, the old row after a refusal.
    syncCurrentRow();
    if (!moved) {
        // A mouse press goes on to select the row it hit; put the selection back after it.
        QTimer::singleShot(0, this, [this] { syncCurrentRow(); });
    }
}

// Throws when no row is being edited; the callers run it inside guarded, which turns that into a
// report.
void MasterGrid::enter()
{
    if (!m_model.isEditing())
        throw DbError(QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"));
    m_model.save();
}

// An untouched new row is kept as it is, so pressing Insert or Down repeatedly does not pile up
// empty rows. If saving the open row throws, nothing is appended.
void MasterGrid::appendRow()
{
    Dataset* ds = m_model.dataset();
    if (!ds || m_model.isUntouchedNewRow())
        return;
    m_model.save();
    ds->append();
}

// Deletes the dataset's current row, which the grid's current row follows, and only after a yes.
void MasterGrid::deleteRow()
{
    Dataset* ds = m_model.dataset();
    if (!ds || !ds->isOpen() || ds->isEmpty() || ds->recNo() < 0)
        return;
    if (!Dialogs::instance().confirm(window(), QStringLiteral("Bestätigung"), QStringLiteral("Datensatz löschen?")))
        return;
    ds->remove();
}

} // namespace velmora
