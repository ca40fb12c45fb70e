#pragma once
// The station services' view of the desktop: the top-level windows of the
// programs of this user on this host. CStationDesktop is it over the window
// framework's desktop; tests may install a recording one.

#include <cstdint>
#include <string_view>

namespace platform::win {
class Desktop;
}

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
  // Posts `msg` with two integers to every top-level window whose title
  // begins with `titlePrefix`; the number of windows reached.
  virtual int PostToWindowsTitled(std::string_view titlePrefix, unsigned msg, long wParam, long lParam) {
    (void)titlePrefix, (void)msg, (void)wParam, (void)lParam;
    return 0;
  }
};

// Over the framework's desktop (the program's own, or the one given).
class CStationDesktop : public IStationDesktop {
 public:
  // Uses platform::win::Desktop::instance() at each call when none is given;
  // without one every call finds nothing and does nothing.
  explicit CStationDesktop(platform::win::Desktop* pDesktop = nullptr) : m_pDesktop(pDesktop) {}

  int RaiseWindowsTitled(std::string_view titlePrefix) override;
  WindowId FindWindowTitled(std::string_view title) override;
  bool IsWindow(WindowId window) override;
  bool PostCommand(WindowId window, int commandId) override;
  int PostToWindowsTitled(std::string_view titlePrefix, unsigned msg, long wParam, long lParam) override;

 private:
  platform::win::Desktop* Desktop() const;
  platform::win::Desktop* m_pDesktop;
};
