/*
 * Keeps a registry of window factories by class name and uses it to fill the cells of a grid of
 * child windows. The splitter itself holds just the sizes of its columns and rows; a pane is found
 * again through its child id. Creating a pane, changing a size or receiving WM_SIZE runs
 * recalcLayout(), which moves the existing panes into place. createStatic() has to come first,
 * since createPane() needs a live splitter.
 */
#include "platform/win/Splitter.h"

#include <algorithm>
#include <map>

namespace platform::win {

namespace {
struct ClassEntry {
  WindowFactory make;
  std::string windowClass;
};
// Built on first use, so a registration made while other static objects are still being
// initialised finds a ready map.
std::map<std::string, ClassEntry>& classes() {
  static std::map<std::string, ClassEntry> c;
  return c;
}
}  // namespace

void registerWindowClass(const std::string& name, WindowFactory make, const std::string& windowClass) {
  classes()[name] = ClassEntry{std::move(make), windowClass.empty() ? name : windowClass};
}

Window* makeWindowOfClass(const std::string& name, std::string* windowClass) {
  auto it = classes().find(name);
  if (it == classes().end()) return nullptr;
  Window* w = it->second.make();
  if (!w) return nullptr;
  w->setAutoDelete(true);
  if (windowClass) *windowClass = it->second.windowClass;
  return w;
}

Splitter::Splitter() { MessageMap<Splitter>(this).on(WM_SIZE, &Splitter::onSize); }

bool Splitter::createStatic(Window* parent, int rows, int cols, const Rect& rect, int id) {
  // paneId() steps 16 ids per row: with 17 columns, cell (0,16) and cell (1,0) would both get the
  // first id + 16.
  if (rows < 1 || rows > 16 || cols < 1 || cols > 16) return false;
  rows_ = rows;
  cols_ = cols;
  widths_.assign(static_cast<std::size_t>(cols), 0);
  heights_.assign(static_cast<std::size_t>(rows), 0);
  return create("Splitter", "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

Window* Splitter::createPane(int row, int col, const std::string& className, Size ideal, std::uint32_t style) {
  if (!alive() || row < 0 || row >= rows_ || col < 0 || col >= cols_ || pane(row, col)) return nullptr;
  std::string windowClass;
  Window* w = makeWindowOfClass(className, &windowClass);
  if (!w) return nullptr;
  // A column is as wide as the widest ideal among its panes: ideals of 80 and 120 give 120.
  widths_[static_cast<std::size_t>(col)] = std::max(widths_[static_cast<std::size_t>(col)], ideal.cx);
  heights_[static_cast<std::size_t>(row)] = std::max(heights_[static_cast<std::size_t>(row)], ideal.cy);
  CreateParams p;
  p.className = windowClass;
  p.style = WS_CHILD | WS_VISIBLE | style;
  p.parent = this;
  p.id = paneId(row, col);
  // A failed creation has already deleted the window (it deletes itself).
  if (!w->create(p)) return nullptr;
  recalcLayout();
  return w;
}

Window* Splitter::pane(int row, int col) const { return child(paneId(row, col)); }

void Splitter::setColumnWidth(int col, int width) {
  if (col >= 0 && col < cols_) widths_[static_cast<std::size_t>(col)] = std::max(width, 0);
  recalcLayout();
}

void Splitter::setRowHeight(int row, int height) {
  if (row >= 0 && row < rows_) heights_[static_cast<std::size_t>(row)] = std::max(height, 0);
  recalcLayout();
}

void Splitter::recalcLayout() {
  Rect c = clientRect();
  int y = 0;
  for (int r = 0; r < rows_; ++r) {
    // The last row and column ignore their stored size. With a client width of 300 and a first
    // column of 100, the second starts at 106 and gets 194.
    int h = r == rows_ - 1 ? std::max(c.bottom - y, 0) : heights_[static_cast<std::size_t>(r)];
    int x = 0;
    for (int col = 0; col < cols_; ++col) {
      int w = col == cols_ - 1 ? std::max(c.right - x, 0) : widths_[static_cast<std::size_t>(col)];
      if (Window* p = pane(r, col)) p->move(Rect{x, y, x + w, y + h});
      x += w + kBar;
    }
    y += h + kBar;
  }
}

LResult Splitter::onSize(Message&) {
  recalcLayout();
  return 0;
}

}  // namespace platform::win
