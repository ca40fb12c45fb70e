#pragma once
// The character sets a message may be written in.
#include <optional>
#include <string>
#include <string_view>

namespace mail {

// UTF-8 text in the named charset (iso-8859-1, windows-1252, us-ascii or
// utf-8, in any letter case); a character the charset lacks becomes '?'.
// Nothing for another charset.
std::optional<std::string> ToCharset(std::string_view utf8, std::string_view charset);

}  // namespace mail
