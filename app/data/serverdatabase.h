#pragma once

#include "serverconfig.h"

namespace velmora {

// Creates the Velmora tables in an existing, empty database on a server
// (the database itself is the administrator's to create, with its owner
// and rights). Refuses, with a German message, a database that already
// holds Velmora tables.
void createServerDatabase(const ServerConfig& config);

} // namespace velmora
