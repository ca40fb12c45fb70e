#include "platform/win/HtmlView.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform::win {

namespace fs = std::filesystem;

namespace {

bool sameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// `rel` under `root`, each name matched case-insensitively when the exact one
// is not there ("." and ".." kept for the check that follows).
fs::path findNoCase(const fs::path& root, const fs::path& rel) {
  fs::path at = root;
  std::error_code ec;
  for (const fs::path& part : rel) {
    fs::path exact = at / part;
    if (part == "." || part == ".." || fs::exists(exact, ec)) {
      at = exact;
      continue;
    }
    fs::path found;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
      if (sameNoCase(it->path().filename().string(), part.string())) {
        found = it->path();
        break;
      }
    at = found.empty() ? exact : found;
  }
  return at;
}

bool hasScheme(const std::string& s) {
  // "name:" before any '/', as in "http:", "file:", "mailto:".
  std::size_t colon = s.find(':');
  std::size_t slash = s.find('/');
  return colon != std::string::npos && (slash == std::string::npos || colon < slash);
}

}  // namespace

bool HtmlView::setFolder(const std::string& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(fs::path(folder), ec);
  if (ec || !fs::is_directory(root, ec)) return false;
  root_ = root.string();
  page_.clear();
  fragment_.clear();
  if (alive()) changed(Change::State);
  return true;
}

std::optional<std::string> HtmlView::resolveFrom(const std::string& base, const std::string& href,
                                                 std::string* fragment) const {
  if (root_.empty()) return std::nullopt;
  std::string link = href;
  std::replace(link.begin(), link.end(), '\\', '/');
  std::size_t hash = link.find('#');
  std::string frag = hash == std::string::npos ? std::string{} : link.substr(hash + 1);
  link = link.substr(0, std::min(hash, link.find('?')));
  if (hasScheme(link) || (!link.empty() && link[0] == '/')) return std::nullopt;
  // An empty link is a part of the page shown.
  fs::path rel = link.empty() ? fs::path(base) : (fs::path(base).parent_path() / link).lexically_normal();
  if (rel.empty()) return std::nullopt;
  fs::path root(root_);
  fs::path candidate = findNoCase(root, rel);
  std::error_code ec;
  fs::path real = fs::canonical(candidate, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  // Inside the folder once links and ".." are resolved.
  fs::path inside = real.lexically_relative(root);
  if (inside.empty() || *inside.begin() == ".." || inside.is_absolute()) return std::nullopt;
  if (fragment) *fragment = frag;
  return real.string();
}

std::optional<std::string> HtmlView::resolve(const std::string& href) const { return resolveFrom(page_, href, nullptr); }

bool HtmlView::open(const std::string& page) {
  std::string frag;
  std::optional<std::string> path = resolveFrom({}, page, &frag);
  if (!path) return false;
  page_ = fs::path(*path).lexically_relative(fs::path(root_)).generic_string();
  fragment_ = frag;
  shown_.push_back(page_ + (frag.empty() ? "" : "#" + frag));
  if (alive()) {
    changed(Change::State);
    invalidate();
  }
  return true;
}

bool HtmlView::followLink(const std::string& href) {
  if (!enabledInTree()) return false;
  std::string frag;
  std::optional<std::string> path = resolveFrom(page_, href, &frag);
  if (!path) return false;
  return open(fs::path(*path).lexically_relative(fs::path(root_)).generic_string() + (frag.empty() ? "" : "#" + frag));
}

std::string HtmlView::pagePath() const { return page_.empty() ? std::string{} : (fs::path(root_) / page_).string(); }

}  // namespace platform::win
