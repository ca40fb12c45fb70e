// The prompt sequence editor: the steps of a sequence in NUM order, dialog
// 1025 on a step, Insert and Delete, File/Save, and the terminal of a
// simulated scale running the saved sequence.
#include <chrono>
#include <thread>

#include "common/records/TblData.h"
#include "formatter/lists/SeqFmtWnd.h"
#include "formatter/lists/SeqItemDlg.h"
#include "formatter/lists/tests/ListTestSupport.h"
#include "tools/devsim/Simulator.h"
#include "weighing/badge/BadgeTran.h"
#include "weighing/devices/DevList.h"

namespace {

using namespace listtest;

constexpr const char* kTruckPrompt = "\"%7C%01%0DENTER TRUCK NUMBER  %16%0DTHEN PRESS ENTER    %7F\"";
constexpr const char* kWelcome = "\"%7C%01%0DWELCOME             %16%0D                    %7F\"";

class SeqEditorTest : public ListEditorTest {
 protected:
  CSeqFmtWnd* OpenSeq(int command) {
    frame->send(win::WM_COMMAND, static_cast<win::WParam>(command));
    return dynamic_cast<CSeqFmtWnd*>(frame->Editor(EditorKind::Sequence));
  }
  static win::ComboBox& Combo(win::Dialog& d, int id) { return dynamic_cast<win::ComboBox&>(*d.item(id)); }
  // The stored steps of a sequence as "NUM:COND:FLD:TBL:FLG", in NUM order.
  std::vector<std::string> Steps(int id) {
    return Rows({"NUM", "COND", "FLD", "TBL", "FLG"},
                "FROM [SEQ] WHERE [ID] = " + std::to_string(id) + " ORDER BY [NUM]");
  }
};

TEST_F(SeqEditorTest, TerminalSequenceEditedAndSavedIsWhatTheTerminalRuns) {
  StartAsSupervisor();
  CSeqFmtWnd* seq = OpenSeq(formcmd::SeqTerminal);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->SequenceId(), 1);
  EXPECT_EQ(frame->text(), "Halvik  Formatter  Sequential Process [1 - Terminal Sequence]");
  ASSERT_EQ(seq->List().count(), 12);
  EXPECT_EQ(seq->List().itemText(0), CSeqFmtWnd::ItemLine(CSeqItem{1, ":START", "", "", -1, 0}));
  EXPECT_EQ(seq->List().curSel(), 0);

  // The prompt of step 2: the lookup is table 0, the action code 0.
  seq->List().clickItem(1);
  Dialog("Sequence Item", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(CSeqItemDlg::IdId), "2");
    EXPECT_EQ(Combo(d, CSeqItemDlg::IdLookup).curSel(), 1);
    EXPECT_EQ(Combo(d, CSeqItemDlg::IdAction).itemText(Combo(d, CSeqItemDlg::IdAction).curSel()),
              "Display Prompt, Input Data, Move to next item");
    d.setItemText(CSeqItemDlg::IdOutput, kTruckPrompt);
    Click(d, win::IDOK);
  });
  Key(seq->List(), win::VK_RETURN);
  EXPECT_TRUE(seq->IsModified());
  // A welcome step after step 1 (Shift+Insert), shown and gone on from.
  seq->List().clickItem(0);
  Dialog("Sequence Item", [](win::Dialog& d) {
    d.setItemText(CSeqItemDlg::IdField, "");
    d.setItemText(CSeqItemDlg::IdOutput, kWelcome);
    Combo(d, CSeqItemDlg::IdAction).choose(4);  // "Display info then go on to next item"
    Click(d, win::IDOK);
  });
  Key(seq->List(), win::VK_INSERT, win::ModShift);
  EXPECT_EQ(seq->Current(), 1);
  ASSERT_EQ(seq->List().count(), 13);
  EXPECT_EQ(seq->List().itemText(2).substr(0, 4), "  3 ");

  frame->send(win::WM_COMMAND, formcmd::Save);
  EXPECT_FALSE(seq->IsModified());
  const auto steps = Steps(1);
  ASSERT_EQ(steps.size(), 13u);
  EXPECT_EQ(steps[1], "2:::-1:4");
  EXPECT_EQ(steps[2], "3:::0:0");
  EXPECT_EQ(Column("SELECT [LBL] FROM [SEQ] WHERE [ID] = 1 And [NUM] = 3"), std::vector<std::string>{kTruckPrompt});
  EXPECT_EQ(steps[12], "13:::-1:6");

  // The scale's terminal (a TR-810 simulated over TCP) runs the stored sequence.
  devsim::Config tc;
  tc.mode = devsim::Mode::Terminal;
  tc.intervalMs = 20;
  tc.tcp = true;
  tc.port = 0;
  devsim::Simulator sim(tc);
  ASSERT_TRUE(sim.start());
  CDevList devices;
  CBadgeTranList badges;
  {
    dao::Database& db = frame->Database();
    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(65);
    prof.Init(70);
    ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
    dev.SetByte("ID", 1);
    dev.SetByte("COMMTYPE", 1);
    dev.SetWt("THRES", CWtValue(1000, WTU_POUND));
    dev.SetWt("OFFSCALE", CWtValue(500, WTU_POUND));
    dev.SetStr("IPADDR", "127.0.0.1");
    dev.SetLong("IPPORT", sim.port());
    ASSERT_TRUE(prof.Load("ID = 'TR810'"));
    ASSERT_TRUE(devices.AddDevice(dev, prof));
  }
  devices.LinkChildren();
  win::Window owner;
  owner.create("Owner", "", 0, {}, nullptr);
  devices.SetOwnerWindow(owner.handle());
  badges.Setup(devices, &owner, nullptr);
  ASSERT_NE(badges.Find(1), nullptr);
  auto terminal = [&] {
    std::string s;
    for (auto& l : sim.displayLines()) s += l + "|";
    return s;
  };
  auto run = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      for (int i = 0; i < devices.Count(); ++i) badges.ReadScale(devices, i);
      loop->pumpMessages();
      loop->advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  ASSERT_TRUE(run([&] { return devices.FindDeviceById(1)->IsConnected(); }));
  sim.setWeight(30000);
  ASSERT_TRUE(run([&] { return terminal().find("ENTER TRUCK NUMBER") != std::string::npos; })) << terminal();
  sim.stop();
}

TEST_F(SeqEditorTest, DisplaySequenceStepsAndWhatIsKeptOfThem) {
  Empty("SEQ", "[ID] = 0");  // the default display sequence
  StartAsSupervisor();
  CSeqFmtWnd* seq = OpenSeq(formcmd::SeqTran);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->SequenceId(), 0);
  EXPECT_EQ(frame->text(), "Halvik  Formatter  Sequential Process [0 - Display Sequence]");
  EXPECT_EQ(seq->List().count(), 0);
  // Nothing to store: said, the mark stays, the editor stays at the close.
  Dialog("Sequence Item", [](win::Dialog& d) { Click(d, win::IDCANCEL); });
  Key(seq->List(), win::VK_INSERT);
  EXPECT_FALSE(seq->IsModified());

  // A first step into the empty list: "default" stored as -1; a table
  // outside -1 to 15 shows no lookup and is kept, as is an unknown action.
  Dialog("Sequence Item", [](win::Dialog& d) {
    EXPECT_EQ(Combo(d, CSeqItemDlg::IdLookup).itemText(Combo(d, CSeqItemDlg::IdLookup).curSel()), "default");
    Combo(d, CSeqItemDlg::IdLookup).choose(4);  // the fourth prompt: table 3
    Click(d, win::IDOK);
  });
  Key(seq->List(), win::VK_INSERT);
  ASSERT_EQ(seq->Items().size(), 1u);
  EXPECT_EQ(seq->Items()[0].tbl, 3);
  seq->Items()[0].tbl = 40;
  seq->Items()[0].flg = 7;
  Dialog("Sequence Item", [](win::Dialog& d) {
    EXPECT_EQ(Combo(d, CSeqItemDlg::IdLookup).curSel(), -1);
    EXPECT_EQ(Combo(d, CSeqItemDlg::IdAction).curSel(), -1);
    d.setItemText(CSeqItemDlg::IdCond, "MEM.PASS=1");
    Click(d, win::IDOK);
  });
  Key(seq->List(), win::VK_RETURN);
  EXPECT_EQ(seq->Items()[0].tbl, 40);
  EXPECT_EQ(seq->Items()[0].flg, 7);
  frame->send(win::WM_COMMAND, formcmd::Save);
  EXPECT_EQ(Steps(0), std::vector<std::string>{"1:MEM.PASS=1:\"Insert Field\":40:7"});
  EXPECT_EQ(Steps(1).size(), 12u);  // the terminal's sequence is its own

  // Every step deleted: not stored, and the close keeps the editor.
  Key(seq->List(), win::VK_DELETE);
  EXPECT_EQ(seq->List().count(), 0);
  EXPECT_TRUE(seq->IsModified());
  Box("Save Sequence Changes?", win::IDYES);
  Box("has no step");
  EXPECT_EQ(frame->CloseActiveEditor(0), 0);
  EXPECT_EQ(Steps(0).size(), 1u);
  Box("Save Sequence Changes?", win::IDNO);
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
}

}  // namespace
