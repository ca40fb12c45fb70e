/*
 * Runs the simulator with real lines, loopback TCP and pseudo-terminals, and checks the exact
 * bytes arriving at the other end. State is changed through the setters while the simulator is
 * running, so each check waits with a deadline for the string it wants instead of counting
 * strings. TcpEnd::expect() drops what it has matched, which makes the next expectation look at
 * later bytes only. The remaining tests cover demand replies, badges sent once, dropped
 * connections and refused configurations.
 */
#include "tools/devsim/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/comm/SerialPort.h"
#include "platform/comm/TcpSocket.h"
#include "tools/devsim/tests/TcpEnd.h"

namespace {

using namespace devsim;
using namespace platform::comm;
using Clock = std::chrono::steady_clock;
using devsimtest::TcpEnd;

// Ten milliseconds between strings keeps the tests quick and lets a silence of 40 ms, four
// intervals, prove that a stream has stopped.
Config fast(Mode mode) {
  Config c;
  c.mode = mode;
  c.intervalMs = 10;
  return c;
}

TEST(SimulatorTest, StreamsOverTcpAndShowsStateChanges) {
  Config config = fast(Mode::Stream);
  config.capacity = 100000;
  Simulator sim(config);
  std::string error;
  ASSERT_TRUE(sim.start(&error)) << error;
  ASSERT_NE(sim.port(), 0);
  TcpEnd end;
  ASSERT_TRUE(end.connect(sim.port()));
  ASSERT_TRUE(sim.waitForConnections(1, 2000));

  EXPECT_TRUE(end.expect("\x02       0LGZ\r\n"));
  sim.setMotion(true);
  sim.setWeight(1234);
  EXPECT_TRUE(end.expect("\x02    1234LGM\r\n"));
  sim.setMotion(false);
  EXPECT_TRUE(end.expect("\x02    1234LG \r\n"));
  // The sign and the U come from the negative weight itself; setUnder() has not been called at
  // this point.
  sim.setWeight(-250);
  EXPECT_TRUE(end.expect("\x02-    250LGU\r\n"));
  // One above the capacity of 100000 is enough for the O, without setOver().
  sim.setWeight(100001);
  EXPECT_TRUE(end.expect("\x02  100001LGO\r\n"));
  // The stream may send strings between these three calls. expect() searches past them to the one
  // that shows all three changes.
  sim.setWeight(5000);
  sim.setOver(true);
  sim.setMode('N');
  EXPECT_TRUE(end.expect("\x02    5000LNO\r\n"));
  sim.setOver(false);
  sim.setUnder(true);
  EXPECT_TRUE(end.expect("\x02    5000LNU\r\n"));
  sim.setUnder(false);
  sim.zero();
  EXPECT_TRUE(end.expect("\x02       0LNZ\r\n"));
  EXPECT_EQ(sim.currentString(), "\x02       0LNZ\r\n");

  sim.setStreaming(false);
  // Strings already on their way are taken in during this first wait and then thrown away, so the
  // second wait sees just what is sent after streaming was switched off. The condition never
  // holds, which makes the call a plain wait.
  end.pumpUntil([] { return false; }, 30);
  end.got.clear();
  end.pumpUntil([] { return false; }, 40);
  EXPECT_EQ(end.got, "");
}

TEST(SimulatorTest, StreamsOverAPseudoTerminal) {
  Config config = fast(Mode::Stream);
  config.tcp = false;
  config.pty = true;
  config.preset = "decimal";
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  EXPECT_EQ(sim.port(), 0);
  ASSERT_FALSE(sim.ptyPath().empty());
  sim.setWeight(12.5);

  SerialPort port;
  ASSERT_EQ(port.open(sim.ptyPath(), {9600, 8, Parity::None, StopBits::One}), OpenStatus::Ok) << port.lastErrorText();
  std::string got;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  const std::string want = "\x02 00012.50 kg G \r\n";
  // Reading may begin in the middle of a string, so the wanted one is searched for in all that
  // came and not compared with the start.
  while (got.find(want) == std::string::npos && Clock::now() < deadline) {
    std::vector<uint8_t> bytes = port.readQueued();
    got.append(bytes.begin(), bytes.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(got.find(want), std::string::npos) << showBytes(got);

  // What the station writes reaches the device.
  ASSERT_EQ(port.write("ZRO\r", 4), 4u);
  deadline = Clock::now() + std::chrono::seconds(2);
  while (sim.received() != "ZRO\r" && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(sim.received(), "ZRO\r");
}

TEST(SimulatorTest, DemandModeAnswersEachRequest) {
  Config config = fast(Mode::Demand);
  // The request is given in backslash notation and stands for P and CR.
  config.request = "P\\r";
  config.pty = true;
  config.preset = "plain";
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  sim.setWeight(880);

  TcpEnd end;
  ASSERT_TRUE(end.connect(sim.port()));
  end.pumpUntil([] { return false; }, 40);
  EXPECT_EQ(end.got, "");  // nothing unasked

  // A request split over two writes, then two at once.
  end.socket.send("xxP");
  // The pause lets the first write arrive as a read of its own, so the P must be held until its CR
  // follows. The xx before it is no request and gets no answer.
  end.pumpUntil([] { return false; }, 20);
  end.socket.send("\r");
  EXPECT_TRUE(end.expect("     880 lb G \r\n"));
  sim.setWeight(-12);
  end.socket.send("P\rP\r");
  EXPECT_TRUE(end.expect("-     12 lb GU\r\n-     12 lb GU\r\n"));
  EXPECT_EQ(sim.received(), "xxP\rP\rP\r");

  // The pseudo-terminal answers too, only on its own line.
  SerialPort port;
  ASSERT_EQ(port.open(sim.ptyPath(), {}), OpenStatus::Ok);
  ASSERT_EQ(port.write("P\r", 2), 2u);
  std::string got;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  // The reply is 16 bytes: the sign, seven for the weight, three for the unit, two for the mode,
  // the U, CR and LF.
  while (got.size() < 16 && Clock::now() < deadline) {
    std::vector<uint8_t> bytes = port.readQueued();
    got.append(bytes.begin(), bytes.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(got, "-     12 lb GU\r\n");
  end.pumpUntil([] { return false; }, 20);
  EXPECT_EQ(end.got, "");
}

TEST(SimulatorTest, SendsFramedBadges) {
  Config config = fast(Mode::Quiet);
  config.badgeStart = "\\x1bA";
  config.badgeStop = "\\r";
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  TcpEnd end;
  ASSERT_TRUE(end.connect(sim.port()));
  // A badge is sent once, where a stream repeats itself, so the simulator must have counted the
  // connection before sendBadge().
  ASSERT_TRUE(sim.waitForConnections(1, 2000));
  sim.sendBadge("004711");
  sim.sendRaw("\x02raw");
  // Nine bytes of badge, ESC A, six digits and CR, and four of raw text make 13.
  EXPECT_TRUE(end.pumpUntil([&] { return end.got.size() >= 13; }));
  EXPECT_EQ(end.got, "\x1b" "A004711\r\x02raw");
}

TEST(SimulatorTest, DropsConnectionsAndAcceptsNewOnes) {
  Simulator sim(fast(Mode::Stream));
  ASSERT_TRUE(sim.start());
  sim.setWeight(42);
  TcpEnd first, second;
  ASSERT_TRUE(first.connect(sim.port()));
  ASSERT_TRUE(second.connect(sim.port()));
  ASSERT_TRUE(sim.waitForConnections(2, 2000));
  EXPECT_TRUE(first.expect("      42LG \r\n"));
  EXPECT_TRUE(second.expect("      42LG \r\n"));  // every client gets the stream

  sim.dropConnections();
  EXPECT_EQ(sim.connectionCount(), 0u);
  EXPECT_TRUE(first.pumpUntil([&] { return first.closed; }));
  EXPECT_TRUE(second.pumpUntil([&] { return second.closed; }));
  EXPECT_FALSE(first.socket.isOpen());

  // The same end is used again: connect() clears its closed flag and its collected bytes, so the
  // check after stop() sees the closing of this second connection.
  ASSERT_TRUE(first.connect(sim.port()));
  ASSERT_TRUE(sim.waitForConnections(1, 2000));
  sim.setWeight(43);
  EXPECT_TRUE(first.expect("      43LG \r\n"));
  sim.stop();
  EXPECT_TRUE(first.pumpUntil([&] { return first.closed; }));
}

TEST(SimulatorTest, RefusesBadConfiguration) {
  Config config;
  config.format = "{weight";
  std::string error;
  EXPECT_FALSE(Simulator(config).start(&error));
  EXPECT_NE(error.find("bad format"), std::string::npos);
  // Starting from a fresh Config leaves one bad setting at a time, so each refusal has a single
  // cause.
  config = Config{};
  config.preset = "nosuch";
  EXPECT_FALSE(Simulator(config).start(&error));
  config = Config{};
  config.address = "not an address";
  EXPECT_FALSE(Simulator(config).start(&error));
}

}  // namespace
