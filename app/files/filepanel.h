#pragma once

#include "ui/page.h"

namespace velmora {

class FileCommands;
class FilePage;

// The file page of the band ("Dateien"): its title band over the folder
// tree and file list of the open project's folder.
class FilePanel : public Page {
    Q_OBJECT
public:
    explicit FilePanel(QWidget* parent = nullptr);

    FilePage* filePage() const { return m_page; }
    // The commands that show the folder when the page is entered.
    void setCommands(FileCommands* commands) { m_commands = commands; }

    void enter() override;
    void leave() override;

private:
    FilePage* m_page = nullptr;
    FileCommands* m_commands = nullptr;
};

} // namespace velmora
