#pragma once

#include "ui/lazy.h"
#include "ui/page.h"

namespace velmora {

class FileCommands;
class FilePage;

// The file page of the band ("Dateien"): its title band over the folder
// tree and file list of the open project's folder. The tree and the list
// are made when they are first needed, not at start.
class FilePanel : public Page {
    Q_OBJECT
public:
    explicit FilePanel(QWidget* parent = nullptr);
    ~FilePanel() override;

    // The tree and list, made now if they are not yet.
    FilePage* filePage();
    Lazy<FilePage>& lazyPage() { return m_page; }
    // The commands that show the folder when the page is entered.
    void setCommands(FileCommands* commands) { m_commands = commands; }

    void enter() override;
    void leave() override;
    // The file list, once the page is made.
    QWidget* focusTarget() const override;

signals:
    // The page's own signals, passed on once it is made.
    void fileActivated(const QString& path);
    void filesDropped(const QStringList& paths);

private:
    Lazy<FilePage> m_page;
    FileCommands* m_commands = nullptr;
};

} // namespace velmora
