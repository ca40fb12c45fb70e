/*
 * Scrolls the page of a display form and turns control messages into calls on CDspList. CDspFrm
 * keeps a position, a page size and a content size for each bar; a scroll message changes the
 * position, clamps it, calls the form and then sets the bars again. CDspWnd routes notifications
 * by control ID range and passes the ID on, so the form works out which field is meant. Its
 * forwarding handlers do nothing while m_pForm is null.
 */
#include "common/forms/DspWnd.h"

#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/QetWnd.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"

using namespace platform::win;

namespace {
constexpr int kMsgCreateError = 180;
// The ranges in the message map include both ends, hence the minus one.
constexpr int kLastFieldId = kCtlIdBase + kMaxFormFields - 1;  // 1100
}  // namespace

// ---------------------------------------------------------------- frame

CDspFrm::CDspFrm(Window* view, CDspList* form) : m_pForm(form) {
  // The handlers are registered before create, because Windows can send messages such as WM_SIZE
  // while the window is still being made.
  MessageMap<CDspFrm>(this)
      .on(WM_HSCROLL, &CDspFrm::OnHScroll)
      .on(WM_VSCROLL, &CDspFrm::OnVScroll)
      .on(WM_SIZE, &CDspFrm::OnSize);
  // A failed create only shows a message box. The object lives on without a window, which
  // Created() reports.
  if (!create("DspFrm", "DspFrm", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, Rect{}, view, kDspFrmId))
    CLangMsgBox(kMsgCreateError, std::string("DspFrm")).Show(nullptr, MB_ICONEXCLAMATION);
}

void CDspFrm::SetContentSize(int width, int height) {
  m_nContentWidth = width;
  m_nContentHeight = height;
}

void CDspFrm::SetSteps(int horizontal, int vertical) {
  m_nHorzStep = horizontal;
  m_nVertStep = vertical;
}

// Takes the positions as given, without the clamping done in Scroll; the bars show them after the
// next SetScrollBars.
void CDspFrm::SetPositions(int horizontal, int vertical) {
  m_nHorzPos = horizontal;
  m_nVertPos = vertical;
}

void CDspFrm::SetScrollBars() {
  if (!alive()) return;
  setScrollInfo(SB_HORZ, ScrollInfo{0, m_nContentWidth, m_nPageWidth, m_nHorzPos, m_nHorzPos});
  setScrollInfo(SB_VERT, ScrollInfo{0, m_nContentHeight, m_nPageHeight, m_nVertPos, m_nVertPos});
}

void CDspFrm::Scroll(int bar, unsigned code, int thumb) {
  const bool horz = bar == SB_HORZ;
  // A reference, so the steps and clamps below write straight into the member that GetHorzPos or
  // GetVertPos returns.
  int& pos = horz ? m_nHorzPos : m_nVertPos;
  const int step = horz ? m_nHorzStep : m_nVertStep;
  const int page = horz ? m_nPageWidth : m_nPageHeight;
  const int content = horz ? m_nContentWidth : m_nContentHeight;
  // The horizontal codes (SB_LINELEFT, SB_PAGELEFT and so on) have the same values as the vertical
  // ones, so one switch serves both bars.
  switch (code) {
    case SB_LINEUP: pos -= step; break;
    case SB_LINEDOWN: pos += step; break;
    // A page step is five line steps and does not depend on the frame's size: 95 with the default
    // vertical step of 19.
    case SB_PAGEUP: pos -= 5 * step; break;
    case SB_PAGEDOWN: pos += 5 * step; break;
    case SB_THUMBPOSITION: pos = thumb; break;
    // SB_THUMBTRACK and SB_ENDSCROLL end here, so dragging the thumb moves nothing until it is
    // released.
    default: return;
  }
  // With content 1000 and page 400 the last position is 600: a step from 590 to 609 comes back to
  // 600. With content 300 and page 400 this gives -100, which the next test raises to 0.
  if (pos < 0) pos = 0;
  else if (pos + page >= content) pos = content - page;
  if (pos < 0) pos = 0;  // content smaller than the frame: nothing to scroll
  // The clamped position is already stored when the form is called, so the form can read it from
  // the frame.
  if (m_pForm) m_pForm->ScrollPage();
  SetScrollBars();
}

LResult CDspFrm::OnHScroll(Message& m) {
  Scroll(SB_HORZ, loWord(m.wParam), static_cast<int>(hiWord(m.wParam)));
  return 0;
}

LResult CDspFrm::OnVScroll(Message& m) {
  Scroll(SB_VERT, loWord(m.wParam), static_cast<int>(hiWord(m.wParam)));
  return 0;
}

LResult CDspFrm::OnSize(Message& m) {
  defaultProc(m);
  const Rect client = clientRect();
  // The client size is the page size of both bars; the limits in Scroll follow it from the next
  // scroll on.
  m_nPageWidth = client.width();
  m_nPageHeight = client.height();
  SetScrollBars();
  return 0;
}

// ---------------------------------------------------------------- page

CDspWnd::CDspWnd() {
  // Several handlers are virtual, and a call through a member pointer still reaches the override
  // of a derived page.
  MessageMap<CDspWnd>(this)
      .on(WM_PAINT, &CDspWnd::OnPaintMsg)
      .on(WM_CTLCOLORSTATIC, &CDspWnd::OnCtlColor)
      .on(WM_CTLCOLORBTN, &CDspWnd::OnCtlColor)
      .controlRange(BN_CLICKED, kCtlIdBase, kLastFieldId, &CDspWnd::OnBnClicked)
      .controlRange(EN_CHANGE, kCtlIdBase, kLastFieldId, &CDspWnd::OnEnChange)
      .controlRange(CBN_SELCHANGE, kCtlIdBase, kLastFieldId, &CDspWnd::OnComboBox)
      .controlRange(EN_KILLFOCUS, kCtlIdBase, kLastFieldId, &CDspWnd::OnFieldLeft)
      .controlRange(CBN_DROPDOWN, kCtlIdBase, kLastFieldId, &CDspWnd::OnFieldLeft)
      .controlRange(CBN_KILLFOCUS, kCtlIdBase, kLastFieldId, &CDspWnd::OnFieldLeft)
      .notifyRange(DTN_DATETIMECHANGE, kCtlIdBase, kLastFieldId, &CDspWnd::OnDateChange)
      .notifyRange(UDN_DELTAPOS, kUnitSpinIdBase, kUnitSpinIdBase + kMaxFormFields - 1, &CDspWnd::OnUnitSpin)
      .notifyRange(UDN_DELTAPOS, kByteSpinIdBase, kByteSpinIdBase + kMaxFormFields - 1, &CDspWnd::OnByteSpin)
      .controlRange(BN_CLICKED, kLookupIdBase, kLookupIdBase + kMaxFormFields - 1, &CDspWnd::OnLookupButton)
      .controlRange(BN_CLICKED, kTimeCheckIdBase, kTimeCheckIdBase + kMaxFormFields - 1, &CDspWnd::OnDateClicked)
      .commandRange(kFirstViewCommand, kLastViewCommand, &CDspWnd::OnViewCommand)
      .command(ID_UNIT_CHANGE, &CDspWnd::OnRefreshWeights);
}

void CDspWnd::OnDateClicked(int id) {
  if (m_pForm) m_pForm->OnDateButton(id);
}
void CDspWnd::OnBnClicked(int id) {
  if (m_pForm) m_pForm->RecalcOnChange(id);
}
void CDspWnd::OnEnChange(int id) {
  if (m_pForm) m_pForm->RecalcOnChange(id);
}
void CDspWnd::OnComboBox(int id) {
  if (m_pForm) m_pForm->RecalcOnChange(id);
}
void CDspWnd::OnSpinButton(int id, int delta) {
  if (m_pForm) m_pForm->SpinValue(id, delta);
}
void CDspWnd::OnLookupButton(int id) {
  if (m_pForm) m_pForm->NotifyOwner(id);
}
void CDspWnd::OnRefreshWeights() {
  if (m_pForm) m_pForm->RefreshWeights();
}
// Reached when an edit or a combo box loses the focus, and also when a combo box drops its list
// down.
void CDspWnd::OnFieldLeft(int id) {
  if (m_pForm) m_pForm->OnFieldKillFocus(id, this);
}

void CDspWnd::OnViewCommand(int id) {
  if (!m_pForm) return;
  // Sent, not posted: the view has dealt with the command before this returns.
  if (Window* view = m_pForm->GetOwner()) view->send(WM_COMMAND, static_cast<WParam>(id), 0);
}

LResult CDspWnd::OnDateChange(NotifyHeader& h) {
  if (m_pForm) m_pForm->RecalcOnChange(h.idFrom);
  return 0;
}

LResult CDspWnd::OnUnitSpin(NotifyHeader& h) {
  // Goes through the virtual OnSpinButton with the spin button's own ID, not that of the field
  // beside it.
  OnSpinButton(h.idFrom, static_cast<UpDownNotify&>(h).delta);
  return 0;
}

LResult CDspWnd::OnByteSpin(NotifyHeader& h) {
  if (!m_pForm) return 0;
  // The offset within the spin range is the field's index: kByteSpinIdBase + 3 belongs to field 3.
  // The cast gives null for a missing field or one of another class.
  auto* field = dynamic_cast<CDspByte*>(m_pForm->FieldAt(h.idFrom - kByteSpinIdBase));
  if (!field || field->GetType() != FLD_BYTE) return 0;
  field->OnSpin(static_cast<UpDownNotify&>(h).delta);
  // Moves the ID from the spin range to the field range, so spin 3 is reported as kCtlIdBase + 3,
  // as if the field itself had changed.
  m_pForm->RecalcOnChange(h.idFrom - (kByteSpinIdBase - kCtlIdBase));
  return 1;  // the field shows the value itself
}

// False lets the message go on to normal dispatch, true ends it here. Enter, Esc and the function
// keys are taken out before dialogMessage can use them for dialog navigation.
bool CDspWnd::preTranslate(Message& m) {
  const int vk = static_cast<int>(m.wParam);
  // Windows reports F10 as a system key, so the F2 to F12 test further down would miss it.
  if ((m.id == WM_SYSKEYDOWN || m.id == WM_SYSKEYUP) && vk == VK_F10) return false;
  if (m.id == WM_KEYDOWN || m.id == WM_KEYUP) {
    if (vk == VK_RETURN) {
      // The Tab goes to the control that has the focus, as a typed one would.
      Window* target = Window::focus();
      if (!target || !target->isDescendantOf(this)) target = this;
      // Key down and key up are both turned into the same message with VK_TAB, so the target gets
      // a complete key stroke.
      target->post(m.id, VK_TAB, m.lParam);
      return false;  // the view still sees the Enter
    }
    if (vk == VK_ESCAPE) {
      // The cancel is posted once, on key down; the key up is swallowed too, so no half of the
      // stroke goes further.
      if (m.id == WM_KEYDOWN) post(WM_COMMAND, ID_VIEW_CANCEL);
      return true;
    }
    if (vk >= VK_F2 && vk <= VK_F12) return false;
  }
  return dialogMessage(m);
}

LResult CDspWnd::OnPaintMsg(Message&) {
  // Needed even if nothing is filled below: beginPaint validates the window, and without it
  // Windows would keep sending WM_PAINT.
  auto dc = beginPaint();
  if (!ColourSchemeOn()) {
    dc->fillRect(clientRect(), WhiteBrush());
  } else if (m_pForm) {
    if (const Brush* b = m_pForm->GetCtlBrush(nullptr)) dc->fillRect(clientRect(), *b);
  }
  return 0;
}

LResult CDspWnd::OnCtlColor(Message& m) {
  auto* dc = reinterpret_cast<DeviceContext*>(m.wParam);
  Window* control = Window::fromHandle(Handle::fromParam(m.lParam));
  // Only static texts and buttons: a read-only edit asks as a static does,
  // and colours itself (the unit boxes' grey).
  if (control && control->className() != "Static" && control->className() != "Button") return defaultProc(m);
  if (dc) {
    if (control && control->id() == kTitlePromptId) dc->setTextColor(ColourItem(11));
    // Without this the text would be drawn on a box of the device context's own background colour
    // instead of on the brush.
    dc->setBkMode(TRANSPARENT);
  }
  // The control's background is filled with this brush after the handler has returned, so it must
  // be one that outlives the call, not a local one.
  const Brush* brush = &WhiteBrush();
  if (ColourSchemeOn() && m_pForm) brush = m_pForm->GetCtlBrush(control);
  return reinterpret_cast<LResult>(brush);
}
