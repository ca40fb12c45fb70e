/*
 * Prepares what a CGenMaintWindow reaches through global accessors and takes it down again, so
 * that each test starts from the same state. SetUp opens the database first, since texts,
 * settings, log and profile work on it, then publishes them and creates the windows. A test adds
 * rows, calls Open, posts commands to the list and lets the loop run. Afterwards it checks the
 * tables, the boxes, the logged events and what FakeServices and OwnerView recorded.
 */
#pragma once
// A copy of the default station database with its settings, texts, system
// log and a profile granting every right; a headless loop on a manual clock
// answering message boxes from a queue (Yes when it runs dry); a main window
// and a view that owns the lists and records the commands they post; and
// services of the weighing core that record what they are asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/text/tests/StrictTexts.h"
#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/ListServices.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/QetWnd.h"
#include "platform/dao/Database.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"

namespace liststest {

namespace win = platform::win;

// A view that keeps the commands posted to it.
class OwnerView : public CQetWnd {
 public:
  OwnerView() { win::MessageMap<OwnerView>(this).on(win::WM_COMMAND, &OwnerView::OnCmd); }
  std::vector<int> commands;

 private:
  // The low word of wParam holds the command number. The message is passed on afterwards, so
  // recording it does not replace the view's own handling.
  win::LResult OnCmd(win::Message& m) {
    commands.push_back(static_cast<int>(win::loWord(m.wParam)));
    return chain(m);
  }
};

class FakeServices : public IListServices {
 public:
  // Notes table and key as one text, "0:A1" for vehicle A1, and reports success; the WTLOG rows
  // themselves stay in the database.
  bool DeleteWtLog(int table, const std::string& id) override {
    wtLogDeleted.push_back(std::to_string(table) + ":" + id);
    return true;
  }
  bool CalcTareAvg(const std::string& id) override {
    averaged.push_back(id);
    return true;
  }
  // The tare is noted in pounds whether or not the call succeeds; a test clears logTareWorks to
  // make it fail.
  bool LogTare(const std::string& id, const CWtValue& tare, const CDateTime&) override {
    taresLogged.push_back(id + "=" + std::to_string(tare.GetAs(WTU_POUND)));
    return logTareWorks;
  }
  // Results are taken from voidResults in order, and once it is empty each call answers Done, so a
  // test queues only the results it cares about.
  TranResult VoidTran(double number, int) override {
    voided.push_back(number);
    return voidResults.empty() ? TranResult::Done : TakeFront(voidResults);
  }
  // Keeps each number but only the table of the last call.
  TranResult ReprintTran(int table, double number) override {
    reprinted.push_back(number);
    reprintTable = table;
    return TranResult::Done;
  }
  bool SaveTranEdit(CTblData&, int table, double number, int multiple, const std::string& text) override {
    tranSaves.push_back(std::to_string(table) + " " + std::to_string(number) + " " + std::to_string(multiple) + " " + text);
    return true;
  }
  bool GetScaleWeight(CWtValue& weight, std::uint8_t& status, std::uint8_t& mode) override {
    weight = scaleWeight;
    status = scaleStatus;
    mode = scaleMode;
    ++weightReads;
    return true;
  }
  void PlaySound(const std::string& file, int count) override { sounds.push_back(file + "*" + std::to_string(count)); }

  // Needs a list with at least one entry, since front() of an empty vector is undefined; VoidTran
  // checks that first.
  static TranResult TakeFront(std::vector<TranResult>& v) {
    TranResult r = v.front();
    v.erase(v.begin());
    return r;
  }
  std::vector<std::string> wtLogDeleted, averaged, taresLogged, tranSaves, sounds;
  std::vector<double> voided, reprinted;
  std::vector<TranResult> voidResults;
  int reprintTable = -1;
  bool logTareWorks = true;
  CWtValue scaleWeight{12340, WTU_POUND};
  std::uint8_t scaleStatus = 0, scaleMode = 0;
  int weightReads = 0;
};

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stationtest::OpenTempStationDb(dir, db, "lists");
    StationConfig().strDataFolder = dir + "/";
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    lang.Load(&db);
    InstallLangStrings(&lang);
    stationtest::FailOnMissedTexts();
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    sysLog = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = sysLog.get();
    profile = std::make_unique<CTblData>(&db, "OPPROF");
    profile->Init(60);
    // Type 5 is the yes/no field type; setting each such field keeps a missing right from stopping
    // a command under test.
    for (const auto& f : *profile)
      if (f->GetType() == 5) profile->SetBool(f->GetName(), true);
    StationGlobals().pProfile = profile.get();
    SetListServices(&services);
    // Answers are used up in the order the boxes appear, so a test that wants to refuse the second
    // box has to queue an answer for the first one too.
    loop.headless()->setResponder([this](win::ModalRequest&) -> std::optional<int> {
      if (answers.empty()) return msgbox::IdYes;
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    ASSERT_TRUE(main.create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
    SetStationMainWindow(&main);
    ASSERT_TRUE(owner.CreateView(&main, main.clientRect()));
  }
  // The list goes before its owner and the owner before the main window; the loop then handles
  // what is still posted while the globals stand. Log and profile were given a pointer to db, so
  // they are released before the database is closed.
  void TearDown() override {
    list.reset();
    owner.destroy();
    main.destroy();
    loop.pumpMessages();
    SetStationMainWindow(nullptr);
    SetListServices(nullptr);
    InstallLangStrings(nullptr);
    stationtest::StopFailingOnMissedTexts();
    sysLog.reset();
    profile.reset();
    SysSettings() = CSysSettings();
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
  }

  // Rows added straight into a table: column names and values in pairs.
  void AddRow(const char* table, const std::vector<std::pair<const char*, platform::dao::Value>>& values) {
    auto rs = db.openRecordset(table);
    rs->addNew();
    for (const auto& [name, value] : values) rs->setValue(name, value);
    rs->update();
  }
  // An empty filter counts the whole table, including rows that came with the default database.
  int CountRows(const std::string& table, const std::string& filter = {}) {
    platform::dao::RecordsetOptions o;
    o.filter = filter;
    auto rs = db.openRecordset(table, platform::dao::RecordsetType::Dynaset, o);
    return static_cast<int>(rs->recordCount());
  }
  void AddVehicles(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) AddRow("VEH", {{"ID", id}, {"DESC", "Truck " + id}});
  }
  // The new window is built before the assignment destroys the old one, and the reference returned
  // is valid only until the next Open or a reset of list. Running the loop finishes the work
  // posted while opening, such as an unattended delete.
  CGenMaintWindow& Open(int kind, std::string initial = {}, std::uint8_t autoMode = 0) {
    list = std::make_unique<CGenMaintWindow>(owner.clientRect(), kind, &owner, nullptr, std::move(initial), autoMode);
    loop.pumpMessages();
    return *list;
  }
  std::vector<std::string> Boxes() { return loop.headless()->messageBoxTexts(); }
  std::string CellText(int row, int column) { return list->GetListCtrl()->itemText(row, column); }
  // Gives the texts of the log rows with this event number, in the order the database returns
  // them, and an empty vector when there are none.
  std::vector<std::string> Events(int event) {
    std::vector<std::string> out;
    platform::dao::RecordsetOptions o;
    o.filter = "[EVENT] = " + std::to_string(event);
    auto rs = db.openRecordset("SYSLOG", platform::dao::RecordsetType::Dynaset, o);
    for (; !rs->isEOF(); rs->moveNext()) out.push_back(rs->value("DESC").asText());
    return out;
  }

  // Members are destroyed in reverse order of declaration: the list before its owner, the main
  // window and the loop, and log and profile before db. A new member belongs after those it points
  // to.
  std::string dir;
  platform::dao::Database db;
  CLangStrings lang;
  CLangMessageHost host;
  std::unique_ptr<CSysLog> sysLog;
  std::unique_ptr<CTblData> profile;
  FakeServices services;
  std::vector<int> answers;
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::Window main;
  OwnerView owner;
  std::unique_ptr<CGenMaintWindow> list;
};

}  // namespace liststest
