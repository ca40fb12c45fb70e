// Dialog 516 on one display row: the pick lists following the box being
// edited, what Insert in Expression puts where, and OK with its refusals
// and the string table's questions; a prompt changed there is the prompt
// the station's form then shows.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/lists/MaintEditWindow.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "formatter/display/DspFieldDlg.h"
#include "formatter/display/tests/DspTestSupport.h"

namespace {

using namespace dsptest;
using D = CDspFieldDlg;

win::ListBox& List(win::Dialog& d, int id) { return dynamic_cast<win::ListBox&>(*d.item(id)); }
std::string Chosen(win::Dialog& d, int id) {
  win::ListBox& l = List(d, id);
  return l.curSel() >= 0 ? l.itemText(l.curSel()) : "<none>";
}
void Choose(win::Dialog& d, int id, const std::string& text) {
  win::ListBox& l = List(d, id);
  const int at = l.findStringExact(-1, text);
  ASSERT_GE(at, 0) << text;
  l.clickItem(at);
}

class DspFieldDlgTest : public DspTest {
 protected:
  void SetUp() override {
    DspTest::SetUp();
    SysSettings().pRecord->SetStr("T0PR", "Vehicle");
    SysSettings().pRecord->SetStr("TYP0", "Inbound");
    ReadTableCaptions();
  }
  // Runs the dialog on `row` (form record table `table`); `act` works it
  // and must end it.
  int Run(DspRow& row, std::function<void(win::Dialog&)> act, int table = 0) {
    Dialog(D::kTitle, std::move(act));
    D dlg(SysSettings().pRecord.get(), &frame->Database(), row, table);
    return dlg.Run(frame.get());
  }
  std::vector<std::string> StringRow(int id) {
    return Column(platform::sys::formatText("SELECT STR FROM STR WHERE LANG = 0 AND TYP = 0 AND ID = %d", id));
  }
};

TEST_F(DspFieldDlgTest, ThePickListsFollowTheBoxBeingEdited) {
  // Each case opens on a row, puts the focus in a box, picks an entry and
  // inserts it: what the lists chose at the start, what the Field Name box
  // shows, and what the edited box then holds.
  struct Case {
    const char* fld;
    const char* cond;
    int str;
    int focus;                        // the box edited (its mode)
    const char* tableAtStart;
    const char* fieldAtStart;
    const char* table;                // picked ("" keeps the list's choice)
    const char* field;
    const char* fieldName;
    const char* boxAfter;             // the edited box after Insert
  } cases[] = {
      {"+", "", -1, D::IdFld, "Display Codes", "Increment Y Position", "", "Set Y Position", "^", "^"},
      {"ID", "", -1, D::IdFld, "Vehicle", "Vehicle ID", "", "Description", "DESC", "DESC"},
      {"ID", "", -1, D::IdCond, "Configuration", "<any>", "", "Networked", "NET", "NET"},
      {"ID", "OPPROF.LVL", -1, D::IdCond, "Operator Profile", "Level", "", "", "OPPROF.LVL", "OPPROF.LVLOPPROF.LVL"},
      {"ID", "A1", -1, D::IdCond, "<none>", "<none>", "Math Operators", "Greater Than or Equal", ">=", "A1>="},
      {"ID", "", 5, D::IdStr, "Prompts", "<none>", "", "Vehicle", "0", "0"},
      {"ID", "", 92, D::IdStr, "Tran. Types", "<none>", "", "Inbound", "90", "90"},
      {"ID", "", 10001, D::IdStr, "Strings", "<selected>", "", "", "10001", "10001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fld) + " " + c.cond + " " + std::to_string(c.focus));
    DspRow row = Row(c.fld, 1, 17, 15, 20, 1, c.str, c.cond);
    Run(row, [&](win::Dialog& d) {
      auto* box = dynamic_cast<win::Edit*>(d.item(c.focus));
      box->setFocus();
      box->setSel(static_cast<int>(box->text().size()), static_cast<int>(box->text().size()));
      EXPECT_EQ(Chosen(d, D::IdTables), c.tableAtStart);
      const std::string field = Chosen(d, D::IdFields);
      if (std::string(c.fieldAtStart) == "<selected>") {
        EXPECT_NE(field, "<none>");
      } else if (std::string(c.fieldAtStart) != "<any>") {
        EXPECT_EQ(field, c.fieldAtStart);
      }
      if (*c.table) Choose(d, D::IdTables, c.table);
      if (*c.field) Choose(d, D::IdFields, c.field);
      EXPECT_EQ(d.itemText(D::IdFieldName), c.fieldName);
      Click(d, D::IdInsert);
      EXPECT_EQ(d.itemText(c.focus), c.boxAfter);
      Click(d, win::IDCANCEL);
    });
    EXPECT_EQ(row.fld, c.fld);  // Cancel changes nothing
  }
  // Tran. Types: "List Tran Types" and the types 0-8 (99 is no type).
  DspRow row = Row("ID", 1, 17, 15, 20, 1, 90);
  Run(row, [&](win::Dialog& d) {
    d.item(D::IdStr)->setFocus();
    EXPECT_EQ(List(d, D::IdFields).count(), 10);
    Choose(d, D::IdFields, "List Tran Types");
    EXPECT_EQ(d.itemText(D::IdFieldName), "89");
    Click(d, win::IDCANCEL);
  });
}

TEST_F(DspFieldDlgTest, OkTakesTheValuesAndRefusesWhatAByteCannotHold) {
  // Each case types into boxes and presses OK: the messages it gives in
  // order, then whether the dialog ended.
  struct Case {
    std::vector<std::pair<int, std::string>> typed;
    std::vector<std::string> boxes;  // message boxes, each answered Yes
    bool ends;
  } cases[] = {
      {{{D::IdL1, "300"}}, {"[Prompt Length] takes a number from 0 to 255, not [300]."}, false},
      {{{D::IdL2, "-1"}}, {"[Input Length] takes a number from 0 to 255, not [-1]."}, false},
      {{{D::IdFlags, "256"}}, {"[Flags] takes a number from 0 to 255, not [256]."}, false},
      {{{D::IdL1, "255"}, {D::IdX1, "x"}, {D::IdY, "1.5"}, {D::IdFlags, "64"}}, {}, true},
      {{{D::IdStr, "98"}, {D::IdStrText, "Kept nowhere"}}, {}, true},
      {{{D::IdStr, "99"}, {D::IdStrText, "Ninety-nine"}},
       {"Edit String Item?\r\n\r\nOther screens which use this string will also be affected."}, true},
      {{{D::IdStr, "11339"}, {D::IdStrText, "A new prompt"}}, {"Create New String Item?"}, true},
      {{{D::IdStr, "10002"}, {D::IdStrText, "Vehicle description"}},
       {"Edit String Item?\r\n\r\nOther screens which use this string will also be affected."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.front().second);
    DspRow row = Row("ID", 1, 17, 15, 20, 1, -1);
    bool ended = true;
    const int result = Run(row, [&](win::Dialog& d) {
      for (const auto& [id, text] : c.typed) d.setItemText(id, text);
      for (const std::string& b : c.boxes) Box(b, msgbox::IdYes);
      Click(d, win::IDOK);
      if (d.shown()) {
        // Still open: the refused value is focused; Cancel leaves.
        ended = false;
        Click(d, win::IDCANCEL);
      }
    });
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(result == win::IDOK, c.ends);
  }
  EXPECT_TRUE(StringRow(98).empty());
  EXPECT_EQ(StringRow(99), std::vector<std::string>{"Ninety-nine"});
  EXPECT_EQ(StringRow(11339), std::vector<std::string>{"A new prompt"});
  EXPECT_EQ(Column("SELECT LD FROM STR WHERE ID = 11339"), std::vector<std::string>{"0"});
  EXPECT_EQ(StringRow(10002), std::vector<std::string>{"Vehicle description"});

  // The values taken: a box with no number gives 0.
  DspRow row = Row("ID", 1, 17, 15, 20, 1, -1);
  Run(row, [&](win::Dialog& d) {
    d.setItemText(D::IdCond, "CFG.NET");
    d.setItemText(D::IdFld, "DESC");
    d.setItemText(D::IdX1, "x");
    d.setItemText(D::IdX2, "-20780");
    d.setItemText(D::IdL1, "255");
    d.setItemText(D::IdY, "2.5");
    d.setItemText(D::IdFlags, "64");
    Click(d, win::IDOK);
  });
  EXPECT_EQ(row.cond, "CFG.NET");
  EXPECT_EQ(row.fld, "DESC");
  EXPECT_EQ(row.x1, 0);
  EXPECT_EQ(row.x2, -20780);
  EXPECT_EQ(row.l1, 255);
  EXPECT_EQ(row.y, 2.5);
  EXPECT_EQ(row.flg, 64);

  // No at the edit question keeps the stored text; the row is taken.
  row.str = 10002;
  Run(row, [&](win::Dialog& d) {
    d.setItemText(D::IdStrText, "Not this");
    Box("Edit String Item?", msgbox::IdNo);
    Click(d, win::IDOK);
  });
  EXPECT_EQ(StringRow(10002), std::vector<std::string>{"Vehicle description"});
}

TEST_F(DspFieldDlgTest, NewStringAndAMissingStringTable) {
  // New String: one above the highest text, and never below 10000.
  int highest = 0;
  for (const std::string& id : Column("SELECT ID FROM STR")) highest = std::max(highest, std::stoi(id));
  DspRow row = Row("ID");
  Run(row, [&](win::Dialog& d) {
    Click(d, D::IdNewString);
    EXPECT_EQ(d.itemText(D::IdStr), std::to_string(std::max(highest + 1, 10000)));
    EXPECT_EQ(d.itemText(D::IdStrText), "");
    Click(d, win::IDCANCEL);
  });
  // The texts these boxes show are read while the table is there.
  LangString(131, langtype::MsgBox);
  {
    dao::Database db;
    OpenDb(db);
    db.deleteRows("STR", "");
  }
  Run(row, [&](win::Dialog& d) {
    Click(d, D::IdNewString);
    EXPECT_EQ(d.itemText(D::IdStr), "10000");
    Click(d, win::IDCANCEL);
  });

  // Without the string table OK says so and the dialog stays open.
  {
    dao::Database db;
    OpenDb(db);
    db.deleteTable("STR");
  }
  row.str = 10001;
  bool open = false;
  Run(row, [&](win::Dialog& d) {
    d.setItemText(D::IdStrText, "Anything");
    Box("Failed to open [STR] table");
    Click(d, win::IDOK);
    open = d.shown();
    Click(d, win::IDCANCEL);
  });
  EXPECT_TRUE(open);
}

TEST_F(DspFieldDlgTest, APromptChangedHereIsWhatTheVehicleFormShows) {
  // 10001 is the ID prompt of the vehicle form.
  DspRow row = Row("ID", 1, 17, 15, 20, 0, 10001);
  Run(row, [&](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdStrText), LangString(10001));
    d.setItemText(D::IdStrText, "Truck number");
    Box("Edit String Item?", msgbox::IdYes);
    Click(d, win::IDOK);
  });
  auto edit = VehicleEditWindow();
  ASSERT_NE(edit->GetForm(), nullptr);
  CDspField* id = edit->GetForm()->FindField("ID");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->GetPromptText(), "Truck number");
}

}  // namespace
