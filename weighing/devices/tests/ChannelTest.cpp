// Devices on real lines: a pseudo-terminal and loopback TCP driven by the
// device simulator; named commands decoded from the notation and sent.
#include "platform/comm/SerialPort.h"
#include "platform/comm/TcpSocket.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/CommPort.h"
#include "weighing/devices/tests/DeviceFixture.h"

#include <atomic>
#include <cerrno>

namespace devtest {
namespace {

// Runs each test on the CONT profile unless the test picks another. Add(0) makes a device on the
// serial line named by PORT, Add(1) one on the TCP address in IPADDR and IPPORT.
class ChannelTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    UseProfile("CONT");
  }
  // Sends a weight every 10 ms, over a pseudo-terminal or TCP. The tests that read weights from it
  // expect the 1234 set here.
  void StartSim(bool pty) {
    devsim::Config config;
    config.intervalMs = 10;
    config.pty = pty;
    sim = std::make_unique<devsim::Simulator>(config);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    sim->setWeight(1234);
  }
  // Searches everything received since the last clearReceived, so a test that expects the same
  // bytes twice has to clear in between.
  bool ReceivedBy(const std::string& bytes) {
    return PumpUntil([&] { return sim->received().find(bytes) != std::string::npos; });
  }
  // Each poll overwrites got, so on success it holds the poll that brought a weight.
  bool WeightRead(CDevCommPort& d, Poll& got) {
    return PumpUntil([&] {
      got = Read(d);
      return got.kind == 1;
    });
  }
  std::unique_ptr<devsim::Simulator> sim;
};

TEST_F(ChannelTest, SerialLineReadsWeightsAndSendsNamedCommands) {
  StartSim(true);
  dev.SetStr("PORT", sim->ptyPath());
  // Decodes piece by piece: ^B is byte 2, %30 the character '0', %% a percent sign, ^^ a caret and
  // ^M a carriage return.
  prof.SetStr("ZRO", "^B%30%%^^^M");
  // The check byte is an exclusive or over the marked span: 0x02 ^ 0x31 ^ 0x32 = 0x01, sent just
  // before the closing byte 3.
  prof.SetStr("NET", "%%^A^B12%%^B^C");
  // With the data "123" the check byte is 0x31 ^ 0x31 ^ 0x32 ^ 0x33 = 0x01. The 'X' stays out of
  // it.
  prof.SetStr("GRS", "X1^@");
  // The pause mark splits the command: "AB" goes out at once and "CD" is held until DelaySend.
  prof.SetStr("INIT", "AB%%^PCD");
  prof.SetStr("SWIPE", "^@");
  CDevCommPort& d = Add(0);
  ASSERT_TRUE(d.GetPort() && d.GetPort()->IsOpen());
  Poll got;
  ASSERT_TRUE(WeightRead(d, got));
  EXPECT_EQ(got.text, "    1234");
  EXPECT_EQ(d.GetWeight().GetValue(), 1234);

  const std::uint8_t data[] = {'1', '2', '3'}, nine[] = {'9'};
  const char* const swipe[] = {"SWIPE"};
  // Adds SWIPE to the commands the device already knows; ZRO, NET and GRS must still work
  // afterwards, as the cases below check.
  d.LoadCmdTable(prof, swipe, 1);
  struct Case {
    const char* name;
    const std::uint8_t* data;
    int len;
    std::string sent;
  } cases[] = {
      {"ZRO", nullptr, 0, std::string("\x02" "0%^\r")},
      {"NET", nullptr, 0, std::string("\x02" "12\x01\x03")},   // checksum of 2, '1', '2'
      {"GRS", data, 3, std::string("X1\x01" "123")},           // check byte from '1', then the data
      {"SWIPE", nine, 1, "99"},                                // a one-byte command's check byte starts at 0
  };
  for (const Case& c : cases) {
    sim->clearReceived();
    ASSERT_TRUE(d.SendCmd(c.name, c.data, c.len));
    EXPECT_TRUE(ReceivedBy(c.sent)) << c.name;
  }
  EXPECT_FALSE(d.SendCmd("BDGRD"));  // not loaded: nothing sent

  sim->clearReceived();
  ASSERT_TRUE(d.SendCmd("INIT"));
  EXPECT_TRUE(ReceivedBy("AB"));
  EXPECT_EQ(d.GetDelayed(), "CD");
  loop.pumpMessages();
  // Exactly one delay notice reaches the owner, and the held bytes still wait for the explicit
  // DelaySend.
  EXPECT_EQ(owner.delays, std::vector<int>{1});
  d.DelaySend();
  // The received bytes were not cleared after "AB", so finding "ABCD" in one piece shows that the
  // first half was not sent again.
  EXPECT_TRUE(ReceivedBy("ABCD"));
  EXPECT_TRUE(d.GetDelayed().empty());
}

TEST_F(ChannelTest, DemandIndicatorAnswersItsEnquiry) {
  devsim::Config config;
  config.mode = devsim::Mode::Demand;
  config.preset = "plain";
  config.pty = true;
  config.tcp = false;
  sim = std::make_unique<devsim::Simulator>(config);
  ASSERT_TRUE(sim->start());
  sim->setWeight(880);
  UseProfile("DEMAND");
  dev.SetStr("PORT", sim->ptyPath());
  CDevCommPort& d = Add(0);
  EXPECT_TRUE(d.IsDemand());
  d.Enquire();
  d.Enquire();  // within 300 ms of the last: not sent again
  Poll got;
  ASSERT_TRUE(WeightRead(d, got));
  EXPECT_EQ(d.GetWeight().GetValue(), 880);
  // Compared for equality rather than searched, so a second enquiry byte would fail the test.
  EXPECT_EQ(sim->received(), "\x05");
}

// Reading and sending both need the port, so twenty rounds of each would show many messages if the
// failure were not remembered.
TEST_F(ChannelTest, AFailingPortShowsItsErrorOnce) {
  dev.SetStr("PORT", "/dev/halvik-no-such-line");
  prof.SetStr("ZRO", "Z^M");
  CDevCommPort& d = Add(0);
  for (int i = 0; i < 20; ++i) {
    Read(d);
    d.SendCmd("ZRO");
  }
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Failed to open port [/dev/halvik-no-such-line]");
  EXPECT_EQ(host.shown[0].caption, "HALVIK");
}

TEST_F(ChannelTest, TcpIndicatorQueuesEarlyOutputAndReconnectsAfterADrop) {
  StartSim(false);
  std::vector<std::string> statuses;
  list.onStatus = [&](CDevCommPort&, const std::string& text) { statuses.push_back(text); };
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", sim->port());
  prof.SetStr("ZRO", "Z^M");
  CDevCommPort& d = Add(1);
  EXPECT_FALSE(d.IsConnected());  // connected only once the connection is made
  // The simulator must still get this command, although it was given before the connection
  // existed.
  d.SendCmd("ZRO");               // queued until then
  ASSERT_TRUE(PumpUntil([&] { return d.IsConnected(); }));
  EXPECT_TRUE(ReceivedBy("Z\r"));
  Poll got;
  ASSERT_TRUE(WeightRead(d, got));
  EXPECT_EQ(d.GetWeight().GetValue(), 1234);

  sim->dropConnections();
  ASSERT_TRUE(PumpUntil([&] { return !d.IsConnected(); }));
  d.SendCmd("ZRO");  // into a closed line: dropped, no signal
  EXPECT_EQ(log.Count(devevent::ConnectionLost), 1);
  EXPECT_EQ(statuses.size(), 1u);
  loop.advance(1000);  // the first reconnection attempt
  ASSERT_TRUE(PumpUntil([&] { return d.IsConnected(); }));
  // Two connections have been made by now, but only one may appear in the log.
  EXPECT_EQ(log.Count(devevent::Connected), 1);
  EXPECT_EQ(statuses.size(), 2u);
  // A weight different from the earlier 1234 proves that the reading came over the new connection
  // and is not a kept value.
  sim->setWeight(4321);
  ASSERT_TRUE(PumpUntil([&] {
    Read(d);
    return d.GetWeight().GetValue() == 4321;
  }));
}

TEST_F(ChannelTest, ClosingAStreamingConnectionReturnsPromptly) {
  devsim::Config config;
  config.intervalMs = 1;
  sim = std::make_unique<devsim::Simulator>(config);
  ASSERT_TRUE(sim->start());
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", sim->port());
  dev.SetByte("COMMTYPE", 1);
  // A list of its own, apart from the fixture's, lets the test destroy the device at a chosen
  // moment. COMMTYPE is therefore set by hand above.
  auto own = std::make_unique<CDevList>(owner.handle());
  ASSERT_TRUE(own->AddDevice(dev, prof));
  CDevCommPort& d = *own->At(0);
  ASSERT_TRUE(PumpUntil([&] { return d.IsConnected(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the peer keeps sending meanwhile
  auto start = std::chrono::steady_clock::now();
  // Destroys the device too, so the reference d must not be used after this.
  own.reset();  // the device closes its socket while bytes still arrive
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(PumpUntil([&] { return sim->connectionCount() == 0; }));  // and the peer sees it closed
}

TEST_F(ChannelTest, RefusedConnectionIsShownOnceAndRetriedWithBackOff) {
  platform::comm::TcpListener closed;
  // Port 0 lets the system choose a free port; closing the listener then leaves a number that
  // refuses connections.
  ASSERT_EQ(closed.listen("127.0.0.1", 0), 0);
  const int port = closed.port();
  closed.close();  // nobody listens there now
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", port);
  CDevCommPort& d = Add(1);
  ASSERT_TRUE(PumpUntil([&] { return log.Count(devevent::ConnectionLost) == 1; }));
  unsigned delay = d.GetReconnectDelay();
  for (int attempt = 0; attempt < 3; ++attempt) {
    loop.advance(30000);
    // The condition is never true, so this just runs the loop for its time limit, letting the
    // refusal come back before the next attempt.
    PumpUntil([] { return false; }, 30);
  }
  EXPECT_FALSE(d.IsConnected());
  EXPECT_EQ(log.Count(devevent::ConnectionLost), 1);
  EXPECT_GT(d.GetReconnectDelay(), delay);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(ChannelTest, HostNamesConnectOrFailAsARefusedConnectionDoes) {
  StartSim(false);
  struct Case {
    const char* host;
    bool connects;
  } cases[] = {{"localhost", true}, {"no-such-host.invalid", false}};
  std::uint8_t id = 0;
  for (const Case& c : cases) {
    // Both devices stay in the fixture's list, so each gets its own ID.
    dev.SetByte("ID", ++id);
    dev.SetStr("IPADDR", c.host);
    dev.SetLong("IPPORT", sim->port());
    CDevCommPort& d = Add(1);
    EXPECT_FALSE(d.IsConnected()) << c.host;  // the name is looked up meanwhile
    if (c.connects) {
      Poll got;
      ASSERT_TRUE(WeightRead(d, got)) << c.host;
      EXPECT_EQ(d.GetWeight().GetValue(), 1234);
      EXPECT_EQ(log.Count(devevent::ConnectionLost), 0);
      continue;
    }
    // The long limit leaves room for a slow resolver. Names under .invalid are reserved and do not
    // resolve.
    ASSERT_TRUE(PumpUntil([&] { return log.Count(devevent::ConnectionLost) == 1; }, 20000)) << c.host;
    EXPECT_NE(log.rows[0].text.find("{no-such-host.invalid:"), std::string::npos) << log.rows[0].text;
    // Read before the attempt, since a further failure lengthens the delay and the last check
    // compares the two.
    const unsigned delay = d.GetReconnectDelay();
    loop.advance(delay);  // tried again, and failed again: logged once
    PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(d.IsConnected());
    EXPECT_EQ(log.Count(devevent::ConnectionLost), 1);
    EXPECT_GT(d.GetReconnectDelay(), delay);
  }
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(ChannelTest, ASocketThatCannotBeMadeIsShownOnce) {
  platform::comm::TcpListener server;
  ASSERT_EQ(server.listen("127.0.0.1", 0), 0);
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", server.port());
  // Undoes the process-wide setting in its destructor, so a failed assertion cannot leave later
  // tests without sockets. Holding it by pointer lets the test end the failure midway.
  struct Refused {  // no socket can be made (as with every descriptor in use)
    Refused() { platform::comm::TcpSocket::setCreateFailure(EMFILE); }
    ~Refused() { platform::comm::TcpSocket::setCreateFailure(0); }
  };
  auto refused = std::make_unique<Refused>();
  CDevCommPort& d = Add(1);
  loop.advance(d.GetReconnectDelay());  // the next attempt fails the same way
  loop.pumpMessages();
  refused.reset();
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Socket create error");
  EXPECT_EQ(host.shown[0].caption, "");  // the program's own title
  EXPECT_EQ(log.Count(devevent::ConnectionLost), 1);
  loop.advance(d.GetReconnectDelay());
  // The listener never calls accept, but the system completes the handshake for a listening
  // socket, which is enough for the device to count as connected.
  ASSERT_TRUE(PumpUntil([&] { return d.IsConnected(); }));
  EXPECT_EQ(host.shown.size(), 1u);
}

// Line error counts under the test's control, for a pseudo-terminal, which
// keeps none of its own.
std::atomic<std::uint32_t> framingErrors{0};
// Reports a running total, as a real line does, with the other counters at zero. The total stays
// at 1 after the error, so the port must react to the rise and not to the value.
bool FakeCounters(int, platform::comm::LineCounters& out) {
  out = {};
  out.frame = framingErrors.load();
  return true;
}

TEST_F(ChannelTest, ALineErrorHoldsTheSerialReadBackOnePoll) {
  StartSim(true);
  platform::comm::SerialPort::setLineCounterSource(FakeCounters);
  // Declared before the port, so it is destroyed after it, and the fake source stays in place for
  // the port's whole life.
  struct Restore {
    ~Restore() { platform::comm::SerialPort::setLineCounterSource(nullptr); }
  } restore;
  CCommPort port;
  ASSERT_TRUE(port.Open(sim->ptyPath(), 9600, 0, 1, 0));
  // At one weight every 10 ms, several are waiting when the error is raised.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // weights are queued meanwhile
  ++framingErrors;
  EXPECT_TRUE(port.Read().empty());  // the poll during the error reads nothing
  // The counter has not moved since the last poll, so reading resumes and the held-back weights
  // arrive.
  std::vector<std::uint8_t> next = port.Read();
  EXPECT_NE(std::string(next.begin(), next.end()).find("1234"), std::string::npos);
  EXPECT_EQ(port.ErrorsShown(), 0);
}

}  // namespace
}  // namespace devtest
