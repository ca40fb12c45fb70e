/*
 * Answers the button's reflected colour request; the brush is picked at each request, so a scheme
 * change shows on the next repaint.
 */
#include "common/ui/SchemeButton.h"

#include "common/ui/QetWnd.h"

using namespace platform::win;

CSchemeButton::CSchemeButton() {
  MessageMap<CSchemeButton>(this).on(WM_REFLECT_BASE + WM_CTLCOLORBTN, &CSchemeButton::OnCtlColor);
}

LResult CSchemeButton::OnCtlColor(Message& m) {
  reinterpret_cast<DeviceContext*>(m.wParam)->setBkMode(TRANSPARENT);
  return reinterpret_cast<LResult>(ColourSchemeOn() ? &ColourItemBrush(0) : &WhiteBrush());
}
