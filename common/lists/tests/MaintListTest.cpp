// The maintenance list over the default database: columns from LST, the
// template rows hidden, the row cache and its spare row, sorting by a
// column, the chooser, find-as-you-type, the transaction lists and the
// layout saved into LST.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/tests/ListsFixture.h"
#include "common/records/FldString.h"
#include "common/records/TableCatalog.h"
#include "common/ui/TextEdit.h"

namespace {

using namespace liststest;

// Checks the maintenance list through its public face: cell texts, headers, buttons, the count of
// rows read, and the commands its owner receives. Settings that shape a list, such as the profile,
// the simple mode or rows in LST, are put in place before it is opened. Input is simulated and the
// loop pumped before the result is read. Where a test checks the saved layout it destroys the list
// first, since the layout is written at the window's end.
TEST_F(ListsTest, TheVehicleListShowsItsRowsButNotTheTemplates) {
  AddVehicles({"C3", "A1", "B2"});  // and the default database's templates _D and _T
  CGenMaintWindow& w = Open(0);
  ASSERT_TRUE(w.Created());
  EXPECT_EQ(w.GetTitle(), "Vehicle");
  EXPECT_EQ(w.GetRowCount(), 3);
  CVListCtrl& lv = *w.GetListCtrl();
  ASSERT_GE(lv.columnCount(), 2);
  EXPECT_EQ(lv.column(0).text, "Vehicle ID *");  // sorted by its first column
  EXPECT_EQ(lv.column(1).text, "Description");
  EXPECT_EQ(CellText(0, 0), "A1");
  EXPECT_EQ(CellText(2, 0), "C3");
  EXPECT_EQ(CellText(1, 1), "Truck B2");
  // Every right granted: Add/Upd, Clear, Delete, Print, Close.
  ASSERT_EQ(w.GetButtonCount(), 5);
  EXPECT_EQ(w.GetButton(0)->text(), "Add/Upd");
  EXPECT_EQ(w.GetButtonCmd(4), listcmd::Close);

  // A click on the second column sorts by it, marked; the first loses its mark.
  lv.clickColumn(1);
  loop.pumpMessages();
  EXPECT_EQ(lv.column(0).text, "Vehicle ID");
  EXPECT_EQ(lv.column(1).text, "Description *");
  EXPECT_EQ(w.GetRowCount(), 3);

  // Esc closes: 226 to the owner.
  w.post(win::WM_COMMAND, ID_VIEW_CANCEL);
  loop.pumpMessages();
  EXPECT_EQ(owner.commands.back(), ID_END_SELECT_WND);
}

TEST_F(ListsTest, WithoutALoginOnlyCloseIsOfferedAndEnterCloses) {
  AddVehicles({"A1"});
  // Taken away before the list opens, so that the buttons are made without a profile.
  StationGlobals().pProfile = nullptr;
  CGenMaintWindow& w = Open(0);
  ASSERT_EQ(w.GetButtonCount(), 1);
  EXPECT_EQ(w.GetButtonCmd(0), listcmd::Close);
  // Enter stands for the first button. Close is the only one here, so Enter closes the list.
  w.post(win::WM_COMMAND, ID_VIEW_OK);
  loop.pumpMessages();
  EXPECT_EQ(owner.commands.back(), ID_END_SELECT_WND);
}

TEST_F(ListsTest, RowsAreReadOnlyAsTheListAsksThroughTheCacheAndTheSpareRow) {
  std::vector<std::string> ids;
  // Padding to three digits makes the text order equal the number order, so row n holds the
  // vehicle numbered n: row 7 is V007, row 129 is V129.
  for (int i = 0; i < 300; ++i) ids.push_back("V" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
  AddVehicles(ids);
  CGenMaintWindow& w = Open(0);
  ASSERT_EQ(w.GetRowCount(), 300);
  // Opening the list may already have read rows, so the checks use the difference from this count.
  const long before = w.GetRowsRead();
  w.OnCacheHint(kListCtrlId, 100, 129);
  // Both ends of the hint are included: 100 to 129 is 30 rows.
  EXPECT_EQ(w.GetRowsRead() - before, 30);
  w.OnCacheHint(kListCtrlId, 100, 129);  // the same first row: nothing read
  EXPECT_EQ(w.GetRowsRead() - before, 30);
  EXPECT_EQ(CellText(129, 0), "V129");
  EXPECT_EQ(w.GetRowsRead() - before, 30);
  // A row outside the cache comes through the spare row: one read.
  EXPECT_EQ(CellText(250, 0), "V250");
  EXPECT_EQ(w.GetRowsRead() - before, 31);
  // The second cell of the same row is served from the spare row, so drawing a whole row outside
  // the cache costs one read, not one per column.
  EXPECT_EQ(CellText(250, 1), "Truck V250");
  EXPECT_EQ(w.GetRowsRead() - before, 31);
  // A hint beyond the cache's 50 rows reads 50; the rest come one by one.
  w.OnCacheHint(kListCtrlId, 200, 279);
  // The hint asks for 80 rows, but only 200 to 249 fit: 31 + 50 = 81.
  EXPECT_EQ(w.GetRowsRead() - before, 81);
  // Row 279 lies past the cached part and row 249 is its last row; both must give the right text.
  EXPECT_EQ(CellText(279, 0), "V279");
  EXPECT_EQ(CellText(249, 0), "V249");
}

TEST_F(ListsTest, InactiveRowsAreMarkedAndKeysComeFromTheStoredValues) {
  AddRow("ORD", {{"ID", "O1"}});
  AddRow("MAT", {{"ID", "M'1"}, {"DESC", "Gravel"}});
  AddRow("ORDMTL", {{"ORDID", "O1"}, {"MTLID", "M'1"}, {"DESC", "Gravel"}, {"INACTIVE", false}});
  AddRow("ORDMTL", {{"ORDID", "O1"}, {"MTLID", "M2"}, {"DESC", "Sand"}, {"INACTIVE", true}});
  // This row belongs to another order and must stay out of the list, which is why two rows are
  // expected and not three.
  AddRow("ORDMTL", {{"ORDID", "O2"}, {"MTLID", "M3"}});
  CGenMaintWindow& w = Open(25, "O1");
  EXPECT_EQ(w.GetTitle(), "Materials of Order O1");
  ASSERT_EQ(w.GetRowCount(), 2);
  // The item data carries the inactive mark: 0 for M'1, 1 for M2.
  EXPECT_EQ(w.GetItemData(0), 0u);
  EXPECT_EQ(w.GetItemData(1), 1u);
  // An apostrophe in a key is quoted once: the row is found again after a refill.
  w.GetListCtrl()->clickItem(0);
  loop.pumpMessages();
  EXPECT_EQ(w.GetIdText(), "M'1");
  w.RebuildList();
  // The refill has to find the selected row again by its key, apostrophe included.
  EXPECT_EQ(w.GetListCtrl()->selectedItems(), std::vector<int>{0});
}

TEST_F(ListsTest, TheSelectionBecomesTheIdTextQuotedWhenThereAreSeveral) {
  AddVehicles({"A1", "B2", "C3"});
  CGenMaintWindow& w = Open(0);
  CVListCtrl& lv = *w.GetListCtrl();
  lv.clickItem(0);
  lv.clickItem(2, win::ModCtrl);
  loop.pumpMessages();
  // Each id is put in quotes and followed by a blank, the last one too. A single selected id comes
  // without quotes, as M'1 does in the test above.
  EXPECT_EQ(w.GetSelText(), "\"A1\" \"C3\" ");
  EXPECT_EQ(w.GetIdText(), "\"A1\" \"C3\" ");
  // Opening a record with several selected is refused.
  w.post(win::WM_COMMAND, listcmd::OpenRecord);
  loop.pumpMessages();
  EXPECT_EQ(w.GetEditWnd(), nullptr);
  EXPECT_NE(Boxes().back().find("Multiple items are selected"), std::string::npos);
}

TEST_F(ListsTest, AChooserStartsOnItsFieldsValueAndWritesTheChoice) {
  AddVehicles({"A1", "B2", "C3"});
  // The record is built by hand with one field, so the choice can be checked in memory without a
  // table behind it.
  CTblData rec(&db, "X");
  rec.AddField("VEHID", 1, 0, 20, "Vehicle");
  rec.SetStr("VEHID", "B2");
  auto form = std::make_unique<CDspList>(&rec);
  DspRow row;
  row.fld = "VEHID";
  row.str = -1;
  row.x1 = 1, row.x2 = 10, row.l1 = 8, row.l2 = 20;
  form->SetupRows({row}, win::TextMetrics{16, 13, 3, 0, 0, 8, 16}, nullptr);
  form->CreateEditPrompts(&owner);
  form->ShowValues();
  CDspField* target = form->FieldAt(0);
  // Passing a target field makes the list a chooser: it starts on the row of the field's value,
  // and its first button becomes Use.
  list = std::make_unique<CGenMaintWindow>(owner.clientRect(), 0, &owner, target);
  loop.pumpMessages();
  CGenMaintWindow& w = *list;
  EXPECT_EQ(w.GetIdText(), "B2");
  EXPECT_EQ(w.GetListCtrl()->selectedItems(), std::vector<int>{1});
  EXPECT_EQ(w.GetButton(0)->text(), "Use");
  w.GetListCtrl()->clickItem(2);
  loop.pumpMessages();
  w.post(win::WM_COMMAND, ID_VIEW_OK);  // Enter: the first button, Use
  loop.pumpMessages();
  EXPECT_TRUE(w.ChoiceMade());
  EXPECT_EQ(rec.GetStrCur("VEHID"), "C3");
  EXPECT_EQ(owner.commands.back(), ID_END_SELECT_WND);
  // The list was given a bare pointer to a field of the form, so it is destroyed here while the
  // form still exists.
  list.reset();
  owner.SetDspList(nullptr);
}

TEST_F(ListsTest, FindAsYouTypeCompletesTheFirstIdAtOrAfterThePrefix) {
  AddVehicles({"AC1", "BX", "BZ9"});
  CGenMaintWindow& w = Open(0);
  auto* id = dynamic_cast<CDspString*>(w.GetForm()->FindField("ID"));
  ASSERT_NE(id, nullptr);
  CTextEdit& edit = *id->GetEdit();
  edit.setFocus();
  loop.typeText("B");
  loop.pumpMessages();
  EXPECT_EQ(edit.text(), "BX");
  // The selection runs from 1 to 2, covering only the completed X, so the next typed letter
  // replaces the suggestion and keeps the typed B.
  EXPECT_EQ(edit.sel(), (std::pair<int, int>{1, 2}));
  EXPECT_EQ(w.GetListCtrl()->selectedItems(), std::vector<int>{1});
  edit.setText("");
  loop.pumpMessages();
  // The first id at or after AB is AC1. It lacks the prefix, so nothing is completed and no row is
  // selected.
  loop.typeText("AB");
  loop.pumpMessages();
  EXPECT_EQ(edit.text(), "AB");  // AC1 does not start with AB
  EXPECT_TRUE(w.GetListCtrl()->selectedItems().empty());
}

TEST_F(ListsTest, TransactionListsFollowTheTableSelectorOrAllTransactionsWithSimple) {
  AddRow("TRAN1", {{"TRANNUM", 11.0}, {"MULTIPLE", 0}, {"VEHID", "T1"}});
  AddRow("TRAN2", {{"TRANNUM", 21.0}, {"MULTIPLE", 0}, {"VEHID", "T2"}});
  {
    CGenMaintWindow& w = Open(listkind::Reprint);
    EXPECT_EQ(w.GetTitle(), "Reprint Tickets");
    EXPECT_EQ(w.GetQueryName(), "TRAN1");
    EXPECT_EQ(w.GetRowCount(), 1);
    ASSERT_NE(w.GetForm()->FindField("TRAN"), nullptr);
    EXPECT_EQ(w.GetButton(0)->text(), "Reprint");
    // The value 4 stands for all transactions: the query changes from TRAN1 to ALLTRANS, and the
    // row of TRAN2 joins the one of TRAN1. The message that follows tells the list which field
    // changed, by its index.
    w.GetForm()->SetByte("TRAN", 4);
    w.send(WM_FIELDCHANGED, static_cast<win::WParam>(w.GetForm()->FindField("TRAN")->GetIndex()));
    loop.pumpMessages();
    EXPECT_EQ(w.GetQueryName(), "ALLTRANS");
    EXPECT_EQ(w.GetRowCount(), 2);
  }
  // Set before the list opens, as it decides both the query and whether the form has a table
  // selector.
  SysSettings().bSimple = true;
  CGenMaintWindow& w = Open(listkind::Void);
  EXPECT_EQ(w.GetQueryName(), "ALLTRANS");
  EXPECT_EQ(w.GetForm()->FindField("TRAN"), nullptr);
  EXPECT_EQ(w.GetRowCount(), 2);
  w.post(win::WM_COMMAND, listcmd::Close);
  loop.pumpMessages();
  // The void list tells the main window.
  EXPECT_TRUE(owner.commands.empty() || owner.commands.back() != ID_END_SELECT_WND);
}

TEST_F(ListsTest, TheLayoutIsSavedIntoLstAndReadBack) {
  AddVehicles({"A1", "B2"});
  {
    CGenMaintWindow& w = Open(0);
    w.GetListCtrl()->setColumnWidth(1, 300);
    w.GetListCtrl()->clickColumn(1);
    loop.pumpMessages();
    // The reference w is dead after this line; the block ends its scope so that the reopened list
    // can use the name again.
    list.reset();  // the window's end saves the layout
  }
  // The row with CNT 0 describes the page itself, and its STR holds the sort column counted from
  // 0, here 1 for Description. The column's width is kept in LEN of the column's own row.
  EXPECT_EQ(CountRows("LST", "[TBL] = 0 And [CNT] = 0 And [STR] = 1"), 1);
  EXPECT_EQ(CountRows("LST", "[TBL] = 0 And [FLD] = 'DESC' And [LEN] = 300"), 1);
  CGenMaintWindow& w = Open(0);
  EXPECT_EQ(w.GetListCtrl()->column(1).width, 300);
  EXPECT_EQ(w.GetListCtrl()->column(1).text, "Description *");
}

TEST_F(ListsTest, TheDefaultPageOpensFirstAndTheShownPageBecomesDefault) {
  AddVehicles({"A1"});
  // A second page of the vehicle list, marked default.
  AddRow("LST", {{"LANG", 0}, {"TBL", 0}, {"LST", 2}, {"CNT", 0}, {"FLD", "X"}, {"STR", 0}, {"FLG", 1}});
  // A row with CNT above 0 describes a column; this page has just one, which the column count
  // below confirms.
  AddRow("LST", {{"LANG", 0}, {"TBL", 0}, {"LST", 2}, {"CNT", 1}, {"FLD", "DESC"}, {"STR", 10602}, {"LEN", 100}});
  CGenMaintWindow& w = Open(0);
  EXPECT_EQ(w.GetCurPage(), 2);
  EXPECT_EQ(w.GetListCtrl()->columnCount(), 1);
  w.post(win::WM_COMMAND, listcmd::NextPage);
  loop.pumpMessages();
  // From page 2 the command goes round to page 0.
  EXPECT_EQ(w.GetCurPage(), 0);
  list.reset();
  // The default mark moves with the shown page: page 0 gains it and page 2 loses it, so the two
  // are never both marked.
  EXPECT_EQ(CountRows("LST", "[TBL] = 0 And [LST] = 0 And [CNT] = 0 And [FLG] = 1"), 1);
  EXPECT_EQ(CountRows("LST", "[TBL] = 0 And [LST] = 2 And [CNT] = 0 And [FLG] = 0"), 1);
}

TEST_F(ListsTest, EveryCatalogTableOfTheDefaultDatabaseHasADefaultList) {
  for (int i = 0; i < catalog::RowCount(); ++i) {
    const catalog::TableInfo& t = catalog::Rows()[i];
    // Tables absent from the default database are passed over, and so are the ids 31 to 33, 36 and
    // 37.
    if (!db.tableExists(t.table) || (t.id >= 31 && t.id <= 33) || t.id == 36 || t.id == 37) continue;
    // One row would be the page's own row alone; more than one means that it has at least one
    // column as well.
    EXPECT_GT(CountRows("LST", "[LANG] = 0 And [TBL] = " + std::to_string(t.id)), 1) << t.table;
  }
  // These kinds are looked up in LST by their own number in TBL, just as the catalog's ids are.
  for (int kind : {130, 230, 330, 82}) EXPECT_GT(CountRows("LST", "[LANG] = 0 And [TBL] = " + std::to_string(kind)), 1);
}

TEST_F(ListsTest, ThePrinterListStartsWithTheDefaultPrinter) {
  // Semicolons part the printers and bars their fields, so Yard's third field, /dev/null, is
  // expected in column 2.
  setenv("HALVIK_PRINTERS", "*Office|PDF|file:/tmp;Yard|Raw|/dev/null", 1);
  CGenMaintWindow& w = Open(listkind::Printers);
  // Removed at once so that later tests don't see it; the list must therefore have read the
  // printers while opening.
  unsetenv("HALVIK_PRINTERS");
  EXPECT_EQ(w.GetTitle(), "Printers");
  // The default printer's entry comes on top of the two from the variable: 1 + 2 = 3.
  ASSERT_EQ(w.GetRowCount(), 3);
  EXPECT_EQ(CellText(0, 0), "[Default Printer]");
  EXPECT_EQ(CellText(2, 0), "Yard");
  EXPECT_EQ(CellText(2, 2), "/dev/null");
  EXPECT_EQ(w.GetButtonCount(), 1);
}

}  // namespace

namespace {

using namespace liststest;

TEST_F(ListsTest, AViewsLookupButtonOpensTheListAsItsChooser) {
  AddVehicles({"A1", "B2"});
  // The 0 after the tilde names the list to open, which is the kind checked on the chooser below.
  // The texts are loaded again afterwards so that the new row is known.
  AddRow("STR", {{"LANG", 0}, {"ID", 10699}, {"TYP", 0}, {"STR", "Vehicle~0"}});
  lang.Load(&db);
  // This installs a factory for the whole process, so the test takes it out again at its end.
  InstallListChooser();
  CTblData rec(&db, "X");
  rec.AddField("VEHID", 1, 0, 20, "Vehicle");
  auto form = std::make_unique<CDspList>(&rec);
  DspRow row;
  row.fld = "VEHID";
  row.str = 10699;
  row.x1 = 1, row.x2 = 10, row.l1 = 8, row.l2 = 20;
  form->SetupRows({row}, win::TextMetrics{16, 13, 3, 0, 0, 8, 16}, nullptr);
  form->CreateEditPrompts(&owner);
  form->ShowValues();
  // The view takes over the form here, so that it can find the field when the button's message
  // arrives.
  owner.SetDspList(std::move(form));
  // The message carries the button's number: the base plus the field's index, 0 for the only
  // field.
  owner.send(WM_NEWSELWND, static_cast<win::WParam>(kSelButtonBase + 0));
  loop.pumpMessages();
  auto* chooser = dynamic_cast<CGenMaintWindow*>(owner.GetSelWnd());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->GetKind(), 0);
  // Sorted by ID, row 1 is B2.
  chooser->GetListCtrl()->doubleClickItem(1);  // a double click: Use
  loop.pumpMessages();
  EXPECT_EQ(rec.GetStrCur("VEHID"), "B2");
  EXPECT_EQ(owner.GetSelWnd(), nullptr);  // the view closed it on 226
  SetSelWndFactory(nullptr);
  // The form refers to rec, a local of this test, while the view belongs to the fixture and lives
  // longer; the form is dropped before rec goes.
  owner.SetDspList(nullptr);
}

}  // namespace
