#pragma once

#include <QList>

namespace velmora {

class Database;
class DataGrid;

// The column layouts of the main window's four lists in the user's
// settings: read once at start, written once at close.
class ListLayouts {
public:
    ListLayouts(Database& db, DataGrid* projects, DataGrid* tasks, DataGrid* times, DataGrid* followUps);

    void load();
    // A start that failed before the layouts were read shows the default
    // columns; writing those would throw away the user's own layout, so
    // only a layout read in this run is written back.
    void save();

private:
    Database& m_db;
    QList<DataGrid*> m_grids; // projects, tasks, times, follow-ups
    bool m_loaded = false;
};

} // namespace velmora
