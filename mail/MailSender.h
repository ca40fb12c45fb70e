#pragma once
// The kept settings of the mail library and the send that uses them: what
// the exports store and what SendEMail does with it. Texts are UTF-8.
#include <functional>
#include <string>

#include "mail/SmtpSession.h"
#include "platform/sys/Clock.h"

namespace mail {

class MailSender {
 public:
  MailSender() = default;
  ~MailSender();  // wipes the password
  MailSender(const MailSender&) = delete;
  MailSender& operator=(const MailSender&) = delete;

  // The password replaces (and wipes) the one kept before.
  void SetConnection(int autoDial, const std::string& server, const std::string& user, const std::string& password,
                     int port, const std::string& bindAddress);
  void SetStyle(int mime, int html, const std::string& charset, int authentication);
  void SetFromAddr(const std::string& name, const std::string& address);
  void SetRecipients(const std::string& to, const std::string& cc, const std::string& bcc);
  void SetSecurity(int mode, int plainAllowed, const std::string& caFile);

  // Builds and sends one message with the kept settings; a failure is shown
  // in a message box. 1 when the server took the message, else 0 (also at
  // once when a send is already running on this thread).
  int SendEMail(const std::string& subject, const std::string& body, const std::string& attachments);

  // Seams: where boxes go (text, caption, style), the clock of the Date
  // line, the session's time-out, the HELO name, what runs while waiting.
  std::function<void(const std::string&, const std::string&, unsigned)> showBox;
  std::function<platform::sys::LocalTime()> clock = platform::sys::localTime;
  int timeoutMs = 60000;
  std::string heloName = "auto";
  std::function<void()> idle;

 private:
  bool Build(CMailMessage& message, const std::string& subject, const std::string& body,
             const std::string& attachments, std::string* why) const;
  void Box(const std::string& text) const;

  int autoDial_ = 0;
  std::string server_, user_, password_, bindAddress_;
  int port_ = 0;
  int mime_ = 0, html_ = 0, authentication_ = 0;
  std::string charset_;
  std::string fromName_, fromAddress_;
  std::string to_, cc_, bcc_;
  Security security_;
  bool sending_ = false;
};

// Box styles as the window layer numbers them.
inline constexpr unsigned kBoxStop = 0x10;

}  // namespace mail
