/*
 * Finds top-level windows by title, raises them, posts messages to them and checks whether they
 * still exist. Each public method asks Desktop() anew and returns 0 or false when there is none.
 * Callers hold a window as one 64-bit number, which IdOf packs and WindowOf unpacks, so the two
 * must stay each other's inverse.
 */
#include "common/station/StationDesktop.h"

#include <string>

#include "platform/win/Desktop.h"

namespace {

using WindowId = IStationDesktop::WindowId;

// A window of the desktop is its process and its handle there.
WindowId IdOf(const platform::win::DesktopWindow& w) {
  // The process number is widened before the shift, since a 32-bit value cannot be shifted by 32.
  // Process 5 with handle 7 gives 0x0000000500000007.
  return (static_cast<WindowId>(static_cast<std::uint32_t>(w.pid)) << 32) | w.handle;
}

platform::win::DesktopWindow WindowOf(WindowId id) {
  platform::win::DesktopWindow w;
  w.pid = static_cast<int>(id >> 32);
  w.handle = static_cast<std::uint32_t>(id);
  return w;
}

}  // namespace

platform::win::Desktop* CStationDesktop::Desktop() const {
  return m_pDesktop != nullptr ? m_pDesktop : platform::win::Desktop::instance();
}

int CStationDesktop::RaiseWindowsTitled(std::string_view titlePrefix) {
  platform::win::Desktop* desktop = Desktop();
  if (desktop == nullptr) return 0;
  int raised = 0;
  for (const platform::win::DesktopWindow& w : desktop->windows()) {
    // The comparison is case-sensitive, and an empty prefix matches every title. A window that
    // could not be raised is not counted.
    if (std::string_view(w.title).starts_with(titlePrefix) && desktop->restoreAndRaise(w)) ++raised;
  }
  return raised;
}

int CStationDesktop::PostToWindowsTitled(std::string_view titlePrefix, unsigned msg, long wParam, long lParam) {
  platform::win::Desktop* desktop = Desktop();
  if (desktop == nullptr) return 0;
  int reached = 0;
  for (const platform::win::DesktopWindow& w : desktop->windows()) {
    if (std::string_view(w.title).starts_with(titlePrefix) &&
        desktop->post(w, msg, static_cast<platform::win::WParam>(wParam), static_cast<platform::win::LParam>(lParam)))
      ++reached;
  }
  return reached;
}

WindowId CStationDesktop::FindWindowTitled(std::string_view title) {
  platform::win::Desktop* desktop = Desktop();
  if (desktop == nullptr) return 0;
  auto found = desktop->findByTitle(std::string(title));
  return found ? IdOf(*found) : 0;
}

bool CStationDesktop::IsWindow(WindowId window) {
  platform::win::Desktop* desktop = Desktop();
  return window != 0 && desktop != nullptr && desktop->exists(WindowOf(window));
}

// True tells that the command was posted, not that the window has carried it out.
bool CStationDesktop::PostCommand(WindowId window, int commandId) {
  platform::win::Desktop* desktop = Desktop();
  return window != 0 && desktop != nullptr &&
         desktop->post(WindowOf(window), platform::win::WM_COMMAND, static_cast<platform::win::WParam>(commandId), 0);
}
