#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The folders that hold the files shipped with the program (the help
// document, the report project): the program folder itself, where a build
// or a copied folder keeps them, then the shared data folder of an
// installation (share/velmora beside the bin folder of the prefix).
// Each ends in a slash.
QStringList programFileFolders(const QString& programFolder);

// `name` (a file, or a path below the folder such as
// "reports/velmora.rav") in the first of those folders that has it; the
// program folder's path when none has it.
QString programFile(const QString& programFolder, const QString& name);

} // namespace velmora
