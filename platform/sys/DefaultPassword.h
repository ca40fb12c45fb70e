#pragma once
// The default password of the station database: the setting
// $HALVIK_DEFAULT_DB_PASSWORD when it is set and not empty, else the value the
// build was configured with (CMake cache entry HALVIK_DEFAULT_DB_PASSWORD).
// Every place that needs the default (new configuration records, the built-in
// defaults when the properties library is missing, the database builder)
// reads it here. It is never logged or shown.

#include <string>

namespace platform::sys {

std::string defaultDatabasePassword();

// The first password of the default database's supervisor (operator ADMIN):
// the setting $HALVIK_DEFAULT_SUPERVISOR_PASSWORD when it is set and not
// empty, else the build's CMake cache entry of that name (default "halvik").
// The database builder stores only its salted hash.
std::string defaultSupervisorPassword();

}  // namespace platform::sys
