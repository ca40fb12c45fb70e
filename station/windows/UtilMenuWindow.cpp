/*
 * Menu rows travel from a constant table to the list box with their command number as item data,
 * and only rows whose condition holds are added. Double-click or OK sends the selected row's
 * command back to this same window, where the message map routes 5000 to 5018 through OnEntry to
 * OpenEntry. OpenEntry lets go of the previous child before it makes the next, so one child at
 * most is held. Focus, unit change and next page go on to a living child, and closing it hands
 * focus back to the list.
 */
#include "station/windows/UtilMenuWindow.h"

#include <string>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "platform/sys/Format.h"
#include "station/windows/StationWindows.h"
#include "station/windows/SysLogWindow.h"

namespace win = platform::win;

namespace {

constexpr int kCaptionAfterRelayout = 9102;
constexpr int kNextPage = 352;
constexpr int kSendQueueCaption = 4405;

enum Cond { ChgOp, TktNum, Hdg, TypeAccW, ClrD, PostP, TypeAccA, EditM, SimpleDel, SysLogRight, SendQueue };

struct UtilRow {
  char key;
  int caption;
  int command;
  Cond cond;
};
// The list shows rows in this order. A command also selects what opens: 5003 reaches OpenEntry as
// index 3, so a new row within 5000 to 5018 needs its own case there or takes the default. 359
// lies outside that range and bypasses OnEntry.
constexpr UtilRow kRows[] = {
    {'a', 9200, 359, ChgOp},       {'b', 9201, 5000, TktNum},   {'c', 9202, 5001, Hdg},
    {'d', 9203, 5003, TypeAccW},   {'e', 9204, 5004, ClrD},     {'f', 9205, 5005, PostP},
    {'g', 9206, 5002, TypeAccA},   {'h', 9207, 5006, EditM},    {'j', 9211, 5010, SimpleDel},
    {'k', 9208, 5007, SysLogRight}, {'l', kSendQueueCaption, 5017, SendQueue},
};

// A missing profile, or one without the field, counts as no right; FindField runs first so that
// GetBool is asked only for a field that exists.
bool Right(const std::string& name) {
  const CTblData* p = StationGlobals().pProfile;
  return p && p->FindField(name) && p->GetBool(name);
}
// Tries TR0W, TR1W and so on for letter W, up to kTranTables - 1, and stops at the first right
// held.
bool AnyTable(const char* letter) {
  for (int n = 0; n < kTranTables; ++n)
    if (Right(platform::sys::formatText("TR%d%s", n, letter))) return true;
  return false;
}

bool Holds(Cond c) {
  const CSysSettings& s = SysSettings();
  const bool profile = StationGlobals().pProfile != nullptr;
  switch (c) {
    case ChgOp: return Right("CHGOP");
    case TktNum: return Right("TKTNUM");
    case Hdg: return Right("HDG");
    case TypeAccW: return profile && s.bTypeAcc && AnyTable("W");
    case ClrD: return Right("CLRD");
    case PostP: return profile && !s.bSimple && AnyTable("P");
    case TypeAccA: return profile && s.bTypeAcc && AnyTable("A");
    case EditM: return profile && AnyTable("M");
    case SimpleDel: return s.bSimple && Right("TR3P");
    case SysLogRight: return Right("SYSLOG");
    // Rests on the settings alone, so this row can show even without a profile.
    case SendQueue: return s.lTranSnd != 0 || s.lSlSnd != 0;
  }
  return false;
}

}  // namespace

CUtilMenuWindow::CUtilMenuWindow() {
  m_strCaption = "Utilities Menu";
  m_nHelpId = kUtilMenuHelp;
  win::MessageMap<CUtilMenuWindow>(this)
      .on(win::WM_CREATE, &CUtilMenuWindow::OnCreate)
      .on(win::WM_SIZE, &CUtilMenuWindow::OnSize)
      .on(win::WM_SETFOCUS, &CUtilMenuWindow::OnSetFocus)
      .control(win::LBN_DBLCLK, kUtilMenuListId, &CUtilMenuWindow::OnOK)
      .command(ID_VIEW_OK, &CUtilMenuWindow::OnOK)
      .command(ID_VIEW_CANCEL, &CUtilMenuWindow::OnCancel)
      .command(stationcmd::ChangeOperator, &CUtilMenuWindow::OnChangeOperator)
      .commandRange(kUtilEntryFirst, kUtilEntryLast, &CUtilMenuWindow::OnEntry)
      .command(ID_END_SELECT_WND, &CUtilMenuWindow::OnCloseChild)
      .command(stationcmd::CloseChild, &CUtilMenuWindow::OnCloseChild)
      .command(stationcmd::CloseLog, &CUtilMenuWindow::OnCloseChild)
      .command(stationcmd::CloseOther, &CUtilMenuWindow::OnCloseChild)
      .command(ID_UNIT_CHANGE, &CUtilMenuWindow::OnUnitChange)
      .command(kNextPage, &CUtilMenuWindow::OnNextPage)
      .command(ID_REFRESH_LAYOUT, &CUtilMenuWindow::OnRelayout);
}

// The child was made with this window as its owner, so it goes first, while the list and the base
// window still exist.
CUtilMenuWindow::~CUtilMenuWindow() { m_pChild.reset(); }

bool CUtilMenuWindow::Create(const win::Rect& rect, win::Window* owner) {
  m_pOwner = owner;
  return CreateView(owner, rect, kUtilMenuWindowId);
}

win::LResult CUtilMenuWindow::OnCreate(win::Message&) {
  // The 10 by 10 rectangle is a placeholder that LayOut replaces below. The list must exist before
  // FillMenu adds to it, and LBS_NOTIFY makes it report the double-click mapped to OnOK.
  m_menu.create(this, kUtilMenuListId, win::Rect{0, 0, 10, 10},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY |
                    win::LBS_NOINTEGRALHEIGHT);
  FillMenu();
  LayOut();
  setFocus();
  return 0;
}

void CUtilMenuWindow::FillMenu() {
  // Emptying first keeps a refill from doubling the rows; the selection then returns to the first
  // row.
  m_menu.resetContent();
  for (const UtilRow& row : kRows) {
    if (!Holds(row.cond)) continue;
    const int at = m_menu.addString(LangString(row.caption));
    m_menu.setItemData(at, static_cast<std::uintptr_t>(row.command));
  }
  if (m_menu.count() > 0) m_menu.setCurSel(0);
}

std::vector<int> CUtilMenuWindow::MenuCommands() const {
  std::vector<int> out;
  for (int i = 0; i < m_menu.count(); ++i) out.push_back(static_cast<int>(m_menu.itemData(i)));
  return out;
}

void CUtilMenuWindow::LayOut() {
  const win::Rect c = clientRect();
  const int w = c.width(), h = c.height();
  if (m_menu.alive()) {
    // A client area of 1000 by 500 gives x 250 to 750 and y 40 to 490: half the width, centred,
    // and nine tenths of the height.
    const int x = static_cast<int>(0.25 * w), y = static_cast<int>(0.08 * h);
    m_menu.move(win::Rect{x, y, x + static_cast<int>(0.5 * w), y + (h - static_cast<int>(0.1 * h))});
  }
  if (m_pChild && m_pChild->alive()) m_pChild->move(c);
}

win::LResult CUtilMenuWindow::OnSize(win::Message&) {
  LayOut();
  return 0;
}

win::LResult CUtilMenuWindow::OnSetFocus(win::Message&) {
  if (m_pChild && m_pChild->alive()) m_pChild->setFocus();
  else if (m_menu.alive()) m_menu.setFocus();
  return 0;
}

void CUtilMenuWindow::OnOK() {
  const int sel = m_menu.curSel();
  if (sel < 0) return;
  send(win::WM_COMMAND, static_cast<std::uintptr_t>(m_menu.itemData(sel)));
}

void CUtilMenuWindow::OnEntry(int command) { OpenEntry(command - kUtilEntryFirst); }

void CUtilMenuWindow::OpenEntry(int index) {
  // The old child is released before its successor is made; if making that one fails, m_pChild is
  // null and the menu stays in use.
  OnCloseChild();
  const win::Rect r = clientRect();
  CStationViewRequest req;
  switch (index) {
    case 6:
      req.kind = 330;
      m_pChild = MakeStationView(StationView::GenMaint, *this, r, req);
      break;
    case 7:
      m_pChild = OpenSysLogWindow(r, this, true, false);
      break;
    case 16:
    case 17:
      req.kind = index == 16 ? 77 : 78;
      m_pChild = MakeStationView(StationView::GenMaint, *this, r, req);
      break;
    default:
      // Here the index doubles as the window's mode: command 5004 arrives as 4 and opens mode 4.
      req.mode = index;
      m_pChild = MakeStationView(StationView::PostTran, *this, r, req);
      break;
  }
  if (m_pChild) {
    m_pChild->bringToTop();
    m_pChild->setFocus();
  }
}

void CUtilMenuWindow::OnCloseChild() {
  if (!m_pChild) return;
  // The child may be the sender of the command that closes it: it goes once
  // the message it is handling has returned.
  m_pChild.release()->deleteLater();
  if (m_menu.alive()) m_menu.setFocus();
}

void CUtilMenuWindow::OnUnitChange() {
  if (m_pChild && m_pChild->alive()) m_pChild->send(win::WM_COMMAND, ID_UNIT_CHANGE);
}

void CUtilMenuWindow::OnNextPage() {
  if (m_pChild && m_pChild->alive()) m_pChild->send(win::WM_COMMAND, kNextPage);
}

void CUtilMenuWindow::OnCancel() {
  // Cancel leaves the menu only when no child is held. The command is posted, so the owner acts on
  // it after this handler has returned.
  if (m_pChild) return;
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::SystemMenu);
}

void CUtilMenuWindow::OnChangeOperator() {
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::ChangeOperator);
}

void CUtilMenuWindow::OnRelayout() {
  FillMenu();
  m_strCaption = LangString(kCaptionAfterRelayout);
  invalidate();
}

std::unique_ptr<CUtilMenuWindow> OpenUtilMenuWindow(const win::Rect& rect, win::Window* owner) {
  auto w = std::make_unique<CUtilMenuWindow>();
  // On failure the window object is destroyed here and the caller gets null.
  if (!w->Create(rect, owner)) return nullptr;
  return w;
}
