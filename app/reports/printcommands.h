#pragma once

#include "data/tdm.h"
#include "reports/reportconnection.h"
#include "reports/reportengine.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class WorkLists;

// What the print commands need of the main window.
struct PrintCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    // True while the overview page is the active page.
    std::function<bool()> overviewActive;
    // The lists; the task list of the project selected in the overview is
    // loaded before the overview prints it.
    WorkLists* lists = nullptr;
    // The texts of the read-only description fields of the project, task
    // and time pages, as shown.
    std::function<QString()> projectDescription;
    std::function<QString()> taskDescription;
    std::function<QString()> timeDescription;
};

// The print commands: each prepares the datasets and the parameters and
// runs one named report of the report project beside the program.
class PrintCommands {
public:
    explicit PrintCommands(PrintCommandContext context);
    ~PrintCommands();

    ReportProject& project() { return *m_project; }

    void printProjectList();  // "PRListe"
    void printProject();      // "PRDetails"
    void printTaskList();     // "Aufgabenliste"
    void printTask();         // "ADetails", task page
    void printFollowUpTask(); // "ADetails", follow-up list
    void printTimeList();     // "Zeitliste"
    void printTimeRecord();   // "Zeitnahme"
    void printFollowUpList(); // "Wiedervorlagen"

private:
    QString projectName() const;
    // The period of the time sheet, asked with the last one shown; false when cancelled.
    bool askPeriod(QDate& from, QDate& to);
    static QString periodText(const QDate& from, const QDate& to);
    bool tasksPresent();

    PrintCommandContext m_context;
    std::unique_ptr<ReportConnection> RVProjekte;
    std::unique_ptr<ReportConnection> RVAufgaben;
    std::unique_ptr<ReportConnection> RVTime;
    std::unique_ptr<ReportConnection> RVAWS;
    std::unique_ptr<ReportProject> m_project;
};

} // namespace velmora
