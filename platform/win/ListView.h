#pragma once
// The list view control in report mode, with columns, rows of its own or
// owner data (the parent answers for the rows it shows), selection, and the
// notifications of the Windows control.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/ImageList.h"

namespace platform::win {

constexpr std::uint32_t LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3,
                        LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_AUTOARRANGE = 0x100,
                        LVS_OWNERDRAWFIXED = 0x400, LVS_OWNERDATA = 0x1000, LVS_NOCOLUMNHEADER = 0x4000,
                        LVS_NOSORTHEADER = 0x8000;
constexpr int LVN_ITEMCHANGING = -100, LVN_ITEMCHANGED = -101, LVN_COLUMNCLICK = -108,
              LVN_DELETEALLITEMS = -111, LVN_ODCACHEHINT = -113, LVN_ODSTATECHANGED = -115,
              LVN_GETDISPINFO = -150, LVN_ODFINDITEM = -152, LVN_KEYDOWN = -155;
constexpr unsigned LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
constexpr unsigned LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
constexpr int LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;
// Image lists of a list view, and where a point lies (hitTest).
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
constexpr unsigned LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEMSTATEICON = 0x8,
                   LVHT_ONITEM = 0xE, LVHT_ABOVE = 0x8, LVHT_BELOW = 0x10, LVHT_TORIGHT = 0x20, LVHT_TOLEFT = 0x40;

struct ListViewHit {
  int item = -1;     // the row (-1: none)
  int subItem = -1;  // the column (-1: none)
  unsigned flags = LVHT_NOWHERE;
  bool operator==(const ListViewHit&) const = default;
};

// LVN_ITEMCHANGED, LVN_COLUMNCLICK, NM_CLICK, NM_DBLCLK
struct ListViewNotify : NotifyHeader {
  int item = -1;
  int subItem = 0;
  unsigned newState = 0, oldState = 0, changed = 0;
  Point point;
  std::uintptr_t param = 0;
};
// LVN_GETDISPINFO: the parent fills text (at most textMax characters are kept).
struct ListViewDisplayInfo : NotifyHeader {
  int item = 0;
  int subItem = 0;
  unsigned mask = LVIF_TEXT;
  int image = 0;
  unsigned state = 0;
  std::string text;
  int textMax = 260;
  std::uintptr_t param = 0;
};
// LVN_ODCACHEHINT: rows from..to are about to be shown.
struct ListViewCacheHint : NotifyHeader {
  int from = 0;
  int to = 0;
};
// LVN_ODFINDITEM: the parent answers the row (-1 none).
struct ListViewFindItem : NotifyHeader {
  int start = 0;
  std::string text;
  bool partial = true;
};
struct ListViewKeyDown : NotifyHeader {
  int vk = 0;
};
// LVN_ODSTATECHANGED: a range of owner-data rows changed state.
struct ListViewStateChanged : NotifyHeader {
  int from = 0, to = 0;
  unsigned newState = 0, oldState = 0;
};

class ListView : public Control {
 public:
  ListView();

  struct Column {
    std::string text;
    int format = LVCFMT_LEFT;
    int width = 100;
  };
  int insertColumn(int index, const std::string& text, int format = LVCFMT_LEFT, int width = 100);
  bool deleteColumn(int index);
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const Column& column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
  bool setColumnText(int index, const std::string& text);
  bool setColumnWidth(int index, int width);

  bool ownerData() const { return hasStyle(LVS_OWNERDATA); }
  // Owner data: the number of rows (selection beyond it is dropped).
  void setItemCount(int count);
  int itemCount() const { return ownerData() ? count_ : static_cast<int>(rows_.size()); }
  // Rows of its own
  int insertItem(int index, const std::string& text, std::uintptr_t param = 0);
  bool setItemText(int item, int subItem, const std::string& text);
  bool deleteItem(int item);
  bool deleteAllItems();
  bool setItemData(int item, std::uintptr_t param);
  // Text of a cell (owner data: asked of the parent).
  std::string itemText(int item, int subItem);
  std::uintptr_t itemData(int item);

  unsigned itemState(int item, unsigned mask) const;
  // LVN_ITEMCHANGED for each row whose state changes; item -1: every row.
  bool setItemState(int item, unsigned state, unsigned mask);
  int selectedCount() const { return static_cast<int>(selected_.size()); }
  std::vector<int> selectedItems() const { return {selected_.begin(), selected_.end()}; }
  // Next row after `start` (-1: from the top) with the flags (LVNI_SELECTED...).
  int nextItem(int start, int flags) const;
  int focusedItem() const { return focused_; }

  int topIndex() const { return top_; }
  int countPerPage() const;
  bool ensureVisible(int item);
  void scrollTo(int top);
  int itemHeight() const { return itemHeight_; }
  void setItemHeight(int h) { itemHeight_ = h > 0 ? h : 16; invalidate(); }
  // Image lists (not owned; LVSIL_SMALL's pictures go before the text of
  // column 0 in report mode). Returns the one set before.
  ImageList* setImageList(ImageList* list, int which = LVSIL_SMALL);
  ImageList* imageList(int which = LVSIL_SMALL) const;
  // The picture of a row (owner data: asked with LVIF_IMAGE); -1 none.
  int itemImage(int item);
  bool setItemImage(int item, int image);

  // Where a point of the client area lies: the row, the column, and whether
  // on the picture or the text (LVHT_*). The header is LVHT_ABOVE, outside
  // the client area LVHT_ABOVE/BELOW/TOLEFT/TORIGHT, below the last row or
  // right of the last column LVHT_NOWHERE.
  ListViewHit hitTest(Point at) const;
  // A cell's rectangle in client coordinates (the row is in sight or not);
  // empty for a bad row or column.
  Rect cellRect(int item, int subItem) const;

  // Finds a row by text (owner data: LVN_ODFINDITEM); -1 none.
  int findItem(const std::string& text, int start = -1, bool partial = true);

  // ---- what a user does (NM_CLICK and NM_DBLCLK carry the cell and its
  // middle point, in the terms of hitTest)
  void clickItem(int item, unsigned modifiers = 0, int subItem = 0);
  void doubleClickItem(int item, int subItem = 0);
  void rightClickItem(int item, Point at = {});
  void clickColumn(int column);

  // The rows the last paint asked for (owner data), for checks.
  int cacheFrom() const { return hintFrom_; }
  int cacheTo() const { return hintTo_; }

 protected:
  LResult defaultProc(Message& m) override;

 private:
  struct Row {
    std::vector<std::string> cells;
    std::uintptr_t param = 0;
    int image = -1;
  };
  ImageList* images_[3] = {nullptr, nullptr, nullptr};
  void paint();
  void select(int item, unsigned modifiers);
  void changeState(int item, unsigned newState, unsigned mask);
  void keyDown(int vk, unsigned modifiers);
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int count_ = 0;
  std::set<int> selected_;
  int focused_ = -1;
  int anchor_ = -1;
  int top_ = 0;
  int itemHeight_ = 16;
  int hintFrom_ = -1, hintTo_ = -1;
  static constexpr int kHeaderHeight = 20;
  int headerHeight() const { return hasStyle(LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }
};

}  // namespace platform::win
