#pragma once
// Laid-out pages: what a report run produced, in page units of 1/600 inch
// from the page's top left corner, ready to be drawn on any device context.
#include <string>
#include <vector>

#include "platform/win/DeviceContext.h"

namespace platform::report {

inline constexpr int kUnitsPerInch = 600;
inline constexpr int kUnitsPerPoint = 600 / 72;  // rounded; positions are given in points

struct PageItem {
  enum class Kind { Text, Line, Box, Fill, Ellipse } kind = Kind::Text;
  win::Rect rect;
  std::string text;
  win::Font font;          // height in page units
  unsigned align = win::DT_LEFT;
  win::Color color = 0;
};

struct Page {
  std::vector<PageItem> items;
  // The texts of the page, in drawing order.
  std::vector<std::string> texts() const;
};

struct PageModel {
  win::Size pageSize{8 * 600 + 300, 11 * 600};  // letter, portrait
  bool landscape = false;
  std::vector<Page> pages;
  // Every text of every page, in order.
  std::vector<std::string> texts() const;
};

// Draws one page on a context whose logical units are page units (the
// caller sets the mapping: a printer at 600 dpi uses them as they are).
void drawPage(const Page& page, win::DeviceContext& dc);

}  // namespace platform::report
