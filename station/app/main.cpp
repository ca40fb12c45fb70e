// Halvik: the weighing program.
//   Halvik [--display=qt|headless|auto] [--screenshot=FILE] [--shift] [M:NAME] [W:NAME]...
// --screenshot saves a picture of the main window once it has run for a
// moment, then closes it; --shift stands for Shift held at start.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/CloseSignals.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/ProgramOptions.h"
#include "platform/win/qt/QtBackend.h"
#include "station/HalvikApp.h"
#include "station/MainWindow.h"
#include "station/Views.h"

namespace win = platform::win;

namespace {

constexpr unsigned kScreenshotMs = 6500;  // after the five seconds of the splash screen
}  // namespace

int main(int argc, char** argv) {
  const win::qt::ProgramOptions options = win::qt::parseProgramOptions(argc, argv);
  std::vector<std::string> arguments = options.arguments;
  const bool shift = options.shift;
  auto backend = win::qt::chooseBackend(argc, argv);
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));

  // The desktop shared with the other programs: the single-instance raise,
  // the update program's notices, a close asked for by another program.
  std::unique_ptr<win::Desktop> desktop;
  try {
    desktop = std::make_unique<win::Desktop>(loop);
    // The update program's notices of a finished backup.
    desktop->acceptFromOthers(win::WM_USER + 201);
    desktop->acceptFromOthers(win::WM_USER + 202);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Halvik: no desktop endpoint: %s\n", e.what());
  }

  RegisterStationViews();
  CHalvikApp app;
  if (!app.InitInstance(arguments, shift)) {
    app.ExitInstance();
    return 1;
  }
  CMainWindow& main = *app.MainWindow();
  win::CloseOnSignals signals(main);
  win::qt::screenshotLater(main, qt, options.screenshot, kScreenshotMs, "Halvik");
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
