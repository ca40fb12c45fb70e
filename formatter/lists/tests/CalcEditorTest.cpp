// The calculation editor in the formatter: a script shown, edited, checked
// and stored, and the transaction engine working with what was stored.
#include "formatter/lists/CalcWnd.h"
#include "formatter/lists/CalcText.h"
#include "formatter/lists/tests/ListTestSupport.h"
#include "weighing/tran/TranUtl.h"

namespace {

using namespace listtest;

// Drives the editor through the frame's commands, as a user would, and checks the result in the
// CALC table.
class CalcEditorTest : public ListEditorTest {
 protected:
  CCalcWnd* OpenCalc(const std::string& caption) {
    // The choice is prepared first, because send returns only after the command has been handled,
    // selection dialog included.
    Choose("Select Calculation to Customize", caption);
    frame->send(win::WM_COMMAND, formcmd::CustCalc);
    return dynamic_cast<CCalcWnd*>(frame->Editor(EditorKind::Calc));
  }
  std::string Stored(const std::string& id) {
    const auto v = Column("SELECT [CALC] FROM [CALC] WHERE [ID] = '" + id + "'");
    return v.empty() ? "<none>" : v.front();
  }
};

TEST_F(CalcEditorTest, EditedTaxScriptIsStoredAndTheNextCompletionFollowsIt) {
  Set("SELECT * FROM [CFG]", "NOCHG", dao::Value(0));
  AddRow("ACCT", {{"ID", "A1"}, {"NAME", "Acme"}, {"TXRATE", 10.0}});
  AddRow("MAT", {{"ID", "M1"}, {"RATEWT", 10.0}, {"RATEWTT", 0}});
  StartAsSupervisor();
  CCalcWnd* calc = OpenCalc("Tax calculation");
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(frame->text(), "Halvik  Customize Caculation [CALCTAX - Tax calculation]");
  // The box shows the stored script without its head, each item on a line of its own and "#" as "
  // = ".
  EXPECT_EQ(calc->EditBox().text(), "$3\r\nTRAN1.TAX = TRAN1.TRNCHG*ACCT.TXRATE/100");
  EXPECT_FALSE(calc->IsModified());

  // Lower case, blanks for indents and a closing line break are typed on purpose: none of them may
  // reach the stored script.
  TypeOver(calc->EditBox(),
           "$3\r\nif tran1.trnchg > 10 then\r\n  tran1.tax = tran1.trnchg*acct.txrate/50\r\nend if\r\n");
  EXPECT_TRUE(calc->IsModified());
  EXPECT_TRUE(frame->text().ends_with(" [Modified]"));
  frame->send(win::WM_COMMAND, formcmd::Save);
  // IF is stored as "?", its THEN is dropped and END IF becomes ";", with commas between the
  // items.
  EXPECT_EQ(Stored("CALCTAX"), ">CALCTAX?$3,?TRAN1.TRNCHG>10,TRAN1.TAX#TRAN1.TRNCHG*ACCT.TXRATE/50,;");
  EXPECT_FALSE(calc->IsModified());
  // After the save the box shows the stored form again: upper case, a tab for the indent and no
  // line break at the end.
  EXPECT_EQ(calc->EditBox().text(),
            "$3\r\nIF TRAN1.TRNCHG>10 THEN\r\n\tTRAN1.TAX = TRAN1.TRNCHG*ACCT.TXRATE/50\r\nEND IF");
  // Comparing the whole column also proves that the save was logged just once.
  EXPECT_EQ(Column("SELECT [DESC] FROM [SYSLOG] WHERE [EVENT] = 220"), std::vector<std::string>{"CALCTAX"});

  // The engine's next completion: 8000 lb at 10 a short ton is 40, taxed at
  // 10 % over 50 by the new script (the stored one gave 4).
  CTranUtl engine(&frame->Database(), SysSettings().pRecord.get(), StationGlobals().pSysLog, nullptr, 0, true,
                  false);
  // The order matters: the ids are set before ReadRelated fetches their records, and the rate is
  // looked up before the charges are worked out.
  engine.ResetTran();
  engine.m_pTran->SetStrNew("VEHID", "V1");
  engine.m_pTran->SetStrNew("MTLID", "M1");
  engine.m_pTran->SetStrNew("ACTID", "A1");
  engine.m_pTran->SetByteNew("CHRGFLG", 0);
  engine.ReadRelated(true);
  engine.m_pTran->SetWtNew("NETWT", CWtValue(8000, WTU_POUND));
  engine.LookupMaterialRate();
  engine.CalcCharges();
  EXPECT_NEAR(engine.m_pTran->GetDblCur("TRNCHG"), 40, 1e-9);
  // A charge of 40 passes the script's test for more than 10, so the tax is 40 * 10 / 50 = 8.
  EXPECT_NEAR(engine.m_pTran->GetDblCur("TAX"), 8, 1e-9);
}

TEST_F(CalcEditorTest, CloseQuestionKeepsAnUnbalancedOrRefusedTextOpen) {
  StartAsSupervisor();
  CCalcWnd* calc = OpenCalc("Total calculation");
  ASSERT_NE(calc, nullptr);
  const std::string before = Stored("CALCTOT");
  // The IF has no END IF, so the blocks do not balance.
  TypeOver(calc->EditBox(), "IF TRAN1.TAX > 0 THEN\r\nTRAN1.NETCH = TRAN1.TRNCHG+TRAN1.TAX");
  Box(calctext::kMismatch);
  // CloseActiveEditor gives 0 when the editor stays and 1 when it has closed.
  EXPECT_EQ(frame->CloseActiveEditor(0), 0);
  ASSERT_EQ(frame->Editor(EditorKind::Calc), calc);
  EXPECT_TRUE(calc->IsModified());

  // This time the blocks balance, but a statement follows THEN on the same line, and the save
  // command has to refuse it too.
  TypeOver(calc->EditBox(), "IF TRAN1.TAX > 0 THEN TRAN1.NETCH = 1\r\nEND IF");
  Box(calctext::kAfterThen);
  frame->send(win::WM_COMMAND, formcmd::Save);
  EXPECT_EQ(Stored("CALCTOT"), before);
  EXPECT_TRUE(calc->IsModified());

  // Only case and layout changed: nothing to ask or store.
  TypeOver(calc->EditBox(), "tran1.netch   =   tran1.trnchg + tran1.tax");
  // No box is announced here, as the text converts to what is already stored.
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  EXPECT_EQ(Stored("CALCTOT"), before);
  EXPECT_TRUE(Column("SELECT [DESC] FROM [SYSLOG] WHERE [EVENT] = 220").empty());
}

TEST_F(CalcEditorTest, CalculationWithoutARowGetsOneHeadedByItsName) {
  StartAsSupervisor();
  // The test means something only while this calculation has no row.
  ASSERT_EQ(Stored("CALCLD"), "<none>");
  CCalcWnd* calc = OpenCalc("Charge by load calculation");
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->EditBox().text(), "");
  TypeOver(calc->EditBox(), "TRAN1.TRNCHG = TRAN1.LDCHG");
  Box("Save Calculation Changes?", win::IDYES);
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  // The new row's script gets a head made from its id, ">CALCLD?", before the converted text.
  EXPECT_EQ(Stored("CALCLD"), ">CALCLD?TRAN1.TRNCHG#TRAN1.LDCHG");
}

TEST_F(CalcEditorTest, AWriteThatFailsKeepsTheTypedTextAndTheMark) {
  StartAsSupervisor();
  CCalcWnd* calc = OpenCalc("Total calculation");
  ASSERT_NE(calc, nullptr);
  const std::string before = Stored("CALCTOT");
  const std::string typed = "TRAN1.NETCH = TRAN1.TRNCHG";
  TypeOver(calc->EditBox(), typed);
  {
    // Another station holds the table's write lock past the wait.
    dao::Database other;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    other.open(folder->dbPath.string(), o);
    // The transaction stays open during the save below, so the lock taken by the update is held
    // until the rollback.
    other.workspace().beginTrans();
    dao::RecordsetOptions ro;
    // The locked row is a different one from the row being saved, so the save fails on the table's
    // lock and not on a changed record.
    ro.filter = "[ID] = 'GTN'";
    auto rs = other.openRecordset("CALC", dao::RecordsetType::Dynaset, ro);
    rs->edit();
    rs->setValue("LASTMOD", dao::Value(1.0));
    rs->update();
    Box("SYSLOG");  // the log's recordsets, then the write
    Box("DSP FMT");
    frame->send(win::WM_COMMAND, formcmd::Save);
    // The recordset is released before the transaction it worked in is rolled back.
    rs.reset();
    other.workspace().rollback();
  }
  EXPECT_EQ(Stored("CALCTOT"), before);
  EXPECT_TRUE(calc->IsModified());
  // The typed text is still there as typed, not reformatted from the stored script.
  EXPECT_EQ(calc->EditBox().text(), typed);
  // With the lock gone, the same text is saved without being typed again.
  frame->send(win::WM_COMMAND, formcmd::Save);
  EXPECT_EQ(Stored("CALCTOT"), ">CALCTOT?TRAN1.NETCH#TRAN1.TRNCHG");
  EXPECT_FALSE(calc->IsModified());
}

}  // namespace
