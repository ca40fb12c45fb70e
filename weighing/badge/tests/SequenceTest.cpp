// The terminal's prompt sequence: the default sequence 1 against the
// simulated TR-810 over TCP, and the entries and step kinds around it.
#include "weighing/badge/SeqPrompt.h"
#include "weighing/badge/tests/BadgeFixture.h"

namespace badgetest {
namespace {

bool Shows(const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; }

TEST_F(BadgeTest, DefaultSequenceWeighsAVehicleFromTheTerminal) {
  SetUpSettings();
  BuildTerminal();
  // Arrival starts the sequence.
  scaleSim->setWeight(30000);
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); })) << Terminal();
  // An unknown vehicle: the notice, then asked again.
  Key("NOSUCH", "VEHICLE UNKNOWN");
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); }, 8000)) << Terminal();
  // A two-pass vehicle without an open transaction: its material.
  Key("V1", "ENTER MATERIAL");
  EXPECT_EQ(StationGlobals().pMem->GetByteCur("PASS"), 1);
  Key("M1", "WEIGHING");
  ASSERT_TRUE(Run([&] { return Count("INP", "[VEHID] = 'V1'") == 1; }));
  EXPECT_EQ(Column("INP", "[VEHID] = 'V1'", "MTLID").asText(), "M1");
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "PLEASE DRIVE OFF"); }, 8000)) << Terminal();
  EXPECT_EQ(scale->GetState(), wtstate::Done);
  EXPECT_EQ(tran->m_strEntryLog.find("{Input"), std::string::npos);
  EXPECT_NE(tran->m_strEntryLog.find("- V1}"), std::string::npos) << tran->m_strEntryLog;
  // The vehicle leaves: no runaway, the idle display.
  Weigh(0);
  EXPECT_TRUE(rec.Events().empty());
}

// The ticket step shows a number only where one was given: a completion's,
// or a first pass's when first passes are numbered (TRFIRST 1).
class TicketStepTest : public BadgeTest {
 protected:
  void FirstPassThenCompletion(int trFirst) {
    SetUpSettings({{"TRFIRST", trFirst}});
    BuildTerminal();
    // The screens shown from now on, joined.
    auto shownSince = [&](std::size_t from) {
      std::string all;
      const std::vector<std::string> screens = scaleSim->screens();
      for (std::size_t i = from; i < screens.size(); ++i) all += screens[i] + "|";
      return all;
    };
    std::size_t from = scaleSim->screens().size();
    scaleSim->setWeight(30000);
    ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); })) << Terminal();
    Key("V1", "ENTER MATERIAL");
    Key("M1", "WEIGHING");
    ASSERT_TRUE(Run([&] { return Shows(Terminal(), "PLEASE DRIVE OFF"); }, 8000)) << Terminal();
    const std::string firstPass = shownSince(from);
    if (trFirst == 0) {
      EXPECT_TRUE(Shows(firstPass, "FIRST WEIGHT STORED")) << firstPass;
      EXPECT_FALSE(Shows(firstPass, "TICKET")) << firstPass;
    } else {
      const std::string number = TranNumberText(Column("INP", "[VEHID] = 'V1'", "TRANNUM").asDouble());
      EXPECT_NE(number, "0");
      EXPECT_TRUE(Shows(firstPass, ("TICKET " + number).c_str())) << firstPass;
    }
    Weigh(0);
    // Back loaded: the open transaction is completed and its number shown.
    from = scaleSim->screens().size();
    scaleSim->setWeight(50000);
    ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); })) << Terminal();
    Key("V1", "WEIGHING");
    ASSERT_TRUE(Run([&] { return Shows(Terminal(), "PLEASE DRIVE OFF"); }, 8000)) << Terminal();
    ASSERT_EQ(Count("TRAN1"), 1);
    const std::string number = TranNumberText(Column("TRAN1", "", "TRANNUM").asDouble());
    const std::string completion = shownSince(from);
    EXPECT_TRUE(Shows(completion, ("TICKET " + number).c_str())) << completion;
    EXPECT_FALSE(Shows(completion, "FIRST WEIGHT STORED")) << completion;
  }
};

TEST_F(TicketStepTest, UnnumberedFirstPassShowsNoNumber) { FirstPassThenCompletion(0); }
TEST_F(TicketStepTest, NumberedFirstPassShowsItsNumber) { FirstPassThenCompletion(1); }

TEST_F(BadgeTest, SequenceEntriesJumpRestartAndGoBack) {
  SetUpSettings();
  BuildTerminal();
  scaleSim->setWeight(30000);
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); }));
  CSeqPrompt& q = *tran->GetSequence();
  // "[NO ENTRY]" at the vehicle: not found, a first pass.
  scaleSim->sendEntry("[NO ENTRY]");
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "VEHICLE UNKNOWN"); })) << Terminal();
  EXPECT_FALSE(StationGlobals().pMem->GetBoolCur("FOUND"));
  EXPECT_EQ(StationGlobals().pMem->GetByteCur("PASS"), 1);
  // "." and an entry holding "\" start again; 12.5 is an entry.
  for (const char* restart : {".", "A\\B"}) {
    tran->m_strEntryLog = "x";
    scaleSim->sendEntry(restart);
    ASSERT_TRUE(Run([&] { return tran->m_strEntryLog.empty() && Shows(Terminal(), "ENTER VEHICLE ID"); }))
        << restart << ": " << Terminal();
  }
  Key("12.5", "VEHICLE UNKNOWN");
  EXPECT_EQ(StationGlobals().pMem->GetStrCur("ENTRY"), "12.5");
  // A label jump works while the sequence is idle too.
  q.m_bActive = false;
  scaleSim->sendEntry("~IDLE");
  ASSERT_TRUE(Run([&] { return q.m_pCursor && q.m_pCursor->flg == 6 && q.m_pCursor->lbl.find("FCL") != std::string::npos; }));
  // The restart key (kind 35 sets it) restarts from an indicator key.
  tran->m_cRestartKey = 'R';
  scaleSim->sendEntry(">r<");
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); })) << Terminal();
  EXPECT_TRUE(q.m_bActive);
  // The restart message of the terminal.
  Key("V1", "ENTER MATERIAL");
  tran->m_strEntryLog = "x";
  scaleSim->sendKey(0x18);
  ASSERT_TRUE(Run([&] { return tran->m_strEntryLog.empty() && Shows(Terminal(), "ENTER VEHICLE ID"); }))
      << Terminal();
}

// A sequence of its own built step by step over the owner's engine.
TEST_F(BadgeTest, StepKindsAndTheLabelStack) {
  SetUpSettings();
  BuildTerminal();
  // A vehicle stays on the scale (an entry puts it in process; leaving
  // would end the sequence).
  Weigh(30000);
  CSeqPrompt& q = *tran->GetSequence();
  q.m_steps.clear();
  q.m_pCursor = nullptr;
  auto text = [](const char* t) { return std::string("\"%7C%01%0D") + t + "%7F\""; };
  q.AddStep(":START", "", "", -1, 0);
  q.AddStep(":A", "", "", -1, 0);
  q.AddStep("", "", text("ASK A"), -1, 0);
  q.AddStep(":B", "", "", -1, 0);
  q.AddStep("", "", text("ASK B"), -1, 0);
  q.AddStep(":C", "", "", -1, 0);
  q.AddStep("", "NO", text("YES OR NO"), -1, 2);
  q.AddStep("", "", text("SAID YES"), -1, 0);
  q.AddStep(":NO", "", "", -1, 0);
  q.AddStep("", "", text("SAID NO"), -1, 0);
  q.AddStep("", "", text("AFTER NO"), -1, 0);
  q.AddStep("", "", text("NEVER"), 9, 0);  // table 9 is not in use
  tran->StartTR810Seq();
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ASK A"); })) << Terminal();
  Key("one", "ASK B");
  Key("two", "YES OR NO");
  Key("three", "SAID NO");  // not yes: the label
  // Back: sections A, B, C entered; [ESC] goes to B.
  Key("[ESC]", "ASK B");
  // A second [ESC] right after finds no label and goes on after the step.
  Key("[ESC]", "YES OR NO");
  for (const char* yes : {"yes", "1", "Yellow"}) {
    ASSERT_TRUE(q.FindLabel("C"));
    tran->NextPrompt();
    ASSERT_TRUE(Run([&] { return Shows(Terminal(), "YES OR NO"); }));
    const std::string logged = std::string("{Input - ") + yes + "} ";
    scaleSim->sendEntry(yes);
    ASSERT_TRUE(Run([&] {
      return tran->m_strEntryLog.ends_with(logged) && Shows(Terminal(), "SAID YES");
    })) << yes << ": " << Terminal();
  }
  ASSERT_TRUE(q.FindLabel("NO"));
  EXPECT_FALSE(tran->NextPrompt());  // waits at SAID NO
  Key("z", "AFTER NO");
  // Past the last step (the table not in use is passed over): run out.
  scaleSim->sendEntry("zz");
  const std::size_t screens = scaleSim->screens().size();
  Wait(200);
  EXPECT_LE(scaleSim->screens().size(), screens + 1);  // the please-wait text only
  EXPECT_FALSE(Shows(Terminal(), "NEVER"));

  // The delay's bounds (kind 40).
  struct Bound {
    const char* fld;
    std::int32_t delay;
  };
  for (const Bound& b : {Bound{"50", 5000}, Bound{"200000", 5000}, Bound{"51", 51}, Bound{"199999", 199999}}) {
    q.m_nDelay = 5000;
    q.m_steps.clear();
    q.m_pCursor = nullptr;
    q.AddStep(":START", "", "", -1, 0);
    q.AddStep("", b.fld, "", -1, 40);
    q.AddStep("", "", text("DONE"), -1, 0);
    q.Reset();
    tran->NextPrompt();
    EXPECT_EQ(q.m_nDelay, b.delay) << b.fld;
  }
}

TEST_F(BadgeTest, TareStepsLogAndRefuseAgainstTheAverageTare) {
  SetColumn("VEH", "[ID] = 'V1'", "AVGTARE", 10400.0);
  SetUpSettings();
  BuildTerminal();
  CSeqPrompt& q = *tran->GetSequence();
  auto run48 = [&](const char* fld) {
    q.m_steps.clear();
    q.m_pCursor = nullptr;
    q.AddStep(":START", "", "", -1, 0);
    q.AddStep("", fld, "", -1, 48);
    q.AddStep("", "", "\"%7C%01%0DSTOP%7F\"", -1, 0);
    q.Reset();
    tran->NextPrompt();
  };
  struct Case {
    double weight;
    std::int32_t err;
    std::vector<int> events;
  };
  for (const Case& c : {Case{10000, 0, {}}, Case{9800, 20, {badgeevent::TareOutside}}}) {
    rec.rows.clear();
    Weigh(c.weight);
    SetColumn("VEH", "[ID] = 'V1'", "AVGTARE", 10400.0);
    ASSERT_TRUE(tran->Engine().m_pTbl[0]->Load("[ID] = 'V1'"));
    tran->UpdateLiveValues();
    run48("5");
    EXPECT_EQ(StationGlobals().pMem->GetLongCur("ERR"), c.err) << c.weight;
    EXPECT_EQ(rec.Events(), c.events) << c.weight;
  }
  EXPECT_EQ(Count("WTLOG", "[ID] = 'V1'"), 1);
  rec.rows.clear();
  run48("10");
  EXPECT_EQ(rec.Events(), std::vector<int>{badgeevent::TareLogCleared});
  EXPECT_EQ(Count("WTLOG", "[ID] = 'V1'"), 0);
  rec.rows.clear();
  run48("15");
  // The vehicle table of the default database has no GRACECNT: nothing.
  EXPECT_EQ(rec.Events().size(), tran->Engine().m_pTbl[0]->FindField("GRACECNT") ? 1u : 0u);
}

TEST_F(BadgeTest, RunawayAtTheTerminalLogsTheEntries) {
  SetUpSettings();
  BuildTerminal();
  scaleSim->setWeight(30000);
  ASSERT_TRUE(Run([&] { return Shows(Terminal(), "ENTER VEHICLE ID"); }));
  Key("V1", "ENTER MATERIAL");
  Weigh(0);
  ASSERT_EQ(rec.rows.size(), 1u);
  EXPECT_EQ(rec.rows[0].event, badgeevent::Runaway);
  EXPECT_NE(rec.rows[0].text.find("V1"), std::string::npos) << rec.rows[0].text;
}

}  // namespace
}  // namespace badgetest
