#pragma once
// An SMTP or POP3 server on a loopback port for tests: a real conversation
// by default (SMTP: EHLO/HELO, STARTTLS, AUTH CRAM-MD5, LOGIN and the LOGIN
// PLAIN exchange, MAIL, RCPT, DATA, QUIT; POP3 over the SMTP side's mailbox
// folder), any reply replaced by a script, a transcript of both sides and
// every message kept byte for byte.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm/BlockingSocket.h"

namespace mailsim {

// A scripted reply. `text` is sent as it is (its lines end CR LF; it may
// hold several lines, or bytes after the reply). `pieces`, when given, are
// sent instead, `pieceDelayMs` apart. `delayMs` passes first. `silent`:
// nothing is sent and the server waits for the client to go; `drop`: the
// connection is closed instead.
struct Reply {
  std::string text;
  std::vector<std::string> pieces;
  int delayMs = 0;
  int pieceDelayMs = 0;
  bool silent = false;
  bool drop = false;
};

struct Options {
  std::string hostName = "mailsim.test";
  bool offerStartTls = false;
  bool requireTls = false;  // AUTH and MAIL before STARTTLS: 530
  platform::comm::TlsServerOptions tls;
  std::string user = "user", password = "secret";
  std::string challenge = "<1896.697170952@mailsim.test>";
  std::string mailboxFolder;  // "" = messages kept in memory only
  // POP3 instead of SMTP, over the NNNN.eml files of mailboxFolder: USER,
  // PASS, APOP (offered in the greeting with `challenge` when offerApop),
  // CAPA, STLS (offerStartTls; requireTls refuses logging in before it),
  // STAT, LIST, UIDL, TOP, RETR, DELE (files deleted at QUIT), RSET, NOOP.
  bool pop3 = false;
  bool offerApop = false;
  bool keepMessages = true;   // false: messages are read and dropped
  // Replies by event: "GREETING", a command's verb ("EHLO", "MAIL", "RCPT",
  // "DATA", "QUIT", ...), "AUTH-USER" and "AUTH-PASS" (the replies after
  // the user and the password lines), "END" (after the end of data). "VERB#n"
  // applies to the n-th of its kind in a session only.
  std::map<std::string, Reply> script;
};

class MailServer {
 public:
  explicit MailServer(Options options = {});
  ~MailServer();  // stops
  MailServer(const MailServer&) = delete;
  MailServer& operator=(const MailServer&) = delete;

  // Listens on 127.0.0.1 (port 0: a free one) and serves in a thread of its
  // own, one session at a time. 0 or the errno.
  int start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return listener_.port(); }

  // Waits until `count` sessions have ended; false at the time-out.
  bool waitSessions(int count, int timeoutMs = 5000);

  // What the clients sent, line by line, each with its CR LF (DATA's lines
  // are not listed; see messages()).
  std::vector<std::string> clientLines() const;
  // Both sides, "C: " and "S: " lines without their CR LF.
  std::string transcript() const;
  // The messages taken, as the client sent them after dot transparency is
  // undone (also stored as NNNN.eml in the mailbox folder).
  std::vector<std::string> messages() const;

 private:
  class Session;
  void run();

  Options options_;
  platform::comm::BlockingListener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  int sessions_ = 0;
  std::vector<std::string> clientLines_;
  std::string transcript_;
  std::vector<std::string> messages_;
};

}  // namespace mailsim
