/*
 * Copies files and folders into a bounded folder and moves items to the trash, asking and
 * reporting through dialogs. DoFileWork() is the entry and picks one of the two paths. A copy is
 * first planned in full as a list of steps, so a refused source or target stops it before anything
 * is written. The steps then run in order, each file by way of a temporary neighbour, while
 * advance() counts the work, shows the progress window after a delay and keeps events flowing.
 * Cancelling is a flag in that window, looked at between pieces and steps.
 */
#include "files/filework.h"

#include "files/filelistmodel.h"
#include "files/fileops.h"
#include "files/projectfolder.h"
#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The cancel flag is looked at after each piece, so this size also bounds how much is still
// written once the user has cancelled.
constexpr qint64 kChunk = 1 << 20;
// Every file counts this much besides its bytes, so that many small
// files move the bar as a few large ones do.
constexpr qint64 kPerFile = 16 * 1024;
// Pending events are looked at this often while a copy runs.
constexpr qint64 kEventsEveryMs = 40;

// Shared by all FileWork objects: a changed delay holds for later copies too, until it is set
// again.
int g_progressDelayMs = 500;
// Empty means that defaultTrash() is used.
std::function<bool(const QString&)> g_trash;
std::function<void(const QString&, qint64)> g_chunkObserver;
// A QPointer, so runningProgress() turns null by itself once the window is deleted.
QPointer<CopyProgress> g_running;

bool defaultTrash(const QString& path)
{
    // The desktop keeps its trash in the user's data folder; where that
    // folder is missing the trash could not be set up at all.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(path);
}

// The file device's reason for a failure, in German.
QString deviceReason(const QFileDevice& file)
{
    // The texts carry no full stop, because copyFile() sets them into a sentence that ends with
    // one.
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("Zugriff verweigert (keine Berechtigung)");
    case QFileDevice::ResourceError:
        return QStringLiteral("Auf dem Laufwerk ist nicht genug Platz");
    case QFileDevice::ReadError:
        return QStringLiteral("Lesefehler");
    case QFileDevice::WriteError:
        return QStringLiteral("Schreibfehler (ist das Laufwerk voll?)");
    case QFileDevice::OpenError:
        // An open error alone does not tell a missing file from one that refuses to open, so the
        // name is looked up again.
        return QFileInfo::exists(file.fileName()) ? QStringLiteral("Die Datei lässt sich nicht öffnen")
                                                  : QStringLiteral("Die Datei ist nicht (mehr) vorhanden");
    default:
        return QStringLiteral("Fehler des Dateisystems");
    }
}

QString describe(const QFileInfo& info)
{
    // isDir() follows links, so a link to a folder also gets no size and date in the replace
    // question.
    if (info.isDir())
        return QString();
    return QStringLiteral("%1, geändert am %2")
        .arg(FileListModel::sizeText(info.size()),
             QLocale().toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm")));
}

} // namespace

// ---------------------------------------------------------------- progress window

CopyProgress::CopyProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CopyProgress"));
    setWindowTitle(QStringLiteral("Kopieren"));
    // Must be set before show(); on a visible window a change of modality has no effect.
    setWindowModality(Qt::WindowModal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(360);
    Label1->setMaximumWidth(360);
    v->addWidget(Label1);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // The bar counts in thousandths: advance() sets it to m_done * 1000 / m_total, so both places
    // must agree on the 1000.
    Progress->setRange(0, 1000);
    Progress->setTextVisible(false);
    v->addWidget(Progress);
    auto* h = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    h->addWidget(Label2, 1);
    BTN_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    BTN_Abbrechen->setObjectName(QStringLiteral("BTN_Abbrechen"));
    connect(BTN_Abbrechen, &QPushButton::clicked, this, &CopyProgress::reject);
    h->addWidget(BTN_Abbrechen);
    v->addLayout(h);
    // The window takes the size its layout asks for. With Label1 held at 360 wide, long and short
    // file names leave the width alone.
    v->setSizeConstraint(QLayout::SetFixedSize);
}

// Button, Escape and the close box all end up here. QDialog::reject() is deliberately not called:
// the window stays visible and keeps blocking its owner until copy() has really stopped and hides
// it. Until then only the flag is set, which copyFile() reads after each piece and copy() after
// each step.
void CopyProgress::reject()
{
    m_cancelled = true;
    BTN_Abbrechen->setEnabled(false);
    Label2->setText(QStringLiteral("Wird abgebrochen …"));
}

// ---------------------------------------------------------------- file work

struct FileWork::Step {
    // File copies contents, Folder makes one directory, Link makes a new link with the same
    // destination text.
    enum Kind { File, Folder, Link } kind;
    QString source;
    QString target;
    // The size seen while planning. It feeds the total of the progress bar, and copyFile()
    // compares it with what it has read. Zero for folders and links.
    qint64 size = 0;
};

FileWork::FileWork(QWidget* owner, const QString& boundary) : m_owner(owner), m_boundary(boundary) {}

void FileWork::setProgressDelay(int milliseconds)
{
    g_progressDelayMs = milliseconds;
}

void FileWork::setTrash(std::function<bool(const QString&)> trash)
{
    g_trash = std::move(trash);
}

void FileWork::setChunkObserver(std::function<void(const QString&, qint64)> observer)
{
    g_chunkObserver = std::move(observer);
}

CopyProgress* FileWork::runningProgress()
{
    return g_running.data();
}

void FileWork::fail(const QString& message)
{
    // The progress window blocks its owner, so while it is visible a message has to belong to it
    // to be reachable.
    Dialogs::instance().error(m_progress && m_progress->isVisible() ? static_cast<QWidget*>(m_progress) : m_owner,
                              QStringLiteral("Velmora"), message);
}

// Checks one source and target pair and appends its steps, a folder before its contents. It writes
// nothing to disk; on false the user has been told and copy() gives up the whole job, including
// pairs planned earlier.
bool FileWork::plan(const QString& source, const QString& target, QList<Step>& steps)
{
    const QFileInfo from(source);
    if (!from.exists()) {
        fail(QStringLiteral("„%1“ kann nicht kopiert werden: Die Datei ist nicht (mehr) vorhanden.")
                 .arg(fileops::shown(source)));
        return false;
    }
    if (!projectfolder::staysInside(target, m_boundary)) {
        fail(QStringLiteral("„%1“ kann nicht kopiert werden: Das Ziel „%2“ liegt außerhalb des Projektordners.")
                 .arg(fileops::shown(source), fileops::shown(target)));
        return false;
    }
    const QString canonicalSource = from.canonicalFilePath();
    const QString cleanTarget = projectfolder::clean(target);
    // A target that does not exist yet has no canonical path, so its parent is resolved and the
    // name put back on. With /p/link leading to /p/docs, a new /p/link/a.txt becomes /p/docs/a.txt
    // and can be compared with the source.
    const QString resolvedTarget = QFileInfo(cleanTarget).exists()
                                       ? QFileInfo(cleanTarget).canonicalFilePath()
                                       : QFileInfo(QFileInfo(cleanTarget).absolutePath()).canonicalFilePath() +
                                             QLatin1Char('/') + QFileInfo(cleanTarget).fileName();
    const Qt::CaseSensitivity cs = projectfolder::pathCase();
    if (resolvedTarget.compare(canonicalSource, cs) == 0) {
        fail(QStringLiteral("„%1“ kann nicht kopiert werden: Quelle und Ziel sind dieselbe Datei.")
                 .arg(fileops::shown(source)));
        return false;
    }
    // isDir() and size() follow links, so a link named directly as a source is copied as the file
    // or folder it leads to. Only links found below a folder become Link steps.
    if (!from.isDir()) {
        steps.push_back({Step::File, source, cleanTarget, from.size()});
        return true;
    }
    // Copying /p/docs to /p/docs/docs is caught here. The resolved paths are compared, so a detour
    // through a link is caught as well.
    if (projectfolder::strictlyInside(resolvedTarget, canonicalSource)) {
        fail(QStringLiteral("Der Ordner „%1“ kann nicht in sich selbst oder in einen seiner Unterordner kopiert "
                            "werden.")
                 .arg(fileops::shown(source)));
        return false;
    }
    steps.push_back({Step::Folder, canonicalSource, cleanTarget, 0});
    // Without FollowSymlinks the iterator lists a linked folder but does not enter it. Hidden and
    // System bring in hidden entries and links whose destination is missing, which would otherwise
    // be absent from the copy.
    QDirIterator it(canonicalSource, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        // The iterator's paths begin with canonicalSource, so cutting off its length leaves the
        // part below it with its slash: /a/docs/x/b.txt under /a/docs gives /x/b.txt, and with the
        // target /p/docs the result is /p/docs/x/b.txt.
        const QString to = cleanTarget + it.filePath().mid(canonicalSource.size());
        // Asked before isDir(), which is also true for a link to a folder.
        if (item.isSymLink())
            steps.push_back({Step::Link, it.filePath(), to, 0});
        else if (item.isDir())
            steps.push_back({Step::Folder, it.filePath(), to, 0});
        else
            steps.push_back({Step::File, it.filePath(), to, item.size()});
    }
    return true;
}

// Adds finished work to the count and, at most once per kEventsEveryMs, repaints and handles
// events. The user's cancel click arrives in here, so callers look at cancelled() after it
// returns.
void FileWork::advance(qint64 bytes, const QString& name)
{
    m_done += bytes;
    const qint64 now = m_clock.elapsed();
    if (!m_progress && now >= g_progressDelayMs) {
        m_progress = new CopyProgress(m_owner);
        m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
        g_running = m_progress;
        m_progress->show();
        // Lets the check below pass at once, so a new window is filled in without waiting. Even
        // with a delay of 0 and now at 0, 0 - (-40) is 40 and not below the limit.
        m_lastEvents = -kEventsEveryMs;
    }
    if (now - m_lastEvents < kEventsEveryMs)
        return;
    m_lastEvents = now;
    if (m_progress) {
        const QString elided = m_progress->Label1->fontMetrics().elidedText(
            QStringLiteral("„%1“ wird kopiert …").arg(name), Qt::ElideMiddle, m_progress->Label1->maximumWidth());
        m_progress->Label1->setText(elided);
        // After a cancel the label keeps the notice that reject() has put there.
        if (!m_progress->cancelled())
            m_progress->Label2->setText(QStringLiteral("%1 von %2 Dateien")
                                            .arg(QLocale().toString(m_filesDone), QLocale().toString(m_fileCount)));
        // For a single file of 1 MiB the total is 1048576 + 16384 = 1064960: its one piece moves
        // the bar to 984, and the per-file share added at the end brings it to 1000.
        m_progress->Progress->setValue(m_total > 0 ? static_cast<int>(m_done * 1000 / m_total) : 0);
        // The window blocks the main window, so it alone takes clicks and keys.
        QCoreApplication::processEvents();
    } else {
        // Without a blocking window, a click handled here could start another action in the middle
        // of the copy. Input is left waiting in the queue instead.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// True means the target may be replaced. On No or Cancel it returns false and sets `outcome` to
// what run() is to report. `replaceAll` belongs to copy(), so "yes to all" lasts for the rest of
// that one call.
bool FileWork::askReplace(const QString& target, const QString& source, bool& replaceAll, Outcome& outcome)
{
    if (replaceAll)
        return true;
    const QFileInfo old(target);
    const QFileInfo now(source);
    const QString text =
        QStringLiteral("Im Ordner „%1“ gibt es schon eine Datei namens „%2“.\n\n"
                       "Vorhandene Datei: %3\nNeue Datei: %4\n\nSoll die vorhandene Datei ersetzt werden?")
            .arg(fileops::shown(old.absolutePath()), old.fileName(), describe(old), describe(now));
    QWidget* owner = m_progress && m_progress->isVisible() ? static_cast<QWidget*>(m_progress) : m_owner;
    switch (Dialogs::instance().ask(owner, QStringLiteral("Datei ersetzen"), text, Dialogs::Icon::Question,
                                    Dialogs::Buttons::YesAllNoCancel)) {
    case Dialogs::Answer::YesToAll:
        replaceAll = true;
        return true;
    case Dialogs::Answer::Yes:
    case Dialogs::Answer::Ok:
        return true;
    case Dialogs::Answer::No:
        outcome = Outcome::Skipped;
        return false;
    case Dialogs::Answer::Cancel:
        outcome = Outcome::Cancelled;
        return false;
    }
    return false;
}

FileWork::Outcome FileWork::copyFile(const Step& step)
{
    const QString name = QFileInfo(step.source).fileName();
    auto failed = [&](const QString& why) {
        fail(QStringLiteral("„%1“ konnte nicht nach „%2“ kopiert werden: %3.")
                 .arg(fileops::shown(step.source), fileops::shown(QFileInfo(step.target).absolutePath()), why));
        return Outcome::Failed;
    };
    QFile in(step.source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(deviceReason(in));
    const QFileInfo from(step.source);
    // The copy is written beside its target under a name of its own and
    // takes the target's name only when it is complete: a copy that fails
    // leaves no partial file, and the file it was to replace stays as it was.
    QTemporaryFile out(QFileInfo(step.target).absolutePath() + QStringLiteral("/.velmora-XXXXXX.teil"));
    if (!out.open())
        return failed(deviceReason(out));
    QByteArray buffer;
    qint64 written = 0;
    for (;;) {
        buffer = in.read(kChunk);
        // An empty buffer means either the end of the file or a read error; only error() tells
        // them apart.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return failed(deviceReason(in));
            break;
        }
        // Flushing each piece brings a full drive to light here and not pieces later.
        if (out.write(buffer) != buffer.size() || !out.flush())
            return failed(deviceReason(out));
        written += buffer.size();
        if (g_chunkObserver)
            g_chunkObserver(step.source, written);
        advance(buffer.size(), name);
        if (m_progress && m_progress->cancelled())
            return Outcome::Cancelled;
    }
    // Both comparisons are needed: the first finds a source that changed between planning and
    // reading, the second one that changed after the last read. Planned with 3000 bytes but read
    // as 3500, the copy fails even if the source now has 3500.
    if (written != step.size || QFileInfo(step.source).size() != written)
        return failed(QStringLiteral("Die Quelldatei hat sich während des Kopierens verändert oder ist "
                                     "verschwunden"));
    // The owner keeps read and write access, so the copy of a read-only file can be changed.
    out.setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // Has to come after the last write, which would set a new time, and before close(), as
    // setFileTime() needs an open file.
    out.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    out.close();
    if (out.error() != QFileDevice::NoError)
        return failed(deviceReason(out));
    std::error_code error;
    // Replaces an existing file in one step. If the target is a link, the link itself is replaced
    // and the file it leads to is untouched.
    std::filesystem::rename(fileops::native(out.fileName()), fileops::native(step.target), error);
    if (error)
        return failed(fileops::reason(error));
    // The temporary name is gone after the rename, so the destructor has nothing left to delete.
    out.setAutoRemove(false);
    return Outcome::Done;
}

// Remembers the answer by parent folder: 500 files going into the same folder need one lookup in
// the file system, not 500.
bool FileWork::holderInside(const QString& path)
{
    const QString holder = QFileInfo(path).absolutePath();
    const auto known = m_holders.constFind(holder);
    if (known != m_holders.cend())
        return known.value();
    const bool inside = projectfolder::entryInside(path, m_boundary);
    m_holders.insert(holder, inside);
    return inside;
}

FileWork::Outcome FileWork::run(const Step& step, bool& replaceAll)
{
    // The folder that takes the item must lie inside; the item itself is
    // replaced, never followed, when it is a link.
    if (!holderInside(step.target)) {
        fail(QStringLiteral("„%1“ kann nicht kopiert werden: Das Ziel „%2“ liegt außerhalb des Projektordners.")
                 .arg(fileops::shown(step.source), fileops::shown(step.target)));
        return Outcome::Failed;
    }
    const QFileInfo there(step.target);
    // exists() follows links and is false for one whose destination is missing, yet such a link
    // still occupies the name.
    const bool taken = there.exists() || there.isSymLink();
    std::error_code error;
    switch (step.kind) {
    case Step::Folder:
        // An existing real folder is merged into without a question; questions come for the single
        // files in it. A link to a folder is not accepted, since the contents would land where it
        // leads.
        if (there.isDir() && !there.isSymLink())
            return Outcome::Done;
        // create_directory() makes one level, so the parent's step must have run before.
        if (!taken && std::filesystem::create_directory(fileops::native(step.target), error))
            return Outcome::Done;
        fail(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2.")
                 .arg(fileops::shown(step.target),
                      taken ? QStringLiteral("Dort gibt es schon eine Datei dieses Namens") : fileops::reason(error)));
        return Outcome::Failed;
    case Step::Link:
    case Step::File: {
        // A folder is never replaced by a file or a link, not even after "yes to all".
        if (there.isDir() && !there.isSymLink()) {
            fail(QStringLiteral("„%1“ kann nicht kopiert werden: Im Ziel gibt es einen Ordner namens „%2“.")
                     .arg(fileops::shown(step.source), there.fileName()));
            return Outcome::Failed;
        }
        Outcome refused = Outcome::Done;
        if (taken && !askReplace(step.target, step.source, replaceAll, refused))
            return refused;
        if (step.kind == Step::File)
            return copyFile(step);
        // A link is copied as the link it is: what it points to stays where it is.
        const auto pointsTo = std::filesystem::read_symlink(fileops::native(step.source), error);
        // create_symlink() fails on a name in use, so the old item has to go first. The source
        // link has been read by then: if that failed, the old item stays.
        if (!error && taken)
            std::filesystem::remove(fileops::native(step.target), error);
        if (!error)
            std::filesystem::create_symlink(pointsTo, fileops::native(step.target), error);
        if (error) {
            fail(QStringLiteral("Die Verknüpfung „%1“ konnte nicht kopiert werden: %2.")
                     .arg(fileops::shown(step.source), fileops::reason(error)));
            return Outcome::Failed;
        }
        return Outcome::Done;
    }
    }
    return Outcome::Failed;
}

int FileWork::copy(const QStringList& sources, const QStringList& targets)
{
    QList<Step> steps;
    // Sources and targets are paired by index, and an entry without a partner is left out.
    for (qsizetype i = 0; i < sources.size() && i < targets.size(); ++i) {
        if (!plan(sources[i], targets[i], steps))
            return FileWorkFailed;
    }
    m_total = 0;
    m_fileCount = 0;
    for (const Step& s : steps) {
        // Folders and links count kPerFile too. A folder with three files of 100 bytes makes 4 *
        // 16384 + 300 = 65836 for the bar, but 3 in the file count.
        m_total += s.size + kPerFile;
        if (s.kind != Step::Folder)
            ++m_fileCount;
    }
    // Started after planning, so that time does not count towards the delay. Time spent in a
    // replace question does, so the window may appear right after the answer.
    m_clock.start();
    m_lastEvents = 0;
    bool replaceAll = false;
    int result = FileWorkDone;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const Outcome outcome = run(step, replaceAll);
        // The first failure ends the job; what earlier steps have copied stays.
        if (outcome == Outcome::Failed) {
            result = FileWorkFailed;
            break;
        }
        if (outcome == Outcome::Cancelled || (m_progress && m_progress->cancelled())) {
            result = FileWorkCancelled;
            break;
        }
        if (step.kind != Step::Folder)
            ++m_filesDone;
        // copyFile() has already counted the bytes of a copied file, so just the fixed share is
        // added here. A skipped file adds its size as well, or the bar would never reach its end.
        advance(kPerFile + (outcome == Outcome::Skipped ? step.size : 0), QFileInfo(step.source).fileName());
    }
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    return result;
}

int FileWork::moveToTrash(const QStringList& paths)
{
    if (paths.isEmpty())
        return FileWorkDone;
    QString title;
    QString text;
    if (paths.size() == 1) {
        const QFileInfo item(paths.first());
        // A link to a folder is called a file here, since only the link would go and not the
        // folder's contents.
        const bool folder = item.isDir() && !item.isSymLink();
        title = folder ? QStringLiteral("Ordner löschen") : QStringLiteral("Datei löschen");
        text = folder ? QStringLiteral("Soll der Ordner „%1“ mit allem, was er enthält, in den Papierkorb verschoben "
                                       "werden?")
                            .arg(item.fileName())
                      : QStringLiteral("Soll die Datei „%1“ in den Papierkorb verschoben werden?").arg(item.fileName());
    } else {
        title = QStringLiteral("Mehrere Elemente löschen");
        text = QStringLiteral("Sollen diese %1 Elemente in den Papierkorb verschoben werden?")
                   .arg(QLocale().toString(paths.size()));
    }
    if (!Dialogs::instance().confirm(m_owner, title, text))
        return FileWorkCancelled;

    // With several items, a failure does not stop the others: the messages are collected and shown
    // together at the end.
    const auto trash = g_trash ? g_trash : defaultTrash;
    bool removeAll = false;
    QStringList failures;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        const QFileInfo item(path);
        if (!item.exists() && !item.isSymLink())
            continue; // gone meanwhile
        if (!projectfolder::entryInside(path, m_boundary)) {
            failures << QStringLiteral("„%1“ liegt außerhalb des Projektordners.").arg(fileops::shown(path));
            continue;
        }
        if (trash(path))
            continue;
        if (!removeAll) {
            // The last item gets plain yes and no, as nothing is left for "all" to apply to: with
            // 3 paths and i at 2, 3 < 3 is false.
            const bool more = i + 1 < paths.size();
            const Dialogs::Answer answer = Dialogs::instance().askNoByDefault(
                m_owner, title,
                QStringLiteral("„%1“ kann nicht in den Papierkorb verschoben werden. Soll es endgültig gelöscht "
                               "werden?")
                    .arg(item.fileName()),
                Dialogs::Icon::Warning, more ? Dialogs::Buttons::YesAllNoCancel : Dialogs::Buttons::YesNo);
            // Cancel ends the loop, but items already removed stay removed and failures collected
            // so far are still reported.
            if (answer == Dialogs::Answer::Cancel)
                break;
            if (answer == Dialogs::Answer::No)
                continue;
            removeAll = answer == Dialogs::Answer::YesToAll;
        }
        // A link must go through QFile::remove(), which takes away the link alone;
        // removeRecursively() would empty the folder it leads to.
        const bool removed = item.isDir() && !item.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            failures << QStringLiteral("„%1“ konnte nicht (vollständig) gelöscht werden.").arg(fileops::shown(path));
    }
    if (!failures.isEmpty()) {
        fail(failures.join(QLatin1Char('\n')));
        return FileWorkFailed;
    }
    return FileWorkDone;
}

int DoFileWork(QWidget* owner, FileOperation operation, int flags, const QStringList& destinations,
               const QStringList& sources, const QString& boundary)
{
    // A new object per call, so the counters behind the progress bar start at zero.
    FileWork work(owner, boundary);
    if (operation == FileOperation::Copy) {
        QStringList targets = destinations;
        // A single destination without the flag is a folder: /a/x.txt with /p/docs becomes
        // /p/docs/x.txt. Sources must not end in a slash, because fileName() would then be empty.
        // In other cases the destinations are full target paths, one per source.
        if (!(flags & MultipleDestinations) && destinations.size() == 1) {
            // One destination folder for every source.
            targets.clear();
            for (const QString& s : sources)
                targets << destinations.first() + QLatin1Char('/') + QFileInfo(s).fileName();
        }
        return work.copy(sources, targets);
    }
    return work.moveToTrash(sources);
}

} // namespace velmora
