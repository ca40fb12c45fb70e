// The custom text editor, the table definition editor and dialogs 511, 513
// and 564 in Qt's offscreen windows. HALVIK_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formatter/tables/CustomStrDlg.h"
#include "formatter/tables/SelectTblDlg.h"
#include "formatter/tables/StrFmtWnd.h"
#include "formatter/tables/TblDialog.h"
#include "formatter/tables/TblFmtWnd.h"
#include "formatter/tables/tests/TablesTestSupport.h"
#include "formatter/tests/FormQtSupport.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

using TablesQtTest = formtest::QtFormTest<tablestest::TablesTest>;

TEST_F(TablesQtTest, TextEditorAndItsDialog) {
  auto* e = OpenEditor<CStrFmtWnd>(EditorKind::Text, CStrFmtWnd::kIdentity);
  ASSERT_NE(e, nullptr);
  e->update();
  Shot(*frame, "form_text_editor.png");
  EXPECT_TRUE(Painted(*e, " ID Type Ld Custom String"));
  EXPECT_GT(e->List().count(), 100);

  // A copy, so what is picked in the dialog does not touch the editor's own entry.
  CustomStrEntry entry = e->Entries()[0];
  CCustomStrDlg dlg(entry, e->TextWidth(), nullptr);
  // Created modeless, so the test goes on while the dialog is open and can click in it and take
  // its picture.
  ASSERT_TRUE(dlg.createModeless(frame.get(), "Edit Custom String", win::Rect{0, 0, 100, 100}));
  dynamic_cast<win::ListBox&>(*dlg.item(CCustomStrDlg::IdSource)).clickItem(0);
  dynamic_cast<win::ListBox&>(*dlg.item(CCustomStrDlg::IdTexts)).clickItem(5);
  Shot(dlg, "form_dialog_513.png");
  EXPECT_EQ(dlg.itemText(CCustomStrDlg::IdItem), "\\5\\");
  dlg.destroy();
}

TEST_F(TablesQtTest, TableEditorAndItsDialogs) {
  auto* t = OpenEditor<CTblFmtWnd>(EditorKind::Table, CTblFmtWnd::kIdentityBase + 0);
  ASSERT_NE(t, nullptr);
  t->List().clickItem(4);
  t->update();
  Shot(*frame, "form_table_editor.png");
  EXPECT_TRUE(Painted(*t, "  ID Name            Type     Len  Flag  Prompt"));

  // Index 4 is the row clicked above. The dialog gets a copy, and with isNew false it opens as for
  // an existing field, whose name must be VHTARE.
  CTblField f = t->Fields()[4];
  CTblDialog field(f, t->Fields(), false);
  ASSERT_TRUE(field.createModeless(frame.get(), "Field Editor", win::Rect{0, 0, 100, 100}));
  Shot(field, "form_dialog_564.png");
  EXPECT_EQ(field.itemText(CTblDialog::IdName), "VHTARE");
  // Closed by hand before the next dialog is created.
  field.destroy();

  CSelectTblDlg select;
  ASSERT_TRUE(select.createModeless(frame.get(), "Select Table to Customize", win::Rect{0, 0, 100, 100}));
  dynamic_cast<win::ListBox&>(*select.item(CSelectTblDlg::IdList)).clickItem(3);
  Shot(select, "form_dialog_511.png");
  // Row 3 shows 2, not 3, because the chooser puts 30 first: rows 0 to 3 are tables 30, 0, 1 and
  // 2.
  EXPECT_EQ(select.itemText(CSelectTblDlg::IdId), "2");
  select.destroy();
}

}  // namespace
