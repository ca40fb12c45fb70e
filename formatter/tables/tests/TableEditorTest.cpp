// The table definition editor over a copy of the default database: the
// table chooser, fields added and deleted with their columns, a length
// change re-creating the transaction tables with their rows, a re-creation
// that falls short leaving everything as it was, and the field dialog's
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/forms/DspList.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/MaintEditWindow.h"
#include "common/core/MainWindow.h"
#include "common/ui/QetWnd.h"
#include "formatter/tables/SelectTblDlg.h"
#include "formatter/tables/TblFmtWnd.h"
#include "formatter/tables/tests/TablesTestSupport.h"

namespace {

namespace fs = std::filesystem;
using tablestest::TablesTest;
namespace win = platform::win;
namespace dao = platform::dao;

// Compares the editor's fields in memory with the rows and columns in the database. The Box,
// Dialog and FieldDialog lines stand ahead of the key press or save that raises them, since the
// answers must be ready when the question comes.
class TableEditorTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    StartAsSupervisor();
  }
  // Table 30 has identity 100030. If the active editor already has that identity it is returned as
  // it stands, unsaved edits included.
  CTblFmtWnd* OpenTable(int table) {
    return OpenEditor<CTblFmtWnd>(EditorKind::Table, CTblFmtWnd::kIdentityBase + table);
  }
  // Compares names exactly, case included, and gives -1 for a missing one.
  int IndexOf(CTblFmtWnd& t, const std::string& id) {
    const auto& f = t.Fields();
    for (std::size_t i = 0; i < f.size(); ++i)
      if (f[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // Clicking by field index works because Redraw adds one row per field in the order of m_fields.
  void Select(CTblFmtWnd& t, const std::string& id) { t.List().clickItem(IndexOf(t, id)); }
  // Reads the stored rows, not the editor's vector, so edits show up here only after a save.
  std::vector<std::string> DefinitionIds(int definition) {
    std::vector<std::string> ids;
    for (const CTblField& f : tbldefs::ReadFields(Db(), definition)) ids.push_back(f.id);
    return ids;
  }
};

TEST_F(TableEditorTest, TheChooserListsTablesWithDefinitionsOfTheirOwn) {
  const std::vector<int> entries = CSelectTblDlg::Entries();
  // Entry 30 and tables 0 to 15 make 17; the ASSERT keeps the loop below inside the vector.
  ASSERT_GE(entries.size(), 17u);
  EXPECT_EQ(entries[0], 30);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(entries[static_cast<std::size_t>(n + 1)], n);
  // Each of these numbers must be absent from the chooser; a failure prints the one that was
  // found.
  for (int alias : {31, 32, 33, 36, 37, 39, 42, 43, 44, 47, 48, 52, 53, 54, 87, 88})
    EXPECT_EQ(std::count(entries.begin(), entries.end(), alias), 0) << alias;
  EXPECT_EQ(std::count(entries.begin(), entries.end(), 45), 1);

  // OK waits for a choice; "Transaction tables" is 30, "Configuration" 45.
  Dialog("Select Table to Customize", [&](win::Dialog& d) {
    EXPECT_FALSE(d.item(win::IDOK)->enabled());
    auto& list = dynamic_cast<win::ListBox&>(*d.item(CSelectTblDlg::IdList));
    EXPECT_EQ(list.itemText(0), "Transaction tables");
    list.clickItem(0);
    EXPECT_EQ(d.itemText(CSelectTblDlg::IdId), "30");
    list.clickItem(list.findStringExact(-1, "Configuration"));
    EXPECT_EQ(d.itemText(CSelectTblDlg::IdId), "45");
    Click(d, win::IDOK);
  });
  // The command raises the dialog scripted above. Its last choice is 45, so the active editor must
  // have identity 100000 + 45.
  frame->send(win::WM_COMMAND, formcmd::CustTable);
  loop->waitPumping(0);
  auto* t = dynamic_cast<CTblFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Identity(), 100045);
  EXPECT_EQ(frame->text(), "Halvik  Customization  Table Configuration");
  EXPECT_GT(t->Fields().size(), 20u);

  // Every entry opens its definitions in the default database (a missing
  // one would ask the script a question it does not have).
  for (int table : entries) {
    CTblFmtWnd* e = OpenTable(table);
    ASSERT_NE(e, nullptr) << table;
    EXPECT_FALSE(e->Fields().empty()) << table;
    // One row per field, as Redraw builds the list.
    EXPECT_EQ(e->List().count(), static_cast<int>(e->Fields().size())) << table;
  }
}

TEST_F(TableEditorTest, ALongIntFieldBecomesAColumnTheVehicleEditWindowStores) {
  CTblFmtWnd* t = OpenTable(0);
  ASSERT_NE(t, nullptr);
  const std::size_t before = t->Fields().size();
  // With n fields the last is at index n - 1, so Shift+Insert adds at n, the end; a plain Insert
  // would land before the last field.
  t->List().clickItem(static_cast<int>(before) - 1);
  // The empty prompt is an answer of its own: FieldDialog leaves that box alone only for a null
  // pointer, so "" clears it.
  FieldDialog("axles", "LongInt", "3", "0", "");
  Key(t->List(), win::VK_INSERT, win::ModShift);
  ASSERT_EQ(t->Fields().size(), before + 1);
  EXPECT_EQ(t->Fields().back().id, "AXLES");  // upper case, after the current field
  EXPECT_EQ(t->Fields().back().pr, "AXLES");  // an empty prompt is the name
  EXPECT_EQ(t->List().itemText(static_cast<int>(before)),
            CTblFmtWnd::ListLine(CTblField{static_cast<int>(before) + 1, "AXLES", 3, 0, "AXLES", 3}));
  EXPECT_TRUE(frame->text().ends_with(" [Modified]"));
  // No question is prepared, because an added field does not set the re-create flag and the save
  // goes straight through.
  ASSERT_TRUE(t->Save());
  EXPECT_FALSE(frame->text().ends_with(" [Modified]"));
  EXPECT_EQ(ColumnOf("VEH", "AXLES").type, dao::FieldType::Long);
  EXPECT_EQ(DefinitionIds(0).back(), "AXLES");

  // The field in vehicle form 0, as the display editor places it.
  {
    // The row of DESC is the model: its values are copied, then CNT, FLD and STR are replaced for
    // the new field.
    auto rs = Db().openRecordset("SELECT * FROM [DSP] WHERE [LANG] = 0 And [TBL] = 0 And [FLD] = 'DESC'");
    ASSERT_FALSE(rs->isEOF());
    std::vector<dao::Value> row;
    for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(rs->value(i));
    const int cnt = rs->fieldIndex("CNT"), fld = rs->fieldIndex("FLD"), str = rs->fieldIndex("STR");
    auto add = Db().openRecordset("DSP");
    add->addNew();
    for (int i = 0; i < add->fieldCount(); ++i) {
      // Columns are matched by name, and one without a counterpart is left unset.
      const int from = rs->fieldIndex(add->fields()[static_cast<std::size_t>(i)].name);
      if (from >= 0) add->setValue(i, row[static_cast<std::size_t>(from)]);
    }
    // One more than the highest CNT below 1000 in this form: if that is 12, the new row gets 13.
    // Rows from 1000 up do not count.
    add->setValue(cnt, dao::Value(static_cast<long long>(Db().maxValue("DSP", "CNT", "[LANG] = 0 And [TBL] = 0 And [CNT] < 1000").asInt() + 1)));
    add->setValue(fld, std::string("AXLES"));
    add->setValue(str, -1);
    add->update();
  }
  {
    auto rs = Db().openRecordset("VEH");
    rs->addNew();
    // Only the ID is set, so a 5 found in AXLES later can come only from the edit window.
    rs->setValue("ID", std::string("T1"));
    rs->update();
  }
  // The station's vehicle list and its edit window store a typed value.
  for (const auto& f : *StationGlobals().pProfile)
    if (f->GetType() == FLD_BOOL) StationGlobals().pProfile->SetBool(f->GetName(), true);
  CQetWnd owner;
  ASSERT_TRUE(owner.CreateView(frame.get(), frame->EditorRect()));
  SetStationMainWindow(frame.get());
  auto list = std::make_unique<CGenMaintWindow>(owner.clientRect(), 0, &owner, nullptr, std::string(), 0);
  loop->waitPumping(0);
  list->SetIdText("T1");
  // The command is posted, so the edit window exists only after the loop has been pumped.
  list->post(win::WM_COMMAND, listcmd::Edit);
  loop->waitPumping(0);
  CMaintEditWindow* edit = list->GetEditWnd();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetForm()->FindField("AXLES"), nullptr);
  // Typed into its box, as an operator does.
  auto* box = dynamic_cast<win::Edit*>(edit->GetForm()->FindField("AXLES")->GetCtl());
  ASSERT_NE(box, nullptr);
  box->setText("5");
  // Text set by the program is not typing, so the box is marked as changed by hand.
  box->setModified(true);
  edit->post(win::WM_COMMAND, ID_VIEW_OK);
  loop->waitPumping(0);
  // Both conditions must hold in one row: the typed text arrived as the number 5, and in the
  // record that was opened.
  EXPECT_EQ(Rows("VEH", "[ID] = 'T1' And [AXLES] = 5"), 1);
  // The list goes first because it was created on owner, and the station's main window is cleared
  // so that it does not keep pointing at this test's frame.
  list.reset();
  owner.destroy();
  SetStationMainWindow(nullptr);
}

TEST_F(TableEditorTest, AWeightFieldBringsItsUnitColumnAndTakesItAlong) {
  CTblFmtWnd* t = OpenTable(30);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Definition(), 30);
  t->List().clickItem(0);
  // Row 0 is current and Shift is up, so the new field takes index 0 and the old first field moves
  // to 1.
  FieldDialog("GROSS2", "Weight", "10", "4", "Second gross");
  Key(t->List(), win::VK_INSERT);
  EXPECT_EQ(t->Fields().front().id, "GROSS2");  // before the current field
  ASSERT_TRUE(t->Save());
  // Every table built from F30: the transaction tables, the report table,
  // and the in-process table while there is no F40.
  for (const char* table : {"TRAN1", "TRAN2", "TRAN3", "TRAN4", "TRANRPT", "INP"}) {
    // A weight needs two columns: GROSS2 for the value and, with a T added to the name, GROSS2T
    // for the unit.
    EXPECT_EQ(ColumnOf(table, "GROSS2").type, dao::FieldType::Double) << table;
    EXPECT_EQ(ColumnOf(table, "GROSS2T").type, dao::FieldType::Byte) << table;
  }
  EXPECT_EQ(DefinitionIds(30).front(), "GROSS2");

  // A prompt change rewrites only the definitions.
  const std::size_t columns = Db().fields("TRAN1").size();
  t->List().clickItem(IndexOf(*t, "VEHID"));
  // The four empty strings leave name, type, length and flag alone, so only the prompt differs and
  // no re-creation is due.
  FieldDialog("", "", "", "", "Truck");
  Key(t->List(), win::VK_RETURN);
  EXPECT_FALSE(t->NeedsRecreate());
  ASSERT_TRUE(t->Save());
  EXPECT_EQ(Db().fields("TRAN1").size(), columns);
  EXPECT_EQ(folder->Column("SELECT PR FROM F30 WHERE ID = 'VEHID'"), std::vector<std::string>{"Truck"});

  Select(*t, "GROSS2");
  // Deleting asks once, here. The save after it has no question to answer, since a deleted field
  // does not set the re-create flag.
  Box("Are you sure you want to delete field [GROSS2]?", win::IDYES);
  Key(t->List(), win::VK_DELETE);
  ASSERT_TRUE(t->Save());
  for (const char* table : {"TRAN1", "TRAN4", "INP"}) {
    EXPECT_FALSE(HasColumn(table, "GROSS2")) << table;
    EXPECT_FALSE(HasColumn(table, "GROSS2T")) << table;
    EXPECT_TRUE(HasColumn(table, "GROSSWTT")) << table;  // another weight's unit column stays
  }
}

TEST_F(TableEditorTest, KeyFieldsAreNotDeleted) {
  struct Case {
    int table;
    const char* field;
  } cases[] = {{0, "ID"}, {30, "TRANNUM"}, {30, "MULTIPLE"}, {30, "VEHID"} /* the in-process key */, {4, "ID"}};
  // The three cases of table 30 run in the same editor, as it is still the active one; a refused
  // delete must therefore leave nothing behind for the next case.
  for (const Case& c : cases) {
    CTblFmtWnd* t = OpenTable(c.table);
    ASSERT_NE(t, nullptr);
    const std::size_t n = t->Fields().size();
    Select(*t, c.field);
    // Only the refusal is expected: the key check returns before the "Are you sure" question.
    Box(std::string("Cannot delete key field [") + c.field + "]");
    Key(t->List(), win::VK_DELETE);
    EXPECT_EQ(t->Fields().size(), n) << c.field;
    // The refusal also returns before SetModified, so a close would have nothing to save.
    EXPECT_FALSE(t->IsModified());
  }
}

TEST_F(TableEditorTest, ALengthChangeRecreatesTheTransactionTablesWithTheirRows) {
  AddTran(1001, "TRUCK1", 30000);
  AddTran(1002, "TRUCK2", 31000);
  CTblFmtWnd* t = OpenTable(30);
  ASSERT_NE(t, nullptr);
  // Kept for comparison after the save, since a re-created table has to get its indexes back.
  const auto indexes = IndexNames("TRAN1");
  ASSERT_EQ(ColumnOf("TRAN1", "VEHID").size, 20);
  Select(*t, "VEHID");
  // From 20 to 24 the String grows, so the dialog does not ask about shortening.
  FieldDialog("", "", "24");
  Key(t->List(), win::VK_RETURN);
  EXPECT_TRUE(t->NeedsRecreate());

  // No: nothing is written, and the close asks again.
  Box("Field type or length changes require recreating the table.", win::IDNO);
  EXPECT_FALSE(t->Save());
  EXPECT_TRUE(t->IsModified());
  EXPECT_EQ(folder->Column("SELECT LN FROM F30 WHERE ID = 'VEHID'"), std::vector<std::string>{"20"});
  Box("Save Table Definition Changes?", win::IDCANCEL);
  // CanClose gives 2 when the editor has to stay open: here after Cancel, in the next test after a
  // failed save.
  EXPECT_EQ(t->CanClose(), 2);

  // The same question comes again because the flag outlived the No.
  Box("Field type or length changes require recreating the table.", win::IDYES);
  ASSERT_TRUE(t->Save());
  EXPECT_FALSE(t->NeedsRecreate());
  const fs::path backup = folder->dataFolder / "Backup1";
  // Each table built from definition 30 is re-created, not just those holding rows, so each leaves
  // its own export in Backup1.
  for (const char* table : {"TRAN1", "TRAN2", "TRAN3", "TRAN4", "TRANRPT", "INP"}) {
    EXPECT_EQ(ColumnOf(table, "VEHID").size, 24) << table;
    EXPECT_TRUE(fs::exists(backup / (std::string(table) + ".ASC"))) << table;
    // No table such as TRAN1_ may be left over once the save is done.
    EXPECT_FALSE(Db().tableExists(std::string(table) + "_")) << table;
  }
  EXPECT_EQ(IndexNames("TRAN1"), indexes);
  EXPECT_EQ(folder->Column("SELECT VEHID FROM TRAN1 ORDER BY TRANNUM"), (std::vector<std::string>{"TRUCK1", "TRUCK2"}));
  // Number and weight are checked together, so values that moved to another row or column in the
  // import would be noticed.
  EXPECT_EQ(Rows("TRAN1", "[TRANNUM] = 1002 And [GROSSWT] = 31000"), 1);
  EXPECT_EQ(folder->Column("SELECT LN FROM F30 WHERE ID = 'VEHID'"), std::vector<std::string>{"24"});
  // The key still holds: a second row of a number is refused.
  EXPECT_THROW(AddTran(1001, "AGAIN", 1), dao::DaoError);
}

TEST_F(TableEditorTest, ARecreationThatFallsShortLeavesEverythingAsItWas) {
  for (const char* id : {"TRUCK1", "TRUCK2"}) {
    auto rs = Db().openRecordset("VEH");
    rs->addNew();
    rs->setValue("ID", std::string(id));
    rs->update();
  }
  // Counted rather than taken as 2, so any rows the database copy already holds do not matter.
  const std::int64_t rows = Rows("VEH");
  CTblFmtWnd* t = OpenTable(0);
  ASSERT_NE(t, nullptr);
  Select(*t, "ID");
  // Four characters make both keys "TRUC": the import refuses the second.
  FieldDialog("", "", "4");
  // From 20 to 4 shortens a String, so the dialog asks before it takes the new length.
  Box("Are you sure you want to shorten field", win::IDYES);
  Key(t->List(), win::VK_RETURN);
  // One close raises the next three boxes in this order: save the changes, re-create the table,
  // then the reason it failed, which Write shows after the rollback.
  Box("Save Table Definition Changes?", win::IDYES);
  Box("Field type or length changes require recreating the table.", win::IDYES);
  Box("Table [VEH] was not re-created");
  EXPECT_EQ(t->CanClose(), 2);  // the failed write keeps the editor
  EXPECT_TRUE(t->IsModified());
  // The edit survives in memory with its length of 4, and so does the flag, so a later save would
  // try the re-creation again.
  EXPECT_TRUE(t->NeedsRecreate());
  EXPECT_EQ(Rows("VEH"), rows);
  EXPECT_EQ(Rows("VEH", "[ID] = 'TRUCK2'"), 1);
  EXPECT_EQ(ColumnOf("VEH", "ID").size, 20);
  EXPECT_FALSE(Db().tableExists("VEH_"));
  // The definition rows were written before the table was touched, so a stored 20 shows that the
  // rollback covered them too.
  EXPECT_EQ(folder->Column("SELECT LN FROM F00 WHERE ID = 'ID'"), std::vector<std::string>{"20"});
  EXPECT_EQ(IndexNames("VEH"), std::vector<std::string>{"PrimaryKey"});
}

TEST_F(TableEditorTest, TheFieldDialogRefusesWhatWouldNotMakeAColumn) {
  CTblFmtWnd* t = OpenTable(0);
  ASSERT_NE(t, nullptr);
  // Each row has one bad box, so only its own message can come. The long name has 16 letters, one
  // too many; "desc" clashes with DESC whatever the case; 256 and -1 lie just outside 0 to 255.
  struct Case {
    const char* name;
    const char* length;
    const char* flag;
    const char* message;
  } cases[] = {
      {"1AXLES", "3", "0", "A field name is 1 to 15 letters"},
      {"AX-LES", "3", "0", "A field name is 1 to 15 letters"},
      {"ABCDEFGHIJKLMNOP", "3", "0", "A field name is 1 to 15 letters"},
      {"", "3", "0", "A field name is 1 to 15 letters"},
      {"desc", "3", "0", "ID already used"},
      {"AXLES", "0", "0", "Length zero is invalid for string type"},
      {"AXLES", "256", "0", "Length must be a number from 0 to 255."},
      {"AXLES", "-1", "0", "Length must be a number from 0 to 255."},
      {"AXLES", "3", "300", "Flag must be a number from 0 to 255."},
      {"AXLES", "3", "x", "Flag must be a number from 0 to 255."},
  };
  Dialog("Field Editor", [&](win::Dialog& d) {
    // One dialog stays open for all the rows. Every pass fills the three boxes again, so a bad
    // value from one row cannot cause the refusal of the next.
    for (const Case& c : cases) {
      d.setItemText(CTblDialog::IdName, c.name);
      d.setItemText(CTblDialog::IdLength, c.length);
      d.setItemText(CTblDialog::IdFlag, c.flag);
      Click(d, win::IDOK);  // refused: the dialog stays
    }
    // Values at the limit that must pass: a leading underscore in the name, and 255 for both
    // length and flag.
    d.setItemText(CTblDialog::IdName, "_LOCAL9");
    d.setItemText(CTblDialog::IdLength, "255");
    d.setItemText(CTblDialog::IdFlag, "255");
    Click(d, win::IDOK);
  });
  // The refusals are lined up in the order of the cases, before the key press that opens the
  // dialog.
  for (const Case& c : cases) Box(c.message);
  Key(t->List(), win::VK_INSERT);
  // Load makes the first field current, so Insert without a click puts the new one at index 0.
  ASSERT_EQ(t->Fields()[0].id, "_LOCAL9");
  EXPECT_EQ(t->Fields()[0].ln, 255);
  EXPECT_EQ(t->Fields()[0].flg, 255);
  // A local field has no column.
  ASSERT_TRUE(t->Save());
  EXPECT_FALSE(HasColumn("VEH", "_LOCAL9"));
  EXPECT_EQ(DefinitionIds(0).front(), "_LOCAL9");

  // A changed type of an existing field is asked for; No keeps the dialog.
  Select(*t, "DESC");
  // The name box is disabled for an existing field; only a new field can be named.
  Dialog("Field Editor", [&](win::Dialog& d) {
    EXPECT_FALSE(d.item(CTblDialog::IdName)->enabled());
    auto& types = dynamic_cast<win::ComboBox&>(*d.item(CTblDialog::IdType));
    types.choose(types.findStringExact(-1, "Double"));
    // This OK raises the type question, and its No keeps the dialog open, so the Cancel after it
    // still has a dialog to close.
    Click(d, win::IDOK);
    Click(d, win::IDCANCEL);
  });
  Box("Are you sure you want to change field type", win::IDNO);
  Key(t->List(), win::VK_RETURN);
  // Run did not return IDOK, so EditCurrent touched neither flag.
  EXPECT_FALSE(t->NeedsRecreate());
  EXPECT_FALSE(t->IsModified());
}

}  // namespace
