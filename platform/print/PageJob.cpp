/*
 * Builds the CUPS name for custom paper from tenths of a millimetre: 2159 becomes 215.9, 50
 * becomes 5.0.
 */
#include "platform/print/PageJob.h"

namespace platform::print {

std::string cupsMedia(const PageSetup& s) {
  if (!customPaper(s)) return {};
  const auto mm = [](int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); };
  return "Custom." + mm(s.paperWidth) + "x" + mm(s.paperLength) + "mm";
}

}  // namespace platform::print
