/*
 * Runs the mailslot reader and writer against real Unix datagram sockets below a per-test runtime
 * folder. Messages mostly go out through writeTo, which opens a writer for a single write, and
 * come back through MailslotReader::read, which gives nothing when the queue is empty. A reader
 * must exist before a writer opens its name, because opening a name without readers is an error.
 * Forked children act as other senders and readers and report through their exit status, and a
 * Signal holds the parent back until a child's reader is bound.
 */
#include "platform/ipc/Mailslot.h"

#include "IpcTestSupport.h"

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace fs = std::filesystem;
using namespace platform::ipc;
using ipctest::forkChild;
using ipctest::readable;
using ipctest::waitExit;

namespace {

// Also the exactSize of several readers, so that whatever record() builds passes their size check;
// the size test uses its neighbours 151 and 153.
constexpr std::size_t kRecordSize = 152;

// Byte i is seed + 7 * i modulo 256, so record(3) starts 3, 10, 17. The pattern repeats only after
// 256 bytes, which means shifted or swapped bytes within a record show up in a comparison.
Bytes record(std::uint8_t seed) {
  Bytes r(kRecordSize);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + i * 7);
  r[10] = 0;  // records are binary: a zero inside must not cut them
  return r;
}

// Uses EXPECT because ASSERT macros need a function returning void. After a failure the reader is
// still returned, so tests that depend on it assert isOpen() themselves.
MailslotReader makeReader(std::string_view name, ReaderOptions options = {}) {
  std::error_code ec;
  MailslotReader reader = MailslotReader::create(name, options, ec);
  EXPECT_FALSE(ec) << name << ": " << ec.message();
  return reader;
}

// A failed open comes back as an empty WriteResult without its error code; tests that need the
// code call MailslotWriter::open directly.
WriteResult writeTo(std::string_view name, const Bytes& message) {
  std::error_code ec;
  MailslotWriter writer = MailslotWriter::open(name, ec);
  if (ec) return {};
  return writer.write(message);
}

// A folder that cannot be opened counts as 0: with an error code the iterator's constructor yields
// the end iterator instead of throwing.
std::size_t filesIn(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

class MailslotTest : public ipctest::RuntimeFolderTest {
 protected:
  // Takes the name in lower case, since that is how the folder is spelled on disk: a reader of
  // "STALE" lives in "stale".
  fs::path slotFolder(const char* lowerName) const { return runtime() / "mailslot" / lowerName; }
};

// The word mailslot matches in either case while the name keeps its own. A bare name counts as
// local, and a further backslash belongs to the name. Another host, an empty name or a different
// prefix is refused.
TEST(SlotNames, FormsAreParsedAndOthersRefused) {
  struct Case {
    const char* text;
    bool valid;
    const char* name;
    bool broadcast;
  } cases[] = {
      {R"(\\.\mailslot\SCALE1)", true, "SCALE1", false},
      {R"(\\*\mailslot\SCALE1)", true, "SCALE1", true},
      {R"(\\.\MailSlot\halvik)", true, "halvik", false},
      {"SCALE1", true, "SCALE1", false},
      {R"(\\.\mailslot\a\b)", true, R"(a\b)", false},
      {R"(\\server\mailslot\SCALE1)", false, "", false},
      {R"(\\.\mailslot\)", false, "", false},
      {R"(\\.\pipe\SCALE1)", false, "", false},
      {R"(\\.\mailslotX)", false, "", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    auto address = parseSlotName(c.text);
    ASSERT_EQ(address.has_value(), c.valid) << c.text;
    // The assertion above has already confirmed that this form was meant to be refused, and there
    // is no address to compare.
    if (!address) continue;
    EXPECT_EQ(address->name, c.name) << c.text;
    EXPECT_EQ(address->broadcast, c.broadcast) << c.text;
  }
}

TEST_F(MailslotTest, RecordFromAnotherProcessArrivesByteForByte) {
  MailslotReader reader = makeReader(R"(\\.\mailslot\SCALE1)", {.exactSize = kRecordSize});
  ASSERT_TRUE(reader.isOpen());

  // Reading an empty slot must return at once rather than wait for a message; 50 ms leaves room
  // for a slow machine.
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.read());
  EXPECT_EQ(reader.info()->waiting, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));

  const Bytes sent = record(3);
  // The writer uses the broadcast form and lower case, so this also shows that both spellings lead
  // to the same slot. The result travels as an exit status because an EXPECT failing in the child
  // would not be recorded in the parent.
  pid_t writer = forkChild([&] { return writeTo(R"(\\*\mailslot\scale1)", sent).ok() ? 0 : 1; });
  ASSERT_EQ(waitExit(writer), 0);

  ASSERT_TRUE(readable(reader.fd()));
  auto info = reader.info();
  ASSERT_TRUE(info);
  // Asking for info must leave the message queued, as the read below still has to return it.
  EXPECT_EQ(info->waiting, 1u);
  EXPECT_EQ(info->nextSize, kRecordSize);
  EXPECT_EQ(reader.read(), sent);
  EXPECT_FALSE(reader.read());
}

TEST_F(MailslotTest, BroadcastReachesEveryReaderOfTheNameAndTheWriterOwn) {
  const Bytes sent = record(9);
  ipctest::Signal ready;
  // Each step has its own exit code, so a failing waitExit tells which one went wrong.
  pid_t other = forkChild([&] {
    std::error_code ec;
    MailslotReader reader = MailslotReader::create("STN", {}, ec);
    if (ec) return 2;
    // Posted only once the child's reader exists; otherwise the parent could write too early and
    // reach just its own reader.
    ready.post();
    if (!readable(reader.fd())) return 3;
    return reader.read() == sent ? 0 : 4;
  });
  ASSERT_EQ(ready.wait(), 'y');
  MailslotReader own = makeReader(R"(\\.\mailslot\stn)");

  WriteResult result = writeTo(R"(\\*\mailslot\STN)", sent);
  EXPECT_EQ(result.delivered, 2u);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(waitExit(other), 0);
  EXPECT_EQ(own.read(), sent);
}

TEST_F(MailslotTest, MessageFromAnotherUserIsDropped) {
  // Only a privileged process may switch to another user id.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  MailslotReader reader = makeReader("SCALE1", {.exactSize = kRecordSize});
  const Bytes foreign = record(1);

  // The runtime folder is closed to other users, so the child reaches the
  // socket first and then becomes "nobody" before it sends.
  pid_t child = forkChild([&] {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", reader.socketPath().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 2;
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    return ::send(fd, foreign.data(), foreign.size(), 0) == static_cast<ssize_t>(foreign.size()) ? 0 : 4;
  });
  // The child has sent before it exits, so the foreign message is queued ahead of the one written
  // next.
  ASSERT_EQ(waitExit(child), 0);

  const Bytes own = record(2);
  ASSERT_TRUE(writeTo("SCALE1", own).ok());
  ASSERT_TRUE(readable(reader.fd()));
  // Two messages were sent, but the foreign one must not be counted as waiting. Its send
  // succeeded, so it is the reader that drops it.
  EXPECT_EQ(reader.info()->waiting, 1u);
  EXPECT_EQ(reader.read(), own);
  EXPECT_EQ(reader.dropped().otherUser, 1u);
}

TEST_F(MailslotTest, DescriptorsAttachedByASenderAreClosed) {
  MailslotReader reader = makeReader("SCALE1");
  // The iterator's own descriptor is part of each count, so it cancels out when two counts are
  // compared.
  auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", reader.socketPath().c_str());
  const auto before = openDescriptors();

  const Bytes sent = record(4);
  iovec iov{const_cast<std::uint8_t*>(sent.data()), sent.size()};
  // CMSG_SPACE includes the padding after the data and sizes the buffer; cmsg_len below takes
  // CMSG_LEN, which leaves that padding out.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
  msghdr msg{};
  msg.msg_name = &addr;
  msg.msg_namelen = sizeof(addr);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int) * 2);
  int passed[2] = {0, fd};
  std::memcpy(CMSG_DATA(c), passed, sizeof(passed));
  // sendmsg returns the ordinary bytes only, so 152 is expected although two descriptors travel
  // along.
  ASSERT_EQ(::sendmsg(fd, &msg, 0), static_cast<ssize_t>(sent.size()));

  EXPECT_EQ(reader.read(), sent);
  // The message itself is kept, but passed descriptors left open by the read would raise this
  // count.
  EXPECT_EQ(openDescriptors(), before);
  ::close(fd);
}

TEST_F(MailslotTest, OverLongAndWrongSizedMessagesAreDropped) {
  MailslotReader exact = makeReader("SIZES", {.maxMessageSize = 200, .exactSize = kRecordSize});
  MailslotReader bounded = makeReader("SIZES", {.maxMessageSize = 200});
  const std::size_t sizes[] = {0, 151, 152, 153, 200, 201, 70000};
  for (std::size_t size : sizes) {
    Bytes message(size, static_cast<std::uint8_t>(size));
    // Both readers count as reached even for sizes they refuse: dropping happens on the reading
    // side and the writer is not told.
    ASSERT_EQ(writeTo("SIZES", message).delivered, 2u) << size;
  }

  // Stops at an empty result, not at an empty message: a message of 0 bytes is still a value and
  // is listed as size 0.
  auto sizesRead = [](MailslotReader& reader) {
    std::vector<std::size_t> got;
    while (auto m = reader.read()) got.push_back(m->size());
    return got;
  };
  EXPECT_EQ(sizesRead(exact), (std::vector<std::size_t>{152}));
  // The length limit comes before the exact size: 0, 151, 153 and 200 are the wrong sizes, while
  // 201 and 70000 count as too long only.
  EXPECT_EQ(exact.dropped().wrongSize, 4u);
  EXPECT_EQ(exact.dropped().tooLong, 2u);
  EXPECT_EQ(sizesRead(bounded), (std::vector<std::size_t>{0, 151, 152, 153, 200}));
  EXPECT_EQ(bounded.dropped().tooLong, 2u);
  EXPECT_EQ(bounded.dropped().wrongSize, 0u);
}

TEST_F(MailslotTest, StaleSocketOfAKilledReaderIsSkippedAndRemoved) {
  ipctest::Signal ready;
  auto startDoomedReader = [&](const char* name) {
    pid_t pid = forkChild([&] {
      std::error_code ec;
      MailslotReader reader = MailslotReader::create(name, {}, ec);
      // SIGKILL later ends the child inside pause, so the reader's destructor does not run and its
      // socket file stays behind.
      ready.post(ec ? 'n' : 'y');
      ::pause();
      return 0;
    });
    EXPECT_EQ(ready.wait(), 'y');
    ::kill(pid, SIGKILL);
    // Death by a signal is reported as 128 plus its number, here 137.
    EXPECT_EQ(waitExit(pid), 128 + SIGKILL);
  };

  startDoomedReader("STALE");
  ASSERT_EQ(filesIn(slotFolder("stale")), 1u);
  MailslotReader live = makeReader("STALE");
  WriteResult result = writeTo(R"(\\*\mailslot\STALE)", record(5));
  EXPECT_EQ(result.delivered, 1u);
  // A dead reader's socket counts neither as delivered nor as failed.
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(live.read(), record(5));
  // The one file left belongs to the live reader, which is still open.
  EXPECT_EQ(filesIn(slotFolder("stale")), 1u);

  // Only a dead reader: the write reaches nobody, and afterwards the name is gone.
  startDoomedReader("GONE");
  EXPECT_FALSE(writeTo("GONE", record(6)).ok());
  std::error_code ec;
  MailslotWriter::open("GONE", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(MailslotTest, NoReaderMeansTheSlotCannotBeOpened) {
  std::error_code ec;
  MailslotWriter writer = MailslotWriter::open(R"(\\*\mailslot\NOBODY)", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(writer.isOpen());

  MailslotReader reader = makeReader("CLOSING");
  reader.close();
  MailslotWriter::open("CLOSING", ec);
  // Closing the last reader gives the same error as a name that was never used.
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  // The broadcast form is for writers only; a reader cannot be created with it.
  MailslotReader::create(R"(\\*\mailslot\X)", {}, ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
}

TEST_F(MailslotTest, FullReaderMakesWritesFailWithoutWaiting) {
  MailslotReader reader = makeReader("BUSY");
  std::error_code ec;
  MailslotWriter writer = MailslotWriter::open("BUSY", ec);
  ASSERT_FALSE(ec);

  // The kernel holds a bounded queue per reader; once it is full a write
  // must come back at once, reporting the miss.
  std::size_t delivered = 0, failed = 0;
  auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 100000 && failed == 0; ++i) {
    // Message n carries seed n modulo 256, which lets the reading loop below rebuild each expected
    // record from its own counter.
    WriteResult r = writer.write(record(static_cast<std::uint8_t>(i)));
    delivered += r.delivered;
    failed += r.failed;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // With one reader and a loop that stops at the first miss, exactly 1 also proves that the queue
  // filled up before the loop's limit.
  EXPECT_EQ(failed, 1u);

  // Whatever was reported delivered can be read, in order.
  std::size_t read = 0;
  while (auto m = reader.read()) EXPECT_EQ(*m, record(static_cast<std::uint8_t>(read++)));
  EXPECT_EQ(read, delivered);
}

TEST_F(MailslotTest, HostileNamesStayInsideTheSlotFolder) {
  MailslotReader reader = makeReader("../../evil/x");
  ASSERT_TRUE(reader.isOpen());
  fs::path socket = reader.socketPath();
  // The socket must sit exactly one folder below "mailslot"; a slash surviving from the name would
  // add a level or climb out.
  EXPECT_EQ(socket.parent_path().parent_path(), runtime() / "mailslot");
  EXPECT_FALSE(fs::exists(base_ / "evil"));
  EXPECT_TRUE(writeTo("../../EVIL/X", record(1)).ok());

  std::error_code ec;
  MailslotReader::create(std::string(300, 'n'), {}, ec);
  // 300 characters exceed the 255 bytes common Linux file systems allow for a file name.
  EXPECT_EQ(ec, std::errc::filename_too_long);
}

}  // namespace

// A runtime folder deeper than a socket address holds (108 bytes) still
// carries records: the reader binds, and the writer sends, through a
// descriptor of the slot's folder.
TEST_F(MailslotTest, ADeepRuntimeFolderStillCarriesRecords) {
  // The two long parts alone make 120 characters, more than a socket address holds wherever base_
  // lies.
  const std::filesystem::path deep = base_ / std::string(60, 'd') / std::string(60, 'e') / "rt";
  std::filesystem::create_directories(deep);
  ::setenv("HALVIK_RUNTIME_DIR", deep.c_str(), 1);
  MailslotReader reader = makeReader(R"(\\.\mailslot\DEEPSLOT)", {.exactSize = kRecordSize});
  ASSERT_TRUE(reader.isOpen());
  // Guards the test itself: with a shorter path the ordinary way of binding would do and nothing
  // would be proved.
  ASSERT_GT(std::filesystem::directory_iterator(deep / "mailslot" / "deepslot")->path().string().size(), 108u);
  const Bytes sent = record(7);
  EXPECT_EQ(writeTo(R"(\\*\mailslot\DEEPSLOT)", sent).delivered, 1u);
  ASSERT_TRUE(readable(reader.fd()));
  EXPECT_EQ(reader.read(), sent);
}
