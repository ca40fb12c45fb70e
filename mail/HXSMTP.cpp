// HXSMTP: the exports of the mail library over the kept settings. Built
// twice: HXSMTP with UTF-8 texts, HXSMTPu (HXSMTP_WIDE) with UTF-16 ones.
#include "mail/Codecs.h"
#include "mail/MailExports.h"
#include "mail/MailSender.h"

#include "platform/sys/CodePage.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

#include <string>
#include <type_traits>

#define HXSMTP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef HXSMTP_WIDE
using Ch = char16_t;
std::string text(const Ch* s) { return s ? platform::sys::utf16ToUtf8(s) : std::string(); }
#else
using Ch = char;
std::string text(const Ch* s) { return s ? std::string(s) : std::string(); }
#endif

// The module's kept settings, from load to unload.
mail::MailSender& sender() {
  static mail::MailSender kept;
  return kept;
}

// Boxes and the pumping while a send waits go to the calling thread's loop.
void bindToCallerLoop(mail::MailSender& s) {
  s.showBox = [](const std::string& message, const std::string& caption, unsigned style) {
    if (platform::win::Loop::currentOrNull()) platform::win::messageBox(nullptr, message, caption, style);
  };
  platform::win::Loop* loop = platform::win::Loop::currentOrNull();
  if (loop && !loop->manualClock())
    s.idle = [loop] { loop->pumpMessages(); };
  else
    s.idle = nullptr;
}

}  // namespace

HXSMTP_EXPORT int SetConnection(int autoDial, const Ch* server, const Ch* user, const Ch* password, int port,
                                const Ch* bindAddress) {
  std::string secret = text(password);
  sender().SetConnection(autoDial, text(server), text(user), secret, port, text(bindAddress));
  mail::WipeText(secret);
  return 0;
}

HXSMTP_EXPORT int SetStyle(int mime, int html, const Ch* charset, int authentication) {
  sender().SetStyle(mime, html, text(charset), authentication);
  return 0;
}

HXSMTP_EXPORT int SetFromAddr(const Ch* name, const Ch* address) {
  sender().SetFromAddr(text(name), text(address));
  return 0;
}

HXSMTP_EXPORT int SetRecipients(const Ch* to, const Ch* cc, const Ch* bcc) {
  sender().SetRecipients(text(to), text(cc), text(bcc));
  return 0;
}

HXSMTP_EXPORT int SetSecurity(int mode, int plainAllowed, const Ch* caFile) {
  sender().SetSecurity(mode, plainAllowed, text(caFile));
  return 0;
}

HXSMTP_EXPORT int SendEMail(const Ch* subject, const Ch* body, const Ch* attachments) {
  mail::MailSender& s = sender();
  bindToCallerLoop(s);
  return s.SendEMail(text(subject), text(body), text(attachments));
}

// The exports' types are the ones callers look up.
static_assert(std::is_same_v<decltype(SetConnection), MailExports<Ch>::SetConnection>);
static_assert(std::is_same_v<decltype(SetStyle), MailExports<Ch>::SetStyle>);
static_assert(std::is_same_v<decltype(SetFromAddr), MailExports<Ch>::SetFromAddr>);
static_assert(std::is_same_v<decltype(SetRecipients), MailExports<Ch>::SetRecipients>);
static_assert(std::is_same_v<decltype(SetSecurity), MailExports<Ch>::SetSecurity>);
static_assert(std::is_same_v<decltype(SendEMail), MailExports<Ch>::SendEMail>);
