// StationSetup: the configuration program.
//   StationSetup [--display=qt|headless|auto] [--screenshot=FILE] [--shift] [M:NAME]
// --screenshot saves a picture of the frame once it has run for a moment,
// then closes it; --shift stands for Shift held at start.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/CloseSignals.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/ProgramOptions.h"
#include "platform/win/qt/QtBackend.h"
#include "setup/ConfigApp.h"
#include "setup/ConfigFrame.h"
#include "setup/ConfigSeams.h"

namespace win = platform::win;

int main(int argc, char** argv) {
  const win::qt::ProgramOptions options = win::qt::parseProgramOptions(argc, argv);
  auto backend = win::qt::chooseBackend(argc, argv);
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));
  std::unique_ptr<win::Desktop> desktop;
  try {
    desktop = std::make_unique<win::Desktop>(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "StationSetup: no desktop endpoint: %s\n", e.what());
  }
  RegisterConfigTools();
  CConfigApp app;
  if (!app.InitInstance(options.arguments, options.shift)) {
    app.ExitInstance();
    return 1;
  }
  CConfigFrame& frame = *app.Frame();
  win::CloseOnSignals signals(frame);
  win::qt::screenshotLater(frame, qt, options.screenshot, 3000, "StationSetup");
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
