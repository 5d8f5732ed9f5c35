/*
 * Searches a list row by row through its model and moves the grid's current cell to the hit.
 * Buttons and the Enter key lead to one shared search loop that differs only in its step of 1 or
 * -1. Changes to the text or the check boxes do not search; they only pass the marking text on to
 * the grid, which does the painting. The bar keeps no search position of its own: each search
 * starts from the grid's current row, so a click in the list also moves the starting point.
 */
#include "lists/findbar.h"

#include "lists/datagrid.h"
#include "ui/errorreport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace velmora {

// The bar holds a plain reference to the grid, so the grid must outlive every use of the bar.
FindBar::FindBar(DataGrid& grid, const QString& closeHint, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("FindBar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("FindClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(closeHint);
    h->addWidget(m_close);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setClearButtonEnabled(true);
    h->addWidget(m_text, 1);

    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("FindNext"));
    m_next->setText(QStringLiteral("Ab&wärts"));
    m_next->setToolTip(QStringLiteral("Das nächste Auftreten des Ausdruckes suchen."));
    h->addWidget(m_next);

    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    m_previous->setText(QStringLiteral("&Aufwärts"));
    m_previous->setToolTip(QStringLiteral("Das vorherige Auftreten des Ausdruckes suchen."));
    h->addWidget(m_previous);

    m_highlight = new QCheckBox(QStringLiteral("Hervorheben"), this);
    m_highlight->setObjectName(QStringLiteral("FindHighlight"));
    m_highlight->setToolTip(QStringLiteral("Jedes vorkommen des Audrucks im Text hervorheben."));
    h->addWidget(m_highlight);

    m_matchCase = new QCheckBox(QStringLiteral("Groß-/Kleinschreibung"), this);
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    h->addWidget(m_matchCase);
    h->addStretch(0);

    connect(m_close, &QToolButton::clicked, this, guard([this] { closeBar(); }));
    connect(m_next, &QToolButton::clicked, this, guard([this] { findNext(); }));
    connect(m_previous, &QToolButton::clicked, this, guard([this] { findPrevious(); }));
    connect(m_text, &QLineEdit::returnPressed, this, guard([this] { findNext(); }));
    connect(m_text, &QLineEdit::textChanged, this, [this] { updateHighlight(); });
    connect(m_highlight, &QCheckBox::toggled, this, [this] { updateHighlight(); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { updateHighlight(); });
    // Starts explicitly hidden, which is the state toggle() tests to decide between opening and
    // closing.
    hide();
}

void FindBar::toggle()
{
    if (!isHidden()) {
        closeBar();
        return;
    }
    show();
    // Must follow show(), because updateHighlight() passes an empty text while the bar is hidden.
    updateHighlight();
    m_text->setFocus();
    m_text->selectAll();
}

void FindBar::closeBar()
{
    hide();
    // Clears the marks directly but leaves the text and check boxes alone, so reopening restores
    // the same marking.
    m_grid.setHighlight(QString(), Qt::CaseInsensitive);
    m_grid.setFocus();
}

bool FindBar::findNext()
{
    return find(1);
}

bool FindBar::findPrevious()
{
    return find(-1);
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Returns the lowest matching model column, or -1. Column 0 is skipped as the marker. Bar columns
// return no display text, so their percent values are not found.
int FindBar::matchingColumn(int row) const
{
    const QAbstractItemModel* model = m_grid.model();
    const QString wanted = m_text->text();
    for (int c = 1; c < model->columnCount(); ++c) {
        if (model->index(row, c).data(Qt::DisplayRole).toString().contains(wanted, caseSensitivity()))
            return c;
    }
    return -1;
}

bool FindBar::find(int step)
{
    const QAbstractItemModel* model = m_grid.model();
    const int rows = model->rowCount();
    if (m_text->text().isEmpty() || rows == 0)
        return false;
    // Without a current row the start lies just outside the list, so the first step lands on row 0
    // going down or on the last row going up.
    const int current = m_grid.currentIndex().isValid() ? m_grid.currentIndex().row() : (step > 0 ? -1 : rows);
    // Every row once, starting beside the current one and wrapping round;
    // the current row itself comes last.
    for (int i = 1; i <= rows; ++i) {
        // The remainder of a negative number is negative in C++, hence the added rows. With 5
        // rows, going up from row 0 gives -1, then 4; going down from row 4 gives 5, then 0.
        const int row = ((current + step * i) % rows + rows) % rows;
        const int column = matchingColumn(row);
        if (column >= 0) {
            // Further hits in the same row are not visited one by one. If only the current row
            // matches, the search ends there and still returns true.
            m_grid.setCurrentIndex(model->index(row, column));
            m_grid.scrollTo(model->index(row, column));
            return true;
        }
    }
    return false;
}

void FindBar::updateHighlight()
{
    // isHidden() reports the bar's own state, so a parent window that is not yet shown does not
    // switch the marking off.
    const bool on = !isHidden() && m_highlight->isChecked();
    m_grid.setHighlight(on ? m_text->text() : QString(), caseSensitivity());
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeBar();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
