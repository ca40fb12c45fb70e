// Typing into the fields of a date-time picker.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

class Form : public Window {
 public:
  Form() { MessageMap<Form>(this).notify(DTN_DATETIMECHANGE, 5, &Form::onChange); }
  std::vector<int> flags;

 private:
  LResult onChange(NotifyHeader& h) {
    flags.push_back(static_cast<DateTimeChange&>(h).flag);
    return 0;
  }
};

struct DatePickerKeysTest : ::testing::Test {
  DatePickerKeysTest() {
    form.create("Form", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 300, 100}, nullptr);
    picker.create(&form, 5, {10, 10, 200, 32}, WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHOWNONE);
    // The form a Time field shows.
    picker.setFormat("MM/dd/yyyy HH:mm:ss");
    picker.set(DateTime{2026, 12, 19, 4, 5, 6});
    picker.setFocus();
    loop.pumpMessages();
  }
  void keys(const std::string& typed) {
    for (char c : typed) {
      switch (c) {
        case '<': loop.pressKey(VK_LEFT); break;
        case '>': loop.pressKey(VK_RIGHT); break;
        case '^': loop.pressKey(VK_UP); break;
        case 'v': loop.pressKey(VK_DOWN); break;
        default: loop.typeText(std::string(1, c)); break;
      }
    }
    loop.pumpMessages();
  }
  Loop loop{std::make_unique<ManualClock>()};
  Form form;
  DateTimePicker picker;
};

TEST_F(DatePickerKeysTest, DigitsArrowsAndStepsEditTheFocusedField) {
  std::vector<DateTimePicker::Field> f = picker.fields();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[2].kind, 'y');
  EXPECT_EQ(f[2].start, 6);
  EXPECT_EQ(f[2].length, 4);
  EXPECT_EQ(f[5].start, 17);
  // Each step starts where the one before ended.
  auto check = [&](const char* k, const char* shown, char focused) {
    SCOPED_TRACE(k);
    keys(k);
    EXPECT_EQ(picker.displayText(), shown);
    EXPECT_EQ(picker.focusedSpan().kind, focused);
  };
  check("03", "03/19/2026 04:05:06", 'd');
  check("31", "03/31/2026 04:05:06", 'y');
  check("27>", "03/31/2027 04:05:06", 'H');
  check("^^", "03/31/2027 06:05:06", 'H');
  check("vvvvvvv", "03/31/2027 23:05:06", 'H');
  check(">5", "03/31/2027 23:05:06", 'm');  // 5 could still take a digit
  check("7", "03/31/2027 23:57:06", 's');
  check(">", "03/31/2027 23:57:06", 'M');
  check("<", "03/31/2027 23:57:06", 's');
  check("<^^^", "03/31/2027 23:00:06", 'm');
  // February in a year that is not a leap year: the 31st becomes the 28th.
  check("<<<<02", "02/28/2027 23:00:06", 'd');
  // A digit that cannot follow starts the field again: 4 after 3 is not a day.
  check("34", "02/04/2027 23:00:06", 'y');
  check("1999", "02/04/1999 23:00:06", 'H');
  // A short year counts once the field is left.
  check("<5", "02/04/1999 23:00:06", 'y');
  // A month digit above 1 fills the field at once.
  check("<<9", "09/04/2005 23:00:06", 'd');
  DateTime t;
  EXPECT_EQ(picker.get(t), GDT_VALID);
  EXPECT_EQ(t, (DateTime{2005, 9, 4, 23, 0, 6}));
  EXPECT_FALSE(form.flags.empty());
}

TEST_F(DatePickerKeysTest, SpaceChecksTheBoxAndAClearedBoxTakesNothingElse) {
  keys(" ");
  DateTime t;
  EXPECT_EQ(picker.get(t), GDT_NONE);
  EXPECT_EQ(form.flags, (std::vector<int>{GDT_NONE}));
  keys("12^>");
  EXPECT_EQ(picker.displayText(), "12/19/2026 04:05:06");
  EXPECT_EQ(picker.focusedSpan().kind, 'M');
  EXPECT_EQ(form.flags.size(), 1u);
  keys(" ");
  EXPECT_EQ(picker.get(t), GDT_VALID);
  EXPECT_EQ(form.flags, (std::vector<int>{GDT_NONE, GDT_VALID}));
  // Without the box, Space does nothing.
  DateTimePicker plain;
  ASSERT_TRUE(plain.create(&form, 6, {10, 40, 200, 62}, WS_CHILD | WS_VISIBLE));
  plain.setFocus();
  keys(" ");
  EXPECT_FALSE(plain.isNone());
}

TEST_F(DatePickerKeysTest, TwelveHourFieldsAndTheHalfOfTheDay) {
  picker.setFormat("hh:mm tt");
  picker.set(DateTime{2026, 12, 19, 9, 30, 0});
  EXPECT_EQ(picker.displayText(), "09:30 AM");
  keys(">>p");
  EXPECT_EQ(picker.displayText(), "09:30 PM");
  keys("<<12");
  EXPECT_EQ(picker.displayText(), "12:30 PM");
  DateTime t;
  picker.get(t);
  EXPECT_EQ(t.hour, 12);
  keys("a");
  EXPECT_EQ(picker.displayText(), "12:30 PM");  // the minutes have the focus: letters do nothing there
  keys(">a");
  picker.get(t);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(picker.displayText(), "12:30 AM");
}

}  // namespace
