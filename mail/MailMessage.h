#pragma once
// One outgoing message: sender, recipients, subject and a tree of body
// parts, written as the header and MIME body that follow SMTP's DATA.
// Texts are UTF-8 in memory and written in the message's charset.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Clock.h"

namespace mail {

// A name and an address.
struct CMailAddress {
  std::string name;
  std::string address;
  // "name <address>", or the bare address when the name is empty.
  std::string Format() const;
};

// Entries separated by ',' or ';': "name <address>" or a bare address,
// trimmed of blanks; entries without an address are skipped. An entry with
// '<' and no '>' after it makes the list malformed: nothing, and *malformed
// set.
std::vector<CMailAddress> ParseAddressList(std::string_view list, bool* malformed = nullptr);

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// Where written bytes go; false stops the writing (the line failed).
using Sink = std::function<bool(std::string_view bytes)>;

// The boundary a new part gets: a new UUID's text form. Tests fix it.
void SetBoundarySource(std::function<std::string()> source);  // null: UUIDs again
std::string NewBoundary();

class CMailPart {
 public:
  CMailPart();

  // The text with every line end made CR LF; the type becomes text/plain.
  void SetText(std::string_view utf8);
  // Makes the part an attachment of a regular file (false for anything else).
  bool SetFile(const std::string& path);
  bool IsAttachment() const { return !filePath.empty(); }
  void AddChild(const CMailPart& child) { children.push_back(child); }

  // The part's header under its parent's boundary, in `charset` bytes
  // (file names are ASCII, quoted or RFC 2231-encoded).
  std::string GetHeader(const std::string& parentBoundary) const;
  std::string GetFooter() const { return "\r\n--" + boundary + "--"; }

  std::string filePath;
  std::string name;
  std::string contentType = "text/plain";
  std::string charset = "iso-8859-1";
  std::string contentBase, contentId, contentLocation;
  std::string text;  // UTF-8, line ends CR LF
  std::vector<CMailPart> children;
  std::string boundary;
  bool quotedPrintable = true;
};

enum RecipientKind { kTo = 0, kCc = 1, kBcc = 2 };

class CMailMessage {
 public:
  CMailMessage() = default;

  void SetMime(bool on);
  bool Mime() const { return mime_; }
  // The charset of the text parts and header words ("" stays iso-8859-1).
  void SetCharset(const std::string& charset);
  void AddTextBody(std::string_view utf8);
  void AddHtmlBody(std::string_view utf8, const std::string& contentBase);
  // The number of entries added, -1 for an unknown kind or a malformed list.
  int AddRecipients(std::string_view list, int kind);
  void AddRecipient(const CMailAddress& address, int kind);
  // The number of files attached; entries naming no regular file are skipped.
  int AddAttachments(std::string_view list);

  // Why the message cannot be sent as it is (the field named), or nothing:
  // CR, LF or NUL in the subject, a name or a file name; '<', '>', a blank,
  // a control or a non-ASCII character in an address; an unknown charset.
  std::optional<std::string> Check() const;

  // The header, ending with its empty line, dated `now`.
  std::string GetHeader(const platform::sys::LocalTime& now) const;
  // Header and body as DATA carries them (before dot transparency). An
  // attachment is read and encoded as it is written. Returns "" when all
  // was written, else why not (a file that cannot be read, or the sink
  // stopped: "send failed").
  std::string Write(const platform::sys::LocalTime& now, const Sink& sink) const;

  CMailAddress from, replyTo;
  std::string subject;
  std::string mailer = "Dovrenna Halvik email 1.0";
  CMailPart root;
  std::vector<CMailAddress> to, cc, bcc;

 private:
  std::string WritePart(const CMailPart& part, const std::string* parentBoundary, const Sink& sink) const;
  bool mime_ = false;
};

}  // namespace mail
