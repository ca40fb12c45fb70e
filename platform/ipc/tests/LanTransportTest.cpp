#include "platform/ipc/LanTransport.h"

#include "IpcTestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
using namespace platform::ipc;
using namespace std::chrono_literals;
using ipctest::forkChild;
using ipctest::waitExit;

namespace {

constexpr std::size_t kRecordSize = 152;

Bytes record(std::uint8_t seed) {
  Bytes r(kRecordSize);
  // The values wrap at 256: seed 7 starts 7, 12, 17 and reaches 257 at index 50, stored as 1.
  // Records of different seeds differ from the first byte on.
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + i * 5);
  return r;
}

// A UDP port nobody holds now.
std::uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays 0, which lets bind() choose a free one; getsockname() then reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Sends `datagram` from `source` (a loopback address) to 127.0.0.1:port.
bool sendFrom(const char* source, std::uint16_t port, const Bytes& datagram) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Binding to the source address is what makes the datagram appear to come from that host; the
  // port left at 0 is chosen by the kernel.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                      static_cast<ssize_t>(datagram.size());
  ::close(fd);
  return ok;
}

LanSettings siteOf(std::uint16_t port, const char* own) {
  LanSettings s;
  s.port = port;
  s.group = "127.255.255.255";
  s.hosts = {"127.0.0.1", "127.0.0.2"};
  s.ownHost = own;
  s.hostName = own;
  return s;
}

// The reader's message, waiting for it a while (the datagram crosses the kernel).
std::optional<Bytes> readSoon(MailslotReader& reader, std::chrono::milliseconds patience = 2s) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (auto m = reader.read()) return m;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// A null member pointer equals no real field, so in the case table it means that no counter may
// grow.
std::size_t DropCounts::*const kNone = nullptr;

class LanTransportTest : public ipctest::RuntimeFolderTest {
 protected:
  void TearDown() override {
    // The transport stops while the runtime folder and its environment variable still exist; the
    // base class removes both.
    stopLanTransport();
    RuntimeFolderTest::TearDown();
  }
};

TEST(LanDatagram, NamesThatDoNotFitTheirFieldsMakeNoDatagram) {
  const Bytes m = record(1);
  EXPECT_EQ(encodeLanDatagram("host", 3, "STN", m.data(), m.size()).size(), kLanHeaderSize + kRecordSize);
  // A name as long as its field leaves no room for the terminator, so the field size itself is
  // already too long.
  EXPECT_TRUE(encodeLanDatagram(std::string(kLanHostField, 'h'), 3, "STN", m.data(), m.size()).empty());
  EXPECT_TRUE(encodeLanDatagram("host", 3, std::string(kLanSlotField, 's'), m.data(), m.size()).empty());
  EXPECT_TRUE(encodeLanDatagram("host", 3, "", m.data(), m.size()).empty());
}

TEST_F(LanTransportTest, TakesOnlyWellFormedDatagramsOfTheSiteHostsFromOtherHosts) {
  const std::uint16_t port = freePort();
  const LanStartResult started = startLanTransport(siteOf(port, "127.0.0.1"));
  ASSERT_TRUE(started.on) << started.ec.message();
  std::error_code ec;
  MailslotReader reader = MailslotReader::create(R"(\\.\mailslot\SCALE)", {.exactSize = kRecordSize}, ec);
  ASSERT_FALSE(ec) << ec.message();

  const Bytes good = record(7);
  auto datagram = [&](std::string_view slot, const Bytes& message) {
    return encodeLanDatagram("other", 2, slot, message.data(), message.size());
  };
  // Each bad datagram starts as a good one and has one part changed, so a single check can reject
  // it. The offsets used are 0 for the magic, 4 for the version, 8 for the host name and 8 +
  // kLanHostField for the slot name.
  Bytes badMagic = datagram("SCALE", good);
  badMagic[0] = 'X';
  Bytes badVersion = datagram("SCALE", good);
  badVersion[4] = 2;
  Bytes openHost = datagram("SCALE", good);
  std::memset(openHost.data() + 8, 'h', kLanHostField);
  Bytes openSlot = datagram("SCALE", good);
  std::memset(openSlot.data() + 8 + kLanHostField, 's', kLanSlotField);
  // A zeroed slot field is terminated at once, so it counts as a missing name under badHeader and
  // not as unterminated.
  Bytes noSlot = datagram("SCALE", good);
  std::memset(noSlot.data() + 8 + kLanHostField, 0, kLanSlotField);

  struct Case {
    const char* what;
    const char* source;
    Bytes datagram;
    bool delivered;
    std::size_t DropCounts::*lanCount;     // the transport's count that grows
    std::size_t DropCounts::*readerCount;  // the reader's count that grows
  } cases[] = {
      {"a site host", "127.0.0.2", datagram("SCALE", good), true, kNone, kNone},
      {"the name in another case", "127.0.0.2", datagram("scale", good), true, kNone, kNone},
      {"a host not on the list", "127.0.0.3", datagram("SCALE", good), false, &DropCounts::unlistedHost, kNone},
      {"this host", "127.0.0.1", datagram("SCALE", good), false, &DropCounts::ownHost, kNone},
      {"another magic", "127.0.0.2", badMagic, false, &DropCounts::badHeader, kNone},
      {"another version", "127.0.0.2", badVersion, false, &DropCounts::badHeader, kNone},
      {"shorter than a header", "127.0.0.2", Bytes(good.begin(), good.end()), false, &DropCounts::badHeader, kNone},
      {"no slot name", "127.0.0.2", noSlot, false, &DropCounts::badHeader, kNone},
      {"an unterminated host name", "127.0.0.2", openHost, false, &DropCounts::unterminated, kNone},
      {"an unterminated slot name", "127.0.0.2", openSlot, false, &DropCounts::unterminated, kNone},
      {"a message of another size", "127.0.0.2", datagram("SCALE", Bytes(100, 1)), false, kNone,
       &DropCounts::wrongSize},
      {"a slot nobody reads here", "127.0.0.2", datagram("OTHER", good), false, kNone, kNone},
  };
  for (const Case& c : cases) {
    // Both sets of counts carry over from case to case, so each case is judged by its difference
    // from these snapshots.
    const DropCounts lanBefore = lanDropped();
    const DropCounts readerBefore = reader.dropped();
    ASSERT_TRUE(sendFrom(c.source, port, c.datagram)) << c.what;
    // An expected message ends the wait as it arrives; a rejected one costs the full 200 ms, which
    // also gives the transport time to count it before the counters are read.
    const auto got = readSoon(reader, c.delivered ? 2s : 200ms);
    EXPECT_EQ(got.has_value(), c.delivered) << c.what;
    if (got) {
      EXPECT_EQ(*got, good) << c.what;
    }
    const DropCounts lan = lanDropped();
    const DropCounts own = reader.dropped();
    for (auto field : {&DropCounts::unlistedHost, &DropCounts::ownHost, &DropCounts::badHeader,
                       &DropCounts::unterminated}) {
      // For the case from this host, ownHost must grow by 1 and the other three by 0, so a drop
      // counted under the wrong reason fails as well.
      EXPECT_EQ(lan.*field, lanBefore.*field + (field == c.lanCount ? 1 : 0)) << c.what;
    }
    for (auto field : {&DropCounts::tooLong, &DropCounts::wrongSize})
      EXPECT_EQ(own.*field, readerBefore.*field + (field == c.readerCount ? 1 : 0)) << c.what;
  }
  // The unlisted sender is told once, for a log.
  EXPECT_EQ(takeUnlistedSenders(), std::vector<std::string>{"127.0.0.3"});
  ASSERT_TRUE(sendFrom("127.0.0.3", port, datagram("SCALE", good)));
  EXPECT_FALSE(readSoon(reader, 200ms));
  EXPECT_TRUE(takeUnlistedSenders().empty());
}

TEST_F(LanTransportTest, OffUnlessAPortIsGiven) {
  EXPECT_FALSE(startLanTransport({}).on);
  EXPECT_FALSE(lanTransportOn());
  // Off, a broadcast name with no reader here cannot be opened, as before.
  std::error_code ec;
  MailslotWriter::open(R"(\\*\mailslot\NOBODY)", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(startLanTransport(siteOf(freePort(), "no-such-host.invalid")).ec, std::errc::address_not_available);
  LanSettings badGroup = siteOf(freePort(), "127.0.0.1");
  badGroup.group = "not-an-address";
  EXPECT_EQ(startLanTransport(badGroup).ec, std::errc::invalid_argument);
  EXPECT_FALSE(lanTransportOn());
}

// Two hosts: this process at 127.0.0.1 and a child at 127.0.0.2, each with a
// runtime folder of its own, so that only the LAN joins them. A broadcast
// goes out to the site's broadcast address of the loopback network.
TEST_F(LanTransportTest, BroadcastsCrossBetweenTwoHostsAndLocalNamesStayHome) {
  const std::uint16_t port = freePort();
  const fs::path otherRuntime = base_ / "other-rt";
  const Bytes ping = record(1), pong = record(2), local = record(3);
  ipctest::Signal ready;
  // The child is forked before this process starts its transport, so it inherits no running
  // transport and starts one of its own. Its return values 2 to 6 name the step that failed when
  // waitExit() reports them.
  pid_t other = forkChild([&] {
    ::setenv("HALVIK_RUNTIME_DIR", otherRuntime.c_str(), 1);
    if (!startLanTransport(siteOf(port, "127.0.0.2")).on) return 2;
    std::error_code ec;
    MailslotReader reader = MailslotReader::create("STN", {.exactSize = kRecordSize}, ec);
    if (ec) return 3;
    ready.post();
    // The first message here is the broadcast: the local write stayed on its host.
    if (readSoon(reader, 5s) != ping) return 4;
    MailslotWriter writer = MailslotWriter::open(R"(\\*\mailslot\STN)", ec);
    if (ec) return 5;
    const WriteResult answered = writer.write(pong);
    // One broadcast datagram serves the whole site, hence lanSent 1; delivered 1 is the child's
    // own reader.
    if (answered.lanSent != 1 || answered.delivered != 1 || !answered.ok()) return 6;
    return 0;
  });
  // The broadcast must not leave before the child's reader exists, or the child would miss it and
  // end with 4.
  ASSERT_EQ(ready.wait(), 'y');
  ASSERT_TRUE(startLanTransport(siteOf(port, "127.0.0.1")).on);
  std::error_code ec;
  MailslotReader reader = MailslotReader::create("STN", {.exactSize = kRecordSize}, ec);
  ASSERT_FALSE(ec) << ec.message();

  MailslotWriter home = MailslotWriter::open(R"(\\.\mailslot\STN)", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(home.write(local).lanSent, 0u);
  EXPECT_EQ(readSoon(reader), local);

  MailslotWriter site = MailslotWriter::open(R"(\\*\mailslot\STN)", ec);
  ASSERT_FALSE(ec);
  const WriteResult sent = site.write(ping);
  EXPECT_EQ(sent.lanSent, 1u);
  EXPECT_EQ(sent.delivered, 1u);  // this host's reader, locally
  // The child's answer comes by the LAN; this host's own broadcast came back
  // on the LAN too and was skipped, so each message is read once. Messages
  // of two hosts keep no order between them: a busy reader may find the
  // answer waiting beside its own broadcast.
  std::vector<Bytes> got;
  while (got.size() < 2) {
    auto message = readSoon(reader, 5s);
    if (!message) break;
    got.push_back(std::move(*message));
  }
  // Sorting removes the arrival order from the comparison: ping begins with 1 and pong with 2, so
  // ping comes first.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<Bytes>{ping, pong}));
  EXPECT_FALSE(readSoon(reader, 200ms));
  EXPECT_EQ(waitExit(other), 0);
  EXPECT_GE(lanDropped().ownHost, 1u);
  EXPECT_EQ(lanDropped().unlistedHost, 0u);
}

TEST_F(LanTransportTest, ABroadcastWithNoReaderHereStillGoesToTheSite) {
  const std::uint16_t port = freePort();
  LanSettings multicast = siteOf(port, "127.0.0.1");
  multicast.group = "239.255.77.1";
  ASSERT_TRUE(startLanTransport(multicast).on);
  std::error_code ec;
  MailslotWriter writer = MailslotWriter::open(R"(\\*\mailslot\FAR)", ec);
  ASSERT_FALSE(ec) << ec.message();
  const WriteResult result = writer.write(record(4));
  // Nobody here took it, yet ok() holds: one datagram went out and failed is 0.
  EXPECT_EQ(result.delivered, 0u);
  EXPECT_EQ(result.lanSent, 1u);
  EXPECT_TRUE(result.ok());
  // A message longer than a datagram carries fails, and says so.
  EXPECT_FALSE(writer.write(Bytes(kLanMaxMessage + 1)).ok());
}

}  // namespace
