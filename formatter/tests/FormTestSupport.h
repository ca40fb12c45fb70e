#pragma once
// A formatter of its own for each test: a copy of the default database in
// a fresh station folder, the configuration pointing at it, the language
// texts and message host installed, a loop on a manual clock with the
// headless backend, and a script that answers every dialog and message box
// in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "formatter/FormFrame.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "station/tests/StationTestSupport.h"

namespace formtest {

namespace win = platform::win;
namespace dao = platform::dao;

// One answer of the script: the caption (dialog title or message box
// caption) or text it expects, and what it does.
struct Step {
  std::string expect;
  std::function<std::optional<int>(win::ModalRequest&)> act;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<stationtest::StationFolder>("form", "tests", 1);
    // Local sockets need a short path: the runtime folder goes to /tmp.
    char runtime[] = "/tmp/halvik-form-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    runtimeDir = runtime;
    setenv("HALVIK_RUNTIME_DIR", runtime, 1);
    loop = std::make_unique<win::Loop>(std::make_unique<win::ManualClock>(), std::move(backend));
    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    stationtest::StationFolder::WriteDefaultConfig();
    CStationConfig& c = StationConfig();
    c.strDbFile = "QETDATA.MDB";
    c.strDbPath = folder->dbPath.string();
    c.strConnect = ";PWD=" + DefaultDbPassword();
    c.strDataFolder = folder->dataFolder.string() + "/";
    c.strAutoLoginOperator.clear();
    StationGlobals().byWorkstation = 1;
    StationServices().SetMailslotName("M:halvik");  // the default slots
    StationServices().SetStationName("Halvik");
    SetCurrentLanguage(0);
    InstallLangStrings(&texts);
    StationGlobals().pMsgHost = &host;
    if (loop->headless())
      loop->headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> { return Answer(r); });
  }
  void TearDown() override {
    frame.reset();
    InstallLangStrings(nullptr);
    StationGlobals().pMsgHost = nullptr;
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left, next [" << steps.front().expect << "]";
    loop.reset();
    folder.reset();
    std::error_code ec;
    std::filesystem::remove_all(runtimeDir, ec);
  }

  std::optional<int> Answer(win::ModalRequest& r) {
    const std::string seen = r.kind == win::ModalRequest::Kind::MessageBox ? r.text : r.caption;
    asked.push_back(seen);
    if (steps.empty() || (seen.find(steps.front().expect) == std::string::npos && r.caption != steps.front().expect)) {
      ADD_FAILURE() << "unexpected question [" << r.caption << "] " << r.text;
      return r.kind == win::ModalRequest::Kind::Dialog ? std::optional<int>(win::IDCANCEL) : win::IDCANCEL;
    }
    auto act = std::move(steps.front().act);
    steps.pop_front();
    return act(r);
  }

  // ---- script helpers
  void Dialog(const std::string& title, std::function<void(win::Dialog&)> f) {
    steps.push_back({title, [f](win::ModalRequest& r) -> std::optional<int> {
                       f(*r.dialog);
                       return std::nullopt;
                     }});
  }
  void Box(const std::string& text, int answer = win::IDOK) {
    steps.push_back({text, [answer](win::ModalRequest&) -> std::optional<int> { return answer; }});
  }
  void File(const std::string& path) {
    steps.push_back({"", [path](win::ModalRequest& r) -> std::optional<int> {
                       r.path = path;
                       return win::IDOK;
                     }});
  }
  static void Click(win::Dialog& d, int id) { dynamic_cast<win::Button&>(*d.item(id)).click(); }

  // ---- the station
  void Open(const std::string& db = {}) {
    if (!db.empty()) StationConfig().strDbPath = db;
    frame = std::make_unique<CFormFrame>();
    ASSERT_TRUE(frame->CreateFrame(win::SW_SHOWNORMAL));
    loop->waitPumping(0);
  }
  // An operator of a profile of its own with or without the format right.
  void AddOperator(const std::string& id, bool format) {
    folder->AddOperator(id, true);
    Set("SELECT * FROM [OPPROF] WHERE [ID] = 'P" + SqlQuote(id) + "'", "TKTFMT", dao::Value(format ? -1 : 0));
  }
  // A transaction row in TRAN1 (record 0) with its vehicle and gross weight.
  void AddTran(double number, const std::string& vehicle, double gross, bool voided = false) {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    {
      auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Dynaset);
      rs->addNew();
      rs->setValue("TRANNUM", number);
      rs->setValue("MULTIPLE", 0);
      rs->setValue("VEHID", vehicle);
      rs->setValue("GROSSWT", gross);
      rs->setValue("GROSSWTT", 1);
      rs->setValue("VOID", dao::Value(voided ? -1 : 0));
      rs->setValue("REPRT", 0);
      rs->update();
    }
    db.close();
  }
  // The frame, with an operator of the format right logged in.
  void StartAsSupervisor() {
    AddOperator("BOSS", true);
    Open();
    LogIn("BOSS");
  }
  void LogIn(const std::string& id) {
    ASSERT_TRUE(frame->LogIn(id));
    loop->waitPumping(0);
  }
  // Sets one column of every row `where` selects ("SELECT * FROM [T] WHERE ...").
  void Set(const std::string& select, const char* column, const dao::Value& value) {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    {
      auto rs = db.openRecordset(select, dao::RecordsetType::Dynaset);
      for (; !rs->isEOF(); rs->moveNext()) {
        rs->edit();
        rs->setValue(column, value);
        rs->update();
      }
    }
    db.close();
  }
  // Deletes the rows of a table (a layout the default database fills) that
  // match the Jet condition, every row by default.
  void Empty(const std::string& table, const std::string& condition = {}) {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    db.deleteRows(table, condition);
    db.close();
  }
  std::vector<std::string> Column(const std::string& sql) { return folder->Column(sql); }
  bool Enabled(int command) {
    frame->MainMenu().updateItems(*frame);
    const win::Menu::Item* item = frame->MainMenu().find(command);
    return item && !item->grayed;
  }
  bool Checked(int command) {
    frame->MainMenu().updateItems(*frame);
    const win::Menu::Item* item = frame->MainMenu().find(command);
    return item && item->checked;
  }

  std::unique_ptr<win::Backend> backend;  // null: headless
  std::unique_ptr<stationtest::StationFolder> folder;
  std::unique_ptr<win::Loop> loop;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<CFormFrame> frame;
  std::deque<Step> steps;
  std::vector<std::string> asked;
  std::string runtimeDir;
};

}  // namespace formtest
