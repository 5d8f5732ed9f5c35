#pragma once

#include "dbgen.h"

#include <QString>
#include <QStringList>

namespace velmora::dbgen {

// The command line of velmora-db, read into what to do.
struct Invocation {
    bool help = false;
    QString folder;
    Options options;
    QString error; // German; not empty when the arguments are wrong

    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program name.
Invocation parseArguments(const QStringList& arguments);

// The German usage text of --help.
QString usageText();

} // namespace velmora::dbgen
