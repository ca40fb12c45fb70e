#include <gtest/gtest.h>

#include "common/records/FldString.h"
#include "common/records/SqlQuote.h"
#include "common/records/tests/TblFixture.h"

using namespace tbltest;

namespace {

// A record with one field of each type and a local one, without a database.
void AddEveryType(CTblData& r) {
  r.AddField("S", FLD_STRING, 0, 10, "");
  r.AddField("D", FLD_DOUBLE, fldflag::Ntep, 0, "");
  r.AddField("L", FLD_LONGINT, 0, 0, "");
  r.AddField("Y", FLD_BYTE, 0, 0, "");
  r.AddField("B", FLD_BOOL, 0, 0, "");
  r.AddField("T", FLD_TIME, 0, 0, "");
  r.AddField("_SEL", FLD_BOOL, 0, 0, "");
}

}  // namespace

TEST(TblDataMemory, GettersAndSettersOfMissingAndMistypedFields) {
  CTblData r(nullptr, "X");
  AddEveryType(r);
  // Every setter on a missing name or a field of another type does nothing,
  // and every getter then reads the zero value.
  for (const char* name : {"NOSUCH", "S", "D", "L", "Y", "B", "T"}) {
    std::string n = name;
    if (n != "S") r.SetStr(name, "x"), r.SetStrNew(name, "x");
    if (n != "D") r.SetDbl(name, 1), r.SetDblNew(name, 1), r.AddDbl(name, 1);
    if (n != "L") r.SetLong(name, 1), r.SetLongNew(name, 1);
    if (n != "Y") r.SetByte(name, 1), r.SetByteNew(name, 1);
    if (n != "B") r.SetBool(name, true), r.SetBoolNew(name, true);
    if (n != "T") r.SetTime(name, CDateTime(2026, 1, 1, 0, 0, 0)), r.SetTimeNew(name, CDateTime(2026, 1, 1, 0, 0, 0));
    EXPECT_EQ(r.GetStrCur(name), "") << name;
    EXPECT_EQ(r.GetDblCur(name), 0.0) << name;
    EXPECT_EQ(r.GetLongCur(name), 0) << name;
    EXPECT_EQ(r.GetByteCur(name), 0) << name;
    EXPECT_FALSE(r.GetBoolCur(name)) << name;
    if (n != "T") {
      EXPECT_EQ(r.GetTimeCur(name), CDateTime()) << name;  // 30 Dec 1899, valid
    }
  }
  EXPECT_EQ(r.GetTime("T").GetStatus(), CDateTime::null);  // untouched Time field
  EXPECT_EQ(r.GetTime("T").GetValue(), EmptyDateTime().GetValue());
  EXPECT_EQ(r.FindField("s"), nullptr);  // names are case-sensitive

  r.SetDbl("D", 2);
  r.AddDbl("D", 0.5);
  r.SetDblNew("D", 7);
  EXPECT_EQ(r.GetDbl("D"), 2.5);
  EXPECT_EQ(r.GetDblCur("D"), 7);
  r.SetChangedAll(0);
  EXPECT_EQ(r.GetDblCur("D"), 2.5);  // the new value no longer counts
  r.SetBoolNew("B", true);
  r.SetChangedAll(3);
  EXPECT_TRUE(r.GetBoolCur("B"));  // Bool: any mark
  EXPECT_EQ(r.GetDblCur("D"), 2.5);  // others: mark 1 only
}

TEST(TblDataMemory, BuildingLocalFieldsAndDuplicates) {
  CTblData r(nullptr, "X");
  AddEveryType(r);
  EXPECT_EQ(r.GetFieldCount(), 7);
  EXPECT_EQ(r.GetColumnCount(), 6);  // _SEL is not a column
  EXPECT_EQ(r.FieldAt(6)->GetName(), "_SEL");
  EXPECT_EQ(r.FieldAt(7), nullptr);

  RecordingHost host;
  StationGlobals().pMsgHost = &host;
  EXPECT_EQ(r.AddField("BTN", FLD_CMDBTN, 0, 0, ""), nullptr);
  EXPECT_EQ(r.AddField("NIL", FLD_DUMMY, 0, 0, ""), nullptr);
  StationGlobals() = {};
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].text, "CTblData::AddField [BTN] - Invalid Field Type [9]");
  EXPECT_EQ(r.GetFieldCount(), 7);

  // Two fields of one name: only the first is reached by name.
  CFldItem* second = r.AddField("S", FLD_STRING, 0, 0, "");
  r.SetStr("S", "first");
  EXPECT_EQ(r.FieldIndex("S"), 0);
  EXPECT_EQ(static_cast<CFldString*>(second)->GetStored(), "");

  r.SetBool("_SEL", true);
  r.SetStr("S", "a");
  std::string dump;
  r.DumpAll(dump);
  EXPECT_EQ(dump, " {S:\"a\"} {_SEL:1}");
}

TEST(TblDataMemory, CommitChangesAndTheNtepFlag) {
  CTblData r(nullptr, "X");
  AddEveryType(r);
  r.SetStr("S", "same");
  r.SetStrNew("S", "same");
  r.SetLongNew("L", 0);
  bool ntep = true;
  std::string change = "MAT";
  EXPECT_FALSE(r.CommitChanges(change, false, &ntep));  // new values equal the stored ones
  EXPECT_FALSE(ntep);
  EXPECT_EQ(change, "MAT");
  EXPECT_EQ(r.FindField("S")->GetChanged(), 0);

  r.SetLongNew("L", 4);
  EXPECT_TRUE(r.CommitChanges(change, false, &ntep));
  EXPECT_FALSE(ntep);
  r.SetDblNew("D", 1.25);  // a legal-for-trade field
  EXPECT_TRUE(r.CommitChanges(change, true, &ntep));
  EXPECT_TRUE(ntep);
  EXPECT_EQ(change, "MAT {L:0=4} {D:1.25}");

  CTblData other(nullptr, "Y");
  other.AddField("L", FLD_LONGINT, 0, 0, "");
  other.AddField("S", FLD_DOUBLE, 0, 0, "");  // same name, another type
  other.SetLong("L", 9);
  r.AssignNewFrom(other);
  EXPECT_EQ(r.GetLongCur("L"), 9);
  EXPECT_EQ(r.FindField("S")->GetChanged(), 0);
  EXPECT_EQ(r.FindField("D")->GetChanged(), 0);  // no namesake: untouched
  r.AssignStoredFrom(other);
  EXPECT_EQ(r.GetLong("L"), 9);
}

TEST(SqlQuoteText, QuotesBecomeChrCalls) {
  EXPECT_EQ(SqlQuote("Smith"), "Smith");
  EXPECT_EQ(SqlQuote("O'Brien"), "O' & Chr(39) & 'Brien");
  EXPECT_EQ(SqlQuote("6\" pipe"), "6' & Chr(34) & ' pipe");
}

// --- over a database ---

using TblData = TblTest;

TEST_F(TblData, InitBuildsFromDefinitionTablesAndAliases) {
  CTblData mat(&db, "MAT");
  mat.Init(1);
  EXPECT_EQ(mat.GetFieldCount(), 15);
  EXPECT_EQ(mat.GetColumnCount(), 18);  // two for each weight and rate, none for _SEL
  EXPECT_EQ(mat.FieldAt(0)->GetCaption(), "Material ID");
  EXPECT_EQ(mat.FieldAt(3)->GetFlags(), fldflag::Money | fldflag::Ntep);
  EXPECT_EQ(mat.FieldAt(1)->GetLength(), 30);
  EXPECT_EQ(mat.FieldAt(14)->GetName(), "_SEL");
  EXPECT_TRUE(mat.Load("[ID] = '_D'"));  // _SEL takes no part in the recordset

  CTblData tran1(&db, "TRAN1");
  tran1.Init(30);
  CTblData tran3(&db, "TRAN3");  // 32 reads F30
  tran3.Init(32);
  CTblData inp(&db, "INP");  // 40 falls back to F30 without an error shown
  inp.Init(40);
  ASSERT_GT(tran1.GetFieldCount(), 0);
  for (const CTblData* r : {&tran3, &inp}) {
    EXPECT_EQ(r->GetFieldCount(), tran1.GetFieldCount());
    // _RCLTRAN and _FINAL have none; the seven weights and rates two each
    // (GROSSWT, TAREWT, NETWT, TARE1-TARE3, RATEWT).
    EXPECT_EQ(r->GetColumnCount(), tran1.GetFieldCount() - 2 + 7);
    EXPECT_EQ(r->FieldAt(0)->GetName(), "TRANNUM");
  }
  EXPECT_TRUE(host.shown.empty());

  CTblData proc(&db, "PROC");  // F99 does not exist
  proc.Init(99);
  EXPECT_EQ(proc.GetFieldCount(), 0);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_NE(host.shown[0].text.find("Error Code: 3078"), std::string::npos) << host.shown[0].text;
  EXPECT_NE(LogRows().back().desc.find("{F99}"), std::string::npos);
  EXPECT_EQ(host.shown[1].id, langmsg::FailedToOpenTable);
  EXPECT_EQ(host.shown[1].text, "Failed to open [F99] table");

  platform::dao::Database closed;
  CTblData none(&closed, "MAT");
  none.Init(1);
  EXPECT_FALSE(none.Load(""));
  ASSERT_EQ(host.shown.size(), 4u);
  EXPECT_EQ(host.shown[2].id, langmsg::DatabaseNotOpen);
  EXPECT_EQ(host.shown[2].style, msgbox::IconExclamation);
}

TEST_F(TblData, AddLoadUpdateDeleteWithStampsAndLog) {
  CTblData mat(&db, "MAT");
  mat.Init(1);
  mat.SetStrNew("ID", "M1");
  mat.SetDblNew("RATEUNT", 5);
  mat.SetBoolNew("_SEL", true);
  std::string change = "1";
  CDateTime before = CDateTime::GetCurrentTime();
  ASSERT_TRUE(mat.AddNew(log.get(), change, false));
  EXPECT_EQ(change, "1 {ID:\"M1\"} {RATEUNT:5} {_SEL:1}");  // local fields commit too
  EXPECT_TRUE(mat.GetTime("CREATED") >= before);
  EXPECT_EQ(log->opened, 1);
  EXPECT_EQ(log->closed, 1);

  CTblData other(&db, "MAT");
  other.Init(1);
  other.SetStr("DESC", "kept");
  EXPECT_FALSE(other.Load("[ID] = 'NONE'"));
  EXPECT_EQ(other.GetStr("DESC"), "kept");
  ASSERT_TRUE(other.Load("[ID] = 'm1'"));  // text compares ignore case
  EXPECT_EQ(other.GetStr("DESC"), "");
  EXPECT_EQ(other.GetDbl("RATEUNT"), 5);
  EXPECT_EQ(other.GetTime("CREATED").Format(), mat.GetTime("CREATED").Format());
  EXPECT_EQ(other.GetTime("LASTMOD").GetStatus(), CDateTime::null);  // written as null

  other.SetStrNew("DESC", "Gravel");
  other.SetDblNew("RATEUNT", 6);
  change = "1";
  ASSERT_TRUE(other.Update("[ID] = 'M1'", log.get(), change, false));
  EXPECT_EQ(change, "1 {DESC:\"\"=\"Gravel\"} {RATEUNT:5=6}");
  EXPECT_TRUE(other.GetTime("LASTMOD").IsValid());

  std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].event, sysevent::RecordAdded);
  EXPECT_TRUE(rows[0].ntep);
  EXPECT_EQ(rows[0].desc, "1 {ID:\"M1\"} {RATEUNT:5} {_SEL:1}");
  EXPECT_EQ(rows[1].event, sysevent::RecordEdited);
  EXPECT_EQ(rows[1].desc, change);

  // No change: only the stamp is written.
  change = "";
  EXPECT_TRUE(other.Update("[ID] = 'M1'", nullptr, change, false));
  EXPECT_TRUE(host.shown.empty());

  EXPECT_TRUE(mat.Delete("[ID] = 'M1'", false));
  EXPECT_EQ(RowCount("MAT", "[ID] = 'M1'"), 0);
  EXPECT_FALSE(mat.Delete("[ID] = 'M1'", true));  // nothing to delete: reported quietly
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(LogRows().back().event, sysevent::DatabaseError);
}

TEST_F(TblData, LoadReadsAnotherTableIntoTheSameFields) {
  auto rs = db.openRecordset("TRAN2");
  rs->addNew();
  rs->setValue("TRANNUM", 42.0);
  rs->setValue("MULTIPLE", 0);
  rs->setValue("VEHID", "TRK9");
  rs->update();
  CTblData tran(&db, "TRAN1");
  tran.Init(30);
  EXPECT_FALSE(tran.Load(""));
  ASSERT_TRUE(tran.Load("[TRANNUM] = 42", "TRAN2"));
  EXPECT_EQ(tran.GetStr("VEHID"), "TRK9");
}

TEST_F(TblData, FailedSaveIsRolledBackAndLeavesTheRecordUnsaved) {
  CTblData mat(&db, "MAT");
  mat.Init(1);
  mat.SetStrNew("ID", "DUP");
  std::string change = "1";
  ASSERT_TRUE(mat.AddNew(nullptr, change, false));

  // A duplicate key fails the write of the row.
  CTblData dup(&db, "MAT");
  dup.Init(1);
  dup.SetStrNew("ID", "DUP");
  dup.SetDblNew("RATEUNT", 3);
  change = "1";
  EXPECT_FALSE(dup.AddNew(log.get(), change, true));
  EXPECT_EQ(change, "1");
  EXPECT_EQ(dup.FindField("ID")->GetChanged(), 1);
  EXPECT_EQ(dup.GetStrCur("ID"), "DUP");
  EXPECT_EQ(dup.GetStr("ID"), "");
  EXPECT_EQ(dup.GetDblCur("RATEUNT"), 3);
  EXPECT_EQ(dup.GetTime("CREATED").GetStatus(), CDateTime::null);  // stamp undone
  EXPECT_TRUE(host.shown.empty());  // quiet
  std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);  // the error report survives the rollback
  EXPECT_EQ(rows[0].event, sysevent::DatabaseError);
  EXPECT_NE(rows[0].desc.find("{MAT}"), std::string::npos) << rows[0].desc;
  EXPECT_EQ(rows[0].desc.rfind("3022 ", 0), 0u) << rows[0].desc;

  // A failure after the row was written (in the log row) undoes the row too.
  dup.SetStrNew("ID", "NEW");
  log->failNextTran = true;
  EXPECT_FALSE(dup.AddNew(log.get(), change, false));
  EXPECT_EQ(RowCount("MAT", "[ID] = 'NEW'"), 0);
  EXPECT_EQ(dup.GetStrCur("ID"), "NEW");
  EXPECT_EQ(log->opened, log->closed);
  ASSERT_EQ(host.shown.size(), 1u);  // not quiet
  EXPECT_NE(host.shown[0].text.find("Error Code: 3043"), std::string::npos) << host.shown[0].text;

  // The same for an update; the record can then be saved as it stands.
  CTblData upd(&db, "MAT");
  upd.Init(1);
  upd.SetStrNew("DESC", "changed");
  log->failNextTran = true;
  EXPECT_FALSE(upd.Update("[ID] = 'DUP'", log.get(), change, true));
  EXPECT_EQ(upd.GetStrCur("DESC"), "changed");
  EXPECT_EQ(upd.FindField("DESC")->GetChanged(), 1);
  CTblData check(&db, "MAT");
  check.Init(1);
  ASSERT_TRUE(check.Load("[ID] = 'DUP'"));
  EXPECT_EQ(check.GetStr("DESC"), "");
  EXPECT_TRUE(upd.Update("[ID] = 'DUP'", log.get(), change, true));
  ASSERT_TRUE(check.Load("[ID] = 'DUP'"));
  EXPECT_EQ(check.GetStr("DESC"), "changed");

  // No row to update is an error too.
  EXPECT_FALSE(upd.Update("[ID] = 'NONE'", nullptr, change, true));
}

TEST_F(TblData, QuotedValuesAndSecretsInChangeTexts) {
  CTblData oper(&db, "OPER");
  oper.Init(55);
  oper.SetStrNew("ID", "O'Brien");
  oper.SetStrNew("PASSW", "hunter2");
  std::string change = "55";
  ASSERT_TRUE(oper.AddNew(log.get(), change, false));
  oper.SetStrNew("PASSW", "swordfish");
  ASSERT_TRUE(oper.Update("[ID] = '" + SqlQuote("O'Brien") + "'", log.get(), change, false));
  std::string dump;
  oper.DumpAll(dump);
  for (const std::string& text : {change, dump, LogRows()[0].desc, LogRows()[1].desc}) {
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("swordfish"), std::string::npos) << text;
    EXPECT_NE(text.find("{PASSW:*******}"), std::string::npos) << text;
  }

  CTblData other(&db, "OPER");
  other.Init(55);
  EXPECT_TRUE(other.Load("[ID] = '" + SqlQuote("O'Brien") + "'"));
  EXPECT_EQ(other.GetStr("PASSW"), "swordfish");
  EXPECT_FALSE(other.Load("[ID] = '" + SqlQuote("O' Or 'a' = 'a") + "'"));  // stays one value
}

TEST_F(TblData, FailingFilterOnASecretFieldLogsNoLiteral) {
  CTblData oper(&db, "OPER");
  oper.Init(55);
  oper.FindField("NAME")->SetSecret(true);  // marked by a form
  struct Case {
    const char* filter;
    const char* secret;  // must not be in the log row nor the box
    const char* kept;    // what stays to tell the error
  } cases[] = {
      {"[PASSW] = 'hunter2' And", "hunter2", "[PASSW] = '*******' And"},
      {"[ID] = 'JOE' And PASSW = \"it's\" Or", "it's", "[ID] = '*******' And PASSW = \"*******\" Or"},
      {"[NAME] = 'Joe Q' And", "Joe Q", "[NAME] = '*******' And"},
      {"[PASSW2] = 'x' & Chr(39) & 'y' Or", "'x'", "'PASSW2'"},  // secret by its name alone
      {"[PASSW] = 'unclosed", "unclosed", "[PASSW] = '*******"},
  };
  for (const Case& c : cases) {
    host.shown.clear();
    EXPECT_FALSE(oper.Load(c.filter)) << c.filter;
    const std::vector<LogRow> rows = LogRows();
    ASSERT_FALSE(rows.empty());
    const LogRow& row = rows.back();
    EXPECT_EQ(row.event, sysevent::DatabaseError);
    EXPECT_EQ(row.desc.find(c.secret), std::string::npos) << row.desc;
    EXPECT_NE(row.desc.find(c.kept), std::string::npos) << row.desc;
    for (const auto& shown : host.shown) EXPECT_EQ(shown.text.find(c.secret), std::string::npos) << shown.text;
  }
  // A filter on other fields keeps its literals: they tell what went wrong.
  EXPECT_FALSE(oper.Load("[ID] = 'JOE' And"));
  EXPECT_NE(LogRows().back().desc.find("[ID] = 'JOE' And"), std::string::npos);
}

// Rows A1-A3 beside the template row "_D": LDACCUM i, UNTACCUM 10 i,
// CHGACCUM 100 i, RATEUNT 1.5.
void AddAccumRows(CTblData& mat) {
  mat.Init(1);
  std::string change;
  for (int i = 1; i <= 3; ++i) {
    mat.ClearAll(1);
    mat.SetStrNew("ID", "A" + std::to_string(i));
    mat.SetDblNew("LDACCUM", i);
    mat.SetDblNew("UNTACCUM", 10 * i);
    mat.SetDblNew("CHGACCUM", 100 * i);
    mat.SetDblNew("RATEUNT", 1.5);
    ASSERT_TRUE(mat.AddNew(nullptr, change, false));
  }
}

TEST_F(TblData, AccumulatorsSummedAndClearedInEveryRow) {
  CTblData mat(&db, "MAT");
  AddAccumRows(mat);
  std::int32_t count = 0;
  double load = 0, charge = 0, unit = 0;
  CWtValue net(9, WTU_POUND);
  ASSERT_TRUE(mat.SumAccumulators(count, load, charge, unit, net));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(load, 6);
  EXPECT_EQ(unit, 60);
  EXPECT_EQ(charge, 600);
  EXPECT_EQ(net.GetValue(), 0.0);
  EXPECT_EQ(net.GetUnit(), WTU_SHORTTON);

  ASSERT_TRUE(mat.ResetFlaggedInAllRows(fldflag::Accum));
  ASSERT_TRUE(mat.SumAccumulators(count, load, charge, unit, net));
  EXPECT_EQ(load + unit + charge, 0);
  EXPECT_EQ(RowCount("MAT", "[RATEUNT] = 1.5"), 3);  // other fields kept
}

TEST_F(TblData, FailedResetLeavesNoRowCleared) {
  CTblData mat(&db, "MAT");
  AddAccumRows(mat);
  std::string change;
  mat.SetDblNew("LDACCUM", 99);
  ASSERT_TRUE(mat.Update("[ID] = '_D'", nullptr, change, false));
  // Clearing the template row works; clearing A1 then clashes with it in a
  // unique index.
  db.createIndex("MAT", {"LDACC", {{"LDACCUM"}}, false, true});
  EXPECT_FALSE(mat.ResetFlaggedInAllRows(fldflag::Accum));
  EXPECT_EQ(RowCount("MAT", "[LDACCUM] = 0"), 0);
  EXPECT_EQ(RowCount("MAT", "[CHGACCUM] > 0"), 3);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].text.find("3022"), std::string::npos);
}

TEST_F(TblData, UpdateWritesOnlyTheColumnsThatChanged) {
  auto rs = db.openRecordset("MAT");
  rs->addNew();
  rs->setValue("ID", "N1");
  rs->setValue("DESC", nullptr);
  rs->update();
  rs.reset();
  CTblData mat(&db, "MAT");
  mat.Init(1);
  mat.SetDblNew("RATEUNT", 2);
  std::string change;
  ASSERT_TRUE(mat.Update("[ID] = 'N1'", nullptr, change, false));
  platform::dao::RecordsetOptions n1;
  n1.filter = "[ID] = 'N1'";
  rs = db.openRecordset("MAT", platform::dao::RecordsetType::Snapshot, n1);
  EXPECT_TRUE(rs->value("DESC").isNull());  // read as "", not written back
  EXPECT_EQ(rs->value("RATEUNT").asDouble(), 2);
  EXPECT_TRUE(rs->value("CREATED").isNull());
  EXPECT_FALSE(rs->value("LASTMOD").isNull());
}

TEST_F(TblData, AFailingLogWriteIsReportedOnceWithoutALogRow) {
  db.deleteTable("SYSLOG");
  CTblData mat(&db, "MAT");
  mat.Init(1);
  mat.SetStrNew("ID", "_D");  // clashes with the template row
  std::string change;
  EXPECT_FALSE(mat.AddNew(nullptr, change, false));
  // The save's error, then the log table's own error, and no more.
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_NE(host.shown[0].text.find("Error Code: 3078"), std::string::npos) << host.shown[0].text;
  EXPECT_NE(host.shown[1].text.find("Error Code: 3022"), std::string::npos) << host.shown[1].text;
}

// A table of its own: a name longer than the catalog's 11 characters, a field
// name longer than 15, and a key column of each key kind.
TEST_F(TblData, LongNamesAndKeysOfEachKindAtTheDatabaseBoundary) {
  namespace dao = platform::dao;
  db.createTable({"LONGTABLENAME15", 0,
                  {{"AVERYLONGFIELDNAME20", dao::FieldType::Text, 30},
                   {"KEYL", dao::FieldType::Long},
                   {"KEYB", dao::FieldType::Byte},
                   {"KEYD", dao::FieldType::Double},
                   {"FLAG", dao::FieldType::Boolean},
                   {"SEEN", dao::FieldType::Date}},
                  {}});
  CTblData r(&db, "LONGTABLENAME15");
  r.AddField("AVERYLONGFIELDNAME20", FLD_STRING, 0, 30, "");
  r.AddField("KEYL", FLD_LONGINT, 0, 0, "");
  r.AddField("KEYB", FLD_BYTE, 0, 0, "");
  r.AddField("KEYD", FLD_DOUBLE, 0, 0, "");
  r.AddField("FLAG", FLD_BOOL, 0, 0, "");
  r.AddField("SEEN", FLD_TIME, 0, 0, "");
  r.SetStrNew("AVERYLONGFIELDNAME20", "O'Brien \"6\"");
  r.SetLongNew("KEYL", 2147483647);
  r.SetByteNew("KEYB", 255);
  r.SetDblNew("KEYD", 0.1);
  r.SetBoolNew("FLAG", true);
  std::string change;
  ASSERT_TRUE(r.AddNew(nullptr, change, false));
  auto rs = db.openRecordset("LONGTABLENAME15", dao::RecordsetType::Snapshot);
  EXPECT_EQ(rs->value("FLAG").asInt(), -1);  // Yes is -1
  EXPECT_TRUE(rs->value("SEEN").isNull());    // never set: null
  rs.reset();

  for (const std::string& filter :
       {"[AVERYLONGFIELDNAME20] = '" + SqlQuote("O'Brien \"6\"") + "'", std::string("[KEYL] = 2147483647"),
        std::string("[KEYB] = 255"), std::string("[KEYD] = 0.1")}) {
    CTblData back(&db, "LONGTABLENAME15");
    for (CFldItem* f : {r.FieldAt(0), r.FieldAt(1), r.FieldAt(2), r.FieldAt(3), r.FieldAt(4), r.FieldAt(5)})
      back.AddField(f->GetName(), f->GetType(), 0, f->GetLength(), "");
    ASSERT_TRUE(back.Load(filter)) << filter;
    EXPECT_EQ(back.GetStr("AVERYLONGFIELDNAME20"), "O'Brien \"6\"");
    EXPECT_EQ(back.GetLong("KEYL"), 2147483647);
    EXPECT_EQ(back.GetByte("KEYB"), 255);
    EXPECT_TRUE(back.GetBool("FLAG"));
    EXPECT_EQ(back.GetTime("SEEN").GetStatus(), CDateTime::null);
  }

  // A text longer than its column fails the save, which leaves it unsaved.
  r.SetStrNew("AVERYLONGFIELDNAME20", std::string(31, 'x'));
  EXPECT_FALSE(r.Update("[KEYL] = 2147483647", nullptr, change, true));
  EXPECT_EQ(r.GetStrCur("AVERYLONGFIELDNAME20"), std::string(31, 'x'));
  EXPECT_EQ(LogRows().back().desc.rfind("3163 ", 0), 0u) << LogRows().back().desc;
}
