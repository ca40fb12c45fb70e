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
#include "platform/win/CloseSignals.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace win = platform::win;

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
  std::unique_ptr<win::Desktop> desktop;
  try {
    desktop = std::make_unique<win::Desktop>(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Form: no desktop endpoint: %s\n", e.what());
  }
  CFormApp app;
  if (!app.InitInstance(arguments, shift)) {
    app.ExitInstance();
    return 1;
  }
  CFormFrame& frame = *app.Frame();
  win::CloseOnSignals signals(frame);
  if (!screenshot.empty()) {
    frame.setTimer(9, 3000, [&](win::Window&, unsigned, std::uint64_t) {
      frame.killTimer(9);
      const bool ok = qt && qt->saveScreenshot(frame, screenshot);
      std::fprintf(stderr, ok ? "Form: saved %s\n" : "Form: could not save %s (needs the Qt display)\n",
                   screenshot.c_str());
      frame.post(win::WM_CLOSE);
    });
  }
  const int code = loop.run();
  app.ExitInstance();
  return code;
}
