#include "common/records/OperatorPassword.h"

#include <charconv>

#include "platform/sys/Hash.h"

namespace operpw {
namespace {

constexpr std::size_t kSaltBytes = 16, kHashBytes = 32;
// Bounds a stored iteration count may take: a hash of the row's own making
// never lies outside them, and a forged count cannot stall the login.
constexpr unsigned kMinIterations = 1000, kMaxIterations = 10000000;

struct Parts {
  unsigned iterations = 0;
  std::string salt, hash;
};

bool Split(std::string_view stored, Parts& out) {
  if (!IsHashed(stored)) return false;
  std::string_view rest = stored.substr(kTag.size());
  const std::size_t a = rest.find('$');
  if (a == std::string_view::npos) return false;
  const std::size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  const std::string_view count = rest.substr(0, a);
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), out.iterations);
  if (ec != std::errc() || end != count.data() + count.size()) return false;
  if (out.iterations < kMinIterations || out.iterations > kMaxIterations) return false;
  out.salt = platform::sys::fromHex(rest.substr(a + 1, b - a - 1));
  out.hash = platform::sys::fromHex(rest.substr(b + 1));
  return !out.salt.empty() && out.hash.size() == kHashBytes;
}

}  // namespace

bool IsHashed(std::string_view stored) { return stored.starts_with(kTag); }

std::string Hash(std::string_view password, unsigned iterations) {
  const std::string salt = platform::sys::randomBytes(kSaltBytes);
  const std::string hash = platform::sys::pbkdf2Sha256(password, salt, iterations, kHashBytes);
  return std::string(kTag) + std::to_string(iterations) + "$" + platform::sys::toHex(salt) + "$" +
         platform::sys::toHex(hash);
}

std::string StoredForm(std::string_view stored) {
  if (IsHashed(stored)) return std::string(stored);
  return Hash(stored);
}

Check Verify(std::string_view typed, std::string_view stored) {
  if (!IsHashed(stored)) {
    // A clear text of an older row: compared as digests, so the time taken
    // says nothing of where the texts differ nor of the stored length.
    const auto a = platform::sys::sha256(typed), b = platform::sys::sha256(stored);
    const bool same = platform::sys::constantTimeEqual(
        std::string_view(reinterpret_cast<const char*>(a.data()), a.size()),
        std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    return same && !stored.empty() ? Check::MatchClear : Check::Wrong;
  }
  Parts p;
  if (!Split(stored, p)) return Check::Wrong;
  const std::string derived = platform::sys::pbkdf2Sha256(typed, p.salt, p.iterations, kHashBytes);
  return platform::sys::constantTimeEqual(derived, p.hash) ? Check::Match : Check::Wrong;
}

}  // namespace operpw
