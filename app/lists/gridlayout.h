#pragma once

#include "lists/datasetmodel.h"

#include <QStringList>

class QSettings;

namespace velmora {

class DataGrid;

// Where and how one list keeps its column layout in the user's settings.
struct GridLayoutPlace {
    QString group;         // the list's own group: MainGrid, ToDoGrid, TimeGrid, WVGrid
    int count = 0;         // data columns stored
    QString progressField; // the field drawn as a bar; empty: no bar column
    QStringList fields;    // the field names the list's dataset has
};

// The layout stored in a group: for each position n from 1 "Field"n and
// "FieldTitel"n, and "Col"i for the width of every column from the marker
// column (0) on. Value names are matched without regard to case.
//
// Reading never trusts the file: a missing or unknown field, a field that
// an earlier position already shows, or a width that is no sensible width
// keeps the list's default column there (or its default width), so a
// damaged or hand-edited file cannot leave a list empty or broken. Only the
// list's own columns (those of `defaults`) count as known fields; a width
// below `minimumWidth` (the header's least section size) is no width.
QVector<GridColumn> readGridLayout(QSettings& settings, const GridLayoutPlace& place,
                                   const QVector<GridColumn>& defaults,
                                   const std::function<int(const GridColumn&)>& defaultWidth, int minimumWidth = 1);
void writeGridLayout(QSettings& settings, const GridLayoutPlace& place, const QVector<GridColumn>& columns,
                     int markerWidth);

// Reads the list's layout from the user's settings and applies it.
void loadGridLayout(DataGrid& grid, QSettings& settings, const GridLayoutPlace& place);
// Writes the list's layout as the user left it.
void saveGridLayout(const DataGrid& grid, QSettings& settings, const GridLayoutPlace& place);

} // namespace velmora
