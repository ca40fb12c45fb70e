/*
 * Turns a configured port name into the device path to open, working on views of the caller's text
 * and copying only the result. The mapping is scanned entry by entry up to the first match;
 * without one, a COM number gives the path by rule and another name is used less its blanks and
 * prefix.
 */
#include "platform/comm/PortNames.h"

#include <cctype>

namespace platform::comm {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view withoutPrefix(std::string_view name) {
  if (name.substr(0, kDevicePrefix.size()) == kDevicePrefix) name.remove_prefix(kDevicePrefix.size());
  return name;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// COMn names compare by number, so "COM01" finds "COM1=...".
bool sameName(std::string_view a, std::optional<int> aNumber, std::string_view b) {
  // An entry key that is no COM name gives an empty optional, which never equals a number.
  if (aNumber) return comPortNumber(b) == aNumber;
  return sameName(a, b);
}

}  // namespace

std::optional<int> comPortNumber(std::string_view portName) {
  std::string_view name = withoutPrefix(trim(portName));
  // Leaves room for one to three digits: "COM001" gives 1, while "COM0001" is refused at seven
  // characters. The limit also keeps n at 999 at most, so it cannot overflow.
  if (name.size() < 4 || name.size() > 6 || !sameName(name.substr(0, 3), "COM")) return std::nullopt;
  int n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 256) return std::nullopt;
  return n;
}

std::string serialDevicePath(std::string_view portName, std::string_view mapping) {
  std::string_view name = withoutPrefix(trim(portName));
  std::optional<int> number = comPortNumber(name);
  while (!mapping.empty()) {
    size_t end = mapping.find_first_of(";\r\n");
    std::string_view entry = mapping.substr(0, end);
    // A last entry without a separator empties the mapping and so ends the loop. A CR LF break
    // leaves an empty entry between its two characters, which is skipped for want of '='.
    mapping = end == std::string_view::npos ? std::string_view{} : mapping.substr(end + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = withoutPrefix(trim(entry.substr(0, eq)));
    std::string_view path = trim(entry.substr(eq + 1));
    if (!key.empty() && !path.empty() && sameName(name, number, key)) return std::string(path);
  }
  // COM3 gives /dev/ttyS2, as the device numbers start at 0.
  if (number) return "/dev/ttyS" + std::to_string(*number - 1);
  return std::string(name);
}

}  // namespace platform::comm
