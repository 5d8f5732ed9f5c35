#pragma once

#include "lists/datasetmodel.h"

#include <QTableView>

#include <functional>

namespace velmora {

class FindBar;

// A read-only list bound to a dataset: its current row is the dataset's
// current row, both ways. Column 0 is the marker column of the current row;
// columns with the progress flag draw their value as a bar.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(Dataset& dataset, const QVector<GridColumn>& columns, QWidget* parent = nullptr);

    DatasetModel& gridModel() const { return *m_model; }
    Dataset& dataset() const { return m_model->dataset(); }

    // The columns the list was built with.
    const QVector<GridColumn>& defaultColumns() const { return m_defaults; }
    // A column's width when the user has stored none: its given width, but
    // never narrower than its header text needs in the font in use.
    int defaultWidth(const GridColumn& column) const;

    // The data columns in position order (as the user arranged them, by
    // dragging or with the column dialog), each with its current width.
    QVector<GridColumn> positionColumns() const;
    // Replaces the data columns; positions follow the given order.
    void setPositionColumns(const QVector<GridColumn>& columns);
    // Moves the data column at one position (1 = first data column) to another.
    void moveColumn(int fromPosition, int toPosition);
    int columnAtPosition(int position) const; // the model column shown there

    // A click on a column header asks the hook; when it refuses (false) the
    // sort mark stays as it was. The hook places the mark itself through
    // setSortMark before it reloads the list.
    using SortHook = std::function<bool(int column)>;
    void setSortHook(SortHook hook) { m_sortHook = std::move(hook); }
    void setSortMark(int column, Qt::SortOrder order); // column -1: no mark
    int sortMarkColumn() const { return m_markColumn; }

    // The hint for a cell: its whole text when that does not fit the cell,
    // else nothing.
    QString hintFor(const QModelIndex& index) const;

    // Cells whose text contains this are painted marked; empty marks none.
    void setHighlight(const QString& text, Qt::CaseSensitivity cs);
    bool isHighlighted(const QModelIndex& index) const;

    // The search bar at the foot of this list, when it has one.
    FindBar* findBar() const { return m_findBar; }
    void setFindBar(FindBar* bar) { m_findBar = bar; }

    // Fills the top half of a selected cell with one gradient and the bottom
    // half with its mirror, as every list shows its selection.
    static void paintSelection(QPainter* painter, const QRect& rect);
    // Under the high-contrast scheme every list shows its selection in the
    // desktop palette's highlight colours instead of the orange gradient.
    static void setSelectionFromPalette(bool fromPalette);
    static bool selectionFromPalette();
    // Marks the current cell of the list that has the keyboard.
    static void paintCurrentCell(QPainter* painter, const QRect& rect, const QColor& colour);

signals:
    // Double click or Enter on a row.
    void rowActivated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followDataset();
    void headerClicked(int column);
    void applyDefaultWidths();

    DatasetModel* m_model;
    QVector<GridColumn> m_defaults;
    bool m_syncing = false;
    int m_scrollBeforeReset = 0;
    int m_hScrollBeforeReset = 0;
    SortHook m_sortHook;
    int m_markColumn = -1;
    Qt::SortOrder m_markOrder = Qt::AscendingOrder;
    QString m_highlight;
    Qt::CaseSensitivity m_highlightCase = Qt::CaseInsensitive;
    FindBar* m_findBar = nullptr;
};

} // namespace velmora
