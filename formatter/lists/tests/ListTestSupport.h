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
