/*
 * Keeps the settings of the library between calls and turns them into one blocking send. The
 * setters only store values; a mistake in them shows up when SendEMail builds a message from them.
 * SendEMail then dials if asked, runs one SMTP session and hangs up. Failures end in a message box
 * and a return of 0.
 */
#include "mail/MailSender.h"

#include "mail/Codecs.h"
#include "platform/net/ConnectionState.h"
#include "platform/sys/Format.h"

namespace mail {

namespace {

// Marks a send as running for as long as it lives.
class Running {
 public:
  explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
  // Clears the flag on every way out of the send, an exception included; otherwise later sends
  // would be turned away.
  ~Running() { flag_ = false; }

 private:
  bool& flag_;
};

// Dials only when there is no connection yet, and a result of 0 from the attempt counts as
// success.
bool AutoDialConnect() { return platform::net::isConnected() || platform::net::attemptConnect() == 0; }

void AutoDialHangup() { platform::net::autodialHangup(); }

}  // namespace

MailSender::~MailSender() { WipeText(password_); }

void MailSender::SetConnection(int autoDial, const std::string& server, const std::string& user,
                               const std::string& password, int port, const std::string& bindAddress) {
  // Wiped before the assignment, which may release the old buffer or overwrite only part of it.
  WipeText(password_);
  autoDial_ = autoDial;
  server_ = server;
  user_ = user;
  password_ = password;
  port_ = port;
  bindAddress_ = bindAddress;
}

void MailSender::SetStyle(int mime, int html, const std::string& charset, int authentication) {
  mime_ = mime;
  html_ = html;
  charset_ = charset;
  authentication_ = authentication;
}

void MailSender::SetFromAddr(const std::string& name, const std::string& address) {
  fromName_ = name;
  fromAddress_ = address;
}

void MailSender::SetRecipients(const std::string& to, const std::string& cc, const std::string& bcc) {
  to_ = to;
  cc_ = cc;
  bcc_ = bcc;
}

void MailSender::SetSecurity(int mode, int plainAllowed, const std::string& caFile) {
  // A mode outside 0 to 2 is stored as 0.
  security_.mode = mode >= 0 && mode <= 2 ? mode : 0;
  security_.plainAllowed = plainAllowed != 0;
  security_.caFile = caFile;
}

void MailSender::Box(const std::string& text) const {
  if (showBox) showBox(text, "HXSMTP", kBoxStop);
}

bool MailSender::Build(CMailMessage& message, const std::string& subject, const std::string& body,
                       const std::string& attachments, std::string* why) const {
  // The charset comes first because each part copies the root's charset when it is created.
  message.SetCharset(charset_);
  message.SetMime(mime_ != 0);
  const std::pair<const std::string*, const char*> lists[] = {{&to_, "To"}, {&cc_, "Cc"}, {&bcc_, "Bcc"}};
  for (int kind = kTo; kind <= kBcc; ++kind) {
    const std::string& list = *lists[kind].first;
    if (kind != kTo && list.empty()) continue;
    if (message.AddRecipients(list, kind) < 0) {
      *why = std::string("malformed entry in the ") + lists[kind].second + " list";
      return false;
    }
  }
  if (!subject.empty()) message.subject = subject;
  if (!body.empty()) {
    if (html_) message.AddHtmlBody(body, "");
    else message.AddTextBody(body);
  }
  if (!attachments.empty()) message.AddAttachments(attachments);
  message.from = {fromName_, fromAddress_};
  message.replyTo = message.from;
  // Runs last so that it sees the sender, the recipients and the attachments together.
  if (auto problem = message.Check()) {
    *why = *problem;
    return false;
  }
  return true;
}

int MailSender::SendEMail(const std::string& subject, const std::string& body, const std::string& attachments) {
  // The idle callback runs while the session waits and may lead back here. Such a nested call
  // returns 0 without a box and leaves the running send alone.
  if (sending_) return 0;
  Running running(sending_);

  CMailMessage message;
  std::string why;
  if (!Build(message, subject, body, attachments, &why)) {
    Box(platform::sys::formatText("Couldn't send message!\nResponse:%s", why));
    return 0;
  }
  // The result is not looked at: without a line the connect below fails and reports it.
  if (autoDial_) AutoDialConnect();

  int sent = 0;
  {
    // The inner block ends the session before the hang-up, so the QUIT sent by its destructor
    // still finds the line open.
    CSmtpSession session(security_);
    session.SetTimeout(timeoutMs);
    session.SetHeloName(heloName);
    if (idle) session.SetIdle(idle);
    if (!session.Connect(server_, authentication_, user_, password_, port_, bindAddress_)) {
      Box(platform::sys::formatText("Couldn't connect to server!, Error:%d", session.lastError()));
    } else if (!session.SendMessage(message, clock())) {
      Box(platform::sys::formatText("Couldn't send message!\nResponse:%s", session.lastReply()));
    } else {
      sent = 1;
    }
  }
  if (autoDial_) AutoDialHangup();
  return sent;
}

}  // namespace mail
