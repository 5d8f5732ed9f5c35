/*
 * Explains a failed write from the system's error code first and, where that settles nothing, by
 * measuring the process's file-size limit and then the free space on the drive.
 */
#include "data/storage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

namespace velmora {

Shortage storageShortage(int error, const QString& file)
{
#ifdef Q_OS_UNIX
    if (error == EDQUOT)
        return Shortage::DiskFull;
#endif
    if (error == ENOSPC)
        return Shortage::DiskFull;
    if (error == EFBIG)
        return Shortage::FileTooLarge;
#ifdef Q_OS_UNIX
    // Room for less than a few pages.
    constexpr qint64 kMargin = 64 * 1024;
    const QFileInfo info(file);
    rlimit limit{};
    // The margin already counts a file just short of the limit as too large: under a limit of
    // 1048576 bytes that begins at 983040.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        info.size() + kMargin >= static_cast<qint64>(limit.rlim_cur))
        return Shortage::FileTooLarge;
    struct statvfs disk {};
    if (statvfs(QFile::encodeName(info.absolutePath()).constData(), &disk) == 0 &&
        static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize) < kMargin)
        return Shortage::DiskFull;
#else
    Q_UNUSED(file);
#endif
    return Shortage::None;
}

} // namespace velmora
