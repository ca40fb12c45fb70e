// The maintenance list editor: the rows of one list, the column dialog
// 520 with its pick lists and strings, the close question at a list switch,
// and the station's vehicle list built from what was written.
#include "common/lists/GenMaintWindow.h"
#include "common/lists/VListCtrl.h"
#include "formatter/display/PickLists.h"
#include "formatter/lists/LstFieldDlg.h"
#include "formatter/lists/LstFmtWnd.h"
#include "formatter/lists/tests/ListTestSupport.h"

namespace {

using namespace listtest;

class LstEditorTest : public ListEditorTest {
 protected:
  CLstFmtWnd* OpenList(const std::string& caption) {
    Choose("Select Maintenance List to Customize", caption);
    frame->send(win::WM_COMMAND, formcmd::CustList);
    return dynamic_cast<CLstFmtWnd*>(frame->Editor(EditorKind::List));
  }
  // The stored rows of list `lst` of kind `kind` as "CNT:FLD:STR:LEN:FLG:COND", in CNT order.
  std::vector<std::string> Rows(int kind, int lst) {
    return ListEditorTest::Rows({"CNT", "FLD", "STR", "LEN", "FLG", "COND"},
                                "FROM [LST] WHERE [LANG] = 0 And [TBL] = " + std::to_string(kind) +
                                    " And [LST] = " + std::to_string(lst) + " ORDER BY [CNT]");
  }
  static win::ListBox& ListIn(win::Dialog& d, int id) { return dynamic_cast<win::ListBox&>(*d.item(id)); }
};

TEST_F(LstEditorTest, ColumnAndConditionInTheVehicleListReachTheStationsList) {
  // The page header keeps what the list window reads from it: sort column,
  // width share, default page; the mark row is kept whole.
  const std::string header = "SELECT * FROM [LST] WHERE [TBL] = 0 And [LST] = 0 And [CNT] = 0";
  Set(header, "STR", dao::Value(1));
  Set(header, "LEN", dao::Value(5000));
  AddRow("LST", {{"LANG", 0}, {"TBL", 0}, {"LST", 0}, {"CNT", 100}, {"FLD", "TWOPASS"}, {"STR", 0}, {"LEN", 7},
                 {"FLG", 1}, {"COND", ""}});
  StartAsSupervisor();
  CLstFmtWnd* lst = OpenList("Vehicle ID Maintenance");
  ASSERT_NE(lst, nullptr);
  EXPECT_EQ(frame->text(), "Halvik  Customization  Maintenance List [0 - Vehicle ID Maintenance]");
  EXPECT_EQ(lst->ListNumberBox().count(), 5);
  EXPECT_EQ(lst->ListNumberBox().itemText(0), "List 1");
  ASSERT_EQ(lst->List().count(), 6);
  EXPECT_EQ(lst->List().itemText(0), CLstFmtWnd::ItemLine(CLstItem{1, "", "ID", 10601, 152, 0}));
  EXPECT_NE(lst->List().itemText(0).find("Vehicle ID"), std::string::npos);

  // A column before the second one: the field from the pick list, a new
  // heading string.
  lst->List().clickItem(1);
  Dialog("Edit Maintenance List Field", [](win::Dialog& d) {
    auto& dlg = dynamic_cast<CLstFieldDlg&>(d);
    EXPECT_EQ(d.itemText(CLstFieldDlg::IdId), "0");
    EXPECT_EQ(d.itemText(CLstFieldDlg::IdField), "\"Insert Field\"");
    EXPECT_EQ(d.itemText(CLstFieldDlg::IdLength), "96");
    EXPECT_EQ(dlg.CurrentMode(), CLstFieldDlg::Mode::Field);
    ASSERT_EQ(ListIn(d, CLstFieldDlg::IdTables).count(), 1);  // the list's table alone
    auto& fields = ListIn(d, CLstFieldDlg::IdFields);
    fields.clickItem(fields.findStringExact(-1, "Tare Days"));
    EXPECT_EQ(d.itemText(CLstFieldDlg::IdFieldName), "TAREDAYS");
    Click(d, CLstFieldDlg::IdInsert);
    EXPECT_EQ(d.itemText(CLstFieldDlg::IdField), "TAREDAYS");
    Click(d, CLstFieldDlg::IdNewString);
    EXPECT_GE(std::stoi(d.itemText(CLstFieldDlg::IdString)), 10000);
    d.setItemText(CLstFieldDlg::IdStringText, "Tare Days");
    d.setItemText(CLstFieldDlg::IdLength, "300");
    Click(d, win::IDOK);  // refused: stays
    d.setItemText(CLstFieldDlg::IdLength, "90");
    Click(d, win::IDOK);
  });
  Box("[Length] takes a number from 0 to 255, not [300].");
  Box("Create New String Item?", win::IDYES);
  Key(lst->List(), win::VK_INSERT);
  ASSERT_EQ(lst->List().count(), 7);
  EXPECT_EQ(lst->Current(), 1);
  EXPECT_EQ(lst->List().curSel(), 1);
  EXPECT_NE(lst->List().itemText(1).find("TAREDAYS   Tare Days"), std::string::npos) << lst->List().itemText(1);
  EXPECT_EQ(lst->List().itemText(2).substr(0, 4), "  3 ");
  const int label = lst->Items()[1].str;

  TypeOver(lst->ConditionBox(), "CFG.NOCHG>=0");
  EXPECT_TRUE(lst->IsModified());
  // The switch to List 2 asks first; Yes writes list 1.
  Box("Save List Changes?", win::IDYES);
  lst->ListNumberBox().choose(1);
  EXPECT_EQ(lst->ListNumber(), 1);
  EXPECT_FALSE(lst->IsModified());
  EXPECT_EQ(lst->ConditionBox().text(), "");
  EXPECT_EQ(lst->List().count(), 0);
  const auto rows = Rows(0, 0);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], "0:X:1:5000:1:CFG.NOCHG>=0");
  EXPECT_EQ(rows[1], "1:ID:10601:152:0:");
  EXPECT_EQ(rows[2], "2:TAREDAYS:" + std::to_string(label) + ":90:0:");
  EXPECT_EQ(rows[3], "3:DESC:10602:222:0:");
  EXPECT_EQ(rows[8], "100:TWOPASS:0:7:1:");
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);

  // The station's vehicle list: the new column with its heading.
  texts.Clear();
  CGenMaintWindow list(frame->clientRect(), 0, frame.get());
  loop->waitPumping(0);
  CVListCtrl& lv = *list.GetListCtrl();
  ASSERT_GE(lv.columnCount(), 3);
  EXPECT_EQ(lv.column(1).text, "Tare Days *");  // the header's sort column
  EXPECT_EQ(lv.column(2).text, "Description");
}

TEST_F(LstEditorTest, ListsWithoutColumnsAndCancelledSwitches) {
  StartAsSupervisor();
  CLstFmtWnd* lst = OpenList("Vehicle ID Maintenance");
  ASSERT_NE(lst, nullptr);
  const auto before = Rows(0, 0);
  // Every column deleted: nothing is stored, the editor stays at its close.
  while (lst->List().count() > 0) {
    lst->List().clickItem(0);
    Key(lst->List(), win::VK_DELETE);
  }
  EXPECT_EQ(lst->Current(), -1);
  Box("Save List Changes?", win::IDYES);
  Box("has no column");
  EXPECT_EQ(frame->CloseActiveEditor(0), 0);
  EXPECT_EQ(Rows(0, 0), before);
  // Cancel at a switch keeps the list shown and its changes.
  Box("Save List Changes?", win::IDCANCEL);
  lst->ListNumberBox().choose(2);
  EXPECT_EQ(lst->ListNumber(), 0);
  EXPECT_EQ(lst->ListNumberBox().curSel(), 0);
  EXPECT_TRUE(lst->IsModified());
  // Insert with no current column puts it last; a flag of 256 is refused.
  Dialog("Edit Maintenance List Field", [](win::Dialog& d) {
    d.setItemText(CLstFieldDlg::IdField, "DESC");
    d.setItemText(CLstFieldDlg::IdFlags, "256");
    Click(d, win::IDOK);
    d.setItemText(CLstFieldDlg::IdFlags, "32");
    Click(d, win::IDOK);
  });
  Box("[Flags] takes a number from 0 to 255, not [256].");
  Key(lst->List(), win::VK_INSERT);
  ASSERT_EQ(lst->Items().size(), 1u);
  EXPECT_EQ(lst->Items()[0].flg, 32);
  EXPECT_EQ(lst->Items()[0].str, -1);
  Box("Save List Changes?", win::IDYES);
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  EXPECT_EQ(Rows(0, 0), (std::vector<std::string>{"0:X:0:0:1:", "1:DESC:-1:96:32:"}));
}

TEST_F(LstEditorTest, RowsGoBackToTheLanguageTheyWereReadIn) {
  StartAsSupervisor();
  CLstFmtWnd* lst = OpenList("Vehicle ID Maintenance");
  ASSERT_NE(lst, nullptr);
  SetCurrentLanguage(1);  // switched while the editor is open
  TypeOver(lst->ConditionBox(), "CFG.NOCHG>=0");
  Box("[9940][1]", win::IDYES);  // language 1 has no texts of its own
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  SetCurrentLanguage(0);
  EXPECT_EQ(Rows(0, 0).front(), "0:X:0:0:1:CFG.NOCHG>=0");
  EXPECT_TRUE(Column("SELECT [CNT] FROM [LST] WHERE [LANG] = 1 And [TBL] = 0").empty());
}

}  // namespace
