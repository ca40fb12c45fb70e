// The engine object: what it builds, finding transactions, related records.

#include <gtest/gtest.h>

#include "common/records/IdRecordset.h"
#include "weighing/tran/tests/TranFixture.h"

namespace trantest {
namespace {

TEST_F(TranTest, TablesOutOfUseHaveNoRecord) {
  Settings({{"T3", false}});
  EXPECT_EQ(engine->m_pTbl[3], nullptr);
  EXPECT_EQ(engine->m_pTblSet[3], nullptr);
  EXPECT_NE(engine->m_pTbl[0], nullptr);
  EXPECT_EQ(engine->m_pMM, nullptr);  // MREC is not 2
  EXPECT_EQ(engine->m_pSet->GetTable("MEM"), mem.get());
  NewTran();
  engine->m_pTran->SetStrNew("ACTID", "A1");
  engine->ReadRelated(false);
  EXPECT_EQ(engine->GetTblStr(3, "ID"), "");
  EXPECT_EQ(engine->GetTblStr(0, "ID"), "V1");
}

TEST_F(TranTest, RelatedRecordsByAccountAndWarnings) {
  AddRow("ACCT", {{"ID", "A1"}});
  AddRow("VEH", {{"ID", "V9"}, {"ACTID", "A2"}});
  struct Case {
    bool quiet;
    int flag;
    std::size_t warnings;
  } cases[] = {{false, 2, 2}, {true, 2, 0}, {false, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quiet << "/" << c.flag);
    host.shown.clear();
    Settings({{"ACCTVEH", 1}, {"T0FLG", c.flag}});
    NewTran("V9");
    engine->m_pTran->SetStrNew("ACTID", "A1");
    engine->m_pTran->SetStrNew("OPER", "NOBODY");
    ASSERT_TRUE(engine->OpenSets("", ""));
    engine->m_pTran->SetStrNew("VEHID", "V9");
    engine->m_pTran->SetStrNew("ACTID", "A1");
    engine->m_pTran->SetStrNew("MTLID", "M1");
    engine->ReadRelated(c.quiet);
    engine->CloseSets();
    // V9 belongs to A2, so it is not found under A1 and its record is cleared.
    EXPECT_EQ(engine->GetTblStr(0, "ID"), "");
    EXPECT_EQ(engine->GetTblStr(3, "ID"), "A1");
    // Warnings: the vehicle (with its flag), the operator (unless quiet).
    std::size_t warnings = 0;
    for (int id : host.shown) warnings += id == tranmsg::RelatedMissing;
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(TranTest, FindTranAcrossTables) {
  AddRow("TRAN1", {{"TRANNUM", 5.0}, {"MULTIPLE", 0}, {"VEHID", "A"}});
  AddRow("TRAN3", {{"TRANNUM", 7.0}, {"MULTIPLE", 0}, {"VEHID", "B"}});
  AddRow("TRAN3", {{"TRANNUM", 7.0}, {"MULTIPLE", 1}, {"VEHID", "C"}});
  Settings({});
  ASSERT_TRUE(engine->OpenSets("", ""));
  EXPECT_EQ(engine->FindTran("7", "", false), nullptr);
  CTblData* t = engine->FindTran("7", "1", true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetStr("VEHID"), "C");
  EXPECT_EQ(engine->FindTran("8", "", true), nullptr);
  engine->CloseSets();
  // The last row of the open recordset.
  ASSERT_TRUE(engine->OpenSets("", ""));
  ASSERT_NE(engine->FindTran("", "", false), nullptr);
  EXPECT_EQ(engine->m_pTran->GetStr("VEHID"), "A");
  engine->CloseSets();
  // An engine of index 4 reads every table through ALLTRANS.
  CTranUtl all(&db, SysSettings().pRecord.get(), log.get(), nullptr, 4, false, false, &tranHost);
  EXPECT_EQ(all.m_pTran->GetQueryName(), "ALLTRANS");
  ASSERT_TRUE(all.OpenSets("[TRANNUM] = 7", "[MULTIPLE] DESC"));
  EXPECT_EQ(all.m_pTran->GetStr("VEHID"), "C");
  all.CloseSets();
}

TEST_F(TranTest, KeysFromUser5AndTheTemplate) {
  AddRow("USR5", {{"ID", "U5"}});
  Settings({{"T10", true}});
  NewTran();
  engine->m_pTbl[10]->SetStr("ID", "U5");
  engine->m_pTbl[10]->SetStr("MTLID", "M7");
  engine->CopyKeysFromUser5();
  EXPECT_EQ(engine->m_pTran->GetStrCur("GNID5"), "U5");
  EXPECT_EQ(engine->m_pTran->GetStrCur("MTLID"), "M7");
  EXPECT_EQ(engine->m_pTran->GetStrCur("VEHID"), "V1");  // the vehicle is not taken
  EXPECT_EQ(engine->RecallTemplate(), 1);
  EXPECT_EQ(engine->GetTblStr(0, "ID"), "");  // cleared after the script
}

}  // namespace
}  // namespace trantest
