/*
 * Runs loop-driven sockets and a listener over real loopback TCP, with the test pumping the window
 * loop by hand. A test starts an operation, pumps until a Recorder shows the expected event text
 * or bytes, then checks the socket's state. On the accepting side Server gives each connection a
 * Recorder of its own, so crossed traffic would show. Look-ups of "localhost" can be held in a
 * hook through atomics shared with the test, which makes the time between connect and the end of
 * the look-up long enough to examine.
 */
#include "platform/comm/LoopSocket.h"

#include "platform/comm/HostLookup.h"
#include "platform/comm/HostAddresses.h"
#include "platform/win/Loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::comm;
namespace win = platform::win;
using Clock = std::chrono::steady_clock;

// Records the events of one socket and what it received.
struct Recorder : SocketEvents {
  // Kept in order of arrival as event name, space and error number, so "close 0" is an orderly
  // end. Send events are left out, which lets tests compare the whole list.
  std::vector<std::string> events;
  std::string received;
  // Not owned. It must be set before data can arrive, because onReceive reads through it without a
  // check; recorders that expect no data leave it null.
  LoopSocket* socket = nullptr;

  void onConnect(int error) override { events.push_back("connect " + std::to_string(error)); }
  void onSend(int) override {}
  void onReceive(int) override {
    char buf[1024];
    long n = socket->receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
  void onClose(int error) override { events.push_back("close " + std::to_string(error)); }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// Keeps each accepted connection with a recorder of its own.
struct Server : ListenerEvents {
  // Both halves are held by pointer, so they stay at their addresses when the vector grows and
  // moves its Peers. The links made in onAccept therefore remain valid.
  struct Peer {
    std::unique_ptr<LoopSocket> socket;
    std::unique_ptr<Recorder> events;
  };
  std::vector<Peer> peers;
  void onAccept(std::unique_ptr<LoopSocket> connection) override {
    Peer p{std::move(connection), std::make_unique<Recorder>()};
    p.events->socket = p.socket.get();
    p.socket->setEvents(p.events.get());
    peers.push_back(std::move(p));
  }
};

class LoopSocketTest : public ::testing::Test {
 protected:
  // Pumps (real time passing) until done or the time is up.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    // The deadline is in real time because the network and the look-ups need it. The condition is
    // tested before the deadline, so one that already holds returns true without a pump.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (Clock::now() > end) return false;
      loop.pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // A manual clock that starts at 1000: the real time spent in pumpUntil must add no timer ticks,
  // only loop.advance does.
  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
};

TEST_F(LoopSocketTest, ListenerHandsEachConnectionItsOwnEvents) {
  Server server;
  LoopListener listener(&server);
  // Port 0 lets the system choose a free port, so parallel test runs do not collide;
  // listener.port() gives the number chosen.
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  Recorder a, b;
  LoopSocket clientA(&a), clientB(&b);
  a.socket = &clientA;
  b.socket = &clientB;
  ASSERT_EQ(clientA.connect("127.0.0.1", listener.port()), 0);
  ASSERT_EQ(clientB.connect("127.0.0.1", listener.port()), 0);
  clientA.send("from a");  // queued until connected
  // Waiting for both peers also makes the indexing of peers[0] and peers[1] below valid.
  ASSERT_TRUE(pumpUntil([&] { return a.saw("connect 0") && b.saw("connect 0") && server.peers.size() == 2; }));
  clientB.send("from b");

  // Which accepted connection is which: by the bytes each one gets.
  ASSERT_TRUE(pumpUntil([&] {
    // "from a" and "from b" are 6 bytes each, so 12 means both arrived whole, whichever peer got
    // which.
    return server.peers[0].events->received.size() + server.peers[1].events->received.size() == 12;
  }));
  // These point into the vector and hold only until the next accept may move its elements. Their
  // last use comes before the third connection.
  Server::Peer* peerA = &server.peers[0];
  Server::Peer* peerB = &server.peers[1];
  if (peerA->events->received != "from a") std::swap(peerA, peerB);
  EXPECT_EQ(peerA->events->received, "from a");
  EXPECT_EQ(peerB->events->received, "from b");
  EXPECT_TRUE(peerA->socket->isConnected());
  EXPECT_EQ(peerA->socket->peerAddress(), "127.0.0.1");

  peerB->socket->send("to b");
  ASSERT_TRUE(pumpUntil([&] { return b.received == "to b"; }));
  EXPECT_TRUE(a.received.empty());

  // One client goes: only its connection hears of it.
  clientA.close();
  ASSERT_TRUE(pumpUntil([&] { return peerA->events->saw("close 0"); }));
  EXPECT_FALSE(peerB->events->saw("close 0"));
  EXPECT_FALSE(peerA->socket->isOpen());
  peerB->socket->send("still here");
  // The recorder appends, so the earlier "to b" is still at the front.
  ASSERT_TRUE(pumpUntil([&] { return b.received == "to bstill here"; }));

  // A third connection after the others: still accepted.
  Recorder c;
  LoopSocket clientC(&c);
  ASSERT_EQ(clientC.connect("127.0.0.1", listener.port()), 0);
  ASSERT_TRUE(pumpUntil([&] { return server.peers.size() == 3 && c.saw("connect 0"); }));
}

// Holds the look-ups of "localhost" back until released.
std::atomic<bool> lookupHeld{false};
// Raised before the waiting starts, so once the count is reached that many look-ups are known to
// have entered the hook.
std::atomic<int> lookupsStarted{0};
void holdLookup(const std::string& host) {
  if (host != "localhost") return;
  ++lookupsStarted;
  while (lookupHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
// Holds look-ups for its lifetime. The flag and the count are set before the hook goes in, so no
// look-up can pass it unheld. The destructor lowers the flag first, which frees waiting look-ups
// even when an ASSERT leaves the test early.
struct HeldLookups {
  HeldLookups() {
    lookupHeld = true;
    lookupsStarted = 0;
    detail::setLookupHook(holdLookup);
  }
  ~HeldLookups() {
    lookupHeld = false;
    detail::setLookupHook(nullptr);
  }
};

TEST_F(LoopSocketTest, NameIsLookedUpWhileTheLoopRunsOn) {
  Server server;
  LoopListener listener(&server);
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  win::Window ticker;
  ticker.create("Ticker", "", 0, {}, nullptr);
  int ticks = 0;
  ticker.setTimer(1, 100, [&](win::Window&, unsigned, std::uint64_t) { ++ticks; });

  HeldLookups held;
  Recorder r;
  LoopSocket client(&r);
  r.socket = &client;
  ASSERT_EQ(client.connect("localhost", listener.port()), 0);  // returns before the look-up ends
  EXPECT_TRUE(client.isResolving());
  EXPECT_TRUE(client.isOpen());
  EXPECT_EQ(client.send("early"), 5u);  // waits for the connection
  // Without this wait the clock could be advanced before the look-up has begun, and the test would
  // prove nothing about a held one.
  ASSERT_TRUE(pumpUntil([&] { return lookupsStarted == 1; }));
  loop.advance(1000);  // the look-up is still held: timers keep firing
  // 1000 advanced over a timer of 100 gives exactly 10 ticks.
  EXPECT_EQ(ticks, 10);
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(client.isResolving());

  lookupHeld = false;
  ASSERT_TRUE(pumpUntil([&] { return r.saw("connect 0"); }));
  EXPECT_FALSE(client.isResolving());
  ASSERT_TRUE(pumpUntil([&] { return server.peers.size() == 1 && server.peers[0].events->received == "early"; }));
  // The whole list is compared: holding the look-up and queuing "early" must add no event of their
  // own.
  EXPECT_EQ(r.events, std::vector<std::string>{"connect 0"});
}

TEST_F(LoopSocketTest, ALookUpDroppedByCloseOrDeleteTellsNothing) {
  HeldLookups held;
  // Shared by both sockets, so a stray event from either one would be counted.
  Recorder r;
  auto client = std::make_unique<LoopSocket>(&r);
  ASSERT_EQ(client->connect("localhost", 9), 0);
  client->close();  // a connect, then a close while the look-up runs
  EXPECT_FALSE(client->isOpen());
  ASSERT_EQ(client->connect("localhost", 9), 0);
  auto other = std::make_unique<LoopSocket>(&r);
  ASSERT_EQ(other->connect("localhost", 9), 0);
  // Two look-ups come from client, the closed one and its successor, and one from other.
  ASSERT_TRUE(pumpUntil([&] { return lookupsStarted == 3; }));
  other.reset();  // deleted while its look-up runs
  lookupHeld = false;
  // Time for the released look-ups to leave the hook, which checks the flag every millisecond, and
  // deliver their results.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Only the look-up still wanted ends, as a refused connection (nobody
  // listens on the discard port).
  ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }));
  // The condition never holds, so this simply pumps for 50 ms and its false result is ignored. A
  // late event from a dropped look-up would turn up here.
  pumpUntil([] { return false; }, 50);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_NE(r.events[0], "connect 0");
}

TEST_F(LoopSocketTest, ANameThatDoesNotResolveFailsTheConnection) {
  Recorder r;
  LoopSocket client(&r);
  // The call itself succeeds; the failure comes later as an event. Names under .invalid are
  // reserved and never resolve.
  ASSERT_EQ(client.connect("no-such-host.invalid", 4001), 0);
  EXPECT_EQ(client.send("lost"), 4u);
  // A resolver may take seconds to give up on a name, hence 20 seconds instead of the usual 5.
  ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }, 20000));
  EXPECT_EQ(r.events, std::vector<std::string>{"connect " + std::to_string(EHOSTUNREACH)});
  EXPECT_EQ(client.lastError(), EHOSTUNREACH);
  EXPECT_FALSE(client.isOpen());
  EXPECT_EQ(client.queuedOutput(), 0u);  // the waiting output went with it

  // An address is tried at once, without a look-up.
  EXPECT_EQ(client.connect("127.0.0.1", 9), 0);
  EXPECT_FALSE(client.isResolving());
  // The error of the failed name must not linger into the new attempt.
  EXPECT_NE(client.lastError(), EHOSTUNREACH);
}

TEST(HostAddresses, NamesAndAddressesGiveNumericTexts) {
  using platform::comm::hostAddresses;
  EXPECT_EQ(hostAddresses("127.0.0.1", 2000), std::vector<std::string>{"127.0.0.1"});
  const auto local = hostAddresses("localhost", 2000);
  // Either family will do, since what "localhost" resolves to depends on the machine's setup.
  EXPECT_TRUE(std::find(local.begin(), local.end(), "127.0.0.1") != local.end() ||
              std::find(local.begin(), local.end(), "::1") != local.end());
  EXPECT_TRUE(hostAddresses("no-such-host.invalid", 2000).empty());
}

TEST_F(LoopSocketTest, ASocketThatCannotBeMadeIsTold) {
  Server server;
  LoopListener listener(&server);
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  Recorder r;
  LoopSocket client(&r);
  // Makes socket creation fail while it lives. It is held by unique_ptr so that the test can end
  // the failure midway with reset(), and an early return still undoes it.
  struct Refused {
    Refused() { TcpSocket::setCreateFailure(EMFILE); }
    ~Refused() { TcpSocket::setCreateFailure(0); }
  };
  auto refused = std::make_unique<Refused>();
  // A name: the socket is made once its look-up is back.
  ASSERT_EQ(client.connect("localhost", listener.port()), 0);
  ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }));
  EXPECT_EQ(r.events, std::vector<std::string>{"connect " + std::to_string(EMFILE)});
  EXPECT_TRUE(client.createFailed());
  // With no look-up to wait for, the error is the return value instead of a later event.
  EXPECT_EQ(client.connect("127.0.0.1", listener.port()), EMFILE);  // an address: at once
  EXPECT_TRUE(client.createFailed());
  refused.reset();
  ASSERT_EQ(client.connect("localhost", listener.port()), 0);
  // The earlier EMFILE entry is still in the list, so this looks for the new event rather than
  // comparing everything.
  ASSERT_TRUE(pumpUntil([&] { return r.saw("connect 0"); }));
  EXPECT_FALSE(client.createFailed());
}

}  // namespace
