// The HTML view: pages of one folder, links followed only inside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/win/HtmlView.h"
#include "platform/win/Loop.h"

using namespace platform::win;
namespace fs = std::filesystem;

namespace {

// help/ with pages and a way out through a link; secret.html beside it.
struct HtmlViewTest : ::testing::Test {
  HtmlViewTest() {
    // The process id keeps test processes running at the same time out of each other's folders;
    // the removal below clears what an earlier run with the same id left.
    base = fs::temp_directory_path() / ("htmlview-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "help" / "Topics");
    write("help/index.html", "<p>Index</p>");
    write("help/Topics/Weigh.html", "<p>Weighing</p>");
    write("secret.html", "<p>Secret</p>");
    // By name this page lies inside help/, but its target does not, so a check of the path's text
    // alone would let it through.
    fs::create_symlink(base / "secret.html", base / "help" / "out.html");
    owner.create("Help", "Help", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 600, 400}, nullptr);
    view.create(&owner, 1, {0, 0, 600, 400});
  }
  ~HtmlViewTest() override { fs::remove_all(base); }
  // The temporary stream closes at the end of the statement, so the page is complete on disk
  // before the view opens it. The folder must already exist.
  void write(const std::string& rel, const std::string& text) { std::ofstream(base / rel) << text; }
  fs::path base;
  // Declared before the windows, so it is built first and destroyed after them.
  Loop loop{std::make_unique<ManualClock>()};
  Window owner;
  HtmlView view;
};

TEST_F(HtmlViewTest, PagesAndLinksStayInsideTheFolder) {
  EXPECT_FALSE(view.open("index.html"));  // no folder yet
  EXPECT_FALSE(view.setFolder((base / "none").string()));
  ASSERT_TRUE(view.setFolder((base / "help").string()));
  ASSERT_TRUE(view.open("index.html"));
  EXPECT_EQ(view.page(), "index.html");
  // The temporary folder may itself be reached through a link, hence the canonical form.
  EXPECT_EQ(view.pagePath(), (fs::canonical(base) / "help" / "index.html").string());
  // The rows run in order on one view, each href starting from the page the row before left. From
  // Topics/Weigh.html, "../../secret.html" names a file that exists, so its refusal comes from the
  // folder's bounds.
  struct Case {
    const char* href;
    bool followed;
    const char* page;  // shown afterwards
  } cases[] = {
      {"Topics/Weigh.html#scale", true, "Topics/Weigh.html"},
      {"#tare", true, "Topics/Weigh.html"},               // a part of the page shown
      {"../index.html", true, "index.html"},              // relative to the page shown
      {"topics\\weigh.HTML", true, "Topics/Weigh.html"},  // any case, either separator
      {"../../secret.html", false, "Topics/Weigh.html"},
      {"../out.html", false, "Topics/Weigh.html"},        // a link leading out
      {"/etc/passwd", false, "Topics/Weigh.html"},
      {"file:///etc/passwd", false, "Topics/Weigh.html"},
      {"http://example.com/", false, "Topics/Weigh.html"},
      {"javascript:alert(1)", false, "Topics/Weigh.html"},
      {"missing.html", false, "Topics/Weigh.html"},
      {"..", false, "Topics/Weigh.html"},                 // a folder
      {"../Topics/../index.html?x=1", true, "index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(view.followLink(c.href), c.followed);
    EXPECT_EQ(view.page(), c.page);
  }
  // The first open and the five followed links; refusals add nothing. A fragment is kept, a query
  // is not.
  EXPECT_EQ(view.shown(), (std::vector<std::string>{"index.html", "Topics/Weigh.html#scale", "Topics/Weigh.html#tare",
                                                    "index.html", "Topics/Weigh.html", "index.html"}));
  EXPECT_FALSE(view.resolve("out.html"));
  EXPECT_TRUE(view.resolve("Topics/Weigh.html"));
  EXPECT_FALSE(view.open("../secret.html"));
  // A disabled view follows nothing.
  view.enable(false);
  // This target resolved just above, so only the disabled state refuses it.
  EXPECT_FALSE(view.followLink("Topics/Weigh.html"));
}

}  // namespace
