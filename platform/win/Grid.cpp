#include "platform/win/Grid.h"

#include "platform/win/DeviceContext.h"

namespace platform::win {

namespace {
constexpr int kDefaultWidth = 960, kDefaultHeight = 240;  // twips
}

Grid::Grid() : Control("MSFlexGridWndClass") {
  setRows(2);
  setCols(2);
}

void Grid::setRows(int rows) {
  rows_ = std::max(rows, 0);
  cells_.resize(static_cast<std::size_t>(rows_));
  for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols_));
  rowHeights_.resize(static_cast<std::size_t>(rows_), kDefaultHeight);
  fixedRows_ = std::min(fixedRows_, rows_);
  row_ = std::clamp(row_, 0, std::max(rows_ - 1, 0));
  topRow_ = std::clamp(topRow_, 0, std::max(rows_ - 1, 0));
  invalidate();
}

void Grid::setCols(int cols) {
  cols_ = std::max(cols, 0);
  for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols_));
  colWidths_.resize(static_cast<std::size_t>(cols_), kDefaultWidth);
  alignments_.resize(static_cast<std::size_t>(cols_), GRID_ALIGN_LEFT_CENTER);
  fixedCols_ = std::min(fixedCols_, cols_);
  col_ = std::clamp(col_, 0, std::max(cols_ - 1, 0));
  invalidate();
}

std::string Grid::textMatrix(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

bool Grid::setTextMatrix(int row, int col, const std::string& text) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
  cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
  invalidate();
  return true;
}

int Grid::colWidth(int col) const {
  return col >= 0 && col < cols_ ? colWidths_[static_cast<std::size_t>(col)] : 0;
}

void Grid::setColWidth(int col, int twips) {
  if (col >= 0 && col < cols_) colWidths_[static_cast<std::size_t>(col)] = std::max(twips, 0);
  invalidate();
}

int Grid::rowHeight(int row) const {
  return row >= 0 && row < rows_ ? rowHeights_[static_cast<std::size_t>(row)] : 0;
}

void Grid::setRowHeight(int row, int twips) {
  if (row >= 0 && row < rows_) rowHeights_[static_cast<std::size_t>(row)] = std::max(twips, 0);
  invalidate();
}

int Grid::colAlignment(int col) const {
  return col >= 0 && col < cols_ ? alignments_[static_cast<std::size_t>(col)] : 0;
}

void Grid::setColAlignment(int col, int alignment) {
  if (col >= 0 && col < cols_) alignments_[static_cast<std::size_t>(col)] = alignment;
  invalidate();
}

void Grid::setRow(int r) {
  if (r >= 0 && r < rows_) row_ = r;
  changed(Change::State);
}

void Grid::setCol(int c) {
  if (c >= 0 && c < cols_) col_ = c;
  changed(Change::State);
}

void Grid::setTopRow(int r) {
  topRow_ = std::clamp(r, fixedRows_, std::max(rows_ - 1, fixedRows_));
  invalidate();
}

int Grid::cellLeft() const {
  int x = 0;
  for (int c = 0; c < col_; ++c) x += colWidth(c);
  return x;
}

int Grid::cellTop() const {
  int y = 0;
  for (int r = 0; r < fixedRows_; ++r) y += rowHeight(r);
  for (int r = std::max(topRow_, fixedRows_); r < row_; ++r) y += rowHeight(r);
  return y;
}

LResult Grid::event(int code, int key) {
  GridNotify n;
  n.row = row_;
  n.col = col_;
  n.key = key;
  notifyParent(n, code);
  return n.key;
}

void Grid::moveTo(int row, int col) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || (row == row_ && col == col_)) return;
  Handle self = handle();
  event(GRIDN_LEAVECELL);
  if (!isWindow(self)) return;
  row_ = row;
  col_ = col;
  changed(Change::State);
  event(GRIDN_ENTERCELL);
  if (isWindow(self)) event(GRIDN_ROWCOLCHANGE);
}

void Grid::clickCell(int row, int col) {
  if (!enabledInTree()) return;
  Handle self = handle();
  if (row >= fixedRows_ && col >= fixedCols_) moveTo(row, col);
  if (isWindow(self)) event(GRIDN_CLICK);
}

void Grid::doubleClick() {
  if (enabledInTree()) event(GRIDN_DBLCLICK);
}

LResult Grid::defaultProc(Message& m) {
  switch (m.id) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CHAR:
      event(GRIDN_KEYPRESS, static_cast<int>(m.wParam));
      return 0;
    case WM_KEYDOWN:
      switch (static_cast<int>(m.wParam)) {
        case VK_UP: moveTo(std::max(row_ - 1, fixedRows_), col_); break;
        case VK_DOWN: moveTo(std::min(row_ + 1, rows_ - 1), col_); break;
        case VK_LEFT: moveTo(row_, std::max(col_ - 1, fixedCols_)); break;
        case VK_RIGHT: moveTo(row_, std::min(col_ + 1, cols_ - 1)); break;
        default: break;
      }
      return 0;
    case WM_PAINT: {
      auto dc = beginPaint();
      Size ppi = dc->pixelsPerInch();
      int y = 0;
      for (int r = 0; r < rows_; ++r) {
        if (r >= fixedRows_ && r < topRow_) continue;
        int h = rowHeight(r) * ppi.cy / 1440, x = 0;
        for (int c = 0; c < cols_; ++c) {
          int w = colWidth(c) * ppi.cx / 1440;
          Rect cell{x, y, x + w, y + h};
          int a = colAlignment(c);
          dc->drawText(textMatrix(r, c), cell, DT_SINGLELINE | (a >= 6 ? DT_RIGHT : 0) | (a % 3 == 1 ? DT_VCENTER : 0));
          x += w;
        }
        y += h;
        if (y > rect().height()) break;
      }
      return 0;
    }
    default:
      return Control::defaultProc(m);
  }
}

}  // namespace platform::win
