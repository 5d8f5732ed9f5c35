#pragma once

#include <QIcon>

class QFileInfo;

namespace velmora::fileicons {

// The desktop's icon for a file or folder, looked up once per kind of file.
QIcon iconFor(const QFileInfo& info);
QIcon folderIcon();

} // namespace velmora::fileicons
