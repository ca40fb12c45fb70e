// Attended and manual weighings in the transaction window against a
// simulated indicator over TCP: first passes, recalled second passes, one-pass
// vehicles on their stored tare, and the refusals that store nothing.
#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

using platform::dao::Value;

TEST_F(TranWindowTest, UnknownVehicleStoresAFirstPassThenCompletesHeavierWithItsTicket) {
  Station({{"INBMODE", 2}, {"CHG", true}});
  CTranWindow& w = *Open();
  EXPECT_EQ(Shown(w, "@TR"), "1:");
  Weigh(12000, true);
  Key(w, "VEHID", "T99");
  EXPECT_EQ(Shown(w, "@VI"), "(Temp) First Pass:");
  Key(w, "MTLID", "M1");
  EXPECT_TRUE(w.IsReady());
  EXPECT_FALSE(w.TotalsShown());  // a first pass shows no totals
  // Command 300 waits out the motion, then stores the first pass.
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  Wait(2500);
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_TRUE(w.WeighPending());
  Weigh(12000);
  ASSERT_TRUE(Run([&] { return Count("INP") == 1; }));
  EXPECT_DOUBLE_EQ(Column("INP", "[VEHID] = 'T99'", "TAREWT").asDouble(), 12000);
  EXPECT_EQ(Column("INP", "[VEHID] = 'T99'", "MTLID").asText(), "M1");
  EXPECT_EQ(Count("TRAN1"), 0);
  // The form is cleared and shows the next number.
  EXPECT_EQ(Shown(w, "VEHID"), "");
  EXPECT_EQ(Shown(w, "@TR"), "1:");

  // Back loaded: the recall shows the stored weight and the live totals.
  Weigh(30000);
  Key(w, "VEHID", "T99");
  EXPECT_TRUE(w.m_bRecalled);
  EXPECT_NE(Shown(w, "@VI").find("Stored Weight:"), std::string::npos) << Shown(w, "@VI");
  EXPECT_EQ(Shown(w, "MTLID"), "M1");
  ASSERT_TRUE(w.TotalsShown());
  Wait(600);
  EXPECT_EQ(Shown(w, "GROSSWT"), "30000");
  EXPECT_EQ(Shown(w, "TAREWT"), "12000");
  EXPECT_EQ(Shown(w, "NETWT"), "18000");
  EXPECT_TRUE(w.Form()->GetBool("DIRINB"));  // lighter first, INBMODE 2
  EXPECT_TRUE(Visible(w, "TRNCHG"));
  Press300(w);
  ASSERT_EQ(Count("TRAN1"), 1);
  EXPECT_EQ(Count("INP"), 0);
  const char* row = "[VEHID] = 'T99'";
  EXPECT_DOUBLE_EQ(Column("TRAN1", row, "GROSSWT").asDouble(), 30000);
  EXPECT_DOUBLE_EQ(Column("TRAN1", row, "TAREWT").asDouble(), 12000);
  EXPECT_DOUBLE_EQ(Column("TRAN1", row, "NETWT").asDouble(), 18000);
  EXPECT_EQ(Column("TRAN1", row, "SCALE").asInt(), 1);
  EXPECT_EQ(Column("TRAN1", row, "OPER").asText(), "JD");
  EXPECT_TRUE(Column("TRAN1", row, "DIRINB").asBool());
  EXPECT_EQ(Column("TRAN1", row, "TRTMODE").asInt(), 1);  // the tare weighed at the first pass
  // 9 tons at 10 a ton.
  EXPECT_DOUBLE_EQ(Column("TRAN1", row, "TRNCHG").asDouble(), 90);
  EXPECT_GE(TicketFiles(), 1);
  EXPECT_EQ(Shown(w, "VEHID"), "");
  EXPECT_EQ(Shown(w, "@TR"), "2:");
  EXPECT_FALSE(w.TotalsShown());
}

TEST_F(TranWindowTest, KnownVehiclesWeighByTheirTwoPassFlag) {
  Station();
  CTranWindow& w = *Open();
  // One-pass: completes at once on its stored tare.
  Weigh(25000);
  Key(w, "VEHID", "V1");
  EXPECT_EQ(Shown(w, "@VI").rfind("Tare Wt: 10000 lb", 0), 0u) << Shown(w, "@VI");
  EXPECT_TRUE(w.TotalsShown());
  Press300(w);
  ASSERT_EQ(Count("TRAN1", "[VEHID] = 'V1'"), 1);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 15000);
  EXPECT_EQ(Count("INP"), 0);
  // Two-pass: a first pass.
  Key(w, "VEHID", "TP");
  EXPECT_EQ(Shown(w, "@VI"), "First Pass:");
  Press300(w);
  EXPECT_EQ(Count("INP", "[VEHID] = 'TP'"), 1);
  EXPECT_EQ(Count("TRAN1"), 1);
}

// Each refusal shows its message, stores nothing and leaves the form as it was.
TEST_F(TranWindowTest, RefusedWeighingsStoreNothingAndKeepTheForm) {
  struct Case {
    const char* what;
    int mode;
    const char* vehicle;
    std::function<void(TranWindowTest&, CTranWindow&)> before;
    int message;
  };
  const auto header = [](std::uint8_t status, std::uint8_t mode, const char* weight) {
    return [=](TranWindowTest& t, CTranWindow&) {
      t.polling = false;
      CHdrWtInfo* d = t.header->Display(0);
      d->strWeight = weight;
      d->byStatus = status;
      d->byMode = mode;
      d->byUnit = WTU_POUND;
    };
  };
  const Case cases[] = {
      {"no data", CTranWindow::Attended, "V1", header(16, 0, "25000"), tranmsg::NoData},
      {"net mode", CTranWindow::Attended, "V1", header(0, 2, "25000"), tranmsg::NotGross},
      {"motion", CTranWindow::Attended, "V1", header(1, 0, "25000"), tranmsg::Motion},
      {"below zero", CTranWindow::Attended, "TP", header(4, 0, "-40"), tranmsg::BelowZero},
      {"negative net", CTranWindow::Attended, "V1", header(0, 0, "8000"), tranmsg::NegativeNet},
      {"weight on the scale", CTranWindow::Manual, "V1", header(0, 0, "80"), tranmsg::ScaleNotEmpty},
      {"another completion", CTranWindow::Attended, "V1",
       [](TranWindowTest& t, CTranWindow& w) {
         // A completion of another window holds the numbering while this
         // window's weighing step comes due.
         t.hook->underLock = [&t, &w] {
           t.hook->underLock = nullptr;
           w.WeighStep();
         };
       },
       tranmsg::CompletionBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Station({{"TRANSND", 1}});
    UnitSettings().SetIncrement(WTU_POUND, 20);
    CTranWindow& w = *Open(c.mode);
    CTranWindow* other = std::string(c.what) == "another completion" ? Open() : nullptr;
    Weigh(25000);
    Key(w, "VEHID", c.vehicle);
    if (c.mode == CTranWindow::Manual) {
      Key(w, "GROSSWT", "30000");
      Key(w, "TAREWT", "10000");
    }
    c.before(*this, w);
    args.shown.clear();
    if (other) {
      Key(*other, "VEHID", "V1");
      Press300(*other);
      EXPECT_EQ(Count("TRAN1"), 1);  // the other window's
    } else {
      Press300(w);
      EXPECT_EQ(Count("TRAN1"), 0);
    }
    EXPECT_TRUE(Shows(c.message)) << ::testing::PrintToString(args.shown) << " log " << hook->rows.size();
    EXPECT_EQ(Count("INP"), 0);
    EXPECT_EQ(Shown(w, "VEHID"), c.vehicle);
    // The weigh key again (the other window's completion has the bar since).
    if (!other) {
      EXPECT_TRUE(bar->IsPaneActive(tranwnd::kPaneWeigh));
    }
  }
}

TEST_F(TranWindowTest, MotionRetriesSixteenTimesAndAManualScaleMayHoldThreeIncrements) {
  Station();
  UnitSettings().SetIncrement(WTU_POUND, 20);
  CTranWindow& w = *Open();
  polling = false;
  CHdrWtInfo* d = header->Display(0);
  d->strWeight = "25000";
  d->byStatus = 1;
  d->byUnit = WTU_POUND;
  Key(w, "VEHID", "V1");
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  Wait(200 + 14 * 1000 + 500);
  EXPECT_EQ(w.m_nRetries, 15);
  EXPECT_FALSE(Shows(tranmsg::Motion));
  Wait(1000);
  EXPECT_TRUE(Shows(tranmsg::Motion));
  EXPECT_TRUE(bar->IsBlinking());

  // Manual: 60 lb (three increments) on the scale is taken as empty.
  CTranWindow& m = *Open(CTranWindow::Manual);
  d->byStatus = 0;
  d->strWeight = "60";
  Key(m, "VEHID", "V1");
  Key(m, "GROSSWT", "30000");
  Key(m, "TAREWT", "10000");
  Press300(m);
  ASSERT_EQ(Count("TRAN1"), 1) << ::testing::PrintToString(args.shown);
  EXPECT_TRUE(Column("TRAN1", "", "MAN").asBool());
  EXPECT_DOUBLE_EQ(Column("TRAN1", "", "NETWT").asDouble(), 20000);
}

TEST_F(TranWindowTest, MultiRecordLoadsKeepTheFormUntilTheFinalOneEvenOnAnEmptyScale) {
  Station({{"MREC", 1}, {"ZROTRN", true}});  // an empty scale may be weighed
  CTranWindow& w = *Open();
  Weigh(30000);
  Key(w, "VEHID", "V1");
  Press300(w);
  EXPECT_EQ(Shown(w, "VEHID"), "V1");  // kept for the next record
  EXPECT_EQ(Count("TRAN1"), 0);
  // The final record on the empty scale: its net is below zero, yet it is stored.
  Weigh(0);
  w.Form()->SetBoolValue("_FINAL", true);
  Press300(w);
  EXPECT_FALSE(Shows(tranmsg::NegativeNet)) << ::testing::PrintToString(args.shown);
  EXPECT_GE(Count("TRAN1"), 1);
  EXPECT_EQ(Shown(w, "VEHID"), "");
}

TEST_F(TranWindowTest, ATallyRequestWithoutAnswerClearsTheForm) {
  Station();
  CTranWindow& w = *Open();
  CDevCommPort* dev = listPtr->FindDeviceById(1);
  CTblData cmds(&db, "DEVPROF");
  cmds.AddField("TFMT", 1, 0, 50, "");
  cmds.SetStr("TFMT", "%s");
  static const char* const kNames[] = {"TFMT"};
  dev->LoadCmdTable(cmds, kNames, 1);
  Weigh(25000);
  Key(w, "VEHID", "V1");
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  Wait(9000);
  EXPECT_FALSE(Shows(tranmsg::TallyTimeout));
  EXPECT_EQ(Shown(w, "VEHID"), "V1");
  Wait(1500);
  EXPECT_TRUE(Shows(tranmsg::TallyTimeout));
  EXPECT_EQ(Shown(w, "VEHID"), "");
  EXPECT_FALSE(w.WeighPending());
  EXPECT_EQ(Count("TRAN1"), 0);
}

}  // namespace
}  // namespace tranwndtest
