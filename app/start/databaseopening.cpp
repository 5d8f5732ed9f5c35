#include "start/databaseopening.h"

#include "data/database.h"
#include "start/splash.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopeGuard>

namespace velmora {

void openDatabaseAtStart(Database& db, const QString& file, SplashWindow* splash)
{
    const int patience = db.busyTimeout();
    db.close();
    // First without waiting: a file that nobody holds opens at once.
    db.setBusyTimeout(0);
    try {
        db.open(file);
        db.setBusyTimeout(patience);
        return;
    } catch (const DbError& e) {
        db.setBusyTimeout(patience);
        if (e.kind() != DbError::Kind::Locked)
            throw;
    }
    // Another workstation holds the file locked: wait for it once, and let
    // the user see the waiting before it starts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    if (splash)
        splash->setMessage(QStringLiteral("Warte auf die Datenbank …"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    db.open(file);
}

} // namespace velmora
