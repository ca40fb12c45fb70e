#pragma once
// A view of the HTML pages of one folder: it shows one page at a time and
// follows links only to pages inside that folder. The Qt backend shows the
// page in a text browser; headless, the pages shown are recorded.
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Controls.h"

namespace platform::win {

class HtmlView : public Control {
 public:
  HtmlView() : Control("HtmlView") {}
  // The folder whose pages are shown; false when it is not a folder.
  bool setFolder(const std::string& folder);
  const std::string& folder() const { return root_; }
  // Shows a page given relative to the folder ("index.html", "a/b.html#part").
  // False, and the page shown stays, when it is not a regular file inside the
  // folder (after links and "..", matched case-insensitively where the exact
  // name is not there) or names a scheme.
  bool open(const std::string& page);
  // What a click on a link does: the link taken relative to the page shown.
  bool followLink(const std::string& href);
  // The absolute path of a link or page inside the folder (relative to the
  // page shown), nullopt when it leads elsewhere or is not there.
  std::optional<std::string> resolve(const std::string& href) const;
  // The same for a path relative to the folder itself.
  std::optional<std::string> resolveInFolder(const std::string& path) const { return resolveFrom({}, path, nullptr); }

  // The page shown (relative to the folder, '/' separated; empty: none), its
  // absolute path, the part after '#', and every page shown so far in order.
  const std::string& page() const { return page_; }
  std::string pagePath() const;
  const std::string& fragment() const { return fragment_; }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::optional<std::string> resolveFrom(const std::string& base, const std::string& href, std::string* fragment) const;
  std::string root_;
  std::string page_;
  std::string fragment_;
  std::vector<std::string> shown_;
};

}  // namespace platform::win
