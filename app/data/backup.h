#pragma once

#include "data/dberror.h"

#include <QString>

#include <functional>

namespace velmora {

// Copies of a database file while other workstations go on working, through
// the engine's online backup: the copy shows the database as it was at one
// moment, never half of a change. A copy is checked (integrity check, the
// Velmora tables with their columns) before it counts as done.

// Called now and then during a copy with the pages done and the pages in
// all, then, while the finished copy is checked, with done equal to total;
// also while a lock held elsewhere is waited for. Returning false cancels,
// which then leaves nothing behind.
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

// Writes a checked copy of the database file `source` to `target`, in the
// rollback-journal mode whatever the source uses. The target appears
// complete or not at all (a hidden scratch file beside it is renamed when
// the copy has passed its check; scratch files that a cut-off copy left in
// the folder are removed). An existing target is refused unless `replace`;
// then it stays as it was until the new copy is complete. Throws DbError
// with a German text for the user; a full drive or a file-size limit is
// named as such, with the target's folder.
void backupDatabase(const QString& source, const QString& target, bool replace = false,
                    const BackupProgress& progress = {});

// Throws UnsoundDatabase saying what is wrong unless `file` is
// a sound Velmora database: readable, passing the integrity check, and
// holding every table and column a Velmora database has.
void verifyDatabaseFile(const QString& file);

struct RestoreResult {
    QString database; // the database file that now holds the restored data
    QString keptFile; // the replaced database, kept beside it; empty when there was none
};

// Puts a backup back as the database VelmoraData.mdb of `folder`. The
// backup is first copied beside the database and checked (UnsoundDatabase
// when it is no sound Velmora database), in the rollback-journal mode a
// shared database needs. Then, under one write lock, a database there is
// copied byte for byte beside itself ("VelmoraData vor Wiederherstellung …")
// and overwritten through the engine: workstations that have it open see the
// restored data at their next reload instead of writing into a replaced
// file, and a save of theirs lands either before the lock, in the kept copy,
// or after it, in the restored database. A file the engine cannot read at
// all is kept as well and replaced by a new file. A failure or a cancel on
// the way leaves the database as it was. A folder whose database lives on a
// server (it holds the connection file) is refused.
RestoreResult restoreDatabase(const QString& backup, const QString& folder, const BackupProgress& progress = {});

} // namespace velmora
