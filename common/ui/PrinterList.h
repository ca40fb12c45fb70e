#pragma once
// The installed printers, as ticket and report printing and the printer
// list window see them: their names in the print system's order, a current
// printer, and the printer information (name, driver, port) of each.

#include <string>
#include <string_view>
#include <vector>

#include "platform/print/Printers.h"

class CPrinterList {
 public:
  // Reads the installed printers (platform::print::installedPrinters).
  CPrinterList();
  // A list of the given printers (tests, or a list read before).
  explicit CPrinterList(std::vector<platform::print::PrinterInfo> printers);

  int GetCount() const { return static_cast<int>(m_printers.size()); }
  // The name of printer `index`; empty outside the list.
  std::string GetPrinterName(int index) const;

  // Makes the printer of exactly that name (case counts) current; false
  // when there is none.
  bool FindPrinter(std::string_view name);
  // The information of the current printer, after which the next printer
  // becomes current; null past the end of the list.
  const platform::print::PrinterInfo* GetPrinterInfo();
  // FindPrinter, then GetPrinterInfo; null when there is no such printer.
  const platform::print::PrinterInfo* FindPrinterInfo(std::string_view name);

 private:
  std::vector<platform::print::PrinterInfo> m_printers;
  int m_nCurrent = 0;
  platform::print::PrinterInfo m_info;  // what GetPrinterInfo handed out last
};
