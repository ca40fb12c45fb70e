/*
 * Sorts a command line into the shared switches and the program's own arguments, and arms a timer
 * that pictures a window once and posts WM_CLOSE to it.
 */
#include "platform/win/qt/ProgramOptions.h"

#include <cstdio>
#include <cstring>

#include "platform/win/Window.h"
#include "platform/win/qt/QtBackend.h"

namespace platform::win::qt {

namespace {
constexpr unsigned kScreenshotTimer = 9;
}

ProgramOptions parseProgramOptions(int argc, char** argv) {
  ProgramOptions o;
  for (int i = 1; i < argc; ++i) {
    // The prefix is 13 characters long, so --screenshot=a.png leaves a.png; a later one replaces
    // an earlier.
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) o.screenshot = argv[i] + 13;
    else if (std::strcmp(argv[i], "--shift") == 0) o.shift = true;
    else if (std::strncmp(argv[i], "--display=", 10) != 0) o.arguments.emplace_back(argv[i]);
  }
  return o;
}

void screenshotLater(Window& main, QtBackend* qt, const std::string& file, unsigned ms, const char* program) {
  if (file.empty()) return;
  main.setTimer(kScreenshotTimer, ms, [qt, file, program](Window& w, unsigned, std::uint64_t) {
    // Stopped first, so the picture is taken a single time.
    w.killTimer(kScreenshotTimer);
    if (w.minimized()) w.setMinimized(false);
    const bool ok = qt && qt->saveScreenshot(w, file);
    std::fprintf(stderr, ok ? "%s: saved %s\n" : "%s: could not save %s (needs the Qt display)\n", program, file.c_str());
    w.post(WM_CLOSE);
  });
}

}  // namespace platform::win::qt
