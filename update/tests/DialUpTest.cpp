// Item D's dial-up window over a scripted dial-up service, on the manual
// clock: the dial, the line coming up, a drop and the redial, failures, and
// the hang-up of item H and of the close.
#include <gtest/gtest.h>


#include "platform/net/Dialup.h"
#include "platform/win/Desktop.h"
#include "update/DunWnd.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace net = platform::net;
namespace win = platform::win;

// Puts a scripted dial service in place of the real one for the length of a test. The base
// tear-down runs first, so a hang-up made while the program goes down still reaches the script.
class DialUpTest : public updtest::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    backend = std::make_shared<net::ScriptedDialBackend>();
    net::setDialBackend(backend);
  }
  void TearDown() override {
    UpdateTest::TearDown();
    net::setDialBackend(nullptr);
  }
  // Counts a piece of text anywhere in the log, not whole lines. Case matters: "Connected" does
  // not match "Network connected", so the two can be counted apart.
  std::size_t Count(const std::string& line) const {
    const std::string log = LogText();
    std::size_t n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  std::shared_ptr<net::ScriptedDialBackend> backend;
};

TEST_F(DialUpTest, LineUpPostsConnectedOnceThenADropIsHungUpAndRedialled) {
  // One script per dial. The first stops at Open Port, so the test itself decides when the line
  // comes up; the redial's script goes on to Connected unaided.
  backend->scripts = {{{net::dialstate::OpenPort}}, {{net::dialstate::OpenPort}, {net::dialstate::Connected}}};
  Run({"D:Office%2C main,op,a-long-secret,WORK", "U:45"});
  ASSERT_NE(main->DunWindow(), nullptr);
  EXPECT_EQ(main->DunWindow()->text(), "DUN Window");
  EXPECT_FALSE(main->DunWindow()->shown());
  EXPECT_EQ(main->DunWindow()->RedialMinutes(), 10);
  EXPECT_TRUE(main->CommandLineRunning());  // U waits for the line

  // The window dials 2000 ms after item D has run, not at once.
  loop->advance(2000);  // the first dial
  ASSERT_EQ(backend->dials.size(), 1u);
  EXPECT_EQ(backend->dials[0].entry, "Office, main");
  EXPECT_EQ(backend->dials[0].password, "a-long-secret");
  EXPECT_EQ(Count("DUN Client: [Office, main]  User name: [op]  Password: [*****]  Domain: [WORK]"), 1u);
  // The password must reach the service in clear but appear nowhere in the log, the echo of the
  // command item included.
  EXPECT_EQ(LogText().find("a-long-secret"), std::string::npos);
  EXPECT_EQ(Count("Open Port"), 1u);

  loop->advance(5000);
  backend->report(net::dialstate::Connected);
  loop->pumpMessages();
  EXPECT_EQ(Count("Connected"), 1u);
  // The line has to be up for 4000 ms before it is announced: nothing at 3999, and one more
  // millisecond releases the waiting U.
  loop->advance(3999);
  EXPECT_EQ(Count("Network connected"), 0u);
  EXPECT_TRUE(main->CommandLineRunning());
  loop->advance(1);
  Pump();
  EXPECT_EQ(Count("Network connected"), 1u);
  EXPECT_EQ(Count("Command item: U:45"), 1u);
  EXPECT_FALSE(main->CommandLineRunning());
  loop->advance(60000);  // checks go on, nothing more is posted
  EXPECT_EQ(Count("Network connected"), 1u);
  EXPECT_EQ(backend->hangUps, 0);

  // The line drops: hung up within 15 s, dialled again 10 minutes later.
  backend->drop();
  // Steps of 500 ms stop the clock right at the hang-up, from which the redial time is measured
  // below. The 20 s bound ends the loop if no hang-up comes.
  const std::uint64_t dropped = loop->now();
  while (backend->hangUps == 0 && loop->now() - dropped < 20000) loop->advance(500);
  EXPECT_LE(loop->now() - dropped, 15000u);
  EXPECT_EQ(backend->hangUps, 1);
  EXPECT_EQ(Count("RasCheckTimer - RASCS_Disconnected"), 1u);
  EXPECT_EQ(Count("Lost Connection - redial in 10 minutes"), 1u);
  EXPECT_FALSE(main->DunWindow()->Dialling());
  // 599999 ms after the hang-up there is still one dial; the next millisecond brings the second.
  loop->advance(10 * 60000 - 1);
  EXPECT_EQ(backend->dials.size(), 1u);
  loop->advance(1);
  EXPECT_EQ(backend->dials.size(), 2u);
  loop->advance(4000);
  Pump();
  EXPECT_EQ(Count("Network connected"), 2u);
  EXPECT_EQ(Count("DUN Client: [Office, main]"), 2u);
}

TEST_F(DialUpTest, FailuresAreLoggedAndRedialled) {
  struct Case {
    const char* name;
    int dialResult, statusFailure;
    net::ScriptedDialBackend::Step notice;
    std::vector<std::string> lines;
  };
  // The dial's error code is logged in hex: 623 is 2*256 + 6*16 + 15, hence 26f. The order of the
  // lines matters, since the last one tells the loop below whether to expect a redial.
  const std::vector<Case> cases = {
      {"dial refused at once", 623, 0, {net::dialstate::OpenPort},
       {"RasDial Error [26f]", "RasCheckTimer - m_hRasConn == NULL", "Lost Connection - redial in 3 minutes"}},
      {"status query fails", 0, 5, {net::dialstate::OpenPort},
       {"RasGetConnectStatus error [5]", "Lost Connection - redial in 3 minutes"}},
      {"the service reports an error", 0, 0, {net::dialstate::ConnectDevice, net::dialerror::DeviceError},
       {"Err: 651  The link could not be brought up.", "Connect Device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend = std::make_shared<net::ScriptedDialBackend>();
    backend->dialResult = c.dialResult;
    backend->statusFailure = c.statusFailure;
    backend->scripts = {{c.notice}};
    net::setDialBackend(backend);
    // The fifth parameter of D is the redial time in minutes, 3 here; without it the window takes
    // 10, as the test above shows.
    Run({"D:Site 2,,,,3"});
    // 2000 ms until the dial, then 15000 ms so that the periodic line check has run.
    loop->advance(2000 + 15000);
    for (const std::string& line : c.lines) EXPECT_EQ(Count(line), 1u) << LogText();
    EXPECT_EQ(Count("Network connected"), 0u);
    const std::size_t dials = backend->dials.size();
    if (c.lines.back().starts_with("Lost")) {
      loop->advance(3 * 60000);
      EXPECT_EQ(backend->dials.size(), dials + 1);
    }
  }
}

TEST_F(DialUpTest, HangUpWaitsForTheLineToGoAtMostTwentyTimes) {
  for (const int queries : {3, 1000}) {
    SCOPED_TRACE(queries);
    backend = std::make_shared<net::ScriptedDialBackend>();
    // How many status queries after the hang-up still find the line: 3 lets it go in time, 1000
    // outlasts the waiting.
    backend->queriesUntilGone = queries;
    net::setDialBackend(backend);
    Run({"D:Site 2", "H", "U:45"});
    const std::uint64_t start = loop->now();
    loop->advance(2000 + 4000);  // dialled, connected, H runs at once
    Pump();
    EXPECT_EQ(Count("Network connected"), 1u);
    EXPECT_EQ(main->DunWindow(), nullptr);
    EXPECT_EQ(backend->hangUps, 1);
    EXPECT_EQ(Count("Hanging up from dial-up networking"), 1u);
    // The text is logged once less than there are waits: 3 times in 4 waits (2000 ms), or 19 times
    // in 20 (10000 ms). H moves the clock on by these waits itself, beyond the 6000 ms advanced
    // above.
    EXPECT_EQ(Count("Waiting for hangup"), queries == 3 ? 3u : 19u);
    // Each wait is 500 ms, twenty at most.
    EXPECT_EQ(loop->now() - start, 6000u + (queries == 3 ? 4u : 20u) * 500u);
    EXPECT_EQ(Count("given up"), queries == 3 ? 0u : 1u);
    EXPECT_EQ(Count("Command item: U:45"), 1u);
  }
}

TEST_F(DialUpTest, CloseHangsUpAndRemoteControlHostWindowsAreClosed) {
  {  // the station folder's runtime folder holds the desktop
    Run({"D:Site 2", "Q"});
    win::Desktop desktop(*loop);
    // Both windows have the same class and differ only in their caption: the one without a caption
    // is closed, the one with a caption must be left alone.
    win::Window hidden, titled;
    ASSERT_TRUE(hidden.create("pcAnywhereHostWindow", "", win::WS_OVERLAPPED, {0, 0, 10, 10}, nullptr));
    ASSERT_TRUE(titled.create("pcAnywhereHostWindow", "Host", win::WS_OVERLAPPED, {0, 0, 10, 10}, nullptr));
    for (int i = 0; i < 20 && hidden.alive(); ++i) loop->advance(100);
    EXPECT_FALSE(hidden.alive());
    EXPECT_TRUE(titled.alive());
    // Q waits for the line like any item after D, so 2000 + 4000 ms must pass before the close
    // starts; the pumping below then lets its messages through.
    loop->advance(6000);
    for (int i = 0; i < 50 && main->alive(); ++i) loop->pumpMessages();
    EXPECT_FALSE(main->alive());
    EXPECT_EQ(backend->hangUps, 1);
    EXPECT_EQ(backend->current(), 0u);
    titled.destroy();
  }
}

}  // namespace
