// Items D and H: the dial-up window of a site that reaches the others over
// a dial-up line.
#include "update/CommandItem.h"
#include "update/DunWnd.h"
#include "update/UpdMainWindow.h"

bool CUpdMainWindow::DialUpItem(const CCommandItem& item) {
  const auto p = item.Parameters(5);
  HangUpItem();
  m_pDunWnd = std::make_unique<CDunWnd>(m_pLog, p[0], p[1], p[2], p[3], static_cast<int>(ItemNumber(p[4])), &m_db,
                                        this);
  if (!m_pDunWnd->alive()) {
    AddLine("Error creating the dial-up window", true);
    m_pDunWnd.reset();
    return false;
  }
  return true;
}

void CUpdMainWindow::HangUpItem() {
  if (!m_pDunWnd) return;
  m_pDunWnd->HangUp();
  m_pDunWnd.reset();
}
