#pragma once

#include <QString>

class QWidget;

namespace velmora {

// Opens the help file `name` from the program's folders with the desktop's
// program for it; says so when none can show it.
void openHelpFile(QWidget* parent, const QString& programFolder, const QString& name);

} // namespace velmora
