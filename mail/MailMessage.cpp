/*
 * Turns the fields of one outgoing message into the bytes that follow SMTP's DATA. The body is a
 * tree of parts under a root: without MIME the root itself holds the text, with MIME the root
 * holds only a preamble and the texts and attachments are its children. Callers fill in charset,
 * bodies, recipients and files, ask Check whether the result can be written, then call Write.
 * Write hands the header to a sink and walks the tree depth first, encoding attachments as it
 * reads them. A sink that returns false ends the walk, and the reason travels back as a text,
 * empty for success.
 */
#include "mail/MailMessage.h"

#include "mail/Charset.h"
#include "mail/Codecs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

namespace mail {

namespace {

constexpr char kMimePreamble[] = "This is a multi-part message in MIME format";
// Counted in whole lines of input, so a full piece read from a file ends where an output line
// ends.
constexpr std::size_t kAttachmentPiece = Base64LineWriter::kLineBytes * 1024;  // 76 KiB of lines a piece

// Removes blanks only: a tab or a line break stays in the text, and in an address Check then
// refuses it. A text of blanks alone becomes empty, because b runs up to e.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The entries of a list separated by ',' or ';'.
std::vector<std::string_view> splitList(std::string_view list) {
  // The entries are views into the caller's list, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // i runs one past the last character so that the entry after the last separator is stored too.
  // "a,b" gives two entries, "a;;b" three with an empty one in the middle, and an empty list one
  // empty entry; callers skip the empty ones.
  for (std::size_t i = 0; i <= list.size(); ++i)
    if (i == list.size() || list[i] == ',' || list[i] == ';') {
      out.push_back(list.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Guards the source and also the generator inside uuidText, since NewBoundary calls either one
// with the lock held. The mutex is not recursive, so a source must not call NewBoundary or
// SetBoundarySource itself.
std::mutex boundaryMutex;
std::function<std::string()> boundarySource;

std::string uuidText() {
  static std::mt19937_64 random{std::random_device{}()};
  std::uint64_t hi = random(), lo = random();
  // Bits 12 to 15 of hi are the first digit of the third group, which therefore reads 4.
  hi = (hi & ~0xF000ull) | 0x4000ull;           // version 4
  // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
  lo = (lo & ~(3ull << 62)) | (2ull << 62);     // the variant of RFC 4122
  // The text takes 32 digits, 4 dashes and the final NUL, 37 bytes in all.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

bool isTSpecial(char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

// A parameter of a MIME header: a token as it is, other ASCII in quotes,
// anything else RFC 2231-encoded as UTF-8 ("name*=utf-8''...").
std::string parameter(const std::string& key, const std::string& value) {
  // An empty value cannot be a token, so it falls through to the quoted form and goes out as
  // name="".
  bool token = !value.empty(), ascii = true;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 128) ascii = false;
    // A blank, a control or a separator rules out the bare form but not the quoted one: a file
    // named "a b.txt" becomes name="a b.txt".
    if (c <= 32 || c >= 127 || isTSpecial(ch)) token = false;
  }
  if (token) return key + "=" + value;
  if (ascii) {
    std::string quoted = key + "=\"";
    for (const char ch : value) {
      // Inside quotes these two would end the text or swallow the next character, so a backslash
      // goes before each.
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    return quoted + "\"";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded = key + "*=utf-8''";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    // The star, the apostrophe and the percent sign are legal in tokens but have a meaning in the
    // encoded form, so they are escaped as well. An a-umlaut, the UTF-8 bytes C3 A4, comes out as
    // %C3%A4.
    if (c < 128 && c > 32 && c != 127 && !isTSpecial(ch) && ch != '*' && ch != '\'' && ch != '%') {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

bool isPhraseSpecial(char c) { return std::string_view("()<>[]:;@\\,\"").find(c) != std::string_view::npos; }

// An address for a header: only the display name is encoded.
std::string headerAddress(const CMailAddress& a, const std::string& charset) {
  if (a.name.empty()) return a.address;
  // A name the charset cannot hold keeps its UTF-8 bytes instead of failing the header.
  const std::string bytes = ToCharset(a.name, charset).value_or(a.name);
  std::string name = EncodeHeaderWord(bytes, charset, true);
  // Unchanged bytes mean that no encoded word was made, and only then may quotes be added: an
  // encoded word inside quotes would be read literally. A name such as Sales (EU), if left
  // unencoded, needs the quotes because of its parentheses.
  if (name == bytes) {
    bool special = false;
    for (const char ch : bytes) special = special || isPhraseSpecial(ch);
    if (special) {
      name = "\"";
      for (const char ch : bytes) {
        if (ch == '"' || ch == '\\') name += '\\';
        name += ch;
      }
      name += '"';
    }
  }
  return name + " <" + a.address + ">";
}

std::string addressList(const std::vector<CMailAddress>& list, const std::string& charset) {
  std::string out;
  for (const CMailAddress& a : list) {
    if (!out.empty()) out += ',';
    out += headerAddress(a, charset);
  }
  return out;
}

std::string dateText(const platform::sys::LocalTime& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The sign is printed separately, so hours and minutes are split from the magnitude: -210
  // minutes gives -0330.
  const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
  char text[64];
  // The double modulo keeps both table indexes in range even for bad clock values: day -1 reads
  // entry 6, month 0 reads entry 11.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[(t.dayOfWeek % 7 + 7) % 7],
                t.day, kMonths[((t.month - 1) % 12 + 12) % 12], t.year, t.hour, t.minute, t.second,
                t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

bool holdsLineBreak(std::string_view s) {
  // The length 3 is given explicitly because the NUL would otherwise end the set after CR and LF.
  // Any of them in a header text could end its line early and turn the rest into a header line of
  // its own.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Addresses are written between angle brackets in headers and in the SMTP commands, so neither a
// bracket nor a blank may occur inside. An empty address passes, as there is no character to
// object to.
bool badAddress(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 32 || c >= 127 || ch == '<' || ch == '>') return true;
  }
  return false;
}

}  // namespace

// Plain text without quoting or encoding; the header lines are built with headerAddress instead.
std::string CMailAddress::Format() const { return name.empty() ? address : name + " <" + address + ">"; }

std::vector<CMailAddress> ParseAddressList(std::string_view list, bool* malformed) {
  if (malformed) *malformed = false;
  std::vector<CMailAddress> out;
  for (const std::string_view entry : splitList(list)) {
    CMailAddress a;
    const std::size_t open = entry.find('<');
    if (open == std::string_view::npos) {
      a.address = trim(entry);
    } else {
      // The search starts at the opening bracket, so an earlier '>' does not count. Text after the
      // closing one is ignored.
      const std::size_t close = entry.find('>', open);
      if (close == std::string_view::npos) {
        if (malformed) *malformed = true;
        // Entries already parsed are dropped too, so a caller gets either the whole list or
        // nothing.
        return {};
      }
      a.name = trim(entry.substr(0, open));
      a.address = trim(entry.substr(open + 1, close - open - 1));
    }
    if (!a.address.empty()) out.push_back(std::move(a));
  }
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without moving start forward, and the loop
  // below would not end.
  if (from.empty()) return text;
  std::string out;
  std::size_t start = 0;
  // The search goes on behind the match in the source text, so inserted text is not searched
  // again. Replacing "aa" by "b" in "aaa" gives "ba".
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Parts that exist already keep the boundary they were made with.
void SetBoundarySource(std::function<std::string()> source) {
  std::lock_guard lock(boundaryMutex);
  boundarySource = std::move(source);
}

std::string NewBoundary() {
  std::lock_guard lock(boundaryMutex);
  return boundarySource ? boundarySource() : uuidText();
}

// Each part built from scratch draws a boundary, even one that never gets children, while a copy
// keeps that of its original. A source that counts its calls must allow for this.
CMailPart::CMailPart() : boundary(NewBoundary()) {}

void CMailPart::SetText(std::string_view utf8) {
  // The pairs must be reduced first, or the CR and the LF of one pair would count as two line
  // ends. "a CR LF b CR c" becomes two line ends, each CR LF.
  text = ReplaceAll(ReplaceAll(ReplaceAll(std::string(utf8), "\r\n", "\n"), "\r", "\n"), "\n", "\r\n");
  // This also overwrites the type of an HTML part, so AddHtmlBody sets the type again after
  // calling here.
  contentType = "text/plain";
}

bool CMailPart::SetFile(const std::string& path) {
  std::error_code ec;
  // With the error code argument a path that cannot be examined yields false instead of an
  // exception, and the part is left unchanged.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  // Only the path is kept. WritePart opens the file, so it must still be there when the message is
  // sent.
  filePath = path;
  name = std::filesystem::path(path).filename().string();
  contentType = "application/octet-stream";
  return true;
}

std::string CMailPart::GetHeader(const std::string& parentBoundary) const {
  std::string h;
  if (IsAttachment()) {
    h = "\r\n\r\n--" + parentBoundary + "\r\nContent-Type: " + contentType + "; charset=" + charset + "; " +
        parameter("name", name);
    if (!children.empty()) h += "; Boundary=\"" + boundary + "\"";
    h += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " + parameter("filename", name) +
         "\r\n";
  } else {
    h = "\r\n--" + parentBoundary + "\r\nContent-Type: " + contentType + "; charset=" + charset;
    if (!children.empty()) h += "; Boundary=\"" + boundary + "\"";
    h += "\r\n";
    // WritePart reads the same flag to choose the encoding, so header and content agree.
    if (quotedPrintable) h += "Content-Transfer-Encoding: quoted-printable\r\n";
  }
  if (!contentBase.empty()) h += "Content-Base: " + contentBase + "\r\n";
  if (!contentId.empty()) h += "Content-ID: " + contentId + "\r\n";
  if (!contentLocation.empty()) h += "Content-Location: " + contentLocation + "\r\n";
  // The empty line ends the part's header; what WritePart sends next is content.
  return h + "\r\n";
}

void CMailMessage::SetMime(bool on) {
  // AddHtmlBody and AddAttachments call this with true each time. Without the early return each
  // call would clear the parts added before it.
  if (on == mime_) return;
  mime_ = on;
  root.children.clear();
  if (on) {
    // A body set before MIME was on sits in the root, whose text now becomes the preamble, so it
    // moves to a child part.
    const std::string kept = root.text;
    root.text = kMimePreamble;
    root.contentType = "multipart/mixed";
    if (!kept.empty()) AddTextBody(kept);
  }
}

void CMailMessage::SetCharset(const std::string& charset) {
  root.charset = charset.empty() ? "iso-8859-1" : charset;
  // Attachments keep the charset they were given when they were added.
  for (CMailPart& child : root.children)
    if (!child.IsAttachment()) child.charset = root.charset;
}

void CMailMessage::AddTextBody(std::string_view utf8) {
  if (!mime_) {
    root.SetText(utf8);
    return;
  }
  // An existing text part is overwritten, so a message has one plain body however often this is
  // called.
  for (CMailPart& child : root.children)
    if (child.contentType == "text/plain" && !child.IsAttachment()) {
      child.SetText(utf8);
      return;
    }
  root.text = kMimePreamble;
  root.contentType = "multipart/mixed";
  CMailPart part;
  part.charset = root.charset;
  part.SetText(utf8);
  // AddChild stores a copy, so the part must be complete by now; later changes to the local one
  // would be lost.
  root.AddChild(part);
}

void CMailMessage::AddHtmlBody(std::string_view utf8, const std::string& contentBase) {
  // An HTML part only goes out inside a MIME message.
  SetMime(true);
  for (CMailPart& child : root.children)
    if (child.contentType == "text/html") {
      child.SetText(utf8);
      // SetText has just made the part text/plain, and without this line the HTML would be shown
      // as source.
      child.contentType = "text/html";
      return;
    }
  root.text = kMimePreamble;
  // The container's type follows the body part added last; adding attachments leaves it alone.
  root.contentType = "multipart/related";
  CMailPart part;
  part.charset = root.charset;
  part.SetText(utf8);
  part.contentType = "text/html";
  part.contentBase = contentBase;
  root.AddChild(part);
}

int CMailMessage::AddRecipients(std::string_view list, int kind) {
  if (kind < kTo || kind > kBcc) return -1;
  bool malformed = false;
  // The whole list is parsed before anything is stored, so a malformed one leaves the recipients
  // as they were. An empty list is no error and returns 0.
  const auto entries = ParseAddressList(list, &malformed);
  if (malformed) return -1;
  for (const CMailAddress& a : entries) AddRecipient(a, kind);
  return static_cast<int>(entries.size());
}

void CMailMessage::AddRecipient(const CMailAddress& address, int kind) {
  (kind == kTo ? to : kind == kCc ? cc : bcc).push_back(address);
}

int CMailMessage::AddAttachments(std::string_view list) {
  int count = 0;
  for (const std::string_view entry : splitList(list)) {
    const std::string path = trim(entry);
    CMailPart part;
    if (path.empty() || !part.SetFile(path)) continue;
    // MIME is switched on only once a file has been accepted, so a list without usable files
    // leaves a plain message plain.
    SetMime(true);
    part.charset = root.charset;
    root.AddChild(part);
    ++count;
  }
  return count;
}

std::optional<std::string> CMailMessage::Check() const {
  // Converting an empty text is just a probe for whether the charset is known.
  if (!ToCharset("", root.charset)) return "unknown charset " + root.charset;
  if (holdsLineBreak(subject)) return "line break in the subject";
  if (holdsLineBreak(from.name) || holdsLineBreak(replyTo.name)) return "line break in the sender's name";
  if (badAddress(from.address) || badAddress(replyTo.address)) return "invalid character in the sender's address";
  const std::pair<const char*, const std::vector<CMailAddress>*> lists[] = {{"To", &to}, {"Cc", &cc}, {"Bcc", &bcc}};
  for (const auto& [field, list] : lists)
    for (const CMailAddress& a : *list) {
      if (holdsLineBreak(a.name)) return std::string("line break in a name of the ") + field + " list";
      if (badAddress(a.address)) return std::string("invalid character in an address of the ") + field + " list";
    }
  for (const CMailPart& part : root.children)
    if (holdsLineBreak(part.name)) return "line break in an attachment's file name";
  return std::nullopt;
}

std::string CMailMessage::GetHeader(const platform::sys::LocalTime& now) const {
  const std::string& cs = root.charset;
  const std::string subjectBytes = ToCharset(subject, cs).value_or(subject);
  // The Bcc list gets no header line; those recipients appear only in the RCPT commands of the
  // SMTP session.
  std::string h = "From: " + headerAddress(from, cs) + "\r\nTo: " + addressList(to, cs) + "\r\n";
  if (!cc.empty()) h += "Cc: " + addressList(cc, cs) + "\r\n";
  h += "Subject: " + EncodeHeaderWord(subjectBytes, cs) + "\r\nDate: " + dateText(now) + "\r\nX-Mailer: " +
       EncodeHeaderWord(mailer, cs) + "\r\n";
  // MIME without children has no parts to separate, so it is written as a single body without a
  // boundary.
  const bool multipart = mime_ && !root.children.empty();
  if (multipart) {
    h += "MIME-Version: 1.0\r\nContent-Type: " + root.contentType + "; boundary=\"" + root.boundary + "\"\r\n";
  } else {
    if (mime_) h += "MIME-Version: 1.0\r\nContent-Type: " + root.contentType + "\r\n";
    // A multipart body has no transfer encoding of its own.
    h += "Content-Transfer-Encoding: quoted-printable\r\n";
  }
  if (!replyTo.address.empty()) h += "Reply-To: " + headerAddress(replyTo, cs) + "\r\n";
  return h + "\r\n";
}

// Writes one part in the order header, content, children, closing boundary. The root is passed
// with a null parentBoundary because GetHeader of the message has already written its header.
std::string CMailMessage::WritePart(const CMailPart& part, const std::string* parentBoundary, const Sink& sink) const {
  static const std::string kSendFailed = "send failed";
  if (parentBoundary && !sink(part.GetHeader(*parentBoundary))) return kSendFailed;
  if (part.IsAttachment()) {
    std::ifstream file(part.filePath, std::ios::binary);
    if (!file) return "Cannot read the attachment " + part.filePath;
    Base64LineWriter writer;
    std::string piece(kAttachmentPiece, '\0'), lines;
    // The last read comes up short and ends the stream, yet gcount still tells how many bytes
    // arrived, so they are encoded before Finish flushes the rest. A file that is empty or an
    // exact multiple of the piece ends with a read of 0 bytes and reaches Finish as well.
    while (file) {
      file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      const auto got = static_cast<std::size_t>(file.gcount());
      if (file.bad()) return "Cannot read the attachment " + part.filePath;
      lines.clear();
      writer.Add(std::string_view(piece.data(), got), lines);
      if (!file) writer.Finish(lines);
      // A piece may yield no output, and the sink is then not called.
      if (!lines.empty() && !sink(lines)) return kSendFailed;
    }
  } else {
    const std::string bytes = ToCharset(part.text, part.charset).value_or(part.text);
    if (!sink(part.quotedPrintable ? EncodeQuotedPrintable(bytes) : bytes)) return kSendFailed;
  }
  for (const CMailPart& child : part.children)
    if (std::string why = WritePart(child, &part.boundary, sink); !why.empty()) return why;
  if (!part.children.empty() && !sink(part.GetFooter())) return kSendFailed;
  return {};
}

std::string CMailMessage::Write(const platform::sys::LocalTime& now, const Sink& sink) const {
  if (!sink(GetHeader(now))) return "send failed";
  // With MIME on, the root goes through the tree walk even if it has no children.
  if (!root.children.empty() || mime_) return WritePart(root, nullptr, sink);
  const std::string bytes = ToCharset(root.text, root.charset).value_or(root.text);
  return sink("\r\n" + EncodeQuotedPrintable(bytes)) ? std::string() : std::string("send failed");
}

}  // namespace mail
