#pragma once

#include "colleagues.h"
#include "ui/lazy.h"

#include <functional>

class QObject;
class QString;
class QWidget;

namespace velmora {

class EditorFocus;
class EditorWindow;
class FilePanel;
class Options;
class ProjectPage;
class Tdm;
class TForm11;
class TForm12;
class TForm3;
class TForm5;
class TForm6;
class TForm7;
class TPRDelete;
class WorkLists;

// The main window's editors and dialogs. None is made at start: each is
// made when a command first needs it, and then kept until the window closes.
class MainDialogs {
public:
    // `focusTarget` names the control that gets the keyboard back when an
    // editor closes and the one that had it is gone.
    MainDialogs(QWidget& window, Tdm& dm, WorkLists& lists, Options& options, ProjectPage& projectPage,
                FilePanel& files, std::function<QWidget*()> focusTarget);
    ~MainDialogs();
    MainDialogs(const MainDialogs&) = delete;
    MainDialogs& operator=(const MainDialogs&) = delete;

    // One of them by its object name ("Form5", "FilePage"), made now if it
    // is not yet; nullptr for any other name.
    QObject* madeOnFirstUse(const QString& objectName);
    // The editors made so far (an editor never made shows no row).
    MadeEditors madeEditors() const;
    // The tab width of the remark fields, for the editors made so far and those still to come.
    void setTabWidth(int width);

    Lazy<TForm3> projectEditor;
    Lazy<TForm5> taskEditor;
    Lazy<TForm6> timeEditor;
    Lazy<TForm7> columns;
    Lazy<TPRDelete> deleteProgress;
    Lazy<TForm11> masters;
    Lazy<TForm12> options;

private:
    void made(EditorWindow& editor);

    FilePanel& m_files;
    EditorFocus* m_focus;
    int m_tabWidth = 0;
};

} // namespace velmora
