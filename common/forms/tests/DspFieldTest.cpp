// The display fields of every type but weights and rates: prompts and
// controls, the values they show, whether they changed, what they read back.
#include <gtest/gtest.h>

#include <functional>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/FldGrid.h"
#include "common/forms/tests/FormsFixture.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/tests/TblFixture.h"
#include "common/station/SysSettings.h"
#include "common/ui/NumEdit.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"

using namespace formstest;

namespace {

// The tests change state that belongs to the whole process: the system settings, the switch for
// the date picker and the station globals. TearDown puts these back, so a test does not depend on
// which one ran before it.
class DspFieldTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    SysSettings().bAutoCmpl = false;  // completion has tests of its own
    // A time field chooses its controls when it is made: a check box with a picker while this is
    // on, a prompt with a text edit while it is off. A test that wants the edit must switch it off
    // before Make.
    SetDatePickerAvailable(true);
  }
  void TearDown() override {
    SysSettings() = CSysSettings();
    SetDatePickerAvailable(true);
    // A message host installed by a test is a local of the test body and is gone before TearDown
    // runs, so the pointer to it must not stay behind.
    StationGlobals() = {};
  }
};

// Each case makes one field from its prompt text and looks at the windows that result. The text
// before ~ or | becomes the prompt and gains a colon; the rest gives a lookup number, a range or
// the items of a combo box. Control ids follow from the field number: 600 + n for the control,
// 5600 + n for the spin and 9600 + n for the lookup button.
TEST_F(DspFieldTest, PromptTextsMakeThePromptAndTheControls) {
  struct Case {
    const char* what;
    // A function rather than a finished field, so each field is built inside the loop, under the
    // trace that names its case.
    std::function<std::unique_ptr<CDspField>()> make;
    std::string prompt;  // the static's text; "-" none
    std::function<void(CDspField&)> check;
  };
  const std::vector<Case> cases = {
      {"lookup of a table", [&] { return Make<CDspString>(MakeItem<CFldString>("VEHID"), 1, "Vehicle~0"); }, "Vehicle:",
       [&](CDspField& f) {
         // The cast is unchecked: it relies on this case's make having built a CDspString.
         auto& s = static_cast<CDspString&>(f);
         // The number after ~ is read as decimal: 0 here, and 78 in the next case, which is the
         // character code of 'N'.
         EXPECT_EQ(s.GetLookup(), 0);
         // A failed ASSERT returns from this lambda only, so the remaining cases still run.
         ASSERT_NE(s.GetLookupButton(), nullptr);
         EXPECT_EQ(s.GetLookupButton()->id(), 9601);
         EXPECT_EQ(s.GetLookupButton()->text(), "...");
         EXPECT_EQ(s.GetEdit()->m_nCommandId, 9601);  // Ctrl+A acts as the button
       }},
      {"chooser of a file to save", [&] { return Make<CDspString>(MakeItem<CFldString>("FILE"), 2, "Save as~78"); },
       "Save as:", [&](CDspField& f) { EXPECT_EQ(static_cast<CDspString&>(f).GetLookup(), 'N'); }},
      {"combo box", [&] { return Make<CDspByte>(MakeItem<CFldByte>("MODE"), 3, "Mode|Off|On|Auto"); }, "Mode:",
       [&](CDspField& f) {
         auto* combo = static_cast<CDspByte&>(f).GetCombo();
         ASSERT_NE(combo, nullptr);
         // Three items, not four: the first piece of "Mode|Off|On|Auto" is the prompt, and Auto
         // therefore has index 2.
         ASSERT_EQ(combo->count(), 3);
         EXPECT_EQ(combo->itemText(2), "Auto");
         EXPECT_EQ(combo->id(), 603);
       }},
      {"range", [&] { return Make<CDspByte>(MakeItem<CFldByte>("CNT"), 4, "Count~2-9"); }, "Count:",
       [&](CDspField& f) {
         // "2-9" sets both ends, and the spin gets the same pair. A single number, as in the next
         // case, is the maximum.
         auto& b = static_cast<CDspByte&>(f);
         EXPECT_EQ(std::make_pair(b.GetMin(), b.GetMax()), std::make_pair(2, 9));
         EXPECT_EQ(b.GetSpin()->id(), 5604);
         EXPECT_EQ(b.GetSpin()->range(), std::make_pair(2, 9));
       }},
      {"maximum alone", [&] { return Make<CDspByte>(MakeItem<CFldByte>("MX"), 5, "Max~9"); }, "Max:",
       [&](CDspField& f) { EXPECT_EQ(static_cast<CDspByte&>(f).GetMax(), 9); }},
      {"label without a name", [&] { return MakeNamed<CDspLabel>("", 6, "Scale 1"); }, "Scale 1", nullptr},
      {"label named @", [&] { return MakeNamed<CDspLabel>("@T", 7, "Totals"); }, "Totals:", nullptr},
      {"title prompt, right-aligned", [&] { return Make<CDspLongInt>(MakeItem<CFldLongInt>("N"), 8, "Number", 0x21); },
       "Number:",
       [&](CDspField& f) {
         // Flags 0x21 together give the prompt the title id and its right alignment.
         EXPECT_EQ(f.GetPrompt()->id(), kTitlePromptId);
         EXPECT_TRUE(f.GetPrompt()->style() & win::SS_RIGHT);
       }},
      {"picker: the check box is the prompt", [&] { return Make<CDspTime>(MakeItem<CFldTime>("T"), 9, "Time In"); },
       "-",
       [&](CDspField& f) {
         auto& t = static_cast<CDspTime&>(f);
         // The text moves to the check box, colon included, and no prompt is made. The check box
         // of a bool field, by contrast, shows its text without a colon.
         EXPECT_EQ(t.GetCheck()->text(), "Time In:");
         EXPECT_EQ(t.GetCheck()->id(), 10110);
         EXPECT_EQ(t.GetPicker()->id(), 609);
       }},
      {"command button", [&] { return MakeNamed<CDspCmdBtn>("*251", 10, "Print"); }, "-",
       [&](CDspField& f) {
         auto& b = static_cast<CDspCmdBtn&>(f);
         EXPECT_EQ(b.GetType(), FLD_CMDBTN);
         EXPECT_EQ(b.GetName(), "*251");
         // The digits after * in the name are the command the button sends, and they serve as its
         // window id instead of 600 + n.
         EXPECT_EQ(b.GetButton()->id(), 251);
         EXPECT_EQ(b.GetButton()->rect().height(), FormCharHeight());  // prompt width given: one line
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = c.make();
    if (c.prompt == "-") EXPECT_EQ(f->GetPrompt(), nullptr);
    else {
      // Unlike the ones in the lambdas, this ASSERT ends the whole test; it keeps the next line
      // from using a null prompt.
      ASSERT_NE(f->GetPrompt(), nullptr);
      EXPECT_EQ(f->GetPrompt()->text(), c.prompt);
    }
    if (c.check) c.check(*f);
  }
}

TEST_F(DspFieldTest, NumbersShowReadAndTakeTheirFormatWhenLeft) {
  // These are flags of the item and set its format: 0x20 gives two decimals, 0x40 gives four, and
  // with neither 0.1 stays 0.1.
  auto* money = MakeItem<CFldDouble>("AMT", 0x20);
  auto* four = MakeItem<CFldDouble>("PCT", 0x40);
  auto* plain = MakeItem<CFldDouble>("X");
  auto* count = MakeItem<CFldLongInt>("CNT");
  // Values are stored before the fields are made, because the controls are expected to show them
  // straight after Make.
  four->SetStored(1.5);
  plain->SetStored(0.1);
  count->SetStored(42);
  auto fMoney = Make<CDspDouble>(money, 1, "Amount");
  auto fFour = Make<CDspDouble>(four, 2, "Percent");
  // Here 0x08 is a flag of the display field, not of the item, and lets a minus be typed. On a
  // string field the same bit makes a password edit.
  auto fPlain = Make<CDspDouble>(plain, 3, "X", 0x08);
  auto fCount = Make<CDspLongInt>(count, 4, "Count", 0x08);
  EXPECT_EQ(fMoney->GetCtl()->text(), "0.00");
  EXPECT_EQ(fFour->GetCtl()->text(), "1.5000");
  EXPECT_EQ(fPlain->GetCtl()->text(), "0.1");
  EXPECT_EQ(fCount->GetCtl()->text(), "42");
  EXPECT_FALSE(fCount->IsChanged());

  // 12.5 typed into a money field shows 12.50 once the field is left.
  fMoney->GetCtl()->setText("");
  // The minus is refused as it is typed, so the edit holds 12.5. The text was cleared first so
  // that the shown 0.00 does not mix with the typed characters.
  Type(*fMoney->GetCtl(), "-12.5");  // no negatives without flag 0x08
  EXPECT_TRUE(fMoney->IsChanged());
  // Leaving the field does two things: it rewrites the text in the item's format and stores the
  // value in the item. That is why GetNew gives 12.5 with no call of ReadEditCtl.
  fMoney->OnCommand(&page);
  EXPECT_EQ(fMoney->GetCtl()->text(), "12.50");
  EXPECT_EQ(money->GetNew(), 12.5);
  EXPECT_EQ(money->GetChanged(), 1);

  fCount->GetCtl()->setText("");
  // With 0x08 the minus counts, while the x adds nothing to the number, so the item reads -7.
  Type(*fCount->GetCtl(), "-7x");
  fCount->ReadEditCtl();
  EXPECT_EQ(count->GetNew(), -7);
  // Text that is no number reads as 0.
  fPlain->GetCtl()->setText("abc");
  fPlain->ReadEditCtl();
  EXPECT_EQ(plain->GetNew(), 0.0);

  // Only the field's own type is shown or read.
  auto* text = MakeItem<CFldString>("S");
  text->SetStored("5");
  // A number field over a string item does nothing: it shows no text, reports no change whatever
  // the edit holds, and leaves the item untouched when read.
  auto wrong = Make<CDspDouble>(text, 5, "Wrong");
  EXPECT_EQ(wrong->GetCtl()->text(), "");
  wrong->GetCtl()->setText("9");
  EXPECT_FALSE(wrong->IsChanged());
  wrong->ReadEditCtl();
  EXPECT_EQ(text->GetChanged(), 0);
}

TEST_F(DspFieldTest, StringComparesExactlyTrimsWhenLeftAndHidesPasswords) {
  // The 8 is the length of the item, and the edit takes it over as its text limit.
  auto* name = MakeItem<CFldString>("NAME", 0, 8);
  name->SetStored("Gravel");
  auto f = Make<CDspString>(name, 1, "Name", 0x10);
  auto* edit = f->GetEdit();
  EXPECT_EQ(edit->text(), "Gravel");
  EXPECT_EQ(edit->limitText(), 8);
  EXPECT_FALSE(f->IsChanged());
  edit->setText("gravel");
  EXPECT_TRUE(f->IsChanged());  // bytes, not letters
  edit->setText("");
  // The text is exactly eight bytes: two blanks, three letters, two bytes for the accented letter
  // and a last blank. It just fits the limit of 8, so nothing is cut off before the trimming is
  // tested.
  Type(*edit, "  abc\xc3\xa9 ");    // capitals typed; the accented letter as it is
  EXPECT_EQ(edit->text(), "  ABC\xc3\xa9 ");
  // The blanks stay while the user types; both ends are trimmed only when the field is left.
  f->OnCommand(&page);
  EXPECT_EQ(edit->text(), "ABC\xc3\xa9");
  f->ReadEditCtl();
  EXPECT_EQ(name->GetNew(), "ABC\xc3\xa9");
  // ShowStored goes back to the stored value and passes over the new one, which is still ABC with
  // the accented letter.
  f->ShowStored();
  EXPECT_EQ(edit->text(), "Gravel");

  auto* pass = MakeItem<CFldString>("PASSW");
  auto p = Make<CDspString>(pass, 2, "Password", 0x08);
  EXPECT_TRUE(p->GetEdit()->password());
  // The item was made without flags, so it is the password field that marks it secret. The mark
  // sits on the item, and so its dump hides the value too.
  EXPECT_TRUE(pass->IsSecret());
  pass->SetNew("hunter2");
  std::string dump;
  pass->Dump(dump);
  EXPECT_EQ(dump.find("hunter2"), std::string::npos);
}

TEST_F(DspFieldTest, ByteBitBoxesShareOneItem) {
  auto* bits = MakeItem<CFldByte>("OPTS");
  bits->SetStored(0x04);
  // Flag n selects bit n - 1, so the stored 0x04 checks only the third box.
  auto b0 = Make<CDspByte>(bits, 1, "Print", 1);
  auto b1 = Make<CDspByte>(bits, 2, "Send", 2);
  auto b2 = Make<CDspByte>(bits, 3, "", 3);  // flag 3: bit 2
  EXPECT_EQ(b2->GetKind(), 4);
  EXPECT_EQ(b2->GetCheck()->text(), " ");
  EXPECT_EQ(b0->GetCheck()->check(), win::BST_UNCHECKED);
  EXPECT_EQ(b2->GetCheck()->check(), win::BST_CHECKED);
  b0->GetCheck()->click();
  EXPECT_TRUE(b0->IsChanged());
  // A box compares only its own bit, so the click on the first one does not make the second look
  // changed.
  EXPECT_FALSE(b1->IsChanged());
  // Every box is read after its click and merges its one bit into the item's new value: 0x04
  // becomes 0x05, then 0x07, and clearing the third box leaves 0x03.
  b0->ReadEditCtl();
  b1->GetCheck()->click();
  b1->ReadEditCtl();
  b2->GetCheck()->click();
  b2->ReadEditCtl();
  // Each box keeps the bits the others set.
  EXPECT_EQ(bits->GetNew(), 0x03);
}

TEST_F(DspFieldTest, ByteComboAndRangedEdit) {
  auto* mode = MakeItem<CFldByte>("MODE");
  mode->SetStored(2);
  auto combo = Make<CDspByte>(mode, 1, "Mode|Off|On|Auto");
  EXPECT_EQ(combo->GetCombo()->curSel(), 2);
  EXPECT_FALSE(combo->IsChanged());
  combo->GetCombo()->setCurSel(-1);
  EXPECT_TRUE(combo->IsChanged());
  // The selection -1 ends up in an unsigned byte, where it is 255.
  combo->ReadEditCtl();
  EXPECT_EQ(mode->GetNew(), 255);  // nothing selected

  struct Case {
    const char* prompt;
    const char* typed;
    int read;
  };
  // Field number 1 belongs to the combo box above; counting on from 2 gives each field on the page
  // its own control ids.
  int n = 2;
  // Without a range the limits are those of a byte. 300 therefore reads as 255, where wrapping
  // would give 44, and text that is no number reads as 0.
  for (const Case& c : {Case{"Count~2-9", "1", 2}, Case{"Count~2-9", "12", 9}, Case{"Count~2-9", "5", 5},
                        Case{"Level", "300", 255}, Case{"Level", "x", 0}}) {
    SCOPED_TRACE(std::string(c.prompt) + " " + c.typed);
    auto* item = MakeItem<CFldByte>("B");
    auto f = Make<CDspByte>(item, n++, c.prompt);
    f->GetEdit()->setText(c.typed);
    f->ReadEditCtl();
    EXPECT_EQ(item->GetNew(), c.read);  // limited to the range, never wrapped
  }

  auto* cnt = MakeItem<CFldByte>("CNT");
  cnt->SetStored(3);
  auto spun = Make<CDspByte>(cnt, 9, "Count~2-9");
  EXPECT_EQ(spun->GetEdit()->text(), "3");
  // The first step takes 3 to 2, the minimum; the other two change nothing.
  for (int step : {-1, -1, -1}) spun->OnSpin(step);
  EXPECT_EQ(spun->GetEdit()->text(), "2");
  spun->GetEdit()->setText("8");
  // 8 + 5 would be 13 and stops at the maximum 9. OnSpin also stores the value in the item, so no
  // ReadEditCtl is needed.
  spun->OnSpin(5);
  EXPECT_EQ(cnt->GetNew(), 9);
}

TEST_F(DspFieldTest, ByteFlagAboveEightIsAPlainEditToldOnce) {
  // The host records messages instead of showing them, so the test can count them.
  tbltest::RecordingHost host;
  StationGlobals().pMsgHost = &host;
  auto* item = MakeItem<CFldByte>("ODD");
  // Flags 1 to 8 name a bit, and 12 names none. The field falls back to a plain edit, and a second
  // field with the same fault adds no second message.
  auto f = Make<CDspByte>(item, 1, "Odd", 12);
  auto again = Make<CDspByte>(item, 2, "Odd", 12);
  EXPECT_EQ(f->GetKind(), CDspByte::EditKind);
  EXPECT_NE(f->GetEdit(), nullptr);
  EXPECT_EQ(host.shown.size(), 1u);
  // Read-only alone is a read-only number, not a bit box.
  auto ro = Make<CDspByte>(MakeItem<CFldByte>("RO"), 3, "Locked", 0x40);
  // 0x40 is 64 and so above eight as well, but the read-only bit must not be taken as part of the
  // bit number.
  EXPECT_EQ(ro->GetKind(), CDspByte::EditKind);
  EXPECT_TRUE(ro->GetEdit()->readOnly());
  EXPECT_FALSE(ro->GetSpin()->enabled());
}

TEST_F(DspFieldTest, BoolChecksByValue) {
  auto* b = MakeItem<CFldBool>("TWOPASS");
  b->SetStored(true);
  auto f = Make<CDspBool>(b, 1, "Two Pass");
  EXPECT_EQ(f->GetCheck()->text(), "Two Pass");
  EXPECT_EQ(f->GetCheck()->check(), win::BST_CHECKED);
  f->GetCheck()->click();
  EXPECT_TRUE(f->IsChanged());
  f->ReadEditCtl();
  EXPECT_FALSE(b->GetNew());
}

TEST_F(DspFieldTest, TimePickerFollowsItsCheckBox) {
  // With both formats at 2 the picker shows day before month and a 24-hour clock: 4 March 2026 at
  // 17:05:09 appears as 04/03/2026 17:05:09.
  SysSettings().byDateFmt = 2;
  SysSettings().byTimeFmt = 2;
  auto* t = MakeItem<CFldTime>("TIMEIN");
  t->SetStored(EmptyDateTime());
  auto f = Make<CDspTime>(t, 1, "Time In");
  // The empty date: an unchecked box and no picker.
  EXPECT_EQ(f->GetCheck()->check(), win::BST_UNCHECKED);
  EXPECT_FALSE(f->GetPicker()->shown());
  EXPECT_FALSE(f->IsChanged());

  // The click changes only the check state. The test calls OnDateButton itself, which shows or
  // hides the picker to match the box.
  f->GetCheck()->click();
  f->OnDateButton();
  EXPECT_TRUE(f->GetPicker()->shown());
  f->GetPicker()->pick(win::DateTime{2026, 3, 4, 17, 5, 9});
  EXPECT_EQ(f->GetPicker()->displayText(), "04/03/2026 17:05:09");
  EXPECT_TRUE(f->IsChanged());
  f->ReadEditCtl();
  EXPECT_EQ(t->GetNew(), CDateTime(2026, 3, 4, 17, 5, 9));

  f->GetCheck()->click();
  f->OnDateButton();
  EXPECT_FALSE(f->GetPicker()->shown());
  // The box decides, not the picker: once it is unchecked the field reads as a null date, although
  // a date was picked before.
  f->ReadEditCtl();
  EXPECT_EQ(t->GetNew().GetStatus(), CDateTime::null);

  // A new field (null until set) shows no date and is not changed by it.
  auto fresh = Make<CDspTime>(MakeItem<CFldTime>("T2", 0x10), 2, "At");
  EXPECT_FALSE(fresh->IsChanged());
  // Item flag 0x10 gives the picker its time format.
  EXPECT_TRUE(fresh->GetPicker()->hasStyle(win::DTS_TIMEFORMAT));
  // Show keeps the picker hidden while the box is unchecked.
  fresh->Show(2);
  EXPECT_TRUE(fresh->GetCheck()->shown());
  EXPECT_FALSE(fresh->GetPicker()->shown());
}

TEST_F(DspFieldTest, TimeEditReadsBackWhatItWroteInAnyLocale) {
  SetDatePickerAvailable(false);
  // The locale comes from a function, so the test can set a day-first locale whatever the machine
  // uses.
  SysSettings().localeFormats = [] { return CLocaleFormats{CLocaleFormats::DayMonthYear, true}; };
  auto* t = MakeItem<CFldTime>("TIMEIN");
  t->SetStored(CDateTime(2026, 3, 4, 8, 30, 0));
  auto f = Make<CDspTime>(t, 1, "Time In");
  ASSERT_NE(f->GetEdit(), nullptr);
  ASSERT_NE(f->GetPrompt(), nullptr);
  // The field writes month first, against the day-first locale. Read by the locale, its own text
  // 03/04/2026 would turn 4 March into 3 April and an untouched field would count as changed.
  EXPECT_EQ(f->GetEdit()->text(), "03/04/2026 08:30:00");
  EXPECT_FALSE(f->IsChanged());  // not read as 3 April
  f->ReadEditCtl();
  EXPECT_EQ(t->GetNew(), CDateTime(2026, 3, 4, 8, 30, 0));

  // Other texts are read in the user's locale: day first here.
  f->GetEdit()->setText("05/04/2026 10:00");
  f->ReadEditCtl();
  EXPECT_EQ(t->GetNew(), CDateTime(2026, 4, 5, 10, 0, 0));
  // An empty text is the empty date; over a field without a date, no change.
  auto fresh = Make<CDspTime>(MakeItem<CFldTime>("T2"), 2, "Out");
  EXPECT_EQ(fresh->GetEdit()->text(), "");
  EXPECT_FALSE(fresh->IsChanged());
  fresh->GetEdit()->setText("garbage");
  // Any text where the field showed none counts as a change, even one that is no date.
  EXPECT_TRUE(fresh->IsChanged());
}

TEST_F(DspFieldTest, ReadOnlyLocksEveryControl) {
  SysSettings().bAutoCmpl = true;  // a read-only field completes nothing
  auto s = Make<CDspString>(MakeItem<CFldString>("VEHID"), 1, "Vehicle~0", 0x40);
  // 0x44 is read-only (0x40) together with 0x04, which gives the string field a grid.
  auto grid = Make<CDspString>(MakeItem<CFldString>("NOTES"), 2, "Notes", 0x44);
  auto n = Make<CDspDouble>(MakeItem<CFldDouble>("X"), 3, "X", 0x40);
  auto b = Make<CDspBool>(MakeItem<CFldBool>("B"), 4, "B", 0x40);
  auto t = Make<CDspTime>(MakeItem<CFldTime>("T"), 5, "T", 0x40);
  auto c = Make<CDspByte>(MakeItem<CFldByte>("M"), 6, "M|a|b", 0x40);
  // Switched off only now: the time field made above keeps its picker, and the next one gets a
  // text edit.
  SetDatePickerAvailable(false);
  auto te = Make<CDspTime>(MakeItem<CFldTime>("T2"), 7, "T2", 0x40);
  EXPECT_TRUE(s->GetEdit()->readOnly());
  EXPECT_FALSE(s->GetLookupButton()->enabled());
  EXPECT_EQ(s->GetAutoComplete(), nullptr);
  EXPECT_FALSE(grid->GetGrid()->enabled());
  EXPECT_TRUE(static_cast<win::Edit*>(n->GetCtl())->readOnly());
  EXPECT_FALSE(b->GetCheck()->enabled());
  EXPECT_FALSE(t->GetCheck()->enabled());
  EXPECT_FALSE(t->GetPicker()->enabled());
  EXPECT_FALSE(c->GetCombo()->enabled());
  EXPECT_TRUE(te->GetEdit()->readOnly());
  // Enabling the field leaves what read-only locks locked.
  b->Enable(true);
  // Enable(true) must not undo the lock, since a form's rules enable their target fields.
  s->Enable(true);
  EXPECT_FALSE(b->GetCheck()->enabled());
  EXPECT_FALSE(s->GetLookupButton()->enabled());
}

TEST_F(DspFieldTest, ShowEnableAndFocus) {
  auto s = Make<CDspString>(MakeItem<CFldString>("A"), 1, "A~0");
  auto t = Make<CDspTime>(MakeItem<CFldTime>("T"), 2, "T");
  auto lbl = MakeNamed<CDspLabel>("", 3, "Note");
  s->Show(2);  // only 1 shows
  EXPECT_FALSE(s->GetEdit()->shown());
  EXPECT_FALSE(s->GetPrompt()->shown());
  EXPECT_FALSE(s->GetLookupButton()->shown());
  s->Show(1);
  EXPECT_TRUE(s->GetLookupButton()->shown());
  t->Show(0);
  EXPECT_FALSE(t->GetCheck()->shown());
  t->Show(5);  // any non-zero
  EXPECT_TRUE(t->GetCheck()->shown());
  // Disabling covers the prompt as well as the control.
  s->Enable(false);
  EXPECT_FALSE(s->GetPrompt()->enabled());
  EXPECT_FALSE(s->GetEdit()->enabled());
  lbl->Show(0);
  EXPECT_FALSE(lbl->GetPrompt()->shown());
  s->Enable(true);
  s->SetFocus();
  EXPECT_TRUE(s->GetEdit()->hasFocus());
  // All windows of the field go, the lookup button 9601 as well as the edit 601.
  s->DestroyCtl();
  EXPECT_EQ(page.child(601), nullptr);
  EXPECT_EQ(page.child(9601), nullptr);
}

TEST_F(DspFieldTest, CommandButtonClicksItsCommandAndMovesPerMille) {
  // The control x of a command button is stored negative; positions in per mille of the view.
  CDspCmdBtn btn(std::string("*223"), 1, "Weigh", win::Point{0, 0}, win::Point{-500, 200}, 0, 20, 0);
  btn.CreatePrompt(&page);
  ASSERT_NE(btn.GetButton(), nullptr);
  EXPECT_EQ(btn.GetButton()->rect().height(), 2 * FormCharHeight());  // no prompt width: two lines
  btn.GetButton()->click();
  EXPECT_EQ(page.commands.back(), std::make_pair(223, win::BN_CLICKED));
  // In an 800 x 600 view, 500 per mille across is 400 and 200 per mille down is 120. The width of
  // 20 percent is 160, which ends at 560, and the height of 60 is a tenth of the view.
  btn.MoveField(800, 600);
  EXPECT_EQ(btn.GetButton()->rect(), (win::Rect{400, 120, 560, 180}));
}

}  // namespace
