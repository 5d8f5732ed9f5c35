#pragma once

#include <QSettings>
#include <QString>

// Where the machine-wide settings live: the one place that DataLocator
// writes and Velmora reads. Both programs include this header.
namespace datalocator {

// On Linux the machine-wide settings are the file Quillfen/Velmora.conf in
// this folder. Qt would otherwise take the first folder of XDG_CONFIG_DIRS,
// and that differs between a desktop session (which may list its own
// folders first) and DataLocator under pkexec (whose environment is reset).
inline constexpr char kMachineSettingsFolder[] = "/etc/xdg";

// Pins the machine-wide scope of QSettings to that folder, whatever the
// environment says. Call once at start, before any setting is read.
// Windows keeps the registry (HKEY_LOCAL_MACHINE), macOS its own store.
inline void useFixedMachineStore()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString folder = QString::fromLatin1(kMachineSettingsFolder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
#endif
}

} // namespace datalocator
