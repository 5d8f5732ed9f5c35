#pragma once

#include "ui/lazy.h"

#include <QString>

class QWidget;

namespace velmora {

class Tdm;
class TForm6;
class WorkLists;

// What the time-record commands need of the main window.
struct TimeCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    LazyRef<TForm6> editor;
    // The lists that show the project's tasks and records.
    WorkLists* lists = nullptr;
};

// The commands that add, edit and delete the time records of the current
// project (the current row of Projekte); the current row of Time is the
// record they work on.
class TimeCommands {
public:
    explicit TimeCommands(TimeCommandContext context);

    void BTN_AddTimeClick();             // add a record
    void Zeiterfassunghinzufgen1Click(); // add from the overview
    void Zeiterfassunghinzufgen2Click(); // add for the task selected in the task list
    void BTN_EditTimeClick();            // edit the selected record
    void BTN_DelTimeClick();             // delete the selected record

    // "Zeiterfassung zu Projekt: '<name>'" with every quote in the name doubled.
    static QString editorCaption(const QString& projectName);

private:
    bool haveProject() const;
    QString projectNumber() const;
    void showEditor();

    TimeCommandContext m_ctx;
};

} // namespace velmora
