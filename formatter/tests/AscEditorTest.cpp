// The ASCII formats: their stored rows, and the editor's form and field
// list as a supervisor works them; then the weighing side writes with the
// saved format.
#include <gtest/gtest.h>

#include "common/expr/TblSet.h"
#include "common/forms/DspList.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "formatter/AscFmtWnd.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/tests/FormTestSupport.h"
#include "platform/dao/Recordset.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace dao = platform::dao;

CAscField Field(const std::string& exp) {
  CAscField f;
  f.exp = exp;
  f.ln = 5;
  return f;
}

class AscEditorTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartAsSupervisor();
  }
  CAscFmtWnd* OpenFormat(int command) {
    frame->send(win::WM_COMMAND, static_cast<win::WParam>(command));
    loop->waitPumping(0);
    return dynamic_cast<CAscFmtWnd*>(frame->ActiveEditor());
  }
  std::vector<std::string> Ids(const std::string& table) {
    return Column("SELECT ID FROM " + table + " ORDER BY ID");
  }
  // Runs the field dialog once, setting the output expression.
  void FieldDialog(const std::string& title, const std::string& exp) {
    Dialog(title, [exp](win::Dialog& d) {
      d.setItemText(CEditFieldDlg::IdExp, exp);
      FormTest::Click(d, win::IDOK);
    });
  }
  void Key(CAscFmtWnd& asc, int vk, unsigned mods = 0) {
    asc.List().setFocus();
    if (mods & win::ModShift) loop->keyDown(win::VK_SHIFT, win::ModShift);
    loop->pressKey(vk, mods);
    loop->waitPumping(0);
    if (mods & win::ModShift) loop->keyUp(win::VK_SHIFT), loop->waitPumping(0);
  }
};

TEST_F(AscEditorTest, RowsOfAFormat) {
  CAscFormat format;
  format.filter = "[VOID] = False";
  for (const char* e : {"A", "B", "C"}) format.records[0].fields.push_back(Field(e));
  for (const char* e : {"D", "E"}) format.records[1].fields.push_back(Field(e));
  CTblData row(&frame->Database(), "ASCV");
  row.Init(46);
  auto write = [&] {
    CIdRecordset rs(frame->Database(), row);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    const int fields = format.AddRows(rs, row, -1);
    rs.Close();
    return fields;
  };
  EXPECT_EQ(write(), 5);
  EXPECT_EQ(Ids("ASCV"), (std::vector<std::string>{"-1", "1", "2", "3", "1001", "1002"}));
  format.records[0].cond = "1";
  format.records[1].flg = 2;
  write();
  EXPECT_EQ(Ids("ASCV"), (std::vector<std::string>{"-1", "0", "1", "2", "3", "1000", "1001", "1002"}));

  // Read back, in any order; a row of no record is left out.
  CAscFormat back;
  CIdRecordset rs(frame->Database(), row);
  rs.SetSort("[ID] DESC");
  rs.Open();
  for (; !rs.IsEOF(); rs.MoveNext()) back.TakeRow(row);
  rs.Close();
  row.ClearAll(1);
  row.SetLong("ID", 12001);
  back.TakeRow(row);
  EXPECT_EQ(back.filter, "[VOID] = False");
  EXPECT_EQ(back.records[0].cond, "1");
  EXPECT_EQ(back.records[1].flg, 2);
  ASSERT_EQ(back.records[0].fields.size(), 3u);
  EXPECT_EQ(back.records[0].fields[0].exp, "C");  // reading order; the editor renumbers
}

TEST_F(AscEditorTest, FieldsAreInsertedEditedAndDeletedInTheList) {
  Empty("ASCV");
  CAscFmtWnd* asc = OpenFormat(formcmd::AscVoid);
  ASSERT_NE(asc, nullptr);
  EXPECT_EQ(frame->text(), "Halvik  ASCII Void Format");
  ASSERT_NE(asc->Form(), nullptr);
  EXPECT_TRUE(asc->Format().records[0].fields.empty());
  // Insert into an empty record adds its first field.
  FieldDialog("Edit Field", "TRAN1.VEHID");
  Key(*asc, win::VK_INSERT);
  FieldDialog("Edit Field", "TRAN1.MTLID");
  Key(*asc, win::VK_INSERT);  // before the current one
  auto& fields = asc->Format().records[0].fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].exp, "TRAN1.MTLID");
  // With Shift on the second field the new one lands third.
  asc->List().clickItem(1);
  FieldDialog("Edit Field", "TRAN1.ORDID");
  Key(*asc, win::VK_INSERT, win::ModShift);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2].exp, "TRAN1.ORDID");
  EXPECT_EQ(fields[2].cond, "1");
  EXPECT_EQ(asc->List().itemText(2), CAscFmtWnd::ListLine(fields[2]));
  EXPECT_EQ(asc->List().itemText(2).substr(0, 24), "   3  20   0   0   0 1  ");  // ORDID's own length
  // Enter edits the current field.
  FieldDialog("Edit Field", "TRAN1.ACTID");
  Key(*asc, win::VK_RETURN);
  EXPECT_EQ(fields[2].exp, "TRAN1.ACTID");
  // Delete the last: no current field; Insert then appends.
  Key(*asc, win::VK_DELETE);
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(asc->CurrentField(), -1);
  FieldDialog("Edit Field", "TRAN1.OPER");
  Key(*asc, win::VK_INSERT);
  EXPECT_EQ(fields.back().exp, "TRAN1.OPER");

  // Saved: fields 1-3 of record 0, and the middle one deleted gives 1-2.
  ASSERT_TRUE(asc->Save());
  EXPECT_EQ(Ids("ASCV"), (std::vector<std::string>{"1", "2", "3"}));
  asc->List().clickItem(1);
  Key(*asc, win::VK_DELETE);
  ASSERT_TRUE(asc->Save());
  EXPECT_EQ(Column("SELECT EXP FROM ASCV ORDER BY ID"), (std::vector<std::string>{"TRAN1.MTLID", "TRAN1.OPER"}));
  // Every field removed: the save says so, stores nothing and keeps the mark.
  Key(*asc, win::VK_DELETE);
  asc->List().clickItem(0);
  Key(*asc, win::VK_DELETE);
  Box("The format has no field and was not saved");
  EXPECT_FALSE(asc->Save());
  EXPECT_TRUE(asc->IsModified());
  EXPECT_EQ(Ids("ASCV"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(AscEditorTest, TheFormHoldsTheFilterAndEachRecordsCondition) {
  CAscFmtWnd* asc = OpenFormat(formcmd::AscVoid);
  ASSERT_NE(asc, nullptr);
  CDspList& form = *asc->Form();
  // A condition typed for record 0 survives a visit to record 1.
  form.SetStr("COND", "TRAN1.NETWT>0");
  form.SetByte("LIST", 1);
  asc->FieldChanged("LIST");
  EXPECT_EQ(asc->CurrentRecord(), 1);
  EXPECT_EQ(form.GetStr("COND"), "");
  form.SetByte("LIST", 0);
  asc->FieldChanged("LIST");
  EXPECT_EQ(form.GetStr("COND"), "TRAN1.NETWT>0");
  EXPECT_TRUE(asc->IsModified());
  asc->ClearModified();

  // A typed filter alone makes the close ask.
  form.SetStr("FILTER", "[VOID] = True");
  Box("Save ASCII Format Changes?", win::IDCANCEL);
  EXPECT_EQ(frame->CloseActiveEditor(0), 0);
  EXPECT_TRUE(asc->IsModified());
}

TEST_F(AscEditorTest, SwitchingTheDataTableAsksAndCancelKeepsTheTable) {
  CAscFmtWnd* asc = OpenFormat(formcmd::AscTables);
  ASSERT_NE(asc, nullptr);
  EXPECT_EQ(asc->TableName(), "ASCA");
  CDspList& form = *asc->Form();
  form.SetStr("FILTER", "[ID] <> ''");
  form.SetByte("TBL", 3);
  Box("Save ASCII Format Changes?", win::IDCANCEL);
  asc->FieldChanged("TBL");
  EXPECT_EQ(asc->DataTable(), 0);
  EXPECT_EQ(form.GetByte("TBL"), 0);
  EXPECT_EQ(form.GetStr("FILTER"), "[ID] <> ''");
  // Yes stores table 0's format; table 3's is read.
  asc->Format().records[0].fields.push_back(Field("VEH.ID"));
  form.SetByte("TBL", 3);
  Box("Save ASCII Format Changes?", win::IDYES);
  asc->FieldChanged("TBL");
  EXPECT_EQ(asc->DataTable(), 3);
  EXPECT_FALSE(asc->IsModified());
  EXPECT_EQ(Column("SELECT COND FROM ASCA WHERE TBL = 0 AND ID = -1"), std::vector<std::string>{"[ID] <> ''"});
  EXPECT_EQ(form.GetStr("FILTER"), "");
}

TEST_F(AscEditorTest, ASavedFormatChangesTheLineTheWeighingSideWrites) {
  CAscFmtWnd* asc = OpenFormat(formcmd::AscTran);
  ASSERT_NE(asc, nullptr);
  auto& fields = asc->Format().records[0].fields;
  ASSERT_FALSE(fields.empty());
  // File/Save takes the form's values first.
  fields.erase(fields.begin() + 1, fields.end());
  fields.push_back(Field("\"|END\""));
  fields.back().ln = 0;
  asc->RefreshList();
  asc->SetModified();
  asc->Form()->SetStr("SORT", "[TRANNUM]");
  ASSERT_TRUE(frame->chooseMenuItem(formcmd::Save));
  EXPECT_FALSE(asc->IsModified());
  EXPECT_EQ(Column("SELECT COND FROM ASCT WHERE ID = -2"), std::vector<std::string>{"[TRANNUM]"});

  CTblData tran(&frame->Database(), "TRAN1");
  tran.Init(30);
  tran.SetDbl("TRANNUM", 812);
  CTblSet set(&frame->Database(), "Set");
  set.AddTable(&tran, true);
  ASSERT_TRUE(set.LoadAsc("ASCT"));
  std::string line;
  set.OutputAsciiToString(line, 0);
  EXPECT_NE(line.find("812"), std::string::npos) << line;
  EXPECT_NE(line.find("|END"), std::string::npos) << line;
  EXPECT_EQ(line.find("TIMEOUT"), std::string::npos) << line;
}

}  // namespace
