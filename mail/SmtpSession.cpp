/*
 * Speaks the client side of SMTP over one blocking socket: greeting, optional TLS, login, then one
 * transaction per message. Each step sends a line and reads one whole reply; the code of that
 * reply decides whether the next step runs. Steps return false on failure and leave the cause in
 * lastError_ and lastReply_, which the caller shows. Connect must succeed before SendMessage, and
 * connected_ records whether the line is still fit for a QUIT.
 */
#include "mail/SmtpSession.h"

#include "mail/Codecs.h"
#include "platform/comm/BlockingSocket.h"
#include "platform/comm/TcpSocket.h"
#include "platform/sys/CodePage.h"

#include <cstring>

namespace mail {

namespace {

using platform::comm::TlsFailure;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The text of a reply line after its code and separator.
std::string afterCode(const std::string& line) { return line.size() > 4 ? line.substr(4) : std::string(); }

// A text in the 8-bit code page of the wire; wiped by its owner when secret.
std::string wire(const std::string& utf8) { return platform::sys::utf8ToCp1252(utf8); }

// Dot transparency (RFC 5321 4.5.2) over the whole of DATA: a '.' that
// starts a line, the first line included, is doubled.
class DotStuffer {
 public:
  void Add(std::string_view bytes, std::string& out) {
    std::size_t start = 0;
    // The state from the previous piece decides here, as a line end and its dot may arrive in
    // different pieces.
    if (lineStart_ && !bytes.empty() && bytes[0] == '.') out += '.';
    // The search resumes at the dot itself, which is then copied along with the text after it. ".a
    // CR LF .b" as the first piece becomes "..a CR LF ..b".
    for (std::size_t at; (at = bytes.find("\n.", start)) != std::string_view::npos; start = at + 1) {
      out.append(bytes.substr(start, at + 1 - start));
      out += '.';
    }
    out.append(bytes.substr(start));
    // An empty piece says nothing about line ends and leaves the state as it was.
    if (!bytes.empty()) lineStart_ = bytes.back() == '\n';
  }

 private:
  bool lineStart_ = true;
};

}  // namespace

CSmtpSession::CSmtpSession(Security security)
    : security_(std::move(security)), socket_(std::make_unique<platform::comm::BlockingSocket>()) {}

CSmtpSession::~CSmtpSession() { Disconnect(); }

void CSmtpSession::SetIdle(std::function<void()> idle) { socket_->setIdle(std::move(idle)); }

bool CSmtpSession::secured() const { return socket_->secured(); }

// Returns false so that a step can record its error and leave in one statement.
bool CSmtpSession::Fail(int error) {
  lastError_ = error;
  return false;
}

bool CSmtpSession::Send(const std::string& bytes) {
  const int e = socket_->sendAll(bytes, timeoutMs_);
  if (e == 0) return true;
  return Fail(platform::comm::winsockError(e));
}

bool CSmtpSession::ReadReply(int expected) {
  // A reply is read to its final line (a code and a blank, or the code
  // alone) before its code is judged; bytes after it are dropped, so no
  // line is left over for the next command.
  replyLines_.clear();
  // Stays 0 until a complete reply has come, which lets callers tell a refusal from a broken line.
  lastCode_ = 0;
  std::string buffer;
  char chunk[4096];
  std::size_t total = 0;
  for (;;) {
    for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      // Set for each line, so after a reply of several lines it holds the last one, which is the
      // one shown to the user.
      lastReply_ = line;
      // Accepted forms are "250", "250 text" and "250-text"; anything else cannot be a reply line
      // and ends the reading.
      if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
          (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        lastCode_ = 0;
        return Fail(kErrorNoExpectedReply);
      }
      const int code = std::stoi(line.substr(0, 3));
      const bool final = line.size() == 3 || line[3] == ' ';
      replyLines_.push_back(std::move(line));
      if (final) {
        lastCode_ = code;
        return code == expected || Fail(kErrorNoExpectedReply);
      }
    }
    // Checked before each receive, so a server that keeps sending without a final line cannot hold
    // the session forever. The total may pass the limit by less than one chunk.
    if (total > kMaxReply) {
      lastReply_ = "reply longer than 64 KiB";
      return Fail(kErrorNoExpectedReply);
    }
    const long n = socket_->receive(chunk, sizeof chunk, timeoutMs_);
    if (n <= 0) {
      // Keeps the unfinished line, if any, as the text to show.
      lastReply_ = buffer;
      const int e = socket_->lastError();
      // Zero bytes mean the server closed the line, which sets no socket error; it is reported as
      // a reset.
      return Fail(n == 0 ? platform::comm::winsockError(ECONNRESET) : platform::comm::winsockError(e));
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
  }
}

// The line must bring its own CR LF. If sending fails no reply is awaited.
bool CSmtpSession::Command(const std::string& line, int expected) { return Send(line) && ReadReply(expected); }

bool CSmtpSession::Offers(const std::string& keyword) const {
  // The comparison is exact, so the keyword must be given in upper case, as Ehlo stores them.
  for (const std::string& c : capabilities_)
    if (c == keyword) return true;
  return false;
}

bool CSmtpSession::Ehlo(bool* refused) {
  *refused = false;
  capabilities_.clear();
  // Codes 500 to 504 say that the server does not take the command, and Connect may then try HELO.
  // Other failures are final.
  if (!Command("EHLO " + heloName_ + "\r\n", 250)) {
    *refused = lastCode_ >= 500 && lastCode_ <= 504;
    return false;
  }
  // The keywords of the lines after the first (RFC 5321 4.1.1.1).
  for (std::size_t i = 1; i < replyLines_.size(); ++i) {
    std::string text = afterCode(replyLines_[i]);
    // Only the first word is kept: "250-AUTH LOGIN" is stored as AUTH. Without a blank, find
    // returns npos and substr takes the whole text.
    capabilities_.push_back(upper(text.substr(0, text.find(' '))));
  }
  return true;
}

bool CSmtpSession::Helo() { return Command("HELO " + heloName_ + "\r\n", 250); }

bool CSmtpSession::StartTls(const std::string& server) {
  if (!Command("STARTTLS\r\n", 220)) return false;
  // Whatever came with the 220 was dropped with the reply; what the server
  // said before TLS is forgotten and asked again afterwards.
  capabilities_.clear();
  // The server name goes along so that the certificate can be matched against it.
  const TlsFailure failure = socket_->startTlsClient({security_.caFile, server}, timeoutMs_);
  switch (failure) {
    case TlsFailure::None: break;
    case TlsFailure::Untrusted: lastReply_ = socket_->tlsText(); return Fail(kErrorTlsUntrusted);
    case TlsFailure::NameMismatch: lastReply_ = socket_->tlsText(); return Fail(kErrorTlsWrongName);
    // There is no TLS text for a time-out, so lastReply_ still shows the reply to STARTTLS.
    case TlsFailure::TimedOut: return Fail(kErrorTimedOut);
    default: lastReply_ = socket_->tlsText(); return Fail(kErrorTlsHandshake);
  }
  bool refused = false;
  // A refusal counts as failure here; there is no way back to HELO once TLS is up.
  return Ehlo(&refused);
}

bool CSmtpSession::AuthCramMd5(const std::string& user, const std::string& password) {
  if (!Command("AUTH CRAM-MD5\r\n", 334)) return false;
  const std::string challenge = CBase64Codec::Decode(afterCode(lastReply_));
  std::string key = wire(password);
  unsigned char digest[16];
  // The password is the key and the server's challenge the message, so only the digest crosses the
  // line. The answer is the user name, a blank and 32 hex digits, encoded as base64.
  HmacMd5(challenge.data(), challenge.size(), key.data(), key.size(), digest);
  WipeText(key);
  const std::string response = wire(user) + " " + HexLower(digest, sizeof digest);
  return Command(CBase64Codec::Encode(response) + "\r\n", 235);
}

bool CSmtpSession::AuthLogin(const std::string& user, const std::string& password) {
  if (!Command("AUTH LOGIN\r\n", 334)) return false;
  // The prompt must be the expected one before the user name goes out, and likewise for the
  // password below.
  if (CBase64Codec::Decode(afterCode(lastReply_)) != "Username:") return Fail(kErrorNoExpectedReply);
  if (!Command(CBase64Codec::Encode(wire(user)) + "\r\n", 334)) return false;
  if (CBase64Codec::Decode(afterCode(lastReply_)) != "Password:") return Fail(kErrorNoExpectedReply);
  std::string secret = wire(password);
  std::string line = CBase64Codec::Encode(secret) + "\r\n";
  WipeText(secret);
  // The result is held back so that the line with the password is wiped whether or not the server
  // accepted it.
  const bool ok = Command(line, 235);
  WipeText(line);
  return ok;
}

bool CSmtpSession::AuthLoginPlain(const std::string& user, const std::string& password) {
  // The prompts come as they are, not encoded; each must be the one
  // expected before anything is sent.
  if (!Command("AUTH LOGIN PLAIN\r\n", 334)) return false;
  if (afterCode(lastReply_) != "Username:") return Fail(kErrorNoExpectedReply);
  if (!Command(wire(user) + "\r\n", 334)) return false;
  if (afterCode(lastReply_) != "Password:") return Fail(kErrorNoExpectedReply);
  std::string line = wire(password) + "\r\n";
  const bool ok = Command(line, 235);
  WipeText(line);
  return ok;
}

bool CSmtpSession::Connect(const std::string& server, int auth, const std::string& user, const std::string& password,
                           int port, const std::string& bindAddress) {
  // Must come before the two resets below, since the QUIT for an earlier connection can set both
  // fields.
  Disconnect();
  lastError_ = 0;
  lastReply_.clear();
  // Checked before the cast, which would turn 65536 into 0.
  if (port < 0 || port > 65535) return Fail(platform::comm::winsockError(EINVAL));
  if (const int e = socket_->connect(server, static_cast<uint16_t>(port), bindAddress, timeoutMs_); e != 0)
    return Fail(platform::comm::winsockError(e));
  // Set before the greeting is read, so that failed can still say QUIT when the server answers
  // with another code.
  connected_ = true;
  auto failed = [this] {
    // Disconnect may send QUIT and read its reply, which overwrites both fields; the copies keep
    // the first cause.
    const int error = lastError_;
    const std::string reply = lastReply_;
    // QUIT only on a line that still carries replies.
    if (error != kErrorNoExpectedReply && error != kErrorPlainRefused && error != kErrorTlsNotOffered &&
        error != kErrorInvalidParameter)
      connected_ = false;
    Disconnect();
    lastError_ = error;
    lastReply_ = reply;
    return false;
  };
  if (!ReadReply(220)) return failed();
  if (heloName_ == "auto") {
    // The name found replaces "auto", so it is looked up once per session, and the cut at 100
    // characters keeps the command line short.
    heloName_ = platform::comm::BlockingSocket::localHostName().substr(0, 100);
    if (heloName_.empty()) heloName_ = "localhost";
  }
  if (auth < kAuthNone || auth > kAuthLoginPlain) {
    Fail(kErrorInvalidParameter);
    return failed();
  }

  bool refused = false;
  // Mode 2 does not try STARTTLS at all. Without a login HELO is enough; with one, EHLO is sent.
  if (security_.mode == 2) {
    if (auth == kAuthNone ? !Helo() : !Ehlo(&refused)) return failed();
  } else {
    if (!Ehlo(&refused)) {
      // HELO is tried only if the server refused EHLO, no login is wanted and mode 1 does not
      // demand TLS, because neither login nor STARTTLS is attempted after HELO.
      if (!refused || auth != kAuthNone || security_.mode == 1 || !Helo()) return failed();
    } else if (Offers("STARTTLS")) {
      if (!StartTls(server)) return failed();
    }
    if (security_.mode == 1 && !secured()) {
      lastReply_ = "the server does not offer STARTTLS";
      Fail(kErrorTlsNotOffered);
      return failed();
    }
  }
  // These two logins send the password itself, so they need TLS or the caller's consent. CRAM-MD5
  // sends a digest and is not held back.
  if ((auth == kAuthLogin || auth == kAuthLoginPlain) && !secured() && !security_.plainAllowed) {
    lastReply_ = "the password would cross the line unencrypted";
    Fail(kErrorPlainRefused);
    return failed();
  }
  bool ok = true;
  if (auth == kAuthCramMd5) ok = AuthCramMd5(user, password);
  else if (auth == kAuthLogin) ok = AuthLogin(user, password);
  else if (auth == kAuthLoginPlain) ok = AuthLoginPlain(user, password);
  return ok || failed();
}

bool CSmtpSession::SendMessage(const CMailMessage& message, const platform::sys::LocalTime& now) {
  lastError_ = 0;
  if (!connected_) return Fail(platform::comm::winsockError(ENOTCONN));
  // After a bad reply the line still works and stays open, so a later Disconnect can say QUIT.
  auto refused = [this] {
    if (lastError_ == kErrorNoExpectedReply) {
      lastError_ = kErrorBadCommand;
    } else {
      // A silent or broken line takes no QUIT.
      connected_ = false;
      socket_->close();
    }
    return false;
  };
  if (!Command("MAIL FROM:<" + message.from.address + ">\r\n", 250)) return refused();
  for (const auto* list : {&message.to, &message.cc, &message.bcc})
    for (const CMailAddress& a : *list) {
      // 251: the server takes it and forwards it.
      if (!Send("RCPT TO:<" + a.address + ">\r\n")) return refused();
      // One refused recipient ends the whole transaction before DATA, so the message is not sent
      // to only some of them.
      if (!ReadReply(250) && lastCode_ != 251) return refused();
    }
  if (!Command("DATA\r\n", 354)) return refused();

  DotStuffer stuffer;
  std::string out;
  bool lineFailed = false;
  // Gathers small writes and sends once at least 64 KiB are waiting. After a failed send it
  // returns false, which stops the writer.
  const Sink sink = [&](std::string_view bytes) {
    stuffer.Add(bytes, out);
    if (out.size() >= 64 * 1024) {
      lineFailed = !Send(out);
      out.clear();
    }
    return !lineFailed;
  };
  std::string why = message.Write(now, sink);
  // Sends what remained below the threshold; the sink cannot know which piece is the last.
  if (why.empty() && !out.empty() && !Send(out)) why = "send failed";
  if (!why.empty()) {
    // Without the end of data the server drops the message; no QUIT.
    if (!lineFailed && why != "send failed") lastReply_ = why;
    socket_->close();
    connected_ = false;
    // An attachment that cannot be read sets no error code itself, and the caller needs one other
    // than 0.
    if (lastError_ == 0) lastError_ = kErrorBadCommand;
    return false;
  }
  // Sent past the stuffer, which would double the dot. The leading CR LF ends the last line of the
  // body, so the dot stands alone on its line even if the text had no final line end.
  if (!Command("\r\n.\r\n", 250)) return refused();
  return true;
}

void CSmtpSession::Disconnect() {
  if (connected_) {
    // Cleared before the QUIT, so a second call, such as the destructor's, sends nothing and just
    // closes the socket.
    connected_ = false;
    if (!Command("QUIT\r\n", 221) && lastError_ == kErrorNoExpectedReply) lastError_ = kErrorBadCommand;
  }
  socket_->close();
}

}  // namespace mail
