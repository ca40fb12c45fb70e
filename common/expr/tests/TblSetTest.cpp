/*
 * Runs a CTblSet over records: it numbers items, parses and evaluates formulas, runs script lines,
 * looks up rows by key and reacts to changed form fields. The TblSetLocal tests use fields without
 * a database, the TblSetDb tests use tables with a few rows. Formulas and script lines are
 * compiled first, and the numbers in them depend on the form's fields and the tables already
 * added, so tables go in before anything is parsed. Scripts read and write the same CTblData
 * objects that the tests hold, which is where results are checked. Messages collect in shared
 * lists, cleared around each test.
 */
#include "common/expr/TblSet.h"

#include <gtest/gtest.h>

#include <map>

#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/station/SysSettings.h"
#include "common/records/TblData.h"
#include "common/expr/TypedOps.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/records/tests/TblFixture.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

namespace {

// A display form over items of the set's records: a control text per field,
// read into the item as its new value.
class FakeForm : public ITblSetForm {
 public:
  struct Field {
    // Belongs to a record and not to the form; the record must outlive the form's use.
    CFldItem* item;
    std::string control;
    bool changed = false;
  };
  int FieldCount() const override { return static_cast<int>(fields.size()); }
  CFldItem* FieldItem(int index) const override { return fields[index].item; }
  // The first field of that name wins; -1 means the form has none.
  int FieldNumber(std::string_view name) const override {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].item->GetName() == name) return static_cast<int>(i);
    return -1;
  }
  void ReadControl(int index) override {
    Field& f = fields[index];
    // The control's text is parsed only if it differs from the item's, so an untouched control
    // does not mark the item as changed. The read is counted either way.
    f.changed = f.control != f.item->GetText();
    if (f.changed) f.item->ParseNew(f.control);
    ++reads;
  }
  bool IsChanged(int index) const override { return fields[index].changed; }
  // Goes the other way from ReadControl: the item's text overwrites whatever was typed into the
  // control.
  void ShowCurrent(int index) override { fields[index].control = fields[index].item->GetText(); }
  void SetFocus(int index) override { focused = index; }

  std::vector<Field> fields;
  int reads = 0;
  int focused = -1;
};

// A record of local fields, no database.
struct LocalRecord {
  CTblData rec{nullptr, "T"};
  LocalRecord() {
    // The order gives the numbers that compiled lines contain: X is 0, Y 1, Z 2 and W 3 in a set
    // without a form. A field inserted earlier would change them.
    rec.AddField("X", FLD_DOUBLE, 0, 0, "");
    rec.AddField("Y", FLD_DOUBLE, 0, 0, "");
    rec.AddField("Z", FLD_DOUBLE, 0, 0, "");
    rec.AddField("W", FLD_DOUBLE, 0, 0, "");
    rec.AddField("NAME", FLD_STRING, 0, 0, "");
    rec.AddField("FLAGS", FLD_BYTE, 0, 0, "");
    rec.AddField("N", FLD_LONGINT, 0, 0, "");
    rec.AddField("TIMEIN", FLD_TIME, 0, 0, "");
  }
};

class TblSetLocal : public ::testing::Test {
 protected:
  void SetUp() override { ResetExprMessages(); }
  void TearDown() override { ResetExprMessages(); }

  // The formula's result as text, or "none".
  std::string Eval(std::string_view formula, CFormulaErrors* errors = nullptr) {
    // Parsing and evaluating share the collector, so it holds the messages of both steps.
    const CFormulaResult r = set.EvalFormula(set.ParseFormula(formula, errors), false, errors);
    return r ? r->GetText() : "none";
  }

  // Declared before the set and so destroyed after it, because the set keeps a pointer to this
  // record.
  LocalRecord local;
  CTblSet set{nullptr, "T"};
};

TEST_F(TblSetLocal, ItemNumbersAcrossFormTablesAndFurtherSets) {
  LocalRecord second;
  FakeForm form;
  // These items belong to a second record that is not in the set, so a hit on them can come only
  // from the form.
  form.fields = {{second.rec.FindField("NAME"), ""}, {second.rec.FindField("X"), ""}};
  CTblSet withForm(nullptr, "T", &form);
  CTblData mat(nullptr, "MAT");
  mat.AddField("ID", FLD_STRING, 0, 0, "");
  mat.AddField("RATEUNT", FLD_DOUBLE, 0, 0, "");
  withForm.AddTable(&local.rec, true);
  withForm.AddTable(&mat);

  EXPECT_EQ(withForm.ItemNumber("X"), 1);  // the form's field of that name first
  EXPECT_EQ(withForm.ItemNumber("T.X"), 1);
  EXPECT_EQ(withForm.ItemNumber("Y"), 2 + 1);
  // The form's two fields take 0 and 1, the eight of the local record follow, then those of MAT:
  // RATEUNT is 2 + 8 + 1 = 11.
  EXPECT_EQ(withForm.ItemNumber("MAT.RATEUNT"), 2 + local.rec.GetFieldCount() + 1);
  EXPECT_EQ(withForm.GetItem(2 + local.rec.GetFieldCount() + 1), mat.FindField("RATEUNT"));
  EXPECT_EQ(withForm.ItemNumber("MAT.NOPE"), -1);
  EXPECT_EQ(withForm.ItemNumber("VEH.ID"), -1);
  // Further sets: catalog id 1 (MAT); field 0 of further set 1 of the data
  // table 0 would be 1,000,000 itself.
  EXPECT_EQ(withForm.ItemNumber("'1MAT.RATEUNT"), 1010001);
  // Further sets count from 1, so '0 names none.
  EXPECT_EQ(withForm.ItemNumber("'0MAT.RATEUNT"), -1);
  EXPECT_EQ(withForm.ItemNumber("'12"), -1);
  // The number is worked out before a further set exists; the item behind it can be reached only
  // after AppendSet.
  EXPECT_EQ(withForm.GetItem(1010001), nullptr);
  auto earlier = std::make_unique<CTblSet>(nullptr, "T");
  CTblData oldMat(nullptr, "MAT");
  oldMat.AddField("ID", FLD_STRING, 0, 0, "");
  oldMat.AddField("RATEUNT", FLD_DOUBLE, 0, 0, "");
  earlier->AddTable(&oldMat);
  // Ownership passes to withForm, so earlier is empty from here on.
  withForm.AppendSet(std::move(earlier));
  // 1010001 reads as set 1 times 1,000,000, catalog id 1 times 10,000, and field 1. In the same
  // way 2010001 would be set 2.
  EXPECT_EQ(withForm.GetItem(1010001), oldMat.FindField("RATEUNT"));
  EXPECT_EQ(withForm.GetItem(1010000), oldMat.FindField("ID"));
  EXPECT_EQ(withForm.GetItem(2010001), nullptr);

  // A missing further set of a field that set 1 has gives a blank.
  oldMat.SetDbl("RATEUNT", 7);
  CFormulaErrors errors;
  const CFormulaResult blank = withForm.EvalFormula("_2010001 ", false, &errors);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->GetType(), FLD_DOUBLE);
  EXPECT_EQ(blank->AsDouble(), 0.0);
}

TEST_F(TblSetLocal, FormulasOverTheRecords) {
  set.AddTable(&local.rec, true);
  local.rec.SetStr("NAME", "AB");
  local.rec.SetByte("FLAGS", 8);
  local.rec.SetDbl("X", 3.14159);
  local.rec.SetDbl("Y", 2);
  local.rec.SetTime("TIMEIN", CDateTime(2026, 3, 2, 8, 15, 0));  // a Monday
  // What follows '~' depends on the type of the item. A text is padded or cut to that length, a
  // byte gives that bit (8 has bit 3 set and bit 2 clear), and 82 formats a number to width 8 with
  // 2 decimals. For a time, 6 gives the weekday with Sunday as 1, 9 the days in the month, and 101
  // the moment one day later.
  struct {
    const char* formula;
    const char* text;
  } cases[] = {
      {"NAME~5", "AB   "},
      {"NAME~1", "A"},
      {"FLAGS~3", "1"},
      {"FLAGS~2", "0"},
      {"X~82", "    3.14"},
      {"TIMEIN~6", "2"},
      {"TIMEIN~9", "31"},
      {"TIMEIN~7", "4"},
      {"TIMEIN~101", "03/03/2026 08:15:00"},
      {"TIMEIN~50", "0"},
      {"\"A\"", "A"},
      {"12.5", "12.5"},
      {"(X+Y)*2", "10.2832"},
      {"Y\\0", "0"},
      {"NAME+\" kg\"", "AB kg"},
      {"X>Y&&NAME=\"AB\"", "1"},
      {"X^Y", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Eval(c.formula), c.text);
  }
  // 2100 can be divided by 100 but not by 400, so it is no leap year and February has 28 days.
  local.rec.SetTime("TIMEIN", CDateTime(2100, 2, 10, 0, 0, 0));
  EXPECT_EQ(Eval("TIMEIN~9"), "28");

  // A single reference is the item itself; temporaries are the result's own.
  const CFormulaResult same = set.EvalFormula(set.ParseFormula("X"), false);
  EXPECT_EQ(same.get(), local.rec.FindField("X"));
  EXPECT_FALSE(same.IsTemporary());
}

TEST_F(TblSetLocal, FormulaErrorsAreReported) {
  set.AddTable(&local.rec, true);
  CFormulaErrors errors;
  EXPECT_EQ(Eval(".5", &errors), "none");
  EXPECT_NE(errors.text.find("Formula Error - Result not on stack"), std::string::npos) << errors.text;
  CFormulaErrors missing;
  // This is what the formula -5 compiles to. The minus wants two operands and finds one, so the
  // first is reported as NULL.
  EXPECT_EQ(set.EvalFormula("5 - ", false, &missing).get(), nullptr);
  EXPECT_NE(missing.text.find(" Formula Error Fld1  [NULL] Operator [-] Fld2  [5]"), std::string::npos)
      << missing.text;
  CFormulaErrors unknown;
  set.ParseFormula("X+NOPE", &unknown);
  EXPECT_NE(unknown.text.find("Error: Item [NOPE] not found"), std::string::npos);
  // An empty condition is false, not a condition that is met by default.
  EXPECT_FALSE(set.EvalCondText(""));
  EXPECT_TRUE(set.EvalCondText("1=1"));
}

TEST_F(TblSetLocal, ReadControlsBeforeEvaluating) {
  FakeForm form;
  // The control's "4" differs from the item's text, so reading it sets X to 4 and the formula
  // gives 8. Without the read the result would come from the empty item.
  form.fields = {{local.rec.FindField("X"), "4"}};
  CTblSet withForm(nullptr, "T", &form);
  withForm.AddTable(&local.rec, true);
  const CFormulaResult r = withForm.EvalFormula(withForm.ParseFormula("T.X*2"), true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->AsDouble(), 8.0);
  EXPECT_EQ(form.reads, 1);
}

TEST_F(TblSetLocal, ScriptBlocksAndAssignments) {
  set.AddTable(&local.rec, true);
  // Statements are separated by commas: X#1 assigns, ?Y=1 opens a block that runs if the condition
  // holds, and ';' closes it. With y=0 the outer block is skipped together with the nested one, so
  // X stays 1 and W becomes 5. With y=1 and z=0 only X#3 is skipped, and X ends at 4.
  set.AddCalc(">A?X#1,?Y=1,X#2,?Z=1,X#3,;,X#4,;,W#5");
  set.AddCalc(">B?X#1,?Y=1,X#2,W#3");
  set.AddCalc(">C?X#7,;,;,W#8");
  set.AddCalc(">NOHEAD");
  struct {
    const char* name;
    double y, z;
    double x, w;
  } cases[] = {
      {"A", 0, 0, 1, 5},  // the nested block is skipped whole
      {"A", 1, 0, 4, 5},
      {"A", 1, 1, 4, 5},
      {"B", 0, 0, 1, 0},  // the open block reaches the end of the line
      {"B", 1, 0, 2, 3},
      {"C", 0, 0, 7, 8},  // extra ';' are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " y=" + std::to_string(c.y) + " z=" + std::to_string(c.z));
    // Clears what the last case assigned: B with y=0 expects W to be 0, though the case before it
    // set W to 5. Y and Z are set afterwards because clearing would wipe them too.
    local.rec.ClearAll(1);
    local.rec.SetDbl("Y", c.y);
    local.rec.SetDbl("Z", c.z);
    EXPECT_EQ(set.RunCalc(c.name), 1);
    EXPECT_EQ(local.rec.GetDblCur("X"), c.x);
    EXPECT_EQ(local.rec.GetDblCur("W"), c.w);
  }
  // Names are matched with their case, so "a" does not find A.
  EXPECT_EQ(set.RunCalc("a"), 0);
  // A line without '?' has no head and cannot be run.
  EXPECT_EQ(set.RunCalc("NOHEAD"), 0);
  // Lines are kept compiled. X#1 has become "#0 1 ", the target's item number and then the postfix
  // of its formula; conditions keep their '?'.
  EXPECT_EQ(set.CalcLines()[1], ">B?#0 1 ,?_1 1 = ,#0 2 ,#3 3 ");
  EXPECT_TRUE(ShownExprMessages().empty());
}

TEST_F(TblSetLocal, DroppedStatementsAndUnknownTargetsAreReportedOnce) {
  set.AddTable(&local.rec, true);
  const char* line = ">D?X#1,BOGUS,W#2,NOPE#3";
  set.AddCalc(line);
  // The same line again adds no messages.
  set.AddCalc(line);
  // The comma inside the quotes separates statements too, so this line falls into two broken
  // pieces, each giving one message.
  set.AddCalc(">E?NAME#\"A,B\"");
  const std::vector<std::string> shown = ShownExprMessages();
  // Two messages come from line D and two from line E.
  ASSERT_EQ(shown.size(), 2u + 2u) << ::testing::PrintToString(shown);
  EXPECT_NE(shown[0].find("BOGUS"), std::string::npos);
  EXPECT_NE(shown[1].find("Item [NOPE] not found"), std::string::npos);
  set.RunCalc("D");
  EXPECT_EQ(local.rec.GetDblCur("X"), 1.0);
  EXPECT_EQ(local.rec.GetDblCur("W"), 0.0);  // the run ends at the dropped statement
}

// The default database: transactions, materials, accounts and their links.
class TblSetDb : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    ResetExprMessages();
    // These numbers are catalog ids. The '$' statements further down use the same ones, so $1
    // reaches mat and $26 acctmtl.
    tran.Init(30);
    mat.Init(1);
    acct.Init(3);
    acctmtl.Init(26);
    ordmtl.Init(25);
    set.AddTable(&tran, true);
    set.AddTable(&mat);
    set.AddTable(&acct);
    set.AddTable(&acctmtl);
    set.AddTable(&ordmtl);
    AddRow("MAT", {{"ID", "SAND"}, {"DESC", "Sand"}, {"RATEUNT", 12.5}});
    AddRow("MAT", {{"ID", "GRAVEL"}, {"DESC", "Gravel"}, {"RATEUNT", 20.0}});
    AddRow("MAT", {{"ID", "O'NEIL"}, {"DESC", "Quoted"}, {"RATEUNT", 3.0}});
    AddRow("ACCT", {{"ID", "ACME"}, {"NAME", "Acme"}, {"TXRATE", 8.0}});
    // GRAVEL costs 20 in MAT, 18 for this account and 19 in order O1, so a rate tells which table
    // it was read from.
    AddRow("ACCTMTL", {{"ACTID", "ACME"}, {"MTLID", "GRAVEL"}, {"RATEUNT", 18.0}});
    AddRow("ORDMTL", {{"ORDID", "O1"}, {"MTLID", "GRAVEL"}, {"RATEUNT", 19.0}});
  }
  void TearDown() override {
    ResetExprMessages();
    TblTest::TearDown();
  }
  // Writes straight to the table and leaves the CTblData records alone; they see the row only
  // after a lookup. Columns that are not named are not set, and the row is stored only by
  // update().
  void AddRow(const char* table, std::vector<std::pair<const char*, platform::dao::Value>> values) {
    auto rs = db.openRecordset(table);
    rs->addNew();
    for (auto& [name, value] : values) rs->setValue(name, value);
    rs->update();
  }

  CTblData tran{&db, "TRAN1"};
  CTblData mat{&db, "MAT"};
  CTblData acct{&db, "ACCT"};
  CTblData acctmtl{&db, "ACCTMTL"};
  CTblData ordmtl{&db, "ORDMTL"};
  CTblSet set{&db, "TRAN1"};
};

// Keys differing only in case cannot both be stored (the key index ignores
// case), so a match in another case is the one row read, and not found.
TEST_F(TblSetDb, LookupRecordFindsTheExactKey) {
  // The last argument is a set of flags; 2 asks for a message when the key is not found.
  EXPECT_EQ(set.LookupRecord("MAT", "SAND", 2), 1);
  EXPECT_EQ(mat.GetStr("DESC"), "Sand");
  EXPECT_EQ(set.LookupRecord("MAT", "O'NEIL", 2), 1);  // the quote stays part of the value
  EXPECT_EQ(mat.GetStr("DESC"), "Quoted");
  EXPECT_TRUE(host.shown.empty());

  // Another case only: read, but not found.
  EXPECT_EQ(set.LookupRecord("MAT", "Gravel", 2), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, langmsg::IdNotFound);
  EXPECT_EQ(host.shown[0].text, "Material: [Gravel] Not Found");
  // The quotes and the Or belong to the key, so no row matches. With flags 0 nothing is shown, and
  // the count stays at 1.
  EXPECT_EQ(set.LookupRecord("MAT", "NONE' Or 'A'='A", 0), 0);
  EXPECT_EQ(host.shown.size(), 1u);

  // An empty key counts as success and returns 1.
  EXPECT_EQ(set.LookupRecord("MAT", "", 2), 1);  // clears the record
  EXPECT_EQ(mat.GetStr("ID"), "");
  // A table that is not in the set is reported even with flags 0.
  EXPECT_EQ(set.LookupRecord("VEH", "X", 0), 0);
  EXPECT_EQ(host.shown.back().text, "Table VEH Not Found");
}

TEST_F(TblSetDb, AnExactKeyWinsOverOneInAnotherCase) {
  // Materials without their key index, so that keys may differ in case only.
  platform::dao::TableDef def = *db.tableDef("MAT");
  def.indexes.clear();
  db.deleteTable("MAT");
  db.createTable(def);
  AddRow("MAT", {{"ID", "sand"}, {"DESC", "lower"}});
  AddRow("MAT", {{"ID", "SAND"}, {"DESC", "upper"}});
  AddRow("MAT", {{"ID", "Sand"}, {"DESC", "mixed"}});
  EXPECT_EQ(set.LookupRecord("MAT", "SAND", 0), 1);
  EXPECT_EQ(mat.GetStr("DESC"), "upper");
  EXPECT_EQ(set.LookupRecord("MAT", "sand", 0), 1);
  EXPECT_EQ(mat.GetStr("DESC"), "lower");
  // Three rows match apart from their case, but none exactly, so the lookup is refused.
  EXPECT_EQ(set.LookupRecord("MAT", "sAnd", 0), 0);
  EXPECT_EQ(mat.GetStr("DESC"), "lower");  // refused: the record as it was
}

TEST_F(TblSetDb, ARefusedLookupLeavesTheRecordAndSaysSoOverTheOwner) {
  platform::win::Loop loop{std::make_unique<platform::win::ManualClock>()};
  platform::win::Window owner;
  ASSERT_TRUE(owner.create("Owner", "Transaction", platform::win::WS_OVERLAPPED, {0, 0, 400, 300}, nullptr));
  CTblSet owned(&db, "TRAN1", nullptr, &owner);
  owned.AddTable(&tran, true);
  owned.AddTable(&mat);
  EXPECT_EQ(owned.GetOwner(), &owner);

  struct Case {
    const char* key;
    // The last key differs from a stored one by a trailing blank alone, which is enough to refuse
    // it.
    unsigned flags;
  } refused[] = {{"Gravel", 2}, {"gravel", 0}, {"NONE", 2}, {"SAND ", 0}};
  for (const Case& c : refused) {
    // Each round starts from the stored SAND row with a typed description, so anything a refused
    // lookup changes can be seen.
    ASSERT_EQ(owned.LookupRecord("MAT", "SAND", 0), 1);
    mat.SetStrNew("DESC", "typed");
    host.shown.clear();
    EXPECT_EQ(owned.LookupRecord("MAT", c.key, c.flags), 0) << c.key;
    // Neither the refused row's values nor a cleared record.
    EXPECT_EQ(mat.GetStr("ID"), "SAND") << c.key;
    // 12.5 is the rate of SAND; 20 would mean that the GRAVEL row had been read into the record.
    EXPECT_EQ(mat.GetDbl("RATEUNT"), 12.5) << c.key;
    EXPECT_EQ(mat.GetStrCur("DESC"), "typed") << c.key;
    EXPECT_EQ(mat.FindField("DESC")->GetChanged(), 1) << c.key;
    if (c.flags & 2) {
      ASSERT_EQ(host.shown.size(), 1u) << c.key;
      EXPECT_EQ(host.shown[0].id, langmsg::IdNotFound);
      EXPECT_EQ(host.shown[0].text, std::string("Material: [") + c.key + "] Not Found");
      EXPECT_EQ(host.shown[0].owner, &owner);
      EXPECT_EQ(host.shown[0].helpLineId, langmsg::IdNotFoundHelp);
      EXPECT_EQ(host.shown[0].style, msgbox::IconExclamation);
    } else {
      EXPECT_TRUE(host.shown.empty()) << c.key;
    }
  }
  // A destroyed owner reads as none: the main window then.
  owner.destroy();
  EXPECT_EQ(owned.GetOwner(), nullptr);
}

TEST_F(TblSetDb, VehiclesPerAccountAreLookedUpWithTheAccount) {
  CTblData veh(&db, "VEH");
  veh.Init(0);
  set.AddTable(&veh);
  AddRow("VEH", {{"ID", "V1"}, {"ACTID", "O'HARA"}, {"DESC", "truck"}});
  // The settings are shared by the whole process, so the old value is put back at the end.
  const std::uint8_t before = SysSettings().byAcctVehTable;
  // With 3 the vehicle must also belong to the account in the transaction. V1 is O'HARA's, so it
  // is not found for ACME; with 0, further down, the account does not matter.
  SysSettings().byAcctVehTable = 3;
  tran.SetStrNew("ACTID", "ACME");
  EXPECT_EQ(set.LookupRecord("VEH", "V1", 0), 0);
  tran.SetStrNew("ACTID", "O'HARA");
  EXPECT_EQ(set.LookupRecord("VEH", "V1", 0), 1);
  EXPECT_EQ(veh.GetStr("DESC"), "truck");
  SysSettings().byAcctVehTable = 0;
  tran.SetStrNew("ACTID", "ACME");
  EXPECT_EQ(set.LookupRecord("VEH", "V1", 0), 1);
  SysSettings().byAcctVehTable = before;
}

TEST_F(TblSetDb, RelatedRecordLookups) {
  // The related lookups take their keys from the transaction, which has to be filled before the
  // script runs.
  tran.SetStrNew("MTLID", "GRAVEL");
  tran.SetStrNew("ACTID", "ACME");
  tran.SetStrNew("ORDID", "O1");
  // Each '$' reads the row related to the transaction in the table with that id. 99 and -1 belong
  // to no table of this set and do not stop the run.
  set.AddCalc(">REL?$1,$3,$26,$25,$99,$-1");
  EXPECT_EQ(set.RunCalc("REL"), 1);
  EXPECT_EQ(mat.GetStr("DESC"), "Gravel");
  EXPECT_EQ(acct.GetStr("NAME"), "Acme");
  // Read by account and material together, as the order's row is read by order and material.
  EXPECT_EQ(acctmtl.GetDbl("RATEUNT"), 18.0);
  EXPECT_EQ(ordmtl.GetDbl("RATEUNT"), 19.0);

  // The order lacks the pair: its first row and that row's material are read.
  mat.ClearAll(1);
  tran.SetStrNew("MTLID", "SAND");
  set.AddCalc(">ORD?$25");
  ordmtl.ClearAll(1);
  set.RunCalc("ORD");
  EXPECT_EQ(ordmtl.GetStr("MTLID"), "GRAVEL");
  EXPECT_EQ(mat.GetStr("ID"), "GRAVEL");
}

TEST_F(TblSetDb, DefaultCalculationsWorkOutChargeAndTax) {
  // NOSUCH adds neither a line nor a message, so three lines remain.
  for (const char* name : {"CALCUNT", "CALCTAX", "CALCTOT", "NOSUCH"}) set.LoadCalc(name);
  EXPECT_EQ(set.CalcLines().size(), 3u);
  EXPECT_TRUE(ShownExprMessages().empty()) << ::testing::PrintToString(ShownExprMessages());

  // Only the keys and the units are set here; the calculations themselves have to read the
  // material and the account.
  tran.SetStrNew("MTLID", "SAND");
  tran.SetStrNew("ACTID", "ACME");
  tran.SetDblNew("UNITS", 3);
  EXPECT_EQ(set.RunCalc("CALCUNT"), 1);
  // The order matters: the tax needs the charge, and the total needs both.
  EXPECT_EQ(set.RunCalc("CALCTAX"), 1);
  EXPECT_EQ(set.RunCalc("CALCTOT"), 1);
  EXPECT_EQ(set.RunCalc("NOSUCH"), 0);
  // 3 units at 12.5 make 37.5, 8 percent tax on that is 3.0, and the total is 40.5.
  EXPECT_DOUBLE_EQ(tran.GetDblCur("TRNCHG"), 37.5);
  EXPECT_DOUBLE_EQ(tran.GetDblCur("TAX"), 3.0);
  EXPECT_DOUBLE_EQ(tran.GetDblCur("NETCH"), 40.5);
}

TEST_F(TblSetDb, ChargeByWeightAtTheMaterialRate) {
  AddRow("MAT", {{"ID", "STONE"}, {"RATEWT", 25.0}, {"RATEWTT", WTU_SHORTTON}});
  set.LoadCalc("CALCWT");
  set.AddCalc(">PERRATE?TRAN1.UNITS#TRAN1.NETWT/MAT.RATEWT");
  EXPECT_TRUE(ShownExprMessages().empty()) << ::testing::PrintToString(ShownExprMessages());
  tran.SetStrNew("MTLID", "STONE");
  // The weight is set in pounds while the rate is per short ton: 3000 pounds are 1.5 short tons,
  // and at 25.0 that makes 37.5.
  static_cast<CFldWeight*>(tran.FindField("NETWT"))->SetNew(CWtValue(3000, WTU_POUND));
  EXPECT_EQ(set.RunCalc("CALCWT"), 1);
  EXPECT_DOUBLE_EQ(tran.GetDblCur("TRNCHG"), 37.5);
  EXPECT_EQ(set.RunCalc("PERRATE"), 1);
  EXPECT_DOUBLE_EQ(tran.GetDblCur("UNITS"), 0.0);  // a weight over a rate: an error, Double 0
  EXPECT_FALSE(ShownExprMessages().empty());
  const CFormulaResult pounds = set.EvalFormula(set.ParseFormula("NETWT~103"), false);
  ASSERT_TRUE(pounds);
  // 103 means width 10 with 3 decimals, so two blanks come before the eight characters.
  EXPECT_EQ(pounds->GetText(), "  3000.000");
}

TEST_F(TblSetDb, FieldChangeLinesLookUpTheRecord) {
  FakeForm form;
  form.fields = {{tran.FindField("MTLID"), ""}, {tran.FindField("UNITS"), ""}};
  CTblSet formSet(&db, "TRAN1", &form);
  formSet.AddTable(&tran, true);
  formSet.AddTable(&mat);
  // A '#' line belongs to a form field. When MTLID changes, the record is looked up in MAT before
  // the statements run; the line for UNITS names no table and just runs.
  formSet.AddCalc("#MTLID:MAT?TRAN1.UNITS#MAT.RATEUNT");
  // The field's name with an X added is the line that runs when the field has been emptied.
  formSet.AddCalc(">MTLIDX?TRAN1.UNITS#0");
  formSet.AddCalc("#UNITS?TRAN1.TAX#TRAN1.UNITS*2");

  form.fields[0].control = "GRAVEL";
  // Id 600 stands for the form's field 0, and 601 further down for field 1.
  formSet.OnFieldChange(600, 2);
  EXPECT_EQ(tran.GetDblCur("UNITS"), 20.0);
  EXPECT_EQ(form.fields[1].control, "20");  // the form shows what was assigned

  // No material has this key, so the change is taken back and the focus returns to the field.
  form.fields[0].control = "NOPE";
  formSet.OnFieldChange(600, 2);
  EXPECT_EQ(tran.GetStrCur("MTLID"), "GRAVEL");  // the old text is back
  EXPECT_EQ(form.fields[0].control, "GRAVEL");
  EXPECT_EQ(form.focused, 0);

  form.fields[0].control = "";
  formSet.OnFieldChange(600, 2);
  EXPECT_EQ(mat.GetStr("ID"), "");
  EXPECT_EQ(tran.GetDblCur("UNITS"), 0.0);  // MTLIDX ran

  form.fields[1].control = "4";
  formSet.OnFieldChange(601, 0);
  // 4 units times 2.
  EXPECT_EQ(tran.GetDblCur("TAX"), 8.0);
}

}  // namespace
