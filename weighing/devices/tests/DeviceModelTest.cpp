// Device set-up from the DEV and DEVPROF rows: status patterns, command
// lookup, parents and children, badge routing, the DDE and sound libraries.
#include "tools/devsim/Simulator.h"
#include "common/records/MemRecord.h"
#include "weighing/devices/CommPort.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/tests/DeviceFixture.h"

#include <cstring>

namespace devtest {
namespace {

class RecordingBadgeTran : public IBadgeTran {
 public:
  void BadgeRcvd(int deviceId, CDevCommPort*, const std::string& text) override {
    calls.push_back("badge " + std::to_string(deviceId) + " [" + text + "]");
  }
  void InputRcvd(const std::string& text, bool second) override {
    calls.push_back(std::string(second ? "input2 [" : "input [") + text + "]");
  }
  void RestartSequence() override { calls.push_back("restart"); }
  void Swipe() override { calls.push_back("swipe"); }
  void LogRunaway() override { calls.push_back("runaway"); }
  void Idle() override { calls.push_back("idle"); }
  std::vector<std::string> calls;
};

TEST_F(DeviceTest, StatusPatternsAndCommandLookup) {
  UseProfile("CONT");
  prof.SetBool("BDGIND", true);
  prof.SetStr("BDGRCV", "R1|R2");
  prof.SetStr("BDGIDLE", "I");
  prof.SetStr("BDGRD", "rd");
  CDevCommPort& d = Unconnected();
  auto match = [&](const char* msg) {
    const char* st = d.MatchStatus(reinterpret_cast<const std::uint8_t*>(msg), static_cast<int>(std::strlen(msg)));
    return std::string(st ? st : "-");
  };
  EXPECT_EQ(match("R1xyz"), "BDGRCV");
  EXPECT_EQ(match("R2"), "BDGRCV");
  EXPECT_EQ(match("R"), "-");  // shorter than the pattern
  EXPECT_EQ(match("Ixx"), "BDGIDLE");

  const char* const again[] = {"ZRO"};
  prof.SetStr("ZRO", "second");
  d.LoadCmdTable(prof, again, 1);  // a name loaded twice keeps the first entry
  std::uint8_t buf[8];
  EXPECT_EQ(d.GetCmd("ZRO", buf, sizeof buf), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "Z\r");
  EXPECT_EQ(d.GetCmdValue("BDGRD"), 2);
  EXPECT_EQ(d.GetCmd("BDGRD", buf, 2), 0);  // no room for the terminating zero
  EXPECT_TRUE(d.IsCmd("BDGRD"));
  EXPECT_FALSE(d.IsCmd("zro"));  // names are case-sensitive
}

TEST_F(DeviceTest, ChildrenByRelatedDevice) {
  UseProfile("CONT");
  struct Row {
    int id, reldev;
  } rows[] = {{1, 0}, {2, 0}, {3, 1}, {4, 203}, {5, 200}, {6, 201}};
  for (const Row& r : rows) {
    dev.SetByte("ID", static_cast<std::uint8_t>(r.id));
    dev.SetByte("RELDEV", static_cast<std::uint8_t>(r.reldev));
    Unconnected();
  }
  list.LinkChildren();
  auto ids = [](const std::vector<CDevCommPort*>& v) {
    std::vector<int> out;
    for (auto* d : v) out.push_back(d->GetId());
    return out;
  };
  EXPECT_EQ(ids(list.FindDeviceById(1)->GetChildren()), (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(ids(list.FindDeviceById(2)->GetChildren()), (std::vector<int>{4}));
  EXPECT_EQ(list.FindDeviceById(5)->GetParent(), nullptr);
  EXPECT_EQ(list.FindDeviceById(4)->GetParent()->GetId(), 2);  // the last parent that linked it
  EXPECT_EQ(list.FindDeviceById(9), nullptr);
}

TEST_F(DeviceTest, BadgeMessagesOfAnIndicatorReachTheBadgeTransaction) {
  UseProfile("CONT");
  prof.SetBool("BDGIND", true);
  prof.SetStr("OTHSTOP", "^M");
  prof.SetStr("BDGRCV", "^[A");
  prof.SetStr("BDGRCV2", "^[B");
  prof.SetStr("ZRO", "Z^M");
  RecordingBadgeTran tran;
  struct Case {
    std::uint8_t termTyp;
    std::string message;
    std::string call;  // "" none
  } cases[] = {
      {255, "\x1b" "A*A0042\r", "badge 1 [0042]"},
      {255, "\x1b" "AA77\r", "badge 1 [77]"},
      {255, "\x1b" "A\r", "badge 1 []"},  // nothing behind the two leading bytes
      {0, "\x1b" "A*[\x18]\r", "restart"},
      {0, "\x1b" "A*[\x0f]\r", ""},      // zero key: ZRO to the scale
      {0, "\x1b" "3A12\r", ""},          // not a badge pattern
      {0, "\x1b" "B*55\r", "input2 [55]"},
      {255, "X\r", ""},                  // unmatched
  };
  for (const Case& c : cases) {
    prof.SetBool("TERMIND", c.termTyp != 255);
    prof.SetByte("TERMTYP", c.termTyp);
    CDevCommPort& d = Unconnected();
    d.SetBadgeTran(&tran);
    tran.calls.clear();
    Poll p = Feed(d, c.message);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(tran.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.message;
  }
}

TEST_F(DeviceTest, BadgeReaderTextGoesToItsScalesTransaction) {
  devsim::Config config;
  config.mode = devsim::Mode::Quiet;
  config.pty = true;
  config.tcp = false;
  devsim::Simulator sim(config);
  ASSERT_TRUE(sim.start());
  UseProfile("BADGE");
  dev.SetByte("ID", 2);
  dev.SetByte("RELDEV", 1);
  dev.SetStr("PORT", sim.ptyPath());
  ASSERT_TRUE(Add(0).GetPort()->IsOpen());
  RecordingBadgeTran tran;
  std::uint8_t asked = 0;
  list.badgeTranFor = [&](std::uint8_t scale) {
    asked = scale;
    return &tran;
  };
  sim.sendBadge("004711");
  ASSERT_TRUE(PumpUntil([&] { return list.ReadScale(0) == 1; }));
  EXPECT_EQ(asked, 1);  // the reader's parent scale
  EXPECT_EQ(tran.calls, std::vector<std::string>{"badge 1 [004711]"});
}

TEST_F(DeviceTest, SetupBuildsTheWorkstationsDevicesAndLoadsTheStandIns) {
  // Two local devices of workstation 3 and another station's scale.
  auto addRow = [&](int id, int type, int commType, const char* profId, int reldev, int dde) {
    platform::dao::RecordsetOptions o;
    auto rs = db.openRecordset("DEV", platform::dao::RecordsetType::Dynaset, o);
    rs->addNew();
    rs->setValue("ID", platform::dao::Value(std::int64_t{id}));
    rs->setValue("WKSTN", platform::dao::Value(std::int64_t{3}));
    rs->setValue("TYPE", platform::dao::Value(std::int64_t{type}));
    rs->setValue("COMMTYPE", platform::dao::Value(std::int64_t{commType}));
    rs->setValue("PROF", platform::dao::Value(std::string(profId)));
    rs->setValue("RELDEV", platform::dao::Value(std::int64_t{reldev}));
    rs->setValue("DDE", platform::dao::Value(std::int64_t{dde}));
    rs->update();
  };
  addRow(1, 0, 2, "CONT", 0, 1);    // a DDE indicator that publishes its weight
  addRow(2, 0, 3, "SCORE", 1, 0);   // its scoreboard, no channel
  addRow(7, 1, 3, "CONT", 0, 0);    // a scale of another station: not polled here
  EXPECT_EQ(list.Setup(db, 3), 2);
  ASSERT_NE(list.GetDdeDll(), nullptr);  // libZARAR.so from the program folder
  CDevCommPort* ind = list.FindDeviceById(1);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->GetChildren().size(), 1u);
  EXPECT_TRUE(list.FindDeviceById(2)->IsCmd("SBFMT"));
  EXPECT_EQ(list.ReadScale(0), 0);  // the stand-in delivers no data
  EXPECT_TRUE(SndDll().IsLoaded());
  EXPECT_FALSE(SndDll().Play(0, "/nonexistent.wav", 1));
  CVideoCapture camera;
  camera.Capture("/tmp/", 40, "1", "Wt", 0, 1, 1);  // does nothing, returns
}

}  // namespace
}  // namespace devtest

namespace devtest {
namespace {

// While the list is destroyed, each device's DEINIT waits with the loop
// running (real time here); what runs meanwhile (a 5 ms timer reaching into
// the list) finds only devices that are still whole, and parents whose
// children are still there.
class ClosingOwner : public win::Window {
 public:
  ClosingOwner() { win::MessageMap<ClosingOwner>(this).on(win::WM_TIMER, &ClosingOwner::OnTimer); }
  CDevList* pList = nullptr;
  int pokes = 0;

 private:
  win::LResult OnTimer(win::Message&) {
    if (!pList) return 0;
    ++pokes;
    for (int i = 0; i < 4; ++i) pList->ReadScale(i);
    for (int id = 1; id <= 3; ++id)
      if (CDevCommPort* d = pList->FindDeviceById(id)) {
        d->ClearChildMessages();
        for (CDevCommPort* c : d->GetChildren()) EXPECT_TRUE(c->GetChildren().empty());
      }
    return 0;
  }
};

class DeviceListClosingTest : public stationtest::StationDbTest {
 protected:
  win::Loop loop;  // real time: DEINIT's wait runs the loop for 500 ms
};

TEST_F(DeviceListClosingTest, DestroyingTheListWhileDeinitWaits) {
  CTblData dev{&db, "DEV"}, prof{&db, "DEVPROF"};
  dev.Init(65);
  prof.Init(70);
  db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
  ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
  ASSERT_TRUE(prof.Load("ID = 'CONT'"));
  prof.SetStr("DEINIT", "Q");
  platform::comm::TcpListener closed;
  ASSERT_EQ(closed.listen("127.0.0.1", 0), 0);
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", closed.port());  // output is queued while the connection is made
  dev.SetByte("COMMTYPE", 1);
  ClosingOwner watcher;
  ASSERT_TRUE(watcher.create("Watcher", "", 0, {}, nullptr));
  auto own = std::make_unique<CDevList>(watcher.handle());
  // The children first, so that they go before their parent.
  struct Row {
    int id, reldev;
  } rows[] = {{3, 1}, {2, 1}, {1, 0}};
  for (const Row& r : rows) {
    dev.SetByte("ID", static_cast<std::uint8_t>(r.id));
    dev.SetByte("RELDEV", static_cast<std::uint8_t>(r.reldev));
    ASSERT_TRUE(own->AddDevice(dev, prof));
  }
  own->LinkChildren();
  ASSERT_EQ(own->FindDeviceById(1)->GetChildren().size(), 2u);
  watcher.pList = own.get();
  watcher.setTimer(1, 5);
  own.reset();
  EXPECT_GE(watcher.pokes, 3);  // during each device's DEINIT
  watcher.pList = nullptr;
  watcher.killTimer(1);
}

}  // namespace
}  // namespace devtest

namespace devtest {
namespace {

TEST_F(DeviceTest, AFillControllerIsMadeForAFillProfileAndMarkedInTheMemoryRecord) {
  std::unique_ptr<CTblData> mem = CreateMemRecord(&db);
  ASSERT_NE(mem, nullptr);
  StationGlobals().pMem = mem.get();
  UseProfile("CONT");
  EXPECT_EQ(Unconnected().GetFillCtl(), nullptr);
  EXPECT_FALSE(mem->GetBool("FILL"));
  UseProfile("FILLCTL");
  prof.SetLong("FILLPSTM", 45);
  prof.SetBool("FILL2SP", true);
  dev.SetByte("ID", 2);
  CDevCommPort& filler = Unconnected();
  ASSERT_NE(filler.GetFillCtl(), nullptr);
  EXPECT_EQ(filler.GetFillCtl()->GetProfile().lPauseTime, 45);
  EXPECT_TRUE(filler.GetFillCtl()->GetProfile().bTwoSpeed);
  EXPECT_TRUE(mem->GetBool("FILL"));
  StationGlobals().pMem = nullptr;
}

}  // namespace
}  // namespace devtest
