#include "datagrid.h"

#include "errorreport.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace velmora {

namespace {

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

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 0) {
            // The marker column shows which row is current.
            painter->fillRect(option.rect, option.palette.button());
            if (index.data(DatasetModel::CurrentRowRole).toBool()) {
                const QRect r = option.rect;
                const int cy = r.center().y();
                const int cx = r.center().x();
                QPolygon arrow;
                arrow << QPoint(cx - 3, cy - 4) << QPoint(cx + 2, cy) << QPoint(cx - 3, cy + 4);
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setBrush(option.palette.text());
                painter->setPen(Qt::NoPen);
                painter->drawPolygon(arrow);
                painter->restore();
            }
            return;
        }
        if (m_grid->isHighlighted(index))
            painter->fillRect(option.rect, QColor(0xFF, 0xEB, 0x3B));
        const QVariant progress = index.data(DatasetModel::ProgressRole);
        if (!progress.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Percent done: a lime bar with the value in black.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const int value = std::clamp(progress.toInt(), 0, 100);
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
        painter->drawText(frame, Qt::AlignCenter, QStringLiteral("%1%").arg(value));
        painter->restore();
    }

private:
    DataGrid* m_grid;
};

} // namespace

DataGrid::DataGrid(Dataset& dataset, const QVector<GridColumn>& columns, QWidget* parent)
    : QTableView(parent), m_model(new DatasetModel(dataset, columns, this))
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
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
    applyWidths();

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
    connect(&dataset, &Dataset::afterScroll, this, [this] { followDataset(); });
    // A reset (a row appended or dropped, a reload) keeps the user's scroll
    // position where the current row allows it, instead of jumping to the top.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = verticalScrollBar()->value();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateGeometries();
        verticalScrollBar()->setValue(m_scrollBeforeReset);
        followDataset();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowActivated();
    });
}

void DataGrid::applyWidths()
{
    const auto& cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c)
        setColumnWidth(c, cols[c].width);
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
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int available = columnWidth(index.column()) - margin;
    if (fontMetrics().horizontalAdvance(text) <= available)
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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit rowActivated();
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
