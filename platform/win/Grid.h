#pragma once
// A grid of text cells with fixed rows and columns, sizes in twips and a
// current cell; its events go to the parent as WM_NOTIFY.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/Controls.h"

namespace platform::win {

constexpr int GRIDN_ENTERCELL = -1901, GRIDN_LEAVECELL = -1902, GRIDN_ROWCOLCHANGE = -1903,
              GRIDN_KEYPRESS = -1904, GRIDN_DBLCLICK = -1905, GRIDN_CLICK = -1906;
constexpr int GRID_ALIGN_LEFT_TOP = 0, GRID_ALIGN_LEFT_CENTER = 1, GRID_ALIGN_RIGHT_CENTER = 7;

// GRIDN_KEYPRESS: the parent may change `key` (0 swallows it).
struct GridNotify : NotifyHeader {
  int row = 0, col = 0;
  int key = 0;
};

class Grid : public Control {
 public:
  Grid();
  void setRows(int rows);
  void setCols(int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Changing the fixed rows scrolls back to the first row after them.
  void setFixedRows(int n) { topRow_ = fixedRows_ = std::clamp(n, 0, rows_); }
  void setFixedCols(int n) { fixedCols_ = std::clamp(n, 0, cols_); }
  int fixedRows() const { return fixedRows_; }
  int fixedCols() const { return fixedCols_; }
  std::string textMatrix(int row, int col) const;
  bool setTextMatrix(int row, int col, const std::string& text);
  int colWidth(int col) const;
  void setColWidth(int col, int twips);
  int rowHeight(int row) const;
  void setRowHeight(int row, int twips);
  int colAlignment(int col) const;
  void setColAlignment(int col, int alignment);
  // The current cell; moving it is silent (as setting Row/Col is).
  int row() const { return row_; }
  int col() const { return col_; }
  void setRow(int r);
  void setCol(int c);
  int topRow() const { return topRow_; }
  void setTopRow(int r);
  // Position and size of the current cell in twips, from the grid's corner.
  int cellLeft() const;
  int cellTop() const;
  int cellWidth() const { return colWidth(col_); }
  int cellHeight() const { return rowHeight(row_); }
  // What a user does: clicks a cell (leave, enter, row/col change), double-clicks.
  void clickCell(int row, int col);
  void doubleClick();

 protected:
  LResult defaultProc(Message& m) override;

 private:
  void moveTo(int row, int col);
  LResult event(int code, int key = 0);
  int rows_ = 2, cols_ = 2, fixedRows_ = 1, fixedCols_ = 1;
  int row_ = 1, col_ = 1, topRow_ = 1;
  std::vector<std::vector<std::string>> cells_;
  std::vector<int> colWidths_, rowHeights_, alignments_;
};

}  // namespace platform::win
