#pragma once
// Devices built from the default database's DEV template row and a profile,
// with a main window stand-in on a manual clock that records what the
// devices post to it, and a system log that records its rows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "common/records/TblData.h"
#include "common/station/tests/StationDbFixture.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/MediaDlls.h"

namespace devtest {

namespace win = platform::win;

struct LogRow {
  int event;
  std::string text;
};

class RecordingLog : public ISysLogWriter {
 public:
  void Write(int event, bool, std::string_view text) override { rows.push_back({event, std::string(text)}); }
  bool OpenSets() override { return true; }
  void WriteTran(int event, bool ntep, std::string_view text) override { Write(event, ntep, text); }
  void CloseSets() override {}
  int Count(int event) const {
    int n = 0;
    for (const LogRow& r : rows) n += r.event == event;
    return n;
  }
  std::vector<LogRow> rows;
};

// The main window: records the messages the devices post.
class OwnerWindow : public win::Window {
 public:
  OwnerWindow() {
    win::MessageMap<OwnerWindow>(this)
        .on(win::WM_COMMAND, &OwnerWindow::onCommand)
        .on(devcmd::WM_DELAYSEND, &OwnerWindow::onDelay);
  }
  std::vector<unsigned> commands;
  std::vector<int> delays;

 private:
  win::LResult onCommand(win::Message& m) {
    commands.push_back(static_cast<unsigned>(m.wParam & 0xFFFF));
    return 0;
  }
  win::LResult onDelay(win::Message& m) {
    delays.push_back(static_cast<int>(m.wParam));
    return 0;
  }
};

class DeviceTest : public stationtest::StationDbTest {
 protected:
  void SetUp() override {
    StationDbTest::SetUp();
    SetMediaLibraryFolder(HALVIK_BIN_DIR);
    StationGlobals().pSysLog = &log;
    owner.create("Owner", "", 0, {}, nullptr);
    list.SetOwnerWindow(owner.handle());
    dev.Init(65);
    prof.Init(70);
    db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
    ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
    dev.SetByte("ID", 1);
  }
  void TearDown() override {
    SetMediaLibraryFolder({});
    StationDbTest::TearDown();
  }

  void UseProfile(const char* id) { ASSERT_TRUE(prof.Load(platform::sys::formatText("ID = '%s'", id))); }

  // A device without channel, for feeding bytes by hand.
  CDevCommPort& Unconnected() {
    dev.SetByte("COMMTYPE", 3);
    EXPECT_TRUE(list.AddDevice(dev, prof));
    return *list.At(list.Count() - 1);
  }
  CDevCommPort& Add(int commType) {
    dev.SetByte("COMMTYPE", static_cast<std::uint8_t>(commType));
    EXPECT_TRUE(list.AddDevice(dev, prof));
    return *list.At(list.Count() - 1);
  }

  // Pumps (real time passing) until done or two seconds have passed.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  struct Poll {
    int length = 0;
    std::uint8_t kind = 0, status = 0, unit = 0, mode = 0, state = 0;
    std::string text;
  };
  static Poll Feed(CDevCommPort& d, const std::string& bytes) {
    Poll p;
    std::uint8_t buf[CDevCommPort::kMsgSize];
    p.length = d.ParseBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), buf, sizeof buf,
                            p.kind, p.status, p.unit, p.mode, p.state, p.text);
    return p;
  }
  static Poll Read(CDevCommPort& d) {
    Poll p;
    std::uint8_t buf[CDevCommPort::kMsgSize];
    p.length = d.ReadDev(buf, sizeof buf, p.kind, p.status, p.unit, p.mode, p.state, p.text);
    return p;
  }

  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
  RecordingLog log;
  OwnerWindow owner;
  CTblData dev{&db, "DEV"}, prof{&db, "DEVPROF"};
  CDevList list;  // destroyed before the records and the database
};

}  // namespace devtest
