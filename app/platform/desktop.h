#pragma once

#include <QString>
#include <QStringList>

// What the program asks of the desktop it runs on that differs between
// Windows and Linux. Everything else (files opened with their program,
// the recycle bin, printing) goes through Qt, which uses the shell of
// Windows and the desktop's tools on Linux.
namespace velmora::platform {

// Starts `program` with administrator rights through the Windows shell's
// "runas" action: Windows asks the user (or an administrator) first. False
// when it did not start, also when the question was refused; the caller
// then changes nothing. Elsewhere it starts the program as it is.
bool startElevated(const QString& program, const QStringList& arguments, const QString& workingFolder);

// On Windows the arguments quoted for a program's command line: each comes
// back unchanged from its parser (blanks, quotes, closing backslashes).
QString quotedWindowsArguments(const QStringList& arguments);

// The program's formats: German dates with two-digit day and month
// ("01.03.2026") on every system. On Windows the user's short date format
// (under Wine "1.3.2026") is not the program's; Linux keeps the desktop's
// German locale.
void useProgramLocale();

// The folders in which Qt's own German texts (qtbase_de.qm) are looked
// for: "translations" beside the program (where the Windows setup puts
// them), then Qt's own folder.
QStringList qtTranslationFolders(const QString& programFolder);

// On Windows, a sans-serif face for the windows where the system's dialog
// font is missing (Wine without the Windows fonts): loads the fonts shipped
// in "fonts" beside the program, makes the Windows face names stand for
// them and returns the family for the application's font (empty: keep the
// system's). Call after the application object exists.
QString chooseFont(const QString& programFolder);

} // namespace velmora::platform
