/*
 * Works out where a project's folder lies below the database folder and decides which paths may be
 * used. problem() and strictlyInside() judge the text of a path, while staysInside(), removable(),
 * entryInside() and leadsInside() also resolve links on disk. An empty string stands for a failed
 * step, and strictlyInside() answers false to it, so such a failure ends in a refusal. For
 * deletion, moveAside() renames a folder to a name that records its origin, asideFolders() reads
 * that name back and putBack() reverses the move.
 */
#include "files/projectfolder.h"

#include "files/fileops.h"
#include "platform/pathrules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <filesystem>

namespace velmora::projectfolder {

Qt::CaseSensitivity pathCase()
{
    return pathrules::nameCase(pathrules::thisSystem());
}

QString clean(const QString& path)
{
    const QString p = pathrules::slashes(path);
    // Caught first because QDir takes an empty path for the current directory, which would then
    // pass as a real folder.
    if (p.trimmed().isEmpty())
        return {};
    return pathrules::clean(QDir(p).absolutePath(), pathrules::thisSystem());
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
    return pathrules::strictlyInside(path, folder, pathrules::thisSystem());
}

QString problem(const QString& databaseFolder, const QString& projectNumber, int recordNumber)
{
    const QString root = clean(databaseFolder);
    if (root.isEmpty())
        return QStringLiteral("Es ist kein Datenbankordner festgelegt.");
    const pathrules::System system = pathrules::thisSystem();
    const QString name = folderName(projectNumber, recordNumber);
    QString why = pathrules::relativeNameProblem(name, system);
    if (!why.isEmpty())
        return why + QStringLiteral(" Ändern Sie die Projektnummer.");
    // The joined path is tested as a whole too, so a name that comes out as the database folder
    // itself is refused.
    const QString full = pathrules::clean(root + QLatin1Char('/') + pathrules::slashes(name), system);
    if (!strictlyInside(full, root))
        return QStringLiteral("Der Ordner „%1“ läge nicht im Datenbankordner.").arg(name);
    return pathrules::folderLengthProblem(full, system);
}

QString path(const QString& databaseFolder, const QString& projectNumber, int recordNumber)
{
    if (!problem(databaseFolder, projectNumber, recordNumber).isEmpty())
        return {};
    const pathrules::System system = pathrules::thisSystem();
    // Must be put together just as in problem(); otherwise the path checked there is not the one
    // returned here.
    return pathrules::clean(
        clean(databaseFolder) + QLatin1Char('/') + pathrules::slashes(folderName(projectNumber, recordNumber)), system);
}

namespace {

// The path with its longest existing part resolved on disk (links
// followed) and the rest appended as it stands.
QString resolved(const QString& cleanPath)
{
    // Cuts levels off the end until something exists. For "/db/A/B/c.txt" with only "/db/A" on
    // disk, the rest becomes "/B/c.txt"; if A links to "/x", the result is "/x/B/c.txt".
    QString existing = cleanPath;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // No level is left to cut off, so the path counts as unresolvable and staysInside() says
        // no.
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
    // The folder is resolved as well, since it may itself be reached through a link: a resolved
    // path below "/srv/data" would never lie inside an unresolved "/db". A folder that does not
    // exist yet is compared as text.
    const QString root = QFileInfo(f).canonicalFilePath();
    return strictlyInside(resolved(p), root.isEmpty() ? f : root);
}

bool removable(const QString& databaseFolder, const QString& folder)
{
    const QFileInfo info(folder);
    // exists() and isDir() follow links, so links are ruled out separately; a junction on Windows
    // is a kind of its own.
    if (!info.exists() || !info.isDir() || info.isSymLink() || info.isJunction())
        return false;
    const QString root = QFileInfo(clean(databaseFolder)).canonicalFilePath();
    return strictlyInside(info.canonicalFilePath(), root);
}

bool entryInside(const QString& path, const QString& folder)
{
    const QString item = clean(path);
    const QString root = clean(folder);
    if (!strictlyInside(item, root))
        return false;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Only the holding folder is resolved. For "/db/P1/link" that is "/db/P1", wherever the link
    // points.
    const QString canonicalHolder = QFileInfo(QFileInfo(item).absolutePath()).canonicalFilePath();
    // Equality needs its own test because strictlyInside() does not accept the folder itself.
    return !canonicalHolder.isEmpty() && !canonicalRoot.isEmpty() &&
           (canonicalHolder.compare(canonicalRoot, pathCase()) == 0 || strictlyInside(canonicalHolder, canonicalRoot));
}

bool leadsInside(const QString& path, const QString& folder)
{
    // The canonical path is empty when the target does not exist, so a broken link leads nowhere
    // and gives false.
    const QString target = QFileInfo(clean(path)).canonicalFilePath();
    const QString root = QFileInfo(clean(folder)).canonicalFilePath();
    return !target.isEmpty() && !root.isEmpty() &&
           (target.compare(root, pathCase()) == 0 || strictlyInside(target, root));
}

namespace {

// asideFolders() finds folders by this prefix. If it changes, those set aside under the old one
// are no longer found.
const QString kAsidePrefix = QStringLiteral(".velmora-loeschen-");

} // namespace

QString moveAside(const QString& databaseFolder, const QString& folder, int recordNumber)
{
    const QString root = clean(databaseFolder);
    const QString from = clean(folder);
    if (!strictlyInside(from, root))
        return {};
    // "/" and "%" are encoded, so the name is one level and reads back as it was.
    const QString relative = from.mid(root.size() + 1);
    // Record 42 with "2024/Haus" becomes ".velmora-loeschen-42-2024%2FHaus".
    const QString name = kAsidePrefix + QString::number(recordNumber) + QLatin1Char('-') +
                         QString::fromLatin1(QUrl::toPercentEncoding(relative));
    // Encoding lengthens a name: "ü" turns into the six characters "%C3%BC". If the result is too
    // long, nothing is moved.
    if (name.toUtf8().size() > 240)
        return {};
    const QString to = root + QLatin1Char('/') + name;
    // exists() follows links and says no to a broken one, so isSymLink() is asked too.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return {};
    std::error_code error;
    std::filesystem::rename(fileops::native(from), fileops::native(to), error);
    return error ? QString() : to;
}

bool putBack(const QString& asidePath, const QString& folder)
{
    const QFileInfo there(folder);
    // Nothing is left to move, so the result depends on whether the folder is already back in its
    // place.
    if (!QFileInfo::exists(asidePath))
        return there.isDir();
    // Hidden and system entries count as content, so a folder that only looks empty is kept and
    // the answer is false.
    if (there.exists() || there.isSymLink()) {
        // An empty folder made meanwhile (the file page makes a missing one) gives way.
        if (!there.isDir() || there.isSymLink() ||
            !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ||
            !QDir().rmdir(folder))
            return false;
    }
    // Upper levels may be missing: "2024/Haus" needs "2024" first. If they cannot be made, the
    // rename below fails.
    QDir().mkpath(there.absolutePath());
    std::error_code error;
    std::filesystem::rename(fileops::native(asidePath), fileops::native(folder), error);
    // A failed rename still counts as success when the disk shows that the folder was put back in
    // between.
    return !error || (!QFileInfo::exists(asidePath) && QFileInfo(folder).isDir());
}

QList<AsideFolder> asideFolders(const QString& databaseFolder)
{
    QList<AsideFolder> found;
    const QString root = clean(databaseFolder);
    if (root.isEmpty())
        return found;
    // The digits end at the first "-", so "42-P-1" gives record 42 and folder "P-1".
    static const QRegularExpression pattern(QRegularExpression::escape(kAsidePrefix) + QStringLiteral("(\\d+)-(.+)$"));
    // QDir::Hidden is needed because names with a leading dot are hidden on Unix systems.
    const QStringList names = QDir(root).entryList({kAsidePrefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const auto m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QString relative = QUrl::fromPercentEncoding(m.captured(2).toLatin1());
        const QString folder = QDir::cleanPath(root + QLatin1Char('/') + relative);
        // The name is only text found on disk: "..%2Fx" below "/db" decodes and cleans to "/x",
        // which is skipped.
        if (!strictlyInside(folder, root))
            continue;
        found.push_back({root + QLatin1Char('/') + name, m.captured(1).toInt(), folder});
    }
    return found;
}

} // namespace velmora::projectfolder
