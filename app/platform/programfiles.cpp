/*
 * Builds an ordered list of candidate folders and probes it for a shipped file, so a copy beside
 * the program wins over one in the shared folder.
 */
#include "platform/programfiles.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

QString withSlash(QString folder)
{
    // An empty folder stays empty: a slash added here would turn a relative lookup into one at the
    // root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QStringList programFileFolders(const QString& programFolder)
{
    const QString own = withSlash(programFolder);
    QStringList folders{own};
#ifdef VELMORA_SHARE_FROM_BIN
    // Relative to the program, so an installation may be moved as a whole.
    const QString shared = withSlash(QDir::cleanPath(own + QStringLiteral(VELMORA_SHARE_FROM_BIN)));
    if (shared != own)
        folders << shared;
#endif
    return folders;
}

QString programFile(const QString& programFolder, const QString& name)
{
    const QStringList folders = programFileFolders(programFolder);
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    // The list begins with the program folder, so first() is valid; callers may receive a path
    // that does not exist.
    return folders.first() + name;
}

} // namespace velmora
