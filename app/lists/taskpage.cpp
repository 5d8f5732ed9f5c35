/*
 * Defines the task page and the time page as two setups of the same list-and-remarks layout,
 * differing in dataset, names and filter. Entering a page makes WorkLists set a new statement for
 * the current project, while refresh repeats the present statement with its order. A refresh is
 * skipped while the page's dataset is being edited.
 */
#include "lists/taskpage.h"

#include "data/tdm.h"
#include "lists/datagrid.h"
#include "ui/errorreport.h"

#include <QCheckBox>

namespace velmora {

TaskPage::TaskPage(WorkLists& lists, QWidget* parent)
    : RemarksListPage(lists, WorkLists::List::Tasks, lists.dm().Aufgaben,
                      {QStringLiteral("Aufgabenliste"), QStringLiteral("PN_Todos"), QStringLiteral("ToDoGrid"),
                       QStringLiteral("PN_ToDoBem"), QStringLiteral("ToDoBemerkungen"), QStringLiteral("ABeschreibung"),
                       QStringLiteral("erledigte Aufgaben anzeigen"), QStringLiteral("CB_ErledigteTodos")},
                      parent)
{
    // Finished tasks are struck out.
    m_grid->gridModel().setStrikeOutField(QStringLiteral("AErledigt"));
    // m_filter exists here because a filter caption was passed above; TimePage passes an empty one
    // and gets no check box.
    connect(m_filter, &QCheckBox::clicked, this, guard([this](bool checked) { m_lists.showProjectTasks(checked); }));
}

void TaskPage::enter()
{
    // Starts from the open tasks in their natural order: a sort chosen earlier by a header click
    // is cleared.
    m_lists.showOpenTasks();
    m_grid->setFocus();
}

void TaskPage::refresh()
{
    if (!m_lists.dm().Aufgaben.isEditing()) // the task editor holds a pending row
        m_lists.showaufgaben();
}

TimePage::TimePage(WorkLists& lists, QWidget* parent)
    : RemarksListPage(lists, WorkLists::List::Times, lists.dm().Time,
                      {QStringLiteral("Zeitnahmen"), QStringLiteral("PN_Time"), QStringLiteral("TimeGrid"),
                       QStringLiteral("PN_TimeBem"), QStringLiteral("TimeBemerkungen"), QStringLiteral("Beschreibung"),
                       QString(), QString()},
                      parent)
{
}

void TimePage::enter()
{
    // Also reopens the Aufgaben dataset with the project's open tasks, so the task list's rows
    // change along with the time records.
    m_lists.openProjectTimes();
    m_grid->setFocus();
}

void TimePage::refresh()
{
    if (!m_lists.dm().Time.isEditing()) // the time-record editor holds a pending row
        m_lists.showtimes();
}

} // namespace velmora
