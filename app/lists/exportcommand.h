#pragma once

#include <QString>
#include <QVector>

class QWidget;

namespace velmora {

class DataGrid;

// The data columns of a list in the order the user sees them (columns can
// be dragged), without hidden ones.
QVector<int> shownColumns(const DataGrid& grid);

// "Exportieren …" of a list: asks for the file, proposing the list's name
// and today's date in the folder used last; asks before it replaces a file;
// writes the rows the list shows; says so when that fails. Returns the file
// written, or empty when nothing was written.
QString exportList(QWidget* owner, const DataGrid& grid, const QString& listName);

} // namespace velmora
