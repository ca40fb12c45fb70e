// The list, sequence and calculation editors and dialogs 520 and 1025 in
// Qt's offscreen windows. HALVIK_SCREENSHOT_DIR keeps the pictures.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "formatter/lists/CalcWnd.h"
#include "formatter/lists/LstFieldDlg.h"
#include "formatter/lists/LstFmtWnd.h"
#include "formatter/lists/SeqFmtWnd.h"
#include "formatter/lists/SeqItemDlg.h"
#include "formatter/lists/tests/ListTestSupport.h"
#include "formatter/tests/FormQtSupport.h"
#include "platform/win/qt/QtBackend.h"

namespace {

using namespace listtest;

using ListsQtTest = formtest::QtFormTest<ListEditorTest>;

// Closes the editor already open so that this one can take the frame's editor area. The test owns
// the new editor through unique_ptr instead of reaching it through a menu command.
TEST_F(ListsQtTest, ListEditorAndItsFieldDialog) {
  frame->CloseActiveEditor(0);
  std::unique_ptr<CLstFmtWnd> lst(CLstFmtWnd::Make(*frame, frame->EditorRect(), 0, 0, "Vehicle ID Maintenance"));
  ASSERT_NE(lst, nullptr);
  lst->List().setCurSel(1);
  // Repaints now, because Painted looks for the heading among text that has already been drawn.
  lst->update();
  Shot(*frame, "form_list_editor.png");
  EXPECT_TRUE(Painted(*lst, " ID Cond                 Field      Label"));
  EXPECT_EQ(lst->List().count(), 6);

  // A copy of the second row, so nothing done in the dialog can reach the editor's own list.
  CLstItem item = lst->Items()[1];
  CLstFieldDlg dlg(item, 0);
  // Modeless, so the test goes on running while the dialog is up and can read its controls.
  ASSERT_TRUE(dlg.createModeless(frame.get(), "Edit Maintenance List Field", win::Rect{0, 0, 100, 100}));
  Shot(dlg, "form_dialog_520.png");
  EXPECT_EQ(dlg.itemText(CLstFieldDlg::IdField), "DESC");
  EXPECT_EQ(dlg.itemText(CLstFieldDlg::IdStringText), "Description");
  EXPECT_EQ(dlg.itemText(CLstFieldDlg::IdFieldName), "DESC");
  dlg.destroy();
}

TEST_F(ListsQtTest, SequenceEditorAndItsItemDialog) {
  frame->send(win::WM_COMMAND, formcmd::SeqTerminal);
  // This editor is opened by command and belongs to the frame, so the test holds a plain pointer.
  auto* seq = dynamic_cast<CSeqFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(seq, nullptr);
  seq->List().setCurSel(3);
  seq->update();
  Shot(*frame, "form_sequence_editor.png");
  EXPECT_TRUE(Painted(*seq, " ID Cond                      Field      Label"));

  // Index 3 is the fourth step, the same row selected above for the picture.
  CSeqItem item = seq->Items()[3];
  CSeqItemDlg dlg(item);
  ASSERT_TRUE(dlg.createModeless(frame.get(), "Sequence Item", win::Rect{0, 0, 100, 100}));
  Shot(dlg, "form_dialog_1025.png");
  EXPECT_EQ(dlg.itemText(CSeqItemDlg::IdField), "MTLID");
  EXPECT_EQ(dlg.itemText(CSeqItemDlg::IdCond), "MEM.PASS=1");
  dlg.destroy();
}

TEST_F(ListsQtTest, CalculationEditor) {
  frame->CloseActiveEditor(0);
  std::unique_ptr<CCalcWnd> calc(CCalcWnd::Make(*frame, frame->EditorRect(), "CALCTAX", "Tax calculation"));
  ASSERT_NE(calc, nullptr);
  // Three CR LF pairs separate the text into the four lines counted below; the tab adds none.
  calc->EditBox().setText(
      "$3\r\nIF TRAN1.TRNCHG>0 THEN\r\n\tTRAN1.TAX = TRAN1.TRNCHG*ACCT.TXRATE/100\r\nEND IF");
  Shot(*frame, "form_calc_editor.png");
  EXPECT_EQ(calc->EditBox().lineCount(), 4);
}

}  // namespace
