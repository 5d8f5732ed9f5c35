#pragma once

#include <QString>

namespace velmora::pathrules {

// How a file system names things. The rules of either system can be asked
// for on any system, so that the Windows rules are tested on Linux as well.
enum class System { Windows, Unix };

// The system the program runs on.
System thisSystem();

// Windows does not tell "P-1" from "p-1"; other systems do.
Qt::CaseSensitivity nameCase(System system);

// Windows programs that are not written for longer paths (Explorer, most
// programs a document opens in) handle at most this many characters in a
// path; a folder must leave room for a file name of 8.3 characters.
inline constexpr int kWindowsMaxPath = 259;
inline constexpr int kWindowsMaxFolderPath = 247;

// The name with "/" separators: "\" is one on both systems (a project
// number typed as "2024\\A" makes two levels everywhere).
QString slashes(const QString& path);

// Where an absolute path begins: "/" on Unix; on Windows a drive ("C:/") or
// a server share ("//server/share/"). Empty for a relative path.
QString root(const QString& path, System system);
bool isAbsolute(const QString& path, System system);

// The path as the file system reads it, with "/" separators: "." and ".."
// resolved, doubled separators dropped, and on Windows the trailing dots
// and blanks of every name removed ("Projekt-A." is "Projekt-A" there).
// Letter case stays as it is. Empty for an empty path or one whose ".."
// would climb above its root.
QString clean(const QString& path, System system);

// True when `path` lies strictly inside `folder` as the file system sees
// the two names: on Windows without regard to letter case and to trailing
// dots and blanks, drive letters and server shares included.
bool strictlyInside(const QString& path, const QString& folder, System system);
// True when both name one place.
bool samePath(const QString& a, const QString& b, System system);

// Why `name` (one level of a folder name, no separators) cannot be a folder
// of its own on `system`, as a German sentence; empty when it can. On
// Windows: the device names CON, PRN, AUX, NUL, COM1–COM9, LPT1–LPT9 (also
// with an extension, "NUL.txt"), the characters < > : " | ? * and control
// characters, and a trailing dot or blank, which Windows drops silently so
// that the name would lead to another folder.
QString nameProblem(const QString& name, System system);

// Why the relative folder name `relative` ("\" and "/" separate levels)
// cannot be made inside a database folder: a level that climbs out (".."),
// an absolute name, or a level nameProblem() refuses. Empty when it can.
QString relativeNameProblem(const QString& relative, System system);

// Why `folder` is too long for the programs of `system`; empty when it is
// not (on Unix never).
QString folderLengthProblem(const QString& folder, System system);

} // namespace velmora::pathrules
