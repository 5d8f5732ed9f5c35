#include "locatorcore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace datalocator {

namespace {

const QString kOrganisation = QStringLiteral("Quillfen");
const QString kApplication = QStringLiteral("Velmora");

// Where the machine-wide store is a file (everywhere but Windows and macOS),
// every user must be able to read it: the main program runs without rights.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool kStoreIsFile = true;
#else
constexpr bool kStoreIsFile = false;
#endif

// The folders on the way to `file` that do not exist yet, innermost first.
QStringList missingFolders(const QString& file)
{
    QStringList missing;
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo::exists(folder)) {
        missing << folder;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return missing;
}

// QSettings creates folders under the process's umask; a restrictive umask
// (077) would hide the recorded folder from everybody but root.
void letEveryoneRead(const QString& file, const QStringList& createdFolders)
{
    for (const QString& folder : createdFolders) {
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::ExeOther);
    }
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadGroup | QFile::ReadOther);
}

Result failed(const QString& folder, const QString& detail)
{
    return {Outcome::Failed, folder, detail};
}

Result write(const QString& folder)
{
    QSettings settings(QSettings::SystemScope, kOrganisation, kApplication);
    // Write to a temporary file and rename it over the old one, never in
    // place: a main program starting meanwhile reads the old or the new
    // file, not half of one. (QSettings' default, pinned here.)
    settings.setAtomicSyncRequired(true);
    const QString store = settings.fileName();
    const QStringList created = kStoreIsFile ? missingFolders(store) : QStringList();

    if (!settings.isWritable())
        return failed(folder, QStringLiteral("%1 ist nicht beschreibbar.").arg(store));

    settings.setValue(QString::fromUtf16(kValueName), folder);
    settings.sync();
    // A FormatError only says the old file was malformed; the new one is
    // written all the same and checked below.
    if (settings.status() == QSettings::AccessError)
        return failed(folder, QStringLiteral("Das Schreiben nach %1 ist fehlgeschlagen.").arg(store));

    const QSettings check(QSettings::SystemScope, kOrganisation, kApplication);
    if (check.value(QString::fromUtf16(kValueName)).toString() != folder)
        return failed(folder,
                      QStringLiteral("%1 enthält nach dem Schreiben nicht den neuen Datenbankpfad.").arg(store));

    if (kStoreIsFile)
        letEveryoneRead(store, created);
    return {Outcome::Written, folder, QString()};
}

} // namespace

Request parseArguments(const QStringList& arguments)
{
    return {arguments.value(0), arguments.mid(1).join(QLatin1Char(' '))};
}

bool isAcceptedKey(const QString& key)
{
    return key.compare(QStringView(kAcceptedKey), Qt::CaseInsensitive) == 0;
}

Result record(const QStringList& arguments)
{
    const Request request = parseArguments(arguments);
    if (request.key.isEmpty() || request.folder.isEmpty())
        return {Outcome::NothingToDo, request.folder, QString()};
    if (!isAcceptedKey(request.key)) {
        return {Outcome::KeyRefused, request.folder,
                QStringLiteral("Der Schlüssel \"%1\" wird nicht beschrieben; DataLocator schreibt nur unter \"%2\".")
                    .arg(request.key, QStringView(kAcceptedKey))};
    }
    return write(request.folder);
}

QString noPermissionText()
{
    return QStringLiteral("Sie haben leider keine Berechtigungen diese Änderung durchzuführen!\n"
                          "Bitte wenden Sie sich an Ihren Systemadministrator");
}

QString consoleReport(const Result& result)
{
    switch (result.outcome) {
    case Outcome::Written:
    case Outcome::NothingToDo:
        return QString();
    case Outcome::KeyRefused:
        return QStringLiteral("DataLocator: ") + result.detail;
    case Outcome::Failed:
        return QStringLiteral("DataLocator: ") + noPermissionText() + QLatin1Char('\n') + result.detail;
    }
    return QString();
}

int exitCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Written:
    case Outcome::NothingToDo:
        return 0;
    case Outcome::Failed:
        return 1;
    case Outcome::KeyRefused:
        return 2;
    }
    return 1;
}

} // namespace datalocator
