// The station programs' frame base: its start-up steps make its objects the
// station's and its close-down lets go of them, and the frame messages every
// program answers alike (size, clock change, least size, destruction).
#include <gtest/gtest.h>

#include <memory>

#include "common/app/StationFrame.h"
#include "common/core/MainWindow.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/tests/StationDbFixture.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;
using namespace stationtest;

constexpr int kTimeChanged = 219;

class Frame : public CStationFrame {
 public:
  Frame() : CStationFrame(kTimeChanged) {}
  ~Frame() override {
    FreeFrameObjects();
    destroy();
  }
  void ReadMailslot() override {}

  // The steps of a start: the database, the log, the settings, the records
  // and the status bar, with a header over the top.
  bool Start() {
    if (!CreateFrameWindow("TestFrame", "", win::Rect{0, 0, 1000, 700})) return false;
    if (!OpenStationDb(m_db)) return false;
    BindDatabase();
    OpenSysLog();
    ReadStationSettings(true);
    CreateStationRecords();
    if (!CreateFrameStatusBar()) return false;
    header = std::make_unique<win::Window>();
    if (!header->create("Header", "", win::WS_CHILD | win::WS_VISIBLE, win::Rect{0, 0, 10, 10}, this)) return false;
    ShowFrame(win::SW_SHOWNORMAL);
    return true;
  }
  void LayOut() override { below = LayOutBars(header.get()); }
  void Close() { CloseFrameDatabase(); }
  CTblData* Profile() const { return m_pProfile.get(); }
  CTblData* Mem() const { return m_pMem.get(); }

  std::unique_ptr<win::Window> header;
  win::Rect below;
};

class StationFrameTest : public StationDbTest {
 protected:
  void SetUp() override {
    StationDbTest::SetUp();
    StationConfig().strDbPath = path;
    StationConfig().strConnect = std::string(";PWD=") + kTestDbPassword;
  }
  void TearDown() override {
    SetStationMainWindow(nullptr);
    SetStationStatusBar(nullptr);
    StationDbTest::TearDown();
  }
  win::Loop loop{std::make_unique<win::ManualClock>()};
};

TEST_F(StationFrameTest, StartMakesTheObjectsTheStationsAndCloseLetsGoOfThem) {
  Frame frame;
  ASSERT_TRUE(frame.Start());
  CStationGlobals& g = StationGlobals();
  EXPECT_EQ(g.pDatabase, &frame.Database());
  EXPECT_EQ(g.pSysLog, frame.SysLog());
  EXPECT_EQ(g.pMem, frame.Mem());
  EXPECT_EQ(g.pProfile, nullptr);  // nobody is logged in
  EXPECT_EQ(StationStatusBar(), frame.StatusBar());
  EXPECT_EQ(StationMainWindow(), &frame);
  ASSERT_NE(SysSettings().pRecord, nullptr);

  frame.Close();
  EXPECT_FALSE(frame.IsDatabaseOpen());
  EXPECT_EQ(g.pDatabase, nullptr);
  EXPECT_EQ(g.pSysLog, nullptr);
  EXPECT_EQ(g.pMem, nullptr);
  EXPECT_EQ(StationStatusBar(), nullptr);
  EXPECT_EQ(StationMainWindow(), nullptr);
  EXPECT_EQ(SysSettings().pRecord, nullptr);
  EXPECT_EQ(frame.SysLog(), nullptr);
  EXPECT_EQ(frame.StatusBar(), nullptr);
}

TEST_F(StationFrameTest, CloseLeavesTheGlobalsOfAnotherFrame) {
  Frame frame;
  ASSERT_TRUE(frame.Start());
  CTblData other(nullptr, "OPPROF");
  StationGlobals().pProfile = &other;
  frame.Close();
  EXPECT_EQ(StationGlobals().pProfile, &other);
  StationGlobals().pProfile = nullptr;
}

TEST_F(StationFrameTest, FrameMessages) {
  Frame frame;
  ASSERT_TRUE(frame.Start());

  // A size change lays out the status bar along the bottom and the header
  // over the top fifth.
  frame.move(win::Rect{0, 0, 900, 600});
  const win::Rect client = frame.clientRect();
  const int bar = frame.StatusBar()->rect().height();
  ASSERT_GT(bar, 0);
  EXPECT_EQ(frame.StatusBar()->rect(), (win::Rect{0, client.height() - bar, client.width(), client.height()}));
  const int top = static_cast<int>(client.height() * 0.2);
  EXPECT_EQ(frame.header->rect(), (win::Rect{0, 0, client.width(), top}));
  EXPECT_EQ(frame.below, (win::Rect{0, top, client.width(), client.height() - bar}));

  win::MinMaxInfo info;
  frame.send(win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LParam>(&info));
  EXPECT_EQ(info.minTrackSize, (win::Point{635, 475}));

  // A change of the clock is logged with the frame's event.
  frame.send(win::WM_TIMECHANGE);
  platform::dao::RecordsetOptions o;
  o.filter = "[EVENT] = 219";
  EXPECT_EQ(db.openRecordset("SYSLOG", platform::dao::RecordsetType::Snapshot, o)->recordCount(), 1);

  // The frame's destruction ends the loop.
  EXPECT_FALSE(loop.quitting());
  frame.destroy();
  EXPECT_TRUE(loop.quitting());
}

}  // namespace
