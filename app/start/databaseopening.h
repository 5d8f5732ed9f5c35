#pragma once

class QString;

namespace velmora {

class Database;
class SplashWindow;

// Opens the database file for the first showing: at once when nobody holds
// it locked, else after waiting for the lock once, with the wait cursor and
// the splash saying so.
void openDatabaseAtStart(Database& db, const QString& file, SplashWindow* splash);

} // namespace velmora
