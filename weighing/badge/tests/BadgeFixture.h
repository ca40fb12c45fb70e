#pragma once
// A station database with a scale, its badge reader and a scoreboard: the
// indicator and the reader are device simulators over TCP, the scoreboard
// has no channel (what it was last told stays in its message text). The
// engines record their ticket and ASCII calls. Time runs on a manual clock,
// moved on while the sockets are pumped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "tools/devsim/Simulator.h"
#include "weighing/badge/BadgeTran.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/tran/tests/TranFixture.h"

namespace badgetest {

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
  std::vector<int> Events() const {
    std::vector<int> e;
    for (const LogRow& r : rows) e.push_back(r.event);
    return e;
  }
  std::vector<LogRow> rows;
};

struct Printed {
  int kind;
  CDevCommPort* device;
};
class RecordingEngine : public CTranUtl {
 public:
  using CTranUtl::CTranUtl;
  bool PrintTicket(bool, int kind, CDevCommPort* dev) override {
    printed.push_back({kind, dev});
    return true;
  }
  bool HasAsciiOutput() const override { return true; }
  // The transaction condition holds (the completion is refused) while set.
  bool TestCond(int kind) override { return (kind == 7 && refuseByCondition) || CTranUtl::TestCond(kind); }
  int AskPrompt(int kind) override { return refuseByCondition ? msgbox::IdNo : CTranUtl::AskPrompt(kind); }
  bool refuseByCondition = false;
  void OutputAscii() override { ascii.push_back(m_pTran->GetStr("VEHID")); }
  std::vector<Printed> printed;
  std::vector<std::string> ascii;
};

class OwnerWindow : public win::Window {
 public:
  OwnerWindow() { win::MessageMap<OwnerWindow>(this).on(WM_BDGATTEND, &OwnerWindow::onAttend); }
  std::vector<int> attend;

 private:
  win::LResult onAttend(win::Message& m) {
    attend.push_back(static_cast<int>(m.wParam));
    return 0;
  }
};

class BadgeTest : public trantest::TranTest {
 protected:
  void SetUp() override {
    TranTest::SetUp();
    StationGlobals().pSysLog = &rec;
    SetColumn("VEH", "[ID] = 'V1'", "TWOPASS", true);
    owner.create("Owner", "", 0, {}, nullptr);
    list.SetOwnerWindow(owner.handle());
    badges.makeEngine = [this] {
      auto e = std::make_unique<RecordingEngine>(&db, SysSettings().pRecord.get(), &rec, nullptr, 0, true, false,
                                                 &tranHost);
      e->m_bTktOn[2] = true;  // the completion ticket is on
      engines.push_back(e.get());
      return e;
    };
  }
  void TearDown() override {
    badgesPtr.reset();
    listPtr.reset();
    if (scaleSim) scaleSim->stop();
    if (readerSim) readerSim->stop();
    TranTest::TearDown();
  }
  void SetUpSettings(const std::vector<std::pair<const char*, platform::dao::Value>>& values = {}) {
    Settings(values);
  }

  // Scale 1 (CONT over TCP, threshold 1000 lb, off scale 500 lb), reader 2
  // (TRF over TCP, RELDEV 1), scoreboard 3 (no channel, RELDEV 1).
  void BuildStation(std::uint8_t attend = 0) {
    devsim::Config sc;
    sc.mode = devsim::Mode::Stream;
    sc.intervalMs = 20;
    sc.tcp = true;
    sc.port = 0;
    scaleSim = std::make_unique<devsim::Simulator>(sc);
    ASSERT_TRUE(scaleSim->start());
    devsim::Config rc;
    rc.mode = devsim::Mode::Quiet;
    rc.tcp = true;
    rc.port = 0;
    readerSim = std::make_unique<devsim::Simulator>(rc);
    ASSERT_TRUE(readerSim->start());

    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(65);
    prof.Init(70);
    db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
    ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
    auto add = [&](int id, const char* profile, int commType, int reldev, int port) {
      ASSERT_TRUE(prof.Load(platform::sys::formatText("ID = '%s'", profile)));
      if (std::string(profile) == "SCORE")
        for (const char* c : {"SBPROC", "SBERR", "SBSWIPE", "SBIDLE", "SBEXIT"})
          prof.SetStr(c, std::string("\"") + c + "\"");
      dev.SetByte("ID", static_cast<std::uint8_t>(id));
      dev.SetByte("COMMTYPE", static_cast<std::uint8_t>(commType));
      dev.SetByte("RELDEV", static_cast<std::uint8_t>(reldev));
      dev.SetByte("ATTEND", id == 1 ? attend : 0);
      dev.SetWt("THRES", CWtValue(1000, WTU_POUND));
      dev.SetWt("OFFSCALE", CWtValue(500, WTU_POUND));
      dev.SetStr("IPADDR", "127.0.0.1");
      dev.SetLong("IPPORT", port);
      ASSERT_TRUE(list.AddDevice(dev, prof));
    };
    add(1, "CONT", 1, 0, scaleSim->port());
    add(2, "TRF", 1, 1, readerSim->port());
    add(3, "SCORE", 3, 1, 0);
    list.LinkChildren();
    scale = list.FindDeviceById(1);
    reader = list.FindDeviceById(2);
    board = list.FindDeviceById(3);
    reader->m_nBtmExit = 2000;
    badges.Setup(list, &owner, nullptr);
    tran = badges.Find(1);
    ASSERT_NE(tran, nullptr);
    tran->SetHdrDisplay(&hdr, nullptr, 0);
    ASSERT_TRUE(Run([&] { return scale->IsConnected() && reader->IsConnected(); }));
    Weigh(0);
  }

  // Scale 1 a TR-810 over TCP (the terminal its own reader), scoreboard 3.
  void BuildTerminal() {
    devsim::Config tc;
    tc.mode = devsim::Mode::Terminal;
    tc.intervalMs = 20;
    tc.tcp = true;
    tc.port = 0;
    scaleSim = std::make_unique<devsim::Simulator>(tc);
    ASSERT_TRUE(scaleSim->start());
    readerSim = nullptr;
    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(65);
    prof.Init(70);
    db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
    ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
    dev.SetByte("ID", 1);
    dev.SetByte("COMMTYPE", 1);
    dev.SetWt("THRES", CWtValue(1000, WTU_POUND));
    dev.SetWt("OFFSCALE", CWtValue(500, WTU_POUND));
    dev.SetStr("IPADDR", "127.0.0.1");
    dev.SetLong("IPPORT", scaleSim->port());
    ASSERT_TRUE(prof.Load("ID = 'TR810'"));
    ASSERT_TRUE(list.AddDevice(dev, prof));
    list.LinkChildren();
    scale = reader = list.FindDeviceById(1);
    reader->m_nBtmExit = 2000;
    badges.Setup(list, &owner, nullptr);
    tran = badges.Find(1);
    ASSERT_NE(tran, nullptr);
    ASSERT_NE(tran->GetSequence(), nullptr);
    tran->SetHdrDisplay(&hdr, nullptr, 0);
    ASSERT_TRUE(Run([&] { return scale->IsConnected(); }));
    Weigh(0);
  }
  // The terminal's display as one text, lines joined by '|'.
  std::string Terminal() {
    std::string s;
    for (auto& l : scaleSim->displayLines()) s += l + "|";
    return s;
  }
  // Keys an entry at the terminal and waits until the display answers.
  void Key(const std::string& text, const char* shows) {
    scaleSim->sendEntry(text);
    ASSERT_TRUE(Run([&] { return Terminal().find(shows) != std::string::npos; }))
        << text << ": " << Terminal() << " log " << tran->m_strEntryLog;
  }

  // Polls the devices, pumps and moves the clock on until `done`.
  // The bound is wall time, generous for a loaded machine: every wait is
  // expected to end well before it.
  bool Run(const std::function<bool()>& done, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      for (int i = 0; i < list.Count(); ++i) badges.ReadScale(list, i);
      loop.pumpMessages();
      loop.advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Puts `lb` on the scale (still) and waits until the device has read it.
  // A still load over the threshold is still once a second string has come.
  void Weigh(double lb, bool motion = false) {
    scaleSim->setMotion(motion);
    scaleSim->setWeight(lb);
    ASSERT_TRUE(Run([&] {
      return scale->GetWeight().GetAs(WTU_POUND) == lb && ((scale->GetStatus() & devstat::Motion) != 0) == motion &&
             scale->GetState() != wtstate::Arrived;
    }) || motion);
  }
  // Sends a badge from the reader and waits until it has been taken.
  // A badge the transaction answers shows PROCESSING or the ERR text on the
  // reader's display; `answered` false waits a while instead.
  void Badge(const std::string& text, bool answered = true) {
    std::size_t before = readerSim->screens().size();
    readerSim->sendBadge(text);
    if (answered)
      ASSERT_TRUE(Run([&] { return readerSim->screens().size() > before; })) << text;
    else
      Wait(300);
  }
  // Runs the loop for `ms` of real time.
  void Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Run([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
  }
  std::string Screen() {
    auto lines = readerSim->displayLines();
    std::string s;
    for (auto& l : lines) s += l + "|";
    return s;
  }
  std::string Board() const { return board->GetMessage(0); }

  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
  RecordingLog rec;
  OwnerWindow owner;
  std::unique_ptr<CDevList> listPtr = std::make_unique<CDevList>();
  std::unique_ptr<CBadgeTranList> badgesPtr = std::make_unique<CBadgeTranList>();
  CDevList& list = *listPtr;
  CBadgeTranList& badges = *badgesPtr;
  std::vector<RecordingEngine*> engines;
  std::unique_ptr<devsim::Simulator> scaleSim, readerSim;
  CDevCommPort *scale = nullptr, *reader = nullptr, *board = nullptr;
  CBadgeTran* tran = nullptr;
  CHdrWtInfo hdr;
};

}  // namespace badgetest
