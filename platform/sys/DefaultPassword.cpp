#include "platform/sys/DefaultPassword.h"

#include <cstdlib>

namespace platform::sys {

std::string defaultDatabasePassword() {
  const char* setting = std::getenv("HALVIK_DEFAULT_DB_PASSWORD");
  return setting && *setting ? setting : HALVIK_DEFAULT_DB_PASSWORD;
}

}  // namespace platform::sys
