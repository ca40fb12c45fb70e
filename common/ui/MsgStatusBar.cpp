/*
 * Keeps a text, a command and an active flag for each pane and redraws from these, so changes to
 * an inactive pane's text show up once it is activated. Clicks go from OnClick through PaneAt to
 * SendPaneCommand, which looks the owner up by handle and sends it a WM_COMMAND. A timer repaints
 * the blinking pane, alternating full and empty text. One bar can be installed station-wide, and
 * message boxes then reach it through a small adapter.
 */
#include "common/ui/MsgStatusBar.h"

#include "common/core/StatusLine.h"
#include "common/text/LangStrings.h"
#include "platform/sys/Format.h"

namespace win = platform::win;

namespace {

CMsgStatusBar* g_pStatusBar = nullptr;

// The installed bar as the status line of message boxes; asked afresh at each
// call, since the bar may go while a box is up.
class StationBarLine : public IStatusLine {
 public:
  void ShowStatusText(std::string_view text) override {
    if (CMsgStatusBar* pBar = StationStatusBar()) pBar->SetText(text, -1);
  }
};

// Static, so the pointer handed to SetStationStatusLine outlives any bar; the adapter simply does
// nothing once the bar is gone.
StationBarLine g_barLine;

}  // namespace

// The alive() test makes a bar whose window is already destroyed, but whose object still exists,
// read as none.
CMsgStatusBar* StationStatusBar() { return g_pStatusBar && g_pStatusBar->alive() ? g_pStatusBar : nullptr; }

void SetStationStatusBar(CMsgStatusBar* pBar) {
  g_pStatusBar = pBar;
  SetStationStatusLine(pBar ? &g_barLine : nullptr);
}

CMsgStatusBar::CMsgStatusBar(win::Window* pOwner, std::uint8_t flag)
    : m_owner(pOwner ? pOwner->handle() : win::Handle{}), m_byFlag(flag) {
  // The array has no initial values of its own, and 0 would count as a command to send, so each
  // pane starts at -1.
  m_commands.fill(-1);
  win::MessageMap<CMsgStatusBar>(this)
      .on(win::WM_TIMER, &CMsgStatusBar::OnTimer)
      .reflectNotify(win::NM_CLICK, &CMsgStatusBar::OnClick);
}

CMsgStatusBar::~CMsgStatusBar() {
  // Forget the bar before its window goes, so that nothing run by destroy() can find it; another
  // bar installed meanwhile stays.
  if (g_pStatusBar == this) g_pStatusBar = nullptr;
  destroy();  // while this class's handlers still run
}

bool CMsgStatusBar::Create(win::Window* pParent, int id, int height) {
  win::Rect client = pParent ? pParent->clientRect() : win::Rect{0, 0, 640, height};
  win::Rect r{0, client.bottom - height, client.right, client.bottom};
  if (!create(pParent, id, r, win::WS_CHILD | win::WS_VISIBLE)) return false;
  std::vector<int> edges;
  // With a client width of 640 each pane gets 640 / 12 = 53 pixels: the edges are 53, 106 up to
  // 583, and the last pane takes the remaining 57 through -1. A parent without width yet gets 50
  // per pane.
  int width = client.width() > 0 ? client.width() / kPanes : 50;
  for (int i = 1; i < kPanes; ++i) edges.push_back(width * i);
  edges.push_back(-1);
  SetPaneWidths(edges);
  return true;
}

void CMsgStatusBar::SetPaneWidths(const std::vector<int>& rightEdges) {
  setParts(rightEdges);
  // Every pane is drawn again, which also gives a newly created bar its labels.
  for (int pane = 0; pane < kPanes; ++pane) UpdatePane(pane);
}

std::string CMsgStatusBar::Label(int pane) const {
  return pane == 0 ? std::string("F1 ") : platform::sys::formatText("%d ", pane + 1);
}

void CMsgStatusBar::SetText(std::string_view text, int pane) {
  if (pane == -1) {
    if (text.empty()) {
      setSimple(false);
    } else {
      // The text is set before the mode is switched on, so the bar never shows the previous single
      // text. The panes' own texts stay in m_texts.
      setPaneText(win::SB_SIMPLEID, std::string(text));
      setSimple(true);
    }
    return;
  }
  if (!ValidPane(pane)) return;
  m_texts[static_cast<std::size_t>(pane)] = text;
  UpdatePane(pane);
}

void CMsgStatusBar::SetTextId(int textId, int pane) {
  CLangStrings* pStrings = TheLangStrings();
  std::string text = LangString(textId, langtype::HelpLine);
  // With the database open an empty text stays empty, and for pane -1 that leaves the single-text
  // mode.
  if (text.empty() && !(pStrings && pStrings->IsDatabaseOpen())) text = "***";
  SetText(text, pane);
}

void CMsgStatusBar::SetPaneText(int paneAndFlags, std::string_view text) {
  // 0x0203 gives pane 3 with the flags 0x0200. The text is not kept in m_texts, so the next
  // UpdatePane of that pane replaces it.
  setPaneText(paneAndFlags & 0xFF, std::string(text), static_cast<unsigned>(paneAndFlags) & 0xFF00u);
}

void CMsgStatusBar::SetPaneCommand(int pane, int commandId) {
  if (ValidPane(pane)) m_commands[static_cast<std::size_t>(pane)] = commandId;
}

void CMsgStatusBar::SetPaneActive(int pane, bool active) {
  if (!ValidPane(pane)) return;
  m_active[static_cast<std::size_t>(pane)] = active;
  UpdatePane(pane);
}

int CMsgStatusBar::GetPaneCommand(int pane) const {
  return ValidPane(pane) ? m_commands[static_cast<std::size_t>(pane)] : -1;
}

bool CMsgStatusBar::IsPaneActive(int pane) const {
  return ValidPane(pane) && m_active[static_cast<std::size_t>(pane)];
}

const std::string& CMsgStatusBar::GetText(int pane) const {
  static const std::string none;
  return ValidPane(pane) ? m_texts[static_cast<std::size_t>(pane)] : none;
}

void CMsgStatusBar::UpdatePane(int pane) {
  if (!ValidPane(pane)) return;
  std::size_t i = static_cast<std::size_t>(pane);
  if (m_active[i])
    setPaneText(pane, Label(pane) + m_texts[i], win::SBT_POPOUT);
  else
    setPaneText(pane, Label(pane), 0);
}

void CMsgStatusBar::SetBlink(int pane) {
  // Remembered because the pane that stops blinking may have been left empty by the last tick.
  int previous = m_nBlinkPane;
  if (pane == -1) {
    killTimer(kBlinkTimer);
    m_bBlinking = false;
    m_nBlinkPane = -1;
  } else {
    // A pane out of range leaves the present blinking as it is.
    if (!ValidPane(pane)) return;
    m_nBlinkPane = pane;
    // Moving the blinking to another pane keeps the running timer and its phase; only a fresh
    // start resets the phase, so that its first tick shows the text.
    if (!m_bBlinking) {
      m_nBlinkPhase = 0;
      m_bBlinking = setTimer(kBlinkTimer, kBlinkMs);
    }
  }
  // A pane left in its dark phase gets its face back.
  if (previous != -1 && previous != m_nBlinkPane) UpdatePane(previous);
}

win::LResult CMsgStatusBar::OnTimer(win::Message& m) {
  // Timers with other ids belong to the base class.
  if (m.wParam != kBlinkTimer) return chain(m);
  if (!m_bBlinking || !ValidPane(m_nBlinkPane)) return 0;
  m_nBlinkPhase ^= 1;
  std::size_t i = static_cast<std::size_t>(m_nBlinkPane);
  // The blinking pane is drawn raised with its text whether or not it is active.
  setPaneText(m_nBlinkPane, m_nBlinkPhase ? Label(m_nBlinkPane) + m_texts[i] : std::string{}, win::SBT_POPOUT);
  return 0;
}

int CMsgStatusBar::PaneAt(int x) const {
  std::vector<int> edges = parts();
  // An edge belongs to the pane on its right: with edges 53 and 106, x = 52 is pane 0 and x = 53
  // is pane 1.
  for (std::size_t i = 0; i < edges.size() && static_cast<int>(i) < kPanes; ++i)
    if (edges[i] == -1 || x < edges[i]) return static_cast<int>(i);
  return -1;
}

win::LResult CMsgStatusBar::OnClick(win::NotifyHeader& header) {
  SendPaneCommand(PaneAt(static_cast<win::StatusBarClick&>(header).point.x));
  return 0;
}

void CMsgStatusBar::SendPaneCommand(int pane) {
  // This also stops the -1 that PaneAt gives for a click past the panes, so the index below is in
  // range.
  if (!IsPaneActive(pane)) return;
  int command = m_commands[static_cast<std::size_t>(pane)];
  win::Window* pOwner = win::Window::fromHandle(m_owner);
  if (command != -1 && pOwner) pOwner->send(win::WM_COMMAND, win::makeWParam(static_cast<unsigned>(command), 0), 0);
}
