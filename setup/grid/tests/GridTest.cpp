// The device grid over the DEV rows: what the cells show, scrolling and
// clicks as tables of cases, the delete with its log row, and the edit
// window opened over the page.
#include <gtest/gtest.h>

#include "setup/grid/tests/GridFixture.h"
#include "station/tests/StationTestSupport.h"

namespace {

using namespace gridtest;

class GridTest : public ::testing::Test {
 protected:
  void AddDev(int id, int wkstn, int type) {
    auto rs = bench->db.openRecordset("DEV");
    rs->addNew();
    rs->setValue("ID", id);
    rs->setValue("WKSTN", wkstn);
    rs->setValue("TYPE", type);
    rs->update();
  }
  void Scroll(unsigned message, unsigned code, int thumb = 0) {
    bench->grid->send(message, static_cast<win::WParam>(code | (static_cast<unsigned>(thumb) << 16)));
    loop.pumpMessages();
  }
  stationtest::StationFolder folder{"grid", "tests", 1};
  win::Loop loop{std::make_unique<win::ManualClock>()};
  std::unique_ptr<GridBench> bench = std::make_unique<GridBench>(folder.dbPath.string(), loop);
};

TEST_F(GridTest, CellsShowEachRowsTypeAndNothingPastTheGrid) {
  AddDev(2, 3, 1);
  AddDev(4, 2, 2);
  AddDev(6, 2, 3);
  AddDev(104, 1, 0);  // past the grid: not kept
  AddDev(1, 200, 0);
  bench->grid->Reload();
  loop.pumpMessages();
  CDeviceLayoutWnd& g = *bench->grid;
  // 52 characters by 8 lines less the two bars.
  EXPECT_EQ(g.VisibleColumns(), 12);
  EXPECT_EQ(g.VisibleRows(), 3);
  struct Case {
    int column, row;
    const char* text;
  };
  for (const Case& c : {Case{1, 1, "LOC"}, Case{2, 3, "CLT"}, Case{4, 2, "SVR"}, Case{6, 2, "***"},
                        Case{3, 3, "   "}, Case{1, 2, "   "}})
    EXPECT_EQ(bench->TextAt(bench->CellCorner(c.column, c.row)), c.text) << c.column << "," << c.row;
  // The heads number from 1; column 0 and row 0 hold no cell.
  EXPECT_EQ(bench->TextAt({4 * g.CharWidth(), 0}), "  1");
  EXPECT_EQ(bench->TextAt({0, 2 * 2 * g.LineHeight()}), "  2");
  EXPECT_EQ(bench->TextAt({0, 0}), "(none)");
  // Scrolled to the right edge: devices 104 and on show XXX.
  Scroll(win::WM_HSCROLL, win::SB_THUMBTRACK, 95);
  EXPECT_EQ(bench->TextAt(bench->CellCorner(8, 1)), "   ");   // device 103
  EXPECT_EQ(bench->TextAt(bench->CellCorner(9, 1)), "XXX");   // device 104
  EXPECT_EQ(g.Cell(104, 1), CDeviceLayoutWnd::kOutside);
  EXPECT_EQ(g.Cell(1, 200), CDeviceLayoutWnd::kOutside);
}

TEST_F(GridTest, ScrollingMovesTheFirstRowAndColumnWithinTheGrid) {
  CDeviceLayoutWnd& g = *bench->grid;
  ASSERT_EQ(g.VisibleRows(), 3);
  ASSERT_EQ(g.VisibleColumns(), 12);
  struct Step {
    unsigned message, code;
    int thumb, first;
  };
  const Step steps[] = {
      {win::WM_VSCROLL, win::SB_LINEUP, 0, 0},        // not above the top
      {win::WM_VSCROLL, win::SB_LINEDOWN, 0, 1},
      {win::WM_VSCROLL, win::SB_PAGEDOWN, 0, 4},      // by the three visible rows
      {win::WM_VSCROLL, win::SB_PAGEUP, 0, 1},
      {win::WM_VSCROLL, win::SB_PAGEUP, 0, 0},
      {win::WM_VSCROLL, win::SB_THUMBTRACK, 99, 99},
      {win::WM_VSCROLL, win::SB_PAGEDOWN, 0, 102},    // never past 104 - 3 + 1
      {win::WM_VSCROLL, win::SB_LINEDOWN, 0, 102},
      {win::WM_VSCROLL, win::SB_THUMBPOSITION, 5, 102},  // the end of a track moves nothing
      {win::WM_VSCROLL, win::SB_LINEUP, 0, 101},
      {win::WM_HSCROLL, win::SB_LINEDOWN, 0, 1},
      {win::WM_HSCROLL, win::SB_PAGEDOWN, 0, 13},
      {win::WM_HSCROLL, win::SB_THUMBTRACK, 95, 95},
      {win::WM_HSCROLL, win::SB_PAGEDOWN, 0, 95},
      {win::WM_HSCROLL, win::SB_PAGEUP, 0, 83},
      {win::WM_HSCROLL, win::SB_PAGEUP, 0, 71},
  };
  for (const Step& s : steps) {
    Scroll(s.message, s.code, s.thumb);
    const bool vertical = s.message == win::WM_VSCROLL;
    EXPECT_EQ(vertical ? g.FirstWorkstation() : g.FirstDevice(), s.first) << s.code << " " << s.thumb;
    // The bar's own position stops where its last page begins.
    const int visible = vertical ? g.VisibleRows() : g.VisibleColumns();
    EXPECT_EQ(g.scrollInfo(vertical ? win::SB_VERT : win::SB_HORZ).pos, std::min(s.first, 104 - visible + 1));
  }
  // The heads follow.
  EXPECT_EQ(bench->TextAt({0, 2 * g.LineHeight()}), "102");
  EXPECT_EQ(bench->TextAt({4 * g.CharWidth(), 0}), " 72");
}

TEST_F(GridTest, ClicksSelectTheCellUnderThemAndTheHeadsNothing) {
  CDeviceLayoutWnd& g = *bench->grid;
  const int cw = g.CharWidth(), lh = g.LineHeight();
  struct Case {
    win::Point at;
    int device, wkstn;  // the selection afterwards
  };
  const Case cases[] = {
      {bench->CellPoint(2, 3), 2, 3},
      {{cw, bench->CellPoint(2, 5).y}, 2, 3},                // the number column: kept
      {{bench->CellPoint(4, 1).x, lh / 2}, 2, 3},            // the number row: kept
      {{3 * 4 * cw - cw / 2, bench->CellPoint(1, 1).y}, 3, 1},    // rounds to the nearer column
      {{3 * 4 * cw - cw / 2 - 1, bench->CellPoint(1, 1).y}, 2, 1},
      {{bench->CellPoint(1, 1).x, 2 * 2 * lh - lh / 2}, 1, 2},
  };
  EXPECT_FALSE(g.HasSelection());
  for (const Case& c : cases) {
    bench->Click(c.at);
    ASSERT_TRUE(g.HasSelection());
    EXPECT_EQ(g.SelectedDevice(), c.device) << c.at.x << "," << c.at.y;
    EXPECT_EQ(g.SelectedWorkstation(), c.wkstn) << c.at.x << "," << c.at.y;
  }
  // The selected cell is drawn on red, the others on white.
  bench->Click(bench->CellPoint(1, 1));
  const win::RecordingContext* paint = loop.headless()->lastPaint(g);
  ASSERT_NE(paint, nullptr);
  for (const win::DrawOp& op : paint->ops()) {
    if (op.kind != win::DrawOp::Text) continue;
    const bool selected = op.rect.left == 4 * cw && op.rect.top == 2 * lh;
    EXPECT_EQ(op.background, selected ? win::rgb(255, 0, 0) : win::rgb(255, 255, 255)) << op.text;
  }
  // Scrolled, a click picks the device and workstation shown there; one
  // past the grid cannot be opened.
  Scroll(win::WM_VSCROLL, win::SB_THUMBTRACK, 101);
  bench->Click(bench->CellPoint(1, 3));
  EXPECT_EQ(g.SelectedWorkstation(), 104);
  bench->DoubleClick(bench->CellPoint(1, 3));
  EXPECT_EQ(bench->asked.back(), "No cell selected");
  EXPECT_EQ(bench->Edit(), nullptr);
}

TEST_F(GridTest, DeleteRemovesTheRowWithOneLogEntryAndRefusesEmptyCells) {
  AddDev(2, 3, 1);
  bench->grid->Reload();
  bench->Delete();  // nothing selected
  bench->DoubleClick({4, 4});  // the corner: still nothing selected
  EXPECT_EQ(bench->asked, (std::vector<std::string>{"No device selected", "No cell selected"}));

  bench->Click(bench->CellPoint(2, 3));
  bench->answers = {msgbox::IdNo};
  bench->Delete();
  EXPECT_EQ(bench->asked.back(), "Delete this device?");
  EXPECT_EQ(bench->Column("SELECT TYPE FROM DEV WHERE ID = 2 And WKSTN = 3"), std::vector<std::string>{"1"});
  bench->answers = {msgbox::IdYes};
  bench->Delete();
  EXPECT_TRUE(bench->Column("SELECT TYPE FROM DEV WHERE ID = 2 And WKSTN = 3").empty());
  EXPECT_EQ(bench->Column("SELECT DESC FROM SYSLOG WHERE EVENT = 213"), std::vector<std::string>{"65 {2,3}"});
  EXPECT_EQ(bench->grid->Cell(2, 3), CDeviceLayoutWnd::kNoRow);
  EXPECT_EQ(bench->TextAt(bench->CellCorner(2, 3)), "   ");
  // The cell is empty now.
  bench->asked.clear();
  bench->Delete();
  EXPECT_EQ(bench->asked, std::vector<std::string>{"No device selected"});
  EXPECT_EQ(bench->Column("SELECT DESC FROM SYSLOG WHERE EVENT = 213").size(), 1u);
}

TEST_F(GridTest, ADoubleClickOpensTheRowOverThePageAndASaveReloadsTheGrid) {
  bench->DoubleClick(bench->CellPoint(5, 2));
  EXPECT_EQ(bench->page.hides, 1) << ::testing::PrintToString(bench->asked);
  CMaintEditWindow* edit = bench->Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->m_strCaption, "Add Device 5 Workstation 2");
  EXPECT_EQ(edit->rect(), bench->page.clientRect());
  // Closed unchanged... a new row is a change of its own: Esc leaves nothing.
  edit->send(win::WM_COMMAND, ID_VIEW_CANCEL);
  loop.pumpMessages();
  EXPECT_EQ(bench->Edit(), nullptr);
  EXPECT_TRUE(bench->Column("SELECT ID FROM DEV WHERE ID = 5").empty());

  bench->DoubleClick(bench->CellPoint(5, 2));
  edit = bench->Edit();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetForm()->SetByte("TYPE", 2), nullptr);
  edit->send(win::WM_COMMAND, ID_VIEW_OK);
  loop.pumpMessages();
  EXPECT_EQ(bench->page.saves, 1) << ::testing::PrintToString(bench->asked);
  EXPECT_EQ(bench->Edit(), nullptr);
  EXPECT_EQ(bench->Column("SELECT TYPE FROM DEV WHERE ID = 5 And WKSTN = 2"), std::vector<std::string>{"2"});
  EXPECT_EQ(bench->TextAt(bench->CellCorner(5, 2)), "SVR");
}

}  // namespace
