/*
 * Carries out the file commands for the current project: showing its folder, adding, opening and
 * deleting files, and creating folders. The folder's path comes from the current row of Projekte
 * and the database folder; showProjectFolder makes it the root of the page. That root is then the
 * boundary the other commands work within, so they depend on the page showing the right project.
 * Refusals are thrown as FileError, and the view is refreshed after work that may have changed the
 * folder.
 */
#include "files/filecommands.h"

#include "data/tdm.h"
#include "files/filelistmodel.h"
#include "files/fileops.h"
#include "files/filepage.h"
#include "files/foldertreemodel.h"
#include "files/newfolderdialog.h"
#include "files/projectfolder.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace velmora {

FileCommands::FileCommands(FileCommandContext context) : m_ctx(std::move(context))
{
    // The callback captures this object, so the dialog must not outlive it; the destructor deletes
    // it.
    m_form4 = new TForm4(m_ctx.mainWindow, [this](const QString& text) { createFolder(text); });
    m_form4->hide();
}

FileCommands::~FileCommands()
{
    delete m_form4;
}

QString FileCommands::currentFolderPath(QString* composed) const
{
    const Dataset& p = m_ctx.dm->Projekte;
    const QString databaseFolder = m_ctx.databaseFolder ? m_ctx.databaseFolder() : QString();
    const QString number = p.value(QStringLiteral("Pojektnummer")).toString();
    const int nr = p.value(QStringLiteral("Nr")).toInt();
    // Filled in before any check, so that a refusal can name the path even when the result is
    // empty.
    if (composed)
        *composed = projectfolder::composedPath(databaseFolder, number, nr);
    QString path = projectfolder::path(databaseFolder, number, nr);
    // A folder, or a level above it, that is a link to elsewhere leads out as well.
    if (path.isEmpty() || !projectfolder::staysInside(path, databaseFolder))
        return {};
    return path;
}

// The root the page shows, not a path worked out anew from the current row, so commands stay bound
// to the folder on display.
QString FileCommands::boundary() const
{
    return m_ctx.page->rootPath();
}

void FileCommands::showProjectFolder()
{
    const Dataset& p = m_ctx.dm->Projekte;
    if (!p.isOpen() || p.recNo() < 0)
        return;
    QString composed;
    const QString path = currentFolderPath(&composed);
    auto refuse = [this](const QString& shownPath, const QString& why = QString()) {
        // No command may go on working in the folder of another project.
        m_ctx.page->clear();
        QString message = QStringLiteral("Fehler beim Festlegen des Pfades: \"%1\"").arg(shownPath);
        if (!why.isEmpty())
            message += QStringLiteral("\n\n") + why;
        throw FileError(message);
    };
    // refuse ends in a throw, so nothing below runs with an empty path.
    if (path.isEmpty()) {
        const QString databaseFolder = m_ctx.databaseFolder ? m_ctx.databaseFolder() : QString();
        refuse(composed, projectfolder::problem(databaseFolder, p.value(QStringLiteral("Pojektnummer")).toString(),
                                                p.value(QStringLiteral("Nr")).toInt()));
    }
    if (m_ctx.page->setRootPath(path))
        return;
    // Reached only when the page did not accept the path, so a folder is created just where it is
    // needed. The result of mkpath is not examined, because the second setRootPath decides.
    QDir().mkpath(path);
    if (!m_ctx.page->setRootPath(path))
        refuse(fileops::shown(path));
}

void FileCommands::enterPage()
{
    showProjectFolder();
    m_ctx.page->restoreWidths();
}

void FileCommands::leavePage()
{
    m_ctx.page->keepWidths();
}

int FileCommands::DoFileWork(FileOperation operation, int flags, const QStringList& destinations,
                             const QStringList& sources)
{
    // The qualified name picks the free function; unqualified, the call would find this member
    // itself.
    return velmora::DoFileWork(m_ctx.mainWindow, operation, flags, destinations, sources, boundary());
}

void FileCommands::addFiles()
{
    const QString folder = m_ctx.page->selectedFolder();
    if (folder.isEmpty())
        return;
    // From where files were taken last time, at first the user's documents.
    QString from = m_lastAddFolder;
    // The remembered folder may have been removed since. The documents folder replaces it, and the
    // home folder steps in where that does not exist either.
    if (from.isEmpty() || !QFileInfo(from).isDir())
        from = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(from).isDir())
        from = QDir::homePath();
    const QStringList files =
        Dialogs::instance().openFileNames(m_ctx.mainWindow, QStringLiteral("Öffnen"), from, QString());
    if (files.isEmpty())
        return;
    m_lastAddFolder = QFileInfo(files.first()).absolutePath();
    QStringList targets;
    for (const QString& f : files)
        targets << folder + QLatin1Char('/') + QFileInfo(f).fileName();
    // Targets and sources pair up by position: /a/x.pdf added to /p/docs is copied to
    // /p/docs/x.pdf.
    DoFileWork(FileOperation::Copy, MultipleDestinations, targets, files);
    m_ctx.page->refresh();
}

void FileCommands::DateiHinzufuegen()
{
    // Comes first so that the files go to the current project; if it throws, no file is asked for.
    showProjectFolder();
    addFiles();
}

void FileCommands::addDropped(const QStringList& paths)
{
    const QString folder = m_ctx.page->listModel().folder();
    if (folder.isEmpty() || paths.isEmpty())
        return;
    QStringList sources;
    QStringList targets;
    for (const QString& p : paths) {
        // Cleaning removes a trailing slash. Without that, a dropped folder "/a/b/" would have an
        // empty file name and lose its own name in the target.
        const QString source = QDir::cleanPath(p);
        sources << source;
        targets << folder + QLatin1Char('/') + QFileInfo(source).fileName();
    }
    DoFileWork(FileOperation::Copy, MultipleDestinations, targets, sources);
    m_ctx.page->refresh();
}

void FileCommands::openFile()
{
    openFile(m_ctx.page->currentPath());
}

void FileCommands::openFile(const QString& path)
{
    const QFileInfo info(path);
    // A real folder is ignored here, while a link to one goes on to the checks below.
    if (path.isEmpty() || (info.isDir() && !info.isSymLink()))
        return;
    // Opened is what the item leads to: a link is followed only where it
    // stays in the project folder.
    const QString root = boundary();
    if (root.isEmpty() || !projectfolder::leadsInside(path, root))
        throw FileError(info.isSymLink()
                            ? QStringLiteral("„%1“ ist eine Verknüpfung, die aus dem Projektordner hinaus oder ins "
                                             "Leere führt; sie wird nicht geöffnet.")
                                  .arg(info.fileName())
                            : QStringLiteral("„%1“ liegt außerhalb des Projektordners und wird nicht geöffnet.")
                                  .arg(fileops::shown(path)));
    if (info.isDir()) {
        // A link to a folder of the project shows that folder.
        const QString target = info.canonicalFilePath();
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        // The target is canonical but the page's root may not be, so the canonical root is swapped
        // for it: with root /data/p1 standing for /mnt/p1, the target /mnt/p1/sub becomes
        // /data/p1/sub.
        m_ctx.page->selectFolder(root + target.mid(canonicalRoot.size()));
        return;
    }
    // The callback is handed on, so it holds its own copy of the name and a QPointer, which turns
    // null if the window is destroyed before the call.
    const QPointer<QWidget> owner(m_ctx.mainWindow);
    const auto notShown = [owner, name = info.fileName()] {
        if (owner)
            Dialogs::instance().information(
                owner, QStringLiteral("Velmora"),
                QStringLiteral("Für „%1“ wurde kein Programm gefunden, das die Datei öffnen kann.").arg(name));
    };
    if (!Shell::instance().openDocument(path, notShown))
        notShown();
}

void FileCommands::newFolder()
{
    if (m_ctx.page->listModel().folder().isEmpty())
        return;
    // The entered text comes back through the callback set in the constructor, which calls
    // createFolder.
    m_form4->FormOpen();
}

void FileCommands::createFolder(const QString& text)
{
    const QString base = m_ctx.page->listModel().folder();
    if (base.isEmpty())
        return;
    QString name = text;
    // Done before the checks, so that "a\b" means nested folders and a leading backslash counts as
    // an absolute path.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
    // Joined to the base, "/tmp" would quietly become a subfolder, so absolute names and drive
    // letters are refused by their text. cleanPath has already resolved "..": from /p/docs,
    // "../../x" becomes /x and fails the inside test for a root of /p.
    if (name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch() ||
        !projectfolder::staysInside(target, boundary()))
        throw FileError(
            QStringLiteral("Der Ordner „%1“ läge außerhalb des Projektordners und wird nicht angelegt.").arg(text));
    if (QFileInfo(target).isDir())
        return; // an existing folder is left alone
    if (!QDir().mkpath(target))
        throw FileError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden: Der Name ist hier nicht "
                                       "erlaubt, dort liegt schon eine Datei dieses Namens, oder es fehlt die "
                                       "Berechtigung.")
                            .arg(fileops::shown(target)));
    m_ctx.page->treeModel().refresh();
}

void FileCommands::deleteItems()
{
    const QStringList paths = m_ctx.page->selectedPaths();
    if (paths.isEmpty())
        return;
    DoFileWork(FileOperation::Delete, AllowUndo, {}, paths);
    // Runs whatever DoFileWork returns, since work that was only partly done can still have
    // removed items.
    m_ctx.page->refresh();
}

void FileCommands::releaseFolder()
{
    m_ctx.page->clear();
}

} // namespace velmora
