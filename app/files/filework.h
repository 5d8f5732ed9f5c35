#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

// The window that shows how far a long copy has got; "Abbrechen", Escape
// or closing it stops the copy after the piece being written. It blocks
// the window it belongs to while it is shown.
class CopyProgress : public QDialog {
    Q_OBJECT
public:
    explicit CopyProgress(QWidget* owner);

    QLabel* Label1 = nullptr; // the file being copied
    QLabel* Label2 = nullptr; // how many of how many
    QProgressBar* Progress = nullptr;
    QPushButton* BTN_Abbrechen = nullptr;

    bool cancelled() const { return m_cancelled; }
    void reject() override;

private:
    bool m_cancelled = false;
};

enum class FileOperation { Copy, Delete };
enum FileOpFlag { NoFileOpFlags = 0, MultipleDestinations = 1, AllowUndo = 2 };

// What a file operation came to. Callers may ignore it: every problem has
// been told to the user already.
enum FileWorkResult { FileWorkDone = 0, FileWorkCancelled = 1, FileWorkFailed = 2 };

// Copies and deletes files and folders for the file page, the way a file
// manager does: asks before it replaces or deletes, shows its progress
// when a copy takes a while, and tells the user in German about every
// failure. Nothing is written, created or removed outside `boundary`, and
// a link met inside a folder is copied or removed as a link, never followed.
class FileWork {
public:
    FileWork(QWidget* owner, const QString& boundary);

    // Copies sources[i] to targets[i]. A target that exists is replaced only
    // after the question; a copy that fails removes what it had written of
    // its target, leaves the file it was to replace as it was, reports the
    // file and the reason, and stops.
    int copy(const QStringList& sources, const QStringList& targets);
    // Moves the items to the desktop's trash after one question; where an
    // item cannot go there, asks whether to delete it for good.
    int moveToTrash(const QStringList& paths);

    // After how long a copy shows its progress window (about half a second).
    static void setProgressDelay(int milliseconds);
    // How an item reaches the trash; true when it did. QFile::moveToTrash
    // unless replaced.
    static void setTrash(std::function<bool(const QString& path)> trash);
    // Called after every piece a copy has written: for measurements and for
    // tests that change the source under a running copy.
    static void setChunkObserver(std::function<void(const QString& source, qint64 written)> observer);
    // The progress window of the running copy, if it is shown.
    static CopyProgress* runningProgress();

private:
    struct Step;
    enum class Outcome { Done, Skipped, Cancelled, Failed };

    bool plan(const QString& source, const QString& target, QList<Step>& steps);
    Outcome copyFile(const Step& step);
    Outcome run(const Step& step, bool& replaceAll);
    bool askReplace(const QString& target, const QString& source, bool& replaceAll, Outcome& outcome);
    void advance(qint64 bytes, const QString& name);
    void fail(const QString& message);
    bool holderInside(const QString& path);

    QWidget* m_owner;
    QString m_boundary;
    QElapsedTimer m_clock;
    qint64 m_lastEvents = 0;
    qint64 m_total = 0;
    qint64 m_done = 0;
    int m_fileCount = 0;
    int m_filesDone = 0;
    CopyProgress* m_progress = nullptr;
    QHash<QString, bool> m_holders; // folder → lies inside the boundary
};

int DoFileWork(QWidget* owner, FileOperation operation, int flags, const QStringList& destinations,
               const QStringList& sources, const QString& boundary);

} // namespace velmora
