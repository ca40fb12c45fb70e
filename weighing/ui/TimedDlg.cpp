/*
 * Runs the modal countdown between two drops. Run scales the layout and opens the dialog,
 * onInitDialog records the start tick and sets the timer, and each tick works out the seconds left
 * from the loop's clock. The dialog ends either as a cancel when the count runs out or as IDOK
 * from the button.
 */
#include "weighing/ui/TimedDlg.h"

#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/Loop.h"
#include "platform/sys/Format.h"

namespace win = platform::win;

namespace {
// The layout in dialog units.
constexpr win::Rect kDialog{0, 0, 192, 90};
// Rectangles hold edges, not sizes, so right and bottom are written as origin plus size: the text
// spans 10 to 183.
constexpr win::Rect kText{10, 9, 10 + 173, 9 + 27};
constexpr win::Rect kSecondsLabel{62, 46, 62 + 30, 46 + 8};
constexpr win::Rect kSeconds{95, 44, 95 + 24, 44 + 12};
constexpr win::Rect kButton{50, 70, 50 + 90, 70 + 14};
}  // namespace

CTimedDlg::CTimedDlg(int seconds) : m_nSeconds(seconds) {
  win::MessageMap<CTimedDlg>(this).on(win::WM_TIMER, &CTimedDlg::OnTimer);
}

int CTimedDlg::Run(win::Window* owner) {
  win::DialogUnits du;
  if (owner) du = win::DialogUnits::of(*owner);
  win::Rect r = du.toPixels(kDialog);
  return doModal(owner, "Fill Drop Pause", r);
}

void CTimedDlg::buildControls() {
  const win::DialogUnits du = win::DialogUnits::of(*this);
  makeChild<win::Static>()->create(this, -1, du.toPixels(kText), win::WS_CHILD | win::WS_VISIBLE,
                                   "The weight indicator fill operation is paused. Another drop will be started "
                                   "when the timer reaches zero.");
  makeChild<win::Static>()->create(this, -1, du.toPixels(kSecondsLabel), win::WS_CHILD | win::WS_VISIBLE,
                                   "Seconds:");
  auto* seconds = makeChild<win::Static>();
  // Empty until the first timer tick writes the count.
  seconds->create(this, kSecondsId, du.toPixels(kSeconds), win::WS_CHILD | win::WS_VISIBLE | win::SS_CENTER, "");
  seconds->setExStyle(win::WS_EX_CLIENTEDGE);  // sunken
  auto* ok = makeChild<win::Button>();
  ok->create(this, win::IDOK, du.toPixels(kButton), win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON,
             "Restart Fill Now");
  setDefaultButton(win::IDOK);
}

bool CTimedDlg::onInitDialog() {
  m_tStart = CDateTime::GetCurrentTime();
  m_nStartTick = win::Loop::current().now();
  setTimer(kTimer, kTimerMs);
  return true;
}

int CTimedDlg::Elapsed() const {
  // Whole seconds, rounded down: 1999 ms is still 1.
  return static_cast<int>((win::Loop::current().now() - m_nStartTick) / 1000);
}

win::LResult CTimedDlg::OnTimer(win::Message& m) {
  if (m.wParam != kTimer) return 0;
  // Taken from the clock, so late or dropped ticks do not lengthen the pause. With 10 seconds, 9.9
  // s still shows 1 and 10.0 s gives 0, which closes.
  const int left = m_nSeconds - Elapsed();
  setItemText(kSecondsId, platform::sys::formatText("%d", left));
  if (left < 1) {
    // Stopped before the close, so no further tick can start a second one.
    killTimer(kTimer);
    // Closing cancels the dialog.
    send(win::WM_CLOSE);
  }
  return 0;
}

void CTimedDlg::onOK() {
  killTimer(kTimer);
  endDialog(win::IDOK);
}
