/*
 * Tells lock conflicts from other Jet errors and builds the exception that carries number, source
 * and description.
 */
#include "platform/dao/Error.h"

namespace platform::dao {

bool isLockError(int code) {
  switch (code) {
    case err::SaveLocked:
    case err::UpdateLocked:
    case err::EditLocked:
    case err::TableExclusive:
    case err::TableInUse:
    case err::ReadLocked:
    case err::FileInUse:
      return true;
    default:
      return false;
  }
}

// The base class is built first, so it reads `description` before the last initializer moves it
// away.
DaoError::DaoError(int code, std::string description, std::string source)
    : std::runtime_error(std::to_string(code) + " " + description),
      code_(code),
      source_(std::move(source)),
      description_(std::move(description)) {}

}  // namespace platform::dao
