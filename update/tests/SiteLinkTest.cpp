// The site line over loopback TCP: a window's send run against a scripted
// site server, the window's site server against a scripted sender, and the
// bytes one window sent replayed into another site's window.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <deque>
#include <thread>

#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "platform/comm/LoopSocket.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Clock.h"
#include "update/tests/SiteQueueSupport.h"

namespace {

namespace comm = platform::comm;
namespace dao = platform::dao;

// Splits bytes into lines at CR LF, dropping the empty ones.
struct LineSplitter {
  std::string partial;
  std::vector<std::string> Feed(const char* data, long n) {
    std::vector<std::string> lines;
    for (long i = 0; i < n; ++i) {
      if (data[i] == '\r' || data[i] == '\n') {
        if (!partial.empty()) lines.push_back(partial);
        partial.clear();
      } else {
        partial += data[i];
      }
    }
    return lines;
  }
};

// A site server that answers each row by its script: "OK", "FAIL", or
// "close" (the line is cut when that row arrives). Rows past the script
// get "OK". It keeps every byte and line it got.
class ScriptedSite : public comm::ListenerEvents, public comm::SocketEvents {
 public:
  ScriptedSite(std::uint16_t port, std::deque<std::string> script) : script(std::move(script)), listener(this) {
    EXPECT_EQ(listener.listen("127.0.0.1", port), 0);
  }
  void onAccept(std::unique_ptr<comm::LoopSocket> c) override {
    c->setEvents(this);
    conn = std::move(c);
    ++accepted;
  }
  void onConnect(int) override {}
  void onSend(int) override {}
  void onClose(int) override {}
  void onReceive(int) override {
    char buffer[4096];
    for (long n; conn && conn->isOpen() && (n = conn->receive(buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      for (const std::string& line : splitter.Feed(buffer, n)) {
        lines.push_back(line);
        if (line[0] == '_') {
          expectFields = true;
        } else if (expectFields) {
          expectFields = false;
        } else {
          if (onRow) onRow();
          std::string reply = script.empty() ? "OK" : script.front();
          if (!script.empty()) script.pop_front();
          if (reply == "close") {
            conn->close();
            return;
          }
          conn->send(reply.c_str(), reply.size() + 1);
        }
      }
    }
  }
  std::deque<std::string> script;
  std::function<void()> onRow;
  comm::LoopListener listener;
  std::unique_ptr<comm::LoopSocket> conn;
  LineSplitter splitter;
  bool expectFields = false;
  int accepted = 0;
  std::string bytes;
  std::vector<std::string> lines;
};

// A sending site: writes bytes and collects the NUL-ended replies.
class ScriptedSender : public comm::SocketEvents {
 public:
  explicit ScriptedSender(std::uint16_t port) : socket(this) { EXPECT_EQ(socket.connect("127.0.0.1", port), 0); }
  void onConnect(int error) override { connectError = error; }
  void onSend(int) override {}
  void onReceive(int) override {
    char buffer[256];
    for (long n; (n = socket.receive(buffer, sizeof buffer)) > 0;)
      for (long i = 0; i < n; ++i) {
        if (buffer[i] == '\0') {
          replies.push_back(partial);
          partial.clear();
        } else {
          partial += buffer[i];
        }
      }
  }
  void onClose(int) override { closed = true; }
  comm::LoopSocket socket;
  int connectError = -1;
  bool closed = false;
  std::string partial;
  std::vector<std::string> replies;
};

std::uint16_t FreePort() {
  comm::TcpListener probe;
  probe.listen("127.0.0.1", 0);
  return probe.port();
}

class SiteLinkTest : public updtest::SiteQueueTest {
 protected:
  // An empty transaction record of `table`.
  std::unique_ptr<CTblData> Tran(const char* table) {
    auto tran = std::make_unique<CTblData>(&Db(), table);
    tran->Init(30);
    tran->ClearAll(1);
    return tran;
  }
  // Sets up a sender to site 2 of `port` with both queues filled.
  void SetUpSender(std::uint16_t port) {
    Run({"W:*127.0.0.1:" + std::to_string(port) + ",,1,2"});
    for (const char* table : {"TRANSND", "SLSND", "TRAN1", "TRAN3"}) Empty(table);
    AddTransaction("TRAN1", 101, "S1", "one, \"two\"\r\nthree \xE2\x82\xAC");
    AddTransaction("TRAN3", 102, "S1", "posted");
    AddTransaction("TRAN1", 103, "S1", "for site 3");
    Queue(101, 2 | 16);  // sites 2 and 5
    Queue(102, 2);
    Queue(103, 4);       // site 3 only: neither sent nor changed
    Queue(104, 2);       // in no transaction table: dropped unsent
    QueueChange(218, "0 TRK7 {ID:\"TRK7\"} {DESC:\"a \"\"truck\"\"\"}", 2);
    QueueChange(218, "0 TRK8 {ID:\"TRK8\"}", 2);
  }
};

TEST_F(SiteLinkTest, SendRunChangesOnlyTheRowsTheOtherSiteAcknowledged) {
  const std::uint16_t port = FreePort();
  SetUpSender(port);
  ScriptedSite site(port, {"OK", "FAIL", "OK", "OK"});
  SendRun();
  ASSERT_FALSE(site.lines.empty()) << LogText();
  EXPECT_EQ(site.lines.front(), "_T01");
  EXPECT_EQ(site.lines[1].substr(0, 10), "\"TRANNUM\",") << site.lines[1];
  // Two transaction rows, "_E", then the change stream with its two rows.
  const std::vector<std::string> tail(site.lines.end() - 5, site.lines.end());
  EXPECT_EQ(site.lines[4], "_E");
  EXPECT_EQ(tail[0], "_S01");
  EXPECT_EQ(tail[4], "_E");
  EXPECT_EQ(site.lines.size(), 10u);
  // The text as one quoted value: the quote doubled, CR LF and the euro
  // escaped by their code points.
  EXPECT_NE(site.bytes.find("\"one, \"\"two\"\"`000D`000Athree `20AC\""), std::string::npos) << site.bytes;
  // 101 keeps site 5's bit, 102 (FAIL) and 103 (site 3) stay, 104 is gone.
  EXPECT_EQ(TranQueue(), "101:16 102:2 103:4 ");
  EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 0);
  EXPECT_NE(LogText().find("Bad result sending 102"), std::string::npos) << LogText();
}

TEST_F(SiteLinkTest, ABrokenLineOrALateReplyKeepsTheRowsAndEndsTheRun) {
  const std::uint16_t port = FreePort();
  {
    SetUpSender(port);
    ScriptedSite site(port, {"OK", "close"});
    SendRun();
    // 102 was in flight when the line went; the run ended there.
    EXPECT_EQ(TranQueue(), "101:16 102:2 103:4 104:2 ");
    EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 2);
  }
  {
    // A reply that is no reply: the row is kept and nothing more is sent on
    // that line, so a late answer cannot count for the next row.
    SetUpSender(port);
    ScriptedSite site(port, {"ok"});
    SendRun();
    EXPECT_NE(LogText().find("Timeout sending 101"), std::string::npos) << LogText();
    EXPECT_EQ(TranQueue(), "101:18 102:2 103:4 104:2 ");
    EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 2);
    EXPECT_EQ(site.lines.size(), 3u);
  }
  {
    // A reply longer than any reply ends the line the same way.
    SetUpSender(port);
    ScriptedSite site(port, {std::string(100, 'K')});
    SendRun();
    EXPECT_NE(LogText().find("Reply too long"), std::string::npos) << LogText();
    EXPECT_EQ(TranQueue(), "101:18 102:2 103:4 104:2 ");
  }
  // Nobody listening: the run ends, the queues as they were.
  SetUpSender(port);
  SendRun();
  EXPECT_EQ(TranQueue(), "101:18 102:2 103:4 104:2 ");
  EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 2);
}

class SiteServerTest : public SiteLinkTest {
 protected:
  void StartServer(const std::string& peers = "") {
    port = FreePort();
    Run({"G:" + std::to_string(port) + (peers.empty() ? "" : "," + peers)});
    ASSERT_NE(main->SiteServer(), nullptr) << LogText();
  }
  // Sends the bytes and waits for `replies` replies (or the close).
  std::vector<std::string> Exchange(ScriptedSender& sender, const std::string& bytes, std::size_t replies) {
    sender.socket.send(bytes);
    PumpUntil([&] { return sender.replies.size() >= replies || sender.closed; });
    return sender.replies;
  }
  std::string TranLine(double number, int multiple, const std::string& station) {
    auto tran = Tran("TRAN1");
    tran->SetDbl("TRANNUM", number);
    tran->SetLong("MULTIPLE", multiple);
    tran->SetStr("STATION", station);
    std::string line;
    tran->AppendFieldValues(line);
    return line + "\r\n";
  }
  std::string TranFields() {
    std::string line;
    Tran("TRAN1")->AppendFieldNames(line);
    return line + "\r\n";
  }
  std::uint16_t port = 0;
};

TEST_F(SiteServerTest, StoresEachTransactionOnceAndRefusesWhatItMustNot) {
  StartServer();
  ScriptedSender sender(port);
  const std::string fields = TranFields();
  struct Case {
    std::string row;
    const char* reply;
  };
  const Case cases[] = {
      {TranLine(501, 0, "S2"), "OK"},
      {TranLine(501, 0, "S2"), "OK"},    // sent again: received already, no second row
      {TranLine(501, 0, "S9"), "FAIL"},  // the key of another transaction
      {TranLine(501, 1, "S2"), "OK"},    // the next record of a multi-record transaction
  };
  std::string bytes = "_T02\r\n" + fields + "\r\n";
  for (const Case& c : cases) bytes += c.row + "\r\n";
  // A key that is not a number whole, under a field list of its own.
  bytes += "_E\r\n_T02\r\n\"TRANNUM\",\"MULTIPLE\"\r\n1 Or 1=1,0\r\n_E\r\n";
  const std::size_t expected = std::size(cases) + 1;
  const auto replies = Exchange(sender, bytes, expected);
  ASSERT_EQ(replies.size(), expected) << LogText();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(replies[i], cases[i].reply) << i;
  EXPECT_EQ(replies.back(), "FAIL");
  EXPECT_EQ(Count("SELECT * FROM [TRAN1] WHERE [TRANNUM] = 501"), 2);
  EXPECT_EQ(Count("SELECT * FROM [TRAN1] WHERE [STATION] = 'S9'"), 0);

  // Changes: applied through the record change engine; a device row is not.
  const std::string changes =
      "_S02\r\n\"TIME\",\"EVENT\",\"DESC\",\"SNDTO\"\r\n\r\n"
      ",218,\"0 TRK9 {ID:\"\"TRK9\"\"} {DESC:\"\"quote \"\"\"\" and {brace}\"\"}\",2\r\n\r\n"
      ",218,\"65 1 {PROF:\"\"X\"\"}\",2\r\n\r\n_E\r\n";
  const auto all = Exchange(sender, changes, expected + 2);
  ASSERT_EQ(all.size(), expected + 2) << LogText();
  EXPECT_EQ(all[expected], "OK");
  EXPECT_EQ(all[expected + 1], "FAIL");
  EXPECT_EQ(Count("SELECT * FROM [VEH] WHERE [ID] = 'TRK9'"), 1);
  // A row outside any stream gets no reply; the connection stays.
  const auto after = Exchange(sender, "1,2,3\r\n", expected + 3);
  EXPECT_EQ(after.size(), expected + 2);
  EXPECT_FALSE(sender.closed);
}

TEST_F(SiteServerTest, AnOverlongLineOrAnUnlistedPeerLosesTheConnection) {
  StartServer();
  {
    ScriptedSender sender(port);
    sender.socket.send("_T02\r\n");
    const std::string chunk(16 * 1024, 'x');
    const std::uint32_t start = platform::sys::tickCount();
    for (std::size_t sent = 0; sent < 300 * 1024 && !sender.closed && platform::sys::tickCount() - start < 5000;) {
      if (sender.socket.queuedOutput() < chunk.size()) sent += sender.socket.send(chunk);
      loop->pumpMessages();
    }
    PumpUntil([&] { return sender.closed; });
    EXPECT_TRUE(sender.closed);
  }
  StartServer("10.9.9.9");
  ScriptedSender stranger(port);
  Exchange(stranger, "_T02\r\n" + TranFields() + TranLine(777, 0, "X") + "\r\n", 1);
  EXPECT_TRUE(stranger.closed);
  EXPECT_TRUE(stranger.replies.empty());
  EXPECT_EQ(Count("SELECT * FROM [TRAN1] WHERE [TRANNUM] = 777"), 0);
  EXPECT_NE(LogText().find("Server refused connection from: 127.0.0.1"), std::string::npos) << LogText();
}

TEST_F(SiteLinkTest, RequestsDuringARunGiveOneMoreRunAfterIt) {
  const std::uint16_t port = FreePort();
  SetUpSender(port);
  ScriptedSite site(port, {});
  int requests = 0;
  site.onRow = [&] {
    if (requests++ < 3) main->post(platform::win::WM_COMMAND, updcmd::SendToSites);
  };
  SendRun();
  PumpUntil([&] { return site.accepted >= 2 && !main->SiteSending(); });
  loop->pumpMessages();
  EXPECT_EQ(site.accepted, 2);
  // The second run finds only the rows for other sites.
  EXPECT_EQ(TranQueue(), "101:16 103:4 ");
  EXPECT_EQ(std::count(site.lines.begin(), site.lines.end(), "_T01"), 2);
}

TEST_F(SiteLinkTest, ACloseDuringARunWaitsForItsEnd) {
  const std::uint16_t port = FreePort();
  SetUpSender(port);
  ScriptedSite site(port, {});
  bool asked = false;
  site.onRow = [&] {
    if (!asked) main->post(platform::win::WM_CLOSE);
    asked = true;
  };
  SendRun();
  PumpUntil([&] { return !main->alive(); });
  EXPECT_FALSE(main->alive());
  // Every row was answered and acknowledged before the database closed.
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANSND] ORDER BY [TRANNUM]"), (std::vector<std::string>{"101", "103"}));
  EXPECT_TRUE(Column("SELECT [EVENT] FROM [SLSND]").empty());
}

// What one site's send run wrote, replayed into another site's server:
// the transaction and the change arrive there.
TEST_F(SiteLinkTest, ATransactionAndAChangeTravelToTheOtherSite) {
  std::string wire;
  {
    const std::uint16_t port = FreePort();
    SetUpSender(port);
    ScriptedSite site(port, {});
    SendRun();
    wire = site.bytes;
    EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 0);
  }
  main.reset();
  folder = std::make_unique<stationtest::StationFolder>("update-site2", "tests", 1);
  stationtest::StationFolder::WriteDefaultConfig();
  const std::uint16_t port = FreePort();
  Run({"G:" + std::to_string(port)});
  ScriptedSender sender(port);
  sender.socket.send(wire);
  PumpUntil([&] { return sender.replies.size() >= 4; });
  ASSERT_EQ(sender.replies, (std::vector<std::string>{"OK", "OK", "OK", "OK"})) << LogText();
  CTblData tran(&Db(), "TRAN3");
  tran.Init(30);
  ASSERT_TRUE(tran.Load("[TRANNUM] = 101", "TRAN1"));
  EXPECT_EQ(tran.GetStr("TRL2DESC"), "one, \"two\"\r\nthree \xE2\x82\xAC");
  EXPECT_TRUE(tran.Load("[TRANNUM] = 102", "TRAN1"));  // posted at the sender, new here
  EXPECT_EQ(Count("SELECT * FROM [VEH] WHERE [ID] = 'TRK7' Or [ID] = 'TRK8'"), 2);
}

}  // namespace
