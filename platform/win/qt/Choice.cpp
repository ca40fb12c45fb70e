/*
 * Selects the display backend: a command-line choice beats the environment's, and Auto becomes Qt
 * only when a display variable is set.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/qt/QtBackend.h"

namespace platform::win::qt {

namespace {

// Matching is exact and case-sensitive: "QT" gives Auto, not an error.
DisplayChoice parse(const std::string& v) {
  if (v == "qt") return DisplayChoice::Qt;
  if (v == "headless") return DisplayChoice::Headless;
  return DisplayChoice::Auto;
}

bool set(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset.
  return v && *v;
}

}  // namespace

DisplayChoice requestedDisplay(int argc, char** argv) {
  // The first match decides, so "--display=foo" yields Auto without consulting HALVIK_DISPLAY.
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strncmp(argv[i], "--display=", 10) == 0) return parse(argv[i] + 10);
  if (const char* v = std::getenv("HALVIK_DISPLAY")) return parse(v);
  return DisplayChoice::Auto;
}

bool displayAvailable() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

std::unique_ptr<Backend> chooseBackend(int argc, char** argv) {
  DisplayChoice c = requestedDisplay(argc, argv);
  if (c == DisplayChoice::Qt || (c == DisplayChoice::Auto && displayAvailable())) return std::make_unique<QtBackend>();
  // Null means no backend: Headless, or Auto without a display.
  return nullptr;
}

}  // namespace platform::win::qt
