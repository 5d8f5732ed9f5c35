#include "projectfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmora::projectfolder {

Qt::CaseSensitivity pathCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString clean(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QDir(p).absolutePath());
}

QString folderName(const QString& projectNumber, int recordNumber)
{
    return projectNumber.isEmpty() ? QString::number(recordNumber) : projectNumber;
}

QString composedPath(const QString& databaseFolder, const QString& projectNumber, int recordNumber)
{
    return databaseFolder + folderName(projectNumber, recordNumber);
}

bool strictlyInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix, pathCase());
}

QString path(const QString& databaseFolder, const QString& projectNumber, int recordNumber)
{
    const QString root = clean(databaseFolder);
    if (root.isEmpty())
        return {};
    QString name = folderName(projectNumber, recordNumber);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch() || QDir::isAbsolutePath(name))
        return {};
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + name);
    return strictlyInside(full, root) ? full : QString();
}

namespace {

// The path with its longest existing part resolved on disk (links
// followed) and the rest appended as it stands.
QString resolved(const QString& cleanPath)
{
    QString existing = cleanPath;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return {};
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

} // namespace

bool staysInside(const QString& path, const QString& folder)
{
    const QString p = clean(path);
    const QString f = clean(folder);
    if (!strictlyInside(p, f))
        return false;
    const QString root = QFileInfo(f).canonicalFilePath();
    return strictlyInside(resolved(p), root.isEmpty() ? f : root);
}

bool removable(const QString& databaseFolder, const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir() || info.isSymLink() || info.isJunction())
        return false;
    const QString root = QFileInfo(clean(databaseFolder)).canonicalFilePath();
    return strictlyInside(info.canonicalFilePath(), root);
}

} // namespace velmora::projectfolder
