#pragma once

#include <QString>

// The main window's everyday steps on a database on a PostgreSQL server
// (a folder that holds its connection file), beside the same statements
// through libpq alone. Prints a table; returns the exit code.
int runServerBench(const QString& folder, int rounds);
