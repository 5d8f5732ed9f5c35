/*
 * Builds what the list pages share: search, header sorting and a remarks box that follows the
 * current row. addListTools registers a grid with the work lists and gives it a sort hook, through
 * which a header click changes the list's query and reloads it. bindRemarks ties a text box to the
 * signals of a dataset. RemarksListPage lays out a list above its remarks and then applies both to
 * its own widgets.
 */
#include "lists/listpage.h"

#include "data/dataset.h"
#include "lists/datagrid.h"
#include "lists/findbar.h"
#include "lists/gridcolumns.h"
#include "ui/errorreport.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

ListPage::ListPage(WorkLists& lists, QWidget* parent) : Page(parent), m_lists(lists) {}

QString ListPage::currentText(const Dataset& ds, const QString& field)
{
    if (!ds.isOpen() || !ds.isFetched() || ds.recNo() < 0)
        return {};
    return ds.displayText(field);
}

void ListPage::addListTools(DataGrid* grid, QFrame* band, WorkLists::List list, const QString& closeHint)
{
    // WorkLists uses this pointer to clear the sort arrow after reading the list without an order.
    m_lists.setGrid(list, grid);
    // A screen reader names the list by the caption above it.
    if (auto* caption = band->findChild<QLabel*>())
        grid->setAccessibleName(caption->text());
    grid->setSortHook([this, grid, list](int column) {
        ListQuery& query = m_lists.query(list);
        // Column 0 and columns out of range are refused, and query, arrow and rows stay as they
        // were. Otherwise the query is already changed here: a second click on a column sorted
        // "asc" makes it "desc".
        if (!sortByHeader(query, grid->gridModel(), column, list == WorkLists::List::FollowUp))
            return false;
        grid->setSortMark(column,
                          query.sortDirection == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder);
        // Must follow the change of the query, because the reload builds its statement from the
        // new sort line.
        m_lists.reload(list);
        return true;
    });
    auto* bar = new FindBar(*grid, closeHint, grid->parentWidget());
    grid->setFindBar(bar);
    // The grid's parent needs its layout by now, with the grid already in it; that order is what
    // puts the bar below the list.
    grid->parentWidget()->layout()->addWidget(bar);
    auto* search = new QToolButton(band);
    search->setObjectName(QStringLiteral("BTN_Suche_") + grid->objectName());
    search->setText(QStringLiteral("Suche"));
    search->setAutoRaise(true);
    band->layout()->addWidget(search);
    connect(search, &QToolButton::clicked, this, guard([bar] { bar->toggle(); }));
}

void ListPage::bindRemarks(QPlainTextEdit* remarks, Dataset& dataset, const QString& field)
{
    auto show = [remarks, &dataset, field] { remarks->setPlainText(currentText(dataset, field)); };
    // The box is not filled at binding but by the first of these signals. With remarks as the
    // context object, the connections end when the box is destroyed.
    connect(&dataset, &Dataset::afterScroll, remarks, show);
    connect(&dataset, &Dataset::rowChanged, remarks, show);
    connect(&dataset, &Dataset::rowsReset, remarks, show);
}

RemarksListPage::RemarksListPage(WorkLists& lists, WorkLists::List list, Dataset& dataset, const Names& names,
                                 QWidget* parent)
    : ListPage(lists, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    auto* listPanel = new QWidget(splitter);
    listPanel->setObjectName(names.listPanel);
    auto* v = new QVBoxLayout(listPanel);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(0);
    QFrame* band = titleBand(listPanel, names.caption);
    // Without a filter caption m_filter stays null, so only a page that passes one may connect to
    // it.
    if (!names.filter.isEmpty())
        m_filter = addTitleCheckBox(band, names.filter, names.filterName);
    v->addWidget(band);

    auto* remarksPanel = new QWidget(splitter);
    remarksPanel->setObjectName(names.remarksPanel);
    auto* b = new QVBoxLayout(remarksPanel);
    b->setContentsMargins(4, 4, 4, 4);
    auto* remarksLabel = new QLabel(QStringLiteral("Bemerkungen:"), remarksPanel);
    b->addWidget(remarksLabel);
    m_remarks = new QPlainTextEdit(remarksPanel);
    remarksLabel->setBuddy(m_remarks);
    m_remarks->setObjectName(names.remarks);
    m_remarks->setReadOnly(true);
    b->addWidget(m_remarks);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    // Any list other than Tasks gets the time columns.
    m_grid =
        new DataGrid(dataset, list == WorkLists::List::Tasks ? defaultTaskColumns() : defaultTimeColumns(), listPanel);
    m_grid->setObjectName(names.grid);
    v->addWidget(m_grid);
    addListTools(m_grid, band, list, QStringLiteral("Close"));
    bindRemarks(m_remarks, dataset, names.remarksField);
}

QWidget* RemarksListPage::focusTarget() const
{
    return m_grid;
}

} // namespace velmora
