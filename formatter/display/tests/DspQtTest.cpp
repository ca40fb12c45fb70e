// The display editor and dialog 516 in Qt's offscreen windows: the vehicle
// form's grid with its grey boxes, a red selection and the page tabs, and
// the dialog on its ID row. HALVIK_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/station/SysSettings.h"
#include "formatter/display/DspFieldDlg.h"
#include "formatter/display/DspFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"
#include "platform/win/CommonControls.h"
#include "formatter/tests/FormQtSupport.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

class DspQtTest : public formtest::QtFormTest<formtest::FormTest> {
 protected:
  void SetUp() override {
    QtFormTest::SetUp();
    // The ticket editor the login opens makes room.
    ASSERT_EQ(frame->CloseActiveEditor(CDspFmtWnd::kIdentity), 1);
  }
  void TearDown() override {
    editor.reset();
    FormTest::TearDown();
  }
  std::unique_ptr<CDspFmtWnd> editor;
};

TEST_F(DspQtTest, TheVehicleFormInTheEditorAndItsFieldDialog) {
  editor = std::make_unique<CDspFmtWnd>(frame.get(), CDspFmtWnd::kIdentity, 0, "\\0\\ Add/Update", 0);
  ASSERT_TRUE(editor->CreateEditor(frame->EditorRect(), "DspFmt", "DspFmt"));
  loop->waitPumping(0);
  int desc = -1;
  for (std::size_t i = 0; i < editor->Page(0).size(); ++i)
    if (editor->Page(0)[i].fld == "TARETIME") desc = static_cast<int>(i);
  ASSERT_GE(desc, 0);
  const auto boxes = editor->BoxesOf(desc);
  ASSERT_TRUE(boxes);
  loop->click(*editor, {boxes->input.left + 2, boxes->input.top + 2});
  loop->waitPumping(0);
  ASSERT_EQ(editor->SelectedItem()->fld, "TARETIME");
  editor->update();
  Shot(*frame, "form_display_editor.png");
  EXPECT_TRUE(Painted(*editor, "TARETIME____"));
  EXPECT_TRUE(Painted(*editor, "VHTARE____"));
  ASSERT_NE(editor->Tabs(), nullptr);
  EXPECT_EQ(editor->Tabs()->itemText(9), "9");

  DspRow row = editor->Page(0)[static_cast<std::size_t>(desc)];
  CDspFieldDlg dlg(SysSettings().pRecord.get(), &frame->Database(), row, 0);
  ASSERT_TRUE(dlg.createModeless(frame.get(), CDspFieldDlg::kTitle, win::Rect{0, 0, 100, 100}));
  Shot(dlg, "form_dialog_516.png");
  EXPECT_EQ(dlg.itemText(CDspFieldDlg::IdFieldName), "TARETIME");
  EXPECT_EQ(dlg.itemText(CDspFieldDlg::IdStrText), LangString(row.str));
  dlg.destroy();
}

}  // namespace
