// The unattended badge road against simulated devices over TCP.
#include "weighing/badge/tests/BadgeFixture.h"

namespace badgetest {
namespace {

using platform::dao::Value;

bool Has(const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; }

TEST_F(BadgeTest, TwoPassVehicleStoresItsFirstPassThenCompletesOnItsSecondBadge) {
  SetUpSettings();
  BuildStation();
  // Arrival.
  Weigh(30000);
  EXPECT_EQ(scale->GetState(), wtstate::Still);
  EXPECT_EQ(Board(), "SBSWIPE");
  // A reader becomes the transaction's with its first badge: nothing yet.
  EXPECT_TRUE(readerSim->screens().empty());
  // The badge: in process, waiting for a still weight.
  Badge("V1");
  EXPECT_EQ(scale->GetState(), wtstate::InProcess);
  EXPECT_TRUE(Has(Screen(), "PROCESSING")) << Screen();
  EXPECT_EQ(Board(), "SBPROC");
  EXPECT_EQ(hdr.strBadge, "V1");
  // The first pass.
  ASSERT_TRUE(Run([&] { return Count("INP", "[VEHID] = 'V1'") == 1; }));
  EXPECT_DOUBLE_EQ(Column("INP", "[VEHID] = 'V1'", "TAREWT").asDouble(), 30000);
  EXPECT_EQ(Count("TRAN1"), 0);
  ASSERT_TRUE(Run([&] { return Has(Screen(), "THANK YOU"); })) << Screen();
  EXPECT_EQ(scale->GetState(), wtstate::Done);
  // The exit delay, then the vehicle leaves.
  ASSERT_TRUE(Run([&] { return Board() == "SBEXIT"; }));
  Weigh(0);
  EXPECT_EQ(scale->GetState(), wtstate::Idle);
  EXPECT_TRUE(Has(Screen(), "SCALE READY")) << Screen();
  EXPECT_EQ(Board(), "SBIDLE");
  EXPECT_TRUE(rec.Events().empty());

  // Back again, unloaded: the second badge completes the transaction.
  Weigh(12000);
  EXPECT_TRUE(Has(Screen(), "PRESENT BADGE")) << Screen();
  Badge("V1");
  ASSERT_TRUE(Run([&] { return Count("TRAN1", "[VEHID] = 'V1'") == 1; }));
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "GROSSWT").asDouble(), 30000);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "TAREWT").asDouble(), 12000);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 18000);
  EXPECT_EQ(Column("TRAN1", "[VEHID] = 'V1'", "SCALE").asInt(), 1);
  // The ticket goes to the reader (PRTTKT), the ASCII line is written.
  ASSERT_EQ(engines.size(), 1u);
  ASSERT_EQ(engines[0]->printed.size(), 1u);
  EXPECT_EQ(engines[0]->printed[0].kind, 2);
  EXPECT_EQ(engines[0]->printed[0].device, reader);
  EXPECT_EQ(engines[0]->ascii, std::vector<std::string>{"V1"});
  ASSERT_TRUE(Run([&] { return Has(Screen(), "THANK YOU"); })) << Screen();
}

TEST_F(BadgeTest, OnePassVehicleCompletesAtOnceOnItsStoredTare) {
  SetColumn("VEH", "[ID] = 'V1'", "TWOPASS", false);
  SetUpSettings();
  BuildStation();
  Weigh(25000);
  Badge("V1");
  ASSERT_TRUE(Run([&] { return Count("TRAN1", "[VEHID] = 'V1'") == 1; }));
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 15000);
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_EQ(engines[0]->printed.size(), 1u);
}

// A completion the engine refuses is no store: the reader gets its error,
// the weight state is the error state, the log says so, nothing is stored.
TEST_F(BadgeTest, AStoreTheEngineRefusesIsReportedAndStoresNothing) {
  SetColumn("VEH", "[ID] = 'V1'", "TWOPASS", false);
  SetUpSettings();
  BuildStation();
  for (RecordingEngine* e : engines) e->refuseByCondition = true;
  Weigh(25000);
  Badge("V1");
  ASSERT_TRUE(Run([&] { return !rec.rows.empty(); }));
  EXPECT_EQ(rec.Events(), std::vector<int>{badgeevent::NotStored});
  EXPECT_EQ(scale->GetState(), wtstate::BadgeError);
  EXPECT_EQ(Count("TRAN1"), 0);
  EXPECT_EQ(Count("INP"), 0);
}

TEST_F(BadgeTest, VehicleLeavingInMotionStoresNothing) {
  SetUpSettings();
  BuildStation();
  Weigh(30000, true);
  Badge("V1");
  EXPECT_EQ(scale->GetState(), wtstate::InProcess);
  // It never settles and drives off; the scale settles empty.
  Weigh(0);
  EXPECT_EQ(scale->GetState(), wtstate::Idle);
  ASSERT_TRUE(Run([&] { return loop.clock().now() > 5000; }));
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_EQ(Count("TRAN1"), 0);
  EXPECT_EQ(rec.Events(), std::vector<int>{badgeevent::Runaway});
}

// Each refused badge: its log row, what the reader shows, the weight state
// and the scoreboard, and nothing stored.
TEST_F(BadgeTest, FailuresRefuseTheBadgeAndStoreNothing) {
  AddRow("USR5", {{"ID", "B1"}, {"VEHID", "V1"}});
  AddRow("USR5", {{"ID", "B9"}, {"VEHID", "NOVEH"}});
  AddRow("USR5", {{"ID", "B2"}, {"VEHID", "V2"}});
  AddRow("VEH", {{"ID", "V2"}, {"VHTARE", 40000.0}, {"VHTARET", 1}, {"TWOPASS", false}});
  SetColumn("VEH", "[ID] = 'V1'", "LDWT", 20000.0);
  SetUpSettings({{"T10", true}, {"T1", true}});
  BuildStation();
  struct Case {
    const char* what;
    std::function<void()> before;
    double weight;
    const char* badge;
    int event;             // 0: none
    const char* data;
    const char* screen;
    std::uint8_t state;
    const char* board;     // after the badge and the weighing
  };
  const Case cases[] = {
      {"badge not in USR5", nullptr, 15000, "BX", 231, "BX", "BADGE REFUSED", wtstate::BadgeError, "SBERR"},
      {"vehicle not in VEH", nullptr, 15000, "B9", 232, "B9 NOVEH", "BADGE REFUSED", wtstate::BadgeError, "SBERR"},
      {"unknown material", nullptr, 15000, "B1,NOPE", 0, "", "PRESENT BADGE", wtstate::Still, "SBSWIPE"},
      {"first pass above LDWT", nullptr, 25000, "B1", 235, "V1 25000 20000", "BADGE REFUSED", wtstate::BadgeError,
       "SBERR"},
      {"negative net", nullptr, 30000, "B2", 233, "V2 30000 40000", "BADGE REFUSED", wtstate::BadgeError, "SBERR"},
      {"indicator in net mode", [&] { scaleSim->setMode('N'); }, 15000, "B1", 238, "", "BADGE REFUSED",
       wtstate::BadgeError, "SBPROC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Weigh(0);
    scaleSim->setMode('G');
    Weigh(c.weight);
    if (c.before) c.before();
    ASSERT_TRUE(Run([&] { return scale->GetState() == wtstate::Still; }));
    rec.rows.clear();
    Badge(c.badge, c.event != 0);
    // Time enough for a weighing to run.
    const std::uint64_t until = loop.clock().now() + 1500;
    ASSERT_TRUE(Run([&] { return loop.clock().now() > until; }));
    if (c.event) {
      ASSERT_EQ(rec.rows.size(), 1u);
      EXPECT_EQ(rec.rows[0].event, c.event);
      EXPECT_EQ(rec.rows[0].text, c.data);
    } else {
      EXPECT_TRUE(rec.rows.empty());
    }
    EXPECT_TRUE(Has(Screen(), c.screen)) << Screen();
    EXPECT_EQ(scale->GetState(), c.state);
    EXPECT_EQ(Board(), c.board);
    EXPECT_EQ(Count("INP"), 0);
    EXPECT_EQ(Count("TRAN1"), 0);
  }
  // The material known, the same badge goes on (and stores the first pass).
  Weigh(0);
  scaleSim->setMode('G');
  Weigh(15000);
  Badge("B1,M1");
  ASSERT_TRUE(Run([&] { return Count("INP", "[VEHID] = 'V1'") == 1; }));
  // A badge while that vehicle is still on the scale is refused and
  // disturbs nothing.
  rec.rows.clear();
  Badge("B1");
  // The badge comes over the simulator's line: wait for its refusal.
  ASSERT_TRUE(Run([&] { return !rec.rows.empty(); }));
  ASSERT_EQ(rec.rows.size(), 1u);
  EXPECT_EQ(rec.rows[0].event, 230);
  EXPECT_EQ(rec.rows[0].text, "B1 4");
  EXPECT_EQ(scale->GetState(), wtstate::Done);
}

TEST_F(BadgeTest, SecondPassLoadChecksKeepTheOpenTransaction) {
  SetColumn("VEH", "[ID] = 'V1'", "LDWT", 20000.0);
  SetUpSettings();
  BuildStation();
  Weigh(15000);
  Badge("V1");
  ASSERT_TRUE(Run([&] { return Count("INP", "[VEHID] = 'V1'") == 1; }));
  Weigh(0);
  // An outbound vehicle that comes back lighter than its load limit.
  Weigh(18000);
  rec.rows.clear();
  Badge("V1");
  ASSERT_TRUE(Run([&] { return !rec.rows.empty(); }));
  EXPECT_EQ(rec.rows[0].event, 237);
  EXPECT_EQ(rec.rows[0].text, "V1 18000 20000");
  EXPECT_EQ(scale->GetState(), wtstate::BadgeError);
  EXPECT_EQ(Count("INP", "[VEHID] = 'V1'"), 1);
  EXPECT_EQ(Count("TRAN1"), 0);
  // Loaded now, the same badge completes it.
  Weigh(36000);
  Badge("V1");
  ASSERT_TRUE(Run([&] { return Count("TRAN1", "[VEHID] = 'V1'") == 1; }));
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 21000);
}

TEST_F(BadgeTest, BadgeTextsAreUnframedConvertedAndSplit) {
  struct Case {
    const char* text;
    int convert, mask, shift;
    const char* badge;
  };
  const Case cases[] = {
      {"P177,1234,88]Q", 0, 0, 0, "1234"},
      {"P177,,88]Q", 0, 0, 0, "P177,,88]Q"},  // ten characters: not unframed
      {"  P177,77,88]Q", 0, 0, 0, "77"},
      {"1A2B", 1, 65535, 0, "06699"},
      {"1A2B", 1, 65520, 4, "00418"},
      {"FFFFFFFFFF", 1, -1, 0, "2147483647"},  // larger values read as the largest
      {"1A2B", 0, 65535, 0, "1A2B"},
  };
  SetUpSettings();
  BuildStation();
  for (const Case& c : cases) {
    reader->m_byConvert = static_cast<std::uint8_t>(c.convert);
    reader->m_nMask = c.mask;
    reader->m_nShift = c.shift;
    EXPECT_EQ(CBadgeTran::ConvertBadge(CBadgeTran::UnframeBadge(c.text), reader), c.badge) << c.text;
  }
  reader->m_byConvert = 0;
  // Unattended: vehicle and material from the text.
  AddRow("VEH", {{"ID", "TRUCK7"}, {"VHTARE", 10000.0}, {"VHTARET", 1}, {"TWOPASS", true}});
  AddRow("MAT", {{"ID", "GRAVEL"}});
  Weigh(30000, true);
  Badge("TRUCK7,GRAVEL");
  EXPECT_EQ(tran->m_strVehId, "TRUCK7");
  EXPECT_EQ(tran->m_strMtlId, "GRAVEL");
  EXPECT_EQ(tran->m_strBdg, "TRUCK7");
  EXPECT_EQ(scale->GetState(), wtstate::InProcess);
  EXPECT_TRUE(owner.attend.empty());
  // Attended: the whole text to the owner, by scale number.
  Weigh(0);
  tran->m_bAttended = true;
  Weigh(30000, true);
  readerSim->sendBadge("TRUCK7,GRAVEL");
  ASSERT_TRUE(Run([&] { return !owner.attend.empty(); }));
  EXPECT_EQ(owner.attend, std::vector<int>{1});
  EXPECT_EQ(badges.Find(static_cast<std::uint8_t>(owner.attend[0]))->m_strBdg, "TRUCK7,GRAVEL");
  EXPECT_EQ(scale->GetState(), wtstate::InProcess);
  EXPECT_EQ(hdr.strBadge, "TRUCK7,GRAVEL");
}

TEST_F(BadgeTest, BadgeWithoutScaleDeviceIsRefused) {
  SetUpSettings();
  BuildStation();
  CBadgeTran* lone = badges.Create(&owner, 9, nullptr);
  lone->BadgeRcvd(9, reader, "V1");
  ASSERT_EQ(rec.rows.size(), 1u);
  EXPECT_EQ(rec.rows[0].event, badgeevent::NotStored);
  ASSERT_TRUE(Run([&] { return Has(Screen(), "BADGE REFUSED"); })) << Screen();
  EXPECT_EQ(badges.Create(&owner, 9, nullptr), lone);  // one a scale number
  EXPECT_EQ(badges.Count(), 2u);
}

}  // namespace
}  // namespace badgetest
