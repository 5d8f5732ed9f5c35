#pragma once

namespace velmora {

class ChangeWatcher;
class EditorWindow;
class LiveReload;
class Tdm;
class TTMSForm1;
class WorkLists;

// What other workstations change shows here by itself: the lists that show
// a changed table are read again, keeping the user's place, and an editor
// open on a row a colleague saved says so at once.
struct ColleagueWatch {
    ChangeWatcher* changes = nullptr;
    LiveReload* reload = nullptr;
};

// Made once the data module and the editors are there; both objects belong
// to the window.
ColleagueWatch watchColleagues(TTMSForm1& window, Tdm& dm, WorkLists& lists, EditorWindow* projectEditor,
                               EditorWindow* taskEditor, EditorWindow* timeEditor);

} // namespace velmora
