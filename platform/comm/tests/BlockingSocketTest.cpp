/*
 * Exercises blocking connections over loopback, first plain and then secured with TLS. Each test
 * listens on a free port and plays the server itself, in a thread where both sides must act at
 * once and inline where the kernel can complete the connection alone. The TLS tests share a
 * fixture that makes fresh certificates and writes the authority's to a temporary file for the
 * client to trust. Server threads are joined before a test ends, since they use its listener.
 */
#include "platform/comm/BlockingSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace platform::comm;
using Clock = std::chrono::steady_clock;

// Reads what the peer sends until it has `count` bytes or the line ends.
std::string receiveCount(BlockingSocket& s, size_t count, int timeoutMs = 2000) {
  std::string got;
  char buffer[4096];
  // The time-out applies to each receive, so the total wait can be longer. The last receive may
  // bring more than `count` bytes, and these are kept.
  while (got.size() < count) {
    const long n = s.receive(buffer, sizeof buffer, timeoutMs);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(BlockingSocket, ConnectsSendsAndReceivesPumpingTheIdleFunction) {
  BlockingListener listener;
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  std::thread server([&] {
    auto peer = listener.accept(2000);
    ASSERT_TRUE(peer);
    const std::string got = receiveCount(*peer, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peer->sendAll("echo:" + got, 1000);
  });
  BlockingSocket client;
  int idleCalls = 0;
  client.setIdle([&] { ++idleCalls; });
  ASSERT_EQ(client.connect("localhost", listener.port(), "", 2000), 0);
  ASSERT_EQ(client.sendAll("hello", 1000), 0);
  EXPECT_EQ(receiveCount(client, 10), "echo:hello");
  // The reply came after 200 ms: the wait pumped the caller meanwhile.
  EXPECT_GE(idleCalls, 2);
  // Once the thread has ended its peer is gone, so the receive below meets the end of the line and
  // not a time-out.
  server.join();
  char b;
  EXPECT_EQ(client.receive(&b, 1, 1000), 0);  // the server closed the line
}

TEST(BlockingSocket, FailuresGiveTheirErrors) {
  BlockingListener listener;
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  const uint16_t port = listener.port();

  BlockingSocket s;
  // A silent peer: the receive ends at its time-out.
  ASSERT_EQ(s.connect("127.0.0.1", port, "", 1000), 0);
  // The peer is kept in a variable so that the connection stays open and the receive has to wait.
  auto peer = listener.accept(1000);
  char b;
  const auto start = Clock::now();
  EXPECT_EQ(s.receive(&b, 1, 150), -1);
  EXPECT_EQ(s.lastError(), ETIMEDOUT);
  // The bound is 10 ms below the time-out to allow for timer rounding.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));

  // Names that do not resolve, a bind address that is not this machine's.
  EXPECT_EQ(s.connect("no-such-host.invalid", port, "", 5000), EINVAL);
  EXPECT_EQ(s.connect("127.0.0.1", port, "no-such-host.invalid", 5000), EINVAL);
  EXPECT_EQ(s.connect("127.0.0.1", port, "192.0.2.1", 1000), EADDRNOTAVAIL);
  EXPECT_EQ(s.connect("127.0.0.1", port, "127.0.0.1", 1000), 0);  // a local one binds

  // With the listener gone nothing accepts on this port, so the next connect is refused.
  listener.close();
  EXPECT_EQ(s.connect("127.0.0.1", port, "", 1000), ECONNREFUSED);
  EXPECT_FALSE(s.isOpen());
}

class TlsLine : public ::testing::Test {
 protected:
  void SetUp() override {
    certs_ = makeTestCertificates("localhost");
    // The process id keeps test programs that run at the same time from sharing the file.
    caFile_ = (std::filesystem::temp_directory_path() / ("halvik-ca-" + std::to_string(::getpid()) + ".pem")).string();
    // The temporary stream is destroyed at the end of the statement, which flushes the file before
    // a test reads it.
    std::ofstream(caFile_) << certs_.caPem;
    ASSERT_EQ(listener_.listen("127.0.0.1", 0), 0);
  }
  void TearDown() override { std::filesystem::remove(caFile_); }

  // A server that secures the line and answers "pong" to "ping".
  std::thread serve() {
    return std::thread([this] {
      auto peer = listener_.accept(2000);
      if (!peer) return;
      if (peer->startTlsServer({certs_.certificatePem, certs_.keyPem}, 2000) != TlsFailure::None) return;
      if (receiveCount(*peer, 4) == "ping") peer->sendAll("pong", 1000);
      // Holds the line open until the client closes or 500 ms pass; returning at once would end
      // the server's side right after the answer.
      receiveCount(*peer, 1, 500);
    });
  }

  TestCertificates certs_;
  std::string caFile_;
  BlockingListener listener_;
};

TEST_F(TlsLine, TrustedServerOfTheRightNameIsSecured) {
  std::thread server = serve();
  BlockingSocket client;
  ASSERT_EQ(client.connect("127.0.0.1", listener_.port(), "", 2000), 0);
  // The name to check is given apart from the address connected to, so "localhost" matches
  // although the connection went to 127.0.0.1.
  ASSERT_EQ(client.startTlsClient({caFile_, "localhost"}, 2000), TlsFailure::None) << client.tlsText();
  EXPECT_TRUE(client.secured());
  ASSERT_EQ(client.sendAll("ping", 1000), 0);
  EXPECT_EQ(receiveCount(client, 4), "pong");
  client.close();
  server.join();
}

TEST_F(TlsLine, UntrustedOrMisnamedServersAreRefused) {
  // A non-empty `ca` is only a marker that the fixture's file is to be used; its text is not
  // passed on.
  struct Case {
    std::string ca, name;
    TlsFailure expected;
  } cases[] = {
      {"", "localhost", TlsFailure::Untrusted},        // the system roots do not know the test authority
      {"ca", "mail.example.org", TlsFailure::NameMismatch},
      {"ca", "127.0.0.2", TlsFailure::NameMismatch},
  };
  for (const Case& c : cases) {
    std::thread server = serve();
    BlockingSocket client;
    ASSERT_EQ(client.connect("127.0.0.1", listener_.port(), "", 2000), 0);
    EXPECT_EQ(client.startTlsClient({c.ca.empty() ? "" : caFile_, c.name}, 2000), c.expected) << c.name;
    EXPECT_FALSE(client.secured());
    client.close();
    server.join();
  }
}

TEST_F(TlsLine, WritingToAClosedSecuredLineFailsWithoutASignal) {
  std::thread server([this] {
    auto peer = listener_.accept(2000);
    if (peer && peer->startTlsServer({certs_.certificatePem, certs_.keyPem}, 2000) == TlsFailure::None) peer->close();
  });
  BlockingSocket client;
  ASSERT_EQ(client.connect("127.0.0.1", listener_.port(), "", 2000), 0);
  ASSERT_EQ(client.startTlsClient({caFile_, "localhost"}, 2000), TlsFailure::None);
  server.join();
  // The default action of SIGPIPE would end this test program.
  const std::string block(64 * 1024, 'x');
  int error = 0;
  // The first writes may succeed, because the kernel can accept data before the reset arrives. The
  // loop therefore tries up to 50 blocks with 5 ms pauses, about 250 ms of waiting, and stops at
  // the first error.
  for (int i = 0; i < 50 && error == 0; ++i) {
    error = client.sendAll(block, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(error, 0);
}

TEST_F(TlsLine, SilentServerEndsTheHandshakeAtItsTimeOut) {
  BlockingSocket client;
  ASSERT_EQ(client.connect("127.0.0.1", listener_.port(), "", 2000), 0);
  auto peer = listener_.accept(1000);  // accepts, never answers
  EXPECT_EQ(client.startTlsClient({caFile_, "localhost"}, 150), TlsFailure::TimedOut);
}

}  // namespace
