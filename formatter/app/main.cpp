// Form: the formatter.
//   Form [--display=qt|headless|auto] [--screenshot=FILE] [--shift] [M:NAME]
// --screenshot saves a picture of the frame once it has run for a moment,
// then closes it; --shift stands for Shift held at start.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "formatter/FormApp.h"
#include "formatter/FormFrame.h"
#include "formatter/FormLogin.h"
#include "formatter/display/DspFmtWnd.h"
#include "formatter/lists/ListEditors.h"
#include "platform/win/CloseSignals.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/ProgramOptions.h"
#include "platform/win/qt/QtBackend.h"

namespace win = platform::win;

int main(int argc, char** argv) {
  const win::qt::ProgramOptions options = win::qt::parseProgramOptions(argc, argv);
  std::vector<std::string> arguments = options.arguments;
  const bool shift = options.shift;
  auto backend = win::qt::chooseBackend(argc, argv);
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));
  std::unique_ptr<win::Desktop> desktop;
  try {
    desktop = std::make_unique<win::Desktop>(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Form: no desktop endpoint: %s\n", e.what());
  }
  InstallStationLogin();
  InstallDisplayEditor();
  RegisterListEditors();
  CFormApp app;
  if (!app.InitInstance(arguments, shift)) {
    app.ExitInstance();
    return 1;
  }
  CFormFrame& frame = *app.Frame();
  win::CloseOnSignals signals(frame);
  win::qt::screenshotLater(frame, qt, options.screenshot, 3000, "Form");
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
