#pragma once

#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace velmora {

class Tdm;
class TForm3;
class TPRDelete;

// What the project commands need of the main window.
struct ProjectCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    TForm3* editor = nullptr;
    TPRDelete* progress = nullptr;
    QAction* archiveAction = nullptr;            // the archive entry of the "&Funktionen" menu
    std::function<QString()> databaseFolder;     // with its trailing separator
    std::function<void()> showprojecte;          // reloads the project list
    std::function<void()> releaseProjectFolder;  // points the file page away from the project folder; optional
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

    // The folder of a project's documents: the database folder followed by
    // the project number, or the record number when the project number is
    // empty. Empty when there is no database folder, or when the name would
    // lead anywhere but strictly inside the database folder ("..", an
    // absolute path, a drive, a link pointing elsewhere); "\" counts as a
    // separator as well as "/".
    static QString projectFolder(const QString& databaseFolder, const QString& projectNumber, int recordNumber);

private:
    ProjectCommandContext m_ctx;
    bool m_deleting = false;
};

// A caption as it reads without its accelerator marks ("&&" stays one "&").
QString withoutAccelerators(const QString& caption);

} // namespace velmora
