/*
 * Turns a printer list into PrinterInfo records and picks the default among them. The list comes
 * from the environment variable when it is set and from CUPS otherwise, so code asking for
 * printers sees one form whatever the source. Parsing works on views into the caller's text and
 * copies a field only when an entry is accepted. Malformed entries are skipped without a report.
 */
#include "platform/print/Printers.h"

#include <algorithm>
#include <cstdlib>

#include "platform/print/CupsPrinters.h"

namespace platform::print {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(separator);
    // Without a separator, at is npos and substr takes the whole rest. Empty text thus gives one
    // empty part, which parsePrinterList drops for not having three fields.
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool sameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::vector<PrinterInfo> parsePrinterList(std::string_view text) {
  std::vector<PrinterInfo> printers;
  bool haveDefault = false;
  for (std::string_view entry : split(text, ';')) {
    const auto fields = split(entry, '|');
    if (fields.size() != 3) continue;
    std::string_view name = trimmed(fields[0]);
    const bool marked = !name.empty() && name.front() == '*';
    // The second trim allows "* Office", with blanks after the mark.
    if (marked) name = trimmed(name.substr(1));
    if (name.empty()) continue;
    const bool known = std::any_of(printers.begin(), printers.end(),
                                   [&](const PrinterInfo& p) { return sameName(p.name, name); });
    // The first entry of a name wins. A dropped duplicate loses its '*' too: in
    // "Lobby|A|x;*LOBBY|B|y" no printer is the default.
    if (known) continue;
    PrinterInfo& p = printers.emplace_back();
    p.name = name;
    p.driver = trimmed(fields[1]);
    p.port = trimmed(fields[2]);
    p.isDefault = marked && !haveDefault;
    haveDefault = haveDefault || marked;
  }
  return printers;
}

std::vector<PrinterInfo> installedPrinters() {
  // A variable set to nothing still gives a non-null pointer, so CUPS is not asked.
  if (const char* setting = std::getenv(kPrinterListVariable)) return parsePrinterList(setting);
  return cupsPrinters();
}

std::optional<PrinterInfo> defaultPrinter(const std::vector<PrinterInfo>& printers) {
  const auto it = std::find_if(printers.begin(), printers.end(), [](const PrinterInfo& p) { return p.isDefault; });
  if (it == printers.end()) return std::nullopt;
  return *it;
}

std::optional<PrinterInfo> defaultPrinter() { return defaultPrinter(installedPrinters()); }

}  // namespace platform::print
