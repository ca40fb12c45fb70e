#pragma once
// The station services' view of the desktop: the top-level windows of the
// programs of this user on this host. The window framework's cross-process
// desktop implements it in the programs; tests install a recording one.

#include <cstdint>
#include <string_view>

class IStationDesktop {
 public:
  using WindowId = std::uint64_t;  // 0: none

  virtual ~IStationDesktop() = default;
  // Restores (when minimised) and raises to the top every top-level window
  // whose title begins with `titlePrefix`; the number of windows raised.
  virtual int RaiseWindowsTitled(std::string_view titlePrefix) = 0;
  // The top-level window whose title is exactly `title`, or 0.
  virtual WindowId FindWindowTitled(std::string_view title) = 0;
  virtual bool IsWindow(WindowId window) = 0;
  // Posts WM_COMMAND with `commandId` to the window; false when it is gone.
  virtual bool PostCommand(WindowId window, int commandId) = 0;
};
