/*
 * Turns bytes into the text forms that mail carries and computes MD5 and HMAC-MD5 digests. Both
 * base64 writers share encodeGroups, which pads any input that is not a multiple of three bytes.
 * The quoted-printable and header encoders build one line or word at a time and flush it before it
 * grows too long. A digest needs Md5Init, then any number of Md5Update calls, then Md5Final, with
 * the running state kept in the caller's context; HmacMd5 makes two such passes.
 */
#include "mail/Codecs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";

// Maps a character to its 6-bit value, or to -1 outside the alphabet, so one look-up both tests
// and translates. It is built at compile time from kAlphabet, which keeps the two directions in
// step.
constexpr std::array<signed char, 256> makeDecodeTable() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto kDecode = makeDecodeTable();

// Two characters for each 12 bits: half the look-ups of one per 6 bits.
struct PairTable {
  // The index is a 12-bit value whose upper six bits choose the first character: entry 1 is "AB".
  // The pairs have no terminating zero and are copied by length.
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kAlphabet[i >> 6];
      pairs[i][1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

// Appends to out. A short last group is padded with '=', so a caller that encodes in pieces must
// pass multiples of three bytes until the last one. "Man" is 0x4D616E: entries 0x4D6 and 0x16E
// give "TW" and "Fu".
void encodeGroups(const unsigned char* p, std::size_t size, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + (size + 2) / 3 * 4);
  char* o = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, o += 4) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    std::memcpy(o, kPairs.pairs[v >> 12], 2);
    std::memcpy(o + 2, kPairs.pairs[v & 0xFFF], 2);
  }
  // One byte left gives 8 bits, filled with zeros to 12: "M" becomes "TQ==".
  if (size - i == 1) {
    const std::uint32_t v = p[i] << 16;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = o[3] = '=';
  } else if (size - i == 2) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = '=';
  }
}

void appendEscape(std::string& out, unsigned char c) {
  out += '=';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string CBase64Codec::Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  encodeGroups(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

std::string CBase64Codec::Decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char ch : text) {
    if (ch == '=') break;
    const int v = kDecode[static_cast<unsigned char>(ch)];
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // Two characters carry 12 bits, of which the low four are filler: "TQ" is 0x4D0 and gives 0x4D,
  // "M". Three carry 18 bits with two of filler. A single left-over character holds less than a
  // byte and is dropped.
  if (count == 2) {
    out += static_cast<char>(bits >> 4);
  } else if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

// 57 is a multiple of three, so whole lines never carry padding. With 100 bytes and then 20, the
// first call writes one line and keeps 43; the second adds 14 to them, writes a line and keeps 6.
void Base64LineWriter::Add(std::string_view bytes, std::string& out) {
  // 78 is a full line of 76 characters and its CR LF.
  out.reserve(out.size() + (pending_.size() + bytes.size()) / kLineBytes * 78 + 78);
  auto line = [&out](const char* p, std::size_t n) {
    encodeGroups(reinterpret_cast<const unsigned char*>(p), n, out);
    out += "\r\n";
  };
  // Kept bytes come before the new ones, so their line is filled first. If it is still short,
  // nothing is written.
  if (!pending_.empty()) {
    const std::size_t take = std::min(kLineBytes - pending_.size(), bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() < kLineBytes) return;
    line(pending_.data(), kLineBytes);
    pending_.clear();
  }
  while (bytes.size() >= kLineBytes) {
    line(bytes.data(), kLineBytes);
    bytes.remove_prefix(kLineBytes);
  }
  pending_.assign(bytes);
}

// Call it once after the last Add, since only here may a line be padded. The writer is then empty
// and can start another text.
void Base64LineWriter::Finish(std::string& out) {
  if (pending_.empty()) return;
  encodeGroups(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size(), out);
  out += "\r\n";
  pending_.clear();
}

std::string EncodeQuotedPrintable(std::string_view bytes) {
  constexpr std::size_t kMaxLine = 76;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::string line;
  char token[4];
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Only the pair CR LF is a line break; a lone CR or LF falls through and is escaped as =0D or
    // =0A.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += line;
      out += "\r\n";
      line.clear();
      i += 2;
      continue;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool atLineEnd = i + 1 == bytes.size() || (bytes[i + 1] == '\r' && i + 2 < bytes.size() && bytes[i + 2] == '\n');
    const bool white = c == ' ' || c == '\t';
    std::size_t n;
    if ((white && !atLineEnd) || (c >= 33 && c <= 126 && c != '=')) {
      token[0] = static_cast<char>(c);
      n = 1;
    } else {
      token[0] = '=';
      token[1] = kHex[c >> 4];
      token[2] = kHex[c & 15];
      n = 3;
    }
    // The last token of a line may use the whole width; any other needs
    // room for the soft break's '='.
    const std::size_t limit = atLineEnd ? kMaxLine : kMaxLine - 1;
    // At 75 characters, one more plain character fits if it ends the line, but otherwise goes to
    // the next line. A three-character token is never split, because it is measured whole before
    // it is appended.
    if (line.size() + n > limit) {
      out += line;
      out += "=\r\n";
      line.clear();
    }
    line.append(token, n);
    ++i;
  }
  // No line end is added: the result ends in CR LF only if the input did.
  out += line;
  return out;
}

std::string EncodeHeaderWord(std::string_view bytes, std::string_view charset, bool phrase) {
  bool ascii = true;
  for (const char ch : bytes)
    if (static_cast<unsigned char>(ch) & 0x80) ascii = false;
  if (ascii) return std::string(bytes);

  constexpr std::size_t kMaxWord = 75;
  const bool utf8 = charset.size() == 5 && (charset[0] | 0x20) == 'u' && (charset[1] | 0x20) == 't' &&
                    (charset[2] | 0x20) == 'f' && charset[3] == '-' && charset[4] == '8';
  const std::string open = "=?" + std::string(charset) + "?q?";
  // The 2 is for the closing "?=". With utf-8 the opening takes 10 characters, which leaves 63.
  const std::size_t room = kMaxWord - open.size() - 2;
  // Tells which bytes stand for themselves. '_' must be escaped because it stands for a blank, and
  // '=' and '?' because they are part of the word's syntax.
  auto literal = [phrase](unsigned char c) {
    if (c >= 128 || c <= 32 || c == 127) return false;
    if (phrase) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' ||
                       c == '*' || c == '+' || c == '-' || c == '/';
    return c != '=' && c != '?' && c != '_';
  };

  std::string out, word, character;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // One character: a UTF-8 sequence stays in one word.
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the expected length, but only the continuation bytes that really follow
    // are taken, so a cut sequence neither swallows the next character nor reads past the end.
    if (utf8 && lead >= 0xC0) {
      len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      std::size_t k = 1;
      while (k < len && i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80) ++k;
      len = k;
    }
    character.clear();
    for (std::size_t k = 0; k < len; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if (c == ' ') character += '_';
      else if (literal(c)) character += static_cast<char>(c);
      else appendEscape(character, c);
    }
    // The escaped character is measured whole: two bytes make six characters, so after 60 of 63 a
    // new word begins. The test for an empty word avoids writing one without content.
    if (!word.empty() && word.size() + character.size() > room) {
      if (!out.empty()) out += "\r\n ";
      out += open + word + "?=";
      word.clear();
    }
    word += character;
    i += len;
  }
  if (!out.empty()) out += "\r\n ";
  out += open + word + "?=";
  return out;
}

// ---- MD5

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// s must be from 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
std::uint32_t rotl(std::uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

}  // namespace

// Mixes one 64-byte block into the state. The words are put together from bytes, lowest first, so
// the result does not depend on the machine's byte order.
void Md5Transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = block[i * 4] | (block[i * 4 + 1] << 8) | (block[i * 4 + 2] << 16) |
           (static_cast<std::uint32_t>(block[i * 4 + 3]) << 24);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Four rounds of 16 steps, each with its own mixing function and its own order g of the message
  // words: step 16 takes word 1, step 17 word 6.
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The old d is saved before the variables move along, because it becomes the next a.
    const std::uint32_t next = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
  // The result is added to the state from before the block, which chains the blocks together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Init(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.count = 0;
}

// count % 64 is the number of bytes waiting in the buffer, so it is read before count grows. With
// 60 bytes and then 10, four fill the buffer, which is hashed, and six wait at its start.
void Md5Update(Md5Context& context, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t used = context.count % 64;
  context.count += size;
  if (used) {
    const std::size_t take = std::min<std::size_t>(64 - used, size);
    std::memcpy(context.buffer + used, p, take);
    p += take;
    size -= take;
    if (used + take < 64) return;
    Md5Transform(context.state, context.buffer);
  }
  for (; size >= 64; p += 64, size -= 64) Md5Transform(context.state, p);
  if (size) std::memcpy(context.buffer, p, size);
}

void Md5Final(Md5Context& context, unsigned char digest[16]) {
  // Taken before the padding, because Md5Update counts those bytes as well.
  const std::uint64_t bits = context.count * 8;
  static const unsigned char kPad[64] = {0x80};
  const std::size_t used = context.count % 64;
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes that complete the last block.
  // With 10 bytes used it adds 46; with 56 used there is no room left, so it adds 64, all of kPad.
  Md5Update(context, kPad, used < 56 ? 56 - used : 120 - used);
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
  Md5Update(context, length, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<unsigned char>(context.state[i] >> (8 * k));
  // The zeroed context is no valid start; call Md5Init before using it again.
  std::memset(&context, 0, sizeof context);
}

void HmacMd5(const void* data, std::size_t size, const void* key, std::size_t keySize, unsigned char digest[16]) {
  unsigned char block[64] = {};
  Md5Context context;
  // A key longer than a block is replaced by its 16-byte digest. Either way the rest of the block
  // stays zero, and an empty key leaves it all zero.
  if (keySize > 64) {
    Md5Init(context);
    Md5Update(context, key, keySize);
    Md5Final(context, block);
  } else if (keySize) {
    std::memcpy(block, key, keySize);
  }
  unsigned char pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  unsigned char inner[16];
  Md5Init(context);
  Md5Update(context, pad, 64);
  Md5Update(context, data, size);
  Md5Final(context, inner);
  // The second pass hashes the key under another mask, followed by the first digest.
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
  Md5Init(context);
  Md5Update(context, pad, 64);
  Md5Update(context, inner, 16);
  Md5Final(context, digest);
  // The key's traces.
  volatile unsigned char* wipe = block;
  // Writes through a volatile pointer must be carried out, even though the arrays are not read
  // again.
  for (int i = 0; i < 64; ++i) wipe[i] = 0;
  wipe = pad;
  for (int i = 0; i < 64; ++i) wipe[i] = 0;
}

// The high half of a byte comes first: 0x0A gives "0a".
std::string HexLower(const unsigned char* bytes, std::size_t size) {
  static constexpr char kLower[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kLower[bytes[i] >> 4];
    out += kLower[bytes[i] & 15];
  }
  return out;
}

// Covers the capacity and not just the size, since a longer earlier text may have left characters
// behind the current end. The text is empty afterwards.
void WipeText(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.capacity(); ++i) p[i] = 0;
  text.clear();
}

void WipeText(std::u16string& text) {
  volatile char16_t* p = text.data();
  for (std::size_t i = 0; i < text.capacity(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace mail
