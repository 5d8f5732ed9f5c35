/*
 * Edits the column order and widths of one DataGrid by acting on its header, which holds the real
 * state. The buttons and the width box call the grid, the header then emits sectionMoved or
 * sectionResized, and those signals bring the list and the box up to date, as they do when the
 * user drags a column. showFor has to set the target first; until then, or once that grid is
 * destroyed, the handlers do nothing.
 */
#include "lists/columnlayoutdialog.h"

#include "lists/datagrid.h"
#include "ui/errorreport.h"
#include "ui/windowdecoration.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

TForm7::TForm7(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Tabelle anpassen"));
    setModal(false);

    auto* v = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Spalten in ihrer Reihenfolge"));
    v->addWidget(m_list, 1);

    auto* arrows = new QHBoxLayout;
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("BTN_Up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("Spalte nach oben"));
    m_up->setToolTip(QStringLiteral("Spalte nach oben (Alt+Pfeil oben)"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("BTN_Down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("Spalte nach unten"));
    m_down->setToolTip(QStringLiteral("Spalte nach unten (Alt+Pfeil unten)"));
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    arrows->addStretch(1);
    v->addLayout(arrows);

    // The width of the selected column, for those who do not drag the header's edge.
    auto* widthRow = new QHBoxLayout;
    auto* widthLabel = new QLabel(QStringLiteral("&Breite:"), this);
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("Breite"));
    // The lower bound equals the minimum section size that DataGrid sets on its header.
    m_width->setRange(8, 2000);
    m_width->setSingleStep(10);
    m_width->setSuffix(QStringLiteral(" Pixel"));
    m_width->setEnabled(false);
    widthLabel->setBuddy(m_width);
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(m_width, 1);
    v->addLayout(widthRow);
    auto* upKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    auto* downKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this);
    // The shortcuts click the buttons, so keyboard and mouse take the same path through upClick
    // and downClick.
    connect(upKey, &QShortcut::activated, m_up, &QToolButton::click);
    connect(downKey, &QShortcut::activated, m_down, &QToolButton::click);

    m_close = new QPushButton(QStringLiteral("&Schließen"), this);
    m_close->setObjectName(QStringLiteral("BTN_Schliessen"));
    // Push buttons in a QDialog are auto-default; without this, Enter in the width box could close
    // the dialog.
    m_close->setAutoDefault(false);
    v->addWidget(m_close, 0, Qt::AlignRight);

    setTabOrder(m_list, m_up);
    setTabOrder(m_up, m_down);
    setTabOrder(m_down, m_width);
    setTabOrder(m_width, m_close);

    connect(m_up, &QToolButton::clicked, this, guard([this] { upClick(); }));
    connect(m_down, &QToolButton::clicked, this, guard([this] { downClick(); }));
    // Hiding keeps the target and its connections, so a hidden dialog goes on following its grid.
    connect(m_close, &QPushButton::clicked, this, &QDialog::hide);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { showWidth(); });
    connect(m_width, &QSpinBox::valueChanged, this, guard([this](int width) { setWidth(width); }));

    resize(240, 360);
}

void TForm7::showFor(DataGrid& grid)
{
    // Without this, a column moved in the previously shown grid would still refill the list.
    disconnect(m_following);
    disconnect(m_resizing);
    m_target = &grid;
    // A column dragged in the list itself meanwhile shows here at once.
    m_following = connect(grid.horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { fill(); });
    m_resizing = connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this, [this] { showWidth(); });
    // Emptied before fill, which would otherwise look for the previous grid's selected column
    // number among the new grid's columns.
    m_list->clear();
    fill();
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    // Placed only when it appears; switching the target leaves a visible dialog where the user put
    // it.
    if (!isVisible()) {
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen)
            move(screen->availableGeometry().topLeft());
    }
    offerMovingOnly(this); // no minimise or maximise in any window manager
    show();
    raise();
    activateWindow();
}

int TForm7::selectedEntry() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void TForm7::showWidth()
{
    const int entry = selectedEntry();
    // setValue emits valueChanged at once, and the flag makes setWidth ignore it. Otherwise a
    // column 2500 wide would be clamped to 2000 by the box and really shrunk, just by being
    // selected.
    const QScopedValueRollback<bool> showing(m_showingWidth, true);
    m_width->setEnabled(entry >= 0 && m_target);
    if (entry >= 0 && m_target)
        m_width->setValue(m_target->columnWidth(m_list->item(entry)->data(Qt::UserRole).toInt()));
}

void TForm7::setWidth(int width)
{
    const int entry = selectedEntry();
    if (m_showingWidth || entry < 0 || !m_target)
        return;
    // The header answers with sectionResized, so showWidth runs again; the box already holds that
    // value and the round ends there.
    m_target->setColumnWidth(m_list->item(entry)->data(Qt::UserRole).toInt(), width);
}

void TForm7::upClick()
{
    moveEntry(-1);
}

void TForm7::downClick()
{
    moveEntry(1);
}

void TForm7::moveEntry(int step)
{
    const int i = selectedEntry();
    const int j = i + step;
    // With nothing selected i is -1, and a step of 1 gives a valid j of 0, so i needs its own
    // check.
    if (i < 0 || j < 0 || j >= m_list->count() || !m_target)
        return;
    // Entry i stands for the column at position i + 1; the marker never moves.
    // The list follows through the header's own move.
    m_target->moveColumn(i + 1, j + 1);
}

void TForm7::fill()
{
    if (!m_target)
        return;
    // Remembered before clear deletes the items. The key is the model's column number, which a
    // move doesn't change: moving entry 1 up turns columns 1, 2, 3 into 2, 1, 3, and column 2 is
    // selected again at entry 0.
    const int entry = selectedEntry();
    const QVariant selected = entry >= 0 ? m_list->item(entry)->data(Qt::UserRole) : QVariant();
    m_list->clear();
    const QVector<GridColumn> columns = m_target->positionColumns();
    for (int i = 0; i < columns.size(); ++i) {
        auto* item = new QListWidgetItem(columns[i].header, m_list);
        // Position 0 belongs to the marker column, hence i + 1.
        item->setData(Qt::UserRole, m_target->columnAtPosition(i + 1));
        // Two columns may share a header text ("Uhrzeit"): a screen reader hears the position too.
        item->setData(Qt::AccessibleTextRole, QStringLiteral("Spalte %1: %2").arg(i + 1).arg(columns[i].header));
        if (selected.isValid() && item->data(Qt::UserRole) == selected)
            m_list->setCurrentItem(item);
    }
}

} // namespace velmora
