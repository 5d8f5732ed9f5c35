#pragma once

#include "ui/lazy.h"

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace velmora {

class Tdm;
class TForm3;
class TPRDelete;
class WorkLists;

// What the project commands need of the main window.
struct ProjectCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    LazyRef<TForm3> editor;
    LazyRef<TPRDelete> progress;
    QAction* archiveAction = nullptr;           // the archive entry of the "&Funktionen" menu
    std::function<QString()> databaseFolder;    // with its trailing separator
    WorkLists* lists = nullptr;                 // the project list, reloaded after a change; optional
    std::function<void()> releaseProjectFolder; // points the file page away from the project folder; optional
};

// The commands that create, change, archive, reactivate and delete the
// current project (the current row of Projekte).
class ProjectCommands {
public:
    explicit ProjectCommands(ProjectCommandContext context);

    void BTN_NewPRClick();
    void BTN_PREditClick();
    void Projektarchivieren1Click();
    void BTN_PRDelClick();

private:
    ProjectCommandContext m_ctx;
    bool m_deleting = false;
};

// A caption as it reads without its accelerator marks ("&&" stays one "&").
QString withoutAccelerators(const QString& caption);

} // namespace velmora
