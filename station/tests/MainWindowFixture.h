/*
 * Sets up and takes down what a main window test runs on: simulator, station folder, message loop,
 * window and the global station state. A test calls Start itself, so it can choose the backend and
 * adjust the station before the window exists. It then drives the window through PumpUntil and
 * reads the first scale display through Slot.
 */
#pragma once
// The main window in this process on a station of its own, with one
// simulated indicator streaming 12340 lb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/text/tests/StrictTexts.h"
#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "station/MainWindow.h"
#include "station/tests/StationTestSupport.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/HdrWindow.h"

namespace stationtest {

namespace win = platform::win;

class MainWindowFixture : public ::testing::Test {
 protected:
  // The simulator starts first because its port goes into the station folder. `before` runs after
  // the defaults and ahead of the window, so a change such as byWorkstation = 2 holds when
  // CreateFrame runs.
  void Start(std::unique_ptr<win::Backend> backend, const std::function<void()>& before = {}) {
    devsim::Config config;
    config.mode = devsim::Mode::Stream;
    config.intervalMs = 100;
    sim = std::make_unique<devsim::Simulator>(config);
    ASSERT_TRUE(sim->start());
    sim->setWeight(12340);
    folder = std::make_unique<StationFolder>("main", programName, sim->port());
    savedProgramFolder = StationServices().GetProgramFolder();
    platform::win::addBitmapResourcesFrom(std::string(HALVIK_BIN_DIR) + "/pictures");
    folder->StandInPrograms();
    loop = std::make_unique<win::Loop>(nullptr, std::move(backend));
    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    StationFolder::WriteDefaultConfig();
    CStationConfig& c = StationConfig();
    c.strDbFile = "QETDATA.MDB";
    c.strDbPath = folder->dbPath.string();
    c.strConnect = ";PWD=" + DefaultDbPassword();
    c.strDataFolder = folder->dataFolder.string() + "/";
    c.strAutoLoginOperator.clear();
    StationGlobals().byWorkstation = 1;
    if (before) before();
    InstallLangStrings(&texts);
    stationtest::FailOnMissedTexts();
    StationGlobals().pMsgHost = &host;
    main = std::make_unique<CMainWindow>();
    ASSERT_TRUE(main->CreateFrame(win::SW_SHOWNORMAL));
  }
  // The window goes first, while the loop, texts and folder still exist. A test may call this
  // itself before the framework does, so a second run must cope with null members.
  void TearDown() override {
    main.reset();
    if (folder) StationServices().SetProgramFolder(savedProgramFolder);
    InstallLangStrings(nullptr);
    stationtest::StopFailingOnMissedTexts();
    StationGlobals().pMsgHost = nullptr;
    loop.reset();
    folder.reset();
    if (sim) sim->stop();
  }
  // Runs the loop until `done` or about `seconds` seconds have passed.
  template <class F>
  bool PumpUntil(F done, int seconds = 5) {
    // 20 rounds of 50 ms make a second, so the default 5 allows 100 rounds. `done` is called again
    // after the loop and must still hold then.
    for (int i = 0; i < seconds * 20 && !done(); ++i) loop->waitPumping(50);
    return done();
  }
  // Null when the window has no header, as when its database did not open.
  CHdrWtInfo* Slot() { return main->Header() ? main->Header()->Display(0) : nullptr; }

  std::unique_ptr<devsim::Simulator> sim;
  std::unique_ptr<StationFolder> folder;
  std::unique_ptr<win::Loop> loop;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<CMainWindow> main;
  std::string savedProgramFolder;
  // The program folder's name by which the data folder search finds the
  // database ("bin" for the programs themselves).
  std::string programName = "tests";
};

}  // namespace stationtest
