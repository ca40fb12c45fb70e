// Summed copies of the engine's set, the totals of a multi-record
// transaction, and a reprint that keeps those totals.
#include <gtest/gtest.h>

#include <filesystem>

#include "weighing/output/tests/OutputFixture.h"

namespace {

using outputtest::OutputTest;

class TotalsTest : public OutputTest {
 protected:
  // Rows of one transaction number: net in tonnes, void, time out.
  void Rows(double number, const std::vector<std::tuple<double, bool, double>>& rows) {
    int m = 0;
    for (const auto& [tonnes, isVoid, timeOut] : rows)
      AddRow("TRAN1", {{"TRANNUM", number}, {"MULTIPLE", m++}, {"VEHID", "V1"}, {"MTLID", "M1"},
                       {"NETWT", tonnes}, {"NETWTT", int(WTU_TONNE)}, {"NETCH", tonnes * 2}, {"VOID", isVoid},
                       {"TIMEOUT", timeOut}, {"REPRT", 0}});
  }
  double Eval(const char* formula) {
    const CFormulaResult r = engine->m_pSet->EvalFormula(engine->m_pSet->ParseFormula(formula), false);
    return r ? r->AsDouble() : -1;
  }
};

TEST_F(TotalsTest, SumSetsChainCopiesAndAddTheirTotals) {
  Output({});
  CTblData totals(&db, "TRAN1");
  totals.Init(30);
  totals.SetWtNew("NETWT", CWtValue(0, WTU_TONNE));
  const double nets[] = {10, 20, 30};
  for (double t : nets) {
    engine->m_pTran->ClearAll(1);
    engine->m_pTran->SetWt("NETWT", CWtValue(t * 1000, WTU_KILOGRAM));  // stored values are what is copied
    engine->m_pTran->SetDbl("NETCH", t);
    engine->m_pTran->SetWtNew("NETWT", CWtValue(1, WTU_KILOGRAM));      // a new value is not
    engine->AddSumSet(totals);
  }
  EXPECT_EQ(engine->m_pSet->FurtherSetCount(), 3);
  const CWtValue sum = totals.GetWtCur("NETWT");
  EXPECT_DOUBLE_EQ(sum.GetAs(WTU_TONNE), 60);
  EXPECT_EQ(sum.GetUnit(), WTU_TONNE);
  EXPECT_NE(totals.FindField("NETWT")->GetChanged(), 0);
  EXPECT_DOUBLE_EQ(totals.GetDblCur("NETCH"), 60);
  // Each copy is reached by its set number, and holds its own row.
  EXPECT_DOUBLE_EQ(Eval("'2TRAN1.NETCH"), 20);
  EXPECT_DOUBLE_EQ(Eval("'3TRAN1.NETCH"), 30);
  engine->FreeSumSets();
  EXPECT_EQ(engine->m_pSet->FurtherSetCount(), 0);
  EXPECT_EQ(engine->m_pSet->FindTable("NOSUCH"), nullptr);
}

TEST_F(TotalsTest, LoadTranTotalsAddsTheRowsOfTheNumberThatAreNotVoid) {
  Output({{"MREC", 1}});
  // A number past the digits "%g" keeps; a neighbour that must not count.
  const double number = 123456789012;
  Rows(number, {{10, false, 46174.25}, {5, true, 46174.5}, {30, false, 46174.75}});
  Rows(number + 1, {{100, false, 46175.0}});
  ASSERT_TRUE(engine->OpenSets({}, "[TRANNUM], [MULTIPLE]"));
  EXPECT_EQ(out->LoadTranTotals("nonsense"), 0);
  EXPECT_EQ(out->LoadTranTotals("1.23456789e11"), 0);  // no such number
  ASSERT_EQ(out->LoadTranTotals(TranNumberText(number)), 2);
  CTblData& tran = *engine->m_pTran;
  EXPECT_NEAR(tran.GetWt("NETWT").GetAs(WTU_TONNE), 40, 1e-6);
  EXPECT_DOUBLE_EQ(tran.GetDbl("NETCH"), 80);
  EXPECT_DOUBLE_EQ(tran.GetTime("TIMEOUT").GetValue(), 46174.75);  // the last row's
  EXPECT_DOUBLE_EQ(tran.GetDbl("TRANNUM"), number);
  EXPECT_EQ(StationGlobals().pMem->GetByte("NREC"), 2);
  EXPECT_EQ(engine->m_pSet->FurtherSetCount(), 2);
  EXPECT_DOUBLE_EQ(Eval("'2TRAN1.NETCH"), 60);

  // A reprint raises every row and leaves the totals in the record.
  const std::string folder = dir + "/printed";
  std::filesystem::create_directories(folder);
  setenv("HALVIK_PRINTERS", ("*Tickets||file:" + folder).c_str(), 1);
  const std::string neighbour = Column("TRAN1", "[TRANNUM] = 123456789013", "REPRT").asText();
  EXPECT_TRUE(out->PrintTicket(true, 2, nullptr));
  for (int m = 0; m < 3; ++m)
    EXPECT_EQ(Column("TRAN1", ("[TRANNUM] = 123456789012 AND [MULTIPLE] = " + std::to_string(m)).c_str(), "REPRT")
                  .asText(),
              "1");
  EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 123456789013", "REPRT").asText(), neighbour);
  EXPECT_NEAR(tran.GetWt("NETWT").GetAs(WTU_TONNE), 40, 1e-6);
  engine->CloseSets();
}

}  // namespace
