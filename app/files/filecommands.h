#pragma once

#include "files/filework.h"
#include "ui/lazy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QWidget;

namespace velmora {

class FilePage;
class TForm4;
class Tdm;

// A file command that cannot go on; its text is for the user.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What the file commands need of the main window.
struct FileCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    LazyRef<FilePage> page;
    std::function<QString()> databaseFolder; // with its trailing separator
};

// The project folder of the current project (the current row of
// Projekte) on the file page, and the commands that copy files in, open
// them, create folders and delete files and folders.
class FileCommands {
public:
    explicit FileCommands(FileCommandContext context);
    ~FileCommands();

    TForm4* newFolderDialog() const { return m_form4; }

    // Shows the current project's folder in the tree and the list, creating
    // it with its missing levels the first time. Throws FileError when the
    // folder can be neither shown nor created, or lies outside the
    // database folder; the page then shows nothing.
    void showProjectFolder();

    // Entering and leaving the file page: the folder, then the kept widths.
    void enterPage();
    void leavePage();

    // "&Hinzufügen": copies chosen files into the folder selected in the tree.
    void addFiles();
    // "Datei hinzufügen" of the list menus: the current project's folder,
    // then the same as addFiles; the page does not change.
    void DateiHinzufuegen();
    // Copies dropped files and folders into the folder the list shows.
    void addDropped(const QStringList& paths);
    // "Datei Ö&ffnen" and a double click: the file with its default program.
    void openFile();
    void openFile(const QString& path);
    // "&Neuer Ordner": the dialog. createFolder is what its "&Erstellen" does.
    void newFolder();
    void createFolder(const QString& text);
    // "&Löschen": the selected items to the trash.
    void deleteItems();

    // Points the page away from any project folder (a project is being deleted).
    void releaseFolder();

    // The file operation behind copy and delete; its result says whether it
    // went through, was cancelled or failed, and was reported already.
    int DoFileWork(FileOperation operation, int flags, const QStringList& destinations, const QStringList& sources);

private:
    QString currentFolderPath(QString* composed) const;
    QString boundary() const;

    FileCommandContext m_ctx;
    TForm4* m_form4 = nullptr;
    QString m_lastAddFolder; // where "&Hinzufügen" last took files from
};

} // namespace velmora
