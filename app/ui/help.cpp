#include "ui/help.h"

#include "platform/programfiles.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace velmora {

namespace {
const QString kFolder = QStringLiteral("help/");
const QString kStart = QStringLiteral("index.html");
} // namespace

QString seeManual(const QString& pageTitle)
{
    return QStringLiteral("\n\nMehr dazu im Handbuch unter „%1“.").arg(pageTitle);
}

QString helpPagePath(const QString& programFolder, const QString& page)
{
    // A build or a copied program folder keeps the manual beside the
    // program, an installation in its shared data folder. A page that a
    // newer program names but an older manual lacks opens the start page.
    const QStringList folders = programFileFolders(programFolder);
    for (const QString& name : {page, kStart}) {
        for (const QString& folder : folders) {
            const QString path = folder + kFolder + name;
            if (!name.isEmpty() && QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

void openHelpPage(QWidget* parent, const QString& programFolder, const QString& page)
{
    const QString found = helpPagePath(programFolder, page);
    const QString path = found.isEmpty() ? programFileFolders(programFolder).first() + kFolder + kStart : found;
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
    if (found.isEmpty()) {
        Dialogs::instance().information(parent, QStringLiteral("Velmora"),
                                        QStringLiteral("Das Handbuch ist nicht installiert: Die Datei „%1“ fehlt.")
                                            .arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!Shell::instance().openDocument(path, notShown))
        notShown();
}

} // namespace velmora
