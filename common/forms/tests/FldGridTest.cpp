// The line grid: lines in and out, the cell edit's keys, deleting and
// inserting lines, and texts longer than the grid's first rows.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/forms/FldGrid.h"
#include "common/forms/tests/FormsFixture.h"
#include "common/records/FldString.h"
#include "platform/win/DeviceContext.h"

using namespace formstest;

namespace {

class FldGridTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_TRUE(grid.Create(&page, 601, {10, 10, 300, 110}, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP));
  }
  std::vector<std::string> Rows(int n) {
    std::vector<std::string> out;
    for (int r = 0; r < n; ++r) out.push_back(grid.textMatrix(r, 1));
    return out;
  }
  void Keys(const std::string& text) {
    loop.typeText(text);
    loop.pumpMessages();
  }
  void Key(int vk) {
    loop.pressKey(vk);
    loop.pumpMessages();
  }
  CFldGrid grid;
};

TEST_F(FldGridTest, SetUpNumbersFiftyRows) {
  EXPECT_EQ(grid.rows(), 50);
  EXPECT_EQ(grid.fixedRows(), 0);
  EXPECT_EQ(grid.fixedCols(), 1);
  EXPECT_EQ(grid.textMatrix(0, 0), "1");
  EXPECT_EQ(grid.textMatrix(49, 0), "50");
  EXPECT_EQ(grid.colWidth(0), 250);
  EXPECT_EQ(grid.colWidth(1), 1600);
  EXPECT_EQ(grid.colAlignment(1), win::GRID_ALIGN_LEFT_TOP);
  EXPECT_FALSE(grid.GetCellEdit().shown());
}

TEST_F(FldGridTest, LinesInAndOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r\nthree"},  // trailing empty line dropped
                        Case{"", ""}, Case{"a\r\n \t\r\nb", "a\r\n \t\r\nb"},      // inner lines kept as they are
                        Case{"x\r\n  \r\n", "x"}, Case{"\r\n\r\nz", "\r\n\r\nz"},
                        Case{"first only\nno split", "first only\nno split"}}) {
    SCOPED_TRACE(c.in);
    grid.SetLines(c.in);
    EXPECT_EQ(grid.GetLines(), c.out);
  }
  grid.SetLines("a\r\nb");
  grid.SetLines("c");
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"c", ""}));  // every row emptied first
}

TEST_F(FldGridTest, CellEditKeys) {
  grid.SetLines("alpha\r\nbeta");
  grid.setFocus();
  // Enter edits the line with its text selected, at the cell's pixels.
  Key(win::VK_RETURN);
  CGridEdit& edit = grid.GetCellEdit();
  ASSERT_TRUE(edit.shown());
  EXPECT_TRUE(edit.hasFocus());
  EXPECT_EQ(edit.text(), "alpha");
  EXPECT_EQ(edit.sel(), std::make_pair(0, 5));
  win::Size ppi = grid.getDC()->pixelsPerInch();
  const int left = 250 * ppi.cx / 1440;
  EXPECT_EQ(edit.rect(), (win::Rect{left, 0, left + 1600 * ppi.cx / 1440, 240 * ppi.cy / 1440}));
  Keys("A");  // replaces the selection
  Key(win::VK_RETURN);  // back to the grid, which keeps the line
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_FALSE(edit.shown());
  EXPECT_EQ(grid.textMatrix(0, 1), "A");

  // A character starts a new text; Esc drops it.
  Keys("q");
  EXPECT_EQ(edit.text(), "q");
  EXPECT_EQ(edit.sel(), std::make_pair(1, 1));
  Key(win::VK_ESCAPE);
  EXPECT_EQ(grid.textMatrix(0, 1), "A");
  EXPECT_TRUE(grid.hasFocus());

  // Down keeps the typing and moves on; so does leaving the edit.
  Keys("B");
  Key(win::VK_DOWN);
  EXPECT_EQ(grid.textMatrix(0, 1), "B");
  EXPECT_EQ(grid.row(), 1);
  grid.doubleClick();
  EXPECT_EQ(edit.text(), "beta");
  Keys("C");
  Key(win::VK_UP);
  EXPECT_EQ(grid.textMatrix(1, 1), "C");
  EXPECT_EQ(grid.row(), 0);
  EXPECT_TRUE(grid.hasFocus());
  Key(win::VK_UP);  // at the first row it stays
  EXPECT_EQ(grid.row(), 0);
  EXPECT_TRUE(grid.hasFocus());
  Keys("D");
  EXPECT_EQ(edit.text(), "D");
  EXPECT_TRUE(edit.shown());
  EXPECT_TRUE(edit.hasFocus());
  page.setFocus();
  loop.pumpMessages();
  EXPECT_EQ(grid.textMatrix(0, 1), "D");
}

TEST_F(FldGridTest, DeleteAndInsertLines) {
  grid.SetLines("1\r\n2\r\n3\r\n4\r\n5");
  grid.setFocus();
  grid.setRow(1);
  Key(win::VK_DELETE);
  EXPECT_EQ(grid.GetLines(), "1\r\n3\r\n4\r\n5");
  EXPECT_EQ(grid.row(), 1);
  grid.setRow(3);
  Key(win::VK_DELETE);  // the last line: emptied
  EXPECT_EQ(grid.GetLines(), "1\r\n3\r\n4");
  grid.setRow(10);
  Key(win::VK_DELETE);  // below the text: nothing
  EXPECT_EQ(grid.GetLines(), "1\r\n3\r\n4");

  grid.SetLines("only");
  grid.setRow(0);
  Key(win::VK_INSERT);
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"", "only"}));
  EXPECT_EQ(grid.row(), 0);
}

TEST_F(FldGridTest, LongTextIsKeptWhole) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
  grid.SetLines(text);
  EXPECT_EQ(grid.rows(), 60);
  EXPECT_EQ(grid.textMatrix(59, 0), "60");
  EXPECT_EQ(grid.GetLines(), text);

  // Insert while the last row holds text adds a row rather than drop a line.
  grid.setFocus();
  grid.setRow(0);
  Key(win::VK_INSERT);
  EXPECT_EQ(grid.rows(), 61);
  EXPECT_EQ(grid.GetLines(), "\r\n" + text);
  Key(win::VK_DOWN);
  EXPECT_EQ(grid.row(), 1);
}

TEST_F(FldGridTest, StringFieldEditsItsTextInTheGrid) {
  auto* notes = MakeItem<CFldString>("NOTES");
  notes->SetStored("a\r\nb");
  auto one = Make<CDspString>(MakeItem<CFldString>("L1"), 2, "One line", 0x0C);
  auto f = Make<CDspString>(notes, 3, "Notes", 0x04);
  ASSERT_NE(f->GetGrid(), nullptr);
  EXPECT_EQ(f->GetEdit(), nullptr);
  EXPECT_EQ(f->GetGrid()->id(), 603);
  EXPECT_EQ(f->GetGrid()->rect().height(), 4 * FormCharHeight());
  EXPECT_EQ(one->GetGrid()->rect().height(), FormCharHeight());  // flag 0x08: one line high
  EXPECT_FALSE(one->GetItem()->IsSecret());
  EXPECT_FALSE(f->IsChanged());
  f->GetGrid()->setFocus();
  f->GetGrid()->setRow(1);
  Key(win::VK_RETURN);
  Keys("c");
  // A line still being typed counts, and the typing goes on.
  EXPECT_TRUE(f->IsChanged());
  f->ReadEditCtl();
  EXPECT_EQ(notes->GetNew(), "a\r\nc");
  EXPECT_TRUE(f->GetGrid()->GetCellEdit().shown());
}

}  // namespace
