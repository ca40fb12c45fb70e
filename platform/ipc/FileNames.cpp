/*
 * Encodes arbitrary bytes as a name that fits one directory entry, and folds ASCII case without
 * consulting the locale.
 */
#include "platform/ipc/FileNames.h"

namespace platform::ipc {
namespace {

constexpr std::size_t kMaxFileName = 200;  // leaves room for a suffix within NAME_MAX

bool keeps(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string encodeFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    if (keeps(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  // The limit is on the encoded length, where an escaped byte takes three characters: 66 escaped
  // bytes give 198 and pass, 67 give 201 and are refused.
  if (out.size() > kMaxFileName) return {};
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace platform::ipc
