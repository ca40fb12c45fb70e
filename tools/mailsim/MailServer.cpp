#include "tools/mailsim/MailServer.h"

#include "mail/Codecs.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace mailsim {

namespace {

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
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    transcript += side + text.substr(start, end - start) + "\n";
    start = end + 2;
  }
}

}  // namespace

class MailServer::Session {
 public:
  Session(MailServer& server, std::unique_ptr<platform::comm::BlockingSocket> socket)
      : server_(server), options_(server.options_), socket_(std::move(socket)) {}

  void Run() {
    if (!Say("GREETING", "220 " + options_.hostName + " ESMTP mailsim\r\n")) return;
    std::string line;
    while (ReadLine(&line)) {
      Record(line);
      std::string text = line.substr(0, line.size() - 2);
      const std::string verb = upper(text.substr(0, text.find(' ')));
      const std::string argument = text.size() > verb.size() + 1 ? text.substr(verb.size() + 1) : std::string();
      if (!Handle(verb, argument)) return;
    }
  }

 private:
  bool Handle(const std::string& verb, const std::string& argument) {
    const bool needTls = options_.requireTls && !socket_->secured();
    if (verb == "EHLO") {
      std::string reply = "250-" + options_.hostName + " greets " + argument + "\r\n";
      if (options_.offerStartTls && !socket_->secured()) reply += "250-STARTTLS\r\n";
      reply += "250-8BITMIME\r\n250 AUTH CRAM-MD5 LOGIN PLAIN\r\n";
      return Say(verb, reply);
    }
    if (verb == "HELO") return Say(verb, "250 " + options_.hostName + "\r\n");
    if (verb == "STARTTLS") {
      if (!options_.offerStartTls || socket_->secured()) return Say(verb, "454 4.7.0 TLS not available\r\n");
      if (!Say(verb, "220 2.0.0 Ready to start TLS\r\n")) return false;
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
      return !lastSent_.starts_with("354") || Data();
    }
    if (verb == "QUIT") {
      Say(verb, "221 2.0.0 Bye\r\n");
      return false;
    }
    if (verb == "RSET" || verb == "NOOP") return Say(verb, "250 2.0.0 Ok\r\n");
    return Say(verb, "500 5.5.2 Error: command not recognized\r\n");
  }

  bool Auth(const std::string& mechanism) {
    std::string user, password, line;
    if (mechanism == "CRAM-MD5") {
      if (!Say("AUTH", "334 " + mail::CBase64Codec::Encode(options_.challenge) + "\r\n") || !ReadLine(&line)) return false;
      Record(line);
      const std::string answer = mail::CBase64Codec::Decode(line);
      unsigned char digest[16];
      mail::HmacMd5(options_.challenge.data(), options_.challenge.size(), options_.password.data(),
                    options_.password.size(), digest);
      const bool ok = answer == options_.user + " " + mail::HexLower(digest, 16);
      return Say("AUTH-PASS", ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
    }
    const bool login = mechanism == "LOGIN";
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

  bool Data() {
    std::string message, line;
    std::size_t size = 0;
    for (;;) {
      if (!ReadLine(&line)) return false;
      if (line == ".\r\n") break;
      const std::size_t skip = line[0] == '.' ? 1 : 0;
      size += line.size() - skip;
      if (options_.keepMessages) message.append(line, skip, std::string::npos);
    }
    {
      std::lock_guard lock(server_.mutex_);
      if (options_.keepMessages) server_.messages_.push_back(message);
      server_.transcript_ += "C: <message of " + std::to_string(size) + " bytes>\n";
      if (options_.keepMessages && !options_.mailboxFolder.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04zu.eml", server_.messages_.size());
        std::ofstream(options_.mailboxFolder + name, std::ios::binary) << message;
      }
    }
    return Say("END", "250 2.0.0 Ok: queued\r\n");
  }

  // The scripted reply of an event, else the default one. False ends the
  // session.
  bool Say(const std::string& event, const std::string& text) {
    const int n = ++counts_[event];
    const Reply* scripted = nullptr;
    if (auto it = options_.script.find(event + "#" + std::to_string(n)); it != options_.script.end())
      scripted = &it->second;
    else if (auto all = options_.script.find(event); all != options_.script.end())
      scripted = &all->second;
    if (!scripted) return Send(text);
    sleepMs(scripted->delayMs);
    if (scripted->drop) return false;
    if (scripted->silent) {
      // Wait for the client to give up.
      char b[256];
      while (!server_.stopping_) {
        const long got = socket_->receive(b, sizeof b, 100);
        if (got == 0 || (got < 0 && socket_->lastError() != ETIMEDOUT)) break;
      }
      return false;
    }
    if (scripted->pieces.empty()) return Send(scripted->text);
    for (std::size_t i = 0; i < scripted->pieces.size(); ++i) {
      if (i) sleepMs(scripted->pieceDelayMs);
      if (!Send(scripted->pieces[i])) return false;
    }
    return true;
  }

  bool Send(const std::string& text) {
    lastSent_ = text;
    {
      std::lock_guard lock(server_.mutex_);
      addLines(server_.transcript_, "S: ", text);
    }
    return socket_->sendAll(text, 5000) == 0;
  }

  void Record(const std::string& line) {
    std::lock_guard lock(server_.mutex_);
    server_.clientLines_.push_back(line);
    addLines(server_.transcript_, "C: ", line);
  }

  // One line with its CR LF; false when the client went or the server stops.
  bool ReadLine(std::string* line) {
    for (;;) {
      if (const std::size_t end = buffer_.find("\r\n", start_); end != std::string::npos) {
        line->assign(buffer_, start_, end + 2 - start_);
        start_ = end + 2;
        return true;
      }
      buffer_.erase(0, start_);
      start_ = 0;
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

int MailServer::start(uint16_t port) {
  if (const int e = listener_.listen("127.0.0.1", port); e != 0) return e;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return 0;
}

void MailServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.close();
}

void MailServer::run() {
  while (!stopping_) {
    auto socket = listener_.accept(100);
    if (!socket) continue;
    Session(*this, std::move(socket)).Run();
    std::lock_guard lock(mutex_);
    ++sessions_;
    ended_.notify_all();
  }
}

bool MailServer::waitSessions(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sessions_ >= count; });
}

std::vector<std::string> MailServer::clientLines() const {
  std::lock_guard lock(mutex_);
  return clientLines_;
}

std::string MailServer::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

std::vector<std::string> MailServer::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace mailsim
