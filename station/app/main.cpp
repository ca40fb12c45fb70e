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
#include "platform/win/qt/QtBackend.h"
#include "station/HalvikApp.h"
#include "station/MainWindow.h"
#include "station/Views.h"

namespace win = platform::win;

namespace {
constexpr unsigned kScreenshotTimer = 9;

constexpr unsigned kScreenshotMs = 6500;  // after the five seconds of the splash screen
}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  bool shift = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) screenshot = argv[i] + 13;
    else if (std::strcmp(argv[i], "--shift") == 0) shift = true;
    else if (std::strncmp(argv[i], "--display=", 10) != 0) arguments.emplace_back(argv[i]);
  }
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
  if (!screenshot.empty()) {
    main.setTimer(kScreenshotTimer, kScreenshotMs, [&](win::Window&, unsigned, std::uint64_t) {
      main.killTimer(kScreenshotTimer);
      const bool ok = qt && qt->saveScreenshot(main, screenshot);
      std::fprintf(stderr, ok ? "Halvik: saved %s\n" : "Halvik: could not save %s (needs the Qt display)\n",
                   screenshot.c_str());
      main.post(win::WM_CLOSE);
    });
  }
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
