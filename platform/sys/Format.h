#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The safe text formatter: the stand-in for the system's printf-style
// formatting of texts that come from the database or a user. The text is
// never given to the C library as a format: each placeholder is parsed here
// and filled from a typed argument list.
//
// Placeholders: %[flags][width][.precision][length]conversion with
//   flags       - + space # 0
//   width       digits or * (taken from the next argument; negative means -)
//   precision   digits or * (a negative one counts as none)
//   length      h hh l ll L q j z t I I32 I64: read and ignored (the
//               argument's own type decides)
//   conversion  d i u o x X c s f F e E g G, and %% for '%'.
// Widths and precisions above 4096 are cut to 4096. Widths and precisions of
// %s and %c count characters, not bytes.
//
// Rules for arguments that do not fit:
// - a missing argument (also for a '*') leaves the placeholder's text as it
//   is in the output; an unknown conversion (%n, %p, ...) is copied as it is
//   and takes no argument;
// - %s of a number prints the number (%d, %u or %g form), of a character
//   that character;
// - %d %i %u %o %x %X of a text print 0; of a floating value its integer
//   part (0 when it has none: NaN, infinite or out of range); of a character
//   its code. %u %o %x %X of a negative value that fits 32 bits print its
//   32-bit two's complement (as the 32-bit programs did), %d of an unsigned
//   value above the signed range prints it unsigned;
// - %f %e %g of a text print 0, of an integer or a character its value;
// - %c of a number: 1..255 is a Windows-1252 byte, above that a Unicode code
//   point; a negative number, a surrogate or a value above U+10FFFF prints
//   '?', and 0 prints nothing. %c of a text prints its first character
//   (nothing for an empty text).
namespace platform::sys {

class FormatArg {
 public:
  using Value = std::variant<std::int64_t, std::uint64_t, double, std::string, char32_t>;

  template <std::signed_integral T>
  FormatArg(T v) : value_(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
  FormatArg(T v) : value_(static_cast<std::uint64_t>(v)) {}
  template <std::floating_point T>
  FormatArg(T v) : value_(static_cast<double>(v)) {}
  // A char is a Windows-1252 character (ASCII for the usual case).
  FormatArg(char c);
  FormatArg(char32_t c) : value_(c) {}
  FormatArg(const char* s) : value_(std::string(s ? s : "(null)")) {}
  FormatArg(std::string_view s) : value_(std::string(s)) {}
  FormatArg(const std::string& s) : value_(s) {}
  FormatArg(std::string&& s) : value_(std::move(s)) {}

  const Value& value() const { return value_; }

 private:
  Value value_;
};

std::string formatText(std::string_view text, const std::vector<FormatArg>& args);

template <class... Args>
  requires(std::constructible_from<FormatArg, const Args&> && ...)
std::string formatText(std::string_view text, const Args&... args) {
  return formatText(text, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace platform::sys
