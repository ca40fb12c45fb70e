// The posting view on Qt's offscreen platform after a run (its caption, the
// counts before and after, the buttons) and the accumulators with their tabs.
// The pictures (postwnd_posting.png, postwnd_accumulators.png in the test
// folder) are there to be looked at.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/qt/QtBackend.h"
#include "weighing/post/tests/PostWindowFixture.h"

namespace posttest {
namespace {

std::unique_ptr<win::Backend> OffscreenQt() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return std::make_unique<win::qt::QtBackend>();
}

class PostWindowQtTest : public PostWindowTest {
 protected:
  PostWindowQtTest() : PostWindowTest(OffscreenQt()) {}
  win::qt::QtBackend& Qt() { return static_cast<win::qt::QtBackend&>(loop.backend()); }
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      loop.advance(5);
      loop.pumpMessages();
    }
  }
};

TEST_F(PostWindowQtTest, PostingViewAfterARun) {
  AddTran("TRAN1", 1, Day(4, 1));
  AddTran("TRAN1", 2, Day(4, 2));
  AddTran("TRAN2", 7, Day(3, 30));
  Open(5);
  Press(ID_POST_TRAN1);
  Settle();
  const auto painted = Qt().paintedTexts(*view);
  EXPECT_NE(std::find(painted.begin(), painted.end(), "Post Transactions"), painted.end());
  EXPECT_NE(Qt().widget(*Form().FindField("A1")->GetCtl()), nullptr);
  EXPECT_EQ(Form().FindField("A1")->GetCtl()->text(), "3");
  EXPECT_EQ(Form().FindField("B0")->GetCtl()->text(), "2");
  const std::string shot = "postwnd_posting.png";
  ASSERT_TRUE(Qt().saveScreenshot(main, shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);

  // The accumulators: a tab a set at the top right (postwnd_accumulators.png).
  Open(3);
  view->GetTabs().choose(1);
  Settle();
  EXPECT_NE(Qt().widget(view->GetTabs()), nullptr);
  ASSERT_TRUE(Qt().saveScreenshot(main, "postwnd_accumulators.png"));
}

}  // namespace
}  // namespace posttest
