/*
 * Registers, for each editor and dialog, a recipe that builds it and a step to run on the new
 * window; the constructor builds none of them. The three editors share one such step, made(),
 * which also gives them the focus watch and the current tab width, while the other dialogs are
 * merely hidden. Looking a window up by name builds it if need be, whereas madeEditors() and
 * setTabWidth() touch only what exists already.
 */
#include "maindialogs.h"

#include "files/filepage.h"
#include "files/filepanel.h"
#include "lists/columnlayoutdialog.h"
#include "lists/worklists.h"
#include "masterdata/masterseditor.h"
#include "options/options.h"
#include "options/optionsdialog.h"
#include "ui/windowkeys.h"
#include "work/prdelete.h"
#include "work/projecteditor.h"
#include "work/projectpage.h"
#include "work/taskeditor.h"
#include "work/timeeditor.h"

#include <QString>

#include <memory>
#include <utility>

namespace velmora {

namespace {

// A dialog is made hidden; its owner shows it.
template <typename T, typename Make> void hiddenWhenMade(Lazy<T>& dialog, Make make)
{
    dialog.setMake(std::move(make), [](T& made) { made.hide(); });
}

} // namespace

// The recipes keep references to the data module, lists, settings and project page and run long
// after this returns, so all of these must outlive this object.
MainDialogs::MainDialogs(QWidget& window, Tdm& dm, WorkLists& lists, Options& settings, ProjectPage& projectPage,
                         FilePanel& files, std::function<QWidget*()> focusTarget)
    : m_files(files), m_focus(new EditorFocus(&window, std::move(focusTarget)))
{
    // The editors are windows without parent: disabling the main window
    // while an editor is shown would disable every window it owns.
    QWidget* w = &window;
    auto editor = [this](EditorWindow& e) { made(e); };
    // The progress bar is asked for when the editor is built, not here.
    projectEditor.setMake([&dm, w, &projectPage] { return std::make_unique<TForm3>(dm, w, projectPage.progressBar()); },
                          editor);
    taskEditor.setMake(
        [&dm, w, &lists] {
            return std::make_unique<TForm5>(
                dm, w, TForm5::FollowUp{[&lists] { lists.UpdateWV(); }, [&lists] { return lists.followUpDue(); }});
        },
        editor);
    timeEditor.setMake(
        [&dm, w, &lists] { return std::make_unique<TForm6>(dm, w, [&lists] { lists.showaufgabenForProject(); }); },
        editor);
    hiddenWhenMade(columns, [w] { return std::make_unique<TForm7>(w); });
    hiddenWhenMade(deleteProgress, [w] { return std::make_unique<TPRDelete>(w); });
    hiddenWhenMade(masters, [&dm, w] { return std::make_unique<TForm11>(dm, w); });
    hiddenWhenMade(options, [&settings, w] { return std::make_unique<TForm12>(settings, w); });
}

// Defined here because the header only forward-declares the window types, and destroying them
// needs the complete types.
MainDialogs::~MainDialogs() = default;

void MainDialogs::made(EditorWindow& editor)
{
    editor.hide();
    m_focus->watch(&editor);
    // Catches up on a width set earlier: after setTabWidth(4), an editor first built later gets 4
    // here. Before any call it gets 0.
    editor.setTabWidth(m_tabWidth);
}

QObject* MainDialogs::madeOnFirstUse(const QString& objectName)
{
    // Names must match exactly, including letter case.
    if (objectName == QLatin1String("Form3"))
        return projectEditor.get();
    if (objectName == QLatin1String("Form5"))
        return taskEditor.get();
    if (objectName == QLatin1String("Form6"))
        return timeEditor.get();
    if (objectName == QLatin1String("Form7"))
        return columns.get();
    if (objectName == QLatin1String("PRDelete"))
        return deleteProgress.get();
    if (objectName == QLatin1String("Form11"))
        return masters.get();
    if (objectName == QLatin1String("Form12"))
        return options.get();
    // The file page belongs to the file panel, so the request is passed on.
    if (objectName == QLatin1String("FilePage"))
        return m_files.filePage();
    return nullptr;
}

MadeEditors MainDialogs::madeEditors() const
{
    return {projectEditor.ifMade(), taskEditor.ifMade(), timeEditor.ifMade()};
}

void MainDialogs::setTabWidth(int width)
{
    // Stored even when no editor exists, since made() reads it later.
    m_tabWidth = width;
    const MadeEditors made = madeEditors();
    for (EditorWindow* editor : {made.project, made.task, made.time}) {
        if (editor)
            editor->setTabWidth(width);
    }
}

} // namespace velmora
