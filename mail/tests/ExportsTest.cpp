// HXSMTPu and HXSMTP loaded as the update program loads them: from the
// program folder by absolute path, every export looked up by name.
#include "mail/MailExports.h"
#include "mail/tests/MailFixture.h"
#include "platform/module/Library.h"
#include "platform/sys/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::module::Library;

// The two traits let one test body drive both libraries. Test texts are written in UTF-8; this one
// passes the bytes on unchanged, the other converts them to UTF-16.
struct Narrow {
  using Ch = char;
  static constexpr char kLibrary[] = "HXSMTP.dll";
  static std::string text(std::string_view utf8) { return std::string(utf8); }
};

struct Wide {
  using Ch = char16_t;
  static constexpr char kLibrary[] = "HXSMTPu.dll";
  static std::u16string text(std::string_view utf8) { return platform::sys::utf8ToUtf16(utf8); }
};

template <class W>
class Exports : public ::testing::Test {};
using Widths = ::testing::Types<Narrow, Wide>;
TYPED_TEST_SUITE(Exports, Widths);

// Runs once for each character width. The settings are made once and then serve two sends, and a
// send must give 0 both before there is a server and after it has stopped.
TYPED_TEST(Exports, KeptSettingsServeASecondSendAndNoServerGivesNothing) {
  using Ch = typename TypeParam::Ch;
  using E = MailExports<Ch>;
  // The string returned lives only until the end of the statement that calls it, so the pointers
  // given to the setters are no longer valid when sendEMail runs.
  auto t = [](std::string_view s) { return TypeParam::text(s); };
  Library lib(TypeParam::kLibrary, HALVIK_BIN_DIR);
  ASSERT_TRUE(lib.loaded()) << lib.error();
  auto* setConnection = lib.function<typename E::SetConnection>("SetConnection");
  auto* setStyle = lib.function<typename E::SetStyle>("SetStyle");
  auto* setFromAddr = lib.function<typename E::SetFromAddr>("SetFromAddr");
  auto* setRecipients = lib.function<typename E::SetRecipients>("SetRecipients");
  auto* setSecurity = lib.function<typename E::SetSecurity>("SetSecurity");
  auto* sendEMail = lib.function<typename E::SendEMail>("SendEMail");
  ASSERT_TRUE(setConnection && setStyle && setFromAddr && setRecipients && setSecurity && sendEMail);
  // The class behind the functions must not be found under its plain name among the exports.
  ASSERT_EQ(lib.symbol("CSmtpSession"), nullptr);

  // Before any setter: no server to reach.
  EXPECT_EQ(sendEMail(t("Report").c_str(), t("body").c_str(), nullptr), 0);

  mailsim::MailServer server;
  ASSERT_EQ(server.start(), 0);
  // Mind the opposite meanings: the setters answer 0 when all went well, while 0 from sendEMail
  // means that nothing was sent.
  EXPECT_EQ(setConnection(0, t("127.0.0.1").c_str(), t("user").c_str(), t("secret").c_str(), server.port(), nullptr), 0);
  EXPECT_EQ(setStyle(1, 0, t("utf-8").c_str(), 0), 0);
  EXPECT_EQ(setFromAddr(t("Scale H\xC3\xB8use").c_str(), t("scale@example.org").c_str()), 0);
  EXPECT_EQ(setRecipients(t("office@example.org").c_str(), t("").c_str(), t("audit@example.org").c_str()), 0);
  EXPECT_EQ(setSecurity(0, 0, nullptr), 0);
  EXPECT_EQ(sendEMail(t("Daily \xE2\x82\xAC").c_str(), t("Totals").c_str(), t("").c_str()), 1);
  // Nothing resets the settings after a send.
  EXPECT_EQ(sendEMail(t("Again").c_str(), nullptr, nullptr), 1);
  // Each send is a session of its own, so both must have ended before the messages are read.
  ASSERT_TRUE(server.waitSessions(2));
  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("From: =?utf-8?q?Scale_H=C3=B8use?= <scale@example.org>\r\n"), std::string::npos);
  EXPECT_NE(messages[0].find("Subject: =?utf-8?q?Daily_=E2=82=AC?=\r\n"), std::string::npos);
  EXPECT_NE(messages[1].find("Subject: Again\r\n"), std::string::npos);
  EXPECT_EQ(messages[1].find("audit@"), std::string::npos);  // Bcc stays out of the header
  int bcc = 0;
  // The blind recipient is still named to the server, once for each of the two messages.
  for (const std::string& line : server.clientLines()) bcc += line == "RCPT TO:<audit@example.org>\r\n";
  EXPECT_EQ(bcc, 2);

  // The kept settings still point at the old port, where nobody answers now.
  server.stop();
  EXPECT_EQ(sendEMail(t("Report").c_str(), t("body").c_str(), nullptr), 0);
}

// The idle callback runs while the outer send waits for a reply, so the inner call enters the same
// sender in the middle of a session. It has to return 0 without disturbing the outer send, whose
// message is the only one to arrive.
TEST(Sender, ASendEnteredWhileOneWaitsReturnsAtOnce) {
  mailsim::Options options;
  options.script["EHLO"] = {"250 OK\r\n", {}, 200};
  mailsim::MailServer server(options);
  ASSERT_EQ(server.start(), 0);
  mail::MailSender sender;
  sender.SetConnection(0, "127.0.0.1", "", "", server.port(), "");
  sender.SetRecipients("office@example.org", "", "");
  std::vector<int> inner;
  sender.idle = [&] {
    // The check for an empty list limits this to one nested try, however often idle is called.
    if (inner.empty()) inner.push_back(sender.SendEMail("inner", "", ""));
  };
  EXPECT_EQ(sender.SendEMail("outer", "body", ""), 1);
  EXPECT_EQ(inner, std::vector<int>{0});
  ASSERT_TRUE(server.waitSessions(1));
  EXPECT_EQ(server.messages().size(), 1u);
}

}  // namespace
