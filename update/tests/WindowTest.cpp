// The update window as its operator sees it, and what it does with the
// commands other programs and the dial-up window post to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/CommonControls.h"
#include "platform/win/Tray.h"
#include "platform/win/qt/QtBackend.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using updtest::UpdateTest;

TEST_F(UpdateTest, QtScreenshotAfterARun) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* qt = new win::qt::QtBackend;
  Run({"/U:30", "/P:0", "/X:0," + (folder->root / "VEH.ASC").string()}, std::unique_ptr<win::Backend>(qt));
  for (int i = 0; i < 40 && main->CommandLineRunning(); ++i) loop->waitPumping(50);
  loop->waitPumping(300);
  EXPECT_EQ(main->text(), "Halvik  Update Program");
  ASSERT_NE(main->menu(), nullptr);
  EXPECT_EQ(main->menu()->at(1).text, "&Update");
  EXPECT_TRUE(main->menu()->at(1).popup->at(1).grayed);  // "Stop sending data"
  const std::string log = LogText();
  EXPECT_NE(log.find("Finished with command line"), std::string::npos) << log;
  ASSERT_NE(main->StatusBar(), nullptr);
  EXPECT_EQ(main->StatusBar()->id(), kUpdStatusBarId);
  const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
  const std::string path = (dir ? std::string(dir) : folder->root.string()) + "/update_main.png";
  ASSERT_TRUE(qt->saveScreenshot(*main, path));
  EXPECT_GT(fs::file_size(path), 1000u);
  // The first line in red, the rest in the control's own colour.
  EXPECT_EQ(main->Log()->formatAt(0).color, CLogCtrl::kRed);
  EXPECT_TRUE(main->Log()->formatAt(static_cast<int>(log.find("Command item: P:0"))).autoColor);
  main->send(win::WM_CLOSE);
}

TEST_F(UpdateTest, TrayQuitQuestionAndTheSignalFile) {
  Run({"/Y:2", "/W:" + (folder->root / "none").string() + "," + folder->root.string() + ",1,2"});
  ASSERT_EQ(win::trayIcons().size(), 1u);
  EXPECT_EQ(win::trayIcons()[0].tip, "Dovrenna Halvik Network Client");
  EXPECT_FALSE(main->shown());  // mode 2 hides the window
  win::clickTrayIcon(main->handle(), kTrayIconId);
  loop->pumpMessages();
  EXPECT_TRUE(main->shown());

  // The dial-up's "connected": the primary path fails, the alternate takes the file.
  main->send(win::WM_COMMAND, updcmd::NetworkConnected);
  EXPECT_EQ(Read((folder->root / "_J.ASC").string()), "6006916089");
  EXPECT_NE(LogText().find("Could not open [" + (folder->root / "none" / "_J.ASC").string() + "]"), std::string::npos);

  // Closing with a tray icon and no Q asks; No puts the window away again.
  loop->headless()->queueAnswers({msgbox::IdNo});
  main->send(win::WM_CLOSE);
  EXPECT_TRUE(main->alive());
  EXPECT_FALSE(main->shown());
  loop->headless()->queueAnswers({msgbox::IdYes});
  main->send(win::WM_CLOSE);
  EXPECT_FALSE(main->alive());
  EXPECT_TRUE(win::trayIcons().empty());
}

}  // namespace

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using namespace std::chrono_literals;
using updtest::UpdateTest;

TEST_F(UpdateTest, TheWatchedFolderTakesTheSignalFile) {
  const fs::path dropped = folder->root / "drop";
  fs::create_directories(dropped);
  Run({"/F:" + dropped.string(), "/F:" + (folder->root / "none").string()});
  // The second watcher replaced the first, on a folder that is not there.
  for (int i = 0; i < 100 && main->Watching(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(main->Watching());
  Run({"/F:" + dropped.string()});
  std::this_thread::sleep_for(100ms);
  { std::ofstream(dropped / "_J.ASC", std::ios::binary) << "6006916089"; }
  std::ofstream(dropped / "notes.txt") << "left alone";
  for (int i = 0; i < 200 && fs::exists(dropped / "_J.ASC"); ++i) {
    std::this_thread::sleep_for(10ms);
    loop->pumpMessages();
    loop->advance(100);
  }
  EXPECT_FALSE(fs::exists(dropped / "_J.ASC"));
  EXPECT_TRUE(fs::exists(dropped / "notes.txt"));
  EXPECT_NE(LogText().find("Send data signal file found"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("Watch for other site data at [" + dropped.string() + "]"), std::string::npos);
  main->send(win::WM_CLOSE);
  EXPECT_FALSE(main->Watching());
}

}  // namespace
