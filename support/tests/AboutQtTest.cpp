// The about box shown by the Qt backend on Qt's offscreen platform, saved as
// a picture (about_124.png in the test folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/module/Library.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

// Stands in for the user: lets the about box be drawn, keeps a picture and the certification text,
// then presses OK.
class PicturingQt : public win::qt::QtBackend {
 public:
  void modal(win::ModalRequest& r) override {
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "About Halvik") {
      QtBackend::modal(r);
      // Three calls only let Qt work on the box; the fourth takes the picture. Leaving without an
      // answer keeps the request open for the next call.
      if (++turns_ < 4) return;
      saved = saveScreenshot(*r.dialog, "about_124.png");
      markup = r.dialog->itemText(1012);
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDOK)).click();
      return;
    }
    r.complete(win::IDCANCEL);
  }
  bool saved = false;
  std::string markup;

 private:
  int turns_ = 0;
};

TEST(AboutQtTest, AboutBoxPicture) {
  // Must come before the backend is made, since Qt picks its platform when the application object
  // starts.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The loop owns the backend; this plain pointer is for reading the results while the loop lives.
  auto* backend = new PicturingQt;
  win::Loop loop(nullptr, std::unique_ptr<win::Backend>(backend));
  platform::module::Library lib{"HXAbout.dll", HALVIK_BIN_DIR};
  auto* about = lib.function<int(const char*, const char*, const char*, const char*, void*)>("About");
  ASSERT_NE(about, nullptr) << lib.error();
  EXPECT_EQ(about("Halvik|NTEP CC 04-017 <b>not bold</b>", "Version 1.07 Build 128", "North Quarry - Scale House 2",
                  "Scales: 2", nullptr),
            0);
  EXPECT_TRUE(backend->saved);
  EXPECT_EQ(backend->markup, "NTEP CC 04-017 <b>not bold</b>");
}

}  // namespace
