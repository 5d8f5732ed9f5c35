/*
 * Draws the stopwatches held by StopwatchCommands as a table and passes the user's wish to end or
 * discard one back to it by id. The widget keeps no copy of the data: the changed signal rebuilds
 * the rows, the ticked signal rewrites just the durations. Row i stands for entry i of
 * stopwatches(), so rows must be added in that order and left unsorted.
 */
#include "work/stopwatchlist.h"

#include "data/values.h"
#include "ui/errorreport.h"
#include "work/stopwatchcommands.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The order must match the header labels set in the constructor. The Person cell also carries the
// stopwatch's id under Qt::UserRole, where selectedId() looks for it.
enum Column { Person, Subject, Since, Elapsed, Workstation };

} // namespace

StopwatchList::StopwatchList(StopwatchCommands& commands, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("StopwatchList"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Laufende Zeitnahmen"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    v->addWidget(caption);

    m_tree->setObjectName(QStringLiteral("StopwatchTree"));
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setHeaderLabels({QStringLiteral("Mitarbeiter"), QStringLiteral("Woran"), QStringLiteral("Seit"),
                             QStringLiteral("Dauer"), QStringLiteral("Arbeitsplatz")});
    // The dates and times in full; the task and project take the rest.
    for (int column : {Person, Since, Elapsed, Workstation})
        m_tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(Subject, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(m_tree);

    connect(m_tree, &QTreeWidget::itemActivated, this, guard([this] {
                if (const int id = selectedId())
                    m_commands.end(id);
            }));
    connect(m_tree, &QWidget::customContextMenuRequested, this, guard([this](const QPoint& at) {
                // The id is taken before the menu opens. While exec() runs, a changed signal can
                // rebuild the list and delete the item that was clicked; the number outlives it.
                const int id = selectedId();
                if (!id)
                    return;
                QMenu menu(this);
                QAction* end = menu.addAction(QStringLiteral("Zeitnahme &beenden"));
                QAction* discard = menu.addAction(QStringLiteral("Zeitnahme &verwerfen"));
                // A menu closed without a choice gives null, which matches neither action.
                QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(at));
                if (chosen == end)
                    m_commands.end(id);
                else if (chosen == discard)
                    m_commands.discard(id);
            }));
    connect(&commands, &StopwatchCommands::changed, this, [this] { rebuild(); });
    connect(&commands, &StopwatchCommands::ticked, this, [this] { updateTimes(); });
    // Shows what the commands have already read, without waiting for the next changed signal.
    rebuild();
}

int StopwatchList::selectedId() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(Person, Qt::UserRole).toInt() : 0;
}

void StopwatchList::rebuild()
{
    // clear() deletes the items, so the selection is remembered by id and set again on the new
    // row. A stopwatch no longer in the list is not selected again.
    const int selected = selectedId();
    m_tree->clear();
    for (const Stopwatch& s : m_commands.stopwatches()) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setData(Person, Qt::UserRole, s.id);
        item->setText(Person, s.personName);
        // An ended stopwatch still in the list keeps its row, marked "beendet:", with its notice
        // as the tooltip.
        item->setText(Subject, s.ended() ? QStringLiteral("beendet: %1").arg(s.subject()) : s.subject());
        item->setToolTip(Subject, s.ended() ? s.notice : s.subject());
        item->setText(Since, QLocale().toString(s.start, shortDateFormat() + QStringLiteral(" HH:mm")));
        item->setText(Workstation, s.workstation);
        if (s.id == selected)
            m_tree->setCurrentItem(item);
    }
    updateTimes();
    // Eight rows get the height of five and the tree scrolls. An empty tree counts as one row of
    // 18 pixels, since sizeHintForRow(0) then gives -1.
    const int rows = m_tree->topLevelItemCount();
    // Room for the rows shown, up to five.
    m_tree->setFixedHeight(m_tree->header()->sizeHint().height() + 2 * m_tree->frameWidth() +
                           std::min(std::max(rows, 1), 5) * std::max(m_tree->sizeHintForRow(0), 18));
    setVisible(rows > 0);
}

void StopwatchList::updateTimes()
{
    const QVector<Stopwatch>& list = m_commands.stopwatches();
    const QDateTime now = stopwatches::now();
    // Pairs rows and entries by position; the second bound keeps the index valid if the list has
    // become shorter than the tree. An ended stopwatch shows no duration.
    for (int i = 0; i < m_tree->topLevelItemCount() && i < list.size(); ++i)
        m_tree->topLevelItem(i)->setText(Elapsed, list[i].ended() ? QString() : list[i].elapsedText(now));
}

} // namespace velmora
