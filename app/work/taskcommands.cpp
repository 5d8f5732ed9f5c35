#include "work/taskcommands.h"

#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"
#include "lists/worklists.h"
#include "ui/dialogs.h"
#include "work/stopwatch.h"
#include "work/taskeditor.h"

#include <algorithm>

namespace velmora {

namespace {

bool hasCurrentRow(const Dataset& ds)
{
    return ds.isOpen() && ds.recNo() >= 0;
}

// Deletes the current task; a stopwatch running on it ends in the same
// transaction, with a notice for its person.
void removeTask(Dataset& tasks, Database& db)
{
    if (!hasCurrentRow(tasks))
        return;
    const Dataset::Checkpoint before = tasks.checkpoint();
    try {
        Transaction tx(db);
        stopwatches::endForDeletedTask(db, tasks.value(QStringLiteral("Anr")).toInt());
        tasks.remove();
        tx.commit();
    } catch (...) {
        tasks.restore(before);
        throw;
    }
}

} // namespace

TaskCommands::TaskCommands(TaskCommandContext context) : m_ctx(std::move(context)) {}

bool TaskCommands::hasCurrentProject() const
{
    return hasCurrentRow(m_ctx.dm->Projekte) && !m_ctx.dm->Projekte.isEditing();
}

// The caption from the current project, the focus in the first field, the
// main window disabled until Save or Cancel.
void TaskCommands::showEditor()
{
    TForm5& editor = *m_ctx.editor;
    editor.setWindowTitle(TForm5::captionFor(m_ctx.dm->Projekte.value(QStringLiteral("Bezeichnung")).toString()));
    editor.show();
    editor.ABezeichnung->setFocus();
    m_ctx.mainWindow->setEnabled(false);
}

// The current task's percentage and dates into the editor.
void TaskCommands::fillDates()
{
    const Dataset& a = m_ctx.dm->Aufgaben;
    TForm5& editor = *m_ctx.editor;
    editor.AerledigtP->setValue(std::clamp(a.value(QStringLiteral("AErledigtP")).toInt(), 0, 100));
    editor.AdvProgressBar1->setValue(editor.AerledigtP->value());
    editor.AVon->setStoredValue(a.value(QStringLiteral("AVon")));
    editor.ABis->setStoredValue(a.value(QStringLiteral("ABis")));
    editor.AWV->setStoredValue(a.value(QStringLiteral("AWV")));
    editor.AErledigt->setStoredValue(a.value(QStringLiteral("AErledigt")));
}

void TaskCommands::BTN_AddTodoClick()
{
    Dataset& a = m_ctx.dm->Aufgaben;
    if (!hasCurrentProject() || !a.isOpen() || a.isEditing())
        return;
    TForm5& editor = *m_ctx.editor;
    a.append();
    a.setValue(QStringLiteral("AProjectnr"), m_ctx.dm->Projekte.value(QStringLiteral("Nr")));
    a.setValue(QStringLiteral("AErledigtP"), 0);
    editor.AerledigtP->setValue(0);
    editor.AdvProgressBar1->setValue(0);
    editor.AVon->setDate(QDate::currentDate());
    editor.ABis->clear();
    editor.AWV->clear();
    editor.AErledigt->clear();
    showEditor();
}

void TaskCommands::Aufgabehinzufgen1Click()
{
    if (!hasCurrentProject())
        return;
    Dataset& a = m_ctx.dm->Aufgaben;
    if (!a.isOpen())
        a.open(); // with the statement it last held; the overview does not show its rows
    BTN_AddTodoClick();
}

void TaskCommands::BTN_EditTodoClick()
{
    Dataset& a = m_ctx.dm->Aufgaben;
    // Without a current task there is nothing to edit (edit would start a new row).
    if (!hasCurrentProject() || !hasCurrentRow(a) || a.isEditing())
        return;
    a.edit();
    fillDates();
    showEditor();
}

bool TaskCommands::confirmDelete()
{
    return Dialogs::instance().confirm(m_ctx.mainWindow, QStringLiteral("Aufgabe löschen?"),
                                       QStringLiteral("Soll die ausgewählte Aufgabe wirklich gelöscht werden?"));
}

void TaskCommands::BTN_DelToDoClick()
{
    Dataset& a = m_ctx.dm->Aufgaben;
    if (!hasCurrentRow(a) || a.isEditing())
        return;
    if (!confirmDelete())
        return;
    // Only the task: its time records and the project's total stay as they are.
    removeTask(a, m_ctx.dm->ADOConnection1);
}

void TaskCommands::MenuItem3Click()
{
    Tdm& dm = *m_ctx.dm;
    const Dataset& awv = dm.AWV;
    if (!hasCurrentRow(awv) || dm.Aufgaben.isEditing() || dm.Projekte.isEditing())
        return;
    const QVariant anr = awv.value(QStringLiteral("Anr"));
    const QVariant projectNr = awv.value(QStringLiteral("AProjectnr"));

    // The task's project becomes the current project. An archived one is not
    // among the overview's rows while archived projects are hidden: then the
    // overview lists them, as if its check box had been ticked.
    Dataset& p = dm.Projekte;
    bool found = p.isOpen() && p.locate(QStringLiteral("Nr"), projectNr);
    if (!found && !m_ctx.lists->archivedShown()) {
        m_ctx.lists->showProjects(true);
        found = p.isOpen() && p.locate(QStringLiteral("Nr"), projectNr);
    }
    if (!found) {
        Dialogs::instance().information(m_ctx.mainWindow, QStringLiteral("Aufgabe bearbeiten"),
                                        QStringLiteral("Das Projekt dieser Aufgabe gibt es nicht mehr. Die Liste der "
                                                       "Wiedervorlagen wird neu geladen."));
        m_ctx.lists->UpdateWV();
        return;
    }

    Dataset& a = dm.Aufgaben;
    a.close();
    a.setSql({statements::task(QString::number(anr.toLongLong()))});
    a.open();
    if (a.isEmpty()) {
        // Deleted at another workstation meanwhile; edit would start a new row.
        Dialogs::instance().information(m_ctx.mainWindow, QStringLiteral("Aufgabe bearbeiten"),
                                        QStringLiteral("Diese Aufgabe gibt es nicht mehr. Die Liste der Wiedervorlagen "
                                                       "wird neu geladen."));
        m_ctx.lists->UpdateWV();
        return;
    }
    a.first();
    a.edit();
    fillDates();
    showEditor();
}

void TaskCommands::MenuItem23Click()
{
    Tdm& dm = *m_ctx.dm;
    const Dataset& awv = dm.AWV;
    if (!hasCurrentRow(awv) || dm.Aufgaben.isEditing())
        return;
    const QVariant anr = awv.value(QStringLiteral("Anr"));
    Dataset& a = dm.Aufgaben;
    a.close();
    a.setSql({statements::task(QString::number(anr.toLongLong()))});
    a.open();
    a.first();
    if (!confirmDelete())
        return;
    removeTask(a, dm.ADOConnection1); // nothing to remove when another workstation deleted it meanwhile
    m_ctx.lists->UpdateWV();
}

} // namespace velmora
