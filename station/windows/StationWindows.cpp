/*
 * Keeps one maker function per StationView in a shared array indexed by the enum's value, so a
 * view can be opened without naming its window class here. A maker has to be registered before its
 * view is requested; otherwise the user gets a message and the caller null.
 */
#include "station/windows/StationWindows.h"

#include <array>

#include "common/core/Station.h"
#include "common/ui/QetWnd.h"

namespace {

// Built on the first call, so registration also works during static initialisation.
std::array<StationViewMaker, 3>& Makers() {
  static std::array<StationViewMaker, 3> makers;
  return makers;
}

const char* ViewName(StationView view) {
  switch (view) {
    case StationView::PostTran: return "Post Transactions";
    case StationView::GenMaint: return "List";
    case StationView::Reports: return "Reports";
  }
  return "";
}

constexpr int kMsgCreateError = 180;

}  // namespace

bool& StationWtuRight() {
  static bool wtu = false;
  return wtu;
}

void SetStationViewMaker(StationView view, StationViewMaker maker) {
  Makers()[static_cast<std::size_t>(view)] = std::move(maker);
}

std::unique_ptr<platform::win::Window> MakeStationView(StationView view, CQetWnd& owner,
                                                       const platform::win::Rect& rect, const CStationViewRequest& request) {
  const StationViewMaker& maker = Makers()[static_cast<std::size_t>(view)];
  if (maker) return maker(owner, rect, request);
  StationLangMessageOver(&owner, kMsgCreateError, -1, msgbox::IconExclamation, {std::string(ViewName(view))});
  return nullptr;
}
