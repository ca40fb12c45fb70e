/*
 * Decodes command texts in one pass from left to right, each turn taking one to three characters
 * and giving one byte.
 */
#include "weighing/devices/CtlString.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int DecodeCtlString(std::string_view text, std::uint8_t* out) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < kMaxCtlBytes) {
    char c = text[i];
    std::uint8_t byte = static_cast<std::uint8_t>(c);
    std::size_t used = 1;
    if (c == '^' && i + 1 < text.size()) {
      char next = text[i + 1];
      // ^A is 65 - 64 = 1.
      byte = next == '^' ? '^' : static_cast<std::uint8_t>(static_cast<unsigned char>(next) - 64);
      used = 2;
    } else if (c == '%' && i + 1 < text.size()) {
      // Tested before the hexadecimal form, so %%%01 becomes '%' and 0x01, the ChecksumStart code,
      // while %01 alone is just the byte 1.
      if (text[i + 1] == '%') {
        byte = '%';
        used = 2;
      } else if (i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
        byte = static_cast<std::uint8_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        used = 3;
      }
    }
    out[count++] = byte;
    i += used;
  }
  return count;
}

std::string DecodeCtlString(std::string_view text) {
  std::uint8_t bytes[kMaxCtlBytes];
  int n = DecodeCtlString(text, bytes);
  // Built with the count because a decoded %00 would otherwise end the string early.
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}
