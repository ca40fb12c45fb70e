/*
 * Gives list-based editors a common window: a painted heading row above a list box that fills the
 * rest. Selection changes keep m_nCurrent in step with the box, while keys and double clicks lead
 * to the insert, edit and delete operations. CreateList must run before ShowList, because the
 * layout uses the line height measured there.
 */
#include "formatter/tables/ListEditor.h"

#include "platform/win/DeviceContext.h"

namespace win = platform::win;

CFmtListEditor::CFmtListEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp, const char* heading,
                               int headingRow, int listRow)
    : CFmtEditor(pFrame, identity, closeText, closeHelp),
      m_pszHeading(heading),
      m_nHeadingRow(headingRow),
      m_nListRow(listRow) {
  win::MessageMap<CFmtListEditor>(this)
      .on(win::WM_PAINT, &CFmtListEditor::OnPaint)
      .on(win::WM_SIZE, &CFmtListEditor::OnSize)
      .control(win::LBN_SELCHANGE, kListId, &CFmtListEditor::OnListSelect)
      .control(win::LBN_DBLCLK, kListId, &CFmtListEditor::OnListDblClick);
  // Delete and Insert are told apart; whatever other key the list reports opens the current entry
  // for editing.
  m_list.onKey = [this](int vk) {
    if (vk == win::VK_DELETE) DeleteCurrent();
    else if (vk == win::VK_INSERT) InsertEntry();
    else EditCurrent();
  };
}

CFmtListEditor::~CFmtListEditor() { destroy(); }

void CFmtListEditor::CreateList() {
  MeasureFixedFont(m_nCharWidth, m_nLineHeight);
  // The size is provisional; OnSize sets the real one.
  m_list.create(this, kListId, win::Rect{0, 0, 10, 10},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY | win::WS_TABSTOP);
  m_list.setFont(win::Font::fixedPitch());
}

void CFmtListEditor::ShowList() {
  // OnSize ignores its message, so an empty one is enough to force the first layout.
  win::Message size;
  OnSize(size);
  m_list.setFocus();
}

win::LResult CFmtListEditor::OnSize(win::Message&) {
  const win::Rect c = clientRect();
  // The top is whole text lines down: list row 2 at a line height of 16 starts at 32.
  m_list.move(win::Rect{0, m_nListRow * m_nLineHeight, c.width(), c.height()});
  return 0;
}

win::LResult CFmtListEditor::OnPaint(win::Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  dc->fillRect(clientRect(), m_white);
  dc->selectFont(win::Font::fixedPitch());
  dc->setBkMode(win::TRANSPARENT);
  dc->setTextColor(win::rgb(0, 0, 0));
  // Drawn in the same fixed-pitch font as the list, so heading columns line up with the row text.
  dc->textOut({3, m_nHeadingRow * m_nLineHeight}, m_pszHeading);
  return 0;
}

void CFmtListEditor::OnListSelect() {
  const int sel = m_list.curSel();
  // A selection outside the items counts as none, stored as -1.
  m_nCurrent = sel >= 0 && sel < ItemCount() ? sel : -1;
}

bool CFmtListEditor::preTranslate(win::Message& m) {
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP) {
    const int vk = static_cast<int>(m.wParam);
    // Return and F2 to F12 skip the dialog key handling, which would otherwise take Return for a
    // default button.
    if (vk == win::VK_RETURN || (vk >= win::VK_F2 && vk <= win::VK_F12)) return false;
  }
  return dialogMessage(m);
}
