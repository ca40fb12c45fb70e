/*
 * Reads the environment afresh at each call and falls back to the value compiled in, counting a
 * setting that is empty as unset.
 */
#include "platform/sys/DefaultPassword.h"

#include <cstdlib>

namespace platform::sys {

std::string defaultDatabasePassword() {
  const char* setting = std::getenv("HALVIK_DEFAULT_DB_PASSWORD");
  return setting && *setting ? setting : HALVIK_DEFAULT_DB_PASSWORD;
}

std::string defaultSupervisorPassword() {
  const char* setting = std::getenv("HALVIK_DEFAULT_SUPERVISOR_PASSWORD");
  return setting && *setting ? setting : HALVIK_DEFAULT_SUPERVISOR_PASSWORD;
}

}  // namespace platform::sys
