// A networked station's presence queries and the exit-others dialog, with
// a second process answering; the language switch; the Customize choosers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ui/MsgStatusBar.h"
#include "formatter/ExitOthersDlg.h"
#include "formatter/FmtEditor.h"
#include "formatter/SelectFmtDlg.h"
#include "formatter/tests/FormTestSupport.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace dao = platform::dao;

// The second station: sends `count` records of `kind` from workstation 3.
void Peer(int kind, const std::string& text) {
  const std::string command = std::string(HALVIK_TEST_DIR) + "/station_peer send 3 " + std::to_string(kind) + " '" +
                              text + "' 1";
  ASSERT_EQ(std::system(command.c_str()) >> 8, 1) << command;
}

TEST_F(FormTest, PresenceQueriesAnswersAndTheExitOthersDialog) {
  Set("SELECT * FROM [CFG] WHERE [KEY] = 1", "NET", dao::Value(-1));
  Open();
  ASSERT_TRUE(SysSettings().bNet);
  ASSERT_TRUE(StationServices().IsOwnMailslotOpen());
  ASSERT_TRUE(frame->PresenceQueriesOn());
  const std::uint32_t sent = StationServices().GetSendCounter();
  loop->advance(1000);
  EXPECT_EQ(StationServices().GetSendCounter(), sent + 1);  // the query
  // A query from workstation 3 is answered with the formatter's letter.
  Peer(100, "");
  loop->advance(100);
  EXPECT_EQ(StationServices().Record().byKind, 101);
  EXPECT_EQ(StationServices().Record().strText, "F");

  // An answer opens the dialog; later answers reach it and age out.
  Dialog("Exit Halvik on other workstations", [this](win::Dialog& d) {
    auto& dlg = dynamic_cast<CExitOthersDlg&>(d);
    EXPECT_EQ(frame->ExitOthers(), &dlg);
    Peer(101, "W");
    Peer(101, "C");  // the same workstation again: one entry, first letter
    frame->ReadMailslot();
    dlg.OnTimer();
    EXPECT_EQ(d.itemText(CExitOthersDlg::IdList), "[3] Halvik\r\n");
    Click(d, CExitOthersDlg::IdStop);
    EXPECT_FALSE(frame->PresenceQueriesOn());
    for (int tick = 2; tick <= 4; ++tick) dlg.OnTimer();
    EXPECT_EQ(d.itemText(CExitOthersDlg::IdList), "[3] Halvik\r\n");
    dlg.OnTimer();  // five seconds without an answer
    EXPECT_EQ(d.itemText(CExitOthersDlg::IdList), "");
    Click(d, win::IDOK);
  });
  Peer(101, "W");
  loop->advance(100);
  loop->waitPumping(0);
  EXPECT_EQ(frame->ExitOthers(), nullptr);
  const std::uint32_t after = StationServices().GetSendCounter();
  loop->advance(3000);
  EXPECT_EQ(StationServices().GetSendCounter(), after);  // no more queries
}

TEST_F(FormTest, F12StepsThroughTheOfferedLanguages) {
  Set("SELECT * FROM [CFG] WHERE [KEY] = 1", "LANG1", dao::Value(9));  // languages 0 and 3
  Open();
  EXPECT_EQ(frame->StatusBar()->GetText(3), "English");
  frame->send(win::WM_COMMAND, formcmd::NextLanguage);
  EXPECT_EQ(frame->StatusBar()->GetText(3), "German");
  EXPECT_EQ(CurrentLanguage(), 3);
  frame->send(win::WM_COMMAND, formcmd::NextLanguage);
  EXPECT_EQ(frame->StatusBar()->GetText(3), "English");
  // None offered: the language stays.
  SysSettings().wLangMask = 0;
  frame->send(win::WM_COMMAND, formcmd::NextLanguage);
  EXPECT_EQ(CurrentLanguage(), 0);
}

TEST_F(FormTest, ChoosersGiveTheRowsNumbersAndOpenTheRegisteredEditor) {
  AddOperator("BOSS", true);
  Open();
  LogIn("BOSS");
  int made = 0;
  SetEditorMaker(EditorKind::Display, [&](CFormFrame&, const win::Rect&, int identity) {
    ++made;
    EXPECT_EQ(identity, 99002);
    return std::unique_ptr<CFmtEditor>();
  });
  Dialog("Select Display to Customize", [](win::Dialog& d) {
    auto& list = dynamic_cast<win::ListBox&>(*d.item(CSelectFmtDlg::IdList));
    EXPECT_EQ(list.count(), 51);
    EXPECT_EQ(list.curSel(), -1);
    EXPECT_FALSE(d.item(win::IDOK)->enabled());  // nothing chosen yet
    EXPECT_EQ(list.itemText(0), "Vehicle Add/Update");
    list.clickItem(list.findStringExact(-1, "Transaction Screen"));
    EXPECT_EQ(d.itemText(CSelectFmtDlg::IdId), "51");
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::CustDisplay);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(frame->LastChoice().number, 51);
  EXPECT_EQ(frame->LastChoice().table, 30);
  SetEditorMaker(EditorKind::Display, nullptr);

  Dialog("Select Calculation to Customize", [](win::Dialog& d) {
    auto& list = dynamic_cast<win::ListBox&>(*d.item(CSelectFmtDlg::IdList));
    EXPECT_EQ(list.count(), 21);
    list.clickItem(0);
    EXPECT_EQ(d.itemText(CSelectFmtDlg::IdId), "VEHIN");
    EXPECT_EQ(list.itemText(0), "Recall Vehicle");
    Click(d, win::IDCANCEL);
  });
  frame->send(win::WM_COMMAND, formcmd::CustCalc);
  EXPECT_EQ(frame->LastChoice().number, 51);  // Cancel chose nothing
}

}  // namespace
