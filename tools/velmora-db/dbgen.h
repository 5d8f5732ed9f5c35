#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora::dbgen {

// What a new database holds besides its tables.
enum class Content {
    Empty,     // the schema only
    Demo,      // a small office with about thirty projects
    Generated, // the master tables and as many projects, tasks and time records as asked for
};

struct Options {
    Content content = Content::Empty;
    // Only for Content::Generated.
    qint64 projects = 0;
    qint64 tasks = 0;
    qint64 times = 0;
    // The same seed and reference day give the same database.
    quint64 seed = 1;
    // "Today" for the data: periods, finished tasks and follow-up dates are
    // placed around it, time records never lie after it.
    QDate today = QDate::currentDate();
    // Polled now and then while rows are written; returning true stops the
    // run, which then removes what it wrote.
    std::function<bool()> cancelRequested;
};

struct Result {
    QString file;
    qint64 projects = 0;
    qint64 tasks = 0;
    qint64 times = 0;
};

// The name every Velmora database file carries.
QString databaseFileName();

// Largest counts accepted: every number stays within the 32-bit columns
// that point at rows, and the plan of the projects within memory.
constexpr qint64 kMaxProjects = 10'000'000;
constexpr qint64 kMaxRows = 100'000'000; // tasks, time records

// Creates `folder` with the folders above it that are missing and returns
// the ones it made, deepest first, for removeFolders after a failure.
// Throws DbError when `folder` is a file or cannot be made.
QStringList makeFolders(const QString& folder);
// Removes the folders makeFolders made, as far as they are still empty.
void removeFolders(const QStringList& made);

// Writes folder/VelmoraData.mdb, creating the folder when it is missing.
// Refuses an existing file and leaves it untouched. On any failure it
// removes the file it began (and the folders it created) and throws DbError
// with a German message.
Result createDatabase(const QString& folder, const Options& options);

} // namespace velmora::dbgen
