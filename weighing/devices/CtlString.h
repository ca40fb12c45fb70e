#pragma once
// The notation of device command texts: ^X control characters, ^^, %hh
// hexadecimal bytes and %%, and the output control codes that a decoded
// command may hold ('%' followed by one of the bytes below).
#include <cstdint>
#include <string>
#include <string_view>

// Output control codes: the byte after a '%' in a decoded command.
namespace ctlcode {
inline constexpr std::uint8_t ChecksumStart = 0x01;
inline constexpr std::uint8_t ChecksumSend = 0x02;
inline constexpr std::uint8_t InsertData = 0x05;
inline constexpr std::uint8_t DtrOn = 0x08;
inline constexpr std::uint8_t DtrOff = 0x09;
inline constexpr std::uint8_t DelaySend = 0x10;
}  // namespace ctlcode

// The largest number of bytes a command text decodes to.
inline constexpr int kMaxCtlBytes = 255;

// Converts a configured text to its bytes in `out` (room for kMaxCtlBytes)
// and returns their count (0-255); bytes beyond 255 are dropped. A '^' at
// the end of the text stands for itself, as does a '%' not followed by two
// hexadecimal digits or a second '%'.
int DecodeCtlString(std::string_view text, std::uint8_t* out);
// The same, as a byte string.
std::string DecodeCtlString(std::string_view text);
