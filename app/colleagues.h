#pragma once

#include <functional>

namespace velmora {

class ChangeWatcher;
class EditorWindow;
class LiveReload;
class MainFrame;
class Tdm;
class WorkLists;

// What other workstations change shows here by itself: the lists that show
// a changed table are read again, keeping the user's place, and an editor
// open on a row a colleague saved says so at once.
struct ColleagueWatch {
    ChangeWatcher* changes = nullptr;
    LiveReload* reload = nullptr;
};

// The three editors as far as they were made (the others show no row).
struct MadeEditors {
    EditorWindow* project = nullptr;
    EditorWindow* task = nullptr;
    EditorWindow* time = nullptr;
};

// Made once the data module is there; both objects belong to the window.
ColleagueWatch watchColleagues(MainFrame& window, Tdm& dm, WorkLists& lists, std::function<MadeEditors()> editors);

} // namespace velmora
