/*
 * Runs the one progress dialog through free functions that any long operation can call.
 * ShowProgress creates it or reuses the one that is up, and the others do nothing when there is
 * none. Closing, whether by timer, OK or Cancel, goes through End, which destroys the window; the
 * global pointer is cleared on the way, so the next ShowProgress makes a new dialog. Cancel also
 * raises the stop flag.
 */
#include "common/ui/ProgressDlg.h"

#include <algorithm>

#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"

namespace win = platform::win;

namespace {

CProgressDlg* g_pProgress = nullptr;

constexpr int kWidth = 320;
constexpr int kHeight = 130;

}  // namespace

bool& StationStopFlag() {
  static bool stop = false;
  return stop;
}

CProgressDlg::CProgressDlg(std::string text, bool showButton) : m_strText(std::move(text)), m_bShowButton(showButton) {
  win::MessageMap<CProgressDlg>(this)
      .on(win::WM_TIMER, &CProgressDlg::OnTimer)
      .on(win::WM_DESTROY, &CProgressDlg::OnDestroy);
}

CProgressDlg::~CProgressDlg() {
  if (g_pProgress == this) g_pProgress = nullptr;
  destroy();  // while this class's handlers still run
}

CProgressDlg* CProgressDlg::Current() { return g_pProgress; }

void CProgressDlg::buildControls() {
  makeChild<win::Static>()->create(this, kText1Id, {10, 10, kWidth - 10, 28}, win::WS_VISIBLE);
  makeChild<win::Static>()->create(this, kText2Id, {10, 32, kWidth - 10, 50}, win::WS_VISIBLE);
  makeChild<win::ProgressBar>()->create(this, kBarId, {10, 56, kWidth - 10, 72}, win::WS_VISIBLE);
  makeChild<win::Button>()->create(this, win::IDCANCEL, {kWidth / 2 - 40, 84, kWidth / 2 + 40, 106},
                                   win::WS_VISIBLE | win::WS_TABSTOP, "Cancel");
}

bool CProgressDlg::onInitDialog() {
  // The text given to the constructor waited in m_strText, since the control exists only from here
  // on.
  setItemText(kText1Id, m_strText);
  ShowButton(m_bShowButton);
  return true;
}

void CProgressDlg::SetText(std::string text) {
  m_strText = std::move(text);
  setItemText(kText1Id, m_strText);
}

void CProgressDlg::SetText2(const std::string& text) { setItemText(kText2Id, text); }

void CProgressDlg::ShowButton(bool show) {
  m_bShowButton = show;
  if (win::Window* button = item(win::IDCANCEL)) button->show(show);
}

void CProgressDlg::SetBar(int range, int position) {
  auto* bar = dynamic_cast<win::ProgressBar*>(item(kBarId));
  if (!bar) return;
  // Back to 0 before the range changes, so the old position never lies outside a smaller new
  // range.
  bar->setPos(0);
  // The bar counts in 16 bits: a larger range is held at the top rather
  // than wrapped round.
  bar->setRange(0, std::clamp(range, 0, 0xFFFF));
  bar->setPos(position);
}

// A delayed close leaves the dialog usable until the timer fires.
void CProgressDlg::Close(unsigned delayMs) {
  if (delayMs == 0)
    End();
  else
    setOneShotTimer(kCloseTimer, delayMs);
}

void CProgressDlg::End() {
  // A direct close may overtake a delayed one, whose timer must not fire afterwards.
  killTimer(kCloseTimer);
  destroy();
}

void CProgressDlg::onOK() { End(); }

void CProgressDlg::onCancel() {
  // Set before End, because destroying the window can free this object; nothing may use the dialog
  // after End.
  StationStopFlag() = true;
  End();
}

win::LResult CProgressDlg::OnTimer(win::Message& m) {
  if (m.wParam != kCloseTimer) return chain(m);
  End();
  return 0;
}

win::LResult CProgressDlg::OnDestroy(win::Message& m) {
  // Clears the pointer however the window came to be destroyed; the comparison spares a newer
  // dialog.
  if (g_pProgress == this) g_pProgress = nullptr;
  return chain(m);
}

void ShowProgress(std::string_view text, bool showButton, int range, int position) {
  CProgressDlg* dlg = CProgressDlg::Current();
  if (!dlg) {
    dlg = new CProgressDlg(std::string(text), showButton);
    // Centred on the main window: one 1000 wide at left 100 puts the dialog at 100 + (1000 - 320)
    // / 2 = 440. Without a main window it sits at the top left corner.
    win::Rect over = StationMainWindow() ? StationMainWindow()->screenRect() : win::Rect{0, 0, kWidth, kHeight};
    int left = over.left + (over.width() - kWidth) / 2;
    int top = over.top + (over.height() - kHeight) / 2;
    if (!dlg->createModeless(StationMainWindow(), "Progress", {left, top, left + kWidth, top + kHeight})) {
      // Automatic deletion is not on yet, so a dialog that got no window is freed by hand.
      delete dlg;
      return;
    }
    dlg->setAutoDelete(true);  // freed once its window is destroyed
    g_pProgress = dlg;
  } else {
    dlg->SetText(std::string(text));
  }
  // Needed for a reused dialog, whose button may stand differently from what this caller wants.
  dlg->ShowButton(showButton);
  dlg->SetBar(range, position);
}

void ShowProgressId(int textId, bool showButton, int range, int position) {
  ShowProgress(LangString(textId, langtype::General), showButton, range, position);
}

void SetProgressText(int textId) {
  if (CProgressDlg* dlg = CProgressDlg::Current()) dlg->SetText2(LangString(textId, langtype::General));
}

void CloseProgress(unsigned delayMs) {
  if (CProgressDlg* dlg = CProgressDlg::Current()) dlg->Close(delayMs);
}
