/*
 * Connects the notices of a ChangeWatcher to what this window shows. Lists go through LiveReload,
 * which gets a condition for when reloading is allowed and, per list, the tables that concern it.
 * Editors are connected to the watcher directly, so they hear of a change even while a row is
 * being edited.
 */
#include "colleagues.h"

#include "data/changewatcher.h"
#include "data/tdm.h"
#include "lists/livereload.h"
#include "lists/worklists.h"
#include "mainframe.h"
#include "work/editorwindow.h"

#include <QWidget>

#include <utility>

namespace velmora {

ColleagueWatch watchColleagues(MainFrame& window, Tdm& dm, WorkLists& lists, std::function<MadeEditors()> editors)
{
    ColleagueWatch watch;
    watch.changes = new ChangeWatcher(dm.ADOConnection1, window.widget());
    watch.reload = new LiveReload(*watch.changes, window.widget());
    // Pointers for the lambdas to copy. The three objects must outlive the window's widget, which
    // owns the watcher and the reloader.
    Tdm* data = &dm;
    MainFrame* w = &window;
    WorkLists* l = &lists;
    // Never under a row being edited: the next change, or the user's own
    // save, brings the list up to date.
    watch.reload->setReady([w, data] {
        // An edit in any one of the three tables holds back all lists.
        return w->startupDone() && !data->Projekte.isEditing() && !data->Aufgaben.isEditing() &&
               !data->Time.isEditing();
    });
    // The project list also follows changes to the tasks, and unlike the other two it is tied to
    // no page.
    watch.reload->watch({QStringLiteral("Projects"), QStringLiteral("Aufgaben")}, [l] { l->showprojecte(); });
    // Entering the task or time page reads its list anyway.
    watch.reload->watch(
        {QStringLiteral("Aufgaben")}, [l] { l->showaufgaben(); },
        [l] { return LiveReload::projectIn(l->taskQuery().selection, QStringLiteral("AProjectnr")); },
        [w] { return w->activePage() == MainFrame::PageTodos; });
    watch.reload->watch(
        {QStringLiteral("PRZeiten")}, [l] { l->showtimes(); },
        [l] { return LiveReload::projectIn(l->timeQuery().selection, QStringLiteral("PRID")); },
        [w] { return w->activePage() == MainFrame::PageTime; });
    QObject::connect(watch.changes, &ChangeWatcher::changed, window.widget(),
                     [data, editors = std::move(editors)](const ChangeSet& changes) {
                         // Asked anew at each change, because editors may be made after this call.
                         const MadeEditors made = editors();
                         for (auto [editor, rows] :
                              {std::pair{made.project, &data->Projekte}, std::pair{made.task, &data->Aufgaben},
                               std::pair{made.time, &data->Time}}) {
                             if (editor)
                                 editor->checkColleagueChange(*rows, changes);
                         }
                     });
    return watch;
}

} // namespace velmora
