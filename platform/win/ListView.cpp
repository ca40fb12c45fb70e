#include "platform/win/ListView.h"

#include <algorithm>
#include <utility>
#include <cctype>

#include "platform/win/DeviceContext.h"
#include "platform/win/Text.h"

namespace platform::win {

ListView::ListView() : Control("SysListView32") {}

int ListView::insertColumn(int index, const std::string& text, int format, int width) {
  if (index < 0 || index > columnCount()) index = columnCount();
  columns_.insert(columns_.begin() + index, Column{text, format, width});
  for (Row& r : rows_)
    if (static_cast<int>(r.cells.size()) > index) r.cells.insert(r.cells.begin() + index, std::string{});
  invalidate();
  return index;
}

bool ListView::deleteColumn(int index) {
  if (index < 0 || index >= columnCount()) return false;
  columns_.erase(columns_.begin() + index);
  for (Row& r : rows_)
    if (static_cast<int>(r.cells.size()) > index) r.cells.erase(r.cells.begin() + index);
  invalidate();
  return true;
}

bool ListView::setColumnText(int index, const std::string& text) {
  if (index < 0 || index >= columnCount()) return false;
  columns_[static_cast<std::size_t>(index)].text = text;
  invalidate();
  return true;
}

bool ListView::setColumnWidth(int index, int width) {
  if (index < 0 || index >= columnCount()) return false;
  columns_[static_cast<std::size_t>(index)].width = width;
  invalidate();
  return true;
}

void ListView::setItemCount(int count) {
  if (!ownerData()) return;
  count_ = std::max(count, 0);
  selected_.erase(selected_.lower_bound(count_), selected_.end());
  if (focused_ >= count_) focused_ = -1;
  if (top_ >= count_) top_ = std::max(0, count_ - countPerPage());
  hintFrom_ = hintTo_ = -1;
  changed(Change::State);
  invalidate();
}

int ListView::insertItem(int index, const std::string& text, std::uintptr_t param) {
  if (ownerData()) return -1;
  if (index < 0 || index > itemCount()) index = itemCount();
  Row r;
  r.cells.push_back(text);
  r.param = param;
  rows_.insert(rows_.begin() + index, std::move(r));
  std::set<int> moved;
  for (int s : selected_) moved.insert(s >= index ? s + 1 : s);
  selected_ = moved;
  if (focused_ >= index) ++focused_;
  invalidate();
  return index;
}

bool ListView::setItemText(int item, int subItem, const std::string& text) {
  if (ownerData() || item < 0 || item >= itemCount() || subItem < 0) return false;
  auto& cells = rows_[static_cast<std::size_t>(item)].cells;
  if (static_cast<int>(cells.size()) <= subItem) cells.resize(static_cast<std::size_t>(subItem) + 1);
  cells[static_cast<std::size_t>(subItem)] = text;
  invalidate();
  return true;
}

bool ListView::deleteItem(int item) {
  if (item < 0 || item >= itemCount()) return false;
  if (ownerData()) {
    setItemCount(count_ - 1);
    return true;
  }
  rows_.erase(rows_.begin() + item);
  std::set<int> moved;
  for (int s : selected_)
    if (s != item) moved.insert(s > item ? s - 1 : s);
  selected_ = moved;
  if (focused_ == item) focused_ = -1;
  else if (focused_ > item) --focused_;
  invalidate();
  return true;
}

bool ListView::deleteAllItems() {
  ListViewNotify n;
  notifyParent(n, LVN_DELETEALLITEMS);
  rows_.clear();
  count_ = 0;
  selected_.clear();
  focused_ = anchor_ = -1;
  top_ = 0;
  hintFrom_ = hintTo_ = -1;
  invalidate();
  return true;
}

bool ListView::setItemData(int item, std::uintptr_t param) {
  if (ownerData() || item < 0 || item >= itemCount()) return false;
  rows_[static_cast<std::size_t>(item)].param = param;
  return true;
}

std::string ListView::itemText(int item, int subItem) {
  if (item < 0 || item >= itemCount() || subItem < 0) return {};
  if (!ownerData()) {
    const auto& cells = rows_[static_cast<std::size_t>(item)].cells;
    return subItem < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(subItem)] : std::string{};
  }
  ListViewDisplayInfo info;
  info.item = item;
  info.subItem = subItem;
  info.mask = LVIF_TEXT;
  notifyParent(info, LVN_GETDISPINFO);
  std::u32string t = toUtf32(info.text);
  if (info.textMax > 0 && static_cast<int>(t.size()) >= info.textMax) {
    t.resize(static_cast<std::size_t>(info.textMax - 1));
    return toUtf8(t);
  }
  return info.text;
}

std::uintptr_t ListView::itemData(int item) {
  if (item < 0 || item >= itemCount()) return 0;
  if (!ownerData()) return rows_[static_cast<std::size_t>(item)].param;
  ListViewDisplayInfo info;
  info.item = item;
  info.mask = LVIF_PARAM;
  notifyParent(info, LVN_GETDISPINFO);
  return info.param;
}

unsigned ListView::itemState(int item, unsigned mask) const {
  unsigned s = (selected_.count(item) ? LVIS_SELECTED : 0) | (focused_ == item && item >= 0 ? LVIS_FOCUSED : 0);
  return s & mask;
}

void ListView::changeState(int item, unsigned newState, unsigned mask) {
  unsigned old = itemState(item, LVIS_SELECTED | LVIS_FOCUSED);
  unsigned now = (old & ~mask) | (newState & mask);
  if (old == now) return;
  if (mask & LVIS_SELECTED) {
    if (now & LVIS_SELECTED) selected_.insert(item);
    else selected_.erase(item);
  }
  if (mask & LVIS_FOCUSED) {
    if (now & LVIS_FOCUSED) focused_ = item;
    else if (focused_ == item) focused_ = -1;
  }
  ListViewNotify n;
  n.item = item;
  n.newState = now;
  n.oldState = old;
  n.changed = LVIF_STATE;
  notifyParent(n, LVN_ITEMCHANGED);
}

bool ListView::setItemState(int item, unsigned state, unsigned mask) {
  if (item == -1) {
    if (ownerData()) {
      // Owner data: one notice for every row.
      unsigned oldSel = selected_.empty() ? 0 : LVIS_SELECTED;
      if (mask & LVIS_SELECTED) {
        selected_.clear();
        if (state & LVIS_SELECTED)
          for (int i = 0; i < count_; ++i) selected_.insert(selected_.end(), i);
      }
      ListViewNotify n;
      n.item = -1;
      n.newState = state & mask;
      n.oldState = oldSel;
      n.changed = LVIF_STATE;
      notifyParent(n, LVN_ITEMCHANGED);
    } else {
      for (int i = 0; i < itemCount(); ++i) changeState(i, state, mask);
    }
    invalidate();
    return true;
  }
  if (item < 0 || item >= itemCount()) return false;
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && focused_ >= 0 && focused_ != item)
    changeState(focused_, 0, LVIS_FOCUSED);
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && hasStyle(LVS_SINGLESEL))
    for (int s : std::vector<int>(selected_.begin(), selected_.end()))
      if (s != item) changeState(s, 0, LVIS_SELECTED);
  changeState(item, state, mask);
  invalidate();
  return true;
}

int ListView::nextItem(int start, int flags) const {
  if (flags & LVNI_SELECTED) {
    for (auto it = selected_.upper_bound(start); it != selected_.end(); ++it)
      if (!(flags & LVNI_FOCUSED) || *it == focused_) return *it;
    return -1;
  }
  if (flags & LVNI_FOCUSED) return focused_ > start ? focused_ : -1;
  return start + 1 < itemCount() ? start + 1 : -1;
}

int ListView::countPerPage() const {
  int h = rect().height() - (hasStyle(LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight);
  return std::max(1, h / itemHeight_);
}

void ListView::scrollTo(int top) {
  int maxTop = std::max(0, itemCount() - countPerPage());
  top_ = std::clamp(top, 0, maxTop);
  changed(Change::State);
  invalidate();
}

bool ListView::ensureVisible(int item) {
  if (item < 0 || item >= itemCount()) return false;
  if (item < top_) scrollTo(item);
  else if (item >= top_ + countPerPage()) scrollTo(item - countPerPage() + 1);
  return true;
}

int ListView::findItem(const std::string& text, int start, bool partial) {
  if (ownerData()) {
    ListViewFindItem f;
    f.start = start + 1;
    f.text = text;
    f.partial = partial;
    return static_cast<int>(notifyParent(f, LVN_ODFINDITEM));
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string key = lower(text);
  int n = itemCount();
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    std::string t = lower(itemText(i, 0));
    if (partial ? t.rfind(key, 0) == 0 : t == key) return i;
  }
  return -1;
}

void ListView::select(int item, unsigned modifiers) {
  if (item < 0 || item >= itemCount()) return;
  bool extend = !hasStyle(LVS_SINGLESEL) && (modifiers & ModShift) && anchor_ >= 0;
  bool toggle = !hasStyle(LVS_SINGLESEL) && (modifiers & ModCtrl);
  if (extend) {
    int a = std::min(anchor_, item), b = std::max(anchor_, item);
    for (int s : std::vector<int>(selected_.begin(), selected_.end()))
      if (s < a || s > b) changeState(s, 0, LVIS_SELECTED);
    for (int i = a; i <= b; ++i) changeState(i, LVIS_SELECTED, LVIS_SELECTED);
    setItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (toggle) {
    setItemState(item, LVIS_FOCUSED | (itemState(item, LVIS_SELECTED) ^ LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
    anchor_ = item;
  } else {
    for (int s : std::vector<int>(selected_.begin(), selected_.end()))
      if (s != item) changeState(s, 0, LVIS_SELECTED);
    setItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    anchor_ = item;
  }
  ensureVisible(item);
}

namespace {

// The middle of a cell: where a click on it is told to be.
Point middleOf(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

void ListView::clickItem(int item, unsigned modifiers, int subItem) {
  if (!enabledInTree()) return;
  Handle self = handle();
  select(item, modifiers);
  if (!isWindow(self)) return;
  ListViewNotify n;
  n.item = item;
  n.subItem = subItem;
  n.point = middleOf(cellRect(item, subItem));
  notifyParent(n, NM_CLICK);
}

void ListView::doubleClickItem(int item, int subItem) {
  if (!enabledInTree()) return;
  Handle self = handle();
  select(item, 0);
  if (!isWindow(self)) return;
  ListViewNotify n;
  n.item = item;
  n.subItem = subItem;
  n.point = middleOf(cellRect(item, subItem));
  notifyParent(n, NM_DBLCLK);
}

void ListView::rightClickItem(int item, Point at) {
  if (!enabledInTree()) return;
  Handle self = handle();
  if (item >= 0 && !selected_.count(item)) select(item, 0);
  if (!isWindow(self)) return;
  ListViewNotify n;
  n.item = item;
  n.point = at;
  notifyParent(n, NM_RCLICK);
  if (isWindow(self)) send(WM_CONTEXTMENU, handle().value, static_cast<LParam>((at.x & 0xFFFF) | ((at.y & 0xFFFF) << 16)));
}

void ListView::clickColumn(int column) {
  if (!enabledInTree() || column < 0 || column >= columnCount()) return;
  ListViewNotify n;
  n.subItem = column;
  notifyParent(n, LVN_COLUMNCLICK);
}

void ListView::keyDown(int vk, unsigned modifiers) {
  Handle self = handle();
  ListViewKeyDown k;
  k.vk = vk;
  notifyParent(k, LVN_KEYDOWN);
  if (!isWindow(self)) return;
  int n = itemCount();
  if (n == 0) return;
  int cur = focused_ < 0 ? -1 : focused_;
  int target;
  switch (vk) {
    case VK_DOWN: target = std::min(cur + 1, n - 1); break;
    case VK_UP: target = std::max(cur - 1, 0); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_NEXT: target = std::min(std::max(cur, 0) + countPerPage() - 1, n - 1); break;
    case VK_PRIOR: target = std::max(cur - countPerPage() + 1, 0); break;
    default: return;
  }
  select(target, modifiers & ModShift);
}

void ListView::paint() {
  auto dc = beginPaint();
  int n = itemCount();
  int first = top_;
  int last = std::min(n, top_ + countPerPage()) - 1;
  int y = hasStyle(LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight;
  if (!hasStyle(LVS_NOCOLUMNHEADER)) {
    int x = 0;
    for (const Column& c : columns_) {
      Rect r{x, 0, x + c.width, kHeaderHeight};
      dc->drawText(c.text, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      x += c.width;
    }
  }
  if (last < first) return;
  Handle self = handle();
  if (ownerData() && (first != hintFrom_ || last != hintTo_)) {
    hintFrom_ = first;
    hintTo_ = last;
    ListViewCacheHint h;
    h.from = first;
    h.to = last;
    notifyParent(h, LVN_ODCACHEHINT);
    if (!isWindow(self)) return;
  }
  for (int i = first; i <= last; ++i) {
    Rect row{0, y + (i - first) * itemHeight_, rect().width(), y + (i - first + 1) * itemHeight_};
    if (hasStyle(LVS_OWNERDRAWFIXED) && parent()) {
      askParentToDraw(ODT_LISTVIEW, i, dc.get(), row,
                      (selected_.count(i) ? ODS_SELECTED : 0) | (i == focused_ ? ODS_FOCUS : 0));
    } else {
      int x = 0;
      for (int c = 0; c < columnCount(); ++c) {
        const Column& col = columns_[static_cast<std::size_t>(c)];
        Rect cell{x, row.top, x + col.width, row.bottom};
        if (c == 0 && images_[LVSIL_SMALL]) {
          // The row's picture, then its text.
          Size s = images_[LVSIL_SMALL]->imageSize();
          int image = itemImage(i);
          if (!isWindow(self)) return;
          if (image >= 0) images_[LVSIL_SMALL]->draw(*dc, image, Point{cell.left + 2, cell.top + (cell.height() - s.cy) / 2});
          cell.left += s.cx + 4;
        }
        unsigned align = col.format == LVCFMT_RIGHT ? DT_RIGHT : col.format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
        dc->drawText(itemText(i, c), cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align);
        x += col.width;
      }
    }
    if (!isWindow(self)) return;
  }
}

ImageList* ListView::setImageList(ImageList* list, int which) {
  if (which < 0 || which > 2) return nullptr;
  ImageList* old = std::exchange(images_[which], list);
  changed(Change::State);
  invalidate();
  return old;
}

ImageList* ListView::imageList(int which) const { return which >= 0 && which <= 2 ? images_[which] : nullptr; }

int ListView::itemImage(int item) {
  if (item < 0 || item >= itemCount()) return -1;
  if (!ownerData()) return rows_[static_cast<std::size_t>(item)].image;
  ListViewDisplayInfo info;
  info.item = item;
  info.mask = LVIF_IMAGE;
  info.image = -1;
  notifyParent(info, LVN_GETDISPINFO);
  return info.image;
}

bool ListView::setItemImage(int item, int image) {
  if (ownerData() || item < 0 || item >= itemCount()) return false;
  rows_[static_cast<std::size_t>(item)].image = image;
  changed(Change::State);
  invalidate();
  return true;
}

Rect ListView::cellRect(int item, int subItem) const {
  if (item < 0 || item >= itemCount() || subItem < 0 || subItem >= std::max(1, columnCount())) return Rect{};
  int x = 0;
  for (int c = 0; c < subItem; ++c) x += columns_[static_cast<std::size_t>(c)].width;
  int w = columnCount() ? columns_[static_cast<std::size_t>(subItem)].width : rect().width();
  int y = headerHeight() + (item - top_) * itemHeight_;
  return Rect{x, y, x + w, y + itemHeight_};
}

ListViewHit ListView::hitTest(Point at) const {
  ListViewHit hit;
  Rect client = clientRect();
  if (!client.contains(at)) {
    hit.flags = at.y < 0 ? LVHT_ABOVE : at.y >= client.bottom ? LVHT_BELOW : at.x < 0 ? LVHT_TOLEFT : LVHT_TORIGHT;
    return hit;
  }
  if (at.y < headerHeight()) {
    hit.flags = LVHT_ABOVE;
    return hit;
  }
  int row = top_ + (at.y - headerHeight()) / std::max(1, itemHeight_);
  if (row >= itemCount()) {
    hit.flags = LVHT_NOWHERE;
    return hit;
  }
  int x = 0;
  int columns = std::max(1, columnCount());
  for (int c = 0; c < columns; ++c) {
    int w = columnCount() ? columns_[static_cast<std::size_t>(c)].width : client.width();
    if (at.x >= x && at.x < x + w) {
      hit.item = row;
      hit.subItem = c;
      bool onPicture = c == 0 && images_[LVSIL_SMALL] && at.x < x + images_[LVSIL_SMALL]->imageSize().cx + 4;
      hit.flags = onPicture ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
      return hit;
    }
    x += w;
  }
  // Right of the last column: on no row.
  hit.flags = LVHT_NOWHERE;
  return hit;
}

LResult ListView::defaultProc(Message& m) {
  switch (m.id) {
    case WM_CREATE:
      if (hasStyle(LVS_OWNERDRAWFIXED)) itemHeight_ = askItemHeight(ODT_LISTVIEW, itemHeight_);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      paint();
      return 0;
    case WM_KEYDOWN:
      keyDown(static_cast<int>(m.wParam), m.modifiers);
      return 0;
    case WM_CHAR: {
      char32_t c = static_cast<char32_t>(m.wParam);
      if (c < 0x20) return 0;
      int found = findItem(toUtf8(c), focused_, true);
      if (found >= 0 && found < itemCount()) select(found, 0);
      return 0;
    }
    case WM_SETFOCUS: {
      ListViewNotify n;
      notifyParent(n, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      ListViewNotify n;
      notifyParent(n, NM_KILLFOCUS);
      return 0;
    }
    default:
      return Control::defaultProc(m);
  }
}

}  // namespace platform::win
