#pragma once

#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace velmora {

class StopwatchCommands;

// The running display of the main window: the followed person's stopwatch,
// its task, project and the time it has run, updated every second, with
// "Zeitnahme beenden" and "Zeitnahme verwerfen" beside it. Hidden while
// that person has no stopwatch running. It never widens the window: a text
// too long for it ends in "…".
class StopwatchBar : public QFrame {
    Q_OBJECT
public:
    StopwatchBar(StopwatchCommands& commands, QWidget* parent);

    QLabel* text() const { return m_text; }

private:
    void showState();

    StopwatchCommands& m_commands;
    QLabel* m_text;
    QToolButton* m_end;
    QToolButton* m_discard;
};

} // namespace velmora
