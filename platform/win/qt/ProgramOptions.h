#pragma once
// The switches every program of the station takes besides its own
// arguments: --display=qt|headless|auto (read by chooseBackend),
// --screenshot=FILE (a picture of the main window a moment after the start,
// then the window closes) and --shift (stands for Shift held at start).
#include <string>
#include <vector>

namespace platform::win {
class Window;
}

namespace platform::win::qt {

class QtBackend;

struct ProgramOptions {
  std::string screenshot;
  bool shift = false;
  std::vector<std::string> arguments;  // the program's own, in order
};
ProgramOptions parseProgramOptions(int argc, char** argv);

// With a screenshot asked for: after `ms` the window is pictured into the
// file (said on stderr under `program`'s name) and closed. Needs the Qt
// display; without it the failure is said and the window closes all the same.
void screenshotLater(Window& main, QtBackend* qt, const std::string& file, unsigned ms, const char* program);

}  // namespace platform::win::qt
