/*
 * Checks how a message is composed, from the recipient list to the bytes a server receives. The
 * first tests call ParseAddressList and CMailMessage directly, without a connection. The
 * MailFixture tests call Start() first, adjust the settings of sender_, send, and compare
 * Message() with the whole expected text, so a changed header order or a stray line end fails
 * them. Those texts are built from headStart, kReplyTo and kPreamble and count on a fixed clock
 * and on the boundary "b1".
 */
#include "mail/Codecs.h"
#include "mail/MailMessage.h"
#include "mail/tests/MailFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace mail;
using mailtest::MailFixture;
using mailtest::TempFolder;

const std::string kPreamble = "This is a multi-part message in MIME format";

// The messages end with the line end that ends their last line (the
// server takes it with the end of data).

// The header the fixture's settings give, up to the MIME lines.
std::string headStart(const std::string& subject) {
  return "From: Scale House <scale@example.org>\r\n"
         "To: Office <office@example.org>\r\n"
         "Subject: " + subject + "\r\n"
         "Date: Sat, 19 Dec 2026 08:05:09 +0100\r\n"
         "X-Mailer: Dovrenna Halvik email 1.0\r\n";
}
// Kept apart from headStart because it comes after the MIME or transfer encoding lines, not next
// to From.
const std::string kReplyTo = "Reply-To: Scale House <scale@example.org>\r\n";

TEST(AddressList, EntriesNamesAndMalformedLists) {
  struct Case {
    std::string list;
    std::vector<std::string> formatted;
    bool malformed;
  } cases[] = {
      {"a@x.org", {"a@x.org"}, false},
      {" Ann Lee <ann@x.org> ;b@x.org,, ; Carl<c@x.org>", {"Ann Lee <ann@x.org>", "b@x.org", "Carl <c@x.org>"}, false},
      {"Ann <ann@x.org> trailing text", {"Ann <ann@x.org>"}, false},
      {"Nobody <>;  ", {}, false},
      {"a@x.org; Ann <ann@x.org", {}, true},
  };
  for (const Case& c : cases) {
    bool malformed = false;
    std::vector<std::string> got;
    for (const CMailAddress& a : ParseAddressList(c.list, &malformed)) got.push_back(a.Format());
    EXPECT_EQ(got, c.formatted) << c.list;
    EXPECT_EQ(malformed, c.malformed) << c.list;
  }
}

TEST(Composition, LineEndsAndZonesOfTheHeader) {
  CMailMessage m;
  m.AddTextBody("one\rtwo\n.three\r\n");
  // A lone CR and a lone LF each become CRLF, while the CRLF already there is not doubled.
  EXPECT_EQ(m.root.text, "one\r\ntwo\r\n.three\r\n");  // dots are the session's business
  struct Zone {
    int minutes;
    const char* ending;
  } zones[] = {{330, "+0530"}, {-210, "-0330"}, {0, "+0000"}};
  // The offset is given in minutes and written as hours and minutes: 330 = 5 x 60 + 30 gives
  // +0530. For -210 the sign stands apart from the digits, so 3 h 30 min gives -0330; zero takes
  // the plus sign.
  for (const Zone& z : zones) {
    const std::string h = m.GetHeader(mailtest::fixedTime(z.minutes));
    EXPECT_NE(h.find(std::string("Date: Sat, 19 Dec 2026 08:05:09 ") + z.ending + "\r\n"), std::string::npos) << h;
  }
}

// Check() returns the reason for a refusal, or nothing when the message may go. A NUL in a name is
// refused like a line break; that string is built with an explicit length because a plain literal
// would end at the NUL. The sender address with '>' and a blank would otherwise close the path of
// MAIL FROM early and add a parameter of its own.
TEST(Composition, FieldsThatWouldBreakTheHeaderFailTheMessage) {
  struct Case {
    const char* what;
    void (*spoil)(CMailMessage&);
    const char* why;
  } cases[] = {
      {"subject", [](CMailMessage& m) { m.subject = "Hi\r\nBcc: evil@x.org"; }, "line break in the subject"},
      {"sender name", [](CMailMessage& m) { m.from.name = "A\nB"; }, "line break in the sender's name"},
      {"sender address", [](CMailMessage& m) { m.from.address = "a@x.org> SIZE=1"; },
       "invalid character in the sender's address"},
      {"Cc name", [](CMailMessage& m) { m.AddRecipient({std::string("x\0y", 3), "c@x.org"}, kCc); },
       "line break in a name of the Cc list"},
      {"Bcc address", [](CMailMessage& m) { m.AddRecipient({"", "b\xC3\xA9@x.org"}, kBcc); },
       "invalid character in an address of the Bcc list"},
      {"charset", [](CMailMessage& m) { m.SetCharset("koi8-r"); }, "unknown charset koi8-r"},
  };
  for (const Case& c : cases) {
    CMailMessage m;
    m.from = {"Scale House", "scale@example.org"};
    m.AddRecipient({"Office", "office@example.org"}, kTo);
    // The unspoiled message has to pass first, so that the reason found below can only come from
    // the one field changed.
    EXPECT_FALSE(m.Check()) << "before " << c.what;
    c.spoil(m);
    // An accepted message shows up as "passed" and so fails the comparison, without an empty
    // optional being read.
    EXPECT_EQ(m.Check().value_or("passed"), c.why) << c.what;
  }
}

TEST_F(MailFixture, PlainMessageGoesQuotedPrintableAsItsHeaderSays) {
  Start();
  sender_->SetStyle(0, 0, "iso-8859-1", 0);
  // The input is UTF-8 and the charset is applied before the escaping: the two bytes C3 A9 become
  // the single byte E9, written =E9. The bare LF goes out as CRLF.
  ASSERT_EQ(sender_->SendEMail("Report", "Tare = 12 t\n.end \xC3\xA9", ""), 1);
  // Without MIME there are no parts, and one more empty line follows the blank line that ends the
  // header.
  EXPECT_EQ(Message(), headStart("Report") + "Content-Transfer-Encoding: quoted-printable\r\n" + kReplyTo +
                           "\r\n\r\nTare =3D 12 t\r\n.end =E9\r\n");
}

TEST_F(MailFixture, MimeTextMessage) {
  TempFolder mailbox;
  mailsim::Options options;
  options.mailboxFolder = mailbox.path();
  Start(options);
  ASSERT_EQ(sender_->SendEMail("Report", ".Line 1\r\n.Line 2", ""), 1);
  const std::string message = Message();
  // The copy in the mailbox folder must equal the message held in memory; binary mode keeps the
  // CRLFs as they are.
  std::ifstream stored(mailbox.path() + "/0001.eml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), message);
  EXPECT_EQ(message, headStart("Report") +
                           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n" + kReplyTo +
                           "\r\n" + kPreamble +
                           "\r\n--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                           ".Line 1\r\n.Line 2"
                           "\r\n--b1--\r\n");
  // The lines that start with a dot, the first of a piece too, crossed the
  // wire doubled (the server undoes it).
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MailFixture, AttachmentsInLinesOf76WithTheirNames) {
  TempFolder folder;
  // 57 bytes make exactly one full base64 line (57 / 3 x 4 = 76 characters). The 58th byte forces
  // a second line of four characters, and the empty file created below checks a part without any
  // content.
  std::string bytes57(57, '\0'), bytes58;
  for (int i = 0; i < 57; ++i) bytes57[i] = static_cast<char>(i * 7);
  bytes58 = bytes57 + "\xff";
  const std::string a = folder.file("data.bin", bytes57);
  const std::string b = folder.file("my report.csv", bytes58);
  const std::string c = folder.file("r\xC3\xA9sum\xC3\xA9.txt", "");
  Start();
  // MIME off: an attachment switches it on; a missing file is skipped.
  sender_->SetStyle(0, 0, "windows-1252", 0);
  // The list mixes both separators with blanks around them. Its last entry is the folder itself,
  // which is passed over like the missing file; the send still succeeds with the three real files.
  ASSERT_EQ(sender_->SendEMail("Files", "See the files.",
                               a + " ; " + folder.path() + "/missing.bin," + b + ";" + c + ";" + folder.path()),
            1);
  const std::string b64a = CBase64Codec::Encode(bytes57), b64b = CBase64Codec::Encode(bytes58);
  // The name takes one of three forms: bare, quoted when it holds a blank, or percent-encoded with
  // a '*' after the parameter name when it is not ASCII. That last form says utf-8 even though the
  // message's charset is windows-1252.
  auto attachment = [](const std::string& nameParameter, const std::string& filenameParameter) {
    return "\r\n\r\n--b1\r\nContent-Type: application/octet-stream; charset=windows-1252; " + nameParameter +
           "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " + filenameParameter +
           "\r\n\r\n";
  };
  // The second file starts with the same 57 bytes as the first, so its first line equals b64a, and
  // b64b.substr(76) is the short rest.
  EXPECT_EQ(Message(), headStart("Files") +
                           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n" + kReplyTo +
                           "\r\n" + kPreamble +
                           "\r\n--b1\r\nContent-Type: text/plain; charset=windows-1252\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\nSee the files." +
                           attachment("name=data.bin", "filename=data.bin") + b64a + "\r\n" +
                           attachment("name=\"my report.csv\"", "filename=\"my report.csv\"") + b64a.substr(0, 76) +
                           "\r\n" + b64b.substr(76) + "\r\n" +
                           attachment("name*=utf-8''r%C3%A9sum%C3%A9.txt", "filename*=utf-8''r%C3%A9sum%C3%A9.txt") +
                           "\r\n--b1--\r\n");
}

TEST_F(MailFixture, HtmlMessageAndEncodedHeaderWords) {
  Start();
  sender_->SetStyle(0, 1, "utf-8", 0);  // HTML makes the message MIME
  sender_->SetFromAddr("J\xC3\xB6rg", "scale@example.org");
  ASSERT_EQ(sender_->SendEMail("Caf\xC3\xA9", "<p>Tare</p>", ""), 1);
  // An HTML body makes the container multipart/related instead of multipart/mixed. The sender's
  // name is encoded in From and again in Reply-To.
  EXPECT_EQ(Message(), "From: =?utf-8?q?J=C3=B6rg?= <scale@example.org>\r\n"
                       "To: Office <office@example.org>\r\n"
                       "Subject: =?utf-8?q?Caf=C3=A9?=\r\n"
                       "Date: Sat, 19 Dec 2026 08:05:09 +0100\r\n"
                       "X-Mailer: Dovrenna Halvik email 1.0\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n"
                       "Reply-To: =?utf-8?q?J=C3=B6rg?= <scale@example.org>\r\n\r\n" +
                           kPreamble +
                           "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>Tare</p>"
                           "\r\n--b1--\r\n");
}

// Each row holds one bad value among good ones: the subject, the To list or the charset. The
// server runs although nothing should reach it, so that its record of client lines can prove that
// no connection was made.
TEST_F(MailFixture, RefusedCompositionsSendNothing) {
  Start();
  struct Case {
    std::string subject, to, charset;
    std::string box;
  } cases[] = {
      {"Hi\r\nBcc: x@y.org", "a@x.org", "utf-8", "Couldn't send message!\nResponse:line break in the subject"},
      {"Hi", "a@x.org; Ann <ann@x.org", "utf-8", "Couldn't send message!\nResponse:malformed entry in the To list"},
      {"Hi", "a@x.org", "ebcdic", "Couldn't send message!\nResponse:unknown charset ebcdic"},
  };
  for (const Case& c : cases) {
    // Boxes pile up over the rows; without clearing them the count of one below would hold for the
    // first row only.
    boxes_.clear();
    sender_->SetStyle(1, 0, c.charset, 0);
    sender_->SetRecipients(c.to, "", "");
    EXPECT_EQ(sender_->SendEMail(c.subject, "body", ""), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.box);
  }
  EXPECT_TRUE(server_->clientLines().empty());  // no connection was made
}

}  // namespace
