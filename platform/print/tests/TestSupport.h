#pragma once
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/print/Printers.h"

// Sets (or, with nullopt, unsets) an environment variable for the life of
// the object and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

namespace platform::print {

// Readable test failures.
inline void PrintTo(const PrinterInfo& p, std::ostream* os) {
  *os << (p.isDefault ? "*" : "") << '"' << p.name << "\" | \"" << p.driver << "\" | \"" << p.port << '"';
}

}  // namespace platform::print
