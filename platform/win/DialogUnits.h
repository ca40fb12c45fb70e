#pragma once
// Dialog units: the size-independent measure dialogs are laid out in. One
// horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its height, as the dialog manager computes
// them from the font (the average width of the 52 letters A-Z and a-z).
#include <map>
#include <string>

#include "platform/win/Controls.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/Window.h"

namespace platform::win {

// The font dialogs use unless they set one: 8 points of the shell face.
Font dialogFont();

class DialogUnits {
 public:
  // Base units in pixels: the average character width and the height.
  constexpr DialogUnits(int baseX = 6, int baseY = 13) : baseX_(baseX > 0 ? baseX : 1), baseY_(baseY > 0 ? baseY : 1) {}
  // The base units of `font` on `dc`, measured as the dialog manager does.
  static DialogUnits measure(DeviceContext& dc, const Font& font);
  // The base units of the text a window's controls show: headless its font
  // (the dialog font when it has none) in the recording model; under Qt the
  // font its widgets are shown in.
  static DialogUnits of(Window& w);
  // From an average width of the 52 letters and a font height.
  static DialogUnits fromLetters(int widthOf52Letters, int height);

  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }
  // Dialog units to pixels (rounded to the nearest pixel) and back.
  int toPixelsX(int units) const;
  int toPixelsY(int units) const;
  Point toPixels(Point units) const { return {toPixelsX(units.x), toPixelsY(units.y)}; }
  Size toPixels(Size units) const { return {toPixelsX(units.cx), toPixelsY(units.cy)}; }
  Rect toPixels(const Rect& units) const;
  int toUnitsX(int pixels) const;
  int toUnitsY(int pixels) const;
  Rect toUnits(const Rect& pixels) const;
  bool operator==(const DialogUnits&) const = default;

 private:
  int baseX_, baseY_;
};

// Places the controls of a window built in code by rectangles in dialog
// units, and keeps each control's rectangle by its id:
//   DialogLayout layout(*this);
//   layout.add<Edit>(1001, {50, 7, 160, 21}, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
//   layout.add<Button>(IDOK, {50, 30, 100, 44}, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, "OK");
class DialogLayout {
 public:
  // Units of the window's font.
  explicit DialogLayout(Window& window);
  DialogLayout(Window& window, DialogUnits units);

  const DialogUnits& units() const { return units_; }
  // Makes a control owned by the window's tree at `units` (dialog units, in
  // the window's client area); nullptr when it could not be made.
  template <class T>
  T* add(int id, const Rect& units, std::uint32_t style = WS_CHILD | WS_VISIBLE, const std::string& text = {}) {
    // Owned by the tree once it exists; a control that could not be made is deleted here.
    T* c = new T();
    if (!c->create(&window_, id, units_.toPixels(units), style, text)) {
      delete c;
      return nullptr;
    }
    c->setAutoDelete(true);
    rects_[id] = units;
    return c;
  }
  // Places an existing child (by id) at `units`; false when there is none.
  bool place(int id, const Rect& units);
  // The rectangle of a control placed here, in dialog units and in pixels
  // (empty when the id was never placed).
  Rect unitsOf(int id) const;
  Rect pixelsOf(int id) const { return units_.toPixels(unitsOf(id)); }
  // Sizes the window's client area to `units` wide and high, keeping its position.
  void sizeWindow(Size units);
  // Places every control again with other units (the font changed).
  void relayout(const DialogUnits& units);

 private:
  Window& window_;
  DialogUnits units_;
  std::map<int, Rect> rects_;
};

}  // namespace platform::win
