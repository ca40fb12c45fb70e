/*
 * Tests the TCP socket and its listener over loopback, with the test acting as the event loop. The
 * fixture's socket_ connects to listener_, accept yields the other end as peer_, and each end
 * reports to its own Recorder. pumpUntil drives just the sockets it is given, so a test decides
 * which end makes progress and can look at queued output or pending events in between.
 */
#include "platform/comm/TcpSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::comm;
using Clock = std::chrono::steady_clock;

// Records the events of one socket and what it received.
struct Recorder : SocketEvents {
  std::vector<std::string> events;
  std::string received;
  TcpSocket* socket = nullptr;
  // Runs as the last step of onClose, after the event is logged, because the hook may delete the
  // socket.
  std::function<void()> onCloseHook;

  void onConnect(int error) override { events.push_back("connect " + std::to_string(error)); }
  void onSend(int error) override { events.push_back("send " + std::to_string(error)); }
  // Reads before looking at the error, so data that comes along with one is still kept.
  void onReceive(int error) override {
    char buf[1024];
    long n = socket->receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
    if (error) events.push_back("receive " + std::to_string(error));
  }
  void onClose(int error) override {
    events.push_back("close " + std::to_string(error));
    if (onCloseHook) onCloseHook();
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// Pumps the given sockets until `done` holds or two seconds pass.
bool pumpUntil(std::initializer_list<TcpSocket*> sockets, const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (Clock::now() > end) return false;
    bool any = false;
    // Sockets are pumped with 5 until one reports activity, and the rest of that round with 0, so
    // that a busy socket is not held up by idle ones. `|| any` keeps an earlier success.
    for (TcpSocket* s : sockets)
      if (s->isOpen()) any = s->pump(any ? 0 : 5) || any;
    // Also the only pause when no socket is given, as when the condition itself polls accept.
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TcpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(listener_.listen("127.0.0.1", 0), 0);
    ASSERT_NE(listener_.port(), 0);
    client_.socket = &socket_;
    socket_.setEvents(&client_);
    // There is no accepted end yet; a test must set this before it pumps one that may receive
    // data.
    server_.socket = nullptr;
  }

  // Connects socket_ and accepts the other end into peer_.
  void connectPair(const std::string& host = "127.0.0.1") {
    ASSERT_EQ(socket_.connect(host, listener_.port()), 0);
    ASSERT_TRUE(pumpUntil({&socket_}, [&] { return client_.saw("connect 0"); }));
    ASSERT_TRUE(pumpUntil({}, [&] {
      // accept gives null until a connection is waiting, so it is tried again on each check.
      peer_ = listener_.accept(&server_);
      return peer_ != nullptr;
    }));
    server_.socket = peer_.get();
  }

  TcpListener listener_;
  // Declared before the sockets, so they are destroyed after them and no socket of the fixture
  // outlives the recorder it reports to.
  Recorder client_, server_;
  TcpSocket socket_;
  std::unique_ptr<TcpSocket> peer_;
};

TEST_F(TcpSocketTest, QueuesOutputUntilConnectedThenTalksBothWays) {
  ASSERT_EQ(socket_.connect("127.0.0.1", listener_.port()), 0);
  EXPECT_TRUE(socket_.isConnecting());
  EXPECT_TRUE(socket_.wantsWrite());
  EXPECT_EQ(socket_.send("early "), 6u);
  EXPECT_EQ(socket_.send("bird"), 4u);
  EXPECT_EQ(socket_.queuedOutput(), 10u);
  EXPECT_TRUE(client_.events.empty());  // nothing is announced before the loop runs

  ASSERT_TRUE(pumpUntil({&socket_}, [&] { return client_.saw("connect 0"); }));
  // Queued output leaves on connecting, yet only one send event follows, after the connect.
  EXPECT_EQ(client_.events, (std::vector<std::string>{"connect 0", "send 0"}));
  EXPECT_TRUE(socket_.isConnected());
  EXPECT_EQ(socket_.queuedOutput(), 0u);
  EXPECT_FALSE(socket_.wantsWrite());
  EXPECT_EQ(socket_.peerPort(), listener_.port());
  EXPECT_EQ(socket_.peerAddress(), "127.0.0.1");

  // The connection has been waiting at the listener since the handshake, and the bytes sent so far
  // wait in it.
  ASSERT_TRUE(pumpUntil({}, [&] { return (peer_ = listener_.accept(&server_)) != nullptr; }));
  server_.socket = peer_.get();
  ASSERT_TRUE(pumpUntil({peer_.get()}, [&] { return server_.received == "early bird"; }));

  char buf[16];
  EXPECT_EQ(socket_.receive(buf, sizeof buf), 0);  // nothing there yet
  EXPECT_EQ(peer_->send("\x02 1234LG\r\n"), 10u);
  ASSERT_TRUE(pumpUntil({&socket_}, [&] { return client_.received == "\x02 1234LG\r\n"; }));

  EXPECT_EQ(socket_.send("P"), 1u);
  ASSERT_TRUE(pumpUntil({peer_.get()}, [&] { return server_.received == "early birdP"; }));

  peer_->send("bye");
  // Closed straight after the send, so the client may find the data and the end of the stream in
  // the same pump.
  peer_->close();
  ASSERT_TRUE(pumpUntil({&socket_}, [&] { return client_.saw("close 0"); }));
  EXPECT_EQ(client_.received, "\x02 1234LG\r\nbye");  // data before the close is not lost
  EXPECT_FALSE(socket_.isOpen());
  EXPECT_EQ(socket_.fd(), -1);
  EXPECT_EQ(socket_.send("x"), 0u);
  EXPECT_EQ(socket_.lastError(), ENOTCONN);
}

TEST_F(TcpSocketTest, ConnectToClosedPortReportsTheErrorAsEvent) {
  // Taken from a listener that is then closed, which gives a port where nobody listens.
  uint16_t port = listener_.port();
  listener_.close();
  // The refusal must come through the event even if the system knows it at once, so the call still
  // returns 0.
  ASSERT_EQ(socket_.connect("127.0.0.1", port), 0);
  ASSERT_TRUE(pumpUntil({&socket_}, [&] { return !client_.events.empty(); }));
  EXPECT_EQ(client_.events, (std::vector<std::string>{"connect " + std::to_string(ECONNREFUSED)}));
  EXPECT_FALSE(socket_.isOpen());
  EXPECT_EQ(socket_.lastError(), ECONNREFUSED);
  EXPECT_FALSE(socket_.lastErrorText().empty());
}

TEST_F(TcpSocketTest, LooksUpHostNames) { connectPair("localhost"); }

TEST_F(TcpSocketTest, WriteAfterPeerClosedRaisesNoSignal) {
  auto old = std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end the test program
  connectPair();
  peer_.reset();
  std::string block(4096, 'x');
  auto end = Clock::now() + std::chrono::seconds(2);
  // One send is not enough: the first may still be accepted locally, and the failure shows only
  // after the other end has answered. The time limit keeps the loop from running on.
  while (socket_.isOpen() && Clock::now() < end) {
    socket_.send(block);
    socket_.pump(2);
  }
  EXPECT_FALSE(socket_.isOpen());
  // How the end shows depends on timing: as an orderly close if that is read first, or as a reset.
  EXPECT_TRUE(client_.saw("close 0") || client_.saw("close " + std::to_string(ECONNRESET)));
  std::signal(SIGPIPE, old);
}

TEST_F(TcpSocketTest, BoundsTheQueueAndReportsTheOverflow) {
  // Never pumped in this test, so the output stays in the queue and the bound is reached exactly.
  ASSERT_EQ(socket_.connect("127.0.0.1", listener_.port()), 0);
  std::string big(TcpSocket::kMaxQueued + 100, 'w');
  // Of kMaxQueued + 100 bytes the first kMaxQueued are taken and 100 refused. The count returned
  // tells the caller where to go on.
  EXPECT_EQ(socket_.send(big), TcpSocket::kMaxQueued);
  EXPECT_EQ(socket_.lastError(), ENOBUFS);
  EXPECT_EQ(socket_.send("more"), 0u);
}

TEST_F(TcpSocketTest, CloseSendsWhatWasQueuedAndEndsOrderly) {
  connectPair();
  // Left unread on purpose: closing a TCP socket with unread input can send a reset, which could
  // cost the peer the "last words".
  peer_->send("unread by the client");
  ASSERT_TRUE(pumpUntil({}, [&] { return true; }));
  socket_.send("last words");
  socket_.close();
  EXPECT_FALSE(socket_.isOpen());
  ASSERT_TRUE(pumpUntil({peer_.get()}, [&] { return !server_.events.empty(); }));
  EXPECT_EQ(server_.received, "last words");
  EXPECT_EQ(server_.events, (std::vector<std::string>{"close 0"}));
  // The two are "connect 0" and "send 0" from connecting.
  EXPECT_TRUE(client_.events.size() == 2u);  // no event for the own close
}

TEST_F(TcpSocketTest, OwnerMayDeleteTheSocketInsideAnEvent) {
  auto* doomed = new TcpSocket(&client_);
  client_.socket = doomed;
  // Runs inside doomed->pump, so after the close event the socket must not touch its own members
  // again.
  client_.onCloseHook = [&] { delete doomed; };
  ASSERT_EQ(doomed->connect("127.0.0.1", listener_.port()), 0);
  ASSERT_TRUE(pumpUntil({doomed}, [&] { return client_.saw("connect 0"); }));
  ASSERT_TRUE(pumpUntil({}, [&] { return (peer_ = listener_.accept(&server_)) != nullptr; }));
  peer_->close();
  // The log is checked before each pump, and "close 0" is recorded before the hook deletes the
  // socket, so no pump follows the deletion.
  auto end = Clock::now() + std::chrono::seconds(2);
  while (!client_.saw("close 0") && Clock::now() < end) doomed->pump(5);  // the last pump deletes it
  EXPECT_TRUE(client_.saw("close 0"));
}

TEST(WinsockErrorTest, MapsTheSocketErrors) {
  // EPIPE and ECONNRESET share one code, as both mean that the peer is gone. ENOENT is no socket
  // error and stands for the fallback, 10022.
  const std::pair<int, int> cases[] = {{0, 0},           {EWOULDBLOCK, 10035}, {ECONNREFUSED, 10061},
                                       {ETIMEDOUT, 10060}, {ECONNRESET, 10054},  {EPIPE, 10054},
                                       {EHOSTUNREACH, 10065}, {ENOBUFS, 10055}, {ENOTCONN, 10057},
                                       {ENOENT, 10022}};
  for (auto [posix, winsock] : cases) EXPECT_EQ(winsockError(posix), winsock) << posix;
}

}  // namespace
