/*
 * Runs one backup from the first question to the closing message. The choices come first: a server
 * database is turned away, then the target is proposed, completed and compared with the database
 * itself and with existing files. backupDatabase then copies and checks on the calling thread,
 * calling back into a lambda that moves the progress window, lets events through and reports a
 * cancel. Only success returns a name and remembers the folder; every other path returns an empty
 * string.
 */
#include "admin/backupcommand.h"

#include "data/backup.h"
#include "data/dberror.h"
#include "data/serverconfig.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("Datensicherung");
const QString kFolderKey = QStringLiteral("Datensicherung/Ordner");
const QString kFilter = QStringLiteral("Velmora-Datenbank (*.mdb);;Alle Dateien (*)");

} // namespace

QString runBackup(QWidget* owner, const QString& databaseFile)
{
    Dialogs& dialogs = Dialogs::instance();
    const QString databaseFolder = QFileInfo(databaseFile).absolutePath();
    if (ServerConfig::presentIn(databaseFolder)) {
        QString where = QStringLiteral("auf dem Datenbankserver");
        try {
            where = ServerConfig::readFile(ServerConfig::filePathIn(databaseFolder)).displayName();
        } catch (const DbError&) {
            // The name is only for the message.
        }
        dialogs.information(owner, kTitle,
                            QStringLiteral("Die Datenbank %1 wird mit den Mitteln des Servers gesichert (etwa mit "
                                           "pg_dump oder der Sicherung des Servers), während alle weiterarbeiten; "
                                           "Velmora legt davon keine eigene Kopie an.\n\nBitte wenden Sie sich dafür "
                                           "an Ihren Administrator.")
                                .arg(where));
        return {};
    }
    QSettings settings(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    // Without fallbacks only this user's own entry counts, not an organisation-wide or system-wide
    // one.
    settings.setFallbacksEnabled(false);
    QString folder = settings.value(kFolderKey).toString();
    // The remembered folder may be gone by now, for instance on a drive that is no longer
    // connected.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(
        QStringLiteral("VelmoraData Sicherung %1.mdb").arg(QDate::currentDate().toString(Qt::ISODate)));
    QString path = dialogs.saveFileName(owner, QStringLiteral("Datensicherung speichern unter"), proposed, kFilter);
    if (path.isEmpty())
        return {};
    // "Kopie" becomes "Kopie.mdb", while "Kopie.alt" keeps its ending. The name can thus differ
    // from the one the dialog returned, so the checks below work on the completed path.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mdb");
    const QFileInfo target(path);
    // Canonical paths see through links to the same file. They are empty for a missing file, hence
    // exists() first.
    if (target.exists() && target.canonicalFilePath() == QFileInfo(databaseFile).canonicalFilePath()) {
        dialogs.error(owner, kTitle,
                      QStringLiteral("Die Sicherung kann nicht die Datenbank selbst sein. Bitte wählen Sie einen "
                                     "anderen Dateinamen."));
        return {};
    }
    // A folder skips this question, because backupDatabase refuses it with a message of its own.
    if (target.exists() && !target.isDir() &&
        !dialogs.confirm(owner, kTitle,
                         QStringLiteral("Die Datei „%1“ gibt es schon.\nSoll sie durch die neue Sicherung ersetzt "
                                        "werden?")
                             .arg(QDir::toNativeSeparators(path))))
        return {};

    // The copy runs here, on the one thread; the progress window appears
    // when it takes longer than a moment and offers to cancel.
    QProgressDialog progress(QStringLiteral("Die Datenbank wird gesichert …"), QStringLiteral("Abbrechen"), 0, 1000,
                             owner);
    progress.setObjectName(QStringLiteral("BackupProgress"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // The window has to stay after the bar is full, since the check of the copy still follows.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QElapsedTimer running;
    running.start();
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const auto step = [&progress, &running, &sinceEvents](qint64 done, qint64 total) {
        // A range of 0 to 0 turns the bar into a busy indicator. The test of maximum() makes the
        // switch happen once.
        if (done >= total && progress.maximum() > 0) {
            progress.setLabelText(QStringLiteral("Die Sicherung wird geprüft …"));
            progress.setRange(0, 0);
        }
        // 512 of 2048 pages give 250 of 1000.
        if (progress.maximum() > 0)
            progress.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        // The window appears after a moment and answers (and "Abbrechen"
        // works) in every phase: also while the copy is checked or waits
        // for a lock, when the value stands still and the progress window
        // would neither show itself nor let events through. It is
        // window-modal, so nothing else of the program can be started.
        if (!progress.isVisible() && running.elapsed() >= progress.minimumDuration())
            progress.show();
        // Handling events at most every 20 ms keeps frequent calls from slowing the copy.
        if (sinceEvents.elapsed() >= 20) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        // False makes backupDatabase throw CopyCancelled, which is caught below ahead of its base
        // class DbError.
        return !progress.wasCanceled();
    };
    try {
        // If the file appeared only after the question above, replace is false and backupDatabase
        // refuses to overwrite it.
        backupDatabase(databaseFile, path, target.exists(), step);
    } catch (const CopyCancelled& cancelled) {
        progress.close();
        dialogs.information(owner, kTitle, cancelled.message());
        return {};
    } catch (const DbError& error) {
        progress.close();
        dialogs.error(owner, kTitle, error.message());
        return {};
    }
    progress.close();
    // Stored only after success, so a cancelled or failed backup leaves the earlier proposal in
    // place.
    settings.setValue(kFolderKey, target.absolutePath());
    dialogs.information(
        owner, kTitle,
        QStringLiteral("Die Datenbank wurde nach „%1“ gesichert und geprüft.").arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace velmora
