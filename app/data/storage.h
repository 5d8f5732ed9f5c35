#pragma once

#include <QString>

namespace velmora {

// Why a write failed, when it was for want of room.
enum class Shortage {
    None,         // some other cause
    DiskFull,     // no room left on the drive (or in the user's quota)
    FileTooLarge, // a file may not grow so large there: a file-size limit or the file system's largest file
};

// Why the write to `file` failed. `error` is the system's own code of the
// failed write where it is known (0 where not); else the drive of `file`
// and the process's file-size limit are looked at.
Shortage storageShortage(int error, const QString& file);

} // namespace velmora
