// What the transaction window does with the IDs the operator leaves: the
// vehicle's lines, stored-tare expiry and its warning, the account's credit,
// owner-keyed vehicles, recall by number, and a material off its order.
#include "common/records/SqlQuote.h"
#include "common/ui/TextEdit.h"
#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

using platform::dao::Value;

// Days ago as a stored date.
double DaysAgo(double days) { return CDateTime::GetCurrentTime().GetValue() - days; }

// Each vehicle row differs in one thing, so the line and message seen for it can be traced to
// that. TP isn't added here because the fixture's SetUp already stores it as a two-pass vehicle.
TEST_F(TranWindowTest, VehicleLinesAndStoredTareExpiry) {
  AddRow("VEH", {{"ID", "OLD"}, {"VHTARE", 9000.0}, {"VHTARET", 1}, {"TARETIME", DaysAgo(31)}});
  // The age is 26 days, 11 hours, 30 minutes and 30 seconds: past the 25-day warning but short of
  // the 30-day expiry. That leaves 3 days, 12 hours, 29 minutes and 30 seconds, so the test has
  // about half a minute to run before the minutes it checks drop to 28.
  AddRow("VEH", {{"ID", "AGING"}, {"VHTARE", 9000.0}, {"VHTARET", 1}, {"TARETIME", DaysAgo(26 + (11 * 60 + 30) / 1440.0 + 30 / 86400.0)}});
  AddRow("VEH", {{"ID", "FRESH"}, {"VHTARE", 9000.0}, {"VHTARET", 1}, {"TARETIME", DaysAgo(1)}});
  // This tare is only a day old, so its message can come only from the vehicle's own TEXP flag,
  // not from its age.
  AddRow("VEH", {{"ID", "USEDEXP"}, {"VHTARE", 9000.0}, {"VHTARET", 1}, {"TARETIME", DaysAgo(1)}, {"TEXP", true}});
  struct Case {
    const char* vehicle;
    const char* line;  // the start of "@VI"
    int message;       // 0: none
  } cases[] = {
      {"NOBODY", "(Temp) First Pass:", 0},
      {"TP", "First Pass:", 0},
      {"FRESH", "Tare Wt: 9000 lb", 0},
      {"OLD", "Tare Wt: 9000 lb", tranmsg::TareExpired},
      {"AGING", "Tare Wt: 9000 lb", tranmsg::TareWarning},
      {"USEDEXP", "Tare Wt: 9000 lb", tranmsg::ExpiredUsed},
  };
  Station({{"TEXP", 30}, {"TEXPUNT", 2}, {"TWRN", 25}, {"TWRNUNT", 2}});
  CTranWindow& w = *Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vehicle);
    // Messages pile up in the host, so without this a later case could pass on an earlier
    // vehicle's message.
    args.shown.clear();
    Key(w, "VEHID", c.vehicle);
    EXPECT_EQ(Shown(w, "@VI").rfind(c.line, 0), 0u) << Shown(w, "@VI");
    if (c.message)
      EXPECT_TRUE(Shows(c.message)) << ::testing::PrintToString(args.shown);
    else
      EXPECT_TRUE(args.shown.empty()) << ::testing::PrintToString(args.shown);
    w.ClearTran();
  }
  // The expiry alone, and the time left of the warning in words.
  Key(w, "VEHID", "OLD");
  // The result tells expired from not expired: a 31-day tare gives false, while one that is merely
  // in its warning period still gives true.
  EXPECT_FALSE(w.CheckTareExpiry(false));
  Key(w, "VEHID", "AGING");
  EXPECT_TRUE(w.CheckTareExpiry(false));
  args.argTexts.clear();
  // AGING is still in the field, and leaving an unchanged vehicle does nothing, so another vehicle
  // must come between. FRESH shows no message, which keeps the count at one.
  Key(w, "VEHID", "FRESH");
  Key(w, "VEHID", "AGING");
  ASSERT_EQ(args.argTexts.size(), 1u);
  // 3 days 12 hours 30 minutes less the half minute (and the test's seconds).
  EXPECT_EQ(args.argTexts[0], "Vehicle| 3 days 12 hours 29 minutes|");
}

TEST_F(TranWindowTest, LeavingTheVehicleUnchangedDoesNothing) {
  Station();
  CTranWindow& w = *Open();
  Key(w, "VEHID", "TP");
  EXPECT_TRUE(w.m_bFirstPassVeh);
  w.m_bFirstPassVeh = false;  // a mark the vehicle's processing would set again
  Key(w, "VEHID", "TP");
  EXPECT_FALSE(w.m_bFirstPassVeh);
  Key(w, "VEHID", "V1");
  EXPECT_FALSE(w.m_bFirstPassVeh);
  EXPECT_TRUE(w.m_bVehFound);
}

TEST_F(TranWindowTest, AnUnknownVehicleIsRefusedWhenItMustExist) {
  // With this setting an unknown vehicle is refused and its field emptied, where otherwise it
  // would start a temporary first pass.
  Station({{"T0FLG", 2}});
  CTranWindow& w = *Open();
  Key(w, "VEHID", "NOBODY");
  EXPECT_TRUE(Shows(tranmsg::NotFound));
  EXPECT_EQ(Shown(w, "VEHID"), "");
}

TEST_F(TranWindowTest, AnAccountWithoutCreditFlashesUntilOneWithCredit) {
  AddRow("ACCT", {{"ID", "BROKE"}, {"NAME", "Broke Ltd"}, {"CREDIT", false}});
  AddRow("ACCT", {{"ID", "GOOD"}, {"NAME", "Good Co"}, {"CREDIT", true}});
  Station();
  CTranWindow& w = *Open();
  auto* edit = dynamic_cast<CDspString*>(w.Form()->FindField("ACTID"))->GetEdit();
  Key(w, "ACTID", "BROKE");
  EXPECT_EQ(Shown(w, "@AI"), "Broke Ltd:");
  EXPECT_EQ(edit->m_bBlink, 1);
  // The blink flag alone would not prove that the field flashes, so the phase is compared across
  // 320 ms of the test clock.
  const int phase = edit->m_nBlinkPhase;
  Wait(320);
  EXPECT_NE(edit->m_nBlinkPhase, phase);
  Key(w, "ACTID", "GOOD");
  EXPECT_EQ(Shown(w, "@AI"), "Good Co:");
  EXPECT_EQ(edit->m_bBlink, 0);
}

TEST_F(TranWindowTest, MaterialNotOnTheOrderIsSaidAndKept) {
  // M2 must be a known material, so that the order is the only thing it can fail on.
  AddRow("MAT", {{"ID", "M2"}, {"DESC", "Gravel"}});
  Station();
  CTranWindow& w = *Open();
  Key(w, "ORDID", "O1");
  Key(w, "MTLID", "M1");
  EXPECT_FALSE(Shows(tranmsg::NotOnOrder));
  Key(w, "MTLID", "M2");
  EXPECT_TRUE(Shows(tranmsg::NotOnOrder));
  EXPECT_EQ(Shown(w, "MTLID"), "M2");
  EXPECT_EQ(Shown(w, "@MI"), "Gravel:");
}

// The account holds a quote that would end an SQL literal early unless doubled. The second vehicle
// text, pasted in raw, would read [ID] = 'AV' Or '1'='1' and match a row, so finding nothing shows
// it was taken as a plain ID.
TEST_F(TranWindowTest, VehiclesKeyedByAccountQuoteBothKeys) {
  AddRow("VEH", {{"ID", "AV"}, {"ACTID", "A'1"}, {"VHTARE", 8000.0}, {"VHTARET", 1}});
  AddRow("ACCT", {{"ID", "A'1"}, {"NAME", "Quote Co"}, {"CREDIT", true}});
  Station({{"ACCTVEH", 1}});
  CTranWindow& w = *Open();
  Key(w, "VEHID", "AV");
  EXPECT_FALSE(w.m_bVehFound);  // no account keyed
  Key(w, "ACTID", "A'1");
  Key(w, "VEHID", "AV' Or '1'='1");
  EXPECT_FALSE(w.m_bVehFound);
  w.ClearTran();
  // The account goes in before the vehicle, because the vehicle is looked up under the account
  // when its field is left.
  Key(w, "ACTID", "A'1");
  Key(w, "VEHID", "AV");
  EXPECT_TRUE(w.m_bVehFound);
  EXPECT_EQ(Shown(w, "@VI").rfind("Tare Wt: 8000 lb", 0), 0u) << Shown(w, "@VI");
}

TEST_F(TranWindowTest, NumberedFirstPassesAreRecalledByNumberOnly) {
  Station({{"TRFIRST", 2}});
  CTranWindow& w = *Open();
  Weigh(14000);
  Key(w, "VEHID", "T7");
  Press300(w);
  ASSERT_EQ(Count("INP", "[VEHID] = 'T7'"), 1);
  const std::string number = Column("INP", "[VEHID] = 'T7'", "TRANNUM").asText();
  // The vehicle alone recalls nothing.
  Key(w, "VEHID", "T7");
  EXPECT_FALSE(w.m_bRecalled);
  // Empties T7 from the form, so that the vehicle seen after the recall by number can only have
  // come from the stored first pass.
  w.ClearTran();
  // The first is a number with no stored pass. The second, joined unchecked into a condition,
  // would be true for the T7 row and recall it.
  for (const char* bad : {"999", "1 Or 1=1"}) {
    args.texts.clear();
    Key(w, "_RCLTRAN", bad);
    EXPECT_FALSE(w.m_bRecalled) << bad;
    ASSERT_EQ(args.texts.size(), 1u) << bad;
    EXPECT_EQ(args.texts[0], std::string(bad) + " is not in process");
    EXPECT_EQ(Shown(w, "_RCLTRAN"), "");
  }
  Key(w, "_RCLTRAN", number);
  EXPECT_TRUE(w.m_bRecalled);
  EXPECT_EQ(Shown(w, "VEHID"), "T7");
  // The completion nets 31000 - 14000 = 17000 and removes the in-process row.
  Weigh(31000);
  Press300(w);
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'T7'", "NETWT").asDouble(), 17000);
}

}  // namespace
}  // namespace tranwndtest
