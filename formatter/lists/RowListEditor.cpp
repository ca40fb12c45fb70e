/*
 * Runs an editable list whose rows are stored by the derived class: this class keeps the current
 * index and reaches the rows through Count, Line, EditAt, InsertAt and EraseAt. A key or list
 * message leads to one of the item methods, which changes the rows, then refills the list and sets
 * the modified mark. CreateList comes first, as it measures the font that PlaceList and
 * PaintHeading count in.
 */
#include "formatter/lists/RowListEditor.h"

#include "platform/win/Loop.h"

namespace win = platform::win;

CRowListEditor::CRowListEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp)
    : CFmtEditor(pFrame, identity, closeText, closeHelp) {
  win::MessageMap<CRowListEditor>(this)
      .control(win::LBN_SELCHANGE, kListId, &CRowListEditor::OnListSelect)
      .control(win::LBN_DBLCLK, kListId, &CRowListEditor::EditItem);
  m_list.onKey = [this](int vk) {
    if (vk == win::VK_DELETE) DeleteItem();
    else if (vk == win::VK_INSERT) InsertItem();
    else EditItem();
  };
}

void CRowListEditor::CreateList() {
  MeasureFixedFont(m_nCharWidth, m_nLineHeight);
  m_list.create(this, kListId, win::Rect{0, 0, 10, 10},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY | win::WS_TABSTOP);
  m_list.setFont(win::Font::fixedPitch());
  PlaceList();
}

void CRowListEditor::PlaceList() {
  const win::Rect c = clientRect();
  if (m_list.alive()) m_list.move(win::Rect{0, 5 * m_nLineHeight, c.width(), c.height()});
}

void CRowListEditor::PaintHeading(const std::string& heading) {
  auto dc = beginPaint();
  if (!dc) return;
  dc->fillRect(clientRect(), m_white);
  dc->selectFont(win::Font::fixedPitch());
  dc->setBkMode(win::TRANSPARENT);
  dc->textOut({3, 4 * m_nLineHeight}, heading);
}

void CRowListEditor::RefillList() {
  m_list.resetContent();
  for (int i = 0; i < Count(); ++i) m_list.addString(Line(i));
  // The index can be past the end when the rows were replaced by fewer.
  if (m_nCurrent >= Count()) m_nCurrent = -1;
  m_list.setCurSel(m_nCurrent < 0 && m_bSelectFirst ? 0 : m_nCurrent);
}

void CRowListEditor::OnListSelect() {
  const int sel = m_list.curSel();
  m_nCurrent = sel >= 0 && sel < Count() ? sel : -1;
}

void CRowListEditor::EditItem() {
  // The index is checked against the rows again, not only for -1, since EditAt indexes without a
  // check.
  if (m_nCurrent < 0 || m_nCurrent >= Count()) return;
  win::Window* focus = win::Window::focus();
  const bool changed = EditAt(m_nCurrent);
  if (focus && focus->alive()) focus->setFocus();
  if (!changed) return;
  RefillList();
  SetModified();
}

void CRowListEditor::DeleteItem() {
  if (m_nCurrent < 0 || m_nCurrent >= Count()) return;
  EraseAt(m_nCurrent);
  // The row after the deleted one moves into its index and becomes current; after the last row
  // there is none.
  if (m_nCurrent >= Count()) m_nCurrent = -1;
  RefillList();
  SetModified();
}

void CRowListEditor::InsertItem() {
  const bool shift = win::Loop::current().keyHeld(win::VK_SHIFT);
  // Without a current row (the last one was deleted) the new one goes last.
  int at = Count();
  // With row 2 of 5 current, Insert puts the new row at 2 and Shift+Insert at 3.
  if (m_nCurrent >= 0 && m_nCurrent < Count()) at = shift ? m_nCurrent + 1 : m_nCurrent;
  win::Window* focus = win::Window::focus();
  const bool added = InsertAt(at);
  if (focus && focus->alive()) focus->setFocus();
  if (!added) return;
  m_nCurrent = at;
  RefillList();
  SetModified();
}

bool CRowListEditor::preTranslate(win::Message& m) {
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP || m.id == win::WM_SYSKEYDOWN || m.id == win::WM_SYSKEYUP) {
    const int vk = static_cast<int>(m.wParam);
    // Enter and F2 to F12 bypass dialogMessage, whose dialog key handling would otherwise get
    // Enter before the list does.
    if (vk == win::VK_RETURN || (vk >= win::VK_F2 && vk <= win::VK_F12)) return false;
  }
  return dialogMessage(m);
}
