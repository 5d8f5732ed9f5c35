#pragma once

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
// when there is no database folder, or when the name would lead anywhere
// but strictly inside the database folder ("..", an absolute path, a
// drive, a server share); "\" counts as a separator as well as "/".
QString path(const QString& databaseFolder, const QString& projectNumber, int recordNumber);

// True when `path` lies strictly inside `folder`; both absolute and cleaned.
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

} // namespace projectfolder
} // namespace velmora
