#pragma once
// The exports of HXSMTP (8-bit: UTF-8 texts) and HXSMTPu (wide: UTF-16
// texts), as callers look them up by name. A null text is an empty one; the
// caller keeps its texts, the library copies what it keeps.
//
//   int SetConnection(int autoDial, server, user, password, int port, bindAddress)
//   int SetStyle(int mime, int html, charset, int authentication)
//   int SetFromAddr(name, address)
//   int SetRecipients(to, cc, bcc)
//   int SetSecurity(int mode, int plainAllowed, caFile)
//       store settings kept until the library is unloaded; each returns 0.
//   int SendEMail(subject, body, attachments)
//       sends one message with the kept settings, blocking the caller (its
//       loop keeps pumping); failures are shown in message boxes. Returns 1
//       when the server took the message, else 0.
//
// See mail/README.md for the settings and the error codes.
template <class Ch>
struct MailExports {
  using SetConnection = int(int autoDial, const Ch* server, const Ch* user, const Ch* password, int port,
                            const Ch* bindAddress);
  using SetStyle = int(int mime, int html, const Ch* charset, int authentication);
  using SetFromAddr = int(const Ch* name, const Ch* address);
  using SetRecipients = int(const Ch* to, const Ch* cc, const Ch* bcc);
  using SetSecurity = int(int mode, int plainAllowed, const Ch* caFile);
  using SendEMail = int(const Ch* subject, const Ch* body, const Ch* attachments);
};
