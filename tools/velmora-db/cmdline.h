#pragma once

#include "dbgen.h"

#include <QString>
#include <QStringList>

namespace velmora::dbgen {

// The command line of velmora-db, read into what to do.
struct Invocation {
    enum class Command { Create, Backup, Restore };
    bool help = false;
    Command command = Command::Create;
    QString folder;   // create: where the database goes; backup: the database folder (or file); restore: the target folder
    QString file;     // backup: the copy to write; restore: the backup to put back
    bool replace = false; // backup: an existing copy may be replaced
    Options options;
    QString error; // German; not empty when the arguments are wrong

    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program name.
Invocation parseArguments(const QStringList& arguments);

// The German usage text of --help.
QString usageText();

} // namespace velmora::dbgen
