/*
 * Lists the programs that still answer from other workstations, refreshed once a second while the
 * dialog is open. AddStation puts an entry's age back to 0; OnTimer ages every entry, drops the
 * old ones and writes ListText into the edit control. OK empties the list before the dialog ends.
 */
#include "formatter/ExitOthersDlg.h"
#include "formatter/DialogStyles.h"

#include "formatter/FormFrame.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;
using platform::sys::formatText;

CExitOthersDlg::CExitOthersDlg(CFormFrame* pFrame) : m_pFrame(pFrame) {
  win::MessageMap<CExitOthersDlg>(this).control(win::BN_CLICKED, IdStop, &CExitOthersDlg::OnStopChecking);
}

CExitOthersDlg::~CExitOthersDlg() { destroy(); }

int CExitOthersDlg::Run(win::Window* owner) {
  return doModal(owner, "Exit Halvik on other workstations", win::Rect{0, 0, 100, 100});
}

void CExitOthersDlg::buildControls() {
  using namespace dlgstyle;
  win::DialogLayout l(*this);
  l.add<win::Static>(-1, {7, 7, 233, 25}, Child,
                     "Make sure Halvik is exited on all other network workstations when running \"Formatter\"");
  l.add<win::Edit>(IdList, {7, 28, 233, 100},
                   Child | win::WS_BORDER | win::WS_VSCROLL | win::ES_MULTILINE | win::ES_READONLY);
  l.add<win::Button>(win::IDOK, {60, 106, 110, 120}, Child | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON, "OK");
  l.add<win::Button>(IdStop, {120, 106, 190, 120}, Child | win::WS_TABSTOP, "Stop Checking");
  l.sizeWindow({240, 127});
}

bool CExitOthersDlg::onInitDialog() {
  setFocus();
  setTimer(kTimer, 1000, [this](win::Window&, unsigned, std::uint64_t) { OnTimer(); });
  return true;
}

void CExitOthersDlg::AddStation(std::uint8_t workstation, char letter) {
  // The workstation number alone is the key: a second program answering from the same number only
  // renews the entry, and the first letter stays.
  for (Entry& e : m_entries)
    if (e.workstation == workstation) {
      e.age = 0;
      return;
    }
  m_entries.push_back({workstation, letter, 0});
}

std::string CExitOthersDlg::ListText() const {
  std::string text;
  for (const Entry& e : m_entries) {
    // An entry with another letter is kept and aged, but gets no line.
    const char* name = e.letter == 'F' ? "Formatter" : e.letter == 'W' ? "Halvik" : e.letter == 'C' ? "Configuration" : nullptr;
    if (name) text += formatText("[%d] %s\r\n", static_cast<int>(e.workstation), std::string(name));
  }
  return text;
}

void CExitOthersDlg::OnTimer() {
  for (Entry& e : m_entries) ++e.age;
  // An entry that is not renewed reaches 1, 2, 3 and 4 on the first ticks and goes when the fifth
  // makes it 5.
  std::erase_if(m_entries, [](const Entry& e) { return e.age > 4; });
  setItemText(IdList, ListText());
}

void CExitOthersDlg::onOK() {
  m_entries.clear();
  endDialog(win::IDOK);
}

void CExitOthersDlg::OnStopChecking() {
  if (m_pFrame) m_pFrame->StopPresenceQueries();
}
