/*
 * Shows how far a project deletion has got, and clears up folders that an interrupted deletion
 * left behind. Status text and bar value come from the caller; each change goes to the widget
 * first, then out as a signal, and is then painted without accepting user input. The folder
 * clean-up does not use the window and relies on the database alone to choose between restoring
 * and removing.
 */
#include "work/prdelete.h"

#include "data/database.h"
#include "files/projectfolder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

void repaintPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void settleAsideFolders(Database& db, const QString& databaseFolder)
{
    for (const projectfolder::AsideFolder& aside : projectfolder::asideFolders(databaseFolder)) {
        // The try sits inside the loop, so a DbError on one folder leaves the remaining ones to be
        // settled.
        try {
            // Taken before the count, so the answer still holds while the folder is moved or
            // removed. No row is written here, hence no commit.
            Transaction tx(db);
            const bool projectThere = db.selectValue(QStringLiteral("select count(*) from Projects where Nr=") +
                                                     QString::number(aside.recordNumber))
                                          .toInt() > 0;
            if (projectThere)
                projectfolder::putBack(aside.path, aside.folder);
            else
                QDir(aside.path).removeRecursively();
        } catch (const DbError&) {
            // Left for the next start.
        }
    }
}

TPRDelete::TPRDelete(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("PRDelete"));
    setWindowTitle(QStringLiteral("Lösche Projekt!"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(10);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(280);
    v->addWidget(Label1);
    DelProgress = new QProgressBar(this);
    DelProgress->setObjectName(QStringLiteral("DelProgress"));
    DelProgress->setRange(0, 100);
    DelProgress->setValue(0);
    DelProgress->setTextVisible(false);
    v->addWidget(DelProgress);
    v->setSizeConstraint(QLayout::SetFixedSize);
    hide();
}

void TPRDelete::showCentred()
{
    // The size must be settled first, since the centring uses it: a 312 by 80 window on a centre
    // of (800, 500) goes to (644, 460).
    adjustSize();
    if (m_mainWindow) {
        const QRect outer = m_mainWindow->frameGeometry();
        move(outer.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void TPRDelete::setStatus(const QString& text)
{
    Label1->setText(text);
    emit statusShown(text);
    repaintPending();
}

void TPRDelete::setProgress(int value)
{
    // QProgressBar ignores a value outside 0 to 100, but progressShown still carries it.
    DelProgress->setValue(value);
    emit progressShown(value);
    DelProgress->repaint();
}

void TPRDelete::pause()
{
    if (m_pauseMs <= 0)
        return;
    // The window keeps painting, but clicks and keys wait until the pause is over.
    QEventLoop loop;
    QTimer::singleShot(m_pauseMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TPRDelete::closeEvent(QCloseEvent* event)
{
    // The window goes when the deletion is done, not before.
    event->ignore();
}

} // namespace velmora
