#include "work/projectcommands.h"

#include "data/tdm.h"
#include "data/values.h"
#include "files/projectfolder.h"
#include "lists/worklists.h"
#include "ui/dialogs.h"
#include "work/prdelete.h"
#include "work/projecteditor.h"
#include "work/stopwatch.h"

#include <QAction>
#include <QDir>
#include <QScopeGuard>

#include <algorithm>

namespace velmora {

namespace {

QString dateText(const Dataset& ds, const QString& field)
{
    const QVariant v = ds.value(field);
    return v.isValid() ? DateEdit::format(oledate::toDate(v.toDouble())) : QString();
}

} // namespace

QString withoutAccelerators(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                text += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        text += caption[i];
    }
    return text;
}

ProjectCommands::ProjectCommands(ProjectCommandContext context) : m_ctx(std::move(context)) {}

void ProjectCommands::BTN_NewPRClick()
{
    Dataset& p = m_ctx.dm->Projekte;
    TForm3& editor = *m_ctx.editor;
    p.append();
    p.setValue(QStringLiteral("Archiv"), 0); // a new project is active
    editor.Zeitvon->setDate(QDate::currentDate());
    editor.ZeitBis->clear();
    editor.PRErledigt->clear();
    editor.PrerledigtP->setValue(0);
    editor.setWindowTitle(QStringLiteral("Neues Projekt"));
    editor.show();
    editor.PrNummer->setFocus();
    m_ctx.mainWindow->setEnabled(false);
}

void ProjectCommands::BTN_PREditClick()
{
    Dataset& p = m_ctx.dm->Projekte;
    TForm3& editor = *m_ctx.editor;
    p.edit(); // on an empty list this appends a new row
    if (p.state() == Dataset::State::Insert)
        p.setValue(QStringLiteral("Archiv"), 0);
    editor.Zeitvon->setText(dateText(p, QStringLiteral("Von")));
    editor.ZeitBis->setText(dateText(p, QStringLiteral("Bis")));
    editor.PRErledigt->setText(dateText(p, QStringLiteral("Erledigt")));
    editor.PrerledigtP->setValue(std::clamp(p.value(QStringLiteral("ErledigtP")).toInt(), 0, 100));
    editor.setWindowTitle(QStringLiteral("Projekt bearbeiten"));
    editor.show();
    m_ctx.mainWindow->setEnabled(false);
}

void ProjectCommands::Projektarchivieren1Click()
{
    Dataset& p = m_ctx.dm->Projekte;
    if (!p.isOpen() || p.recNo() < 0)
        return;
    const bool archive = withoutAccelerators(m_ctx.archiveAction->text()) == QLatin1String("Projekt archivieren");
    p.edit();
    try {
        p.setValue(QStringLiteral("Archiv"), archive ? 1 : 0);
        p.post();
    } catch (...) {
        p.cancel();
        throw;
    }
    if (m_ctx.lists)
        m_ctx.lists->showprojecte();
}

void ProjectCommands::BTN_PRDelClick()
{
    Tdm& dm = *m_ctx.dm;
    Dataset& p = dm.Projekte;
    if (m_deleting || !p.isOpen() || p.recNo() < 0)
        return;
    if (!Dialogs::instance().confirm(
            m_ctx.mainWindow, QStringLiteral("Projekt löschen?"),
            QStringLiteral("Soll das  Projekt mit all seinen Daten und Dateien wirklich gelöscht werden?")))
        return;

    m_deleting = true;
    auto done = qScopeGuard([this] { m_deleting = false; });
    const int nr = p.value(QStringLiteral("Nr")).toInt();
    const QString n = QString::number(nr);
    const QString databaseFolder = m_ctx.databaseFolder ? m_ctx.databaseFolder() : QString();
    const QString folder = projectfolder::path(databaseFolder, p.value(QStringLiteral("Pojektnummer")).toString(), nr);

    TPRDelete& progress = *m_ctx.progress;
    progress.setProgress(0);
    progress.showCentred();
    auto hideProgress = qScopeGuard([&progress] { progress.hide(); });

    Database& db = dm.ADOConnection1;
    // The folder goes aside first and for good only once the records are
    // gone: a deletion that fails, or a workstation that stops before the
    // commit, leaves the documents with their project.
    QString aside;
    bool removeAfterCommit = false;
    bool committed = false;
    auto putBack = qScopeGuard([&] {
        if (!committed && !aside.isEmpty())
            projectfolder::putBack(aside, folder);
    });
    bool rowGone = false;
    auto run = [&dm](const QString& statement) {
        Dataset& q = dm.SumQuery;
        q.close();
        q.clearSql();
        q.addSql(statement);
        q.execSql();
    };
    try {
        // Time records, tasks and the project go together or not at all.
        // The write lock is taken first, so that a database that cannot be
        // written to stops the deletion before any file is touched.
        Transaction tx(db);

        if (m_ctx.releaseProjectFolder)
            m_ctx.releaseProjectFolder();
        if (!folder.isEmpty() && projectfolder::removable(databaseFolder, folder)) {
            progress.setStatus(QStringLiteral("Lösche Dateien..."));
            aside = projectfolder::moveAside(databaseFolder, folder, nr);
            // A folder that cannot be moved (a file held open) is removed
            // after the commit as far as it can be.
            removeAfterCommit = aside.isEmpty();
        }
        progress.setProgress(25);
        // A stopwatch on the project or one of its tasks ends with a notice for its person.
        stopwatches::endForDeletedProject(db, nr);

        progress.setStatus(QStringLiteral("Lösche Zeiterfassungen..."));
        run(QStringLiteral("delete from PRZeiten where PRID=") + n);
        progress.setProgress(50);

        progress.setStatus(QStringLiteral("Lösche Aufgaben..."));
        run(QStringLiteral("delete from Aufgaben where AProjectnr=") + n);
        progress.setProgress(75);

        progress.setStatus(QStringLiteral("Lösche Projekt..."));
        // Pending events may have reloaded the list meanwhile: delete the
        // row of this project, never whichever row is current now.
        if (!p.isOpen() || p.recNo() < 0 || p.value(QStringLiteral("Nr")).toInt() != nr) {
            if (p.isOpen() && p.locate(QStringLiteral("Nr"), nr)) {
                p.remove();
                rowGone = true;
            } else {
                db.exec(QStringLiteral("delete from Projects where Nr=") + n);
            }
        } else {
            p.remove();
            rowGone = true;
        }
        tx.commit();
        committed = true;
    } catch (const DbError& e) {
        progress.hide();
        putBack.dismiss();
        const bool back = aside.isEmpty() || projectfolder::putBack(aside, folder);
        if (rowGone) {
            // The list no longer shows a project that is still there.
            try {
                if (m_ctx.lists)
                    m_ctx.lists->showprojecte();
                p.locate(QStringLiteral("Nr"), nr);
            } catch (const DbError&) {
                // The message below says what matters; the next reload shows the list.
            }
        }
        QString message = QStringLiteral("Das Projekt wurde nicht gelöscht: seine Zeiterfassungen, Aufgaben und "
                                         "Daten sind unverändert.");
        if (!back)
            message += QStringLiteral(" Der Projektordner „%1“ liegt noch als „%2“ im Datenbankordner; Velmora legt "
                                      "ihn beim nächsten Start zurück.")
                           .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(aside));
        throw DbError(message + QStringLiteral("\n\n") + e.message(), e.kind());
    }

    progress.setProgress(100);
    repaintPending();
    // What cannot be removed stays; the records are gone all the same, and
    // a folder left aside is removed at the next start.
    if (!aside.isEmpty())
        QDir(aside).removeRecursively();
    else if (removeAfterCommit)
        QDir(folder).removeRecursively();
    progress.pause();
}

} // namespace velmora
