// The weighing core's services to the maintenance lists, over a station
// database built from data/: voids, reprints and transaction edits through
// the engine, the weight log, and the scale's weight from a simulated
// indicator in the header.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/core/MainWindow.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/ListServices.h"
#include "common/lists/MaintEditWindow.h"
#include "common/ui/QetWnd.h"
#include "platform/win/Backend.h"
#include "platform/dao/Error.h"
#include "weighing/ui/TranListServices.h"
#include "weighing/ui/tests/TranWindowFixture.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Result = IListServices::TranResult;
namespace dao = platform::dao;
namespace win = platform::win;

class ListServicesTest : public tranwndtest::TranWindowTest {
 protected:
  void SetUp() override {
    TranWindowTest::SetUp();
    InstallListServices([this] { return header.get(); }, [this] { return listPtr.get(); });
  }
  void TearDown() override {
    hook->underLock = nullptr;
    InstallListServices();
    SetListServices(nullptr);
    TranWindowTest::TearDown();
  }
  // A one-pass transaction of V1 at `gross` lb (net gross - 10 000), its number.
  double Stored(double gross = 30000) {
    const CTranResult r = OnePass("V1", gross);
    EXPECT_TRUE(r.Stored());
    return r.number;
  }
  double Veh(const char* column) { return Column("VEH", "[ID] = 'V1'", column).asDouble(); }
  double Accum(const char* column) { return Column("ACCUM", "", column).asDouble(); }
  int Files() { return TicketFiles(); }
  // A database error the next time a row is written to the system log
  // inside a transaction.
  void FailLogRow() {
    hook->underLock = [] { throw dao::DaoError(3197, "The record was changed by another user."); };
  }
};

TEST_F(ListServicesTest, VoidMarksTakesOutWritesAndPrintsTheCreditMemo) {
  const std::string ascii = dir + "/void.txt";
  Settings({{"AUTO1", ascii}, {"PRTVOID", true}, {"LOG", true}, {"LOGPRT", "Tickets"}});
  db.deleteRows("ASCV", "");
  AddRow("ASCV", {{"ID", 1}, {"EXP", "\"VOID \""}, {"LN", 5}, {"DP", 0}, {"FLG", 0}, {"STY", 0}, {"COND", ""}});
  AddRow("ASCV", {{"ID", 2}, {"EXP", "TRAN1.VEHID"}, {"LN", 2}, {"DP", 0}, {"FLG", 0}, {"STY", 0}, {"COND", ""}});
  const double n = Stored();
  ASSERT_EQ(Veh("LDACCUM"), 1);
  ASSERT_EQ(Accum("LDACC1A"), 1);
  const int files = Files();

  EXPECT_EQ(ListServices().VoidTran(n, -1), Result::Done);
  EXPECT_TRUE(Column("TRAN1", "", "VOID").asBool());
  EXPECT_EQ(Veh("LDACCUM"), 0);
  EXPECT_NEAR(Veh("NETACCUM"), 0, 1e-9);
  for (const char* f : {"LDACC1A", "WTACC1A", "LDACC4A"}) EXPECT_NEAR(Accum(f), 0, 1e-9) << f;
  EXPECT_EQ(Count("SYSLOG", ("[EVENT] = 214 And [DESC] = '0 " + TranNumberText(n) + "'").c_str()), 1);
  EXPECT_EQ(ReadText(ascii), "VOID V1\r\n");
  EXPECT_TRUE(Shows(1064));
  EXPECT_EQ(Files(), files + 1);  // the credit memo on the log ticket's printer

  // Again: already void; an unknown number: not found. Neither changes anything.
  const std::string before = DumpAll();
  EXPECT_EQ(ListServices().VoidTran(n, -1), Result::Voided);
  EXPECT_EQ(ListServices().VoidTran(n + 40, -1), Result::NotFound);
  EXPECT_EQ(DumpAll(), before);
  EXPECT_EQ(Count("SYSLOG", "[EVENT] = 214"), 1);
}

TEST_F(ListServicesTest, VoidWithoutCreditMemoOrAsciiAndItsDatabaseError) {
  // No AUTO1: even a transaction layout of AUTO0 writes nothing on a void.
  const std::string ascii = dir + "/tran.txt";
  Settings({{"AUTO0", ascii}});
  const double n = Stored();
  std::remove(ascii.c_str());
  const int files = Files();
  args.shown.clear();

  // A database error on the way rolls the whole void back.
  const std::string before = DumpAll();
  FailLogRow();
  EXPECT_EQ(ListServices().VoidTran(n, -1), Result::Failed);
  EXPECT_EQ(DumpAll(), before);
  EXPECT_TRUE(Shows(0));  // the database error was said

  hook->underLock = nullptr;
  args.shown.clear();
  EXPECT_EQ(ListServices().VoidTran(n, -1), Result::Done);
  EXPECT_FALSE(Shows(1064));
  EXPECT_EQ(Files(), files);
  EXPECT_FALSE(std::filesystem::exists(ascii));
}

TEST_F(ListServicesTest, ReprintPrintsRaisesTheCountAndStampsTheOperator) {
  Station();
  header->SetOperator("JD", "John Doe");
  const double n = Stored();
  const int files = Files();
  ASSERT_EQ(Column("TRAN1", "", "REPRT").asInt(), 0);

  struct Case {
    int table;
    double number;
    Result result;
  } cases[] = {
      {0, n, Result::Done},
      {4, n, Result::Done},  // all tables
      {0, n + 40, Result::NotFound},
      {1, n, Result::NotFound},  // not in TRAN2
  };
  int printed = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(ListServices().ReprintTran(c.table, c.number), c.result) << c.table << " " << c.number;
    printed += c.result == Result::Done;
    EXPECT_EQ(Files(), files + printed) << c.table;
  }
  EXPECT_EQ(Column("TRAN1", "", "REPRT").asInt(), 2);
  EXPECT_EQ(mem->GetStr("OPER"), "JD");
  EXPECT_EQ(mem->GetStr("OPNAME"), "John Doe");
  EXPECT_FALSE(mem->GetBool("REPRINT"));  // the stamp goes back after the run

  // A void transaction is refused and prints nothing.
  SetColumn("TRAN1", "", "VOID", true);
  EXPECT_EQ(ListServices().ReprintTran(0, n), Result::Voided);
  EXPECT_EQ(Files(), files + printed);
  EXPECT_EQ(Column("TRAN1", "", "REPRT").asInt(), 2);

  // With the ticket switched off nothing prints, and that is no success.
  SetColumn("TRAN1", "", "VOID", false);
  Settings({{"TKT", false}});
  EXPECT_EQ(ListServices().ReprintTran(0, n), Result::Failed);
  EXPECT_EQ(Files(), files + printed);

  // Several rows under one number: refused only when every row is void.
  Settings({{"MREC", 1}, {"TKT", true}});
  for (int m = 0; m < 2; ++m) AddRow("TRAN1", {{"TRANNUM", 50.0}, {"MULTIPLE", m}, {"VEHID", "V1"}, {"VOID", true}});
  EXPECT_EQ(ListServices().ReprintTran(0, 50), Result::Voided);
  EXPECT_EQ(Files(), files + printed);
  SetColumn("TRAN1", "[TRANNUM] = 50 And [MULTIPLE] = 1", "VOID", false);
  EXPECT_EQ(ListServices().ReprintTran(0, 50), Result::Done);
  EXPECT_EQ(Files(), files + printed + 1);
}

TEST_F(ListServicesTest, EditedTransactionMovesItsAccumulators) {
  Settings({});
  const double n = Stored(30000);  // 20 000 lb net
  const double net = Veh("NETACCUM");
  ASSERT_GT(net, 0);
  auto load = [&](CTblData& rec) {
    rec.Init(30);
    ASSERT_TRUE(rec.Load("[TRANNUM] = " + TranNumberText(n)));
  };
  const std::string text = "30 \"" + TranNumberText(n) + "\"";

  // A lighter net: the accumulators follow, EDITED is set, event 217 logged.
  CTblData rec(&db, "TRAN1");
  load(rec);
  rec.SetWtNew("NETWT", CWtValue(10000, WTU_POUND));
  ASSERT_TRUE(ListServices().SaveTranEdit(rec, 30, n, -1, text));
  EXPECT_NEAR(Veh("NETACCUM"), net / 2, 1e-9);
  EXPECT_EQ(Veh("LDACCUM"), 1);
  EXPECT_TRUE(Column("TRAN1", "", "EDITED").asBool());
  EXPECT_EQ(Count("SYSLOG", ("[EVENT] = 217 And [DESC] Like '" + text + "*'").c_str()), 1);

  // Voiding by the edit takes it out; editing it while void leaves them.
  CTblData voided(&db, "TRAN1");
  load(voided);
  voided.SetBoolNew("VOID", true);
  ASSERT_TRUE(ListServices().SaveTranEdit(voided, 30, n, -1, text));
  EXPECT_NEAR(Veh("NETACCUM"), 0, 1e-9);
  EXPECT_EQ(Veh("LDACCUM"), 0);
  CTblData again(&db, "TRAN1");
  load(again);
  again.SetWtNew("NETWT", CWtValue(30000, WTU_POUND));
  ASSERT_TRUE(ListServices().SaveTranEdit(again, 30, n, -1, text));
  EXPECT_NEAR(Veh("NETACCUM"), 0, 1e-9);

  // A database error leaves the row and the accumulators as they were, and
  // the record with its unsaved value.
  CTblData failing(&db, "TRAN1");
  load(failing);
  failing.SetBoolNew("VOID", false);
  const std::string before = DumpAll();
  FailLogRow();
  EXPECT_FALSE(ListServices().SaveTranEdit(failing, 30, n, -1, text));
  EXPECT_EQ(DumpAll(), before);
  EXPECT_FALSE(failing.GetBoolCur("VOID"));
  EXPECT_TRUE(failing.GetBool("VOID"));

  // A row that is not there saves nothing.
  hook->underLock = nullptr;
  EXPECT_FALSE(ListServices().SaveTranEdit(failing, 30, n + 40, -1, text));
  EXPECT_EQ(DumpAll(), before);
}

TEST_F(ListServicesTest, WeightLogEntriesAndAverages) {
  Settings({});
  AddRow("VEH", {{"ID", "V2"}});
  AddRow("WTLOG", {{"TBL", 0}, {"ID", "V2"}, {"TIME", 1.0}, {"STAT", 0}});
  const CDateTime when = CDateTime::GetCurrentTime();
  for (double t : {12000.0, 14000.0}) ASSERT_TRUE(ListServices().LogTare("V1", CWtValue(t, WTU_POUND), when));
  EXPECT_EQ(Count("WTLOG", "[ID] = 'V1' And [STAT] = 5 And [GROSS] = 0"), 2);

  ASSERT_TRUE(ListServices().CalcTareAvg("V1"));
  EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "TARECNT").asInt(), 2);
  CTblData veh(&db, "VEH");
  veh.Init(0);
  ASSERT_TRUE(veh.Load("[ID] = 'V1'"));
  EXPECT_NEAR(veh.GetWt("AVGTARE").GetAs(WTU_POUND), 13000, 1);

  ASSERT_TRUE(ListServices().DeleteWtLog(0, "V1"));
  EXPECT_EQ(Count("WTLOG", "[ID] = 'V1'"), 0);
  EXPECT_EQ(Count("WTLOG", "[ID] = 'V2'"), 1);  // another vehicle's entries stay
}

TEST_F(ListServicesTest, ScaleWeightOfTheSelectedHeaderDisplay) {
  CWtValue w;
  std::uint8_t status = 0, mode = 0;
  EXPECT_FALSE(ListServices().GetScaleWeight(w, status, mode));  // no header yet

  Station();
  Weigh(12340);
  ASSERT_TRUE(ListServices().GetScaleWeight(w, status, mode));
  EXPECT_EQ(w.GetAs(WTU_POUND), 12340);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mode, 0);
  Weigh(5000, true);
  ASSERT_TRUE(ListServices().GetScaleWeight(w, status, mode));
  EXPECT_NE(status & hdr::kMotion, 0);
}

// The maintenance window itself over these services: a transaction edited
// in its edit window, then voided from the void list.
TEST_F(ListServicesTest, TheListsEditAndVoidThroughTheEngine) {
  Settings({});
  const double n = Stored(30000);
  const double net = Veh("NETACCUM");
  const std::string key = TranNumberText(n);
  CTblData profile(&db, "OPPROF");
  profile.Init(60);
  for (const auto& f : profile)
    if (f->GetType() == 5) profile.SetBool(f->GetName(), true);
  StationGlobals().pProfile = &profile;
  loop.headless()->setResponder([](win::ModalRequest&) -> std::optional<int> { return msgbox::IdYes; });
  ASSERT_TRUE(main.create("Halvik", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
  SetStationMainWindow(&main);
  CQetWnd view;
  ASSERT_TRUE(view.CreateView(&main, main.clientRect()));
  auto open = [&](int kind) {
    auto list = std::make_unique<CGenMaintWindow>(view.clientRect(), kind, &view, nullptr, std::string(), 0);
    loop.pumpMessages();
    list->SetIdText(key);
    return list;
  };

  auto edits = open(listkind::TranEdit);
  edits->post(win::WM_COMMAND, listcmd::Edit);
  loop.pumpMessages();
  CMaintEditWindow* edit = edits->GetEditWnd();
  ASSERT_NE(edit, nullptr);
  edit->GetForm()->SetWt("NETWT", CWtValue(10000, WTU_POUND));
  edit->post(win::WM_COMMAND, ID_VIEW_OK);
  loop.pumpMessages();
  EXPECT_EQ(edits->GetEditWnd(), nullptr);  // saved and closed
  EXPECT_NEAR(Veh("NETACCUM"), net / 2, 1e-9);
  EXPECT_TRUE(Column("TRAN1", "", "EDITED").asBool());
  edits.reset();

  auto voids = open(listkind::Void);
  voids->post(win::WM_COMMAND, listcmd::Void);
  loop.pumpMessages();
  EXPECT_TRUE(Column("TRAN1", "", "VOID").asBool());
  EXPECT_NEAR(Veh("NETACCUM"), 0, 1e-9);
  EXPECT_EQ(Count("SYSLOG", ("[EVENT] = 214 And [DESC] = '0 " + key + "'").c_str()), 1);
  voids.reset();
  view.destroy();
  SetStationMainWindow(nullptr);
  StationGlobals().pProfile = nullptr;
}

}  // namespace
