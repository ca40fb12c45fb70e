#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The printers installed on this machine, as the printer list, ticket and
// report printing see them: a name to print to, the driver (make and model)
// and the port (where the output goes).
namespace platform::print {

struct PrinterInfo {
  std::string name;
  std::string driver;
  std::string port;
  bool isDefault = false;

  bool operator==(const PrinterInfo&) const = default;
};

// The environment variable that, when set, replaces the print system's list:
// for tests and for machines without printers. Its text is a list of entries
// separated by ';', each "NAME|DRIVER|PORT":
//
//   HALVIK_PRINTERS="*Office Laser|HP LaserJet 4|socket://10.0.0.5;Ticket|Generic Text|/dev/usb/lp0"
//
// A '*' before a name marks the default printer (the first marked entry; any
// later mark is ignored). Blanks around each field are dropped, blanks inside
// are kept; DRIVER and PORT may be empty. ';' and '|' cannot appear in a
// field. Entries with other than three fields, an empty name, or a name
// already listed (compared without case, as print systems compare printer
// names) are ignored. Set but empty means no printers.
inline constexpr char kPrinterListVariable[] = "HALVIK_PRINTERS";

// The entries of a list in the format above, in their order.
std::vector<PrinterInfo> parsePrinterList(std::string_view text);

// The installed printers: those of $HALVIK_PRINTERS when it is set, else
// those CUPS reports (see CupsPrinters.h), in CUPS's order (by name). With no
// print server the list is empty; enumeration never waits long.
std::vector<PrinterInfo> installedPrinters();

// The default printer of a list, or nothing when none is marked.
std::optional<PrinterInfo> defaultPrinter(const std::vector<PrinterInfo>& printers);

// The default printer of installedPrinters().
std::optional<PrinterInfo> defaultPrinter();

}  // namespace platform::print
