#pragma once

#include <QTreeWidget>
#include <QWidget>

namespace velmora {

class StopwatchCommands;

// "Laufende Zeitnahmen" on the overview: who has a stopwatch running on
// what, since when and at which workstation, for everyone who shares the
// database. A double click (or Enter) ends the selected one; the context
// menu ends or discards it. Hidden while no stopwatch runs.
class StopwatchList : public QWidget {
    Q_OBJECT
public:
    StopwatchList(StopwatchCommands& commands, QWidget* parent);

    QTreeWidget* tree() const { return m_tree; }

private:
    void rebuild();
    void updateTimes();
    int selectedId() const;

    StopwatchCommands& m_commands;
    QTreeWidget* m_tree;
};

} // namespace velmora
