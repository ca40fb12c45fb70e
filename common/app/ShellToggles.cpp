#include "common/app/ShellToggles.h"

#include "common/text/LangStrings.h"
#include "common/ui/QetWnd.h"
#include "platform/win/Window.h"

namespace {
constexpr int kRightToLeftLanguage = 10;
}

void ToggleColorScheme(platform::win::Window& main) {
  SetColourScheme(!ColourSchemeOn());
  for (platform::win::Window* child : main.children()) child->invalidate();
}

void ToggleRtlLayout(platform::win::Window& main) {
  const bool rtl = CurrentLanguage() == kRightToLeftLanguage;
  // A child may go while it is told (a view that rebuilds itself): a copy.
  const std::vector<platform::win::Window*> children = main.children();
  for (platform::win::Window* child : children) {
    child->setRightToLeft(rtl);
    child->send(platform::win::WM_COMMAND, ID_REFRESH_LAYOUT);
  }
}
