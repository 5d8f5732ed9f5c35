/*
 * Presents one field of a dataset as a one-column table and carries edits back to it. Dataset
 * signals drive the view: a row reset rereads the row count and field index, while scrolling and
 * state changes move the mark in the vertical header. An edit runs from setData through write into
 * the dataset's row, and save posts that row later. A text the dataset refuses is held as pending
 * beside the row, shown instead of the stored value and tried again on save. The row operations
 * let exceptions through to the caller; setData catches them itself.
 */
#include "masterdata/mastermodel.h"

#include "ui/errorreport.h"

#include <QTimer>

namespace velmora {

MasterTableModel::MasterTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void MasterTableModel::setSource(Dataset* dataset, const QString& field)
{
    // The old dataset's signals are cut first, so they cannot reach a model that already describes
    // another one.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    beginResetModel();
    m_dataset = dataset;
    m_field = field;
    clearPending();
    m_markedRow = -1;
    if (m_dataset) {
        m_connections << connect(m_dataset, &Dataset::rowsReset, this, [this] { reset(); });
        m_connections << connect(m_dataset, &Dataset::rowChanged, this, [this](int row) { emitRowChanged(row); });
        m_connections << connect(m_dataset, &Dataset::afterScroll, this, [this] {
            markCurrent();
            emit currentRowChanged();
        });
        m_connections << connect(m_dataset, &Dataset::stateChanged, this, [this] {
            // Once the row is posted or cancelled, a refused text has no edit left to belong to.
            if (m_dataset && !m_dataset->isEditing())
                clearPending();
            markCurrent();
            emit currentRowChanged();
        });
        // Detaches from a dataset that is going away, leaving an empty model instead of a dangling
        // pointer.
        m_connections << connect(m_dataset, &QObject::destroyed, this, [this] { setSource(nullptr, QString()); });
    }
    m_rows = 0;
    m_fieldIndex = -1;
    if (m_dataset && m_dataset->isOpen()) {
        m_rows = m_dataset->recordCount();
        m_fieldIndex = m_dataset->fieldIndex(m_field);
    }
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    markCurrent();
    emit currentRowChanged();
}

void MasterTableModel::reset()
{
    beginResetModel();
    m_rows = 0;
    m_fieldIndex = -1;
    if (m_dataset && m_dataset->isOpen()) {
        m_rows = m_dataset->recordCount();
        m_fieldIndex = m_dataset->fieldIndex(m_field);
    }
    // A pending text is kept by row number across a reset. With 4 rows left (0 to 3), one pending
    // for row 4 is dropped, and as m_rows is already new, no change is signalled for the missing
    // row.
    if (m_pendingRow >= m_rows)
        clearPending();
    // Forgets the old mark so that markCurrent does not signal a row number from before the reset.
    m_markedRow = -1;
    endResetModel();
    markCurrent();
    emit currentRowChanged();
}

void MasterTableModel::clearPending()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    // Cleared before the signal, because views answer it by calling data, which must then return
    // the stored value again.
    m_pendingRow = -1;
    m_pendingText.clear();
    emitRowChanged(row);
}

void MasterTableModel::emitRowChanged(int row)
{
    if (row >= 0 && row < m_rows)
        emit dataChanged(index(row, 0), index(row, 0));
}

// Moves the header mark to the dataset's current row. The marked row is signalled even when it has
// not moved, since its sign also depends on the dataset's state.
void MasterTableModel::markCurrent()
{
    const int previous = m_markedRow;
    m_markedRow = (m_dataset && m_dataset->isOpen()) ? m_dataset->recNo() : -1;
    if (m_markedRow >= m_rows)
        m_markedRow = -1;
    if (previous >= 0 && previous < m_rows && previous != m_markedRow)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (m_markedRow >= 0)
        emit headerDataChanged(Qt::Vertical, m_markedRow, m_markedRow);
}

int MasterTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int MasterTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant MasterTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || !m_dataset)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Applies to the edit role too, so reopening the cell offers the refused text for
        // correction.
        if (index.row() == m_pendingRow)
            return m_pendingText;
        return m_fieldIndex >= 0 ? m_dataset->value(index.row(), m_fieldIndex).toString() : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant MasterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section != 0)
            return {};
        if (role == Qt::DisplayRole)
            return m_dataset ? m_field : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    if (role != Qt::DisplayRole || section != m_markedRow || !m_dataset)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (m_dataset->state()) {
    case Dataset::State::Edit:
        return QStringLiteral("✎");
    case Dataset::State::Insert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags MasterTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Returns false when the dataset refuses the text, after guarded has dealt with the error. The row
// is only changed here, not posted.
bool MasterTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_dataset)
        return false;
    const QString text = value.toString();
    // Opening and leaving a cell without typing changes nothing: a new row
    // stays untouched, a null stays null.
    if (index.row() != m_pendingRow && text == data(index, Qt::EditRole).toString())
        return true;
    const bool ok = guarded([&] { write(index.row(), text); });
    if (!ok) {
        m_refused = true;
        // The mark belongs to the event that caused it.
        QTimer::singleShot(0, this, [this] { m_refused = false; });
    }
    return ok;
}

// Reads and clears the mark, so one refusal holds back one step only.
bool MasterTableModel::takeRefusal()
{
    const bool refused = m_refused;
    m_refused = false;
    return refused;
}

// Makes the row current before editing it, as the dataset edits its current row. Exceptions go to
// the caller.
void MasterTableModel::beginEdit(int row)
{
    if (!m_dataset)
        return;
    if (m_dataset->recNo() != row)
        m_dataset->moveTo(row);
    m_dataset->edit();
}

// On a refusal keeps the text as pending and throws again, so that both setData and save learn of
// it; on success no pending text remains.
void MasterTableModel::write(int row, const QString& text)
{
    if (!m_dataset)
        return;
    beginEdit(row);
    try {
        m_dataset->setValue(m_field, text);
    } catch (const DbError&) {
        m_pendingRow = m_dataset->recNo();
        m_pendingText = text;
        emitRowChanged(m_pendingRow);
        markCurrent();
        throw;
    }
    clearPending();
}

void MasterTableModel::save()
{
    if (!m_dataset || !m_dataset->isEditing())
        return;
    // A second refusal throws from here, so the row is never posted without the text the user
    // still sees.
    if (m_pendingRow >= 0)
        write(m_pendingRow, m_pendingText); // refused again unless corrected
    // Tested after the pending text is written, as that text may be the row's first input. A new
    // row without input is cancelled, not posted.
    if (isUntouchedNewRow()) {
        m_dataset->cancel();
        return;
    }
    m_dataset->post();
}

void MasterTableModel::cancel()
{
    clearPending();
    if (m_dataset && m_dataset->isEditing())
        m_dataset->cancel();
}

bool MasterTableModel::isEditing() const
{
    // A pending text counts as an unsaved change.
    return m_dataset && (m_dataset->isEditing() || m_pendingRow >= 0);
}

// Untouched means being inserted, with no refused text and a null in the shown field. If the field
// is not found, a new row without pending text counts as untouched.
bool MasterTableModel::isUntouchedNewRow() const
{
    if (!m_dataset || m_dataset->state() != Dataset::State::Insert || m_pendingRow >= 0)
        return false;
    return m_fieldIndex < 0 || !m_dataset->value(m_dataset->recNo(), m_fieldIndex).isValid();
}

} // namespace velmora
