/*
 * Tests FillController without a simulator or a connection. Commands go in as strings and tick
 * stands for one interval of flow; both change a Reading that the test owns. The replies, the
 * weight and the controller's log are then compared. The steps of a scenario depend on each other,
 * so they must stay in order.
 */
#include "tools/devsim/Fill.h"

#include <gtest/gtest.h>

namespace {

using namespace devsim;
using Phase = FillController::Phase;

// One exchange: a command line (or "tick N": N intervals of flow) and the
// reply expected, with the weight afterwards when `weight` is not negative.
struct Step {
  const char* line;
  const char* reply;
  // Negative means that the weight is not checked, which leaves 0 usable as an expected weight.
  double weight = -1;
};

// The name goes into each message, since the same command may occur in several scenarios.
void run(FillController& f, Reading& r, const std::vector<Step>& steps, const char* name) {
  for (const Step& s : steps) {
    std::string line = s.line;
    if (line.rfind("tick ", 0) == 0) {
      // A tick gives no reply, so the reply text of such a step is not compared.
      for (int i = std::stoi(line.substr(5)); i > 0; --i) f.tick(r);
    } else {
      EXPECT_EQ(f.command(line, r), s.reply) << name << ": " << line;
    }
    if (s.weight >= 0) {
      EXPECT_EQ(r.weight, s.weight) << name << ": after " << line;
    }
  }
}

TEST(FillControllerTest, FillsToThePresetLessThePreact) {
  struct Case {
    const char* name;
    double start;  // the weight on the scale before
    std::vector<Step> steps;
  };
  // The default flow is 200 per interval, or 20 in dribble. The first case adds to 12000 already
  // on the scale, and the preset is the final reading, not the amount added: 25000 less 50 cuts at
  // 24950, so the last tick adds 150. In the second, 10000 in two drops makes shares of 5000: fast
  // flow until past 4500, then 15 dribble ticks of 20 from 4600 to 4900.
  const Case cases[] = {
      {"single speed, one drop", 12000,
       {{"FR", "SD000000000\r"},
        {"FS1", "SD000000000\r"},
        {"FN1", "SD000000000\r"},
        {"FP03 25000", "SD000000000\r"},
        {"FL03    50", "SD000000050\r"},
        {"F?", "SI\r"},  // set up, not started
        {"FB", "SD000000050\r", 12000},
        {"tick 10", "", 14000},
        {"F?", "SR\r"},
        {"tick 54", "", 24800},
        {"tick 1", "", 24950},  // cut at the preset less the pre-act, not beyond
        {"F?", "SD000000050\r"},
        {"tick 5", "", 24950}}},
      {"two speeds, two drops, with the pause between them", 0,
       {{"FS2", "SD000000000\r"},
        {"FG2", "SD000000000\r"},
        {"FF01   500", "SD050000000\r"},
        {"FN2", "SD050000000\r"},
        {"FP01 10000", "SD050000000\r"},
        {"FL01   100", "SD050000100\r"},
        {"FB", "SD050000100\r", 0},
        {"tick 22", "", 4400},
        {"F?", "SR\r"},
        {"tick 1", "", 4600},  // within the fast pre-act of the drop's share: dribble
        {"F?", "SP\r"},
        {"tick 15", "", 4900},
        {"F?", "SW\r"},  // first drop done, waiting to be started again
        {"tick 3", "", 4900},
        {"FB", "SD050000100\r"},
        {"F?", "SR\r"},
        {"tick 100", "", 9900},
        {"F?", "SD050000100\r"}}},
      {"paused, resumed, stopped", 0,
       {{"FP01 1000", "SD000000000\r"},
        {"FB", "SD000000000\r", 0},
        {"tick 2", "", 400},
        {"FH", "SD000000000\r"},
        {"tick 3", "", 400},
        {"FB", "SD000000000\r"},
        {"tick 1", "", 600},
        {"FX", "SD000000000\r"},
        {"F?", "SI\r"},
        {"tick 1", "", 600}}},
      {"refused data and a start without a preset", 0,
       {{"FB", "SE\r"},
        {"FS3", "SE\r"},
        {"FG", "SE\r"},
        {"FNx", "SE\r"},
        {"FP3", "SE\r"},
        {"FP01 12x", "SE\r"},
        {"FM", "SD000000000\r"},
        {"QQ", ""}}},  // not a command of the controller: no answer
      {"the indicator's commands", 0,
       {{"N", "", 0},
        {"FP01 500", "SD000000000\r"},
        {"FB", "SD000000000\r"},
        {"tick 1", "", 200},
        {"G", ""},
        {"Z", "", 0}}},
  };
  for (const Case& c : cases) {
    // A new controller and reading for each case, so no settings or weight carry over.
    FillController f;
    Reading r;
    r.weight = c.start;
    run(f, r, c.steps, c.name);
  }
}

TEST(FillControllerTest, ReportsTheModeMotionAndSettings) {
  FillController f;
  Reading r;
  f.command("N", r);
  EXPECT_EQ(r.mode, 'N');
  f.command("FP07 300", r);
  f.command("FT45", r);
  f.command("FB", r);
  // Motion is on from the start command, before the first tick has added weight.
  EXPECT_TRUE(r.motion);
  f.tick(r);
  EXPECT_TRUE(r.motion);
  // With 200 per interval and a preset of 300, the second tick adds only the remaining 100 and
  // finishes the fill.
  f.tick(r);
  EXPECT_FALSE(r.motion);  // settled at the cut
  EXPECT_EQ(f.phase(), Phase::Done);
  f.command("G", r);
  EXPECT_EQ(r.mode, 'G');
  EXPECT_EQ(f.bin(), 7);
  EXPECT_EQ(f.pauseTime(), 45);
  // The log names commands by their FillTexts names, not by the characters sent, and leaves out N
  // and G.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"FILLPRST 07 300", "FILLPST 45", "FILLSTRT"}));
}

TEST(FillControllerTest, FaultsOnCommand) {
  FillController f;
  Reading r;
  // Uses up the next two commands. The third attempt at the same preset is then accepted.
  f.failNext(2);
  run(f, r,
      {{"FP01 5000", "SE\r"}, {"FP01 5000", "SE\r"}, {"F?", "SI\r"}, {"FP01 5000", "SD000000000\r"}}, "errors");
  EXPECT_EQ(f.preset(), 5000);  // a refused command is not carried out
  // Loses one command without a reply, so the pre-act reported afterwards is the 90 of the second.
  f.muteNext(1);
  run(f, r, {{"FL01 80", ""}, {"FL01 90", "SD000000090\r"}}, "silence");
  f.reportReady();
  run(f, r, {{"F?", "SY\r"}, {"F?", "SI\r"}}, "ready once");
  f.setLearned(12.5, 3);
  // With one decimal the done reply counts in tenths: 12.5 appears as 0125 at the front and 3 as
  // 0030 at the end.
  f.decimals = 1;
  run(f, r, {{"F?", "SI\r"}, {"FR", "SD012500030\r"}}, "learned pre-acts with a decimal");
  EXPECT_EQ(f.log().back(), "FILLRST");
  // Refused commands are logged too; this is the second of the two.
  EXPECT_EQ(f.log()[1], "FILLPRST 01 5000 (refused)");
}

// Each name selects one text, either a command or a reply. After the change P does what FP did,
// and the nine digits follow OK instead of SD. A name that is not known is refused.
TEST(FillTextsTest, TakesTheProfilesNames) {
  FillTexts t;
  EXPECT_TRUE(t.set("FILLPRST", "P"));
  EXPECT_TRUE(t.set("FILLDONE", "OK"));
  EXPECT_FALSE(t.set("FILLNONE", "x"));
  FillController f(t);
  Reading r;
  EXPECT_EQ(f.command("P01 100", r), "OK000000000\r");
  EXPECT_EQ(f.preset(), 100);
}

}  // namespace
