#pragma once
// The client side of one SMTP conversation: connect, greeting, EHLO or
// HELO, STARTTLS, authentication, one message, QUIT.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/MailMessage.h"

namespace platform::comm {
class BlockingSocket;
}

namespace mail {

// How the line is secured.
struct Security {
  // 0: EHLO always (HELO after a 500-504 refusal), STARTTLS when offered;
  // 1: STARTTLS required; 2: no STARTTLS, HELO without authentication and
  // EHLO with it.
  int mode = 0;
  // LOGIN and LOGIN PLAIN may send the credentials over a line without TLS.
  bool plainAllowed = false;
  std::string caFile;  // "" = the system's trusted roots
};

// Error codes of the session besides the Winsock ones (lastError()).
enum SessionError {
  kErrorBadCommand = 22,         // MAIL FROM, RCPT TO, DATA, end of data or QUIT answered otherwise
  kErrorInvalidParameter = 87,   // an authentication kind other than 0-3
  kErrorNoExpectedReply = 10043, // a reply without the expected code or content
  kErrorTimedOut = 10060,        // no complete reply in time
  kErrorBadName = 10022,         // a name that does not resolve
  kErrorTlsNotOffered = 30001,   // TLS required and the server does not offer STARTTLS
  kErrorTlsHandshake = 30002,    // the TLS handshake failed
  kErrorTlsUntrusted = 30003,    // the server's certificate is not trusted
  kErrorTlsWrongName = 30004,    // the certificate names another server
  kErrorPlainRefused = 30005,    // LOGIN or LOGIN PLAIN on a line without TLS, not allowed
};

enum AuthKind { kAuthNone = 0, kAuthCramMd5 = 1, kAuthLogin = 2, kAuthLoginPlain = 3 };

class CSmtpSession {
 public:
  static constexpr std::size_t kMaxReply = 64 * 1024;

  explicit CSmtpSession(Security security = {});
  ~CSmtpSession();  // Disconnect
  CSmtpSession(const CSmtpSession&) = delete;
  CSmtpSession& operator=(const CSmtpSession&) = delete;

  // Milliseconds of silence a reply may take (and the look-up, the connect
  // and each write); 60000 unless set.
  void SetTimeout(int ms) { timeoutMs_ = ms; }
  // "auto": this computer's host name.
  void SetHeloName(const std::string& name) { heloName_ = name; }
  // Called while the session waits (the caller's loop pumps there).
  void SetIdle(std::function<void()> idle);

  // Connects and introduces itself, securing the line and authenticating as
  // the settings say. True when ready to send. Texts are UTF-8; the
  // password is not kept.
  bool Connect(const std::string& server, int auth, const std::string& user, const std::string& password, int port,
               const std::string& bindAddress);
  // Sends one message; true when the server accepted it.
  bool SendMessage(const CMailMessage& message, const platform::sys::LocalTime& now);
  // QUIT when connected, then closes the line.
  void Disconnect();

  // Reads one whole reply; true when its code is the expected one.
  bool ReadReply(int expected);

  int lastError() const { return lastError_; }
  const std::string& lastReply() const { return lastReply_; }  // its last line
  int lastCode() const { return lastCode_; }
  bool secured() const;

 private:
  bool Command(const std::string& line, int expected);
  bool Send(const std::string& bytes);
  bool Ehlo(bool* refused);
  bool Helo();
  bool StartTls(const std::string& server);
  bool AuthCramMd5(const std::string& user, const std::string& password);
  bool AuthLogin(const std::string& user, const std::string& password);
  bool AuthLoginPlain(const std::string& user, const std::string& password);
  bool Offers(const std::string& keyword) const;
  bool Fail(int error);

  Security security_;
  std::unique_ptr<platform::comm::BlockingSocket> socket_;
  bool connected_ = false;
  std::string lastReply_;
  std::vector<std::string> replyLines_;  // every line of the last reply
  std::vector<std::string> capabilities_;  // the EHLO reply's keywords
  std::string heloName_ = "auto";
  int timeoutMs_ = 60000;
  int lastCode_ = 0;
  int lastError_ = 0;
};

}  // namespace mail
