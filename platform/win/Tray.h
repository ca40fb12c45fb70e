#pragma once
// Icons in the notification area of the desktop. A user's click on an icon
// is posted to its owner as the icon's call-back message, wParam = the icon
// id and lParam = the mouse message (WM_LBUTTONDOWN, ...).
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

struct TrayIconState {
  Handle owner;
  unsigned id = 0;
  unsigned callbackMessage = 0;
  std::string tip;   // at most 127 characters (longer tips are cut)
  std::string icon;  // icon name, empty: none
};

// Adds (or replaces) the icon of owner and id.
bool addTrayIcon(Window& owner, unsigned id, unsigned callbackMessage, const std::string& tip,
                 const std::string& icon = {});
bool modifyTrayIcon(Window& owner, unsigned id, const std::string& tip);
bool removeTrayIcon(Window& owner, unsigned id);
// The icons shown (those of destroyed windows are gone).
std::vector<TrayIconState> trayIcons();
// What a user does on an icon.
bool clickTrayIcon(Handle owner, unsigned id, unsigned mouseMessage = WM_LBUTTONDOWN);

}  // namespace platform::win
