/*
 * Filters what reaches a number edit character by character, swallowing the rest by returning 0
 * without chaining.
 */
#include "common/ui/NumEdit.h"

#include "common/station/ConfigBinding.h"

using namespace platform::win;

CNumEdit::CNumEdit() {
  MessageMap<CNumEdit>(this)
      .on(WM_CHAR, &CNumEdit::OnChar)
      .on(WM_GETDLGCODE, &CNumEdit::OnGetDlgCode)
      .on(WM_SETFOCUS, &CNumEdit::OnSetFocus)
      .on(WM_PASTE, &CNumEdit::OnPaste);
}

LResult CNumEdit::OnChar(Message& m) {
  const WParam c = m.wParam;
  const bool pass = (c >= '0' && c <= '9') || c == '.' || c == VK_BACK || (c == '-' && m_bNegative);
  return pass ? chain(m) : 0;
}

// DLGC_HASSETSEL is left out, which keeps the dialog manager from selecting the text when tabbing
// in.
LResult CNumEdit::OnGetDlgCode(Message&) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LResult CNumEdit::OnSetFocus(Message& m) {
  // The base edit takes the focus first; the selection is then made on top of its state.
  LResult r = chain(m);
  if (StationConfig().lAutoSelectNumberFields) setSel(0, -1);
  return r;
}
