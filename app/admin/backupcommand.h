#pragma once

#include <QString>

class QWidget;

namespace velmora {

// "Datensicherung …": asks for the file of the copy (through the dialog
// seam, proposing today's date in the folder used last), asks before it
// replaces a file, copies the open database while others go on working,
// with a progress window for a large file, and says how it went. Returns
// the file written, or empty. A database on a server is backed up with
// the server's own means; the command says so and copies nothing.
QString runBackup(QWidget* owner, const QString& databaseFile);

} // namespace velmora
