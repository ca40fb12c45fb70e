#pragma once
// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104), PBKDF2-HMAC-SHA-256
// (RFC 8018), random salts from the kernel and a constant-time compare.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sys {

using Digest256 = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  void update(std::string_view s) { update(s.data(), s.size()); }
  Digest256 finish();  // the object is reset afterwards

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_;
  std::size_t used_ = 0;
  std::uint64_t bytes_ = 0;
};

Digest256 sha256(std::string_view data);
Digest256 hmacSha256(std::string_view key, std::string_view message);
// Derives `length` bytes from the password and salt.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                         std::size_t length);
// `size` random bytes from getrandom(); throws std::system_error when the kernel gives none.
std::string randomBytes(std::size_t size);
// Equal sizes and contents, in time that does not depend on where they differ.
bool constantTimeEqual(std::string_view a, std::string_view b);

std::string toHex(std::string_view bytes);
std::string toHex(const Digest256& d);
// Empty when the text is not an even run of hex digits.
std::string fromHex(std::string_view hex);

}  // namespace platform::sys
