/*
 * Reads, writes and lists sets of display colours stored as small files beside the record file.
 * ReadTheme and WriteTheme put the name through ValidThemeName before they build a path from it,
 * so a refused name touches no file. A failure shows one message box over the owner and returns 0.
 * Nothing is cached: ThemeList scans the folder anew on each call and applies the same name check.
 */
#include "properties/Themes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/config/ConfigFolder.h"
#include "platform/win/Dialog.h"
#include "properties/Native.h"

namespace hxconfig {
namespace {

namespace fs = std::filesystem;
namespace win = platform::win;

void warn(win::Window* owner, const std::string& text) {
  win::messageBox(owner, text, kCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

constexpr char kRefusedName[] =
    "A theme name has 1 to 30 characters, does not begin with '.' and holds no '/', '\\' or control character";

bool endsWithExtension(const std::string& file) {
  constexpr std::size_t n = sizeof kThemeExtension - 1;
  // A file no longer than the extension has no name before it, so it does not count.
  if (file.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = file[file.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kThemeExtension[i]) return false;
  }
  return true;
}

}  // namespace

bool ValidThemeName(std::string_view name) {
  if (name.empty() || name.front() == '.' || platform::sys::utf8Length(name) > kThemeNameMax) return false;
  if (!storable(name)) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  // C1 controls (U+0080-U+009F) are control characters too.
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false;
  return true;
}

int ReadTheme(std::uint32_t* colours, const std::string& name, win::Window* owner) {
  if (!ValidThemeName(name)) {
    warn(owner, kRefusedName);
    return 0;
  }
  const std::string path = ConfigPath(name + kThemeExtension);
  // One byte more than a theme: a longer file is not a theme either.
  const auto bytes = ReadFileStart(path, kThemeFileSize + 1);
  if (!bytes) {
    warn(owner, "Error opening theme file [" + path + "] to read");
    return 0;
  }
  // The size is compared first, so memcmp has its five bytes even when the file is empty.
  if (bytes->size() != kThemeFileSize || std::memcmp(bytes->data(), kConfigVersionTag, 5) != 0) {
    std::string_view tag(*bytes);
    tag = tag.substr(0, std::min<std::size_t>(tag.size(), 5));
    warn(owner, "Theme file is incorrect version [" + platform::sys::cp1252ToUtf8(tag.substr(0, tag.find('\0'))) + "]");
    return 0;
  }
  for (int i = 0; i < kColourItems; ++i) {
    std::uint32_t v = 0;
    // Going from the highest byte down, the file bytes 56 34 12 00 become 0x00123456, whatever the
    // machine's byte order.
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>((*bytes)[5 + 4 * i + b]);
    colours[i] = v;
  }
  return 1;
}

int WriteTheme(const std::uint32_t* colours, const std::string& name, win::Window* owner) {
  if (!ValidThemeName(name)) {
    warn(owner, kRefusedName);
    return 0;
  }
  std::string bytes(kConfigVersionTag, 5);
  for (int i = 0; i < kColourItems; ++i)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((colours[i] >> (8 * b)) & 0xFF));
  const std::string path = ConfigPath(name + kThemeExtension);
  if (ReplaceFileOwnerOnly(path, bytes)) return 1;
  warn(owner, "Error opening theme file [" + path + "] to write");
  return 0;
}

std::vector<std::string> ThemeList() {
  std::vector<std::string> names;
  // ConfigPath gives the path of a file, so the folder is taken as the parent of a made-up theme's
  // path.
  const fs::path folder = fs::path(ConfigPath(std::string("x") + kThemeExtension)).parent_path();
  std::error_code ec;
  // The error_code forms do not throw; a folder that cannot be opened gives an empty list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    std::error_code typeError;
    if (!endsWithExtension(file) || !it->is_regular_file(typeError)) continue;
    const std::string name = file.substr(0, file.rfind('.'));
    if (ValidThemeName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Night.qet_theme and Night.QET_THEME can both exist and give the same name; unique drops the
  // second because the sort has put them side by side.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace hxconfig
