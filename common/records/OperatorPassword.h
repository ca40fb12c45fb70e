#pragma once
// Operator passwords as they are kept in OPER.PASSW: a salted PBKDF2 hash in
// one tagged text, "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". A
// stored text without the tag is a password of an older database, kept in
// clear: it is accepted once and the caller stores its hash in its place.
#include <string>
#include <string_view>

#include "common/records/FldItem.h"

namespace operpw {

inline constexpr std::string_view kTag = kSecretHashTag;
inline constexpr unsigned kIterations = 20000;

// Whether a stored text is a hash of this form (else a clear text).
bool IsHashed(std::string_view stored);
// The stored form of a password, with a fresh random salt.
std::string Hash(std::string_view password, unsigned iterations = kIterations);
// The stored text itself when it is already a hash, else its hash: every
// writer of an operator row passes PASSW through this.
std::string StoredForm(std::string_view stored);

enum class Check { Wrong, Match, MatchClear };
// Compares the typed password with the stored text in constant time. A
// malformed hash never matches. MatchClear: the stored text was a clear
// password and matched; the caller replaces it by Hash(typed).
Check Verify(std::string_view typed, std::string_view stored);

}  // namespace operpw
