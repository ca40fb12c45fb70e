/*
 * Lets an edit control answer its own reflected colour messages, with a white or, under m_bGrey,
 * button-face background.
 */
#include "common/ui/LockedEdit.h"

#include "common/ui/QetWnd.h"

using namespace platform::win;

CLockedEdit::CLockedEdit() {
  // A disabled or read-only edit sends WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT, so both are
  // handled.
  MessageMap<CLockedEdit>(this)
      .on(WM_CHAR, &CLockedEdit::OnChar)
      .on(WM_REFLECT_BASE + WM_CTLCOLOREDIT, &CLockedEdit::OnCtlColor)
      .on(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, &CLockedEdit::OnCtlColor);
}

LResult CLockedEdit::OnCtlColor(Message& m) {
  if (!m_bGrey) return reinterpret_cast<LResult>(&WhiteBrush());
  // Static because the brush is painted with after the handler returns its address.
  static const Brush face{kButtonFaceColour};
  auto* dc = reinterpret_cast<DeviceContext*>(m.wParam);
  dc->setTextColor(rgb(0, 0, 0));
  dc->setBkColor(kButtonFaceColour);
  return reinterpret_cast<LResult>(&face);
}
