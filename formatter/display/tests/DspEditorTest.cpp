// The display form editor without a display: picking rows with the mouse
// and the arrow keys, Delete and Insert, the dialog on Enter, the page tabs,
// the write-back of pages and of rows it does not show, and a form edited
// in the formatter that the station's record edit window then builds.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/lists/MaintEditWindow.h"
#include "common/ui/MsgStatusBar.h"
#include "formatter/SelectFmtDlg.h"
#include "formatter/display/DspFieldDlg.h"
#include "formatter/display/tests/DspTestSupport.h"
#include "platform/win/CommonControls.h"

namespace {

using namespace dsptest;
using D = CDspFieldDlg;

// A: line 0; a rule; B: line 1; "^" 3; C: line 3; "+" 2; D: line 6.
std::vector<DspRow> SmallForm() {
  std::vector<DspRow> rows = {Row("A"), Row("?A = 1"), Row("B"), Row("^", 0, 0, 0, 0, 3), Row("C"),
                              Row("+", 0, 0, 0, 0, 2), Row("D")};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].cnt = static_cast<int>(i);
  return rows;
}

win::Point Inside(const win::Rect& r) { return {r.left + 2, r.top + 2}; }

TEST_F(DspTest, RowsAreLaidOutOnTheFormsCellsAndPickedByMouseAndKeys) {
  WriteRows(900, SmallForm());
  CDspFmtWnd* e = Edit(900);
  const int cw = e->CellWidth(), ch = e->CellHeight();
  EXPECT_EQ(e->GridColumns(), 635 / cw);
  EXPECT_EQ(e->GridRows(), 370 / ch);
  EXPECT_EQ(SelectedFld(), "A");  // the first row that is no line or rule row

  // Lines: a rule row takes none; "^" 3 sets line 3; "+" 2 adds two.
  ASSERT_TRUE(e->BoxesOf(2));
  EXPECT_EQ(e->BoxesOf(2)->prompt, (win::Rect{cw, ch, 16 * cw, 2 * ch}));
  EXPECT_EQ(e->BoxesOf(2)->input, (win::Rect{17 * cw, ch, 37 * cw, 2 * ch}));
  EXPECT_EQ(e->BoxesOf(4)->prompt.top, 3 * ch);
  EXPECT_EQ(e->BoxesOf(6)->prompt.top, 6 * ch);
  EXPECT_FALSE(e->BoxesOf(1));  // the rule
  EXPECT_FALSE(e->BoxesOf(3));

  // The rule is not drawn: grey boxes only for A-D, the selection's texts red.
  e->update();
  const auto* paint = loop->headless()->lastPaint(*e);
  ASSERT_NE(paint, nullptr);
  int grey = 0;
  std::vector<std::string> red;
  for (const win::DrawOp& op : paint->ops()) {
    if (op.kind == win::DrawOp::FillRect && op.color == win::rgb(175, 175, 175)) ++grey;
    if (op.kind == win::DrawOp::Text) {
      EXPECT_EQ(op.text.find("?A"), std::string::npos);
      if (op.color == win::rgb(255, 0, 0)) red.push_back(op.text.substr(0, 2));
    }
  }
  EXPECT_EQ(grey, 8);
  EXPECT_EQ(red, (std::vector<std::string>{"__", "A_"}));

  // A click on B's input box; a click on the empty line of the rule hits nothing.
  ClickAt(Inside(e->BoxesOf(2)->input));
  EXPECT_EQ(SelectedFld(), "B");
  EXPECT_EQ(frame->StatusBar()->GetText(1), "B");
  ClickAt({2 * cw, 2 * ch + 2});
  EXPECT_EQ(SelectedFld(), "B");
  // A box's right and bottom edges are outside it: the bottom edge of A is
  // the top of B on the next line.
  ClickAt({e->BoxesOf(4)->prompt.right, e->BoxesOf(4)->prompt.top});
  EXPECT_EQ(SelectedFld(), "B");
  ClickAt({e->BoxesOf(4)->prompt.right - 1, e->BoxesOf(4)->prompt.top});
  EXPECT_EQ(SelectedFld(), "C");
  ClickAt({e->BoxesOf(0)->prompt.left, e->BoxesOf(0)->prompt.bottom});
  EXPECT_EQ(SelectedFld(), "B");

  // Up and Down walk every row of the page, line rows too.
  const struct {
    int key;
    const char* then;
  } walk[] = {{win::VK_UP, "?A = 1"}, {win::VK_UP, "A"},  {win::VK_UP, "A"},
              {win::VK_DOWN, "?A = 1"}, {win::VK_DOWN, "B"}, {win::VK_DOWN, "^"}};
  for (const auto& step : walk) {
    Key(step.key);
    EXPECT_EQ(SelectedFld(), step.then);
  }
  EXPECT_FALSE(e->IsModified());

  // One line down: A is above the window, not drawn, but still moves the
  // line on; "^" counts from the page's top.
  e->send(win::WM_VSCROLL, win::SB_LINEDOWN);
  EXPECT_FALSE(e->BoxesOf(0));
  EXPECT_EQ(e->BoxesOf(2)->prompt.top, 0);
  EXPECT_EQ(e->BoxesOf(4)->prompt.top, 2 * ch);
  e->send(win::WM_VSCROLL, win::SB_LINEUP);
  e->send(win::WM_VSCROLL, win::SB_LINEUP);  // not above 0
  EXPECT_EQ(e->BoxesOf(0)->prompt.top, 0);
}

TEST_F(DspTest, DeleteInsertAndEnterChangeThePageAroundTheSelection) {
  WriteRows(900, {Row("A"), Row("B")});
  CDspFmtWnd* e = Edit(900);
  auto order = [&] {
    std::string s;
    for (const DspRow& r : e->Page(0)) s += r.fld + " ";
    return s;
  };
  // Insert copies the selection's columns into the dialog; OK puts the row
  // before the selection, with Shift after it; Cancel drops it.
  Dialog(D::kTitle, [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdX1), "1");
    EXPECT_EQ(d.itemText(D::IdL2), "20");
    EXPECT_EQ(d.itemText(D::IdStr), "-1");
    EXPECT_EQ(d.itemText(D::IdY), "1");
    d.setItemText(D::IdFld, "N1");
    Click(d, win::IDOK);
  });
  Key(win::VK_INSERT);
  EXPECT_EQ(order(), "N1 A B ");
  EXPECT_EQ(SelectedFld(), "N1");
  Dialog(D::kTitle, [](win::Dialog& d) {
    d.setItemText(D::IdFld, "N2");
    Click(d, win::IDOK);
  });
  Key(win::VK_INSERT, win::ModShift);
  EXPECT_EQ(order(), "N1 N2 A B ");
  Dialog(D::kTitle, [](win::Dialog& d) { Click(d, win::IDCANCEL); });
  Key(win::VK_INSERT);
  EXPECT_EQ(order(), "N1 N2 A B ");
  EXPECT_TRUE(e->IsModified());
  EXPECT_TRUE(frame->text().ends_with(" [Modified]"));

  // Enter edits the selection in place.
  Dialog(D::kTitle, [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdFld), "N2");
    d.setItemText(D::IdX2, "30");
    Click(d, win::IDOK);
  });
  Key(win::VK_RETURN);
  EXPECT_EQ(e->SelectedItem()->x2, 30);

  // Delete: the next row, else the one before, else none.
  Key(win::VK_DELETE);
  EXPECT_EQ(SelectedFld(), "A");
  Key(win::VK_DOWN);
  Key(win::VK_DELETE);
  EXPECT_EQ(SelectedFld(), "A");
  Key(win::VK_DELETE);
  Key(win::VK_DELETE);
  EXPECT_EQ(SelectedFld(), "<none>");
  EXPECT_TRUE(e->Page(0).empty());

  // With no selection Insert opens with 0, 10, 10, 10 and makes the shown
  // page's only row.
  e->ShowPage(4);
  Dialog(D::kTitle, [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(D::IdX1) + d.itemText(D::IdX2) + d.itemText(D::IdL1) + d.itemText(D::IdL2), "0101010");
    d.setItemText(D::IdFld, "ONLY");
    Click(d, win::IDOK);
  });
  Key(win::VK_INSERT);
  EXPECT_EQ(e->Selected(), (CDspFmtWnd::Selection{4, 0}));

  // Saving leaves just that row, at 4000.
  Box("Save Display Format Changes?", msgbox::IdYes);
  EXPECT_EQ(e->CanClose(), 0);
  EXPECT_EQ(Stored(900), std::vector<std::string>{"4000 ONLY"});
}

TEST_F(DspTest, PagesAreWrittenInOrderAndRowsBeyondThemComeBackUnchanged) {
  // Stored out of order: read in position order all the same.
  std::vector<DspRow> rows = {Row("Q"), Row("P"), Row("H"), Row("R")};
  rows[0].cnt = 3009;
  rows[1].cnt = 3005;
  rows[2].cnt = 12007;
  rows[3].cnt = 1;
  WriteRows(901, rows);
  CDspFmtWnd* e = Edit(901);
  ASSERT_EQ(e->Page(3).size(), 2u);
  EXPECT_EQ(e->Page(3)[0].fld, "P");
  EXPECT_EQ(e->HiddenRows().size(), 1u);
  EXPECT_EQ(SelectedFld(), "R");

  // A tab of an empty page shows nothing and keeps the selection.
  ASSERT_NE(e->Tabs(), nullptr);
  EXPECT_EQ(e->Tabs()->itemCount(), 10);
  e->Tabs()->choose(5);
  loop->waitPumping(0);
  EXPECT_EQ(e->ShownPage(), 5);
  EXPECT_FALSE(e->BoxesOf(0));
  EXPECT_EQ(SelectedFld(), "R");

  // Unchanged rows are written back as they were, renumbered per page, in
  // the language they were read in though the program's changed since.
  e->SetModified();
  SetCurrentLanguage(1);
  Box("", msgbox::IdYes);  // the close question, in a language without texts
  EXPECT_EQ(e->CanClose(), 0);
  SetCurrentLanguage(0);
  EXPECT_EQ(Stored(901), (std::vector<std::string>{"0 R", "3000 P", "3001 Q", "12007 H"}));
  EXPECT_EQ(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220"), std::vector<std::string>{"901"});
  EXPECT_FALSE(e->IsModified());
}

TEST_F(DspTest, AFailedWriteKeepsTheEditorAndItsChanges) {
  WriteRows(902, {Row("A"), Row("B")});
  CDspFmtWnd* e = Edit(902);
  Key(win::VK_DELETE);
  // The table goes away under the editor: the write cannot open it.
  {
    dao::Database db;
    OpenDb(db);
    db.deleteTable("DSP");
  }
  Box("Save Display Format Changes?", msgbox::IdYes);
  Box("QET Database error");
  Box("Failed to open [DSP] table");
  EXPECT_EQ(e->CanClose(), 2);
  EXPECT_TRUE(e->IsModified());
  EXPECT_EQ(e->Page(0).size(), 1u);
  // No leaves it without writing.
  Box("Save Display Format Changes?", msgbox::IdNo);
  EXPECT_EQ(e->CanClose(), 0);
}

TEST_F(DspTest, FormZeroEditedInTheFormatterIsBuiltByTheVehicleEditWindow) {
  InstallDisplayEditor();
  // The chooser's first entry is form 0 of table 0.
  Dialog("Select Display to Customize", [](win::Dialog& d) {
    dynamic_cast<win::ListBox&>(*d.item(CSelectFmtDlg::IdList)).clickItem(0);
    Click(d, win::IDOK);
  });
  frame->send(win::WM_COMMAND, formcmd::CustDisplay);
  loop->waitPumping(0);
  auto* e = dynamic_cast<CDspFmtWnd*>(frame->Editor(EditorKind::Display));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Form(), 0);
  EXPECT_NE(frame->text().find("Customization  Display [0 - "), std::string::npos);

  // Move ID to columns 5 and 25, then add a label after it.
  int id = -1;
  for (std::size_t i = 0; i < e->Page(0).size(); ++i)
    if (e->Page(0)[i].fld == "ID") id = static_cast<int>(i);
  ASSERT_GE(id, 0);
  e->setFocus();
  loop->click(*e, Inside(e->BoxesOf(id)->prompt));
  loop->waitPumping(0);
  ASSERT_EQ(SelectedFld(), "ID");
  Dialog(D::kTitle, [](win::Dialog& d) {
    d.setItemText(D::IdX1, "5");
    d.setItemText(D::IdX2, "25");
    Click(d, win::IDOK);
  });
  loop->doubleClick(*e, Inside(e->BoxesOf(id)->prompt));
  loop->waitPumping(0);
  Dialog(D::kTitle, [](win::Dialog& d) {
    d.setItemText(D::IdFld, "@NOTE");
    // The string box shows its text once it is left.
    d.item(D::IdStr)->setFocus();
    d.setItemText(D::IdStr, "10002");
    d.item(D::IdY)->setFocus();
    EXPECT_EQ(d.itemText(D::IdStrText), LangString(10002));
    d.setItemText(D::IdY, "1");
    Click(d, win::IDOK);
  });
  e->setFocus();
  loop->pressKey(win::VK_INSERT, win::ModShift);
  loop->waitPumping(0);
  const int cw = e->CellWidth();
  const win::Rect idPrompt = e->BoxesOf(id)->prompt, notePrompt = e->BoxesOf(id + 1)->prompt;

  // Yes at the close question writes form 0 with event 220 "0".
  Box("Save Display Format Changes?", msgbox::IdYes);
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  EXPECT_EQ(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 220"), std::vector<std::string>{"0"});

  // The vehicle edit window puts them where the editor showed them.
  auto edit = VehicleEditWindow();
  CDspList* form = edit->GetForm();
  ASSERT_NE(form, nullptr);
  CDspField* field = form->FindField("ID");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(form->GetCharWidth(), cw);
  EXPECT_EQ(field->GetPrompt()->rect().left, idPrompt.left);
  EXPECT_EQ(field->GetPrompt()->rect().top, idPrompt.top);
  ASSERT_NE(field->GetCtl(), nullptr);
  EXPECT_EQ(field->GetCtl()->rect().left, 25 * cw);
  CDspField* note = form->FindField("@NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetPrompt()->rect().top, notePrompt.top);
  EXPECT_EQ(note->GetPromptText(), LangString(10002));
  edit.reset();
}

}  // namespace
