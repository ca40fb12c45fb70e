// The printer list over the printers the machine reports, and the numeric
// text helpers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <limits>

#include "common/ui/PrinterList.h"
#include "common/values/TextToNumber.h"

namespace {

TEST(PrinterList, FromTheSettingFindAndWalk) {
  // Entries are separated by ';' and hold name, driver and port separated by '|'; a leading '*'
  // marks the default printer and is not part of its name.
  setenv(platform::print::kPrinterListVariable,
         "*Office Laser|HP LaserJet 4|socket://10.0.0.5;Ticket|Generic Text|/dev/usb/lp0;Zebra|ZPL|usb://zebra", 1);
  CPrinterList list;
  // The list was read in the constructor, so it keeps answering after the variable is gone.
  unsetenv(platform::print::kPrinterListVariable);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetPrinterName(0), "Office Laser");
  EXPECT_EQ(list.GetPrinterName(3), "");

  EXPECT_FALSE(list.FindPrinter("ticket"));  // exactly the name
  // A successful find also sets where GetPrinterInfo starts; each call then returns one entry and
  // steps on, here Ticket, Zebra and nullptr.
  ASSERT_TRUE(list.FindPrinter("Ticket"));
  const auto* info = list.GetPrinterInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Ticket");
  EXPECT_EQ(info->port, "/dev/usb/lp0");
  info = list.GetPrinterInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Zebra");
  EXPECT_EQ(list.GetPrinterInfo(), nullptr);  // past the end
  EXPECT_EQ(list.GetPrinterInfo(), nullptr);

  info = list.FindPrinterInfo("Office Laser");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->driver, "HP LaserJet 4");
  EXPECT_TRUE(info->isDefault);
  EXPECT_EQ(list.FindPrinterInfo("Missing"), nullptr);

  // An empty setting gives an empty list, on which the walk ends at once.
  setenv(platform::print::kPrinterListVariable, "", 1);
  EXPECT_EQ(CPrinterList().GetCount(), 0);
  EXPECT_EQ(CPrinterList().GetPrinterInfo(), nullptr);
  unsetenv(platform::print::kPrinterListVariable);
}

// Reading stops at the first character that cannot continue the number: "1.5.6" gives 1.5, "12,5"
// gives 12 and "0x1A" gives 0. Whole numbers drop the fraction towards zero, so -17.5 becomes -17.
TEST(TextToNumber, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double d;
    int i;
  } cases[] = {
      {"42", 42, 42},          {"  -17.5kg", -17.5, -17}, {"\t+3e2", 300, 3}, {"abc", 0, 0},
      {"", 0, 0},              {"- 5", 0, 0},              {"1.5.6", 1.5, 1}, {".5", 0.5, 0},
      {"0x1A", 0, 0},          {"--1", 0, 0},              {"12,5", 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToDouble(c.text), c.d) << c.text;
    EXPECT_EQ(TextToInt(c.text), c.i) << c.text;
    EXPECT_EQ(TextToLong(c.text), c.i) << c.text;
  }
  // Values beyond 32 bits stop at the nearest limit and do not wrap round.
  EXPECT_EQ(TextToLong("99999999999999999999"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(TextToLong("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(TextToLong("-99999999999"), std::numeric_limits<std::int32_t>::min());
  // Doubles are not clamped that way: too large gives infinity, too small gives 0.
  EXPECT_TRUE(std::isinf(TextToDouble("1e999")));
  EXPECT_EQ(TextToDouble("1e-999"), 0.0);
}

}  // namespace
