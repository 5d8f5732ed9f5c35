#pragma once

#include "lists/datasetmodel.h"

namespace velmora {

// The default columns of the four lists of the main window.
QVector<GridColumn> defaultProjectColumns();
QVector<GridColumn> defaultTaskColumns();
QVector<GridColumn> defaultTimeColumns();
QVector<GridColumn> defaultFollowUpColumns();

} // namespace velmora
