#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace velmora {

class Database;

// The small window that shows how far the deletion of a project has got:
// one line of status text over a bar from 0 to 100. Created once, hidden,
// and shown for each deletion; a dialog of the main window, kept above it,
// with no caption buttons. Closing it from the title bar does nothing.
class TPRDelete : public QWidget {
    Q_OBJECT
public:
    explicit TPRDelete(QWidget* mainWindow);

    QLabel* Label1 = nullptr;
    QProgressBar* DelProgress = nullptr;

    // Shows the window centred on the main window.
    void showCentred();
    // Sets the status text and lets the window repaint (pending events other
    // than user input are processed).
    void setStatus(const QString& text);
    // Sets the bar and repaints it.
    void setProgress(int value);
    // The wait after the last step, during which the program takes no
    // input. 3000 ms; tests and measurements set it shorter.
    void setPauseMs(int milliseconds) { m_pauseMs = milliseconds; }
    int pauseMs() const { return m_pauseMs; }
    void pause();

signals:
    void statusShown(const QString& text);
    void progressShown(int value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_mainWindow;
    int m_pauseMs = 3000;
};

// Processes pending events except user input, so that windows repaint
// while a command runs, without letting the user start another one.
void repaintPending();

// Settles the project folders a deletion set aside and did not finish with
// (the workstation stopped between the two): a folder whose project is
// still there goes back to its place, one whose project is gone is removed.
// Each is settled under the write lock, so a deletion running elsewhere
// ends first. What cannot be settled now (a database that cannot be
// written to, a lock held too long) waits for the next start.
void settleAsideFolders(Database& db, const QString& databaseFolder);

} // namespace velmora
