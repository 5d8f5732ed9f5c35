#pragma once

#include "dberror.h"

#include <QString>
#include <functional>

namespace velmora {

// Copies of a database file while other workstations go on working, through
// the engine's online backup: the copy shows the database as it was at one
// moment, never half of a change. A copy is checked (integrity check, the
// Velmora tables with their columns) before it counts as done.

// Called now and then during a copy with the pages done and the pages in
// all, then, while the finished copy is checked, with done equal to total;
// returning false cancels, which then leaves nothing behind.
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;

// Thrown when the user cancelled through the progress callback.
class CopyCancelled : public DbError {
public:
    explicit CopyCancelled(const QString& message) : DbError(message) {}
};

// Thrown by verifyDatabaseFile: the file is no sound Velmora database.
class UnsoundDatabase : public DbError {
public:
    explicit UnsoundDatabase(const QString& message) : DbError(message, Kind::NotADatabase) {}
};

// Writes a checked copy of the database file `source` to `target`. The
// target appears complete or not at all (a scratch file beside it is
// renamed when the copy has passed its check). An existing target is
// refused unless `replace`; then it stays as it was until the new copy is
// complete. Throws DbError with a German text for the user.
void backupDatabase(const QString& source, const QString& target, bool replace = false,
                    const BackupProgress& progress = {});

// Throws UnsoundDatabase saying what is wrong unless `file` is
// a sound Velmora database: readable, passing the integrity check, and
// holding every table and column a Velmora database has.
void verifyDatabaseFile(const QString& file);

struct RestoreResult {
    QString database;  // the database file that now holds the restored data
    QString keptFile;  // the replaced database, kept beside it; empty when there was none
};

// Puts a backup back as the database VelmoraData.mdb of `folder`, after
// checking it (verifyDatabaseFile, which throws UnsoundDatabase). A database
// there is first copied beside itself ("VelmoraData vor Wiederherstellung …",
// byte for byte when the engine cannot read it), then
// overwritten through the engine, so workstations that have it open see the
// restored data at their next reload instead of writing into a replaced
// file. A failure on the way leaves the database as it was. A folder whose
// database lives on a server (it holds the connection file) is refused.
RestoreResult restoreDatabase(const QString& backup, const QString& folder, const BackupProgress& progress = {});

} // namespace velmora
