#pragma once
// The encoders and digests of mail: base64 (attachments, AUTH exchanges),
// quoted-printable (text parts), encoded header words, MD5 and HMAC-MD5
// (CRAM-MD5).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mail {

// Base64 with the standard alphabet and '=' padding.
class CBase64Codec {
 public:
  // One unbroken string; breaking it into lines is the caller's.
  static std::string Encode(std::string_view bytes);
  // Blanks and the characters 7-13 (CR, LF, TAB, ...) are skipped anywhere;
  // the data ends at the first '='; other characters outside the alphabet
  // are skipped. A last group of two or three characters gives one or two
  // bytes.
  static std::string Decode(std::string_view text);
};

// Base64 in lines of 76 characters, each ending CR LF, fed in pieces of any
// size: whole groups of three bytes are written as they come, so a piece of
// 57·n bytes after other such pieces gives n whole lines.
class Base64LineWriter {
 public:
  static constexpr std::size_t kLineBytes = 57;  // 76 characters
  // Appends the lines that the new bytes complete.
  void Add(std::string_view bytes, std::string& out);
  // Appends the rest, as a last (shorter) line; nothing when all is written.
  void Finish(std::string& out);

 private:
  std::string pending_;  // bytes of the line not written yet (< 57)
};

// Quoted-printable (RFC 2045) of bytes whose line ends are CR LF: the bytes
// 33-60 and 62-126 and blanks and TABs inside a line are copied, every other
// byte becomes '=' and two upper-case hex digits, a blank or TAB before a
// line end (or the end) becomes =20 or =09, and a line longer than 76
// characters is broken with a soft break ("=" CR LF) that never splits an
// escape: no line of the result is longer than 76 characters.
std::string EncodeQuotedPrintable(std::string_view bytes);

// Header words (RFC 2047 "Q" form). `bytes` is the value in `charset`.
// A value of ASCII bytes only is returned unchanged; otherwise it becomes
// encoded words of at most 75 characters, "=?charset?q?...?=", joined by a
// folding CR LF and a blank, each holding whole characters (of UTF-8 when
// the charset is utf-8). `phrase` encodes for a display name, where only
// letters, digits and !*+-/ stay as they are; otherwise the printable
// characters other than '=', '?' and '_' do. A blank is '_' in both.
std::string EncodeHeaderWord(std::string_view bytes, std::string_view charset, bool phrase = false);

// MD5 (RFC 1321).
struct Md5Context {
  std::uint32_t state[4];
  std::uint64_t count;  // bytes hashed
  unsigned char buffer[64];
};
void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, std::size_t size);
void Md5Final(Md5Context& context, unsigned char digest[16]);
void Md5Transform(std::uint32_t state[4], const unsigned char block[64]);

// HMAC-MD5 (RFC 2104, 64-byte block).
void HmacMd5(const void* data, std::size_t size, const void* key, std::size_t keySize, unsigned char digest[16]);

// Lower-case hexadecimal digits of bytes.
std::string HexLower(const unsigned char* bytes, std::size_t size);

// Overwrites the storage of a text that held a secret.
void WipeText(std::string& text);
void WipeText(std::u16string& text);

}  // namespace mail
