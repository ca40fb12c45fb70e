#pragma once
// An update program of its own for each test: a station folder with a copy
// of the default database, the configuration pointing at it, and a main
// window made with the given items on a headless loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Clock.h"
#include "platform/win/Loop.h"
#include "station/tests/StationTestSupport.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace updtest {

namespace fs = std::filesystem;
namespace win = platform::win;

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<stationtest::StationFolder>("update", "tests", 1);
    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    stationtest::StationFolder::WriteDefaultConfig();
  }
  void TearDown() override {
    main.reset();
    InstallLangStrings(nullptr);
    StationGlobals().pMsgHost = nullptr;
    loop.reset();
    folder.reset();
  }
  // Makes the window with the items on a manual clock and runs until the
  // items are done (or the loop ends).
  void Run(std::vector<std::string> items, std::unique_ptr<win::Backend> backend = nullptr) {
    main.reset();
    loop.reset();
    const bool manual = backend == nullptr;
    loop = std::make_unique<win::Loop>(manual ? std::make_unique<win::ManualClock>() : nullptr, std::move(backend));
    CStationConfig& c = StationConfig();
    c.strDbFile = "QETDATA.MDB";
    c.strDbPath = folder->dbPath.string();
    c.strConnect = ";PWD=" + DefaultDbPassword();
    c.strDataFolder = folder->dataFolder.string() + "/";
    StationGlobals().byWorkstation = 1;
    StationServices().SetStationName("");
    InstallLangStrings(&texts);
    StationGlobals().pMsgHost = &host;
    main = std::make_unique<CUpdMainWindow>(std::move(items));
    ASSERT_TRUE(main->CreateFrame(win::SW_SHOWNORMAL));
    Pump();
  }
  void Pump() {
    for (int i = 0; i < 200 && !loop->quitting(); ++i) {
      if (loop->pumpMessages() == 0 && (!main->alive() || !main->CommandLineRunning())) break;
    }
  }
  std::string LogText() const { return main && main->Log() ? main->Log()->text() : std::string(); }
  std::string DataFile(const std::string& name) const { return (folder->dataFolder / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Column(const std::string& sql) const { return folder->Column(sql); }
  // Runs a statement on the station's database.
  void Exec(const std::function<void(platform::dao::Database&)>& fn) const {
    platform::dao::Database db;
    platform::dao::OpenOptions options;
    options.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), options);
    fn(db);
  }

  std::unique_ptr<stationtest::StationFolder> folder;
  std::unique_ptr<win::Loop> loop;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<CUpdMainWindow> main;
};

}  // namespace updtest
