#pragma once

#include <QString>

class QWidget;

namespace velmora {

// The main window as the parts it builds see it (its commands, the watch on
// colleagues' changes): its pages, the navigation between them and the
// database folder. The window implements it; the parts include only this,
// so that the window depends on them and not the other way round.
class MainFrame {
public:
    enum Page { PageUebersicht = 0, PageProjekt = 1, PageTodos = 2, PageTime = 3, PageFiles = 4 };

    // The window itself: the owner of the commands' actions, menus and questions.
    virtual QWidget* widget() = 0;
    // Adds a widget under the pages, across the whole window.
    virtual void addUnderPages(QWidget* widget) = 0;

    // True until the first showing has started on the database.
    virtual bool startupFlag() const = 0;
    // True once the first showing has loaded the database.
    virtual bool startupDone() const = 0;

    virtual int activePage() const = 0;
    virtual bool projectOpen() const = 0;
    virtual void openProjectOnPage(int page) = 0;
    virtual void goToPage(int page) = 0;
    // "Projekt schließen"
    virtual void BTN_PRClosePRClick() = 0;

    // "Datenbankpfad festlegen"
    virtual void PM_DBPFadClick() = 0;
    virtual QString databaseFolder() const = 0;
    virtual QString databaseFile() const = 0;

protected:
    ~MainFrame() = default;
};

} // namespace velmora
