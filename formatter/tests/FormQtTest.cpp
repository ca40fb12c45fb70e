// The formatter in Qt's offscreen windows: screenshots of the frame with the
// ticket editor over the default ticket (grid, edges, a red selection, a
// band being drawn), dialogs 514 and 515, and the ASCII editor.
// HALVIK_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formatter/AscFmtWnd.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/TktConfigDlg.h"
#include "formatter/TktFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"
#include "formatter/tests/FormQtSupport.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;
using Button = win::Loop::Button;

using FormQtTest = formtest::QtFormTest<formtest::FormTest>;

TEST_F(FormQtTest, TicketEditorWithASelectionAndABand) {
  auto* tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(tkt, nullptr);
  const int cw = tkt->CharWidth(), lh = tkt->LineHeight();
  // The weights selected by a band (red), then the vehicle field; then a
  // band being drawn on empty paper.
  loop->mouseDown(*tkt, {27 * cw, 7 * lh + 2});
  loop->mouseMove(*tkt, {2, 10 * lh + 2});
  loop->mouseUp(*tkt, {2, 10 * lh + 2});
  loop->mouseDown(*tkt, {13 * cw, 4 * lh + lh / 2}, Button::Left, win::ModCtrl);
  loop->mouseUp(*tkt, {13 * cw, 4 * lh + lh / 2}, Button::Left, win::ModCtrl);
  loop->waitPumping(0);
  EXPECT_EQ(tkt->Selection().size(), 7u);
  tkt->update();
  Shot(*frame, "form_ticket_selection.png");
  EXPECT_TRUE(Painted(*tkt, "TRAN1.VEHID_________"));
  EXPECT_TRUE(Painted(*tkt, "Vehicle"));
  loop->mouseDown(*tkt, {30 * cw, 14 * lh});
  loop->mouseMove(*tkt, {60 * cw, 19 * lh});
  loop->waitPumping(0);
  tkt->update();
  Shot(*frame, "form_ticket_band.png");
  loop->mouseUp(*tkt, {60 * cw, 19 * lh});
  loop->waitPumping(0);
}

TEST_F(FormQtTest, FieldAndPageDialogs) {
  auto* tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(tkt, nullptr);
  CEditFieldDlg field;
  field.m_pSettings = SysSettings().pRecord.get();
  field.m_pDb = &frame->Database();
  field.m_strExp = "TRAN1.GROSSWT";
  field.m_byLn = 14;
  ASSERT_TRUE(field.createModeless(frame.get(), "Edit Field", win::Rect{0, 0, 100, 100}));
  Shot(field, "form_dialog_514.png");
  EXPECT_EQ(field.itemText(CEditFieldDlg::IdFieldName), "GROSSWT");
  field.destroy();

  CTktPage page = tkt->Layout().page;
  CTktConfigDlg config(&page);
  ASSERT_TRUE(config.createModeless(frame.get(), "Ticket Configuration", win::Rect{0, 0, 100, 100}));
  Shot(config, "form_dialog_515.png");
  EXPECT_EQ(config.itemText(CTktConfigDlg::IdPaperWidth), "850");
  config.destroy();
}

TEST_F(FormQtTest, AsciiEditor) {
  frame->send(win::WM_COMMAND, formcmd::AscTran);
  auto* asc = dynamic_cast<CAscFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(asc, nullptr);
  Shot(*frame, "form_ascii_editor.png");
  EXPECT_GT(asc->List().count(), 5);
  EXPECT_TRUE(Painted(*asc, "  ID Len Dec Flg Sty Cond"));
}

}  // namespace
