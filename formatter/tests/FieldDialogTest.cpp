// Dialog 514 with its pick lists and live values, and the settings
// conditions and counters it edits from the Conditions menu.
#include <gtest/gtest.h>

#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/tests/FormTestSupport.h"
#include "weighing/output/OutputTran.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace dao = platform::dao;
using D = CEditFieldDlg;

win::ListBox& List(win::Dialog& d, int id) { return dynamic_cast<win::ListBox&>(*d.item(id)); }

// Chooses the entry of a pick list whose text is `text`.
void Choose(win::Dialog& d, int id, const std::string& text) {
  win::ListBox& l = List(d, id);
  const int at = l.findStringExact(-1, text);
  ASSERT_GE(at, 0) << text;
  l.clickItem(at);
}

class FieldDialogTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartAsSupervisor();
  }
  // Runs the dialog over the station's database with `prepare` setting its
  // members, `act` working it; returns its result.
  int Run(const std::function<void(D&)>& prepare, const std::function<void(win::Dialog&)>& act,
          const std::string& title = "Edit Field") {
    Dialog(title, act);
    dlg = std::make_unique<D>();
    dlg->m_pSettings = SysSettings().pRecord.get();
    dlg->m_pDb = &frame->Database();
    prepare(*dlg);
    return dlg->Run(frame.get());
  }
  std::unique_ptr<D> dlg;
};

TEST_F(FieldDialogTest, ReferencesChooseTheirTableFieldAndRecord) {
  Run([](D& d) { d.m_strExp = "GROSSWT"; },
      [](win::Dialog& d) {
        win::ListBox& tables = List(d, D::IdTables);
        EXPECT_EQ(tables.itemText(tables.curSel()), "Transaction");
        EXPECT_EQ(d.itemText(D::IdFieldName), "GROSSWT");
        EXPECT_EQ(dynamic_cast<win::ComboBox&>(*d.item(D::IdMultiple)).curSel(), 0);
        Click(d, win::IDCANCEL);
      });
  Run([](D& d) { d.m_strExp = "'2TRAN1.GROSSWT"; },
      [](win::Dialog& d) {
        EXPECT_EQ(dynamic_cast<win::ComboBox&>(*d.item(D::IdMultiple)).curSel(), 2);
        EXPECT_EQ(d.itemText(D::IdFieldName), "'2GROSSWT");
        // The operator table: its name builds OPER.NAME, with record 3 '3OPER.NAME;
        // its password is not offered.
        Choose(d, D::IdTables, "Operator");
        win::ListBox& fields = List(d, D::IdFields);
        bool name = false, password = false;
        for (int i = 0; i < fields.count(); ++i) {
          fields.clickItem(i);
          name |= d.itemText(D::IdFieldName) == "'2OPER.NAME";
          password |= d.itemText(D::IdFieldName).find("PASSW") != std::string::npos;
        }
        EXPECT_TRUE(name);
        EXPECT_FALSE(password);
        Choose(d, D::IdTables, "Math Operators");
        Choose(d, D::IdFields, "Less Than or Equal");
        EXPECT_EQ(d.itemText(D::IdFieldName), "<=");
        // Insert in Expression writes into the edit left last.
        d.item(D::IdCond)->setFocus();
        Click(d, D::IdInsert);
        EXPECT_EQ(d.itemText(D::IdCond), "<=");
        Click(d, win::IDCANCEL);
      });
}

TEST_F(FieldDialogTest, LeavingTheEditsAndOkTakeLengthsAndDefaults) {
  struct Case {
    bool width0;
    const char* exp;
    const char* length;
    std::uint8_t ln;
    const char* stored;
  };
  const Case cases[] = {
      {false, "\"7 chars\"", nullptr, 7, "\"7 chars\""},  // a literal's length when the edit is left
      {false, "", "0", 1, "\"*\""},                       // ticket mode: at least 1; empty is "*"
      {true, "TRAN1.VEHID", "0", 0, "TRAN1.VEHID"},      // width 0 kept
  };
  for (const Case& c : cases) {
    const int result = Run([&](D& d) { d.m_bWidth0 = d.m_bNoUnits = c.width0; },
                           [&](win::Dialog& d) {
                             d.item(D::IdExp)->setFocus();
                             d.setItemText(D::IdExp, c.exp);
                             d.item(D::IdLength)->setFocus();  // leaves the output edit
                             if (c.length) d.setItemText(D::IdLength, c.length);
                             Click(d, D::IdBold);
                             Click(d, D::IdBarCode);
                             Click(d, win::IDOK);
                           });
    ASSERT_EQ(result, win::IDOK);
    EXPECT_EQ(dlg->m_byLn, c.ln) << c.exp;
    EXPECT_EQ(dlg->m_strExp, c.stored);
    EXPECT_EQ(dlg->m_strCond, "");
    EXPECT_EQ(dlg->m_bySty, 0x11);
  }
}

TEST_F(FieldDialogTest, LiveChecksShowValuesAndAskAboutErrors) {
  COutputTranUtl tran(&frame->Database(), SysSettings().pRecord.get(), frame->SysLog(), frame.get(), 0, true, false);
  const int result = Run([&](D& d) {
    d.m_pTran = &tran;
    d.m_strExp = "\"abc\"";
  },
                         [&](win::Dialog& d) {
                           EXPECT_EQ(d.itemText(D::IdCondResult), "True");  // empty: always
                           d.setItemText(D::IdCond, "1 >");
                           d.item(D::IdCond)->setFocus();
                           d.item(D::IdExp)->setFocus();
                           EXPECT_TRUE(dlg->ConditionError());
                           EXPECT_FALSE(d.itemText(D::IdCondResult).empty());
                           // Yes keeps the dialog for the correction, No takes it as typed.
                           Box("Condition Expression Error", win::IDYES);
                           Click(d, win::IDOK);
                           EXPECT_TRUE(d.item(D::IdCond)->hasFocus());
                           Box("Condition Expression Error", win::IDNO);
                           Click(d, win::IDOK);
                         });
  EXPECT_EQ(result, win::IDOK);
  EXPECT_EQ(dlg->m_strCond, "1 >");
}

TEST_F(FieldDialogTest, ConditionsAndCountersAreStoredWhereTheWeighingSideReadsThem) {
  // The ticket condition leaves the transaction condition's texts alone.
  Set("SELECT * FROM [CFG] WHERE [KEY] = 1", "CONDMSG", "\"Keep\"");
  SysSettings().pRecord->SetStr("CONDMSG", "\"Keep\"");
  Dialog("Edit Field", [](win::Dialog& d) {
    d.setItemText(D::IdCond, "TRAN1.NETWT>10");
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::CondTkt);
  EXPECT_EQ(Column("SELECT CONDTKT FROM CFG"), std::vector<std::string>{"TRAN1.NETWT>10"});
  EXPECT_EQ(Column("SELECT CONDMSG FROM CFG"), std::vector<std::string>{"\"Keep\""});

  // The transaction condition writes all three; the engine then refuses.
  Dialog("Edit Field", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdExp), "\"Keep\"");
    d.setItemText(D::IdCond, "1");
    d.setItemText(D::IdExp, "\"Overweight\"");
    d.setItemText(D::IdFlags, "1");
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::CondTran);
  EXPECT_EQ(Column("SELECT CONDTRN FROM CFG"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("SELECT CONDMSG FROM CFG"), std::vector<std::string>{"\"Overweight\""});
  EXPECT_EQ(Column("SELECT CONDBP FROM CFG"), std::vector<std::string>{"True"});
  EXPECT_EQ(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 217").size(), 2u);
  {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    CTblData cfg(&db, "CFG");
    cfg.Init(45);
    ASSERT_TRUE(cfg.Load("[KEY] = 1"));
    COutputTranUtl engine(&db, &cfg, nullptr, nullptr, 0, true, false);
    EXPECT_TRUE(engine.TestCond(7));  // a completion is refused (message 744)
    db.close();
  }

  // A counter: only the expression after >CNT1? is shown and replaced; OK
  // without a change writes nothing.
  Set("SELECT * FROM [CALC] WHERE [ID] = 'CNT1'", "CALC", ">CNT1?TRAN1.NETWT*2");
  Dialog("Edit Field", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdExp), "TRAN1.NETWT*2");
    EXPECT_EQ(d.itemText(D::IdExpResult), "");  // no live values for counters
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::Counter1);
  EXPECT_TRUE(Column("SELECT LASTMOD FROM CALC WHERE ID = 'CNT1'").front().empty());
  Dialog("Edit Field", [](win::Dialog& d) {
    d.setItemText(D::IdExp, "TRAN1.NETWT+1");
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::Counter1);
  EXPECT_EQ(Column("SELECT CALC FROM CALC WHERE ID = 'CNT1'"), std::vector<std::string>{">CNT1?TRAN1.NETWT+1"});
  // A missing row: nothing opens.
  Set("SELECT * FROM [CALC] WHERE [ID] = 'CNT2'", "ID", "OLD2");
  frame->send(win::WM_COMMAND, formcmd::Counter2);
}

}  // namespace
