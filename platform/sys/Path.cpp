/*
 * Joins, splits, compares and looks up paths whose text may use either slash. Most functions first
 * pass their input through normalizePath() and then work with '/' alone. Name comparison and
 * wildcards go through UTF-16 and foldCase(), so both share one idea of letter case. findNoCase()
 * brings these together, walking a name one part at a time and reading a folder only when the
 * exact spelling is not there.
 */
#include "platform/sys/Path.h"

#include "platform/sys/CodePage.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace platform::sys {
namespace {

char16_t foldCase(char16_t c) {
  // Capitals lie 0x20 below their small letters here: 0xC0 becomes 0xE0. 0xD7 is the
  // multiplication sign, which would otherwise equal the division sign 0xF7.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  switch (c) {
    case 0x0152: return 0x0153;  // OE ligature
    case 0x0160: return 0x0161;  // S caron
    case 0x017D: return 0x017E;  // Z caron
    case 0x0178: return 0x00FF;  // Y diaeresis
    default: return c;
  }
}

bool matchFrom(const std::u16string& p, std::size_t i, const std::u16string& n, std::size_t j) {
  // Greedy with one backtrack point: the last '*' seen.
  std::size_t star = std::u16string::npos, resume = 0;
  while (j < n.size()) {
    if (i < p.size() && p[i] == u'*') {
      star = i++;
      resume = j;
    } else if (i < p.size() && (p[i] == u'?' || foldCase(p[i]) == foldCase(n[j]))) {
      ++i;
      ++j;
    } else if (star != std::u16string::npos) {
      // The last '*' takes one more character and matching restarts behind it. For "*b" and "abb"
      // it grows from "" to "a" to "ab" before the pattern ends together with the name.
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == u'*') ++i;
  return i == p.size();
}

bool exists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a link with a missing target still counts as an entry.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::string normalizePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool isFullPath(std::string_view path) {
  return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string f = normalizePath(folder), n = normalizePath(name);
  if (f.empty()) return n;
  if (n.empty()) return f;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // Leading slashes of the name are dropped, so "/a/" and "\b" give "/a/b"; a name of slashes
  // alone gives the folder.
  const std::size_t start = n.find_first_not_of('/');
  if (start == std::string::npos) return f;
  return f.back() == '/' ? f + n.substr(start) : f + '/' + n.substr(start);
}

std::string folderPart(std::string_view path) {
  const std::string p = normalizePath(path);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string namePart(std::string_view path) {
  const std::string p = normalizePath(path);
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool namesEqualNoCase(std::string_view a, std::string_view b) {
  const std::u16string wa = utf8ToUtf16(a), wb = utf8ToUtf16(b);
  // The form with both end iterators gives false for different lengths instead of reading past the
  // shorter text.
  return std::equal(wa.begin(), wa.end(), wb.begin(), wb.end(),
                    [](char16_t x, char16_t y) { return foldCase(x) == foldCase(y); });
}

bool wildcardMatchNoCase(std::string_view pattern, std::string_view name) {
  const std::u16string p = utf8ToUtf16(pattern), n = utf8ToUtf16(name);
  if (matchFrom(p, 0, n, 0)) return true;
  // The second try drops the final ".*", so "report.*" also matches plain "report". The size check
  // comes first because size() - 2 would wrap on a shorter pattern.
  return p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 &&
         matchFrom(p.substr(0, p.size() - 2), 0, n, 0);
}

std::optional<std::string> findNoCase(std::string_view folder, std::string_view name) {
  std::string path = normalizePath(folder);
  const std::string rest = normalizePath(name);
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(pos, end - pos);
    pos = end + 1;
    // Leading, doubled and trailing slashes give empty parts, which are skipped.
    if (part.empty()) continue;
    std::string exact = joinPath(path, part);
    if (exists(exact)) {
      path = std::move(exact);
      continue;
    }
    // Several entries may differ only in case: take the first in name order.
    std::vector<std::string> matches;
    std::error_code ec;
    // An empty path means the current folder. A folder that cannot be read ends the loop and
    // leaves only the matches found so far.
    for (fs::directory_iterator it(path.empty() ? "." : path, ec), last; !ec && it != last;
         it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (namesEqualNoCase(entry, part)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return std::nullopt;
    // Directory order is not fixed, so the smallest name keeps the answer stable: "X.RPT" wins
    // over "x.rpt".
    path = joinPath(path, *std::min_element(matches.begin(), matches.end()));
  }
  // Needed when name has no parts, as the folder itself has not been checked by then.
  if (path.empty() || !exists(path)) return std::nullopt;
  return path;
}

}  // namespace platform::sys
