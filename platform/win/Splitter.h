#pragma once
// Window classes made by name (for panes created at run time) and the
// splitter window that lays out a grid of panes.
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

using WindowFactory = std::function<Window*()>;
// Registers a class of windows that can be made by name; `windowClass` is the
// class name the made windows get (default: the name itself).
void registerWindowClass(const std::string& name, WindowFactory make, const std::string& windowClass = {});
// A new window object of a registered class (nullptr when unknown), not yet
// created; it deletes itself when its window is destroyed.
Window* makeWindowOfClass(const std::string& name, std::string* windowClass = nullptr);

// Child ids of the panes: first pane id + 16 * row + column.
constexpr int PANE_FIRST_ID = 0xE900;

class Splitter : public Window {
 public:
  Splitter();
  bool createStatic(Window* parent, int rows, int cols, const Rect& rect, int id = PANE_FIRST_ID);
  // Makes the pane's window from a registered class, with its ideal size.
  Window* createPane(int row, int col, const std::string& className, Size ideal, std::uint32_t style = 0);
  Window* pane(int row, int col) const;
  int paneId(int row, int col) const { return PANE_FIRST_ID + 16 * row + col; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  void setColumnWidth(int col, int width);
  void setRowHeight(int row, int height);
  // Places the panes: fixed sizes first, the last row and column take the rest.
  void recalcLayout();
  static constexpr int kBar = 6;

 private:
  LResult onSize(Message&);
  int rows_ = 1, cols_ = 1;
  std::vector<int> widths_, heights_;
};

}  // namespace platform::win
