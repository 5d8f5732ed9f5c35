#include "lists/datagrid.h"

#include "ui/errorreport.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace velmora {

namespace {

constexpr int kMarkerWidth = 20;

// The marker column: a strip left of the cells that stays in place when the
// list scrolls sideways, cannot be resized, and points at the current row.
class MarkerHeader : public QHeaderView {
public:
    explicit MarkerHeader(DataGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setFixedWidth(kMarkerWidth);
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        painter->save();
        painter->fillRect(rect, palette().button());
        painter->setPen(palette().mid().color());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        const Dataset& ds = m_grid->dataset();
        if (ds.isOpen() && ds.isFetched() && logicalIndex == ds.recNo()) {
            const int cy = rect.center().y();
            const int cx = rect.center().x();
            QPolygon arrow;
            arrow << QPoint(cx - 3, cy - 4) << QPoint(cx + 2, cy) << QPoint(cx - 3, cy + 4);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(palette().text());
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(arrow);
        }
        painter->restore();
    }

private:
    DataGrid* m_grid;
};

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString hint = m_grid->hintFor(index);
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(event->globalPos(), hint, view, option.rect);
        }
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Finished tasks: strike-out and nothing else; colours stay.
        if (index.data(DatasetModel::StrikeOutRole).toBool())
            option->font.setStrikeOut(true);
    }

public:
    void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override
    {
        QStyleOptionViewItem option = given;
        if ((option.state & QStyle::State_Selected) && DataGrid::selectionFromPalette()) {
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
            option.state &= ~QStyle::State_Selected;
            option.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        } else if (option.state & QStyle::State_Selected) {
            // The selection's own gradient, with black text, under every scheme.
            DataGrid::paintSelection(painter, option.rect);
            option.state &= ~QStyle::State_Selected;
            option.palette.setColor(QPalette::Text, Qt::black);
            option.palette.setColor(QPalette::HighlightedText, Qt::black);
        }
        const bool current = option.state & QStyle::State_HasFocus;
        option.state &= ~QStyle::State_HasFocus; // the style's dotted frame is too faint
        if (m_grid->isHighlighted(index))
            painter->fillRect(option.rect, QColor(0xFF, 0xEB, 0x3B));
        const QVariant progress = index.data(DatasetModel::ProgressRole);
        if (!progress.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
        } else {
            paintProgress(painter, option, index, progress.toInt());
        }
        if (current)
            DataGrid::paintCurrentCell(painter, option.rect,
                                       DataGrid::selectionFromPalette() ? option.palette.color(QPalette::Text)
                                                                        : QColor(Qt::black));
    }

private:
    void paintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       int percent) const
    {
        // Percent done: a lime bar with the bare value in black.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const int value = std::clamp(percent, 0, 100);
        const QRect frame = option.rect.adjusted(2, 2, -2, -2);
        painter->save();
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(Qt::white);
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        QRect filled = frame.adjusted(1, 1, -1, -1);
        filled.setWidth(filled.width() * value / 100);
        painter->fillRect(filled, QColor(0x32, 0xCD, 0x32));
        painter->setPen(Qt::black);
        QFont font = option.font;
        font.setStrikeOut(index.data(DatasetModel::StrikeOutRole).toBool());
        painter->setFont(font);
        painter->drawText(frame, Qt::AlignCenter, QString::number(percent));
        painter->restore();
    }

    DataGrid* m_grid;
};

} // namespace

DataGrid::DataGrid(Dataset& dataset, const QVector<GridColumn>& columns, QWidget* parent)
    : QTableView(parent), m_model(new DatasetModel(dataset, columns, this)), m_defaults(columns)
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab and Shift+Tab go on to the next control; the arrow keys move inside the list.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Column 0 of the model is the marker column; the list shows it as a
    // fixed strip beside the cells instead of a cell that scrolls away.
    setVerticalHeader(new MarkerHeader(this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setCornerButtonEnabled(false);
    setColumnHidden(0, true);
    horizontalHeader()->setFixedHeight(22);
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(true);
    horizontalHeader()->setFont(headerFont);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyDefaultWidths();

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { headerClicked(column); }));
    // The marker column stays in front; data columns move freely behind it.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        QHeaderView* header = horizontalHeader();
        if (header->visualIndex(0) != 0)
            header->moveSection(header->visualIndex(0), 0);
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guard([this](const QModelIndex& current, const QModelIndex&) {
                if (m_syncing || !current.isValid())
                    return;
                m_syncing = true;
                auto reset = qScopeGuard([this] { m_syncing = false; });
                this->dataset().moveTo(current.row());
            }));
    connect(&dataset, &Dataset::afterScroll, this, [this] {
        verticalHeader()->viewport()->update();
        followDataset();
    });
    // A reset (a row appended or dropped, a reload) keeps the user's scroll
    // position where the current row allows it, instead of jumping to the top.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = verticalScrollBar()->value();
        m_hScrollBeforeReset = horizontalScrollBar()->value();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setColumnHidden(0, true);
        updateGeometries();
        verticalScrollBar()->setValue(m_scrollBeforeReset);
        horizontalScrollBar()->setValue(m_hScrollBeforeReset);
        followDataset();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowActivated();
    });
}

namespace {
bool g_selectionFromPalette = false;
} // namespace

void DataGrid::setSelectionFromPalette(bool fromPalette)
{
    g_selectionFromPalette = fromPalette;
}

bool DataGrid::selectionFromPalette()
{
    return g_selectionFromPalette;
}

void DataGrid::paintSelection(QPainter* painter, const QRect& rect)
{
    // Dark enough to stand out from a white row by at least 3:1, light
    // enough for black text (at least 5:1) in every stop.
    const int middle = rect.top() + rect.height() / 2;
    QLinearGradient upper(rect.left(), rect.top(), rect.left(), middle);
    upper.setColorAt(0, QColor(0xC7, 0x77, 0x11));
    upper.setColorAt(1, QColor(0xBF, 0x71, 0x10));
    QLinearGradient lower(rect.left(), middle, rect.left(), rect.bottom());
    lower.setColorAt(0, QColor(0xBF, 0x71, 0x10));
    lower.setColorAt(1, QColor(0xB0, 0x64, 0x0A));
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), middle - rect.top()), upper);
    painter->fillRect(QRect(rect.left(), middle, rect.width(), rect.bottom() - middle + 1), lower);
}

void DataGrid::paintCurrentCell(QPainter* painter, const QRect& rect, const QColor& colour)
{
    // A solid frame two pixels wide inside the cell: black on the white
    // rows and on the orange selection alike (at least 5:1 against both).
    painter->save();
    QPen pen(colour, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

int DataGrid::defaultWidth(const GridColumn& column) const
{
    // What the header needs for its text, its margins and the sort mark.
    QHeaderView* header = horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.orientation = Qt::Horizontal;
    opt.text = column.header;
    opt.fontMetrics = QFontMetrics(header->font());
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    opt.section = 1;
    const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header);
    return std::max(column.width, needed.width());
}

void DataGrid::applyDefaultWidths()
{
    const auto& cols = m_model->columns();
    for (int c = 1; c < cols.size(); ++c)
        setColumnWidth(c, defaultWidth(cols[c]));
}

QVector<GridColumn> DataGrid::positionColumns() const
{
    QVector<GridColumn> result;
    const auto& cols = m_model->columns();
    for (int position = 1; position < cols.size(); ++position) {
        const int c = columnAtPosition(position);
        GridColumn column = cols[c];
        column.width = columnWidth(c);
        result << column;
    }
    return result;
}

void DataGrid::setPositionColumns(const QVector<GridColumn>& columns)
{
    m_model->setColumns(columns);
    QHeaderView* header = horizontalHeader();
    // The header keeps its own order across a model reset: back to the model's.
    for (int c = 0; c < header->count(); ++c) {
        if (header->visualIndex(c) != c)
            header->moveSection(header->visualIndex(c), c);
    }
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c + 1, columns[c].width);
    setColumnHidden(0, true);
}

int DataGrid::columnAtPosition(int position) const
{
    return horizontalHeader()->logicalIndex(position);
}

void DataGrid::moveColumn(int fromPosition, int toPosition)
{
    const int last = m_model->columnCount() - 1;
    if (fromPosition < 1 || toPosition < 1 || fromPosition > last || toPosition > last || fromPosition == toPosition)
        return;
    horizontalHeader()->moveSection(fromPosition, toPosition);
}

void DataGrid::setSortMark(int column, Qt::SortOrder order)
{
    m_markColumn = column;
    m_markOrder = order;
    horizontalHeader()->setSortIndicator(column, order);
}

void DataGrid::headerClicked(int column)
{
    // The header has already moved its mark; put it back first, so that a
    // refused click (or a hook that fails) leaves the old mark.
    horizontalHeader()->setSortIndicator(m_markColumn, m_markOrder);
    if (m_sortHook)
        m_sortHook(column);
}

QString DataGrid::hintFor(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() == 0)
        return {};
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    // The room the cell really has against what its text needs there, both
    // as the style lays them out: a text cut off by a single pixel counts.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    if (needed <= option.rect.width())
        return {};
    return text;
}

void DataGrid::setHighlight(const QString& text, Qt::CaseSensitivity cs)
{
    if (text == m_highlight && cs == m_highlightCase)
        return;
    m_highlight = text;
    m_highlightCase = cs;
    viewport()->update();
}

bool DataGrid::isHighlighted(const QModelIndex& index) const
{
    return !m_highlight.isEmpty() && index.column() > 0 &&
           index.data(Qt::DisplayRole).toString().contains(m_highlight, m_highlightCase);
}

void DataGrid::followDataset()
{
    if (m_syncing)
        return;
    m_syncing = true;
    auto reset = qScopeGuard([this] { m_syncing = false; });
    const Dataset& ds = dataset();
    const int row = (ds.isOpen() && ds.isFetched()) ? ds.recNo() : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex target = m_model->index(row, std::max(1, currentIndex().column()));
    // Keep the user's horizontal position; only bring the row into view.
    const int horizontal = horizontalScrollBar()->value();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    horizontalScrollBar()->setValue(horizontal);
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad acts as Return.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit rowActivated();
        event->accept();
        return;
    }
    // Shift+F10 opens the list's menu at the current cell, as the menu key does.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        const QRect cell = visualRect(currentIndex());
        emit customContextMenuRequested(cell.isValid() ? cell.center() : QPoint(4, 4));
        event->accept();
        return;
    }
    // Ctrl+PgUp/PgDn and Ctrl+Tab step through the pages; the main window does it.
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Tab ||
         event->key() == Qt::Key_Backtab)) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    followDataset();
}

} // namespace velmora
