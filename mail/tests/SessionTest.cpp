/*
 * Runs the mail sender against a simulated server and compares the exact command lines the server
 * received, the result and the error box shown. Most cases are table rows: a row adjusts the
 * server's options before the start and the sender after it, and Check plays one complete session
 * for it. The remaining tests measure time-outs, provoke connection failures, and drive a session
 * directly to make an attachment vanish halfway. Server and sender are replaced at each Start,
 * while the certificates are shared by the whole suite.
 */
#include "mail/Codecs.h"
#include "mail/SmtpSession.h"
#include "mail/tests/MailFixture.h"
#include "platform/comm/BlockingSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using mailsim::Options;
using mailsim::Reply;
using mailtest::MailFixture;
using mailtest::TempFolder;
using Lines = std::vector<std::string>;

// The commands that follow a successful greeting with one recipient. Message content is not among
// the recorded lines, so QUIT comes straight after DATA, whether the message was taken or refused.
const Lines kSend = {"MAIL FROM:<scale@example.org>\r\n", "RCPT TO:<office@example.org>\r\n", "DATA\r\n", "QUIT\r\n"};

// The left side is taken by value and extended, so shared lists such as kSend stay unchanged. A
// bare braced list cannot be an operand, hence the explicit Lines{...} in the rows.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string b64(const std::string& s) { return mail::CBase64Codec::Encode(s) + "\r\n"; }

class Conversation : public MailFixture {
 protected:
  static void SetUpTestSuite() { certs_ = platform::comm::makeTestCertificates("127.0.0.1"); }

  // An empty server or client function leaves the defaults of Start in place. An empty box means
  // that no box may appear.
  struct Row {
    const char* name;
    std::function<void(Options&)> server;
    std::function<void(mail::MailSender&)> client;
    Lines lines;
    int result;
    std::string box;
  };

  // The server hook must run before Start, which hands the options over. The client hook must run
  // after it, because only then do the new sender and the server's port exist.
  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    Options options;
    options.tls = {certs_.certificatePem, certs_.keyPem};
    if (row.server) row.server(options);
    boxes_.clear();
    Start(options);
    // Replaces the 2000 ms set by Start, so rows with a silent server finish quickly.
    sender_->timeoutMs = 300;
    if (row.client) row.client(*sender_);
    EXPECT_EQ(sender_->SendEMail("Report", "body", ""), row.result);
    // The session has to end before the recorded lines are compared, or the closing QUIT could
    // still be on its way.
    EXPECT_TRUE(server_->waitSessions(1));
    EXPECT_EQ(server_->clientLines(), row.lines) << server_->transcript();
    if (row.box.empty()) {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, row.box);
      EXPECT_EQ(boxes_[0].caption, "HXSMTP");
      EXPECT_EQ(boxes_[0].style, mail::kBoxStop);
    }
    server_->stop();
  }

  // Passing this file makes the test authority a trusted root. Rows that leave the path out do not
  // know that authority.
  std::string CaFile() { return folder_.file("ca.pem", certs_.caPem); }

  static platform::comm::TestCertificates certs_;
  TempFolder folder_;
};
platform::comm::TestCertificates Conversation::certs_;

auto style(int auth) {
  return [auth](mail::MailSender& s) { s.SetStyle(1, 0, "iso-8859-1", auth); };
}
// As the rows show, mode 0 takes STARTTLS when it is offered, 1 insists on it, and 2 greets with
// HELO and ignores the offer. A plain value of 1 lets the LOGIN kinds send a password over an
// unencrypted line.
auto security(int mode, int plain, int auth, std::string ca = "") {
  return [=](mail::MailSender& s) {
    s.SetStyle(1, 0, "iso-8859-1", auth);
    s.SetSecurity(mode, plain, ca);
  };
}
// An event may carry a number to pick one occurrence: "RCPT#3" answers the third RCPT only.
// Captured by value, because the function runs after this call has returned.
auto script(std::string event, Reply reply) {
  return [=](Options& o) { o.script[event] = reply; };
}

// A connection failure appends an error number, a sending failure the server's last reply. After
// silence or a dropped line there is no reply, so the box ends with "Response:".
const std::string kConnectBox = "Couldn't connect to server!, Error:";
const std::string kSendBox = "Couldn't send message!\nResponse:";

TEST_F(Conversation, GreetingsAndAuthentication) {
  // Without authentication a refused EHLO falls back to HELO. With it the session ends instead,
  // since HELO announces no authentication methods. Failures while the line still works are
  // followed by QUIT, and the unknown kind is turned down before any greeting is sent.
  const Row rows[] = {
      {"EHLO even without authentication", nullptr, nullptr, Lines{"EHLO station1\r\n"} + kSend, 1, ""},
      {"HELO in the plain exchange", nullptr, security(2, 0, 0), Lines{"HELO station1\r\n"} + kSend, 1, ""},
      {"HELO after EHLO is refused", script("EHLO", {"502 5.5.1 Command not implemented\r\n"}), nullptr,
       Lines{"EHLO station1\r\n", "HELO station1\r\n"} + kSend, 1, ""},
      {"EHLO refused and authentication wanted", script("EHLO", {"502 5.5.1 Command not implemented\r\n"}), style(1),
       {"EHLO station1\r\n", "QUIT\r\n"}, 0, kConnectBox + "10043"},
      {"CRAM-MD5 on a plain line, as in the published example",
       [](Options& o) {
         // The answer is computed from user, password and challenge, so fixing all three makes the
         // expected line a constant.
         o.user = "tim";
         o.password = "tanstaaftanstaaf";
         o.challenge = "<1896.697170952@postoffice.reston.mci.net>";
       },
       [this](mail::MailSender& s) {
         // Called again because Start has already set other credentials, and these must match the
         // ones given to the server.
         s.SetConnection(0, "127.0.0.1", "tim", "tanstaaftanstaaf", server_->port(), "");
         s.SetStyle(1, 0, "iso-8859-1", 1);
       },
       Lines{"EHLO station1\r\n", "AUTH CRAM-MD5\r\n", "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n"} +
           kSend,
       1, ""},
      {"CRAM-MD5 with a wrong password", [](Options& o) { o.password = "other"; }, style(1),
       {"EHLO station1\r\n", "AUTH CRAM-MD5\r\n", "dXNlciAyODdhNmQ5ZjNkMWVhOTNkNWQzNjZjMThiNDRiYmQyMQ==\r\n", "QUIT\r\n"},
       0, kConnectBox + "10043"},
      {"LOGIN refused before the password crosses a plain line", nullptr, style(2),
       {"EHLO station1\r\n", "QUIT\r\n"}, 0, kConnectBox + "30005"},
      {"LOGIN on a plain line where allowed", nullptr, security(0, 1, 2),
       Lines{"EHLO station1\r\n", "AUTH LOGIN\r\n", b64("user"), b64("secret")} + kSend, 1, ""},
      {"LOGIN prompt that is not Username:", script("AUTH", {"334 " + mail::CBase64Codec::Encode("User:") + "\r\n"}),
       security(0, 1, 2), {"EHLO station1\r\n", "AUTH LOGIN\r\n", "QUIT\r\n"}, 0, kConnectBox + "10043"},
      {"LOGIN refused", [](Options& o) { o.password = "other"; }, security(0, 1, 2),
       {"EHLO station1\r\n", "AUTH LOGIN\r\n", b64("user"), b64("secret"), "QUIT\r\n"}, 0, kConnectBox + "10043"},
      {"LOGIN PLAIN where allowed", nullptr, security(0, 1, 3),
       Lines{"EHLO station1\r\n", "AUTH LOGIN PLAIN\r\n", "user\r\n", "secret\r\n"} + kSend, 1, ""},
      {"LOGIN PLAIN keeps the password when the prompt is wrong", script("AUTH-USER", {"334 Pass:\r\n"}),
       security(0, 1, 3), {"EHLO station1\r\n", "AUTH LOGIN PLAIN\r\n", "user\r\n", "QUIT\r\n"}, 0,
       kConnectBox + "10043"},
      {"an unknown authentication kind", nullptr, style(7), {"QUIT\r\n"}, 0, kConnectBox + "87"},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(Conversation, StartTls) {
  const std::string ca = CaFile();
  auto offer = [](Options& o) { o.offerStartTls = true; };
  // The client greets again after the handshake, since what the server announced on the plain line
  // no longer counts. The server records lines after decryption, so they can be compared as text.
  const Lines secured = {"EHLO station1\r\n", "STARTTLS\r\n", "EHLO station1\r\n"};
  // The row without a trusted authority fails inside the handshake, which leaves no usable line
  // for a QUIT. The absent but required row fails before any handshake and still says QUIT.
  const Row rows[] = {
      {"offered: taken, then LOGIN over it", offer, security(0, 0, 2, ca),
       secured + Lines{"AUTH LOGIN\r\n", b64("user"), b64("secret")} + kSend, 1, ""},
      {"required by the server", [](Options& o) { o.offerStartTls = o.requireTls = true; }, security(0, 0, 0, ca),
       secured + kSend, 1, ""},
      {"absent: plain line in mode 0", nullptr, security(0, 0, 0, ca), Lines{"EHLO station1\r\n"} + kSend, 1, ""},
      {"absent but required", nullptr, security(1, 0, 0, ca), {"EHLO station1\r\n", "QUIT\r\n"}, 0,
       kConnectBox + "30001"},
      {"not taken in the plain exchange", offer, security(2, 0, 0, ca), Lines{"HELO station1\r\n"} + kSend, 1, ""},
      {"certificate of an authority not trusted", offer, security(0, 0, 2), {"EHLO station1\r\n", "STARTTLS\r\n"}, 0,
       kConnectBox + "30003"},
      {"plaintext after the 220 is dropped",
       [](Options& o) {
         // The second line of this reply arrives unencrypted together with the 220. If it were
         // kept, it would be read as the start of the answer to the second EHLO.
         o.offerStartTls = true;
         o.script["STARTTLS#1"] = {"220 Go ahead\r\n250-AUTH PLAIN\r\n"};
       },
       security(0, 0, 0, ca), secured + kSend, 1, ""},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(Conversation, RepliesRefusalsAndSilence) {
  // The first line has 4 + 71680 + 2 = 71686 bytes, beyond the limit of 65536, although the reply
  // is otherwise well formed.
  const std::string big = "220-" + std::string(70 * 1024, 'x') + "\r\n220 ready\r\n";
  const Lines ehlo = {"EHLO station1\r\n"};
  // With two Cc addresses the To address is RCPT 1, c1 is 2 and c2 is 3. Refusing the third
  // therefore ends the session before the Bcc address is sent. After silence or a dropped line the
  // client sends no QUIT, while every refusal or malformed reply is followed by one.
  const Row rows[] = {
      {"split replies are assembled",
       script("EHLO", {"", {"250-mail", "sim\r\n250-AU", "TH LOGIN\r\n250 OK\r\n"}, 0, 60}), nullptr, ehlo + kSend, 1,
       ""},
      {"a reply is judged by its final line", script("EHLO", {"250-fine so far\r\n550 but no\r\n"}), nullptr,
       {"EHLO station1\r\n", "QUIT\r\n"}, 0, kConnectBox + "10043"},
      {"a reply without a code", script("GREETING", {"hello there\r\n"}), nullptr, {"QUIT\r\n"}, 0,
       kConnectBox + "10043"},
      {"a reply over 64 KiB", script("GREETING", {big}), nullptr, {"QUIT\r\n"}, 0, kConnectBox + "10043"},
      {"a silent greeting", script("GREETING", {"", {}, 0, 0, true}), nullptr, {}, 0, kConnectBox + "10060"},
      {"sender refused", script("MAIL", {"550 5.1.0 Sender rejected\r\n"}), nullptr,
       {"EHLO station1\r\n", "MAIL FROM:<scale@example.org>\r\n", "QUIT\r\n"}, 0,
       kSendBox + "550 5.1.0 Sender rejected"},
      {"the second Cc refused",
       script("RCPT#3", {"550 5.1.1 <c2@example.org>: Recipient address rejected\r\n"}),
       [](mail::MailSender& s) { s.SetRecipients("Office <office@example.org>", "c1@example.org; c2@example.org", "b@example.org"); },
       {"EHLO station1\r\n", "MAIL FROM:<scale@example.org>\r\n", "RCPT TO:<office@example.org>\r\n",
        "RCPT TO:<c1@example.org>\r\n", "RCPT TO:<c2@example.org>\r\n", "QUIT\r\n"},
       0, kSendBox + "550 5.1.1 <c2@example.org>: Recipient address rejected"},
      {"DATA refused", script("DATA", {"554 5.5.1 No valid recipients\r\n"}), nullptr,
       ehlo + kSend, 0, kSendBox + "554 5.5.1 No valid recipients"},
      {"the message refused", script("END", {"552 5.3.4 Message size exceeds limit\r\n"}), nullptr, ehlo + kSend, 0,
       kSendBox + "552 5.3.4 Message size exceeds limit"},
      {"silence after MAIL", script("MAIL", {"", {}, 0, 0, true}), nullptr,
       {"EHLO station1\r\n", "MAIL FROM:<scale@example.org>\r\n"}, 0, kSendBox},
      {"the line dropped after RCPT", script("RCPT", {"", {}, 0, 0, false, true}), nullptr,
       {"EHLO station1\r\n", "MAIL FROM:<scale@example.org>\r\n", "RCPT TO:<office@example.org>\r\n"}, 0, kSendBox},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(Conversation, SilenceEndsAtTheTimeOutAndNotBefore) {
  // One time-out each: a silent line is not asked to QUIT and waited for again.
  const std::pair<const char*, std::string> cases[] = {{"EHLO", kConnectBox + "10060"}, {"MAIL", kSendBox}};
  for (const auto& [event, box] : cases) {
    Options options;
    options.script[event] = {"", {}, 0, 0, true};
    boxes_.clear();
    Start(options);
    sender_->timeoutMs = 500;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sender_->SendEMail("Report", "body", ""), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound allows 10 ms for rounding. The upper one stays under 1000 ms, which two
    // waits of 500 ms would need.
    EXPECT_GE(took, std::chrono::milliseconds(490)) << event;
    EXPECT_LT(took, std::chrono::milliseconds(950)) << event;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, box);
    server_->stop();
  }
}

TEST_F(Conversation, ConnectFailures) {
  Start();
  // Read while the server is up; once it has stopped, this is a port on which nobody listens.
  const uint16_t port = server_->port();
  server_->stop();
  // A name that cannot be resolved gives the same error whether it is the server or the local
  // address to bind, so the last two fields of a case must be read together.
  struct Case {
    std::string server, bind;
    std::string box;
  } cases[] = {
      {"127.0.0.1", "", kConnectBox + "10061"},          // nobody listens
      {"no-such-host.invalid", "", kConnectBox + "10022"},
      {"127.0.0.1", "no-such-host.invalid", kConnectBox + "10022"},
      {"127.0.0.1", "192.0.2.1", kConnectBox + "10049"},  // not a local address
  };
  for (const Case& c : cases) {
    boxes_.clear();
    sender_->SetConnection(0, c.server, "user", "secret", port, c.bind);
    EXPECT_EQ(sender_->SendEMail("Report", "body", ""), 0) << c.server;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.box) << c.server << " " << c.bind;
  }
}

// Uses the session directly, because the file has to be removed between building the message and
// sending it, and SendEMail does both in one call.
TEST_F(Conversation, AttachmentThatVanishesEndsTheLineWithoutEndOfData) {
  TempFolder folder;
  const std::string file = folder.file("gone.bin", "x");
  Start();
  // The file is found when the message is built and gone when it is sent.
  sender_->idle = nullptr;
  mail::CMailMessage message;
  message.from = {"", "scale@example.org"};
  message.AddRecipient({"", "office@example.org"}, mail::kTo);
  ASSERT_EQ(message.AddAttachments(file), 1);
  std::filesystem::remove(file);
  mail::CSmtpSession session;
  session.SetTimeout(1000);
  session.SetHeloName("station1");
  ASSERT_TRUE(session.Connect("127.0.0.1", 0, "", "", server_->port(), ""));
  EXPECT_FALSE(session.SendMessage(message, mailtest::fixedTime()));
  // Here lastReply carries the client's own explanation, not a line from the server.
  EXPECT_EQ(session.lastReply(), "Cannot read the attachment " + file);
  session.Disconnect();
  EXPECT_TRUE(server_->waitSessions(1));
  EXPECT_TRUE(server_->messages().empty());
  // No QUIT follows DATA: the server would take it for message text. Dropping the line without the
  // final dot keeps the server from accepting half a message.
  EXPECT_EQ(server_->clientLines(),
            (Lines{"EHLO station1\r\n", "MAIL FROM:<scale@example.org>\r\n", "RCPT TO:<office@example.org>\r\n", "DATA\r\n"}));
}

}  // namespace
