#pragma once

#include "ui/page.h"
#include "work/taskmove.h"

#include <QDate>

class QComboBox;
class QLabel;
class QToolButton;

namespace velmora {

class Tdm;
class TimeBarView;

// "Zeitplan", a page of the open project: its tasks, finished ones too, as
// bars on a time axis (see TimeBarView). The tasks are the rows of the
// Aufgaben dataset, so the task editor and the task list's menu work on the
// bar chosen here. A bar moved with the mouse or the keys is saved as the
// task editor saves, after its questions; Strg+Z takes the last move back.
class TimePlanPage : public Page {
    Q_OBJECT
public:
    explicit TimePlanPage(Tdm& dm, QWidget* parent = nullptr);

    TimeBarView* view() const { return m_view; }
    QComboBox* zoomBox() const { return m_zoom; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* printButton() const { return m_print; }

    void enter() override;
    void leave() override;
    void refresh() override;
    QWidget* focusTarget() const override;

    // The statement of the tasks it shows ("… where AProjectnr=12").
    QString statement() const { return m_statement; }
    bool isShown() const { return m_active; }
    // Moves the chosen bar's start and end by days, as a key does.
    void moveTask(int row, int startDays, int endDays);
    // Strg+Z: the last move taken back, where the task still holds its result.
    void undoLastMove();
    bool canUndo() const { return m_last.key != 0; }
    // "Drucken": the plan on paper, in a preview or as a PDF file.
    void print();
    QString printTitle() const;

private:
    void load();
    void rebuild();
    void followCurrent(int row);

    Tdm& m_dm;
    TimeBarView* m_view = nullptr;
    QComboBox* m_zoom = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_print = nullptr;
    QLabel* m_title = nullptr;
    QString m_statement;
    bool m_active = false;
    bool m_rebuilding = false;
    struct LastMove {
        qint64 key = 0;
        TaskDates before;
        TaskDates after;
    } m_last;
};

} // namespace velmora
