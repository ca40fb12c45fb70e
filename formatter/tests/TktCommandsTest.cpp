// The ticket editor's commands: the page dialog 515, the layout's
// condition, backup and restore through files, and the test print with the
// newest transaction.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/records/TblData.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/TktConfigDlg.h"
#include "formatter/TktFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace dao = platform::dao;
namespace fs = std::filesystem;
using D = CTktConfigDlg;

// Each test starts with the supervisor BOSS in the database but no frame open, so it can still
// change tables or name a printer before Start() opens the frame and takes the active editor as
// the ticket editor. Dialog, Box and File only queue answers, and the command sent afterwards
// consumes them in order. Print tests go to a PDF printer writing into a folder, and the result is
// checked by counting files there.
class TktCommandsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    AddOperator("BOSS", true);
  }
  void Start() {
    Open();
    LogIn("BOSS");
    tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
    ASSERT_NE(tkt, nullptr);
  }
  void Settings(const char* key, const dao::Value& v) { Set("SELECT * FROM [CFG] WHERE [KEY] = 1", key, v); }
  // Counts the PDFs made so far, so expected values accumulate over a test. Before Printers() has
  // run there is no folder and the count is 0.
  int Printed() {
    int n = 0;
    if (fs::exists(printed))
      for (const auto& e : fs::directory_iterator(printed)) n += e.path().extension() == ".pdf";
    return n;
  }
  void Printers() {
    printed = (folder->root / "printed").string();
    fs::create_directories(printed);
    setenv("HALVIK_PRINTERS", ("*Tickets|PDF|file:" + printed).c_str(), 1);
  }
  // The environment belongs to the whole process and would otherwise carry this test's printer
  // folder into the next test.
  void TearDown() override {
    unsetenv("HALVIK_PRINTERS");
    FormTest::TearDown();
  }
  CTktFmtWnd* tkt = nullptr;
  std::string printed;
};

// The lambda runs inside the send() of the settings command further down, while the dialog is
// modal. The layout is therefore checked only after send() returns.
TEST_F(TktCommandsTest, PageDialogChecksItsRangesAndConvertsThePaper) {
  Start();
  Dialog("Ticket Configuration", [this](win::Dialog& d) {
    // 2159 x 1397 tenths of a millimetre show as 850 x 550 hundredths of an
    // inch, and as themselves again in millimetres.
    EXPECT_EQ(d.itemText(D::IdPaperWidth), "850");
    EXPECT_EQ(d.itemText(D::IdPaperLength), "550");
    EXPECT_TRUE(dynamic_cast<win::Button&>(*d.item(D::IdMode2)).check());
    EXPECT_TRUE(d.item(D::IdPaperWidth)->enabled());
    Click(d, D::IdMillimetre);
    EXPECT_EQ(d.itemText(D::IdPaperWidth), "2159");
    EXPECT_EQ(d.itemText(D::IdPaperLength), "1397");
    EXPECT_EQ(d.itemText(D::IdSize), "10.0");
    EXPECT_EQ(d.itemText(D::IdBarSize), "12.0");
    struct Case {
      int id;
      const char* text;
      const char* message;
    };
    // Each value lies just outside its range: 11 is below 12, 0 is below 1 and 26 is above 25.5.
    const Case refused[] = {{D::IdWidth, "11", "Ticket width must be in range 12 - 255"},
                            {D::IdLength, "0", "Ticket height must be in range 1 - 200"},
                            {D::IdBarSize, "26", "Font size must be in range 1.0 - 25.5"}};
    for (const Case& c : refused) {
      const std::string was = d.itemText(c.id);
      d.setItemText(c.id, c.text);
      // The box must be queued before the click, because OK raises it at once. Answer() has
      // already removed the dialog's own step, so this box is next in line.
      Box(c.message);
      Click(d, win::IDOK);
      EXPECT_TRUE(d.alive() && d.modal()) << c.text;
      EXPECT_TRUE(d.item(c.id)->hasFocus()) << c.text;
      // Puts the valid text back, so the next case is refused for its own field and the final OK
      // can succeed.
      d.setItemText(c.id, was);
    }
    d.setItemText(D::IdWidth, "40");
    d.setItemText(D::IdSize, "9.5");
    Click(d, D::IdMode0);
    EXPECT_FALSE(d.item(D::IdPaperWidth)->enabled());
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::TktSettings);
  const CTktPage& page = tkt->Layout().page;
  EXPECT_EQ(page.m_byX, 40);
  // Font sizes are held in tenths, so the typed 9.5 becomes 95.
  EXPECT_EQ(page.m_nFontSize, 95);
  EXPECT_EQ(page.m_byFlg, 0);
  // Neither the switch of units nor the disabled paper fields alter the stored width, which stays
  // in tenths of a millimetre.
  EXPECT_EQ(page.m_nPaperWidth, 2159);
  EXPECT_TRUE(tkt->IsModified());
  // Every field is kept inside the narrower ticket.
  for (const auto& f : tkt->Layout().fields) EXPECT_LE(f->x + f->ln, 40) << f->id;
}

// Follows one condition from the dialog through a backup file and back, checking at each stage
// what is in the editor and what is in the table.
TEST_F(TktCommandsTest, ConditionBackupAndRestore) {
  Start();
  Dialog("Edit Field", [](win::Dialog& d) {
    EXPECT_FALSE(d.item(CEditFieldDlg::IdUnits)->shown());
    d.setItemText(CEditFieldDlg::IdCond, "TRAN1.NETWT>0");
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::TktCondition);
  EXPECT_EQ(tkt->Layout().cond, "TRAN1.NETWT>0");

  const std::string path = (folder->root / "regular.ASC").string();
  File(path);
  Box("35 records in 1 table were exported");  // 33 fields, fonts and header
  frame->send(win::WM_COMMAND, formcmd::Backup);
  ASSERT_TRUE(fs::exists(path));
  File((folder->root / "missing.ASC").string());
  // Box matches part of the message, so the path after the bracket need not be spelled out.
  Box("Error opening file [");
  frame->send(win::WM_COMMAND, formcmd::Restore);

  // Restoring marks the editor without writing; closing with No keeps the
  // stored layout as it was.
  tkt->ClearModified();
  // With the modified mark cleared first, IsModified() below can only be true because of the
  // restore itself.
  File(path);
  Box("35 records in 1 table were imported");
  frame->send(win::WM_COMMAND, formcmd::Restore);
  EXPECT_TRUE(tkt->IsModified());
  EXPECT_TRUE(tkt->RewriteAll());
  EXPECT_EQ(tkt->Layout().fields.size(), 33u);
  EXPECT_EQ(tkt->Layout().cond, "TRAN1.NETWT>0");
  // The header row (ID 0) keeps the condition behind a prefix ending in a comma. Only the prefix
  // is there until Save, after which TRAN1.NETWT>0 follows it.
  EXPECT_EQ(Column("SELECT COND FROM TKT WHERE ID = 0"), std::vector<std::string>{"TKTFMT11,"});
  // Saved: every field row is written again as added.
  ASSERT_TRUE(tkt->Save());
  const auto changes = Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220");
  ASSERT_EQ(changes.size(), 1u);
  // An entry starts with the field's id, column, line and length: field 1 at 0,0, 40 long. A full
  // rewrite logs additions (A) and no edits (E).
  EXPECT_TRUE(changes[0].starts_with("0 {A:1,0,0,40,0,0,,CFG.STN,1}")) << changes[0];
  EXPECT_EQ(changes[0].size(), 255u);  // the change list is cut to the log row
  EXPECT_EQ(changes[0].find(" {E:"), std::string::npos);
  EXPECT_EQ(Column("SELECT COND FROM TKT WHERE ID = 0"), std::vector<std::string>{"TKTFMT11,TRAN1.NETWT>0"});
  // Still 33 fields plus the fonts and header rows, so the rewrite replaced the old rows instead
  // of adding to them.
  EXPECT_EQ(Column("SELECT ID FROM TKT").size(), 35u);
}

// The table is emptied before Start(), so the special ticket's editor finds no rows to load and
// the page size has to be set by hand.
TEST_F(TktCommandsTest, ASaveIntoAnEmptyLayoutTableAddsItsHeaderRow) {
  Empty("TKTS1");
  Start();
  frame->send(win::WM_COMMAND, formcmd::Special1);
  auto* special = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->TableName(), "TKTS1");
  EXPECT_TRUE(special->Layout().fields.empty());
  special->Layout().page.m_byX = 40;
  special->Layout().page.m_byY = 12;
  // Plain text pastes as one quoted literal field. Its logged length is 7, the letters of
  // "Special" without the line break.
  loop->backend().setClipboardText("Special\r\n");
  special->Paste();
  ASSERT_TRUE(special->Save());
  EXPECT_EQ(Column("SELECT ID FROM TKTS1 ORDER BY ID"), (std::vector<std::string>{"0", "1"}));
  // In the header row, X holds the ticket width.
  EXPECT_EQ(Column("SELECT X FROM TKTS1 WHERE ID = 0"), std::vector<std::string>{"40"});
  EXPECT_TRUE(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220").front().starts_with("4 {A:1,0,0,7,0,0,,\"Special\",0}"));
}

// The cases build on each other: transactions accumulate, the newest one is used, and a switch
// turned on stays on for later cases.
TEST_F(TktCommandsTest, TestPrintCases) {
  Printers();
  Start();
  CTblData& settings = *SysSettings().pRecord;
  // No transaction at all.
  Box("No transaction to reprint");
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 0);

  // The newest is voided: refused while multiple-record transactions are off.
  AddTran(7, "T7", 20000, false);
  // Number 7 is printable, yet 8 is refused: the test print does not fall back to an older
  // transaction.
  AddTran(8, "T8", 20000, true);
  Box("Transaction [8] is voided.  Reprint is not allowed.");
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 0);

  // A kind that is off: No ends, Yes turns it on (event 217) and prints.
  AddTran(9, "T9", 20000, false);
  settings.SetBool("TKT", false);
  Box("The selected ticket is not enabled in 'Configuration'\r\nEnable it?", win::IDNO);
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 0);
  Box("The selected ticket is not enabled in 'Configuration'\r\nEnable it?", win::IDYES);
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 1);
  // The Yes also reaches the database, and the single log row shows that the earlier No logged
  // nothing.
  EXPECT_EQ(Column("SELECT TKT FROM CFG"), std::vector<std::string>{"-1"});
  EXPECT_EQ(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 217").size(), 1u);
  // A layout test is no reprint: the count stays.
  EXPECT_EQ(Column("SELECT REPRT FROM TRAN1 WHERE TRANNUM = 9"), std::vector<std::string>{"0"});

  // A false ticket condition asks; the log ticket is not asked about.
  settings.SetStr("CONDTKT", "TRAN1.GROSSWT>99999999");
  settings.SetBool("LOG", true);
  settings.SetStr("LOGPRT", "[Default Printer]");
  Box("The selected ticket condition is false for the current ticket\r\nPrint the ticket anyway?", win::IDNO);
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 1);
  Box("The selected ticket condition is false for the current ticket\r\nPrint the ticket anyway?", win::IDYES);
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 2);
  frame->send(win::WM_COMMAND, formcmd::Log);
  ASSERT_NE(dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor()), nullptr);
  // No Box is queued here on purpose: any question would make Answer() record a failure.
  frame->send(win::WM_COMMAND, formcmd::TestPrint);
  EXPECT_EQ(Printed(), 3);
}

}  // namespace
