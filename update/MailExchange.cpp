/*
 * Runs the mail exchange as a timer-paced loop of two blocking sessions. MailExchangeItem checks
 * the item's parameters and creates the window, whose timer starts a POP3 session. The posted end
 * of that session turns its acknowledged numbers into outbox entries and starts the SMTP session,
 * whose end sets the timer again. Both sessions work on the window's one outbox: the first deletes
 * rows from it, the second sends its entries and marks them sent. Waiting on the socket pumps
 * window messages, so handlers can run in the middle of a session, and m_bInSession keeps the
 * timer from starting a second one.
 */
#include "update/MailExchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/DateTime.h"
#include "mail/Codecs.h"
#include "platform/comm/BlockingSocket.h"
#include "platform/comm/TcpSocket.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/RecordChangeEngine.h"
#include "update/SiteLink.h"
#include "update/CommandItem.h"
#include "update/UpdMainWindow.h"

namespace win = platform::win;
namespace dao = platform::dao;
namespace comm = platform::comm;
using platform::sys::formatText;

namespace {

// ReadLine tests this before each receive of up to 4096 bytes, so a server that sends no line end
// can fill the buffer to 65536 + 4096 = 69632 bytes before the read fails.
constexpr std::size_t kMaxReplyLine = 64 * 1024;
// Bounds the memory of a multi-line POP3 body at 1048576 lines; a longer one fails the whole
// reply.
constexpr std::size_t kMaxReplyLines = 1 << 20;
constexpr const char* kReceivedLog = "RCVLOG";
// OnSessionEnd multiplies the minutes by 60000 in 32 bits: 71582 gives 4294920000, which still
// fits below 4294967296, while 71583 would give 4294980000 and wrap to a short wait.
constexpr int kMaxMinutes = 71582;  // the most a timer's milliseconds hold

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The address of a header value: inside <...> when there is one, else the
// whole value without blanks around it.
std::string AddressOf(std::string_view value) {
  const std::size_t open = value.find('<');
  if (open != std::string_view::npos) {
    // The '>' is searched from the '<' on, so a stray '>' before it does no harm. A '<' that is
    // not closed falls through to the trimming below.
    const std::size_t close = value.find('>', open);
    if (close != std::string_view::npos) return std::string(value.substr(open + 1, close - open - 1));
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return std::string(value);
}

// The decimal number at the start of a text (after blanks); false when none.
bool LeadingNumber(std::string_view text, long& value) {
  // strtol needs a terminating NUL, which a string_view into the middle of a line does not have,
  // hence the copy. Text after the number is ignored: "12 3400" gives 12.
  std::string s(text);
  char* end = nullptr;
  const char* begin = s.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return false;
  value = std::strtol(begin, &end, 10);
  return end != begin;
}

}  // namespace

// Both results are set before the port is checked. "mail:2525" gives "mail" and 2525; "mail:",
// "mail:0" and "mail:99999" return false with the host already cut and the port still the
// fallback.
bool SplitMailHost(const std::string& text, int fallback, std::string& host, int& port) {
  host = text;
  port = fallback;
  const std::size_t colon = text.rfind(':');
  // One colon only: an IPv6 address keeps its colons (and the default port).
  if (colon == std::string::npos || text.find(':') != colon) return true;
  host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  // The end pointer must stand on the terminator, so "25x" is refused instead of being read as 25.
  if (digits.empty() || *end != '\0' || value < 1 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// Keeps a change text on one line of the message: a line feed becomes "`000A" and the mark itself
// "`0060", so that UnescapeInstructionText can tell a mark from text. Bytes from 0x80 up pass
// unchanged.
std::string EscapeInstructionText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '`') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "`%04X", static_cast<unsigned>(u));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeInstructionText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The last of the four digits is at i + 4, so that index must exist. A mark with fewer than
    // four characters after it, or with one that is not a hex digit, is kept as plain text.
    if (text[i] == '`' && i + 4 < text.size()) {
      const std::string hex(text.substr(i + 1, 4));
      bool digits = true;
      for (const char h : hex) digits = digits && std::isxdigit(static_cast<unsigned char>(h));
      const unsigned long code = digits ? std::strtoul(hex.c_str(), nullptr, 16) : 0;
      if (digits) {
        out += platform::sys::utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
        // Skips the four digits; the loop's own step skips the mark.
        i += 4;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> UpdateMessageLines(const std::string& sender, const std::string& recipient,
                                            const std::vector<OutboxEntry>& entries) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::sys::LocalTime now = platform::sys::localTime();
  // The sign is printed apart from the size, since dividing a negative offset would put a minus
  // into both parts: -210 minutes becomes 210 and prints as "-0330".
  const int offset = now.utcOffsetMinutes < 0 ? -now.utcOffsetMinutes : now.utcOffsetMinutes;
  char date[80];
  std::snprintf(date, sizeof date, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%02d%02d\r\n", kDays[now.dayOfWeek % 7],
                now.day, kMonths[(now.month + 11) % 12], now.year, now.hour, now.minute, now.second,
                now.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  // The subject carries two line ends: the second is the empty line that closes the header, so the
  // begin mark is the first line of the body.
  std::vector<std::string> lines{date, formatText("From: %s\r\n", sender), formatText("To: %s\r\n", recipient),
                                 std::string(mailx::kSubject) + "\r\n\r\n", std::string(mailx::kBegin) + "\r\n"};
  for (const OutboxEntry& entry : entries)
    lines.push_back(formatText("%d %d %s\r\n", entry.a, entry.b, EscapeInstructionText(entry.text)));
  lines.push_back(std::string(mailx::kEnd) + "\r\n");
  // Left without its line end, which RunSmtp adds to complete the lone dot that ends the DATA
  // phase.
  lines.push_back("\r\n.");
  return lines;
}

// A block line is "a b text", split at its first two blanks only, so the text may hold blanks
// itself. The second blank must be there even when the text is empty, as in an acknowledgement.
// Lines outside the marks or without two leading numbers are passed over, and a block without its
// end mark runs to the end of the message.
void ReadInstructions(const std::vector<std::string>& lines, int message, std::vector<MailInstruction>& out) {
  bool inBlock = false;
  for (const std::string& line : lines) {
    if (line == mailx::kBegin) {
      inBlock = true;
      continue;
    }
    if (line == mailx::kEnd) {
      inBlock = false;
      continue;
    }
    if (!inBlock) continue;
    const std::size_t first = line.find(' ');
    if (first == std::string::npos || first == 0) continue;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    long a = 0, b = 0;
    if (!LeadingNumber(std::string_view(line).substr(0, first), a) ||
        !LeadingNumber(std::string_view(line).substr(first + 1, second - first - 1), b))
      continue;
    out.push_back(MailInstruction{message, static_cast<int>(a), static_cast<int>(b),
                                  UnescapeInstructionText(std::string_view(line).substr(second + 1))});
  }
}

// ---- one session

int CUpdSocket::s_replyTimeoutMs = 30000;

CUpdSocket::CUpdSocket(CLogCtrl* log, Kind kind, std::string host, std::string user, std::string secret,
                       std::string peer, char mode, dao::Database& db, CMailExchangeWnd* owner, CSysLogSender* outbox,
                       MailLineSecurity security)
    : m_pLog(log),
      m_kind(kind),
      m_strHost(std::move(host)),
      m_strUser(std::move(user)),
      m_strSecret(std::move(secret)),
      m_strPeer(std::move(peer)),
      m_mode(mode),
      m_db(db),
      m_pOwner(owner),
      m_pOutbox(outbox),
      m_security(std::move(security)) {}

CUpdSocket::~CUpdSocket() { mail::WipeText(m_strSecret); }

void CUpdSocket::Log(std::string_view text, bool timeStamp) {
  if (m_pLog) m_pLog->AddLine(text, timeStamp);
}

bool CUpdSocket::Connect(int defaultPort) {
  std::string host;
  int port = defaultPort;
  if (!SplitMailHost(m_strHost, defaultPort, host, port)) {
    Log(formatText("Connect failed: %s", std::string("port outside 1-65535 in [" + m_strHost + "]")));
    return false;
  }
  // From here on the member holds the bare name without the port, because StartTls passes it on as
  // the server's name.
  m_strHost = host;
  m_pSocket = std::make_unique<comm::BlockingSocket>();
  // Keeps the window alive during the blocking waits. It also means that timers and commands are
  // handled while a session is still on the stack.
  m_pSocket->setIdle([] { win::PumpMessages(); });
  if (const int error = m_pSocket->connect(host, static_cast<std::uint16_t>(port), "", s_replyTimeoutMs)) {
    const int code = comm::winsockError(error);
    const std::string text = WinsockErrorText(code);
    Log(formatText("Connect failed: %s", text.empty() ? formatText("%d", code) : text));
    m_pSocket.reset();
    return false;
  }
  m_bConnected = true;
  Log("\tSocket connected");
  return true;
}

// The log gets `shown`, not the command, so callers with a password or digest pass a shortened
// text. False means no socket or a failed send; the server's answer is a separate read.
bool CUpdSocket::Send(const std::string& command, const std::string& shown) {
  Log(shown);
  const std::string bytes = SiteWireBytes(command) + "\r\n";
  return m_pSocket && m_pSocket->sendAll(bytes, s_replyTimeoutMs) == 0;
}

// Takes one line out of m_buffer and leaves the rest for the next call, since one receive may
// bring several lines or half of one. The line end is removed, and the text is converted only once
// the line is whole.
bool CUpdSocket::ReadLine(std::string& line) {
  for (;;) {
    const std::size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      line.assign(m_buffer, 0, end);
      m_buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line = SiteWireText(line);
      return true;
    }
    if (!m_pSocket || m_buffer.size() > kMaxReplyLine) return false;
    char chunk[4096];
    const long n = m_pSocket->receive(chunk, sizeof chunk, s_replyTimeoutMs);
    if (n == 0) {
      Log("Receive() indicates that socket is closed\r\n");
      m_bConnected = false;
      return false;
    }
    if (n < 0) {
      Log("Recived error");
      return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

// On false, `lines` may hold part of a body, so callers use it only after true. A null `lines` is
// for commands whose answer is the status line alone; passing it for a multi-line answer would
// leave the body in the buffer to be taken for the next status.
bool CUpdSocket::Pop3Reply(std::vector<std::string>* lines) {
  std::string status;
  if (!ReadLine(status)) return false;
  Log(status);
  if (!StartsWith(status, "+OK")) return false;
  if (!lines) return true;
  std::string line;
  while (ReadLine(line)) {
    // Compared before the dots are undone: a text line of a single dot arrives as ".." and would
    // otherwise end the body early.
    if (line == ".") return true;
    if (lines->size() >= kMaxReplyLines) return false;
    // Dot transparency: a line's doubled leading '.' is one.
    lines->push_back(StartsWith(line, ".") ? line.substr(1) : line);
  }
  return false;
}

// Returns 0 for a lost line or one that is no reply, which matches none of the codes the callers
// test for.
int CUpdSocket::SmtpReply() {
  std::string line;
  for (;;) {
    if (!ReadLine(line)) return 0;
    Log(line);
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) return 0;
    // A '-' after the code announces more lines: "250-SIZE" goes on, "250 OK" or a bare "250" ends
    // the reply and gives 250.
    if (line.size() == 3 || line[3] != '-') return std::atoi(line.substr(0, 3).c_str());
  }
}

// Needs the socket of a successful Connect and must come after the server has agreed to the
// change.
bool CUpdSocket::StartTls() {
  const comm::TlsFailure failure = m_pSocket->startTlsClient({m_security.caFile, m_strHost}, s_replyTimeoutMs);
  if (failure == comm::TlsFailure::None) {
    // Bytes that came in before the handshake were not protected by it; left in the buffer, they
    // would be read as replies of the secured line.
    m_buffer.clear();
    Log("\tLine secured (TLS)");
    return true;
  }
  Log(formatText("TLS failed: %s", m_pSocket->tlsText()));
  return false;
}

bool CUpdSocket::Run() { return m_kind == kPop3 ? RunPop3() : RunSmtp(); }

// True means the login may go on, not that the line is secured: mode 2 skips the question, and
// mode 0 carries on in plain when STLS is not offered. Pop3Login looks at the socket itself before
// it sends a password.
bool CUpdSocket::Pop3Secure(const std::string&) {
  if (m_security.mode == 2) return true;
  bool offered = false;
  std::vector<std::string> capabilities;
  if (!Send("CAPA")) return false;
  if (Pop3Reply(&capabilities))
    for (const std::string& c : capabilities)
      if (Lower(c.substr(0, c.find(' '))) == "stls") offered = true;
  // A server that refuses CAPA counts as one that does not offer STLS.
  if (!offered) {
    if (m_security.mode != 1) return true;
    Log("The POP3 server offers no STLS and TLS is required: the mailbox is not read", true);
    return false;
  }
  if (!Send("STLS") || !Pop3Reply()) return false;
  return StartTls();
}

bool CUpdSocket::Pop3Login(const std::string& greeting) {
  const std::size_t open = greeting.find('<');
  const std::size_t close = open == std::string::npos ? open : greeting.find('>', open);
  // The digest covers the greeting's stamp with its angle brackets, followed directly by the
  // password. Without a closed pair of brackets the login falls to USER and PASS.
  if (close != std::string::npos) {
    // APOP: the password never crosses the line.
    const std::string stamp = greeting.substr(open, close - open + 1) + m_strSecret;
    mail::Md5Context context;
    mail::Md5Init(context);
    mail::Md5Update(context, stamp.data(), stamp.size());
    unsigned char digest[16];
    mail::Md5Final(context, digest);
    return Send("APOP " + m_strUser + " " + mail::HexLower(digest, 16), "APOP " + m_strUser) && Pop3Reply();
  }
  if (!m_pSocket->secured() && !m_security.plainAllowed) {
    Log("The POP3 password is not sent over a line without TLS (SMTPPLAIN is off)", true);
    return false;
  }
  return Send("USER " + m_strUser) && Pop3Reply() && Send("PASS " + m_strSecret, "PASS") && Pop3Reply();
}

// The caller has matched "from:" already, so the first five characters can be cut. Both sides are
// reduced to the bare address in lower case, so a display name or different capitals do not
// matter.
bool CUpdSocket::IsPeerFrom(const std::string& header) const {
  return Lower(AddressOf(std::string_view(header).substr(5))) == Lower(AddressOf(m_strPeer));
}

// False only when there was no connection. Each later failure ends the session with true, and
// before ApplyInstructions it leaves no change applied and no message deleted.
bool CUpdSocket::RunPop3() {
  if (!Connect(mailx::kPop3Port)) return false;
  std::string greeting;
  // Read directly and not through Pop3Reply, because the login needs the text of the greeting.
  if (!ReadLine(greeting)) return true;
  Log(greeting);
  if (!StartsWith(greeting, "+OK") || !Pop3Secure(greeting) || !Pop3Login(greeting)) {
    Send("QUIT");
    return true;
  }
  std::vector<std::string> list;
  if (!Send("LIST") || !Pop3Reply(&list)) {
    Send("QUIT");
    return true;
  }
  std::vector<int> messages, updates;
  for (const std::string& line : list) {
    long number = 0;
    if (line.find(' ') != std::string::npos && LeadingNumber(line, number) && number > 0)
      messages.push_back(static_cast<int>(number));
  }
  for (const int number : messages) {
    std::vector<std::string> header;
    // TOP fetches the header and one body line, so other mail in the mailbox is not loaded whole
    // just to be passed over.
    if (!Send(formatText("TOP %d 1", number)) || !Pop3Reply(&header)) {
      Send("QUIT");
      return true;
    }
    bool marked = false;
    std::string from;
    for (const std::string& line : header) {
      Log("[" + line + "]");
      if (line.empty()) break;  // the header ends
      // The whole line must match the subject, capitals included; a reply with a prefix before it
      // is not an update message.
      if (line == mailx::kSubject) marked = true;
      if (Lower(line.substr(0, 5)) == "from:") from = line;
    }
    if (!marked) continue;
    if (from.empty() || !IsPeerFrom(from)) {
      Log(formatText("Update message %d ignored: it is not from [%s]", number, m_strPeer), true);
      continue;
    }
    Log("******** Test ******** Message");
    updates.push_back(number);
  }
  for (const int number : updates) Log(formatText("Halvik Update Message [%d]", number), true);
  for (const int number : updates) {
    std::vector<std::string> text;
    if (!Send(formatText("RETR %d", number)) || !Pop3Reply(&text)) {
      Send("QUIT");
      return true;
    }
    for (const std::string& line : text) Log("[" + line + "]", true);
    ReadInstructions(text, number, m_instructions);
  }
  // Comes after the last RETR, so a line lost halfway through the messages applies nothing, and
  // before the deletions, so messages are not removed until their changes have been tried.
  ApplyInstructions();
  FinishMailbox(messages, updates);
  return true;
}

void CUpdSocket::ApplyInstructions() {
  CRecordChangeEngine engine(m_db, m_pLog);
  const std::string peer = Lower(AddressOf(m_strPeer));
  for (const MailInstruction& in : m_instructions) {
    if (m_pLog) m_pLog->AddLine(formatText("Halvik Instruct [%d] [%d] [%s]", in.a, in.b, in.text), false, true,
                                CLogCtrl::kRed);
    // The number means different things in the two cases: here it is a row of this site's own
    // outbox, below it is the other site's number for a change.
    if (in.b == CSysLogSender::kAcknowledgement) {
      m_pOutbox->DeleteRow(in.a);
      continue;
    }
    // One workspace for each change, so a change that fails is rolled back alone and the loop goes
    // on with the next.
    dao::Workspace workspace(m_db);
    try {
      // The address belongs to the key because numbers are given by the sending site, and two
      // sites can use the same one.
      const std::string key = formatText("[PEER] = '%s' And [OUTID] = %d", SqlQuote(peer), in.a);
      auto received = m_db.openRecordset(kReceivedLog, dao::RecordsetType::Dynaset);
      if (received->findFirst(key)) {
        // Applied in an earlier cycle: only its acknowledgement again.
        Log(formatText("Change %d of [%s] was applied before", in.a, m_strPeer));
        // Acknowledged again because the earlier acknowledgement may not have arrived.
        m_acknowledged.push_back(in.a);
        continue;
      }
      workspace.beginTrans();
      if (engine.ApplyRecordChange(in.b, in.text) != 1) {
        workspace.rollback();
        Log(formatText("Change %d not applied: it is not acknowledged", in.a), true);
        continue;
      }
      // The log row is written in the same transaction as the change. Split apart, a failure
      // between them could leave a change that is applied but not noted, and the next reading
      // would apply it twice.
      received->addNew();
      received->setValue("PEER", dao::Value(peer));
      received->setValue("OUTID", dao::Value(in.a));
      received->setValue("TIME", dao::Value(CDateTime::GetCurrentTime().GetValue()));
      received->update();
      workspace.commitTrans();
      // Only after the commit: an acknowledgement makes the other site delete its row, so it must
      // not be given for a change that can still be rolled back.
      m_acknowledged.push_back(in.a);
    } catch (const dao::DaoError& e) {
      if (workspace.inTransaction()) workspace.rollback();
      Log(StationReportDaoError(e, kReceivedLog, true), true);
    }
  }
}

void CUpdSocket::FinishMailbox(const std::vector<int>& messages, const std::vector<int>& updates) {
  // Mode D deletes the accepted update messages, A deletes all listed mail, including mail that
  // has nothing to do with updates, and other letters delete none. Messages go even if one of
  // their changes failed.
  const std::vector<int>* doomed = m_mode == 'D' ? &updates : m_mode == 'A' ? &messages : nullptr;
  if (doomed)
    for (const int number : *doomed)
      if (!Send(formatText("DELE %d", number)) || !Pop3Reply()) break;
  // POP3 only marks messages at DELE and removes them at QUIT, so QUIT is sent even after a DELE
  // has failed.
  if (Send("QUIT")) Pop3Reply();
}

bool CUpdSocket::RunSmtp() {
  if (!Connect(mailx::kSmtpPort)) return false;
  // Gives true so that `return quit()` reports a session that did connect, whatever stopped it.
  auto quit = [this] {
    if (Send("QUIT")) SmtpReply();
    return true;
  };
  if (SmtpReply() != 220) return quit();
  std::string name = comm::BlockingSocket::localHostName().substr(0, 100);
  if (name.empty()) name = "localhost";
  if (m_security.mode == 1) {
    // TLS required: EHLO, STARTTLS, EHLO again on the secured line.
    bool offered = false;
    if (!Send("EHLO " + name)) return quit();
    std::string line;
    // Reads the reply line by line because SmtpReply would drop the text: "250-STARTTLS" yields
    // "STARTTLS" from its fifth character. The last line, with a blank in place of '-', is checked
    // too before the loop ends.
    for (;;) {
      if (!ReadLine(line)) return true;
      Log(line);
      if (line.size() > 4 && Lower(line.substr(4)) == "starttls") offered = true;
      if (line.size() < 4 || line[3] != '-') break;
    }
    if (!StartsWith(line, "250") || !offered) {
      Log("The SMTP server offers no STARTTLS and TLS is required: nothing is sent", true);
      return quit();
    }
    if (!Send("STARTTLS") || SmtpReply() != 220 || !StartTls()) return true;
    // The handshake starts the SMTP dialogue afresh, so the server has to be greeted again.
    if (!Send("EHLO " + name) || SmtpReply() != 250) return quit();
  } else if (!Send("HELO " + name) || SmtpReply() != 250) {
    return quit();
  }
  if (!Send(formatText("MAIL FROM:<%s>", m_strUser)) || SmtpReply() != 250) return quit();
  const int rcpt = Send(formatText("RCPT TO:<%s>", m_strPeer)) ? SmtpReply() : 0;
  // 251 also accepts the recipient: the server will forward the mail.
  if (rcpt != 250 && rcpt != 251) return quit();
  if (!Send("DATA") || SmtpReply() != 354) return quit();
  std::string bytes;
  for (const std::string& line : UpdateMessageLines(m_strUser, m_strPeer, m_pOutbox->Entries())) {
    Log(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? line.substr(0, line.size() - 2) : line);
    // (A line of the message never starts with '.', but the end line.)
    bytes += SiteWireBytes(line);
  }
  // Completes "\r\n." to the end sequence. With no outbox entries the message is still sent, its
  // begin and end marks next to each other.
  bytes += "\r\n";
  if (m_pSocket->sendAll(bytes, s_replyTimeoutMs) != 0) return true;
  if (SmtpReply() != 250) return quit();
  // Only after the server has accepted the whole message; on the earlier exits the rows stay
  // unmarked.
  m_pOutbox->MarkSent();
  return quit();
}

// ---- the exchange window

CMailExchangeWnd::CMailExchangeWnd(CLogCtrl* log, Settings settings, dao::Database& db)
    : m_pLog(log), m_settings(std::move(settings)), m_db(db), m_outbox(db) {
  if (m_settings.minutes <= 0) m_settings.minutes = 10;
  m_settings.minutes = std::min(m_settings.minutes, kMaxMinutes);
  win::MessageMap<CMailExchangeWnd>(this)
      .on(win::WM_CREATE, &CMailExchangeWnd::OnCreate)
      .on(win::WM_TIMER, &CMailExchangeWnd::OnTimer)
      .on(win::WM_COMMAND, &CMailExchangeWnd::OnCommand);
}

// The window is destroyed in the destructor's body, while the members its handlers use still
// exist.
CMailExchangeWnd::~CMailExchangeWnd() {
  mail::WipeText(m_settings.popPassword);
  destroy();
}

bool CMailExchangeWnd::Create(win::Window* parent) {
  return create("", "Socket Window", win::WS_CHILD, win::Rect{0, 0, 0, 0}, parent, 5);
}

win::LResult CMailExchangeWnd::OnCreate(win::Message&) {
  // The short delay lets Create return first, so MailExchangeItem can store the window's pointer
  // before a session blocks.
  setOneShotTimer(mailx::kCycleTimer, 100);
  return 0;
}

win::LResult CMailExchangeWnd::OnTimer(win::Message& m) {
  if (m.wParam != mailx::kCycleTimer || m_bInSession) return 0;
  killTimer(mailx::kCycleTimer);
  ++m_nCycles;
  m_bPop3Phase = true;
  RunSession(CUpdSocket::kPop3);
  return 0;
}

win::LResult CMailExchangeWnd::OnCommand(win::Message& m) {
  if ((m.wParam & 0xFFFF) == static_cast<unsigned>(mailx::kSessionEnded)) OnSessionEnd();
  return 0;
}

// Blocks until the session is over. The SMTP session gets no password, and its mode letter has no
// effect because only FinishMailbox reads it.
void CMailExchangeWnd::RunSession(CUpdSocket::Kind kind) {
  const Settings& s = m_settings;
  if (kind == CUpdSocket::kPop3)
    m_pSession = std::make_unique<CUpdSocket>(m_pLog, kind, s.popHost, s.popUser, s.popPassword, s.recipient,
                                              s.mode, m_db, this, &m_outbox, s.security);
  else
    m_pSession = std::make_unique<CUpdSocket>(m_pLog, kind, s.smtpHost, s.sender, std::string(), s.recipient, 'X',
                                              m_db, this, &m_outbox, s.security);
  // A failed connect ends the session as a closed line does: the cycle goes
  // on, and the next one tries again.
  m_bInSession = true;
  m_pSession->Run();
  m_bInSession = false;
  // The end message is not posted here, so no further session or timer follows, and the parent is
  // asked to close only once Run has left the stack.
  if (m_bCloseAfter) {
    m_pSession.reset();
    if (parent()) parent()->post(win::WM_CLOSE);
    return;
  }
  // Posted, not called: OnSessionEnd destroys this session and starts the next, which would
  // otherwise nest inside this call.
  post(win::WM_COMMAND, mailx::kSessionEnded);
}

void CMailExchangeWnd::OnSessionEnd() {
  if (!m_pSession) return;
  if (m_bPop3Phase) {
    m_outbox.Clear();
    // The numbers must be copied before the reset below, as the list belongs to the session. Clear
    // comes first, so entries of the last cycle are not sent again.
    for (const int a : m_pSession->Acknowledged()) m_outbox.Add(a, CSysLogSender::kAcknowledgement, std::string());
    m_pSession.reset();
    m_outbox.SelectUnsent();
    m_bPop3Phase = false;
    RunSession(CUpdSocket::kSmtp);
    return;
  }
  m_pSession.reset();
  m_bPop3Phase = true;
  // The wait counts from the end of the SMTP session, not from the start of the cycle: 10 minutes
  // set 600000 ms, however long the sessions took.
  setOneShotTimer(mailx::kCycleTimer, static_cast<unsigned>(m_settings.minutes) * 60000u);
}

// ---- item R

void CUpdMainWindow::MailExchangeItem(const CCommandItem& item) {
  const auto p = item.Parameters(8);
  const std::optional<std::string> password = ItemSecret(p[2]);
  if (!password) {
    AddLine("The password file of the mail exchange item is missing or readable by others: no exchange", true, true,
            CLogCtrl::kRed);
    return;
  }
  if (m_pMailExchange) {
    AddLine("The mail exchange runs already", true);
    return;
  }
  // A line break in a host, a name or an address would end the protocol's
  // line and start another.
  for (const std::string& parameter : p)
    if (std::any_of(parameter.begin(), parameter.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      AddLine("A parameter of the mail exchange item holds a control character: no exchange", true, true,
              CLogCtrl::kRed);
      return;
    }
  if (!m_db.isOpen()) {
    AddLine("No database: the mail exchange does not start", true);
    return;
  }
  CMailExchangeWnd::Settings s;
  s.popHost = p[0];
  s.popUser = p[1];
  s.popPassword = *password;
  s.minutes = static_cast<int>(ItemNumber(p[3]));
  // Anything but a single character becomes 'L', which FinishMailbox treats as deleting nothing.
  s.mode = p[4].size() == 1 ? p[4][0] : 'L';
  s.smtpHost = p[5];
  s.sender = p[6];
  s.recipient = p[7];
  // Without a settings record the defaults stay: TLS when offered, and no password over a plain
  // line.
  if (CTblData* settings = SysSettings().pRecord.get()) {
    s.security.mode = settings->GetByte("SMTPTLS");
    s.security.plainAllowed = settings->GetBool("SMTPPLAIN");
    s.security.caFile = settings->GetStr("SMTPCA");
  }
  auto* exchange = makeChild<CMailExchangeWnd>(m_pLog, std::move(s), m_db);
  // Stored only when the window exists, so after a failed creation a later item is not turned away
  // as running already.
  if (exchange->Create(this)) m_pMailExchange = exchange;
}
