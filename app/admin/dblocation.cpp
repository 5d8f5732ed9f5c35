#include "admin/dblocation.h"

#include "admin/jettakeover.h"
#include "platform/pathrules.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <unistd.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velmora {

namespace {

const QString kRegistryKey = QStringLiteral("Software\\Quillfen\\Velmora");
// The database file, or the connection file of a folder whose database
// lives on a server.
const QString kFileFilter = QStringLiteral("Velmora Datenbank (VelmoraData.mdb VelmoraServer.conf)");

// The folder of a chosen file, ending in "/".
QString folderOf(const QString& file)
{
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Whether two folder names name one folder: compared as paths (separators,
// a closing separator, "." and ".." do not count; letter case neither where
// the system ignores it), and for folders that exist by what they are, so
// that a link or a mount that ignores letter case leads to the same folder.
bool sameFolder(const QString& a, const QString& b)
{
    const pathrules::System system = pathrules::thisSystem();
    if (pathrules::samePath(a, b, system))
        return true;
    const QString left = pathrules::clean(a, system);
    const QString right = pathrules::clean(b, system);
    if (left.isEmpty() || right.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(left).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(right).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
#else
    const QString canonicalLeft = QFileInfo(left).canonicalFilePath();
    return !canonicalLeft.isEmpty() &&
           canonicalLeft.compare(QFileInfo(right).canonicalFilePath(), pathrules::nameCase(system)) == 0;
#endif
}

QString dataLocatorPath(const QString& programFolder)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("DataLocator.exe");
#else
    const QString name = QStringLiteral("DataLocator");
#endif
    if (programFolder.isEmpty() || programFolder.endsWith(QLatin1Char('/')) ||
        programFolder.endsWith(QLatin1Char('\\')))
        return programFolder + name;
    return programFolder + QLatin1Char('/') + name;
}

} // namespace

Elevation neededElevation()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return geteuid() == 0 ? Elevation::None : Elevation::Pkexec;
#elif defined(Q_OS_WIN)
    return Elevation::RunAs;
#else
    return Elevation::None;
#endif
}

LocatorCommand dataLocatorCommand(const QString& programFolder, const QString& databaseFolder, Elevation elevation)
{
    const QString locator = dataLocatorPath(programFolder);
    if (elevation == Elevation::None)
        return {locator, {kRegistryKey, databaseFolder}};
    if (elevation == Elevation::RunAs)
        return {locator, {kRegistryKey, databaseFolder}, true};
    // The shell only runs pkexec and waits for it; "$@" passes each
    // argument on as it is, so the folder is never parsed by the shell.
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("pkexec \"$@\"; exit $?"), QStringLiteral("DataLocator"), locator,
             kRegistryKey, databaseFolder}};
}

void startDataLocator(const QString& programFolder, const QString& databaseFolder)
{
    const LocatorCommand command = dataLocatorCommand(programFolder, databaseFolder, neededElevation());
    // Whether DataLocator could start is not checked: the next start of the
    // program shows what was recorded (a refused elevation, nothing).
    if (command.elevated)
        Shell::instance().startElevated(command.program, command.arguments, programFolder);
    else
        Shell::instance().startDetached(command.program, command.arguments, programFolder);
}

bool runStartupLocation(QWidget* owner, const QString& programFolder, QString& databaseFolder)
{
    Dialogs& dialogs = Dialogs::instance();
    dialogs.error(owner, QStringLiteral("Falscher Datenbankpfad!"),
                  QStringLiteral("Der Datenbankpfad stimmt nicht!\n"
                                 "Bitte wählen Sie den Datenbankpfad aus.\n"
                                 "\n"
                                 "WICHTIG: Diese Änderungen können nur mit Administrationsrechten "
                                 "durchgeführt werden, ansonsten werden die Änderungen nicht gespeichert."));
    const QString file = dialogs.openFileName(owner, QString(), programFolder, kFileFilter);
    if (file.isEmpty())
        return false;
    databaseFolder = folderOf(file);
    startDataLocator(programFolder, databaseFolder);
    return true;
}

bool changeDatabaseFolder(QWidget* owner, const QString& programFolder, QString& databaseFolder)
{
    Dialogs& dialogs = Dialogs::instance();
    const QString file = dialogs.openFileName(owner, QString(), databaseFolder, kFileFilter);
    if (file.isEmpty())
        return false;
    const QString folder = folderOf(file);
    if (sameFolder(folder, databaseFolder))
        return false;
    // An old office's Jet file is taken over first; without it the folder stays as it was.
    const JetTakeover::Outcome takeover = JetTakeover::offer(owner, file, false);
    if (takeover == JetTakeover::Outcome::Declined || takeover == JetTakeover::Outcome::Failed)
        return false;
    databaseFolder = folder;
    startDataLocator(programFolder, databaseFolder);
    dialogs.error(owner, QStringLiteral("Neustart erforderlich!"),
                  QStringLiteral("Damit die Einstellungen wirksam werden muss das Programm neu gestartet werden.\n"
                                 "Das Programm wird nun geschlossen!"));
    return true;
}

} // namespace velmora
