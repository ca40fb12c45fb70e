/*
 * Shows a document one page at a time under a bar of buttons, with a child window that paints and
 * scrolls the page. Buttons and keys end in showPage(), setZoom() or scrollBy(), which keep their
 * values in range. The first two then call refresh(), which brings the label, the enabled buttons,
 * the scroll range and the picture in line with pages_, page_ and zoom_. The page area holds no
 * copy of that state: it reads it through a reference to the viewer, and itself keeps only the
 * scroll position.
 */
#include "platform/win/ReportViewer.h"

#include <algorithm>

#include "platform/win/DeviceContext.h"

namespace platform::win {

namespace {
constexpr int kBarHeight = 28;
constexpr Color kBackdrop = rgb(128, 128, 128);
}  // namespace

// The painted part: a grey backdrop with the page, at the zoom, drawn on it;
// a page taller than the area scrolls with the area's scroll bar.
class ReportViewer::PageArea : public Window {
 public:
  explicit PageArea(ReportViewer& owner) : owner_(owner) {
    MessageMap<PageArea>(this).on(WM_PAINT, &PageArea::onPaint).on(WM_VSCROLL, &PageArea::onScroll).on(WM_SIZE, &PageArea::onSize);
  }
  int scrolled() const { return scrollInfo(SB_VERT).pos; }
  void scrollTo(int pos) {
    ScrollInfo info = scrollInfo(SB_VERT);
    // The last position shows the end of the range at the bottom edge: a range of 1072 in an area
    // 572 high stops at 500. A page that fits stays at 0.
    info.pos = std::clamp(pos, 0, std::max(0, info.max - info.page));
    setScrollInfo(SB_VERT, info);
    invalidate();
  }
  // The page's height on the screen and the scroll range around it.
  void measure() {
    // Must run after a change of pages, zoom or height. A page 6600 units high at 600 to the inch
    // and 100% is 1056 pixels, and the gap above and below makes the range 1072. The position is
    // clamped again because zooming out can leave it past the new end.
    const Pages& p = owner_.pages_;
    const int h = p.count && p.unitsPerInch > 0 ? pageHeight() + 2 * kGap : 0;
    ScrollInfo info = scrollInfo(SB_VERT);
    info.min = 0;
    info.max = h;
    info.page = clientRect().height();
    info.pos = std::clamp(info.pos, 0, std::max(0, info.max - info.page));
    setScrollInfo(SB_VERT, info);
  }

 private:
  static constexpr int kGap = 8, kLine = 40;
  // Whole-number division drops the fraction: 110% gives 105, not 105.6. Painting and measuring
  // both use this value, so they agree on the page's size.
  int screenDpi() const { return 96 * owner_.zoom_ / 100; }
  int pageHeight() const { return owner_.pages_.pageSize.cy * screenDpi() / owner_.pages_.unitsPerInch; }

  LResult onPaint(Message&) {
    auto dc = beginPaint();
    if (!dc) return 0;
    const Rect client = clientRect();
    dc->fillRect(client, Brush{kBackdrop, false});
    const Pages& p = owner_.pages_;
    if (p.count == 0 || !p.draw || p.unitsPerInch <= 0) return 0;
    const int screen = screenDpi();
    const int w = p.pageSize.cx * screen / p.unitsPerInch;
    const int h = pageHeight();
    // The page is centred, but never closer to the left edge than the gap: 816 pixels in a client
    // 1000 wide start at 92, while a page wider than the client starts at 8.
    const int left = std::max(kGap, (client.width() - w) / 2);
    const int top = kGap - scrolled();
    // The shadow goes first, so the white page covers all of it but a strip at the right and
    // bottom. Both are in pixels and so must be filled before the mapping is set.
    dc->fillRect(Rect{left + 4, top + 4, left + w + 4, top + h + 4}, Brush{rgb(64, 64, 64), false});
    dc->fillRect(Rect{left, top, left + w, top + h}, Brush{rgb(255, 255, 255), false});
    dc->setMapMode(MM_ANISOTROPIC);
    dc->setWindowOrg({0, 0});
    // One inch of the source maps to one inch at the zoomed resolution, so at 100% 600 units cover
    // 96 pixels and the source draws in its own units from the page's corner.
    dc->setWindowExt({p.unitsPerInch, p.unitsPerInch});
    dc->setViewportOrg({left, top});
    dc->setViewportExt({screen, screen});
    p.draw(owner_.page_, *dc);
    return 0;
  }
  LResult onScroll(Message& m) {
    const ScrollInfo info = scrollInfo(SB_VERT);
    switch (loWord(m.wParam)) {
      case SB_LINEUP: scrollTo(info.pos - kLine); break;
      case SB_LINEDOWN: scrollTo(info.pos + kLine); break;
      case SB_PAGEUP: scrollTo(info.pos - info.page); break;
      case SB_PAGEDOWN: scrollTo(info.pos + info.page); break;
      case SB_THUMBTRACK:
      // While the thumb is dragged its place is in trackPos; pos still holds the last position
      // set.
      case SB_THUMBPOSITION: scrollTo(info.trackPos); break;
      case SB_TOP: scrollTo(0); break;
      // The maximum lies past the last valid position, and scrollTo() cuts it back.
      case SB_BOTTOM: scrollTo(info.max); break;
      default: break;
    }
    return 0;
  }
  LResult onSize(Message&) {
    measure();
    return 0;
  }

  ReportViewer& owner_;
};

ReportViewer::ReportViewer() {
  MessageMap<ReportViewer>(this)
      .on(WM_COMMAND, &ReportViewer::onCommand)
      .on(WM_SIZE, &ReportViewer::onSize)
      .on(WM_KEYDOWN, &ReportViewer::onKeyDown);
}

// Destroying the window here happens while pages_ still exists, which the page area reads; by the
// time the base destructor runs, the members are gone.
ReportViewer::~ReportViewer() { destroy(); }

bool ReportViewer::create(Window* parent, int id, const Rect& rect) {
  if (!Window::create("ReportViewer", {}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id)) return false;
  prev_ = makeChild<Button>();
  prev_->create(this, kPrevious, {}, WS_CHILD | WS_VISIBLE, "<");
  next_ = makeChild<Button>();
  next_->create(this, kNext, {}, WS_CHILD | WS_VISIBLE, ">");
  zoomOut_ = makeChild<Button>();
  zoomOut_->create(this, kZoomOut, {}, WS_CHILD | WS_VISIBLE, "-");
  zoomIn_ = makeChild<Button>();
  zoomIn_->create(this, kZoomIn, {}, WS_CHILD | WS_VISIBLE, "+");
  text_ = makeChild<Static>();
  text_->create(this, kPageText, {}, WS_CHILD | WS_VISIBLE | SS_CENTER);
  area_ = makeChild<PageArea>(*this);
  area_->create("ReportPage", {}, WS_CHILD | WS_VISIBLE | WS_VSCROLL, {}, this, kPageArea);
  // The children were created with empty rectangles, so they get their places here, and refresh()
  // then shows any pages set earlier.
  layout();
  refresh();
  return true;
}

void ReportViewer::setPages(Pages pages) {
  pages_ = std::move(pages);
  page_ = 0;
  refresh();
}

void ReportViewer::showPage(int page) {
  // A page outside the document becomes the nearest one: with 5 pages, 9 shows index 4. With no
  // pages the index stays 0. Asking for the page already shown keeps its scroll position.
  const int shown = std::clamp(page, 0, std::max(0, pages_.count - 1));
  // Another page is shown from its top.
  if (shown != page_ && area_) area_->scrollTo(0);
  page_ = shown;
  refresh();
}

int ReportViewer::scrollPosition() const { return area_ ? area_->scrolled() : 0; }

void ReportViewer::scrollBy(int pixels) {
  if (area_) area_->scrollTo(area_->scrolled() + pixels);
}

void ReportViewer::setZoom(int percent) {
  zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
  refresh();
}

void ReportViewer::refresh() {
  // The lines below use the children without checking them, so they need a created control.
  if (!alive()) return;
  text_->setText(pages_.count ? "Page " + std::to_string(page_ + 1) + " of " + std::to_string(pages_.count) + "  " +
                                    std::to_string(zoom_) + "%"
                              : std::string());
  prev_->enable(pages_.count > 0 && page_ > 0);
  next_->enable(page_ + 1 < pages_.count);
  zoomOut_->enable(zoom_ > kMinZoom);
  zoomIn_->enable(zoom_ < kMaxZoom);
  area_->measure();
  area_->invalidate();
}

void ReportViewer::layout() {
  // area_ is assigned last in create(), so once it is set the other children exist too.
  if (!alive() || !area_) return;
  const Rect c = clientRect();
  // From left to right the buttons start at 4 and 40, the label at 76, and the zoom buttons at 240
  // and 276.
  int x = 4;
  for (Button* b : {prev_, next_}) {
    b->move({x, 2, x + 32, kBarHeight - 2});
    x += 36;
  }
  text_->move({x, 6, x + 160, kBarHeight - 4});
  x += 164;
  for (Button* b : {zoomOut_, zoomIn_}) {
    b->move({x, 2, x + 32, kBarHeight - 2});
    x += 36;
  }
  // The bottom edge never rises above the bar, so a very low control gives an area of height 0,
  // not a negative one.
  area_->move({0, kBarHeight, c.width(), std::max(kBarHeight, c.height())});
}

LResult ReportViewer::onCommand(Message& m) {
  if (hiWord(m.wParam) != BN_CLICKED) return 0;
  switch (loWord(m.wParam)) {
    case kPrevious: previous(); break;
    case kNext: next(); break;
    case kZoomOut: setZoom(zoom_ - 25); break;
    // Steps of 25 are cut at the limits by setZoom(): from 390 a click gives 400.
    case kZoomIn: setZoom(zoom_ + 25); break;
    default: break;
  }
  return 0;
}

LResult ReportViewer::onSize(Message&) {
  layout();
  return 0;
}

LResult ReportViewer::onKeyDown(Message& m) {
  switch (m.wParam) {
    case VK_NEXT: next(); break;
    case VK_PRIOR: previous(); break;
    // The same step as kLine, so the arrow keys and the scroll bar's arrows move alike.
    case VK_DOWN: scrollBy(40); break;
    case VK_UP: scrollBy(-40); break;
    default: break;
  }
  return 0;
}

}  // namespace platform::win
