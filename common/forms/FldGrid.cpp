/*
 * Shows the lines of a text as numbered grid rows and lets the operator type in an edit laid over
 * the current cell. StartEdit fills, places and shows that edit; Commit copies its text into the
 * current cell and hides it. Whether the edit is shown is the state that both classes go by: a
 * Commit with the edit hidden does nothing, so the several events that end an edit may each ask
 * for one. Commit writes to the current row and column, so it must run before the row changes.
 */
#include "common/forms/FldGrid.h"

#include "platform/win/DeviceContext.h"
#include "platform/win/Loop.h"
#include "platform/win/Text.h"

using namespace platform::win;

namespace {
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

// ---------------------------------------------------------------- cell edit

CGridEdit::CGridEdit() {
  MessageMap<CGridEdit>(this)
      .on(WM_KEYDOWN, &CGridEdit::OnKeyDown)
      .on(WM_CHAR, &CGridEdit::OnChar)
      .on(WM_KILLFOCUS, &CGridEdit::OnKillFocus)
      .on(WM_GETDLGCODE, &CGridEdit::OnGetDlgCode);
}

LResult CGridEdit::OnKeyDown(Message& m) {
  Window* grid = parent();
  switch (static_cast<int>(m.wParam)) {
    case VK_ESCAPE:
      // Emptied and hidden before the focus moves: the commits that follow from the focus change
      // then find no shown edit, and the cell keeps its old text.
      setText("");
      show(false);
      if (grid) grid->setFocus();
      break;
    case VK_UP:
      // Posted, so the edit finishes this key before the grid commits, hides it and moves.
      if (grid) grid->post(WM_COMMAND, ID_GRID_UP, 0);
      break;
    case VK_DOWN:
      if (grid) grid->post(WM_COMMAND, ID_GRID_DOWN, 0);
      break;
    default:
      break;
  }
  return chain(m);
}

LResult CGridEdit::OnChar(Message& m) {
  // Enter ends the typing: the grid keeps the line as it takes the focus
  // back. (On its character, not its key down, so that the character does not
  // reach the grid and start the editing again.)
  if (m.wParam == '\r' || m.wParam == '\n') {
    if (Window* grid = parent()) grid->setFocus();
    return 0;
  }
  // The character of Esc; the key down has already dropped the typing.
  if (m.wParam == 27) return 0;
  return chain(m);
}

LResult CGridEdit::OnKillFocus(Message& m) {
  LResult r = chain(m);
  // Posted for the case where the focus goes somewhere other than the grid. If the grid took it,
  // OnSetFocus has already committed and this one does nothing.
  if (Window* grid = parent()) grid->post(WM_COMMAND, ID_GRID_COMMIT, 0);
  return r;
}

// ---------------------------------------------------------------- grid

CFldGrid::CFldGrid() {
  MessageMap<CFldGrid>(this)
      .reflectNotify(GRIDN_KEYPRESS, &CFldGrid::OnKeyPress)
      .reflectNotify(GRIDN_DBLCLICK, &CFldGrid::OnDblClick)
      .reflectNotify(GRIDN_LEAVECELL, &CFldGrid::OnLeaveCell)
      .on(WM_KEYDOWN, &CFldGrid::OnKeyDown)
      .on(WM_SETFOCUS, &CFldGrid::OnSetFocus)
      .on(WM_GETDLGCODE, &CFldGrid::OnGetDlgCode)
      .command(ID_GRID_UP, &CFldGrid::OnUp)
      .command(ID_GRID_DOWN, &CFldGrid::OnDown)
      .command(ID_GRID_COMMIT, &CFldGrid::Commit);
}

CFldGrid::~CFldGrid() {
  // The edit is a child of the grid, so its window goes first, while both objects are still whole.
  m_edit.destroy();
  destroy();
}

bool CFldGrid::Create(Window* pParent, int id, const Rect& rect, std::uint32_t style) {
  if (!create(pParent, id, rect, style)) return false;
  if (auto dc = getDC()) {
    Size ppi = dc->pixelsPerInch();
    m_nPpiX = ppi.cx > 0 ? ppi.cx : 96;
    m_nPpiY = ppi.cy > 0 ? ppi.cy : 96;
  }
  // Made without WS_VISIBLE and with no size; StartEdit places and shows it.
  m_edit.create(this, id, Rect{0, 0, 0, 0}, WS_CHILD | ES_AUTOHSCROLL | ES_WANTRETURN);
  setFixedRows(0);
  SetRowCount(kRows);
  setColWidth(0, kNumberTwips);
  setColWidth(1, kTextTwips);
  setColAlignment(1, GRID_ALIGN_LEFT_TOP);
  // Cell (0, 0) once the grid is laid out: where the cell edit's offsets start.
  setRow(0);
  setCol(0);
  m_nFirstLeft = cellLeft();
  m_nFirstTop = cellTop();
  // The text column stays current, since StartEdit and Commit work on the current column.
  setCol(1);
  return true;
}

void CFldGrid::SetRowCount(int rows) {
  int old = this->rows();
  setRows(rows);
  // If the rows are already numbered, only the new ones get a number: growing from 50 to 51 writes
  // just "51". On the first call column 0 has no "1" yet, so every row is numbered.
  for (int r = std::min(old, rows) > 0 && textMatrix(0, 0) == "1" ? old : 0; r < rows; ++r)
    setTextMatrix(r, 0, std::to_string(r + 1));
}

void CFldGrid::SetLines(std::string_view text) {
  for (int r = 0; r < rows(); ++r) setTextMatrix(r, 1, "");
  int row = 0;
  // "a\r\n" gives two rows, "a" and an empty one, because the piece after the last separator
  // counts as a line too.
  for (std::size_t start = 0;; ++row) {
    std::size_t end = text.find("\r\n", start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (row >= rows()) SetRowCount(row + 1);
    setTextMatrix(row, 1, std::string(piece));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
}

std::string CFldGrid::GetLines() const {
  // A line being typed counts as the cell's text.
  auto cell = [this](int r) { return m_edit.shown() && r == row() && col() == 1 ? m_edit.text() : textMatrix(r, 1); };
  // Row 0 is the fallback and is not tested, so it is part of the result even when blank. Rows
  // "a", "", "b", "" give "a\r\n\r\nb": inner blank rows stay, trailing ones go.
  int k = 0;
  for (int r = rows() - 1; r > 0; --r)
    if (!Blank(cell(r))) {
      k = r;
      break;
    }
  std::string out;
  for (int r = 0; r <= k; ++r) {
    if (r > 0) out += "\r\n";
    out += cell(r);
  }
  return out;
}

int CFldGrid::LastTextRow() const {
  for (int r = rows() - 1; r >= 0; --r)
    if (!textMatrix(r, 1).empty()) return r;
  return -1;
}

// Does nothing if the grid or a window above it is disabled.
void CFldGrid::StartEdit(int key) {
  if (!enabledInTree()) return;
  if (key == VK_RETURN) {
    m_edit.setText(textMatrix(row(), col()));
    m_edit.setSel(0, -1);
  } else {
    m_edit.setText(platform::win::toUtf8(static_cast<char32_t>(key)));
    m_edit.setSel(1, 1);
  }
  // The grid measures in twips, 1440 to the inch, and the edit in pixels: an offset of 600 twips
  // at 96 pixels per inch is 40 pixels. Subtracting the place of cell (0, 0) makes the offsets
  // start from zero.
  int left = (cellLeft() - m_nFirstLeft) * m_nPpiX / 1440;
  int top = (cellTop() - m_nFirstTop) * m_nPpiY / 1440;
  int width = cellWidth() * m_nPpiX / 1440;
  int height = cellHeight() * m_nPpiY / 1440;
  m_edit.move(Rect{left, top, left + width, top + height});
  m_edit.show(true);
  m_edit.setFocus();
}

void CFldGrid::Commit() {
  if (!m_edit.shown()) return;
  setTextMatrix(row(), col(), m_edit.text());
  CancelEdit();
}

void CFldGrid::CancelEdit() {
  // Keys go on to the grid, not to the hidden edit.
  const bool focused = m_edit.hasFocus();
  // Hidden before the focus returns to the grid, as OnSetFocus calls Commit again and must find
  // nothing to do.
  m_edit.setText("");
  m_edit.show(false);
  if (focused) setFocus();
}

// A row outside the grid is ignored.
void CFldGrid::MoveRow(int r) {
  if (r < 0 || r >= rows()) return;
  setRow(r);
  // Into view: the rows above the top row scroll in, a row far below brings
  // the top row after it.
  if (r < topRow()) setTopRow(r);
  else if (int shown = std::max(1, rect().height() * 1440 / std::max(1, m_nPpiY) / std::max(1, rowHeight(r)));
           r >= topRow() + shown)
    setTopRow(r - shown + 1);
}

void CFldGrid::OnUp() {
  Commit();
  if (row() > 0) MoveRow(row() - 1);
}

void CFldGrid::OnDown() {
  Commit();
  if (row() + 1 < rows()) MoveRow(row() + 1);
}

void CFldGrid::DeleteLine() {
  int last = LastTextRow();
  int cur = row();
  // Below the last text there is nothing to pull up.
  if (last < 0 || cur > last) return;
  for (int r = cur; r < last; ++r) setTextMatrix(r, 1, textMatrix(r + 1, 1));
  setTextMatrix(last, 1, "");
}

void CFldGrid::InsertLine() {
  // An empty grid counts as if row 0 were in use.
  int last = std::max(LastTextRow(), 0);
  int cur = row();
  if (cur > last) return;
  if (last + 1 >= rows()) SetRowCount(last + 2);  // the last row is in use: one more, nothing drops off
  // From the bottom up, so each line is copied before the one above overwrites it.
  for (int r = last; r >= cur; --r) setTextMatrix(r + 1, 1, textMatrix(r, 1));
  setTextMatrix(cur, 1, "");
}

LResult CFldGrid::OnKeyPress(NotifyHeader& h) {
  auto& n = static_cast<GridNotify&>(h);
  // Other control characters, such as Tab or Backspace, do not start an edit.
  if (n.key == VK_RETURN || n.key >= 0x20) StartEdit(n.key);
  n.key = 0;
  return 0;
}

LResult CFldGrid::OnDblClick(NotifyHeader&) {
  StartEdit(VK_RETURN);
  return 0;
}

LResult CFldGrid::OnLeaveCell(NotifyHeader&) {
  Commit();
  return 0;
}

LResult CFldGrid::OnKeyDown(Message& m) {
  switch (static_cast<int>(m.wParam)) {
    // Returns without chaining, so the base grid does not move the row a second time.
    case VK_UP: OnUp(); return 0;
    case VK_DOWN: OnDown(); return 0;
    case VK_DELETE: if (enabledInTree()) DeleteLine(); break;
    case VK_INSERT: if (enabledInTree()) InsertLine(); break;
    default: break;
  }
  return chain(m);
}

LResult CFldGrid::OnSetFocus(Message& m) {
  Commit();
  return chain(m);
}
