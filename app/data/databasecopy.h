#pragma once

#include "data/serverconfig.h"

#include <QString>
#include <QVector>

#include <functional>

namespace velmora {

class Database;

// Copies every table of an open database into a new one: a new database
// file, or an empty database on a server. Everything is written in one
// transaction on the target, with the keys as they are and every value as
// exact as the source holds it, and checked before that transaction
// commits: the number of rows, the sums of the number columns and a
// checksum of every value of each table must be the same on both sides.
// Anything else, and any failure or cancellation on the way, leaves no
// target behind (or the server database as it was) and throws DbError
// with a German message. While it copies, the source is locked for
// writers, so the copy shows it at one moment.

enum class CopyStage { Copying, Checking };

// Called after each block of rows with the rows done and the rows in all
// of the stage; returning false cancels (CopyCancelled is thrown).
using CopyProgress = std::function<bool(CopyStage stage, qint64 done, qint64 total)>;

struct CopyResult {
    struct Table {
        QString name;
        qint64 rows = 0;
    };
    QVector<Table> tables; // in the order of the schema
    qint64 rows = 0;
    bool createdTables = false; // a server database without the tables got them
};

// Writes `targetFile` (VelmoraData.mdb of a folder), which must not exist:
// the file grows in a temporary folder beside it and gets its name when
// the copy has passed its check.
CopyResult copyDatabaseToFile(Database& source, const QString& targetFile, const CopyProgress& progress = {});

// Copies into the server database `target`. A database without the Velmora
// tables gets them first; one whose tables hold any row is refused.
CopyResult copyDatabaseToServer(Database& source, const ServerConfig& target, const CopyProgress& progress = {},
                                const QString& officeRole = QString());

} // namespace velmora
