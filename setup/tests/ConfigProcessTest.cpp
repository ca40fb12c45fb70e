// The program itself, headless: its caption with and without a station
// name, one instance per station, and presence between it, the weighing
// program and the formatter on a networked station.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "formatter/ExitOthersDlg.h"
#include "common/config/ConfigRecord.h"
#include "platform/ipc/Process.h"
#include "platform/win/Desktop.h"
#include "setup/tests/SetupTestSupport.h"

namespace {

namespace win = platform::win;
namespace dao = platform::dao;
using namespace std::chrono_literals;
using setuptest::SetupTest;

// Ends a child that a failed check left running.
struct Reaper {
  platform::ipc::ChildProcess& child;
  ~Reaper() {
    if (child.started() && !child.wait(0ms)) {
      child.killNow();
      child.wait(5s);
    }
  }
};

class ConfigProcessTest : public SetupTest {
 public:
  using SetupTest::Dialog;

 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // The programs in the build folder find the station's data under "bin".
    std::filesystem::create_directory_symlink(folder->dataFolder, folder->dataFolder.parent_path() / "bin");
  }
  platform::ipc::ChildProcess Start(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--display=headless");
    std::error_code ec;
    auto child = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/" + program, arguments, "", ec);
    EXPECT_TRUE(child.started()) << ec.message();
    return child;
  }
  std::optional<win::DesktopWindow> Find(win::Desktop& desktop, const std::string& title) {
    std::optional<win::DesktopWindow> w;
    for (int i = 0; i < 200 && !w; ++i) {
      w = desktop.findByTitlePrefix(title);
      if (!w) std::this_thread::sleep_for(50ms);
    }
    return w;
  }
  // Starts `program` as workstation 2 of this station (a configuration
  // record of its own).
  platform::ipc::ChildProcess StartAsWorkstation2(const std::string& program, std::vector<std::string> arguments) {
    const std::string own = std::getenv("HALVIK_CONFIG_DIR");
    const std::filesystem::path other = folder->root / "config2";
    std::filesystem::create_directories(other);
    setenv("HALVIK_CONFIG_DIR", other.c_str(), 1);
    platform::module::Library lib = LoadSystemLibrary("HXConfig.dll");
    auto* defaults = lib.function<int(ConfigRecord*)>("SetDefaults");
    auto* write = lib.function<int(const ConfigRecord*, void*)>("Write");
    EXPECT_TRUE(defaults && write);
    auto record = std::make_unique<ConfigRecord>();
    defaults(record.get());
    record->workstation = 2;
    EXPECT_EQ(write(record.get(), nullptr), 1);
    auto child = Start(program, std::move(arguments));
    setenv("HALVIK_CONFIG_DIR", own.c_str(), 1);
    return child;
  }
  static void Close(win::Desktop& desktop, platform::ipc::ChildProcess& child, const win::DesktopWindow& w) {
    ASSERT_TRUE(desktop.post(w, win::WM_CLOSE));
    const auto status = child.wait(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
  }
};

TEST_F(ConfigProcessTest, CaptionsAndOneInstancePerStation) {
  win::Desktop desktop(*loop);
  struct Case {
    std::vector<std::string> arguments;
    std::string caption;
  };
  for (const Case& c : {Case{{}, "Halvik  Configuration Program"}, Case{{"M:WEST2"}, "WEST2  Configuration Program"}}) {
    SCOPED_TRACE(c.caption);
    auto first = Start("StationSetup", c.arguments);
    Reaper r1{first};
    const auto w = Find(desktop, c.caption);
    ASSERT_TRUE(w);
    // A second start of the same station only raises the first and ends.
    auto second = Start("StationSetup", c.arguments);
    Reaper r2{second};
    const auto status = second.wait(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(desktop.findByTitlePrefix(c.caption));
    Close(desktop, first, *w);
  }
}

// The exit-others dialog of `frame()` (the configuration frame or the
// formatter's): queries sent and answers read inside it until a line shows,
// which goes to `seen`; then the queries stop and the dialog closes.
template <class Test, class Frame>
void WatchAnswers(Test& t, Frame frame, std::string& seen) {
  t.Dialog("Exit Halvik on other workstations", [frame, &seen](win::Dialog& d) {
    auto& dlg = dynamic_cast<CExitOthersDlg&>(d);
    for (int i = 0; i < 100 && seen.empty(); ++i) {
      frame()->SendPresenceQuery();
      std::this_thread::sleep_for(100ms);
      frame()->ReadMailslot();
      dlg.OnTimer();
      seen = d.itemText(CExitOthersDlg::IdList);
    }
    // No more queries; the answers still on their way reach this dialog.
    dynamic_cast<win::Button&>(*d.item(CExitOthersDlg::IdStop)).click();
    EXPECT_FALSE(frame()->PresenceQueriesOn());
    std::this_thread::sleep_for(300ms);
    frame()->ReadMailslot();
    dynamic_cast<win::Button&>(*d.item(win::IDOK)).click();
  });
}

TEST_F(ConfigProcessTest, PresenceWithTheOtherPrograms) {
  Set("SELECT * FROM [CFG]", "NET", dao::Value(-1));
  auto desktop = std::make_unique<win::Desktop>(*loop);
  // The weighing program answers this frame's queries.
  auto halvik = StartAsWorkstation2("Halvik", {});
  Reaper r1{halvik};
  const auto main = Find(*desktop, "Halvik  Dovrenna");
  ASSERT_TRUE(main);
  std::string seen;
  WatchAnswers(*this, [this] { return config.get(); }, seen);
  OpenConfig();
  ASSERT_TRUE(config->PresenceQueriesOn());
  // The dialog, opened at once; the queries and answers run inside it.
  config->send(win::WM_COMMAND, cfgcmd::ExitOthers);
  EXPECT_EQ(seen, "[2] Halvik\r\n");
  desktop.reset();
  Restart();
  {
    win::Desktop again(*loop);
    Close(again, halvik, *main);
  }

  // The configuration program answers the formatter's queries with its letter.
  auto desktop2 = std::make_unique<win::Desktop>(*loop);
  auto setup = StartAsWorkstation2("StationSetup", {});
  Reaper r2{setup};
  const auto w = Find(*desktop2, "Halvik  Configuration Program");
  ASSERT_TRUE(w);
  seen.clear();
  asked.clear();
  WatchAnswers(*this, [this] { return frame.get(); }, seen);
  Open();
  frame->send(win::WM_COMMAND, formcmd::ExitOthers);
  EXPECT_EQ(seen, "[2] Configuration\r\n");
  desktop2.reset();  // it lives on the loop that Restart replaces
  Restart();
  win::Desktop last(*loop);
  Close(last, setup, *w);
}

}  // namespace
