#pragma once
// Colour themes: a named set of the record's 30 display colours, one file
// "<name>.qet_theme" each in the configuration folder (the record file's):
// the version tag "1.008" and the 30 colours as little-endian 0x00BBGGRR.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/ConfigRecord.h"

namespace platform::win {
class Window;
}

namespace hxconfig {

inline constexpr char kThemeExtension[] = ".qet_theme";
inline constexpr std::size_t kThemeFileSize = 5 + 4 * kColourItems;  // 125
inline constexpr std::size_t kThemeNameMax = 30;

// A name a theme file may have: 1-30 characters, not beginning with '.',
// without '/', '\' or control characters (UTF-8).
bool ValidThemeName(std::string_view name);

// Fills colours from the theme's file: 1 read; 0 (its message shown over
// owner, colours unchanged) when the file is missing, is not 125 bytes or
// has another tag, or the name is not a theme name.
int ReadTheme(std::uint32_t* colours, const std::string& name, platform::win::Window* owner);
// Replaces the theme's file (owner-only, as a whole): 1 written; 0 with its
// message when the name is refused or the file cannot be written.
int WriteTheme(const std::uint32_t* colours, const std::string& name, platform::win::Window* owner);

// The themes of the configuration folder: every regular file "*.qet_theme"
// (the extension in any case) whose name before its last '.' is a theme
// name, sorted.
std::vector<std::string> ThemeList();

}  // namespace hxconfig
