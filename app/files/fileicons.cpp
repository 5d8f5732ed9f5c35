#include "files/fileicons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>

namespace velmora::fileicons {

namespace {

QFileIconProvider& provider()
{
    static QFileIconProvider p;
    return p;
}

} // namespace

QIcon folderIcon()
{
    static const QIcon icon = provider().icon(QAbstractFileIconProvider::Folder);
    return icon;
}

QIcon iconFor(const QFileInfo& info)
{
    // A link to a folder is shown as a link: the list does not go through it.
    if (info.isDir() && !info.isSymLink())
        return folderIcon();
    // Programs and links may carry icons of their own; everything else
    // looks like the others of its kind.
    if (info.isExecutable() || info.isSymLink())
        return provider().icon(info);
    static QHash<QString, QIcon> bySuffix;
    const QString suffix = info.suffix().toLower();
    auto it = bySuffix.constFind(suffix);
    if (it == bySuffix.cend())
        it = bySuffix.insert(suffix, provider().icon(info));
    return it.value();
}

} // namespace velmora::fileicons
