/*
 * Turns the messages of a virtual list view into calls to its source, which holds the row data.
 * Notifications that the list sends to its parent come back here by reflection and are cast to the
 * structure that belongs to their code. While no source is set they get a neutral answer. Painting
 * arrives as a draw request for one row; DrawRow then gets the texts through itemText and the mark
 * from the source.
 */
#include "common/lists/VListCtrl.h"

#include <algorithm>

#include "platform/win/DeviceContext.h"
#include "platform/win/Splitter.h"

namespace win = platform::win;
using win::LResult;

void RegisterVListCtrlClass() {
  static bool done = false;
  if (done) return;
  done = true;
  win::registerWindowClass(kVListCtrlClass, [] { return new CVListCtrl; }, "SysListView32");
}

CVListCtrl::CVListCtrl() {
  win::MessageMap<CVListCtrl>(this)
      .reflectNotify(win::LVN_ODCACHEHINT, &CVListCtrl::OnCacheHint)
      .reflectNotify(win::LVN_ODFINDITEM, &CVListCtrl::OnFind)
      .reflectNotify(win::LVN_GETDISPINFO, &CVListCtrl::OnDispInfo)
      .reflectNotify(win::LVN_COLUMNCLICK, &CVListCtrl::OnColumn)
      .reflectNotify(win::NM_CLICK, &CVListCtrl::OnClickN)
      .reflectNotify(win::NM_DBLCLK, &CVListCtrl::OnDblClickN)
      .on(win::WM_KEYDOWN, &CVListCtrl::OnKey)
      .on(win::WM_CONTEXTMENU, &CVListCtrl::OnContext)
      .on(win::WM_ERASEBKGND, &CVListCtrl::OnErase)
      .on(win::WM_REFLECT_BASE + win::WM_DRAWITEM, &CVListCtrl::OnDrawRow);
}

LResult CVListCtrl::OnCacheHint(win::NotifyHeader& h) {
  auto& hint = static_cast<win::ListViewCacheHint&>(h);
  if (source) source->OnCacheHint(SourceId(), hint.from, hint.to);
  return 0;
}

LResult CVListCtrl::OnFind(win::NotifyHeader& h) {
  auto& find = static_cast<win::ListViewFindItem&>(h);
  // -1 is the list view's answer for no match.
  return source ? source->OnFindItem(SourceId(), find.text) : -1;
}

LResult CVListCtrl::OnDispInfo(win::NotifyHeader& h) {
  auto& info = static_cast<win::ListViewDisplayInfo&>(h);
  if (!source) return 0;
  if (info.mask & win::LVIF_TEXT)
    source->GetCellText(SourceId(), info.item, info.subItem, info.mask, info.image, info.state, info.text,
                        info.textMax);
  // The image index is the row's item data, the same number DrawRow uses for its mark.
  if (info.mask & win::LVIF_IMAGE) info.image = static_cast<int>(source->GetItemData(info.item));
  if (info.mask & win::LVIF_PARAM) info.param = source->GetItemData(info.item);
  return 0;
}

LResult CVListCtrl::OnColumn(win::NotifyHeader& h) {
  auto& n = static_cast<win::ListViewNotify&>(h);
  // The source is told the former column as well, since sortColumn already holds the new one when
  // it is called; equal numbers mean the clicked column was the sort column before.
  const int old = sortColumn;
  sortColumn = n.subItem;
  if (source) source->OnColumnClick(SourceId(), n.subItem, old);
  return 0;
}

LResult CVListCtrl::OnClickN(win::NotifyHeader&) {
  if (source) source->OnClick();
  return 1;
}

LResult CVListCtrl::OnDblClickN(win::NotifyHeader&) {
  if (source) source->OnDblClick();
  return 1;
}

LResult CVListCtrl::OnKey(win::Message& m) {
  // The handle is taken first because the default handling can end with the window destroyed;
  // source is a member and may be read only while the window still exists.
  const win::Handle self = handle();
  const LResult r = chain(m);
  if (win::isWindow(self) && source) source->OnKeyDown(static_cast<int>(m.wParam));
  return r;
}

LResult CVListCtrl::OnContext(win::Message& m) {
  // Each half is read as a signed 16-bit number, so a point left of or above the main screen stays
  // negative: 0xFFFF gives -1, not 65535.
  if (source)
    source->OnContextMenu(win::Point{static_cast<std::int16_t>(m.lParam & 0xFFFF),
                                     static_cast<std::int16_t>((m.lParam >> 16) & 0xFFFF)});
  return 0;
}

LResult CVListCtrl::OnErase(win::Message& m) {
  if (auto* dc = reinterpret_cast<win::DeviceContext*>(m.wParam)) dc->fillRect(clientRect(), win::Brush{windowColor});
  return 1;
}

// Selection wins over the row and sort colours. With altRows on and sortColumn 2, cell (3, 2) gets
// sortOddColor, (3, 0) altRowColor, (4, 2) sortEvenColor and (4, 0) windowColor. With altRows 0
// odd rows are coloured like even ones.
win::Color CVListCtrl::CellColour(int row, int column, bool selected) const {
  if (selected) return highlightColor;
  const bool odd = altRows && (row % 2) == 1;
  const bool sorted = column == sortColumn;
  if (odd) return sorted ? sortOddColor : altRowColor;
  return sorted ? sortEvenColor : windowColor;
}

LResult CVListCtrl::OnDrawRow(win::Message& m) {
  if (auto* item = reinterpret_cast<win::DrawItem*>(m.lParam)) DrawRow(*item);
  return 1;
}

void CVListCtrl::DrawRow(const win::DrawItem& item) {
  win::DeviceContext& dc = *item.dc;
  const bool selected = item.state & win::ODS_SELECTED;
  const win::Handle self = handle();
  const win::Pen oldPen = dc.selectPen(win::Pen{win::PS_SOLID, 1, selected ? highlightTextColor : highlightColor});
  const win::Color oldText = dc.setTextColor(selected ? highlightTextColor : textColor);
  const int oldMode = dc.setBkMode(win::TRANSPARENT);
  int left = item.rect.left;
  for (int c = 0; c < columnCount(); ++c) {
    const Column& col = column(c);
    const win::Rect cell{left, item.rect.top, left + col.width, item.rect.bottom};
    dc.fillRect(cell, win::Brush{CellColour(item.item, c, selected)});
    dc.moveTo({cell.right - 1, cell.top});
    dc.lineTo({cell.right - 1, cell.bottom});
    int textLeft = cell.left + 3;
    if (c == 0) {
      if (win::ImageList* images = imageList(win::LVSIL_SMALL)) {
        const int image = source ? static_cast<int>(source->GetItemData(item.item)) : 0;
        // Asking the source may run code that destroys this window, so no member may be touched
        // afterwards without this check; the same holds after itemText.
        if (!win::isWindow(self)) return;
        images->draw(dc, image, {cell.left, cell.top + 1});
      }
      // Room for the mark is kept even without an image list: the text starts 16 pixels further
      // right than in the other columns.
      textLeft = cell.left + 19;
    }
    std::string text = itemText(item.item, c);
    if (!win::isWindow(self)) return;
    if (text.size() > 500) text.resize(500);
    // The right edge must not fall left of the left one: a column 4 wide would give left + 3 and
    // left + 1, which max turns into an empty rectangle.
    win::Rect r{textLeft, cell.top, std::max(textLeft, cell.right - 3), cell.bottom};
    const unsigned align = col.format == win::LVCFMT_RIGHT ? win::DT_RIGHT
                           : col.format == win::LVCFMT_CENTER ? win::DT_CENTER
                                                              : win::DT_LEFT;
    dc.drawText(text, r, win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_END_ELLIPSIS | win::DT_VCENTER | align);
    left += col.width;
  }
  dc.setBkMode(oldMode);
  dc.setTextColor(oldText);
  dc.selectPen(oldPen);
}
