// Item E: one mail with attached files through the mail library's wide
// build, loaded for the one mail and unloaded after it.
#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "platform/module/Library.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "update/CommandItem.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

using platform::sys::formatText;

namespace {

constexpr const char* kSmtpLibrary = "HXSMTPu.dll";

}  // namespace

// The binding of one sending: every export looked up by name at its call;
// without the library or the export a call does nothing and gives 0.
class SmtpDllBinding {
 public:
  // A failed load shows a message but does not throw: the object stays usable, and its calls then
  // give 0.
  SmtpDllBinding() {
    m_lib = LoadSystemLibrary(kSmtpLibrary);
    if (!m_lib.loaded())
      StationMessage(formatText("Error loading SMTP DLL [%s]\r\n", std::string(kSmtpLibrary)), kProductName,
                     msgbox::Ok | msgbox::IconExclamation);
  }
  int SetConnection(int autoDial, const std::u16string& server, const std::u16string& user,
                    const std::u16string& password, int port, const std::u16string& bind) {
    // The type written here is all that describes the export's parameters. Nothing compares it
    // with the library, so a wrong one compiles and fails only at the call.
    auto* f = Find<int(int, const char16_t*, const char16_t*, const char16_t*, int, const char16_t*)>("SetConnection");
    return f ? f(autoDial, server.c_str(), user.c_str(), password.c_str(), port, bind.c_str()) : 0;
  }
  int SetStyle(int mime, int html, const std::u16string& charset, int authentication) {
    auto* f = Find<int(int, int, const char16_t*, int)>("SetStyle");
    return f ? f(mime, html, charset.c_str(), authentication) : 0;
  }
  int SetFromAddr(const std::u16string& name, const std::u16string& address) {
    auto* f = Find<int(const char16_t*, const char16_t*)>("SetFromAddr");
    return f ? f(name.c_str(), address.c_str()) : 0;
  }
  int SetRecipients(const std::u16string& to, const std::u16string& cc, const std::u16string& bcc) {
    auto* f = Find<int(const char16_t*, const char16_t*, const char16_t*)>("SetRecipients");
    return f ? f(to.c_str(), cc.c_str(), bcc.c_str()) : 0;
  }
  int SendEMail(const std::u16string& subject, const std::u16string& body, const std::u16string& files) {
    auto* f = Find<int(const char16_t*, const char16_t*, const char16_t*)>("SendEMail");
    return f ? f(subject.c_str(), body.c_str(), files.c_str()) : 0;
  }

 private:
  // The pointer is good only while m_lib stays loaded, which is why each call fetches it anew and
  // none is kept.
  template <class F>
  F* Find(const char* name) {
    return m_lib.loaded() ? m_lib.function<F>(name) : nullptr;
  }
  platform::module::Library m_lib;
};

// Tells "no secret could be read" (nullopt) from an empty secret, which is a valid result. A
// parameter without a leading '@' is the secret itself.
std::optional<std::string> ItemSecret(const std::string& parameter) {
  if (parameter.empty() || parameter.front() != '@') return parameter;
  // "@path": the secret is the first line of a file only its owner may read.
  namespace fs = std::filesystem;
  const fs::path path = parameter.substr(1);
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions();
  // Any right of the group or of others is enough to refuse: 0600 passes, while 0640 leaves 0040
  // under the mask 0077 and is turned down. A path whose status cannot be read is refused as well.
  if (ec || (perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string secret;
  // An empty file fails here, but a file whose first line is empty gives an empty secret.
  if (!in.is_open() || !std::getline(in, secret)) return std::nullopt;
  // The file is opened in binary, so a CR LF line end leaves its CR, which would become part of
  // the password.
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return secret;
}

void CUpdMainWindow::SendMailWithFiles(const std::string& server, int port, const std::string& sender,
                                       const std::string& to, const std::string& cc, const std::string& files,
                                       const std::string& extra, const std::string& user,
                                       const std::string& password, int authentication) {
  using platform::sys::utf8ToUtf16;
  AddLine(formatText("Sending e-mail: Server [%s] From [%s] To [%s] File [%s]\r\n", server, sender, to, files));
  // Lives to the end of the method, so the library stays loaded across the calls below: they set
  // up the mail step by step, and SendEMail has to come last.
  SmtpDllBinding smtp;
  smtp.SetConnection(0, utf8ToUtf16(server), utf8ToUtf16(user), utf8ToUtf16(password), port, u"");
  smtp.SetFromAddr(u"", utf8ToUtf16(sender));
  smtp.SetStyle(1, 0, u"iso-8859-1", authentication);
  smtp.SetRecipients(utf8ToUtf16(to), utf8ToUtf16(cc), u"");
  // These stay empty without a settings record, and the subject is then just ", , ".
  std::string fcl, city, state;
  if (CTblData* settings = SysSettings().pRecord.get()) {
    fcl = settings->GetStr("FCL");
    city = settings->GetStr("CITY");
    state = settings->GetStr("STATE");
  }
  const std::string subject = formatText("%s, %s, %s", fcl, city, state);
  // The extra text follows the full stop directly, so a blank or line break between them has to
  // come with it.
  const std::string body = formatText("Attached file(s) [%s].", files) + extra;
  // Only this result is logged; those of the setup calls are dropped. A 0 also appears when the
  // library or the export was not found.
  const int result = smtp.SendEMail(utf8ToUtf16(subject), utf8ToUtf16(body), utf8ToUtf16(files));
  AddLine(formatText("Sending e-mail result code [%d]", result));
}

// The password is resolved before the library is loaded, so an unreadable password file stops the
// item with a red log line and no attempt to send.
void CUpdMainWindow::MailItem(const CCommandItem& item) {
  const auto p = item.Parameters(12);
  const std::optional<std::string> password = ItemSecret(p[8]);
  if (!password) {
    AddLine("The password file of the e-mail item is missing or readable by others: no mail sent", true, true,
            CLogCtrl::kRed);
    return;
  }
  SendMailWithFiles(p[0], static_cast<int>(ItemNumber(p[1])), p[2], p[3], p[4], p[5], p[6], p[7], *password,
                    static_cast<int>(ItemNumber(p[9])));
}
