#pragma once
// A report viewer control: shows one page of a document at a time, with
// buttons for the previous and next page and for zooming, and the page
// number between them. The pages come from a source that draws a page on a
// device context in its own units (so many to the inch); the control scales
// them to the screen at the zoom chosen; a page taller than the control
// scrolls.
#include <functional>

#include "platform/win/Controls.h"
#include "platform/win/Window.h"

namespace platform::win {

class ReportViewer : public Window {
 public:
  struct Pages {
    int count = 0;
    Size pageSize;           // in the source's units
    int unitsPerInch = 600;
    std::function<void(int page, DeviceContext& dc)> draw;  // page from 0
  };
  // Ids of the control's own children.
  static constexpr int kPrevious = 1, kNext = 2, kZoomOut = 3, kZoomIn = 4, kPageText = 5, kPageArea = 6;
  static constexpr int kMinZoom = 25, kMaxZoom = 400;

  ReportViewer();
  ~ReportViewer() override;
  bool create(Window* parent, int id, const Rect& rect);

  void setPages(Pages pages);
  int pageCount() const { return pages_.count; }
  // The page shown, from 0 (-1 with no pages).
  int page() const { return pages_.count ? page_ : -1; }
  void showPage(int page);  // kept within the document
  void next() { showPage(page_ + 1); }
  void previous() { showPage(page_ - 1); }
  // Zoom in percent of the page's real size (on a 96 dpi screen).
  int zoom() const { return zoom_; }
  void setZoom(int percent);  // kept within kMinZoom-kMaxZoom
  // How far the page is scrolled down, in screen pixels; the page area's
  // scroll bar (and the Up and Down keys) move it.
  int scrollPosition() const;
  void scrollBy(int pixels);

 private:
  class PageArea;
  LResult onCommand(Message& m);
  LResult onSize(Message& m);
  LResult onKeyDown(Message& m);
  void layout();
  void refresh();

  Pages pages_;
  int page_ = 0;
  int zoom_ = 100;
  Button* prev_ = nullptr;
  Button* next_ = nullptr;
  Button* zoomOut_ = nullptr;
  Button* zoomIn_ = nullptr;
  Static* text_ = nullptr;
  PageArea* area_ = nullptr;
};

}  // namespace platform::win
