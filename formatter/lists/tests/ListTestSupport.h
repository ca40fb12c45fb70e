#pragma once
// The formatter fixture with the list, sequence and calculation editors
// registered, and small helpers over the test's database copy.
#include <string>
#include <utility>
#include <vector>

#include "formatter/lists/ListEditors.h"
#include "formatter/tests/FormTestSupport.h"
#include "platform/win/Controls.h"

namespace listtest {

namespace win = platform::win;
namespace dao = platform::dao;

class ListEditorTest : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    RegisterListEditors();
  }
  // Adds one row to a table of the test's database.
  void AddRow(const char* table, const std::vector<std::pair<const char*, dao::Value>>& values) {
    dao::Database db;
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    {
      auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset);
      rs->addNew();
      for (auto& [c, v] : values) rs->setValue(c, v);
      rs->update();
    }
    db.close();
  }
  // What a user's typing over the whole text of an edit box does.
  static void TypeOver(win::Edit& edit, const std::string& text) {
    edit.setSel(0, -1);
    edit.replaceSel(text);
  }
  // A key pressed in a list (with Shift held for ModShift).
  void Key(win::Window& list, int vk, unsigned mods = 0) {
    list.setFocus();
    if (mods & win::ModShift) loop->keyDown(win::VK_SHIFT, win::ModShift);
    loop->pressKey(vk, mods);
    loop->waitPumping(0);
    if (mods & win::ModShift) loop->keyUp(win::VK_SHIFT), loop->waitPumping(0);
  }
  // The rows `from` ("FROM ... WHERE ... ORDER BY ...") selects, each as its
  // `columns` joined by ':'.
  std::vector<std::string> Rows(const std::vector<const char*>& columns, const std::string& from) {
    std::vector<std::vector<std::string>> values;
    for (const char* c : columns) values.push_back(Column(std::string("SELECT [") + c + "] " + from));
    std::vector<std::string> rows(values.empty() ? 0 : values[0].size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < values.size(); ++c) rows[r] += (c ? ":" : "") + values[c][r];
    return rows;
  }
  // Chooses the row of a Customize chooser by its caption.
  void Choose(const std::string& title, const std::string& row) {
    Dialog(title, [row](win::Dialog& d) {
      auto& list = dynamic_cast<win::ListBox&>(*d.item(525));
      const int at = list.findStringExact(-1, row);
      ASSERT_GE(at, 0) << row;
      list.clickItem(at);
      Click(d, win::IDOK);
    });
  }
};

}  // namespace listtest
