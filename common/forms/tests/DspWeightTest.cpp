// Weight and rate fields: display units, rounding to the division, the
// refusal of a weight off the division, unit spins and the WTU right.
#include <gtest/gtest.h>

#include "common/core/Station.h"
#include "common/forms/DspWeight.h"
#include "common/forms/tests/FormsFixture.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/text/LangStrings.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/values/UnitSettings.h"

using namespace formstest;

namespace {

// Stores a value in a record item, builds a weight or rate field on it, then types, spins or
// leaves the field and compares the edit's text with what the item holds. One temporary station
// database and one string table serve the whole suite, while each test gets its own page and
// profile and starts from reset unit settings. The starting unit and the WTU right reach the field
// through globals, so a test sets them before it makes the field.
class DspWeightTest : public FormsTest {
 protected:
  // The database has to be open before the strings are loaded, since Load reads from it.
  // TearDownTestSuite undoes the steps in reverse.
  static void SetUpTestSuite() {
    db = new platform::dao::Database;
    stationtest::OpenTempStationDb(dir, *db, "dspweight");
    strings = new CLangStrings;
    strings->Load(db);
  }
  static void TearDownTestSuite() {
    delete strings;
    stationtest::CloseTempStationDb(dir, *db);
    delete db;
  }
  // The base SetUp creates the page the fields are placed on. The WTU right is granted here, so a
  // weight field has its spin unless a test takes the right away.
  void SetUp() override {
    FormsTest::SetUp();
    InstallLangStrings(strings);
    UnitSettings().Reset();
    profile.AddField("WTU", FLD_BOOL, 0, 1, "");
    profile.SetBool("WTU", true);
    StationGlobals().pProfile = &profile;
  }
  // The globals point at this fixture's own profile, which dies with the test, so they are cleared
  // before the next one starts.
  void TearDown() override {
    InstallLangStrings(nullptr);
    UnitSettings().Reset();
    StationGlobals() = {};
  }
  // The fixture's item list owns the item, so the returned pointer stays good for the whole test,
  // even after the field is gone.
  CFldWeight* Weight(double value, int unit) {
    auto* w = MakeItem<CFldWeight>("NET");
    w->SetStored(CWtValue(value, unit));
    return w;
  }
  // Empties the edit first, so the typed text replaces the shown value and is not added to it.
  void Retype(CDspUnitField& f, const std::string& text) {
    f.GetEdit()->setText("");
    Type(*f.GetEdit(), text);
  }

  static inline std::string dir;
  static inline platform::dao::Database* db = nullptr;
  static inline CLangStrings* strings = nullptr;
  CTblData profile{nullptr, "OPPROF"};
};

TEST_F(DspWeightTest, WeightShowsInTheDisplayUnitRoundedToItsDivision) {
  struct Case {
    double value;
    int unit;
    int display;
    std::uint8_t flags;
    const char* shown;
    const char* unitText;
  };
  // Each field gets its own number, because the control ids are built from it: field 1 has edit
  // 601 and unit box 1601.
  int n = 1;
  // By hand: 2000 lb is 1 short ton; 1015 / 20 is 50.75, which rounds to 51 divisions or 1020;
  // 1000 lb is 453.59 kg, shown as 450; 1234.5 / 2000 is 0.61725, which flag 0x10 leaves
  // unrounded.
  for (const Case& c : {Case{2000, WTU_POUND, WTU_SHORTTON, 0, "1.00", "tn"},
                        Case{1015, WTU_POUND, WTU_POUND, 0, "1020", "lb"},  // division 20 lb
                        Case{1000, WTU_POUND, WTU_KILOGRAM, 0, "450", "kg"},
                        Case{1234.5, WTU_POUND, WTU_SHORTTON, 0x10, "0.61725", "tn"},  // five decimals, unrounded
                        Case{1, WTU_LONGTON, WTU_LONGTON, 0, "1.00", "ton"}}) {
    SCOPED_TRACE(c.shown);
    UnitSettings().SetCurrentUnit(c.display);
    auto f = Make<CDspWeight>(Weight(c.value, c.unit), n, "Net", c.flags);
    EXPECT_EQ(f->GetDisplayUnit(), c.display);
    EXPECT_EQ(f->GetEdit()->text(), c.shown);
    EXPECT_EQ(f->GetUnitBox()->text(), c.unitText);
    EXPECT_EQ(f->GetEdit()->id(), 600 + n);
    EXPECT_EQ(f->GetUnitBox()->id(), 1600 + n);
    // Rounding for display must not count as an edit: the 1015 lb case shows 1020 and is still
    // unchanged.
    EXPECT_FALSE(f->IsChanged());
    ++n;
  }
}

TEST_F(DspWeightTest, WeightOffTheDivisionIsRefusedWhenLeft) {
  UnitSettings().SetCurrentUnit(WTU_POUND);  // division 20
  auto* w = Weight(1000, WTU_POUND);
  auto f = Make<CDspWeight>(w, 1, "Gross");
  Retype(*f, "1010");
  page.setFocus();
  // The fixture's page only records commands, so the test calls the field's handler itself once
  // the focus has moved away. 1010 / 20 is 50.5, hence the refusal.
  f->OnCommand(&page);
  // This is a reference to the live list, so the later size checks on it also prove that no second
  // message was asked.
  const auto& asked = loop.headless()->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "The weight [1010] is not a multiple of the scale division 20.");
  // The mask keeps only the icon bits of the message box flags.
  EXPECT_EQ(asked[0].flags & 0xF0, msgbox::IconExclamation);
  EXPECT_TRUE(f->GetEdit()->hasFocus());           // back in the field
  EXPECT_EQ(f->GetEdit()->text(), "1000");         // the typed text is gone
  EXPECT_FALSE(f->IsChanged());

  Retype(*f, "1020");
  f->OnCommand(&page);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(f->GetEdit()->text(), "1020");
  EXPECT_TRUE(f->IsChanged());
  f->ReadEditCtl();
  EXPECT_EQ(w->GetNew().GetValue(), 1020);
  EXPECT_EQ(w->GetNew().GetUnit(), WTU_POUND);

  // Five decimals: never refused, shown with five.
  auto five = Make<CDspWeight>(Weight(0, WTU_POUND), 2, "Fine", 0x10);
  // 1010 is no multiple of 20 either, so this would be refused without flag 0x10. The sixth
  // decimal is rounded away: 1010.123456 becomes 1010.12346.
  Retype(*five, "1010.123456");
  five->OnCommand(&page);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(five->GetEdit()->text(), "1010.12346");
}

TEST_F(DspWeightTest, SpinChangesTheUnitAndKeepsATypedNumberInItsUnit) {
  UnitSettings().SetCurrentUnit(WTU_SHORTTON);
  auto* w = Weight(2000, WTU_POUND);
  auto f = Make<CDspWeight>(w, 1, "Net");
  ASSERT_NE(f->GetSpin(), nullptr);
  EXPECT_EQ(f->GetSpin()->id(), 2601);
  // 2000 lb is 907.18 kg, which shows as 910 after the two steps.
  f->ChangeUnit(1);
  f->ChangeUnit(1);  // short ton, pound, kilogram
  EXPECT_EQ(f->GetUnitBox()->text(), "kg");
  EXPECT_EQ(f->GetEdit()->text(), "910");
  EXPECT_EQ(w->GetChanged(), 0);  // showing another unit changes nothing
  f->ChangeUnit(-1);
  f->ChangeUnit(-1);
  f->ChangeUnit(-1);  // past short ton back to tonne
  EXPECT_EQ(f->GetUnitBox()->text(), "t");

  Retype(*f, "2");  // 2 tonnes
  // The typed number goes into the item before the unit changes, so the item holds 2 tonnes and
  // not the converted figure. The edit then shows 2 t as 2.2046 short tons, rounded to 2.20.
  f->ChangeUnit(1);
  EXPECT_EQ(w->GetChanged(), 1);
  EXPECT_EQ(w->GetNew().GetValue(), 2);
  EXPECT_EQ(w->GetNew().GetUnit(), WTU_TONNE);
  EXPECT_EQ(f->GetEdit()->text(), "2.20");  // in short tons
  // The default unit again, as the form's weight refresh asks.
  UnitSettings().SetCurrentUnit(WTU_KILOGRAM);
  f->ChangeUnit(kDefaultUnitStep);
  EXPECT_EQ(f->GetEdit()->text(), "2000");

  // A long ton display stays: it is not in the cycle.
  UnitSettings().SetCurrentUnit(WTU_LONGTON);
  auto lt = Make<CDspWeight>(Weight(1, WTU_LONGTON), 2, "Long");
  lt->ChangeUnit(1);
  EXPECT_EQ(lt->GetDisplayUnit(), WTU_LONGTON);
}

TEST_F(DspWeightTest, WeightSpinNeedsTheWtuRightTheRateSpinNot) {
  struct Case {
    bool loggedIn;
    bool wtu;
    bool spin;
  };
  int n = 1;
  for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
    profile.SetBool("WTU", c.wtu);
    // A null profile stands for nobody being logged in.
    StationGlobals().pProfile = c.loggedIn ? &profile : nullptr;
    auto w = Make<CDspWeight>(Weight(0, WTU_POUND), n, "Net");
    auto r = Make<CDspRate>(MakeItem<CFldRate>("PRICE"), n + 1, "Price");
    EXPECT_EQ(w->GetSpin() != nullptr, c.spin);
    // Looks on the page as well, so a spin window the field does not report would still be found.
    EXPECT_EQ(page.child(2600 + n) != nullptr, c.spin);
    ASSERT_NE(r->GetSpin(), nullptr);
    EXPECT_EQ(r->GetSpin()->id(), 2600 + n + 1);
    // Each round uses two field numbers, one for the weight and one for the rate.
    n += 2;
  }
}

TEST_F(DspWeightTest, RateShowsPerDisplayUnitAndCyclesThroughAllFive) {
  UnitSettings().SetDefaultRateUnit(WTU_SHORTTON);
  auto* price = MakeItem<CFldRate>("PRICE");
  price->SetStored(CRateValue(10, WTU_SHORTTON));
  auto f = Make<CDspRate>(price, 1, "Price");
  EXPECT_EQ(f->GetEdit()->text(), "10");
  EXPECT_EQ(f->GetUnitBox()->text(), "/tn");
  EXPECT_FALSE(f->IsChanged());
  struct Step {
    int step;
    int unit;
    const char* shown;
  };
  // A rate converts the opposite way to a weight: 10 per short ton is 10 / 2000 = 0.005 per pound
  // and 10 * 2240 / 2000 = 11.2 per long ton. Step 0 keeps the unit, and the long ton is part of
  // this cycle.
  for (const Step& s : {Step{1, WTU_POUND, "0.005"}, Step{0, WTU_POUND, "0.005"}, Step{-1, WTU_SHORTTON, "10"},
                        Step{-1, WTU_LONGTON, "11.2"}, Step{1, WTU_SHORTTON, "10"}, Step{1, WTU_POUND, "0.005"},
                        Step{kDefaultUnitStep, WTU_SHORTTON, "10"}}) {
    f->ChangeUnit(s.step);
    EXPECT_EQ(f->GetDisplayUnit(), s.unit);
    EXPECT_EQ(f->GetEdit()->text(), s.shown);
    EXPECT_FALSE(f->IsChanged());  // 11.2 /ton is 10 /tn only to rounding
  }
  EXPECT_EQ(price->GetChanged(), 0);
  // A typed rate is kept in the unit it was typed in.
  Retype(*f, "12.5");
  EXPECT_TRUE(f->IsChanged());
  // 12.5 / 2000 is 0.00625 per pound, but the item keeps 12.5 per short ton.
  f->ChangeUnit(1);
  EXPECT_EQ(price->GetNew().GetValue(), 12.5);
  EXPECT_EQ(price->GetNew().GetUnit(), WTU_SHORTTON);
  EXPECT_EQ(f->GetEdit()->text(), "0.00625");
  f->OnCommand(&page);  // nothing when left
  EXPECT_TRUE(loop.headless()->asked().empty());
}

TEST_F(DspWeightTest, ReadOnlyWeightHasAGreyUnitBoxAndUnitBoxesTakeNoTyping) {
  auto ro = Make<CDspWeight>(Weight(1000, WTU_POUND), 1, "Tare", 0x40);
  EXPECT_TRUE(ro->GetEdit()->readOnly());
  EXPECT_EQ(ro->GetUnitBox()->m_bGrey, 1);
  // With the WTU right a read-only field still has its spin, only disabled.
  EXPECT_FALSE(ro->GetSpin()->enabled());
  auto rw = Make<CDspWeight>(Weight(1000, WTU_POUND), 2, "Gross", 0x08);
  EXPECT_EQ(rw->GetUnitBox()->m_bGrey, 0);
  // The box is not grey here, yet typing into it leaves the unit as it was.
  Type(*rw->GetUnitBox(), "kg");
  EXPECT_EQ(rw->GetUnitBox()->text(), "lb");
  Retype(*rw, "-40");  // negatives with flag 0x08
  EXPECT_EQ(rw->GetEdit()->text(), "-40");
  rw->Show(0);
  EXPECT_FALSE(rw->GetUnitBox()->shown());
  EXPECT_FALSE(rw->GetSpin()->shown());
  rw->Show(1);
  EXPECT_TRUE(rw->GetSpin()->shown());
}

}  // namespace
