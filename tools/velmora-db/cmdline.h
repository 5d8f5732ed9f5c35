#pragma once

#include "data/serverconfig.h"
#include "dbgen.h"

#include <QString>
#include <QStringList>

namespace velmora::dbgen {

// The command line of velmora-db, read into what to do.
struct Invocation {
    enum class Command { Create, Backup, Restore, CopyToServer, CopyToFolder, ImportJet };
    bool help = false;
    Command command = Command::Create;
    QString folder; // create: where the database goes; backup: the database folder (or file); restore: the target
                    // folder; copy: the folder whose database is copied
    QString file;   // backup: the copy to write; restore: the backup to put back; copy --to-folder: the target folder;
                    // import-jet: the old database file
    bool onServer = false;        // create --server, copy --to-server
    ServerConfig server;          // then: the server database
    QString officeRole;           // then: the role the office works with (--office-role), or empty
    bool replace = false;         // backup: an existing copy may be replaced
    bool regardless = false;      // import-jet --trotzdem: take over what fits even when rows do not
    bool recomputeTotals = false; // import-jet --gesamtzeiten-neu
    Options options;
    QString error; // German; not empty when the arguments are wrong

    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program name.
Invocation parseArguments(const QStringList& arguments);

// The German usage text of --help.
QString usageText();

} // namespace velmora::dbgen
