#pragma once
#include <string>

#include "platform/print/Status.h"
#include "platform/win/DeviceContext.h"

// Pages drawn through a device context, as a printer prints them: the job's
// set-up (paper, orientation, copies), then documents of pages. The drawing
// side is platform/win's DeviceContext; platform/print/qt makes the jobs
// (pages become a PDF on their way to the output).
namespace platform::print {

enum class Orientation { Portrait, Landscape };

struct PageSetup {
  // The paper in tenths of a millimetre, as the printer's set-up gives it
  // (2159 x 1397 is a half letter page lying across). A width or length
  // outside 1-9999 (0 included: "the printer's own") gives a letter page.
  int paperWidth = 0;
  int paperLength = 0;
  // Landscape turns the paper: the page is as wide as the paper is long.
  Orientation orientation = Orientation::Portrait;
  // Asked of the print server; below 1 counts as 1. Files, folders and
  // devices hold one copy.
  int copies = 1;
};

// The letter page that stands in for a paper size out of range.
inline constexpr int kLetterWidth = 2159, kLetterLength = 2794;
// Pixels per inch of a page job's device units.
inline constexpr int kPageResolution = 600;

// Whether the set-up names a paper of its own.
inline bool customPaper(const PageSetup& s) {
  return s.paperWidth >= 1 && s.paperWidth <= 9999 && s.paperLength >= 1 && s.paperLength <= 9999;
}
// The paper the set-up gives, in tenths of a millimetre, before orientation.
inline win::Size paperOf(const PageSetup& s) {
  return customPaper(s) ? win::Size{s.paperWidth, s.paperLength} : win::Size{kLetterWidth, kLetterLength};
}
// The CUPS media option for the set-up's own paper ("Custom.215.9x139.7mm");
// empty for the printer's own.
std::string cupsMedia(const PageSetup& s);

class PageJob {
 public:
  virtual ~PageJob() = default;

  // The printer's device context: valid for the job's life, also between
  // documents (fonts can be chosen and text measured before the first page).
  // Device units are pixels of kPageResolution per inch, origin at the
  // page's top left corner; drawing outside a page is dropped.
  virtual win::DeviceContext& context() = 0;
  // The page in device units: its width and height as it lies (after
  // orientation). The whole sheet is printable.
  virtual win::Size pageSize() const = 0;
  virtual const PageSetup& setup() const = 0;

  // A document: startDoc, then pages (startPage ... endPage), then endDoc,
  // which delivers it. Each step says whether it worked; a step out of order
  // is OutOfOrder and changes nothing. A document without pages delivers
  // nothing. endDoc inside a page ends the page first.
  virtual PrintStatus startDoc(const std::string& name) = 0;
  virtual PrintStatus startPage() = 0;
  virtual PrintStatus endPage() = 0;
  virtual PrintStatus endDoc() = 0;
  // Drops the document: nothing is delivered.
  virtual void abortDoc() = 0;
  // The file a finished document lies in, for file and folder outputs.
  virtual const std::string& deliveredPath() const = 0;
};

}  // namespace platform::print
