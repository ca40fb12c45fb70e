// The reports window on the Qt backend (offscreen): a preview inside the
// window, saved as a screenshot and read back.
#include <stdlib.h>

#include "common/forms/DspList.h"
#include "platform/win/qt/QtBackend.h"
#include "station/reports/tests/ReportsFixture.h"

namespace rptwndtest {
namespace {

std::unique_ptr<win::Backend> OffscreenQt() {
  // Qt reads this variable when its application object is made, so it is set before the backend
  // exists. The 1 replaces any value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return std::make_unique<win::qt::QtBackend>();
}

class ReportWindowQtTest : public ReportsFixture {
 protected:
  ReportWindowQtTest() : ReportsFixture(OffscreenQt()) {}
  win::qt::QtBackend& Qt() { return *dynamic_cast<win::qt::QtBackend*>(&loop.backend()); }
  void Settle() {
    // Several short rounds let work that is posted during one round run in a later one.
    for (int i = 0; i < 5; ++i) loop.waitPumping(10);
  }
};

TEST_F(ReportWindowQtTest, PreviewInsideTheWindow) {
  Open();
  SelectBuiltIn(103);
  window->Form()->SetStr("IDFROM", "ACME");
  Settle();
  // The form's fields lie clear of the window's own controls.
  std::vector<win::Rect> own;
  // Controls that do not exist or are hidden are left out, since they cannot cover a field.
  for (int id : {rptwnd::kBuiltInList, rptwnd::kCmdPreview,
                 rptwnd::kCmdPrint, rptwnd::kCmdSaveProcess, rptwnd::kCmdCustomReport})
    if (win::Window* w = window->child(id); w && w->shown()) own.push_back(w->screenRect());
  for (int i = 0; i < window->Form()->FieldCount(); ++i) {
    CDspField* f = window->Form()->FieldAt(i);
    for (win::Window* c : {static_cast<win::Window*>(f->GetPrompt()), f->GetCtl()}) {
      if (!c || !c->visible()) continue;
      const win::Rect r = c->screenRect();
      // Two rectangles overlap only if each begins before the other ends, on both axes. Edges that
      // just touch pass: with r.right and o.left both 100, 100 < 100 is false.
      for (const win::Rect& o : own)
        EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
            << f->GetName() << " over a control";
    }
  }
  const std::string before = dir + "/reports.png";
  ASSERT_TRUE(Qt().saveScreenshot(frame, before));

  window->OnPreview();
  Settle();
  ASSERT_TRUE(window->InPreview());
  win::Window* viewer = window->descendant(234);
  ASSERT_NE(viewer, nullptr);
  EXPECT_NE(Qt().widget(*viewer), nullptr);
  EXPECT_TRUE(viewer->visible());
  EXPECT_GE(viewer->rect().top, 1);
  const std::string shot = dir + "/preview.png";
  ASSERT_TRUE(Qt().saveScreenshot(frame, shot));
  EXPECT_GT(fs::file_size(shot), 5000u);
  // When the variable names a folder, both pictures are kept there. Overwriting is needed because
  // copy_file otherwise fails on a second run, when the target already exists.
  if (const char* keep = getenv("HALVIK_SCREENSHOTS")) {
    fs::copy_file(before, std::string(keep) + "/reports-window.png", fs::copy_options::overwrite_existing);
    fs::copy_file(shot, std::string(keep) + "/reports-preview.png", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace rptwndtest
