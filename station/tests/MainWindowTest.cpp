// The main window in this process, on a station of its own with one
// simulated indicator: its weights reach the header, and a close shuts the
// station down in order. Once headless, once in Qt's offscreen windows with
// a screenshot (HALVIK_SCREENSHOT_DIR keeps it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"
#include "common/app/SysMenuWindow.h"
#include "station/MainWindow.h"
#include "station/tests/MainWindowFixture.h"
#include "tools/devsim/Simulator.h"
#include "common/lists/MediaCapture.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/MediaDlls.h"

namespace {

namespace win = platform::win;

class MainWindowTest : public stationtest::MainWindowFixture {};

TEST_F(MainWindowTest, WeightsReachTheHeaderAndACloseShutsDownInOrder) {
  Start(nullptr);
  ASSERT_TRUE(main->IsDatabaseOpen());
  ASSERT_NE(Slot(), nullptr);
  EXPECT_EQ(main->Header()->ScaleCount(), 1);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find(stationtest::kInitText) != std::string::npos; }))
      << folder->Column("SELECT INIT FROM DEVPROF WHERE ID = 'CONT'").at(0) << " / " << sim->received();
  EXPECT_TRUE(PumpUntil([&] { return Slot()->lNoData == 0 && Slot()->strWeight.find("12340") != std::string::npos; }))
      << Slot()->strWeight;

  sim->setMotion(true);
  EXPECT_TRUE(PumpUntil([&] { return (Slot()->byStatus & 1) != 0; }));
  sim->setMotion(false);
  sim->setWeight(0);
  EXPECT_TRUE(PumpUntil([&] { return Slot()->strWeight.find("12340") == std::string::npos && (Slot()->byStatus & 2); }))
      << Slot()->strWeight;
  // An indicator that falls silent shows no data after 51 empty reads (of
  // 100 ms each, later on a loaded machine).
  sim->stop();
  EXPECT_TRUE(PumpUntil([&] { return Slot()->lNoData == 1 && Slot()->byStatus == 16; }, 15));

  // Nobody is logged in: no profile, so closing is the one thing allowed.
  EXPECT_EQ(StationGlobals().pProfile, nullptr);
  main->send(win::WM_CLOSE);
  EXPECT_FALSE(main->alive());
  EXPECT_EQ(StationGlobals().pDatabase, nullptr);
  const auto events = folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID");
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "201");
  EXPECT_EQ(events.back(), "202");
  EXPECT_TRUE(folder->Column("SELECT WKSTN FROM WKSTN").empty());
}

TEST_F(MainWindowTest, DeinitGoesToEveryDeviceAtClose) {
  Start(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return sim->received().find(stationtest::kInitText) != std::string::npos; }));
  main->send(win::WM_CLOSE);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find(stationtest::kDeinitText) != std::string::npos; }))
      << sim->received();
  EXPECT_LT(sim->received().find(stationtest::kInitText), sim->received().find(stationtest::kDeinitText));
}

TEST_F(MainWindowTest, WithoutTheDatabaseTheFrameStillOpens) {
  Start(nullptr);
  main.reset();
  StationConfig().strDbPath = (folder->root / "missing" / "QETDATA.MDB").string();
  main = std::make_unique<CMainWindow>();
  ASSERT_TRUE(main->CreateFrame(win::SW_SHOWNORMAL));
  EXPECT_FALSE(main->IsDatabaseOpen());
  EXPECT_EQ(main->Header(), nullptr);
  main->send(win::WM_CLOSE);
  EXPECT_FALSE(main->alive());
}

TEST_F(MainWindowTest, TheAutomaticLoginGrantsTheProfileAndARefusedCloseKeepsTheStation) {
  struct Case {
    const char* oper;
    bool mayExit;
  } cases[] = {{"JD", true}, {"KL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oper);
    Start(nullptr, [&] {
      folder->AddOperator(c.oper, c.mayExit);
      StationConfig().strAutoLoginOperator = c.oper;
    });
    EXPECT_EQ(main->Header()->OperatorId(), c.oper);
    ASSERT_NE(StationGlobals().pProfile, nullptr);
    loop->pumpMessages();  // command 299: the login goes into the workstation's row
    EXPECT_EQ(folder->Column("SELECT OPER FROM WKSTN WHERE WKSTN = 1"), std::vector<std::string>{c.oper});
    const auto events = folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID");
    EXPECT_NE(std::find(events.begin(), events.end(), "207"), events.end());
    main->send(win::WM_CLOSE);
    EXPECT_EQ(main->alive(), !c.mayExit);
    if (main->alive()) {
      StationGlobals().pProfile->SetBool("EXIT", true);  // the operator is given the right
      main->send(win::WM_CLOSE);
      EXPECT_FALSE(main->alive());
    }
    TearDown();
    main.reset();
    sim.reset();
  }
}

TEST_F(MainWindowTest, QtScreenshotShowsTheMenuTheWeightThePanesAndTheSystemMenu) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* qt = new win::qt::QtBackend;
  Start(std::unique_ptr<win::Backend>(qt), [&] {
    // A supervisor whose first view is the system menu.
    folder->AddOperatorOf("BOSS", "SUPER");
    auto db = folder->Open();
    auto prof = db->openRecordset("SELECT * FROM [OPPROF] WHERE [ID] = 'SUPER'", platform::dao::RecordsetType::Dynaset);
    prof->edit();
    prof->setValue("START", 0);
    prof->update();
    StationConfig().strAutoLoginOperator = "BOSS";
  });
  ASSERT_TRUE(PumpUntil([&] { return Slot()->lNoData == 0 && Slot()->strWeight.find("12340") != std::string::npos; }));
  ASSERT_EQ(main->CurrentViewCommand(), 305);
  auto* menu = dynamic_cast<CSysMenuWindow*>(main->CurrentView());
  ASSERT_NE(menu, nullptr);
  // The supervisor sees reports, the manual transaction, utilities,
  // automatic processes, disk utilities and the tables in use.
  EXPECT_GE(menu->List()->count(), 6);
  EXPECT_EQ(menu->List()->EntryText(0), "Reports");
  ASSERT_EQ(main->MenuBar()->count(), 4);
  // The login let the update program check the keys, without a log, and quit.
  EXPECT_EQ(folder->UpdateStarts(1), std::vector<std::string>{"/N /V /Q"});
  loop->waitPumping(300);
  const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
  const std::string path = (dir ? std::string(dir) : folder->root.string()) + "/halvik_main.png";
  ASSERT_TRUE(qt->saveScreenshot(*main, path));
  EXPECT_TRUE(std::filesystem::file_size(path) > 1000);
  const auto painted = qt->paintedTexts(*Slot()->pDisplay);
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(),
                          [](const std::string& t) { return t.find("12340") != std::string::npos; }))
      << (painted.empty() ? "" : painted.front());
  main->send(win::WM_CLOSE);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheCaptureMaskMakesTheCameraOfTheMediaPanes) {
  SetMediaLibraryFolder(HALVIK_BIN_DIR);  // the program finds the camera's library beside it
  Start(nullptr, [] { StationConfig().byCaptureMask = 1; });
  ASSERT_NE(main->Camera(), nullptr);
  EXPECT_EQ(MediaCapture(), static_cast<IMediaCapture*>(main->Camera()));
  EXPECT_TRUE(main->Camera()->IsLoaded());
  EXPECT_TRUE(std::filesystem::is_directory(folder->dataFolder / "Media" / "30"));
  main->send(win::WM_CLOSE);
  EXPECT_EQ(MediaCapture(), nullptr);
  StationConfig().byCaptureMask = 0;
  SetMediaLibraryFolder({});
}

}  // namespace
