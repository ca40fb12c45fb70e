/*
 * Computes SHA-256 digests and builds keyed hashing, password stretching, random bytes and hex
 * text around them. Sha256 gathers input in a 64-byte buffer and block() folds each full 64 bytes
 * into eight state words; finish() sends the padding through the same update() path and then
 * resets the object. hmacSha256() hashes the message, then hashes that digest again, and
 * pbkdf2Sha256() repeats it for every iteration. Digests travel between these functions as raw
 * bytes, not as hex.
 */
#include "platform/sys/Hash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::sys {
namespace {

// Round constants: block() reads K[t] in round t, so their order matters as much as their values.
constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> H0 = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must stay between 1 and 31, as it does in block(): with 0 the left shift would be by 32, which
// is undefined for a 32-bit value.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::string digestText(const Digest256& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

}  // namespace

Sha256::Sha256() : h_(H0), buf_{} {}

void Sha256::block(const std::uint8_t* p) {
  std::uint32_t w[64];
  // Bytes are taken high first whatever the machine's own order, so 61 62 63 80 becomes
  // 0x61626380.
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t(p[4 * t]) << 24 | std::uint32_t(p[4 * t + 1]) << 16 | std::uint32_t(p[4 * t + 2]) << 8 |
           std::uint32_t(p[4 * t + 3]);
  for (int t = 16; t < 64; ++t) {
    std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int t = 0; t < 64; ++t) {
    std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
    std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Assigned from h down to a, so that each register is copied before it is overwritten.
    h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  // The result is added to the old state rather than replacing it, which chains each block to the
  // ones before it.
  h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d; h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
}

void Sha256::update(const void* data, std::size_t size) {
  auto p = static_cast<const std::uint8_t*>(data);
  bytes_ += size;
  while (size > 0) {
    // Whole blocks are hashed in place only while the buffer is empty, since buffered bytes must
    // go first. With used_ at 60 and 70 new bytes, 4 fill the buffer, 64 are hashed directly and 2
    // stay behind.
    if (used_ == 0 && size >= 64) {
      block(p);
      p += 64;
      size -= 64;
      continue;
    }
    std::size_t n = std::min(size, 64 - used_);
    std::memcpy(buf_.data() + used_, p, n);
    used_ += n; p += n; size -= n;
    if (used_ == 64) {
      block(buf_.data());
      used_ = 0;
    }
  }
}

Digest256 Sha256::finish() {
  // Taken before the padding goes through update(), which would count it in bytes_ too.
  std::uint64_t bits = bytes_ * 8;
  std::uint8_t pad[72] = {0x80};
  // Zeros run up to 8 bytes short of a block end, where the length goes. With used_ at 3, 53 + 8
  // bytes complete one block; with 60, 60 + 8 bytes complete a second one. The longest case, used_
  // at 56, needs all 72 bytes of pad.
  std::size_t padLen = (used_ < 56) ? 56 - used_ : 120 - used_;
  for (int i = 0; i < 8; ++i) pad[padLen + i] = std::uint8_t(bits >> (56 - 8 * i));
  update(pad, padLen + 8);
  Digest256 out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(h_[i] >> (24 - 8 * j));
  *this = Sha256();
  return out;
}

Digest256 sha256(std::string_view data) {
  Sha256 s;
  s.update(data);
  return s.finish();
}

Digest256 hmacSha256(std::string_view key, std::string_view message) {
  std::uint8_t k[64] = {};
  // A key over 64 bytes is replaced by its 32-byte digest; a shorter one is filled up with zeros,
  // and one of exactly 64 is used as it is.
  if (key.size() > 64) {
    Digest256 kd = sha256(key);
    std::memcpy(k, kd.data(), kd.size());
  } else {
    std::memcpy(k, key.data(), key.size());
  }
  std::uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5c;
  }
  Sha256 inner;
  inner.update(ipad, 64);
  inner.update(message);
  Digest256 ih = inner.finish();
  Sha256 outer;
  outer.update(opad, 64);
  outer.update(ih.data(), ih.size());
  return outer.finish();
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                         std::size_t length) {
  std::string out;
  // Each pass yields 32 bytes and the last is cut to fit: a length of 40 takes all of block 1 and
  // 8 bytes of block 2. A length of 0 runs no pass.
  for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
    std::string s(salt);
    // The block number follows the salt as four bytes, high byte first, so each block starts from
    // a different message.
    for (int i = 3; i >= 0; --i) s.push_back(char(blockIndex >> (8 * i)));
    Digest256 u = hmacSha256(password, s);
    Digest256 t = u;
    for (std::uint32_t i = 1; i < iterations; ++i) {
      u = hmacSha256(password, digestText(u));
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out += digestText(t).substr(0, length - out.size());
  }
  return out;
}

std::string randomBytes(std::size_t size) {
  std::string out(size, '\0');
  std::size_t got = 0;
  // getrandom() may give fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from what it already has.
  while (got < size) {
    ssize_t n = getrandom(out.data() + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += std::size_t(n);
  }
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop early once a difference is known.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}

std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that bytes from 0x80 up do not give a negative index into digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string toHex(const Digest256& d) { return toHex(digestText(d)); }

std::string fromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return {};
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    // One bad digit discards the pairs already decoded, so a caller never gets a partial result.
    if (hi < 0 || lo < 0) return {};
    out.push_back(char(hi << 4 | lo));
  }
  return out;
}

}  // namespace platform::sys
