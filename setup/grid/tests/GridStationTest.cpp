// The grid and the weighing program of that workstation: a device row made
// in a new cell for a TCP indicator at the simulator's port is set up and
// polled at the next start, and once deleted it is set up no more.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "setup/grid/tests/GridFixture.h"
#include "station/tests/MainWindowFixture.h"

namespace {

using namespace gridtest;
using stationtest::MainWindowFixture;

class GridStationTest : public MainWindowFixture {
 protected:
  // The station's own indicator row goes; the grid is then worked before
  // the weighing program starts.
  void StartAfter(const std::function<void(GridBench&)>& work) {
    Start(nullptr, [&] {
      GridBench bench(folder->dbPath.string(), *loop);
      bench.db.deleteRows("DEV", "[ID] = 1 And [WKSTN] = 1");
      bench.grid->Reload();
      loop->pumpMessages();
      work(bench);
    });
  }
};

TEST_F(GridStationTest, ARowSavedInANewCellIsPolledByTheWeighingProgram) {
  StartAfter([&](GridBench& bench) {
    EXPECT_EQ(bench.TextAt(bench.CellCorner(1, 1)), "   ");
    bench.DoubleClick(bench.CellPoint(1, 1));
    CMaintEditWindow* edit = bench.Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_strCaption, "Add Device 1 Workstation 1");
    CDspList* form = edit->GetForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->SetByte("COMMTYPE", 1), nullptr);  // TCP
    form->FindField("PROF")->SetCtlText("CONT");
    form->FindField("IPADDR")->SetCtlText("127.0.0.1");
    form->FindField("IPPORT")->SetCtlText(std::to_string(sim->port()));
    edit->send(win::WM_COMMAND, ID_VIEW_OK);
    loop->pumpMessages();
    EXPECT_EQ(bench.Edit(), nullptr);
    EXPECT_EQ(bench.TextAt(bench.CellCorner(1, 1)), "LOC");
    EXPECT_EQ(bench.Column("SELECT IPPORT FROM DEV WHERE ID = 1 And WKSTN = 1"),
              std::vector<std::string>{std::to_string(sim->port())});
  });
  ASSERT_NE(Slot(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find(stationtest::kInitText) != std::string::npos; }));
  EXPECT_TRUE(PumpUntil([&] { return Slot()->lNoData == 0 && Slot()->strWeight.find("12340") != std::string::npos; }))
      << Slot()->strWeight;
}

TEST_F(GridStationTest, ADeletedRowIsSetUpNoMore) {
  Start(nullptr, [&] {
    GridBench bench(folder->dbPath.string(), *loop);
    ASSERT_EQ(bench.TextAt(bench.CellCorner(1, 1)), "LOC");
    bench.Click(bench.CellPoint(1, 1));
    bench.answers = {msgbox::IdYes};
    bench.Delete();
    EXPECT_EQ(bench.TextAt(bench.CellCorner(1, 1)), "   ");
  });
  ASSERT_TRUE(main->IsDatabaseOpen());
  ASSERT_NE(main->Header(), nullptr);
  EXPECT_EQ(main->Header()->ScaleCount(), 0);
  for (int i = 0; i < 20; ++i) loop->waitPumping(50);
  EXPECT_EQ(sim->received().find(stationtest::kInitText), std::string::npos) << sim->received();
}

}  // namespace
