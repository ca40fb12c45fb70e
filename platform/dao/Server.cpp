/*
 * Turns the text that names a server database into a ServerLocator and back. parseServerLocator
 * strips the prefix, walks the ';' parts once and fills the struct as it goes; the checks that
 * need several keywords at once, such as verify-full with its CA file, wait until the loop has
 * ended. sslMode derives the TLS mode from two stored fields, and formatServerLocator writes those
 * same fields.
 */
#include "platform/dao/Server.h"

#include <charconv>

#include "platform/dao/NameUtil.h"
#include "platform/sys/SystemInfo.h"

namespace platform::dao {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ServerLocator::sslMode() const {
  // A CA file wins over requireTls, so a locator with both asks for verify-full.
  if (!caFile.empty()) return "verify-full";
  return requireTls ? "require" : "prefer";
}

bool isServerLocator(std::string_view path) { return startsWithNoCase(path, kServerPrefix); }

std::optional<ServerLocator> parseServerLocator(std::string_view text) {
  if (!isServerLocator(text)) return std::nullopt;
  text.remove_prefix(kServerPrefix.size());
  ServerLocator out;
  bool seen[6] = {};
  bool haveUser = false;
  bool wantVerify = false;
  std::size_t i = 0;
  // The bound includes text.size() so that an empty rest still gets a pass: for "host=a;" the
  // second pass starts at the end, finds an empty part and leaves.
  while (i <= text.size()) {
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = trim(text.substr(i, end - i));
    i = end + 1;
    if (part.empty()) {
      if (end == text.size()) break;
      continue;
    }
    std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = trim(part.substr(0, eq));
    std::string_view value = trim(part.substr(eq + 1));
    static constexpr std::string_view kKeys[6] = {"host", "port", "dbname", "user", "sslmode", "sslrootcert"};
    int k = -1;
    for (int n = 0; n < 6; ++n)
      if (equalsNoCase(key, kKeys[n])) k = n;
    // seen is indexed by position in kKeys, so its size, the array and the switch cases must
    // change together.
    if (k < 0 || seen[k]) return std::nullopt;
    seen[k] = true;
    switch (k) {
      case 0: out.host = value; break;
      case 1: {
        int port = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
        // Requiring p at the end refuses trailing characters: "5432x" yields 5432 but stops at the
        // x.
        if (ec != std::errc() || p != value.data() + value.size() || port < 1 || port > 65535) return std::nullopt;
        out.port = port;
        break;
      }
      case 2: out.database = value; break;
      case 3: out.user = value; haveUser = !value.empty(); break;
      case 4:
        if (equalsNoCase(value, "require")) out.requireTls = true;
        else if (equalsNoCase(value, "verify-full")) wantVerify = true;
        else if (!equalsNoCase(value, "prefer")) return std::nullopt;
        break;
      case 5: out.caFile = value; break;
    }
    if (end == text.size()) break;
  }
  if (out.host.empty() || out.database.empty()) return std::nullopt;
  if (wantVerify && out.caFile.empty()) return std::nullopt;  // nothing to verify against
  if (!haveUser) out.user = platform::sys::realUserName();
  return out;
}

std::string formatServerLocator(const ServerLocator& l) {
  std::string s = std::string(kServerPrefix) + "host=" + l.host + ";port=" + std::to_string(l.port) +
                  ";dbname=" + l.database + ";user=" + l.user;
  if (l.requireTls) s += ";sslmode=require";
  if (!l.caFile.empty()) s += ";sslrootcert=" + l.caFile;
  return s;
}

std::string describeServer(const ServerLocator& l) {
  return l.database + " on " + l.host + ":" + std::to_string(l.port);
}

}  // namespace platform::dao
