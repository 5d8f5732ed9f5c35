#pragma once

#include "ui/lazy.h"

class QWidget;

namespace velmora {

class Tdm;
class TForm5;
class WorkLists;

// What the task commands need of the main window.
struct TaskCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    LazyRef<TForm5> editor;
    WorkLists* lists = nullptr; // the follow-up and project lists
};

// The commands that add, edit and delete tasks: on the task page (the
// current row of Aufgaben, for the current project) and from the
// follow-up list (the task of its current row).
class TaskCommands {
public:
    explicit TaskCommands(TaskCommandContext context);

    void BTN_AddTodoClick();       // add a task to the current project
    void Aufgabehinzufgen1Click(); // the same from the overview
    void BTN_EditTodoClick();      // edit the current task
    void BTN_DelToDoClick();       // delete the current task
    void MenuItem3Click();         // edit the follow-up list's task
    void MenuItem23Click();        // delete the follow-up list's task

private:
    bool hasCurrentProject() const;
    void showEditor();
    void fillDates();
    bool confirmDelete();

    TaskCommandContext m_ctx;
};

} // namespace velmora
