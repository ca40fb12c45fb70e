#include "tools/mailsim/MailServer.h"

#include "mail/Codecs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mailsim {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

void sleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The reply lines of a text, without their line ends, for the transcript.
void addLines(std::string& transcript, const char* side, const std::string& text) {
  // A line end at the close of the text adds no empty line: "250-a\r\n250 b\r\n" gives two lines,
  // and a last piece without CR LF still gives one.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    transcript += side + text.substr(start, end - start) + "\n";
    start = end + 2;
  }
}

}  // namespace

// One connection, from greeting to close. It runs wholly on the server's thread inside run(), so
// the references to the server and its options stay valid.
class MailServer::Session {
 public:
  Session(MailServer& server, std::unique_ptr<platform::comm::BlockingSocket> socket)
      : server_(server), options_(server.options_), socket_(std::move(socket)) {}

  void Run() {
    if (options_.pop3) {
      std::string greeting = "+OK mailsim POP3 ready";
      // An APOP client hashes this challenge together with the password, so it has to appear in
      // the greeting.
      if (options_.offerApop) greeting += " " + options_.challenge;
      if (Say("GREETING", greeting + "\r\n")) Serve(&Session::HandlePop3);
      return;
    }
    if (Say("GREETING", "220 " + options_.hostName + " ESMTP mailsim\r\n")) Serve(&Session::Handle);
  }

 private:
  // Each command line to `handle` (verb upper-cased, argument) until it
  // ends the session or the client goes.
  void Serve(bool (Session::*handle)(const std::string&, const std::string&)) {
    std::string line;
    while (ReadLine(&line)) {
      Record(line);
      // ReadLine returns lines with their CR LF, so there are at least two bytes to cut.
      std::string text = line.substr(0, line.size() - 2);
      const std::string verb = upper(text.substr(0, text.find(' ')));
      // "MAIL FROM:<a>" gives the verb MAIL and the argument "FROM:<a>". "QUIT", with or without a
      // blank after it, gives an empty argument.
      const std::string argument = text.size() > verb.size() + 1 ? text.substr(verb.size() + 1) : std::string();
      if (!(this->*handle)(verb, argument)) return;
    }
  }

  // The SMTP commands. The result tells whether the session goes on, not whether the command was
  // accepted: a 5xx reply that was sent also returns true.
  bool Handle(const std::string& verb, const std::string& argument) {
    const bool needTls = options_.requireTls && !socket_->secured();
    if (verb == "EHLO") {
      std::string reply = "250-" + options_.hostName + " greets " + argument + "\r\n";
      // Offered only while the connection is plain, so the EHLO a client repeats after the
      // handshake no longer lists it.
      if (options_.offerStartTls && !socket_->secured()) reply += "250-STARTTLS\r\n";
      // The blank after 250, in place of a hyphen, marks the last line of the reply.
      reply += "250-8BITMIME\r\n250 AUTH CRAM-MD5 LOGIN PLAIN\r\n";
      return Say(verb, reply);
    }
    if (verb == "HELO") return Say(verb, "250 " + options_.hostName + "\r\n");
    if (verb == "STARTTLS") {
      if (!options_.offerStartTls || socket_->secured()) return Say(verb, "454 4.7.0 TLS not available\r\n");
      if (!Say(verb, "220 2.0.0 Ready to start TLS\r\n")) return false;
      // Whatever was received in clear before the handshake is dropped, so that it can't be taken
      // for commands of the secured session.
      buffer_.clear();
      start_ = 0;
      return socket_->startTlsServer(options_.tls, 5000) == platform::comm::TlsFailure::None;
    }
    if (verb == "AUTH") {
      if (needTls) return Say(verb, "530 5.7.0 Must issue a STARTTLS command first\r\n");
      return Auth(upper(argument));
    }
    if (verb == "MAIL" || verb == "RCPT") {
      if (needTls) return Say(verb, "530 5.7.0 Must issue a STARTTLS command first\r\n");
      return Say(verb, "250 2.1.0 Ok\r\n");
    }
    if (verb == "DATA") {
      if (!Say(verb, "354 End data with <CR><LF>.<CR><LF>\r\n")) return false;
      // A script may have replaced the 354 with a refusal. The client then sends no message, and
      // the next line has to be read as a command.
      return !lastSent_.starts_with("354") || Data();
    }
    if (verb == "QUIT") {
      Say(verb, "221 2.0.0 Bye\r\n");
      return false;
    }
    if (verb == "RSET" || verb == "NOOP") return Say(verb, "250 2.0.0 Ok\r\n");
    return Say(verb, "500 5.5.2 Error: command not recognized\r\n");
  }

  // Returns whether the session goes on; a refused login also returns true. The replies have
  // separate events, AUTH, AUTH-USER and AUTH-PASS, so a script can aim at one step of the
  // exchange.
  bool Auth(const std::string& mechanism) {
    std::string user, password, line;
    if (mechanism == "CRAM-MD5") {
      if (!Say("AUTH", "334 " + mail::CBase64Codec::Encode(options_.challenge) + "\r\n") || !ReadLine(&line)) return false;
      Record(line);
      const std::string answer = mail::CBase64Codec::Decode(line);
      unsigned char digest[16];
      // The client must answer with its user name, a blank and the lower-case hex HMAC-MD5 of the
      // challenge, keyed with the password. The same text is built here and compared whole.
      mail::HmacMd5(options_.challenge.data(), options_.challenge.size(), options_.password.data(),
                    options_.password.size(), digest);
      const bool ok = answer == options_.user + " " + mail::HexLower(digest, 16);
      return Say("AUTH-PASS", ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
    }
    const bool login = mechanism == "LOGIN";
    // The whole argument is the mechanism name, so "LOGIN PLAIN" counts as one mechanism and a
    // plain "PLAIN" gets 504.
    if (!login && mechanism != "LOGIN PLAIN") return Say("AUTH", "504 5.5.4 Unrecognized mechanism\r\n");
    // LOGIN asks in base64; the LOGIN PLAIN exchange asks and answers as it is.
    auto in = [login](const std::string& s) { return login ? mail::CBase64Codec::Decode(s) : s; };
    auto out = [login](const std::string& s) { return login ? mail::CBase64Codec::Encode(s) : s; };
    if (!Say("AUTH", "334 " + out("Username:") + "\r\n") || !ReadLine(&line)) return false;
    Record(line);
    user = in(line.substr(0, line.size() - 2));
    if (!Say("AUTH-USER", "334 " + out("Password:") + "\r\n") || !ReadLine(&line)) return false;
    Record(line);
    password = in(line.substr(0, line.size() - 2));
    const bool ok = user == options_.user && password == options_.password;
    return Say("AUTH-PASS", ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
  }

  // Reads up to the line holding a single dot. If the client goes before that, the message is
  // neither kept nor counted.
  bool Data() {
    std::string message, line;
    std::size_t size = 0;
    for (;;) {
      if (!ReadLine(&line)) return false;
      if (line == ".\r\n") break;
      // Undoes the doubling of leading dots: "..hi" with its CR LF is 6 bytes on the wire and adds
      // 5 to the size. Reading line[0] is valid because a line holds at least CR LF.
      const std::size_t skip = line[0] == '.' ? 1 : 0;
      size += line.size() - skip;
      if (options_.keepMessages) message.append(line, skip, std::string::npos);
    }
    {
      // The lock ends with this block, before the reply, because Send takes the same mutex.
      std::lock_guard lock(server_.mutex_);
      if (options_.keepMessages) server_.messages_.push_back(message);
      server_.transcript_ += "C: <message of " + std::to_string(size) + " bytes>\n";
      if (options_.keepMessages && !options_.mailboxFolder.empty()) {
        // The next number free in the folder (a POP3 side may delete some).
        for (std::size_t n = server_.messages_.size();; ++n) {
          char name[32];
          std::snprintf(name, sizeof name, "/%04zu.eml", n);
          const std::string path = options_.mailboxFolder + name;
          if (std::filesystem::exists(path)) continue;
          std::ofstream(path, std::ios::binary) << message;
          break;
        }
      }
    }
    return Say("END", "250 2.0.0 Ok: queued\r\n");
  }

  // ---- POP3

  struct Pop3Message {
    std::string path;
    std::string bytes;
    // Only a mark, which RSET takes back; the file itself goes at QUIT.
    bool deleted = false;
  };

  // CAPA, QUIT and NOOP work in either state. Before login only the TLS and login commands are
  // known, and after it only the mailbox commands, so those below can rely on a filled mailbox_.
  bool HandlePop3(const std::string& verb, const std::string& argument) {
    const bool needTls = options_.requireTls && !socket_->secured();
    if (verb == "CAPA") {
      std::string reply = "+OK Capability list follows\r\nUSER\r\nTOP\r\nUIDL\r\n";
      if (options_.offerStartTls && !socket_->secured()) reply += "STLS\r\n";
      return Say(verb, reply + ".\r\n");
    }
    if (verb == "QUIT") {
      // Deletions happen only here, so a connection that breaks off leaves the marked files in
      // place, as POP3 requires.
      if (loggedIn_)
        for (const Pop3Message& m : mailbox_)
          if (m.deleted) std::filesystem::remove(m.path);
      Say(verb, "+OK mailsim POP3 signing off\r\n");
      return false;
    }
    if (verb == "NOOP") return Say(verb, "+OK\r\n");
    if (!loggedIn_) {
      if (verb == "STLS") {
        if (!options_.offerStartTls || socket_->secured()) return Say(verb, "-ERR TLS not available\r\n");
        if (!Say(verb, "+OK Begin TLS negotiation\r\n")) return false;
        // As in SMTP, input from before the handshake must not carry over into the secured
        // session.
        buffer_.clear();
        start_ = 0;
        return socket_->startTlsServer(options_.tls, 5000) == platform::comm::TlsFailure::None;
      }
      if ((verb == "USER" || verb == "PASS" || verb == "APOP") && needTls)
        return Say(verb, "-ERR Must issue a STLS command first\r\n");
      if (verb == "USER") {
        // Any name is accepted here; a wrong one shows only in the reply to PASS.
        user_ = argument;
        return Say(verb, "+OK\r\n");
      }
      if (verb == "PASS") return LogIn(user_ == options_.user && argument == options_.password);
      if (verb == "APOP") {
        // The argument is the user name, a blank and the MD5 of challenge followed by password.
        // The digest is compared as lower-case hex, so upper-case digits fail.
        const std::size_t blank = argument.find(' ');
        Md5Digest digest(options_.challenge + options_.password);
        return LogIn(options_.offerApop && blank != std::string::npos && argument.substr(0, blank) == options_.user &&
                     argument.substr(blank + 1) == digest.hex);
      }
      return Say(verb, "-ERR Not logged in\r\n");
    }
    if (verb == "STAT") {
      std::size_t count = 0, size = 0;
      for (const Pop3Message& m : mailbox_)
        if (!m.deleted) ++count, size += m.bytes.size();
      return Say(verb, "+OK " + std::to_string(count) + " " + std::to_string(size) + "\r\n");
    }
    if (verb == "LIST" || verb == "UIDL") {
      // Numbers are positions in the mailbox counted from 1, and deleted messages keep theirs:
      // with 1 of 3 deleted, the list shows 2 and 3. UIDL gives the file name, which stays the
      // same from one session to the next.
      auto item = [&](std::size_t i) {
        return std::to_string(i + 1) + " " +
               (verb == "LIST" ? std::to_string(mailbox_[i].bytes.size())
                               : std::filesystem::path(mailbox_[i].path).filename().string());
      };
      if (!argument.empty()) {
        const Pop3Message* m = Find(argument);
        return Say(verb, m ? "+OK " + item(static_cast<std::size_t>(m - mailbox_.data())) + "\r\n"
                           : "-ERR No such message\r\n");
      }
      std::string reply = "+OK\r\n";
      for (std::size_t i = 0; i < mailbox_.size(); ++i)
        if (!mailbox_[i].deleted) reply += item(i) + "\r\n";
      return Say(verb, reply + ".\r\n");
    }
    if (verb == "RETR" || verb == "TOP") {
      // "2 10" splits into message 2 and 10 body lines. Without a blank, substr takes the whole
      // argument as the number.
      const std::size_t blank = argument.find(' ');
      Pop3Message* m = Find(argument.substr(0, blank));
      if (!m) return Say(verb, "-ERR No such message\r\n");
      // Negative stands for the whole message, as RETR needs it; TOP with 0 sends the header and
      // the blank line after it.
      long bodyLines = -1;
      if (verb == "TOP") {
        if (blank == std::string::npos) return Say(verb, "-ERR Syntax: TOP msg n\r\n");
        bodyLines = std::atol(argument.c_str() + blank + 1);
      }
      return Say(verb, "+OK\r\n" + Stuffed(m->bytes, bodyLines) + ".\r\n");
    }
    if (verb == "DELE") {
      Pop3Message* m = Find(argument);
      if (!m) return Say(verb, "-ERR No such message\r\n");
      m->deleted = true;
      return Say(verb, "+OK Message deleted\r\n");
    }
    if (verb == "RSET") {
      for (Pop3Message& m : mailbox_) m.deleted = false;
      return Say(verb, "+OK\r\n");
    }
    return Say(verb, "-ERR Unknown command\r\n");
  }

  struct Md5Digest {
    explicit Md5Digest(const std::string& text) {
      mail::Md5Context context;
      mail::Md5Init(context);
      mail::Md5Update(context, text.data(), text.size());
      unsigned char digest[16];
      mail::Md5Final(context, digest);
      hex = mail::HexLower(digest, 16);
    }
    std::string hex;
  };

  // Both PASS and APOP end here and share the event PASS. After a refusal the client may try
  // again. On success the mailbox is a snapshot: files that arrive later appear at the next login.
  bool LogIn(bool ok) {
    if (!ok) return Say("PASS", "-ERR Authentication failed\r\n");
    loggedIn_ = true;
    mailbox_.clear();
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a folder that can't be opened gives an empty mailbox instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(options_.mailboxFolder, ec))
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting gives the messages steady numbers.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      mailbox_.push_back(Pop3Message{file.string(), bytes.str()});
    }
    return Say("PASS", "+OK Logged in, " + std::to_string(mailbox_.size()) + " messages\r\n");
  }

  Pop3Message* Find(const std::string& number) {
    // Text that is no number becomes 0 and is refused like any number below 1, past the end or
    // marked deleted. The pointer stays good because mailbox_ doesn't change size after login.
    const long n = std::atol(number.c_str());
    if (n < 1 || static_cast<std::size_t>(n) > mailbox_.size() || mailbox_[n - 1].deleted) return nullptr;
    return &mailbox_[n - 1];
  }

  // A message's lines (the header and `bodyLines` of the body, all when
  // negative) with CR LF ends and a '.' doubled at the start of a line.
  static std::string Stuffed(const std::string& bytes, long bodyLines) {
    std::string out;
    bool inBody = false;
    long body = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      // Takes lines ending in LF or CR LF, so both come out with CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start = end + 1;
      // Stands before the test for the blank line, so that line isn't counted as body. With
      // bodyLines 1 the first body line passes (0 >= 1 fails) and the second stops the loop.
      if (inBody && bodyLines >= 0 && body++ >= bodyLines) break;
      if (!inBody && line.empty()) inBody = true;
      if (!line.empty() && line[0] == '.') out += '.';
      out += line + "\r\n";
    }
    return out;
  }

  bool loggedIn_ = false;
  std::string user_;
  std::vector<Pop3Message> mailbox_;

  // The scripted reply of an event, else the default one. False ends the
  // session.
  bool Say(const std::string& event, const std::string& text) {
    // Events are counted per session, scripted or not. The second reply to AUTH looks for "AUTH#2"
    // first and for plain "AUTH" after that.
    const int n = ++counts_[event];
    const Reply* scripted = nullptr;
    if (auto it = options_.script.find(event + "#" + std::to_string(n)); it != options_.script.end())
      scripted = &it->second;
    else if (auto all = options_.script.find(event); all != options_.script.end())
      scripted = &all->second;
    if (!scripted) return Send(text);
    // The delay comes first, so it also holds back a drop or the start of a silence.
    sleepMs(scripted->delayMs);
    if (scripted->drop) return false;
    if (scripted->silent) {
      // Wait for the client to give up.
      char b[256];
      // Input is read and thrown away until the client closes or the connection fails. A timeout
      // only leads to another look at stopping_, so stop() isn't held up by a silent session.
      while (!server_.stopping_) {
        const long got = socket_->receive(b, sizeof b, 100);
        if (got == 0 || (got < 0 && socket_->lastError() != ETIMEDOUT)) break;
      }
      return false;
    }
    if (scripted->pieces.empty()) return Send(scripted->text);
    for (std::size_t i = 0; i < scripted->pieces.size(); ++i) {
      // No pause before the first piece; the later ones let a client meet a reply split over
      // several reads.
      if (i) sleepMs(scripted->pieceDelayMs);
      if (!Send(scripted->pieces[i])) return false;
    }
    return true;
  }

  bool Send(const std::string& text) {
    // The reply is noted before it is sent, so a client that has received it will find it in the
    // transcript. A reply that fails to go out is noted too.
    lastSent_ = text;
    {
      std::lock_guard lock(server_.mutex_);
      addLines(server_.transcript_, "S: ", text);
    }
    return socket_->sendAll(text, 5000) == 0;
  }

  // clientLines_ keeps the CR LF, while the transcript drops it. Lines of a message body don't
  // come through here.
  void Record(const std::string& line) {
    std::lock_guard lock(server_.mutex_);
    server_.clientLines_.push_back(line);
    addLines(server_.transcript_, "C: ", line);
  }

  // One line with its CR LF; false when the client went or the server stops.
  bool ReadLine(std::string* line) {
    for (;;) {
      // Lines that arrive together are handed out one per call, with start_ moving along the
      // buffer.
      if (const std::size_t end = buffer_.find("\r\n", start_); end != std::string::npos) {
        line->assign(buffer_, start_, end + 2 - start_);
        start_ = end + 2;
        return true;
      }
      // Used bytes are cut off only once no whole line is left, which saves shifting the buffer
      // for every line.
      buffer_.erase(0, start_);
      start_ = 0;
      // More than 1,048,576 bytes without a line end also close the session.
      if (server_.stopping_ || buffer_.size() > 1 << 20) return false;
      char chunk[65536];
      const long n = socket_->receive(chunk, sizeof chunk, 100);
      if (n == 0 || (n < 0 && socket_->lastError() != ETIMEDOUT)) return false;
      if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  MailServer& server_;
  const Options& options_;
  std::unique_ptr<platform::comm::BlockingSocket> socket_;
  std::string buffer_;
  std::size_t start_ = 0;  // where the unread part of buffer_ begins
  std::string lastSent_;
  std::map<std::string, int> counts_;
};

MailServer::MailServer(Options options) : options_(std::move(options)) {}

MailServer::~MailServer() { stop(); }

// Returns 0, or the error of listen, in which case no thread is started. stopping_ must be cleared
// before the thread starts, or run() would return at once after an earlier stop.
int MailServer::start(uint16_t port) {
  if (const int e = listener_.listen("127.0.0.1", port); e != 0) return e;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return 0;
}

// The thread is joined before the listener closes, because it may still be in accept. A second
// call, such as the destructor's, finds nothing to join.
void MailServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.close();
}

void MailServer::run() {
  while (!stopping_) {
    // Waits in short turns so that stopping_ is seen even when no client comes.
    auto socket = listener_.accept(100);
    if (!socket) continue;
    // The temporary Session, and the socket it owns, is gone at the end of this statement, so a
    // session is counted only once it is over.
    Session(*this, std::move(socket)).Run();
    std::lock_guard lock(mutex_);
    ++sessions_;
    ended_.notify_all();
  }
}

// `count` is the total since the server object was made, not since this call: after one session,
// waiting for another takes 2. False means the time ran out.
bool MailServer::waitSessions(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sessions_ >= count; });
}

// Returns a copy made under the lock, since a running session may be adding lines; transcript()
// and messages() do the same.
std::vector<std::string> MailServer::clientLines() const {
  std::lock_guard lock(mutex_);
  return clientLines_;
}

std::string MailServer::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

// Stays empty unless keepMessages is set.
std::vector<std::string> MailServer::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace mailsim
