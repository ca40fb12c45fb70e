// The custom text editor over a copy of the default database: escapes and
// references as the programs then show them, an edited message text in the
// next box, the dialog's refusals, insert places, the empty list, and the
// language switch reloading the editor.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/core/Station.h"
#include "common/station/SysSettings.h"
#include "formatter/tables/CustomStrDlg.h"
#include "formatter/tables/StrFmtWnd.h"
#include "formatter/tables/tests/TablesTestSupport.h"

namespace {

using tablestest::TablesTest;
namespace win = platform::win;
namespace dao = platform::dao;

class TextEditorTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    StartAsSupervisor();
  }
  CStrFmtWnd* OpenTexts() { return OpenEditor<CStrFmtWnd>(EditorKind::Text, CStrFmtWnd::kIdentity); }
  void AddText(int lang, int id, int type, const std::string& text) {
    auto rs = Db().openRecordset("STR");
    rs->addNew();
    rs->setValue("LANG", lang);
    rs->setValue("ID", id);
    rs->setValue("TYP", type);
    rs->setValue("LD", dao::Value(0));
    rs->setValue("STR", text);
    rs->update();
  }
  int Find(const CStrFmtWnd& e, int id, int type) {
    const auto& entries = e.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].nId == id && entries[i].byType == type) return static_cast<int>(i);
    return -1;
  }
  // Dialog 513's answer: the text typed (unless null) and the kind chosen
  // (-1 leaves it), then OK.
  void TextDialog(const char* text, int kind = -1) {
    Dialog("Edit Custom String", [=](win::Dialog& d) {
      if (text) d.setItemText(CCustomStrDlg::IdText, text);
      if (kind >= 0) dynamic_cast<win::ComboBox&>(*d.item(CCustomStrDlg::IdKind)).choose(kind);
      Click(d, win::IDOK);
    });
  }
};

TEST_F(TextEditorTest, EscapesAndReferencesAsTheProgramsShowThem) {
  CStrFmtWnd* e = OpenTexts();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(frame->text(), "Halvik  Customization  String List");
  EXPECT_EQ(e->List().count(), static_cast<int>(e->Entries().size()));
  EXPECT_EQ(e->List().itemText(0), CStrFmtWnd::ListLine(e->Entries()[0]));
  const int first = e->NewId();
  EXPECT_GE(first, CStrFmtWnd::kFirstOwnId);
  EXPECT_EQ(first, std::max(TheLangStrings()->GetHighestId() + 1, CStrFmtWnd::kFirstOwnId));
  struct Case {
    const char* stored;
    std::string shown;
  } cases[] = {
      {"A\\\\B\\r\\nC", "A\\B\r\nC"},
      {"\\5\\ list", LangString(5) + " list"},  // the caption of ID table 5
      {"Next \\99\\", "Next Press ENTER to continue."},
      {"Lost\\x", "Lost"},
      {"End\\", "End"},
      {"\\30\\", LangString(30)},  // the label of transaction kind 0
  };
  e->List().clickItem(e->List().count() - 1);
  for (const Case& c : cases) {
    TextDialog(c.stored);  // General is preselected for a new text
    Key(e->List(), win::VK_INSERT, win::ModShift);
  }
  EXPECT_EQ(e->Entries().back().nId, first + 5);  // each after the one before
  EXPECT_TRUE(frame->text().ends_with(" [Modified]"));
  Box("Save String Changes?", win::IDYES);
  EXPECT_EQ(e->CanClose(), 0);
  EXPECT_EQ(frame->text(), "Halvik  Customization  String List");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string raw;
    TheLangStrings()->GetRawString(first + static_cast<int>(i), raw, 0);
    EXPECT_EQ(raw, cases[i].stored);
    EXPECT_EQ(LangString(first + static_cast<int>(i)), cases[i].shown) << cases[i].stored;
  }
  EXPECT_EQ(Rows("STR", "[LANG] = 0"), static_cast<std::int64_t>(e->Entries().size()));
}

TEST_F(TextEditorTest, AnEditedMessageTextShowsInTheNextBox) {
  CStrFmtWnd* e = OpenTexts();
  ASSERT_NE(e, nullptr);
  const int at = Find(*e, 130, 1);
  ASSERT_GE(at, 0);
  e->List().clickItem(at);
  Dialog("Edit Custom String", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(CCustomStrDlg::IdId), "130");
    EXPECT_EQ(d.itemText(CCustomStrDlg::IdExpanded), "Database is not open");
    EXPECT_EQ(dynamic_cast<win::ComboBox&>(*d.item(CCustomStrDlg::IdKind)).curSel(), 1);
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(CCustomStrDlg::IdText)).limitText(), 255);  // the column's width
    d.setItemText(CCustomStrDlg::IdText, "The station database is closed");
    Click(d, win::IDOK);
  });
  Key(e->List(), win::VK_RETURN);
  EXPECT_EQ(e->List().itemText(at).substr(0, 10), "  130 MB  ");
  Box("Save String Changes?", win::IDYES);
  EXPECT_EQ(frame->CloseActiveEditor(0), 1);
  Box("The station database is closed");
  StationLangMessage(130, msgbox::Ok);
}

TEST_F(TextEditorTest, AKindIsRequiredAndANumberTakesEachKindOnce) {
  AddText(0, 30000, 255, "Unknown kind");
  AddText(0, 30000, 1, "Taken");
  CStrFmtWnd* e = OpenTexts();
  ASSERT_NE(e, nullptr);
  const int odd = Find(*e, 30000, 255);
  ASSERT_GE(odd, 0);
  EXPECT_EQ(e->List().itemText(odd).substr(0, 10), "30000 **  ");
  // No kind chosen: refused; the kind of another 30000 text: refused.
  Dialog("Edit Custom String", [](win::Dialog& d) {
    auto& kinds = dynamic_cast<win::ComboBox&>(*d.item(CCustomStrDlg::IdKind));
    EXPECT_EQ(kinds.curSel(), -1);
    Click(d, win::IDOK);
    kinds.choose(1);
    Click(d, win::IDOK);
    kinds.choose(0);
    Click(d, win::IDOK);
  });
  Box("Choose the kind of the text.");
  Box("Another text has the number 30000 and the kind Message Box.");
  e->List().clickItem(odd);
  Key(e->List(), win::VK_RETURN);
  EXPECT_EQ(e->Entries()[static_cast<std::size_t>(odd)].byType, 0);

  // Cancel keeps an entry as it was; a new text without Shift goes before
  // the current one.
  Dialog("Edit Custom String", [](win::Dialog& d) { Click(d, win::IDCANCEL); });
  Key(e->List(), win::VK_RETURN);
  EXPECT_EQ(e->Entries()[static_cast<std::size_t>(odd)].strText, "Unknown kind");
  TextDialog("Before");
  Key(e->List(), win::VK_INSERT);
  EXPECT_EQ(e->Current(), odd);
  EXPECT_EQ(e->Entries()[static_cast<std::size_t>(odd)].strText, "Before");
  EXPECT_EQ(e->Entries()[static_cast<std::size_t>(odd) + 1].strText, "Unknown kind");
}

TEST_F(TextEditorTest, AListWithoutTextsIsNotWritten) {
  // The language keeps only the texts of the close question and its answer.
  Db().deleteRows("STR", "[LANG] = 0 And [ID] <> 9920 And [ID] <> 9921 And [ID] <> 11367");
  CStrFmtWnd* e = OpenTexts();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->Entries().size(), 3u);
  for (int n = 0; n < 3; ++n) Key(e->List(), win::VK_DELETE);
  EXPECT_EQ(e->Current(), -1);
  // Insert with no current entry appends; deleted again.
  TextDialog("Again");
  Key(e->List(), win::VK_INSERT);
  ASSERT_EQ(e->Entries().size(), 1u);
  Key(e->List(), win::VK_DELETE);
  EXPECT_TRUE(e->Entries().empty());
  Box("Save String Changes?", win::IDYES);
  Box("There are no texts: the list was not saved.");
  EXPECT_EQ(e->CanClose(), 2);
  EXPECT_TRUE(e->IsModified());
  EXPECT_EQ(Rows("STR", "[LANG] = 0"), 3);
  Box("Save String Changes?", win::IDNO);
  EXPECT_EQ(e->CanClose(), 0);
}

TEST_F(TextEditorTest, TheLanguageSwitchReloadsTheEditor) {
  AddText(3, 99, 0, "Weiter mit ENTER.");
  AddText(3, 20001, 1, "Nur Deutsch");
  SysSettings().wLangMask = 0x0009;  // English and German
  CStrFmtWnd* e = OpenTexts();
  ASSERT_NE(e, nullptr);
  e->List().clickItem(Find(*e, 99, 0));
  Key(e->List(), win::VK_DELETE);
  // F12 asks about the changes first; No drops them.
  Box("Save String Changes?", win::IDNO);
  frame->send(win::WM_COMMAND, formcmd::NextLanguage);
  loop->waitPumping(0);
  EXPECT_EQ(CurrentLanguage(), 3);
  EXPECT_EQ(frame->ActiveEditor(), e);
  ASSERT_EQ(e->Entries().size(), 2u);
  EXPECT_EQ(e->Entries()[1].strText, "Nur Deutsch");
  EXPECT_FALSE(e->IsModified());
  EXPECT_EQ(frame->text(), "Halvik  Customization  String List");
  EXPECT_EQ(Rows("STR", "[LANG] = 0 And [ID] = 99"), 1);  // nothing of language 0 was written

  // Back to English: the entry of the number that was current is current again.
  e->List().clickItem(0);
  ASSERT_EQ(e->Entries()[0].nId, 99);
  frame->send(win::WM_COMMAND, formcmd::NextLanguage);
  loop->waitPumping(0);
  EXPECT_EQ(CurrentLanguage(), 0);
  ASSERT_GE(e->Current(), 0);
  EXPECT_EQ(e->Entries()[static_cast<std::size_t>(e->Current())].nId, 99);
  EXPECT_EQ(e->List().curSel(), e->Current());
}

}  // namespace
