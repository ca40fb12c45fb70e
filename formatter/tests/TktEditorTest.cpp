// The ticket layout editor on the default regular ticket, driven by the
// mouse and the keys as a supervisor drives it; then the weighing side
// prints a stored transaction with the layout it saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/records/TblData.h"
#include "common/ui/MsgStatusBar.h"
#include "common/station/SysLog.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/TktFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace dao = platform::dao;
namespace fs = std::filesystem;
using Button = win::Loop::Button;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

class TktEditorTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    AddTran(41, "V77", 45000);
    StartAsSupervisor();
    tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
    ASSERT_NE(tkt, nullptr);
    cw = tkt->CharWidth();
    lh = tkt->LineHeight();
  }
  CTktField* FieldOf(int id) {
    for (auto& f : tkt->Layout().fields)
      if (f->id == id) return f.get();
    return nullptr;
  }
  // The middle of a cell, in the editor's pixels.
  win::Point Cell(int column, int line) const { return {column * cw + cw / 2, line * lh + lh / 2}; }
  void Down(win::Point p, unsigned mods = 0) { loop->mouseDown(*tkt, p, Button::Left, mods), loop->waitPumping(0); }
  void Move(win::Point p) { loop->mouseMove(*tkt, p), loop->waitPumping(0); }
  void Up(win::Point p) { loop->mouseUp(*tkt, p), loop->waitPumping(0); }
  void Drag(win::Point from, win::Point to, unsigned mods = 0) {
    Down(from, mods);
    Move(to);
    Up(to);
  }

  CTktFmtWnd* tkt = nullptr;
  int cw = 0, lh = 0;
};

TEST_F(TktEditorTest, DragsMoveTheSelectionByTheGrabbedCell) {
  CTktField* vehicle = FieldOf(11);  // TRAN1.VEHID at 12,4, 20 long
  CTktField* order = FieldOf(13);    // TRAN1.ORDID at 52,4
  ASSERT_TRUE(vehicle && order);
  // Grabbed three cells in: the field's first character follows the
  // pointer three cells behind it; moves inside one cell repaint nothing.
  Down(Cell(15, 4));
  const int before = tkt->Repaints();
  Move(win::Point{Cell(15, 4).x + 1, Cell(15, 4).y + 1});
  EXPECT_EQ(tkt->Repaints(), before);
  Move(Cell(30, 6));
  EXPECT_EQ(tkt->Repaints(), before + 1);
  Up(Cell(30, 6));
  EXPECT_EQ(vehicle->x, 27);
  EXPECT_EQ(vehicle->y, 6);
  EXPECT_TRUE(vehicle->changed);
  EXPECT_EQ(frame->text(), "Halvik  Regular Ticket Format [Modified]");
  EXPECT_EQ(frame->StatusBar()->GetText(2), "27-46,6");
  EXPECT_EQ(frame->StatusBar()->GetText(1), "TRAN1.VEHID");

  // Ctrl+click adds the second; a drag of either moves both alike.
  Down(Cell(53, 4), win::ModCtrl);
  Up(Cell(53, 4));
  ASSERT_EQ(tkt->Selection().size(), 2u);
  Drag(Cell(28, 6), Cell(30, 8));
  EXPECT_EQ(vehicle->x, 29);
  EXPECT_EQ(vehicle->y, 8);
  EXPECT_EQ(order->x, 54);
  EXPECT_EQ(order->y, 6);
  // Ctrl+click on a selected field only deselects it.
  Down(Cell(55, 6), win::ModCtrl);
  Move(Cell(60, 9));
  Up(Cell(60, 9));
  EXPECT_EQ(order->x, 54);
  EXPECT_EQ(tkt->Selection(), std::vector<CTktField*>{vehicle});

  // Past the left edge and the top (the capture sees negative places): the
  // field stops at column 0 and line 0.
  Drag(Cell(30, 8), win::Point{-5 * cw, -3 * lh});
  EXPECT_EQ(vehicle->x, 0);
  EXPECT_EQ(vehicle->y, 0);
}

TEST_F(TktEditorTest, ALongFieldDroppedNearTheRightEdgeEndsAtTheEdge) {
  tkt->Layout().page.m_byX = 40;
  CTktField* vehicle = FieldOf(11);
  vehicle->ln = 30;
  Drag(Cell(12, 4), Cell(20, 4));
  EXPECT_EQ(vehicle->x, 10);  // 20 + 30 is past 40
  // A drop below the last line lands on it.
  Drag(Cell(10, 4), Cell(10, 45));
  EXPECT_EQ(vehicle->y, 29);
}

TEST_F(TktEditorTest, BandsSelectTheSameFieldsDrawnEitherWay) {
  // Lines 7-9, columns 0-26: Gross, Tare, Net and their weights. The band's
  // left and top reach 4 pixels past its corner.
  const win::Point topRight{27 * cw, 7 * lh + 2}, bottomLeft{2, 10 * lh + 2};
  Drag(topRight, bottomLeft);
  const auto one = tkt->Selection();
  EXPECT_EQ(one.size(), 6u);
  Drag(bottomLeft, topRight);
  auto two = tkt->Selection();
  EXPECT_EQ(two.size(), 6u);
  std::sort(two.begin(), two.end());
  auto first = one;
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, two);
  // A band that misses by more than the 4 pixels takes none.
  Drag({27 * cw, 7 * lh + 6}, bottomLeft);
  EXPECT_EQ(tkt->Selection().size(), 4u);  // the Gross line is left out
}

TEST_F(TktEditorTest, DoubleClicksOpenTheFieldDialogWithLiveValues) {
  // On a field: the dialog shows its values and those of the newest
  // transaction; OK takes what was typed.
  Dialog("Edit Field", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdExp), "TRAN1.VEHID");
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdExpResult).substr(0, 3), "V77");
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdCondResult), "True");
    d.setItemText(CEditFieldDlg::IdLength, "8");
    d.setItemText(CEditFieldDlg::IdCond, "TRAN1.GROSSWT>1000");
    FormTest::Click(d, win::IDOK);
  });
  loop->doubleClick(*tkt, Cell(13, 4));
  loop->waitPumping(0);
  CTktField* vehicle = FieldOf(11);
  EXPECT_EQ(vehicle->ln, 8);
  EXPECT_EQ(vehicle->cond, "TRAN1.GROSSWT>1000");
  EXPECT_TRUE(tkt->IsModified());
  // On empty paper: a new field where the pointer was.
  Dialog("New Field", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdExp), "\"New Field\"");
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdId), "34");
    EXPECT_EQ(d.itemText(CEditFieldDlg::IdLength), "11");
    FormTest::Click(d, win::IDOK);
  });
  loop->doubleClick(*tkt, Cell(30, 20));
  loop->waitPumping(0);
  CTktField* added = FieldOf(34);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->x, 30);
  EXPECT_EQ(added->y, 20);
  EXPECT_EQ(tkt->Selection(), std::vector<CTktField*>{added});
}

TEST_F(TktEditorTest, KeysEditAndTheSaveIsPrintedByTheWeighingSide) {
  tkt->setFocus();
  // Ctrl+C and Ctrl+V go through the editor's key filter to the frame's
  // accelerators: the copy comes back as new fields at the same place.
  Down(Cell(1, 5));  // "Material"
  Up(Cell(1, 5));
  loop->pressKey('C', win::ModCtrl);
  loop->waitPumping(0);
  EXPECT_TRUE(loop->backend().clipboardText().starts_with("\"ID\",\"X\",\"Y\""));
  loop->pressKey('V', win::ModCtrl);
  loop->waitPumping(0);
  ASSERT_NE(FieldOf(34), nullptr);
  EXPECT_EQ(FieldOf(34)->exp, "\"Material\"");
  EXPECT_EQ(FieldOf(34)->y, 5);
  // Delete removes the pasted copy again; Ctrl+X cuts "Order".
  loop->pressKey(win::VK_DELETE);
  loop->waitPumping(0);
  EXPECT_TRUE(FieldOf(34)->deleted);
  Down(Cell(41, 4));
  Up(Cell(41, 4));
  loop->pressKey('X', win::ModCtrl);
  loop->waitPumping(0);
  EXPECT_TRUE(FieldOf(12)->deleted);
  // The vehicle moves to column 30, line 15.
  Drag(Cell(12, 4), Cell(30, 15));
  ASSERT_EQ(FieldOf(11)->x, 30);

  ASSERT_TRUE(frame->chooseMenuItem(formcmd::Save));
  EXPECT_FALSE(tkt->IsModified());
  EXPECT_EQ(frame->text(), "Halvik  Regular Ticket Format");
  const auto changes = Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].starts_with("0")) << changes[0];
  EXPECT_NE(changes[0].find(" {E:11,30,15,20,0,0,,TRAN1.VEHID,0}"), std::string::npos) << changes[0];
  EXPECT_NE(changes[0].find(" {D:12,\"Order\",\"Order\"}"), std::string::npos) << changes[0];
  EXPECT_EQ(changes[0].find(" {A:"), std::string::npos) << changes[0];  // the pasted copy was deleted unsaved
  EXPECT_TRUE(Column("SELECT ID FROM TKT WHERE ID = 12").empty());
  EXPECT_EQ(Column("SELECT X FROM TKT WHERE ID = 11"), std::vector<std::string>{"30"});
  EXPECT_EQ(FieldOf(11)->x, 30);  // reloaded

  // The weighing side prints the stored transaction with the saved layout.
  const std::string printed = (folder->root / "printed").string();
  fs::create_directories(printed);
  setenv("HALVIK_PRINTERS", ("*Tickets|PDF|file:" + printed).c_str(), 1);
  {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    LoadSysSettingsRecord(&db);
    CSysLog log(&db, 1);
    COutputTranUtl engine(&db, SysSettings().pRecord.get(), &log, nullptr, 0, true, false);
    ASSERT_TRUE(engine.OpenSets("", "[TRANNUM]"));
    ASSERT_NE(engine.FindTran("41", "", false), nullptr);
    engine.ReadRelated(true);
    EXPECT_TRUE(engine.PrintTicket(false, 2, nullptr));
    engine.CloseSets();
    SysSettings().pRecord.reset();
    db.close();
  }
  unsetenv("HALVIK_PRINTERS");
  std::string pdf;
  for (const auto& e : fs::directory_iterator(printed))
    if (e.path().extension() == ".pdf") pdf = e.path().string();
  ASSERT_FALSE(pdf.empty());
  const std::string words = Shell("pdftotext -bbox '" + pdf + "' -");
  auto where = [&words](const std::string& w) {
    double x = -1, y = -1;
    const std::size_t at = words.find(">" + w + "</word>");
    if (at != std::string::npos)
      std::sscanf(words.c_str() + words.rfind("<word", at), "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y);
    return std::pair{x, y};
  };
  const auto [vx, vy] = where("V77");
  const auto [mx, my] = where("Material");  // column 0, line 5
  const auto [gx, gy] = where("Gross");     // column 0, line 7
  ASSERT_GE(vx, 0) << words;
  ASSERT_GE(mx, 0) << words;
  const double line = (gy - my) / 2;
  EXPECT_NEAR((vy - my) / line, 10, 0.2);       // line 15
  EXPECT_NEAR((vx - mx) / 6.0, 30, 0.5);        // column 30, 6 points a column
  EXPECT_EQ(words.find(">Order</word>"), std::string::npos);
}

TEST_F(TktEditorTest, ScrollingMovesTheFirstVisibleLineWithinTheTicket) {
  // The editor lies between the header and the status bar, also resized.
  frame->move(win::Rect{0, 0, 800, 400});
  EXPECT_EQ(tkt->rect().top, frame->Header()->rect().bottom);
  EXPECT_EQ(tkt->rect().bottom, frame->StatusBar()->rect().top);
  const int visible = tkt->clientRect().height() / lh;
  ASSERT_LT(visible, 30);  // the ticket is 30 lines long
  auto first = [this] { return tkt->scrollInfo(win::SB_VERT).pos; };
  struct Step {
    unsigned code;
    int thumb, expect;
  };
  const Step steps[] = {
      {win::SB_LINEUP, 0, 0},                              // not above the top
      {win::SB_LINEDOWN, 0, 1},
      {win::SB_PAGEDOWN, 0, std::min(1 + visible, 30 - visible + 1)},
      {win::SB_PAGEDOWN, 0, 30 - visible + 1},             // never past the end
      {win::SB_PAGEUP, 0, 30 - visible + 1 <= visible ? 0 : 30 - 2 * visible + 1},
      {win::SB_THUMBTRACK, 3, 3},
      {win::SB_THUMBPOSITION, 9, 3},                       // the end of a track moves nothing
  };
  for (const Step& s : steps) {
    tkt->send(win::WM_VSCROLL, static_cast<win::WParam>(s.code | (static_cast<unsigned>(s.thumb) << 16)));
    EXPECT_EQ(first(), s.expect) << s.code;
  }
  // A field is hit where it is drawn: three lines up.
  Down(Cell(13, 1));
  Up(Cell(13, 1));
  EXPECT_EQ(tkt->Selection(), std::vector<CTktField*>{FieldOf(11)});
}

TEST_F(TktEditorTest, ADatabaseErrorInTheSaveLeavesTheStoredRowsAsTheyWere) {
  const auto before = Column("SELECT X FROM TKT ORDER BY ID");
  Drag(Cell(12, 4), Cell(30, 15));  // written first, then undone
  CTktField* last = FieldOf(33);
  last->exp = "\"" + std::string(300, 'x') + "\"";  // longer than the column holds
  last->changed = true;
  Box("QET Database error");
  EXPECT_FALSE(frame->chooseMenuItem(formcmd::Save) && !tkt->IsModified());
  EXPECT_TRUE(tkt->IsModified());
  EXPECT_EQ(FieldOf(11)->x, 30);  // the editor keeps its fields
  EXPECT_EQ(Column("SELECT X FROM TKT ORDER BY ID"), before);
  EXPECT_TRUE(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220").empty());
  last->exp = "TRAN1.TRANNUM";
}

}  // namespace
