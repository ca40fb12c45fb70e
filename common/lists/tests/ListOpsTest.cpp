// The record operations of the maintenance window: delete with its system
// log row, weight log and media files; a failed commit; clear; void and
// reprint through the weighing core's services; the ID table report; add to
// all orders; the unattended delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/core/MediaNames.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/RptDll.h"
#include "common/lists/tests/ListsFixture.h"
#include "platform/dao/Error.h"

namespace {

using namespace liststest;
namespace fs = std::filesystem;

// A system log writer whose rows inside a transaction fail.
class FailingLog : public ISysLogWriter {
 public:
  void Write(int, bool, std::string_view) override {}
  bool OpenSets() override { return true; }
  // Only the write inside a transaction throws; OpenSets succeeds, so a delete gets past its
  // opening step before it fails.
  void WriteTran(int, bool, std::string_view) override { throw platform::dao::DaoError(3044, "disk full"); }
  void CloseSets() override {}
};

class ListOpsTest : public ListsTest {
 protected:
  // Creates the media folder if needed and a small file under the name MediaFileName gives for the
  // key, and returns the path so that a test can check whether the file survives.
  std::string Media(int table, const std::string& id) {
    const std::string folder = MediaFolder(StationConfig().strDataFolder, table);
    fs::create_directories(folder);
    const std::string path = folder + MediaFileName(table, id, 1, "jpg");
    std::ofstream(path) << "picture";
    return path;
  }
  // The first click comes without Ctrl and so replaces any earlier selection; the others hold Ctrl
  // and add to it. The loop runs afterwards so that the selection reaches the key text before a
  // command reads it.
  void Select(std::initializer_list<int> rows) {
    bool first = true;
    for (int r : rows) list->GetListCtrl()->clickItem(r, std::exchange(first, false) ? 0 : win::ModCtrl);
    loop.pumpMessages();
  }
  // Posts the command and runs the loop until it is handled. Message boxes do not block here,
  // since the fixture's responder answers them.
  void Command(int id) {
    list->post(win::WM_COMMAND, id);
    loop.pumpMessages();
  }
};

// The list shows A1, AB, B/2, C3, D4 in this order, so rows 0, 2 and 3 leave AB and D4. The three
// keys share a single event 213, while the weight log is asked to delete once for each key.
TEST_F(ListOpsTest, DeletingVehiclesLogsOneEventAndTakesTheirWeightLogAndExactlyTheirPictures) {
  AddVehicles({"A1", "AB", "B/2", "C3", "D4"});
  const std::string a1 = Media(0, "A1"), ab = Media(0, "AB"), b2 = Media(0, "B/2"), d4 = Media(0, "D4");
  CGenMaintWindow& w = Open(0);
  Select({0, 2, 3});  // A1, B/2, C3
  Command(listcmd::Delete);
  EXPECT_EQ(Events(213), std::vector<std::string>{"0 \"A1\" \"B/2\" \"C3\""});
  EXPECT_EQ(services.wtLogDeleted, (std::vector<std::string>{"0:A1", "0:B/2", "0:C3"}));
  // VEH has rows _D and _T besides the test's own; without them the count is 5 - 3 = 2.
  EXPECT_EQ(CountRows("VEH", "[ID] <> '_D' And [ID] <> '_T'"), 2);
  EXPECT_FALSE(fs::exists(a1));
  EXPECT_FALSE(fs::exists(b2));
  EXPECT_TRUE(fs::exists(ab));  // deleting A1 spares AB
  EXPECT_TRUE(fs::exists(d4));
  EXPECT_EQ(w.GetRowCount(), 2);
  EXPECT_EQ(w.GetIdText(), "");
  EXPECT_NE(Boxes().back().find("3 Vehicle(s) were deleted."), std::string::npos);
}

// The event is written in the same transaction as the delete, so its failure has to bring the
// vehicle back too. A removed file cannot be rolled back, hence files may go only after the
// commit; the picture still being there shows that order.
TEST_F(ListOpsTest, AFailedCommitKeepsTheRowsAndTheirFiles) {
  AddVehicles({"A1", "B2"});
  const std::string a1 = Media(0, "A1");
  FailingLog failing;
  StationGlobals().pSysLog = &failing;
  Open(0);
  Select({0});
  Command(listcmd::Delete);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'A1'"), 1);
  EXPECT_TRUE(fs::exists(a1));
  EXPECT_NE(Boxes().back().find("1 Errors"), std::string::npos);
}

// The key text takes several keys, each in quotes with a space after it. ZZ names no row: it adds
// to the error count but not to the event, and A1 is still deleted.
TEST_F(ListOpsTest, ATypedKeyThatIsNoRowCountsAsAnError) {
  AddVehicles({"A1"});
  CGenMaintWindow& w = Open(0);
  w.SetIdText("\"A1\" \"ZZ\" ");
  Command(listcmd::Delete);
  EXPECT_EQ(Events(213), std::vector<std::string>{"0 \"A1\""});
  EXPECT_NE(Boxes().back().find("1 Vehicle(s) were deleted.\r\n1 Errors."), std::string::npos);
}

// DESC is checked as well, to catch a clear that would reset the whole row.
TEST_F(ListOpsTest, ClearingResetsOnlyTheAccumulatorFields) {
  AddRow("VEH", {{"ID", "A1"}, {"DESC", "Blue"}, {"LDACCUM", 7.0}, {"CHGACCUM", 12.5}});
  CGenMaintWindow& w = Open(0);
  w.SetIdText("A1");
  Command(listcmd::Clear);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'A1' And [LDACCUM] = 0 And [CHGACCUM] = 0 And [DESC] = 'Blue'"), 1);
  EXPECT_NE(Boxes().back().find("1 Vehicle(s) were cleared."), std::string::npos);
}

// The fake engine answers Done to the first call and Voided to the second, so the same number 12
// succeeds once and is refused once, while 12A never reaches the engine. That makes one void and
// two errors, and each error has a box of its own before the summary.
TEST_F(ListOpsTest, VoidCountsWhatTheEngineRefusesAndSkipsKeysThatAreNoNumbers) {
  AddRow("TRAN1", {{"TRANNUM", 12.0}, {"MULTIPLE", 0}, {"VEHID", "T1"}});
  CGenMaintWindow& w = Open(listkind::Void);
  services.voidResults = {IListServices::TranResult::Done, IListServices::TranResult::Voided};
  w.SetIdText("\"12\" \"12A\" \"12\" ");
  Command(listcmd::Void);
  EXPECT_EQ(services.voided, (std::vector<double>{12, 12}));
  const auto boxes = Boxes();
  // The last three boxes are read by their distance from the end, so the test must stop here if
  // there are too few; a smaller vector would be indexed before its start.
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_NE(boxes[boxes.size() - 3].find("Transaction [12A] is not numeric."), std::string::npos);
  EXPECT_NE(boxes[boxes.size() - 2].find("Transaction [12] is already voided."), std::string::npos);
  EXPECT_NE(boxes.back().find("1 transactions were voided.\r\n2 Errors."), std::string::npos);
}

// Text with an equals sign is taken as a condition on a field and not as a key: VEHID=ABC finds
// transactions 5 and 7 and passes over 6. A field the table lacks reprints nothing, and the box
// names it.
TEST_F(ListOpsTest, AReprintQueryReprintsEveryMatchingTransaction) {
  AddRow("TRAN1", {{"TRANNUM", 5.0}, {"MULTIPLE", 0}, {"VEHID", "ABC"}});
  AddRow("TRAN1", {{"TRANNUM", 6.0}, {"MULTIPLE", 0}, {"VEHID", "XYZ"}});
  AddRow("TRAN1", {{"TRANNUM", 7.0}, {"MULTIPLE", 0}, {"VEHID", "ABC"}});
  CGenMaintWindow& w = Open(listkind::Reprint);
  w.SetIdText("VEHID=ABC");
  Command(listcmd::Reprint);
  EXPECT_EQ(services.reprinted, (std::vector<double>{5, 7}));
  // The fake starts with -1, so 0 can only come from a call.
  EXPECT_EQ(services.reprintTable, 0);
  EXPECT_NE(Boxes().back().find("2 tickets were reprinted."), std::string::npos);
  services.reprinted.clear();
  w.SetIdText("NOSUCH=1");
  Command(listcmd::Reprint);
  EXPECT_TRUE(services.reprinted.empty());
  EXPECT_NE(Boxes().back().find("Field [NOSUCH]"), std::string::npos);
}

// The test's library writes its calls to the file named by the variable, which is therefore set
// before the first Print. The keys A1 and B2 become one selection joined by "or"; B2 is no row of
// the table but goes in all the same, because the selection is made from the typed text.
TEST_F(ListOpsTest, TheIdTableReportSelectsTheKeysWithTheirQuotesDoubled) {
  const std::string log = dir + "/rpt.log";
  setenv("HALVIK_TESTRPT_LOG", log.c_str(), 1);
  lists::SetRptDllFolder(LISTS_TESTRPT_DIR);
  AddVehicles({"A1"});
  CGenMaintWindow& w = Open(0);
  w.SetIdText("\"A1\" \"B2\" ");
  Command(listcmd::Print);
  // One key alone goes unquoted, and may hold a double quote.
  w.SetIdText("B\"2");
  Command(listcmd::Print);
  // The folder and the variable hold for the whole process and would otherwise reach later tests.
  lists::SetRptDllFolder({});
  unsetenv("HALVIK_TESTRPT_LOG");
  std::ifstream in(log);
  std::vector<std::string> calls;
  // Only Init, Output and DeInit lines are compared, so the test does not depend on what else the
  // library logs.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Output|", 0) == 0 || line.rfind("Init", 0) == 0 || line.rfind("DeInit", 0) == 0) calls.push_back(line);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "Init", "Output|_T0LST.RPT|Halvik Id Table Report|0|{VEH.ID} = \"A1\" or {VEH.ID} = \"B2\"", "DeInit",
                       "Init", "Output|_T0LST.RPT|Halvik Id Table Report|0|{VEH.ID} = \"B\"\"2\"", "DeInit"}));
}

// The temporary folder holds no report library, so loading fails and the message names the file
// that was looked for.
TEST_F(ListOpsTest, WithoutAReportLibraryItsLoadMessageShows) {
  lists::SetRptDllFolder(dir);
  AddVehicles({"A1"});
  CGenMaintWindow& w = Open(0);
  w.SetIdText("A1");
  Command(listcmd::Print);
  lists::SetRptDllFolder({});
  EXPECT_NE(Boxes().back().find("Unable to load the report library [HXRpt9.dll]"), std::string::npos);
}

// O1 already has the material and O2 does not, so the first run adds one row and the second none:
// the count is 2 after both. The new row of O2 takes its description and rates from the material,
// while the row of O1 keeps its own text.
TEST_F(ListOpsTest, AddingAMaterialToAllOrdersAddsOnlyTheMissingPairs) {
  AddRow("MAT", {{"ID", "M1"}, {"DESC", "Gravel"}, {"RATEWT", 4.5}, {"RATEWTT", 0}, {"RATEUNT", 2.0}});
  AddRow("ORD", {{"ID", "O1"}});
  AddRow("ORD", {{"ID", "O2"}});
  AddRow("ORDMTL", {{"ORDID", "O1"}, {"MTLID", "M1"}, {"DESC", "kept"}});
  CGenMaintWindow& w = Open(1);
  for (int run = 0; run < 2; ++run) {
    w.SetIdText("M1");
    Command(listcmd::AddToAllOrders);
    EXPECT_EQ(CountRows("ORDMTL", "[MTLID] = 'M1'"), 2);
  }
  EXPECT_EQ(CountRows("ORDMTL", "[ORDID] = 'O2' And [DESC] = 'Gravel' And [RATEWT] = 4.5 And [RATEUNT] = 2"), 1);
  EXPECT_EQ(CountRows("ORDMTL", "[ORDID] = 'O1' And [DESC] = 'kept'"), 1);
}

// Modes 1 and 2 both end by posting EndAutoDelete to the owner, but only mode 1 reports the empty
// list in a box. Boxes and commands are cleared in between so that the second half sees just its
// own.
TEST_F(ListOpsTest, TheUnattendedDeleteOfAnEmptyListTellsItOnlyWhenNotSilent) {
  Open(listkind::InProcess, {}, 1);
  EXPECT_EQ(owner.commands.back(), listcmd::EndAutoDelete);
  EXPECT_NE(Boxes().back().find("No Vehicle(s) were left in-process."), std::string::npos);
  loop.headless()->clearAsked();
  owner.commands.clear();
  Open(listkind::InProcess, {}, 2);
  EXPECT_EQ(owner.commands.back(), listcmd::EndAutoDelete);
  EXPECT_TRUE(Boxes().empty());
}

// No command is sent here: opening the list in mode 2 is enough to delete its rows. The event
// lists the vehicle keys, not the transaction numbers 1 and 2.
TEST_F(ListOpsTest, TheUnattendedDeleteEmptiesTheInProcessList) {
  AddRow("INP", {{"TRANNUM", 1.0}, {"MULTIPLE", 0}, {"VEHID", "V1"}});
  AddRow("INP", {{"TRANNUM", 2.0}, {"MULTIPLE", 0}, {"VEHID", "V2"}});
  Open(listkind::InProcess, {}, 2);
  EXPECT_EQ(CountRows("INP"), 0);
  EXPECT_EQ(Events(213), std::vector<std::string>{"40 \"V1\" \"V2\""});
  EXPECT_EQ(owner.commands.back(), listcmd::EndAutoDelete);
  EXPECT_TRUE(Boxes().empty());
}

// The times of the first two entries differ by 0.1 second, written as 0.1 / 86400 because these
// dates count in days. Both rows show the same text, so the shown cells cannot tell which one to
// delete. The third entry has the same ID but table 4, so the vehicle's log lists two rows. After
// the delete the tare average of A1 is asked for again.
TEST_F(ListOpsTest, AWeightLogEntryIsDeletedByItsIdentity) {
  AddVehicles({"A1"});
  // Two entries in the same second: only the one selected goes.
  const double t = platform::dao::oleDate(2026, 12, 19, 8, 0, 0);
  AddRow("WTLOG", {{"TBL", 0}, {"ID", "A1"}, {"TIME", platform::dao::Value(t)}, {"TRANNUM", 1.0}});
  AddRow("WTLOG", {{"TBL", 0}, {"ID", "A1"}, {"TIME", platform::dao::Value(t + 0.1 / 86400)}, {"TRANNUM", 2.0}});
  AddRow("WTLOG", {{"TBL", 4}, {"ID", "A1"}, {"TIME", platform::dao::Value(t)}, {"TRANNUM", 3.0}});
  CGenMaintWindow& w = Open(listkind::WeightLog, "A1");
  EXPECT_EQ(w.GetTitle(), "Weight Log of A1");
  ASSERT_EQ(w.GetRowCount(), 2);
  EXPECT_EQ(CellText(0, 0), CellText(1, 0));
  Select({1});
  Command(listcmd::Delete);
  EXPECT_EQ(CountRows("WTLOG", "[TRANNUM] = 2"), 0);
  EXPECT_EQ(CountRows("WTLOG"), 2);
  EXPECT_EQ(services.averaged, std::vector<std::string>{"A1"});
}

}  // namespace

namespace {

using namespace liststest;

// Two devices share the number 3, so the key joins number and workstation as 3~2. Edit has to open
// the DEMAND record, and Delete has to leave the device of workstation 1 alone.
TEST_F(ListOpsTest, ADeviceGoesByItsNumberAndWorkstation) {
  AddRow("DEV", {{"ID", 3}, {"WKSTN", 1}, {"PROF", "CONT"}});
  AddRow("DEV", {{"ID", 3}, {"WKSTN", 2}, {"PROF", "DEMAND"}});
  CGenMaintWindow& w = Open(65);
  // DEV may hold other rows than these two, so the test compares with the count taken before and
  // finds its row by its cells.
  const int before = CountRows("DEV");
  int row = -1;
  for (int r = 0; r < w.GetRowCount(); ++r)
    if (CellText(r, 0) == "3" && CellText(r, 1) == "2") row = r;
  ASSERT_GE(row, 0);
  Select({row});
  EXPECT_EQ(w.GetIdText(), "3~2");
  w.post(win::WM_COMMAND, listcmd::Edit);
  loop.pumpMessages();
  ASSERT_NE(w.GetEditWnd(), nullptr);
  EXPECT_EQ(w.GetEditWnd()->GetRecord()->GetStr("PROF"), "DEMAND");
  w.GetEditWnd()->send(win::WM_COMMAND, ID_VIEW_CANCEL);
  loop.pumpMessages();
  Select({row});
  Command(listcmd::Delete);
  EXPECT_EQ(CountRows("DEV"), before - 1);
  EXPECT_EQ(CountRows("DEV", "[ID] = 3 And [WKSTN] = 1"), 1);
}

}  // namespace
