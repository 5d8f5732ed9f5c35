#pragma once

#include <QList>
#include <QString>

namespace velmora {

// Where a project's documents lie, and the rule that keeps every file
// command inside the database folder. No widgets: the project deletion
// and the file page both use it.
namespace projectfolder {

// The file system's rule for letter case: Windows does not tell "P-1" from
// "p-1", other systems do.
Qt::CaseSensitivity pathCase();

// The name of a project's folder: the project number when it is not empty,
// else the record number in decimal.
QString folderName(const QString& projectNumber, int recordNumber);

// The database folder followed directly by the folder name, as composed
// (no cleaning): the text an error message names.
QString composedPath(const QString& databaseFolder, const QString& projectNumber, int recordNumber);

// The folder of a project's documents, cleaned, with "/" separators. Empty
// when problem() names a reason: no database folder, a name that would lead
// anywhere but strictly inside the database folder ("..", an absolute path,
// a drive, a server share) or that the file system cannot hold; "\" counts
// as a separator as well as "/".
QString path(const QString& databaseFolder, const QString& projectNumber, int recordNumber);

// Why path() refuses the project's folder, as German sentences for the
// user: a name that would lead out of the database folder, one the file
// system cannot hold (on Windows: device names such as CON or NUL, the
// characters < > : " | ? *, a trailing dot or blank), or a path too long
// for the programs of the system. Empty when the folder may be made.
QString problem(const QString& databaseFolder, const QString& projectNumber, int recordNumber);

// True when `path` lies strictly inside `folder`; both absolute and cleaned.
// On Windows letter case and trailing dots and blanks do not count, and a
// drive letter or a server share (\\server\share) is part of the comparison.
bool strictlyInside(const QString& path, const QString& folder);

// True when `path` (which need not exist yet) stays strictly inside
// `folder` once every link on the way is followed: the part of the path
// that exists is resolved on disk. Used before anything is created,
// written or removed, so that a link pointing elsewhere is never followed.
bool staysInside(const QString& path, const QString& folder);

// The folder exists as a folder of its own (not a link to one elsewhere)
// and, with every link on the way resolved, lies strictly inside the
// database folder: only then may it be removed with all it holds.
bool removable(const QString& databaseFolder, const QString& folder);

// An absolute, cleaned path with "/" separators; "\" is read as one too.
QString clean(const QString& path);

// True when the item lies strictly inside `folder` and the folder that
// holds it is `folder` or lies inside it, every link on the way followed.
// The item itself may be a link to elsewhere: a command on the item acts on
// the link, not on what it points to.
bool entryInside(const QString& path, const QString& folder);

// True when `path` with every link followed, itself included, is `folder`
// or lies inside it: where opening the item really leads.
bool leadsInside(const QString& path, const QString& folder);

// A project folder set aside while its project is being deleted: a hidden
// folder directly in the database folder whose name carries the project's
// record number and the folder's path inside the database folder. It is
// removed once the deletion is committed and put back when it fails; one
// left over by a workstation that stopped in between is settled at the
// next start (settleAside).
struct AsideFolder {
    QString path;         // where it lies now
    int recordNumber = 0; // the project it belonged to
    QString folder;       // where it belongs, absolute
};

// Moves the folder aside. Empty when it cannot be (the folder stays where it is).
QString moveAside(const QString& databaseFolder, const QString& folder, int recordNumber);
// Moves an aside folder back to where it belongs. True when it is there
// (also when someone else put it back meanwhile).
bool putBack(const QString& asidePath, const QString& folder);
// The aside folders in the database folder.
QList<AsideFolder> asideFolders(const QString& databaseFolder);

} // namespace projectfolder
} // namespace velmora
