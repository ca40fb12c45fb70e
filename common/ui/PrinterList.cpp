/*
 * Walks a copy of the printer list, taken at construction, with a cursor that searching by name
 * sets and reading moves on.
 */
#include "common/ui/PrinterList.h"

CPrinterList::CPrinterList() : CPrinterList(platform::print::installedPrinters()) {}

CPrinterList::CPrinterList(std::vector<platform::print::PrinterInfo> printers) : m_printers(std::move(printers)) {}

std::string CPrinterList::GetPrinterName(int index) const {
  return index >= 0 && index < GetCount() ? m_printers[static_cast<std::size_t>(index)].name : std::string{};
}

bool CPrinterList::FindPrinter(std::string_view name) {
  for (int i = 0; i < GetCount(); ++i)
    if (m_printers[static_cast<std::size_t>(i)].name == name) {
      // A failed search leaves the cursor where it was.
      m_nCurrent = i;
      return true;
    }
  return false;
}

const platform::print::PrinterInfo* CPrinterList::GetPrinterInfo() {
  if (m_nCurrent < 0 || m_nCurrent >= GetCount()) return nullptr;
  // Each call overwrites m_info, so a pointer returned earlier then shows the new printer.
  m_info = m_printers[static_cast<std::size_t>(m_nCurrent++)];
  return &m_info;
}

const platform::print::PrinterInfo* CPrinterList::FindPrinterInfo(std::string_view name) {
  return FindPrinter(name) ? GetPrinterInfo() : nullptr;
}
