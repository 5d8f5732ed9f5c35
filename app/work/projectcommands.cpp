#include "projectcommands.h"

#include "dialogs.h"
#include "prdelete.h"
#include "projecteditor.h"
#include "tdm.h"
#include "values.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace velmora {

namespace {

constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// True when path lies strictly inside folder (both cleaned, absolute).
bool strictlyInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix, kPathCase);
}

QString cleanRoot(QString databaseFolder)
{
    databaseFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (databaseFolder.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QDir(databaseFolder).absolutePath());
}

// The folder exists as a folder of its own (not a link to one elsewhere)
// and, with every link on the way resolved, still lies inside the
// database folder: only then may it be removed with all it holds.
bool removableFolder(const QString& databaseFolder, const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir() || info.isSymLink() || info.isJunction())
        return false;
    const QString root = QFileInfo(cleanRoot(databaseFolder)).canonicalFilePath();
    return strictlyInside(info.canonicalFilePath(), root);
}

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

QString ProjectCommands::projectFolder(const QString& databaseFolder, const QString& projectNumber, int recordNumber)
{
    const QString root = cleanRoot(databaseFolder);
    if (root.isEmpty())
        return {};
    QString name = projectNumber.isEmpty() ? QString::number(recordNumber) : projectNumber;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch() || QDir::isAbsolutePath(name))
        return {};
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + name);
    return strictlyInside(full, root) ? full : QString();
}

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
    m_ctx.showprojecte();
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
    const QString folder = projectFolder(databaseFolder, p.value(QStringLiteral("Pojektnummer")).toString(), nr);

    TPRDelete& progress = *m_ctx.progress;
    progress.setProgress(0);
    progress.showCentred();
    auto hideProgress = qScopeGuard([&progress] { progress.hide(); });

    Database& db = dm.ADOConnection1;
    bool folderRemoved = false;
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
        if (!folder.isEmpty() && removableFolder(databaseFolder, folder)) {
            progress.setStatus(QStringLiteral("Lösche Dateien..."));
            QDir(folder).removeRecursively(); // what cannot be removed stays; the records go all the same
            folderRemoved = true;
        }
        progress.setProgress(25);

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
    } catch (const DbError& e) {
        progress.hide();
        if (rowGone) {
            // The list no longer shows a project that is still there.
            try {
                m_ctx.showprojecte();
                p.locate(QStringLiteral("Nr"), nr);
            } catch (const DbError&) {
                // The message below says what matters; the next reload shows the list.
            }
        }
        QString message = QStringLiteral("Das Projekt wurde nicht gelöscht: seine Zeiterfassungen, Aufgaben und "
                                         "Daten sind unverändert.");
        if (folderRemoved)
            message += QStringLiteral(" Der Projektordner „%1“ wurde bereits entfernt.").arg(QDir::toNativeSeparators(folder));
        throw DbError(message + QStringLiteral("\n\n") + e.message(), e.kind());
    }

    progress.setProgress(100);
    repaintPending();
    progress.pause();
}

} // namespace velmora
