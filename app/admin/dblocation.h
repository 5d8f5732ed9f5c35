#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora {

// Choosing the database folder. The main program lets the user pick
// VelmoraData.mdb; the small program DataLocator, started with
// administrator rights, records its folder machine-wide. The main program
// never waits for DataLocator and never looks at its result.

struct LocatorCommand {
    QString program;
    QStringList arguments;
    bool elevated = false; // started through the shell's "runas" (Windows)
};

enum class Elevation {
    None,   // start DataLocator itself: as root
    Pkexec, // Linux without root: polkit asks through pkexec
    RunAs,  // Windows: the shell's "runas" asks for the rights the manifest demands
};

// What this process needs to start DataLocator with administrator rights.
Elevation neededElevation();

// The command that records `databaseFolder`. The key and the folder are
// separate arguments, so blanks and shell characters in the folder arrive
// unchanged. With pkexec, a small /bin/sh stays alive as pkexec's parent
// (pkexec refuses to run when its parent has gone), and hands the
// arguments on untouched as "$@".
LocatorCommand dataLocatorCommand(const QString& programFolder, const QString& databaseFolder, Elevation elevation);

// Starts DataLocator for `databaseFolder` through the shell seam, with the
// program folder as working folder; does not wait.
void startDataLocator(const QString& programFolder, const QString& databaseFolder);

// Start-up, when VelmoraData.mdb is missing from the database folder: tells
// the user, lets them pick the file starting in the program folder, and on
// a choice sets `databaseFolder` to its folder (ending in "/") and starts
// DataLocator. Returns false when the user cancelled; the caller then ends
// the program at the first showing of the main window.
bool runStartupLocation(QWidget* owner, const QString& programFolder, QString& databaseFolder);

// The command "Datenbankpfad festlegen". Returns true when a new folder was
// chosen and handed to DataLocator, after telling the user that the program
// must restart: the caller then ends the program at once, storing neither
// the window geometry nor the column layouts. Returns false (nothing
// changed) on cancel or when the same folder was picked.
[[nodiscard]] bool changeDatabaseFolder(QWidget* owner, const QString& programFolder, QString& databaseFolder);

} // namespace velmora
