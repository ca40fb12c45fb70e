/*
 * Checks how the printer list setting is read: entries split by semicolons, three fields split by
 * bars, and a star marking the default. The first two tests hand text straight to the parser. The
 * last one sets the environment variable through ScopedEnv and looks at the outcome through
 * installedPrinters() and defaultPrinter().
 */
#include "platform/print/Printers.h"

#include <gtest/gtest.h>

#include "platform/print/tests/TestSupport.h"

namespace {

using platform::print::PrinterInfo;
using platform::print::defaultPrinter;
using platform::print::installedPrinters;
using platform::print::kPrinterListVariable;
using platform::print::parsePrinterList;

using List = std::vector<PrinterInfo>;

TEST(PrinterListTest, ReadsEntriesWithBlanksAndTheDefaultMark) {
  // Blanks around the star and the name are dropped while those inside a name stay. Spare has both
  // bars, so it counts as three fields with an empty driver and port.
  const List got = parsePrinterList(
      "Office Laser 2|HP LaserJet 4 Plus|socket://10.0.0.5:9100; *  Ticket Printer |Generic / Text Only|usb://Epson/TM"
      ";Spare||");
  const List want = {
      {"Office Laser 2", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100", false},
      {"Ticket Printer", "Generic / Text Only", "usb://Epson/TM", true},
      {"Spare", "", "", false},
  };
  EXPECT_EQ(got, want);
}

TEST(PrinterListTest, IgnoresMalformedEntries) {
  const struct {
    const char* text;
    List want;
  } cases[] = {
      {"", {}},
      {" ; ;", {}},
      {"NoFields", {}},
      {"Two|Fields", {}},
      {"Four|a|b|c", {}},
      {"|Driver|Port", {}},                                // no name
      {" * |Driver|Port", {}},                             // only the mark
      {"A|d|p;;Bad;B|e|q;", {{"A", "d", "p"}, {"B", "e", "q"}}},
      {"Lab|one|p1;LAB|two|p2;Lab|three|p3", {{"Lab", "one", "p1"}}},  // names are unique
      {"*A|d|p;*B|e|q", {{"A", "d", "p", true}, {"B", "e", "q", false}}},  // first mark wins
      {"*Bad;*B|e|q", {{"B", "e", "q", true}}},            // an ignored entry's mark counts for nothing
      {"A|d|p;*A|d|p", {{"A", "d", "p", false}}},          // nor does a duplicate's
  };
  // The input text is printed on failure, since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(parsePrinterList(c.text), c.want) << c.text;
}

TEST(PrinterListTest, TheSettingReplacesThePrintSystem) {
  {
    const ScopedEnv list(kPrinterListVariable, "Front Desk|PCL 5|lpd://front;*Scale House|ESC/P|/dev/usb/lp0");
    const List got = installedPrinters();
    // An assertion, not an expectation, because the next line indexes the list.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Front Desk");
    const auto def = defaultPrinter();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->name, "Scale House");
    EXPECT_EQ(def->port, "/dev/usb/lp0");
  }
  {
    const ScopedEnv none(kPrinterListVariable, "");  // a machine without printers
    EXPECT_TRUE(installedPrinters().empty());
    EXPECT_FALSE(defaultPrinter());
  }
  {
    // Without a star there is no default; the first entry is not promoted.
    const ScopedEnv noDefault(kPrinterListVariable, "A|d|p;B|e|q");
    EXPECT_FALSE(defaultPrinter());
  }
}

}  // namespace
