/*
 * Adds, edits and deletes the current project's time records, using one shared editor window.
 * Adding and editing show the editor first and then change the state of Time, because the editor
 * follows that dataset's signals only while it is visible. If the change of state fails, the
 * editor's own cancel handler cleans up. Deleting bypasses the editor and leaves the record and
 * its totals to EffortTotals.
 */
#include "work/timecommands.h"

#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"
#include "lists/worklists.h"
#include "ui/dialogs.h"
#include "work/efforttotals.h"
#include "work/timeeditor.h"

namespace velmora {

namespace {

QString dateText(const Dataset& ds, const QString& field)
{
    const QVariant v = ds.value(field);
    return v.isValid() ? DateEdit::format(oledate::toDate(v.toDouble())) : QString();
}

// A missing time reads as midnight, matching the editor, which stores midnight as null.
QTime timeOf(const Dataset& ds, const QString& field)
{
    const QVariant v = ds.value(field);
    return v.isValid() ? oledate::toTime(v.toDouble()) : QTime(0, 0);
}

} // namespace

TimeCommands::TimeCommands(TimeCommandContext context) : m_ctx(std::move(context)) {}

QString TimeCommands::editorCaption(const QString& projectName)
{
    QString name = projectName;
    // The name Bau 'Nord' appears in the caption as 'Bau ''Nord'''.
    name.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Zeiterfassung zu Projekt: '") + name + QLatin1Char('\'');
}

bool TimeCommands::haveProject() const
{
    const Dataset& p = m_ctx.dm->Projekte;
    return p.isOpen() && p.recNo() >= 0 && !p.isEditing();
}

QString TimeCommands::projectNumber() const
{
    return QString::number(m_ctx.dm->Projekte.value(QStringLiteral("Nr")).toInt());
}

void TimeCommands::showEditor()
{
    TForm6& editor = *m_ctx.editor;
    editor.show();
    editor.setWindowTitle(editorCaption(m_ctx.dm->Projekte.value(QStringLiteral("Bezeichnung")).toString()));
    // From here on the main window is blocked until the editor gives it back, so a caller that
    // fails has to go through the editor's cancel handler.
    m_ctx.mainWindow->setEnabled(false);
}

void TimeCommands::BTN_AddTimeClick()
{
    // Without a project a record would belong to none.
    if (!haveProject() || m_ctx.editor->isVisible())
        return;
    Tdm& dm = *m_ctx.dm;
    TForm6& editor = *m_ctx.editor;
    const QString nr = projectNumber();

    // The task box offers the project's open tasks.
    Dataset& tasks = dm.Aufgaben;
    // Reloaded before the editor is shown, since its FormShow fills the task box from the rows
    // Aufgaben holds at that moment.
    tasks.close();
    tasks.setSql({statements::openTasksOfProject(nr)});
    tasks.open();
    tasks.first();

    // A number left over from an earlier removed link would otherwise join the tasks whose totals
    // are updated when this record is saved without a task.
    editor.clearRememberedTask();
    Dataset& t = dm.Time;
    if (!t.isOpen()) {
        // The task page closes nothing, but closing a project closes Time.
        t.setSql({statements::recordsOfProject(nr)});
        t.open();
    }
    showEditor();
    try {
        t.append();
        t.setValue(QStringLiteral("PRID"), nr.toInt());
    } catch (...) {
        t.cancel();
        editor.AdvGlowButton1Click();
        throw;
    }
    const QString today = DateEdit::format(QDate::currentDate());
    // setPeriod marks these inputs as already computed, so saving with the period fields untouched
    // computes no effort.
    editor.setPeriod(today, QTime(0, 0), today, QTime(0, 0));
    editor.showEffort(QStringLiteral("00:00"));
    editor.DBLUEdit1->setFocus();
}

void TimeCommands::Zeiterfassunghinzufgen1Click()
{
    if (!haveProject() || m_ctx.editor->isVisible())
        return;
    // The guard above repeats the one in BTN_AddTimeClick so that the lists are not reloaded when
    // adding would be refused.
    m_ctx.lists->loadProjectLists();
    BTN_AddTimeClick();
}

void TimeCommands::Zeiterfassunghinzufgen2Click()
{
    if (!haveProject() || m_ctx.editor->isVisible())
        return;
    const Dataset& tasks = m_ctx.dm->Aufgaben;
    // Read before BTN_AddTimeClick, which reloads Aufgaben and moves to its first row, losing the
    // selection.
    const QVariant task = tasks.isOpen() && tasks.recNo() >= 0 ? tasks.value(QStringLiteral("Anr")) : QVariant();
    BTN_AddTimeClick();
    Dataset& t = m_ctx.dm->Time;
    // The insert state shows that a record was really appended, as the add command can return
    // without doing so.
    if (task.isValid() && t.state() == Dataset::State::Insert)
        t.setValue(QStringLiteral("AID"), task);
}

void TimeCommands::BTN_EditTimeClick()
{
    Dataset& t = m_ctx.dm->Time;
    // An empty list has no record to edit.
    if (!haveProject() || !t.isOpen() || t.recNo() < 0 || m_ctx.editor->isVisible())
        return;
    TForm6& editor = *m_ctx.editor;
    showEditor();
    try {
        t.edit();
    } catch (...) {
        editor.AdvGlowButton1Click();
        throw;
    }
    editor.DBLUEdit1->setFocus();
    // The flag makes the DatumVonExit call at the end take its loading branch, which clears the
    // flag and keeps the stored Aufwand. Without it, a stored effort of 0.5 days on a period from
    // 08:00 to 10:00 would be overwritten with two hours. That call therefore has to stay last,
    // after the period is filled in.
    editor.setLoading(true);
    editor.setPeriod(dateText(t, QStringLiteral("VonDatum")), timeOf(t, QStringLiteral("VonUhrzeit")),
                     dateText(t, QStringLiteral("BisDatum")), timeOf(t, QStringLiteral("BisUhrzeit")));
    const QVariant effort = t.value(QStringLiteral("Aufwand"));
    editor.showEffort(TForm6::effortText(effort));
    editor.DatumVonExit();
}

void TimeCommands::BTN_DelTimeClick()
{
    Tdm& dm = *m_ctx.dm;
    Dataset& t = dm.Time;
    if (!t.isOpen() || t.recNo() < 0 || t.isEditing())
        return;
    if (!Dialogs::instance().confirm(m_ctx.mainWindow, QStringLiteral("Zeiterfassung löschen?"),
                                     QStringLiteral("Soll die ausgewählte Zeiterfassung wirklich gelöscht werden?")))
        return;
    // Both numbers are read while the record is still the current row. A record without PRID
    // counts towards the current project, or 0 if there is none.
    const QVariant aid = t.value(QStringLiteral("AID"));
    const QVariant prid = t.value(QStringLiteral("PRID"));
    const Dataset& p = dm.Projekte;
    const int project =
        prid.isValid() ? prid.toInt() : (p.isOpen() && p.recNo() >= 0 ? p.value(QStringLiteral("Nr")).toInt() : 0);
    // The record and both totals go together, or the record stays.
    try {
        EffortTotals(dm, aid.isValid() ? QList<int>{aid.toInt()} : QList<int>{}, project).remove();
    } catch (const DbError& e) {
        // An error of kind Full passes unchanged; the others gain the sentence that nothing was
        // deleted and keep their kind.
        if (e.kind() == DbError::Kind::Full)
            throw;
        throw DbError(e.message() + QStringLiteral("\n\nDie Zeiterfassung wurde nicht gelöscht."), e.kind());
    }
    // The task list shows the task's new total.
    if (aid.isValid() && m_ctx.lists)
        m_ctx.lists->showaufgabenForProject();
}

} // namespace velmora
