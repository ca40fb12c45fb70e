// The mail update exchange: two sites keeping in step through the POP3 and
// SMTP sides of the test mail server, the outbox collector's choice of due
// rows, and the update message's text both ways.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/values/DateTime.h"
#include "platform/comm/BlockingSocket.h"
#include "platform/comm/TcpSocket.h"
#include "tools/mailsim/MailServer.h"
#include "update/MailExchange.h"
#include "update/tests/SiteQueueSupport.h"

namespace {

namespace fs = std::filesystem;
namespace dao = platform::dao;
using updtest::SiteQueueTest;

TEST(MailExchangeTextTest, ChangeTextsTravelWhole) {
  for (const std::string& text : {std::string("0 TRK1 {DESC:\"one\r\n.\r\ntwo\"}"), std::string("tick ` and `0041"),
                                 std::string("tab\there \xE2\x82\xAC"), std::string("")}) {
    const std::string escaped = EscapeInstructionText(text);
    EXPECT_EQ(escaped.find_first_of("\r\n\t"), std::string::npos) << escaped;
    EXPECT_EQ(UnescapeInstructionText(SiteWireText(SiteWireBytes(escaped))), text) << escaped;
  }
  // Instruction lines: in blocks only, two blanks with the first not at the
  // start; a message may hold several blocks.
  std::vector<MailInstruction> read;
  ReadInstructions({"7 218 outside", mailx::kBegin, "12 218 0 TRK1 {ID:\"TRK1\"}", "13 -1 ", "onlyone blank",
                    " 14 218 first blank at the start", "x 218 not a number", mailx::kEnd, mailx::kBegin,
                    "15 213 0 TRK2", mailx::kEnd},
                   3, read);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].a, 12);
  EXPECT_EQ(read[0].text, "0 TRK1 {ID:\"TRK1\"}");
  EXPECT_EQ(read[1].b, -1);
  EXPECT_EQ(read[1].text, "");
  EXPECT_EQ(read[2].a, 15);
  EXPECT_EQ(read[2].message, 3);

  struct HostCase {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  for (const HostCase& c : {HostCase{"mail.test", true, "mail.test", 110}, HostCase{"mail.test:1995", true, "mail.test", 1995},
                            HostCase{"mail.test:0", false, "", 0}, HostCase{"mail.test:x", false, "", 0},
                            HostCase{"::1", true, "::1", 110}}) {
    std::string host;
    int port = 0;
    EXPECT_EQ(SplitMailHost(c.text, 110, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host + ":" + std::to_string(port), std::string(c.host) + ":" + std::to_string(c.port));
    }
  }
}

class OutboxTest : public SiteQueueTest {};

TEST_F(OutboxTest, DueRowsMarkingAndDeleting) {
  Run({"N"});
  Empty("SLSND");
  const double now = CDateTime(2026, 5, 4, 12, 0, 0).GetValue();
  const double minute = 1.0 / 1440;
  struct Row {
    int event;
    bool sent;
    double sentAt;
    bool due;
  };
  const Row rows[] = {{1, false, 0, true}, {2, true, now - 59 * minute, false}, {3, true, now - 61 * minute, true}};
  for (const Row& r : rows) QueueChange(r.event, "e" + std::to_string(r.event), 0);
  Exec([&](dao::Database& db) {
    auto rs = db.openRecordset("SELECT * FROM [SLSND] ORDER BY [ID]", dao::RecordsetType::Dynaset);
    for (const Row& r : rows) {
      rs->edit();
      rs->setValue("SENT", dao::Value(r.sent));
      rs->setValue("TIMESNT", dao::Value(r.sentAt));
      rs->update();
      rs->moveNext();
    }
  });
  CSysLogSender outbox(Db());
  outbox.SelectUnsent(now);
  std::vector<int> events;
  for (const OutboxEntry& e : outbox.Entries()) events.push_back(e.b);
  EXPECT_EQ(events, (std::vector<int>{1, 3}));

  // Acknowledgements mark nothing; the changes are marked at the time given.
  const std::vector<std::string> ids = Column("SELECT [ID] FROM [SLSND] ORDER BY [ID]");
  CSysLogSender acks(Db());
  acks.Add(std::stoi(ids[0]), CSysLogSender::kAcknowledgement, "");
  acks.MarkSent(now);
  EXPECT_EQ(Column("SELECT [SENT] FROM [SLSND] ORDER BY [ID]"), (std::vector<std::string>{"0", "-1", "-1"}));
  outbox.MarkSent(now);
  outbox.Clear();
  outbox.SelectUnsent(now + 0.5 * minute);
  EXPECT_TRUE(outbox.Entries().empty());
  outbox.SelectUnsent(now + 61 * minute);
  EXPECT_EQ(outbox.Entries().size(), 3u);

  // A sent row acknowledged goes; a row that is not there is no error.
  outbox.DeleteRow(std::stoi(ids[1]));
  outbox.DeleteRow(999999);
  EXPECT_EQ(Column("SELECT [EVENT] FROM [SLSND] ORDER BY [ID]"), (std::vector<std::string>{"1", "3"}));
}

// Site A reads its mailbox with APOP on a plain line; site B with USER/PASS
// after STLS, and sends over STARTTLS (SMTPTLS 1 with its own trusted roots).
class MailExchangeTest : public SiteQueueTest {
 protected:
  void SetUp() override {
    SiteQueueTest::SetUp();
    CUpdSocket::SetReplyTimeout(5000);
    boxA = folder->root / "boxA";
    boxB = folder->root / "boxB";
    fs::create_directories(boxA);
    fs::create_directories(boxB);
    const auto certs = platform::comm::makeTestCertificates("127.0.0.1");
    caFile = (folder->root / "ca.pem").string();
    std::ofstream(caFile) << certs.caPem;
    auto options = [&](const fs::path& box, bool pop3, bool tls) {
      mailsim::Options o;
      o.mailboxFolder = box.string();
      o.pop3 = pop3;
      o.user = "box";
      o.password = "pw";
      o.offerApop = pop3 && !tls;
      o.offerStartTls = tls;
      o.tls = {certs.certificatePem, certs.keyPem};
      return o;
    };
    popA = std::make_unique<mailsim::MailServer>(options(boxA, true, false));
    popB = std::make_unique<mailsim::MailServer>(options(boxB, true, true));
    toA = std::make_unique<mailsim::MailServer>(options(boxA, false, true));
    toB = std::make_unique<mailsim::MailServer>(options(boxB, false, false));
    for (auto* server : {popA.get(), popB.get(), toA.get(), toB.get()}) ASSERT_EQ(server->start(), 0);
    siteB = std::make_unique<stationtest::StationFolder>("update-mailB", "tests", 1);
    std::swap(folder, siteB);
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset("CFG", dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("SMTPTLS", dao::Value(1));
      rs->setValue("SMTPCA", dao::Value(caFile));
      rs->update();
    });
    std::swap(folder, siteB);
  }
  void TearDown() override {
    main.reset();
    for (auto* server : {popA.get(), popB.get(), toA.get(), toB.get()}) server->stop();
    SiteQueueTest::TearDown();
    siteB.reset();
  }
  static std::string Port(const std::unique_ptr<mailsim::MailServer>& s) { return std::to_string(s->port()); }
  // Opens site A's or B's window with its R item (the cycle not yet run).
  void Open(char site, char mode) {
    main.reset();
    if ((site == 'B') != onB) {
      std::swap(folder, siteB);
      onB = !onB;
    }
    const bool a = site == 'A';
    const std::string pop = "127.0.0.1:" + Port(a ? popA : popB), smtp = "127.0.0.1:" + Port(a ? toB : toA);
    const std::string from = a ? "a@site.test" : "b@site.test", to = a ? "b@site.test" : "a@site.test";
    Run({"R:" + pop + ",box,pw,1," + std::string(1, mode) + "," + smtp + "," + from + "," + to});
    ASSERT_NE(main->MailExchange(), nullptr) << LogText();
  }
  // One exchange cycle of the open window: the mailbox read, the message sent.
  void Cycle() {
    const int before = main->MailExchange()->Cycles();
    loop->advance(200);
    for (int i = 0; i < 20; ++i) loop->pumpMessages();
    EXPECT_EQ(main->MailExchange()->Cycles(), before + 1);
  }
  void Exchange(char site, char mode) {
    Open(site, mode);
    Cycle();
  }
  static std::vector<std::string> Box(const fs::path& box) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(box)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string VehicleDesc(const std::string& id) {
    const auto values = Column("SELECT [DESC] FROM [VEH] WHERE [ID] = '" + id + "'");
    return values.empty() ? "<none>" : values[0];
  }

  fs::path boxA, boxB;
  std::string caFile;
  std::unique_ptr<mailsim::MailServer> popA, popB, toA, toB;
  std::unique_ptr<stationtest::StationFolder> siteB;
  bool onB = false;
};

TEST_F(MailExchangeTest, ChangesAndAcknowledgementsTravelBothWaysAndApplyOnce) {
  const std::string descA = "one\r\n.\r\ntwo `x`";
  Open('A', 'L');
  Empty("SLSND");
  QueueChange(218, "0 TRKA {ID:\"TRKA\"} {DESC:\"" + descA + "\"}", 0);
  Cycle();
  ASSERT_EQ(Box(boxB).size(), 1u) << LogText();
  EXPECT_EQ(Column("SELECT [SENT] FROM [SLSND]"), (std::vector<std::string>{"-1"}));
  EXPECT_EQ(LogText().find("PASS pw"), std::string::npos);

  // B applies A's change and ignores a message that only claims the subject.
  std::ofstream(boxB / "9000.eml", std::ios::binary)
      << "From: mallory@elsewhere.test\r\nTo: b@site.test\r\n" << mailx::kSubject << "\r\n\r\n"
      << mailx::kBegin << "\r\n5 218 0 EVIL {ID:\"EVIL\"}\r\n" << mailx::kEnd << "\r\n";
  Open('B', 'L');
  Empty("SLSND");
  QueueChange(218, "0 TRKB {ID:\"TRKB\"} {DESC:\"from b\"}", 0);
  Cycle();
  EXPECT_EQ(VehicleDesc("TRKA"), descA) << LogText();
  EXPECT_EQ(VehicleDesc("EVIL"), "<none>");
  EXPECT_NE(LogText().find("it is not from [a@site.test]"), std::string::npos);
  EXPECT_NE(LogText().find("Line secured (TLS)"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("\nPASS"), std::string::npos);
  EXPECT_EQ(LogText().find("PASS pw"), std::string::npos);
  EXPECT_EQ(Count("SELECT * FROM [RCVLOG]"), 1);
  ASSERT_EQ(Box(boxA).size(), 1u);

  // A: its row acknowledged and gone, B's change applied.
  Exchange('A', 'L');
  EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 0) << LogText();
  EXPECT_EQ(VehicleDesc("TRKB"), "from b");

  // B reads A's first message again (mode L keeps it): acknowledged, not
  // applied a second time over what B changed since.
  Open('B', 'L');
  Exec([](dao::Database& db) {
    auto rs = db.openRecordset("SELECT * FROM [VEH] WHERE [ID] = 'TRKA'", dao::RecordsetType::Dynaset);
    rs->edit();
    rs->setValue("DESC", dao::Value("local"));
    rs->update();
  });
  Cycle();
  EXPECT_EQ(VehicleDesc("TRKA"), "local");
  EXPECT_NE(LogText().find("was applied before"), std::string::npos) << LogText();
  EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 0);

  // D deletes the update messages of A, A every message.
  EXPECT_EQ(Box(boxB).size(), 3u);
  Exchange('B', 'D');
  EXPECT_EQ(Box(boxB), (std::vector<std::string>{"9000.eml"})) << LogText();
  Exchange('B', 'A');
  EXPECT_TRUE(Box(boxB).empty()) << LogText();
}

// The mailbox's line follows SMTPTLS and SMTPPLAIN: the password never
// crosses a plain line unless allowed, TLS required means no login without
// it. A cycle whose server cannot be reached goes on, and the next one tries
// again.
TEST_F(MailExchangeTest, TheMailboxLoginFollowsTheLineSecurity) {
  struct Case {
    int tls;
    bool plain;
    bool offerStls;
    const char* sent;     // a line the client sent
    const char* notSent;  // a line it must not have sent
  };
  const Case cases[] = {
      {1, true, false, "CAPA\r\n", "USER box\r\n"},      // TLS required, not offered
      {0, false, false, "CAPA\r\n", "PASS pw\r\n"},      // plain line, plain not allowed
      {0, true, false, "PASS pw\r\n", "STLS\r\n"},       // allowed on a plain line
      {2, false, true, "QUIT\r\n", "STLS\r\n"},          // never TLS: no login either
  };
  for (const Case& c : cases) {
    mailsim::Options o;
    o.pop3 = true;
    o.mailboxFolder = boxA.string();
    o.user = "box";
    o.password = "pw";
    o.offerStartTls = c.offerStls;
    mailsim::MailServer pop(o);
    ASSERT_EQ(pop.start(), 0);
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset("CFG", dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("SMTPTLS", dao::Value(c.tls));
      rs->setValue("SMTPPLAIN", dao::Value(c.plain));
      rs->update();
    });
    Run({"R:127.0.0.1:" + std::to_string(pop.port()) + ",box,pw,1,L,127.0.0.1:" + Port(toB) +
         ",a@site.test,b@site.test"});
    Cycle();
    ASSERT_TRUE(pop.waitSessions(1));
    const auto lines = pop.clientLines();
    auto sent = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(sent(c.sent)) << c.tls << c.plain << "\n" << pop.transcript();
    EXPECT_FALSE(sent(c.notSent)) << c.tls << c.plain << "\n" << pop.transcript();
    EXPECT_EQ(LogText().find("PASS pw"), std::string::npos);
  }

  // No server at the POP3 port: the message still goes, and again a cycle later.
  std::uint16_t closed = 0;
  {
    platform::comm::TcpListener probe;
    probe.listen("127.0.0.1", 0);
    closed = probe.port();
  }
  const std::size_t before = Box(boxB).size();
  Run({"R:127.0.0.1:" + std::to_string(closed) + ",box,pw,1,L,127.0.0.1:" + Port(toB) + ",a@site.test,b@site.test"});
  Cycle();
  EXPECT_NE(LogText().find("Connect failed: "), std::string::npos) << LogText();
  EXPECT_EQ(Box(boxB).size(), before + 1);
  loop->advance(60000);
  for (int i = 0; i < 20; ++i) loop->pumpMessages();
  EXPECT_EQ(main->MailExchange()->Cycles(), 2);
  EXPECT_EQ(Box(boxB).size(), before + 2);
}

}  // namespace
