/*
 * Shows a list of menu entries over a background picture and hands the chosen entry on as a
 * command. The constructor fixes the rectangle and routes the messages, Create makes the window,
 * and its WM_CREATE builds, places and fills the list. The OK command and a double click both end
 * in OnSelect. Drawing and measuring requests for entries arrive here as the list's parent and are
 * passed on to the list class.
 */
#include "setup/ConfigMenuWnd.h"

#include "common/core/Station.h"
#include "common/station/ConfigDll.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "platform/win/Resources.h"

namespace win = platform::win;

CConfigMenuWnd::CConfigMenuWnd(const win::Rect& area, win::Window* owner) : m_rect(area), m_pOwner(owner) {
  // The bottom edge stays as it was: an area from 0 to 600 gives a window from 120 to 600.
  m_rect.top = static_cast<int>(0.2 * area.height());
  win::MessageMap<CConfigMenuWnd>(this)
      .on(win::WM_CREATE, &CConfigMenuWnd::OnCreate)
      .on(win::WM_SIZE, &CConfigMenuWnd::OnSize)
      .on(win::WM_PAINT, &CConfigMenuWnd::OnPaint)
      .on(win::WM_DRAWITEM, &CConfigMenuWnd::OnDrawItem)
      .on(win::WM_MEASUREITEM, &CConfigMenuWnd::OnMeasureItem)
      .command(ID_VIEW_OK, &CConfigMenuWnd::OnSelect)
      .control(win::LBN_DBLCLK, kListId, &CConfigMenuWnd::OnSelect)
      .command(ID_REFRESH_LAYOUT, &CConfigMenuWnd::OnLangChange);
  m_strCaption = kCaption;
  m_nHelpId = kHelpId;
}

// Destroyed here, while the list pointer, brush and bitmap that the message handlers use still
// exist.
CConfigMenuWnd::~CConfigMenuWnd() { destroy(); }

bool CConfigMenuWnd::Create(win::Window* parent) {
  if (create(win::CreateParams{"ConfigMenu", m_strCaption,
                               win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_DLGFRAME, 0, m_rect,
                               parent, kViewId}))
    return true;
  StationLangMessage(180, msgbox::IconExclamation, {m_strCaption});
  return false;
}

win::LResult CConfigMenuWnd::OnCreate(win::Message&) {
  m_pList = makeChild<CMenuListBox>(SysSettings().pRecord.get(), StationGlobals().pProfile, sysmenu::kConfigMenu,
                                    m_pOwner);
  // The 10 by 10 rectangle is a placeholder; PlaceList sets the real one below. On failure the
  // pointer goes back to null, which the other handlers test before using the list.
  if (!m_pList->CreateList(this, win::Rect{0, 0, 10, 10},
                           win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY | win::LBS_NOINTEGRALHEIGHT)) {
    delete m_pList;
    m_pList = nullptr;
  } else {
    PlaceList();
    Fill();
    m_pList->setCurSel(0);
    m_pList->setFocus();
  }
  m_brush = win::Brush{ColourItem(sysmenu::kMenuColourItem)};
  m_pBrush = &m_brush;
  const win::Bitmap* background = win::loadBitmapResource(kBackground);
  m_background = background ? *background : win::Bitmap::filled(163, 700, 1, 1);
  return 0;
}

void CConfigMenuWnd::Fill() {
  const int entries = static_cast<int>(sysmenu::Table(sysmenu::kConfigMenu).size());
  for (int k = 0; k < entries; ++k) m_pList->AddItem(k);
}

// A client area of 400 by 500 gives a list from x 100 to 300 and y 40 to 490.
void CConfigMenuWnd::PlaceList() {
  const int w = clientRect().width(), h = clientRect().height();
  if (!m_pList) return;
  const int x = static_cast<int>(0.25 * w), y = static_cast<int>(0.08 * h);
  m_pList->move(win::Rect{x, y, x + static_cast<int>(0.5 * w), y + h - static_cast<int>(0.1 * h)});
}

win::LResult CConfigMenuWnd::OnSize(win::Message&) {
  PlaceList();
  invalidate();
  return 0;
}

win::LResult CConfigMenuWnd::OnPaint(win::Message&) {
  // m_pBrush holds the address of m_brush, so assigning a new brush in place keeps that pointer
  // good.
  if (PropertiesRepaintPending()) m_brush = win::Brush{ColourItem(sysmenu::kMenuColourItem)};
  PaintCaption(&m_brush, m_background);
  return 0;
}

win::LResult CConfigMenuWnd::OnDrawItem(win::Message& m) {
  auto* di = reinterpret_cast<win::DrawItem*>(m.lParam);
  if (di && m_pList && di->controlId == kListId) m_pList->DrawItem(*di);
  return 1;
}

win::LResult CConfigMenuWnd::OnMeasureItem(win::Message& m) {
  // The height comes from a static method, so the answer does not depend on the list object or on
  // the entry asked about.
  if (auto* mi = reinterpret_cast<win::MeasureItem*>(m.lParam)) mi->height = CMenuListBox::MeasureItem();
  return 1;
}

void CConfigMenuWnd::OnSelect() {
  if (m_pList) m_pList->ExecSel(m_pList->curSel());
}

void CConfigMenuWnd::OnLangChange() {
  if (m_pList) {
    // The entries are dropped and added afresh, and the selection returns to the first one.
    m_pList->ResetItems();
    Fill();
    m_pList->setCurSel(0);
  }
  invalidate();
}
