#include "ui/help.h"

#include "platform/programfiles.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

namespace velmora {

void openHelpFile(QWidget* parent, const QString& programFolder, const QString& name)
{
    // The help file is named in two spellings; on a file system that tells
    // them apart both must reach the one file. Where no compiled help file
    // is installed, the HTML help beside the program stands in for it.
    // An installation keeps it in its shared data folder instead.
    auto find = [&](const QString& wanted) -> QString {
        for (const QString& folderName : programFileFolders(programFolder)) {
            const QDir folder(folderName);
            for (const QString& f : folder.entryList(QDir::Files)) {
                if (f.compare(wanted, Qt::CaseInsensitive) == 0)
                    return folder.filePath(f);
            }
        }
        return {};
    };
    QString path = find(name);
    if (path.isEmpty())
        path = find(QStringLiteral("velmora.html"));
    if (path.isEmpty())
        path = programFolder + name;
    // Told at once, or once the desktop's opener gave up.
    const QPointer<QWidget> owner(parent);
    const auto notShown = [owner, path] {
        if (owner)
            Dialogs::instance().information(
                owner, QStringLiteral("Velmora"),
                QStringLiteral("Es wurde kein Programm gefunden, das die Hilfe anzeigen kann (etwa ein "
                               "Web-Browser).\n\nDie Hilfe steht in der Datei „%1“; öffnen Sie sie mit einem "
                               "Programm Ihrer Wahl.")
                    .arg(QDir::toNativeSeparators(path)));
    };
    if (!Shell::instance().openDocument(path, notShown))
        notShown();
}

} // namespace velmora
