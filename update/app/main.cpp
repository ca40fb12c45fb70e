// Update: the station's unattended worker.
//   Update [--display=qt|headless|auto] [--screenshot=FILE] [--shift] [ITEM]...
// Each ITEM is one command item ("/P:4", "/B", "/Q"). --screenshot saves a
// picture of the main window once the items have run for a moment.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/station/StationServices.h"
#include "platform/win/CloseSignals.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"
#include "update/UpdMainWindow.h"
#include "update/UpdateApp.h"

namespace win = platform::win;

namespace {
constexpr unsigned kScreenshotTimer = 9;
constexpr unsigned kScreenshotMs = 3000;
}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  bool shift = false;
  std::vector<std::string> items;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) screenshot = argv[i] + 13;
    else if (std::strcmp(argv[i], "--shift") == 0) shift = true;
    else if (std::strncmp(argv[i], "--display=", 10) != 0) items.emplace_back(argv[i]);
  }
  // The placement a starting program hands on comes first; it is no item.
  const std::optional<CWindowPlacement> placement = TakeStartPlacement(items);
  auto backend = win::qt::chooseBackend(argc, argv);
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));

  std::unique_ptr<win::Desktop> desktop;
  try {
    desktop = std::make_unique<win::Desktop>(loop);
    desktop->acceptFromOthers(win::WM_COMMAND);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Update: no desktop endpoint: %s\n", e.what());
  }

  CUpdateApp app;
  if (!app.InitInstance(items, shift)) {
    app.ExitInstance();
    return 1;
  }
  CUpdMainWindow& main = *app.MainWindow();
  if (placement && placement->width > 0 && placement->height > 0)
    main.move(win::Rect{placement->left, placement->top, placement->left + placement->width, placement->top + placement->height});
  win::CloseOnSignals signals(main);
  if (!screenshot.empty()) {
    main.setTimer(kScreenshotTimer, kScreenshotMs, [&](win::Window&, unsigned, std::uint64_t) {
      main.killTimer(kScreenshotTimer);
      if (main.minimized()) main.setMinimized(false);
      const bool ok = qt && qt->saveScreenshot(main, screenshot);
      std::fprintf(stderr, ok ? "Update: saved %s\n" : "Update: could not save %s (needs the Qt display)\n",
                   screenshot.c_str());
      main.post(win::WM_CLOSE);
    });
  }
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
