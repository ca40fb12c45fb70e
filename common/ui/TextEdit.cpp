/*
 * Handles an edit's typing, colours and blinking through its message map. The timer only flips the
 * phase and invalidates; the colour request made by the repaint then turns the phase into a text
 * colour.
 */
#include "common/ui/TextEdit.h"

#include "common/ui/QetWnd.h"

using namespace platform::win;

CTextEdit::CTextEdit() {
  MessageMap<CTextEdit>(this)
      .on(WM_CHAR, &CTextEdit::OnChar)
      .on(WM_REFLECT_BASE + WM_CTLCOLOREDIT, &CTextEdit::OnCtlColor)
      .on(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, &CTextEdit::OnCtlColor)
      .on(WM_TIMER, &CTextEdit::OnTimer);
}

LResult CTextEdit::OnChar(Message& m) {
  // Ctrl+A opens the field's lookup in upper-case fields too.
  if (m_nCommandId != 0 && m.wParam == 1) {
    if (parent())
      parent()->send(WM_COMMAND, makeWParam(static_cast<unsigned>(m_nCommandId), 0), handle().toParam());
    return 0;
  }
  // Subtracts 32, so 'b' (98) becomes 'B' (66).
  if (m_bUpper && m.wParam >= 'a' && m.wParam <= 'z') m.wParam -= 'a' - 'A';
  return chain(m);
}

LResult CTextEdit::OnCtlColor(Message& m) {
  if (m_bBlink) {
    auto* dc = reinterpret_cast<DeviceContext*>(m.wParam);
    dc->setTextColor(m_nBlinkPhase == 0 ? rgb(255, 255, 255) : rgb(255, 0, 0));
  }
  return reinterpret_cast<LResult>(&WhiteBrush());
}

void CTextEdit::OnTimer() {
  m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
  invalidate();
}
