#pragma once
// The formatter with a supervisor logged in, and what the tests of the
// table definition and custom text editors ask of it: keys on an editor's
// list, the columns of a table, the definition rows and field dialog steps.
#include <string>
#include <vector>

#include "formatter/AscFmtWnd.h"
#include "formatter/tables/TblDialog.h"
#include "formatter/tests/FormTestSupport.h"
#include "platform/dao/NameUtil.h"

namespace tablestest {

namespace win = platform::win;
namespace dao = platform::dao;

class TablesTest : public formtest::FormTest {
 protected:
  template <class T>
  T* OpenEditor(EditorKind kind, int identity) {
    if (CFmtEditor* open = frame->ActiveEditor(); open && open->Identity() == identity) return dynamic_cast<T*>(open);
    EXPECT_TRUE(frame->OpenEditor(kind, identity));
    loop->waitPumping(0);
    return dynamic_cast<T*>(frame->ActiveEditor());
  }
  void Key(CAscFmtList& list, int vk, unsigned mods = 0) {
    list.setFocus();
    if (mods & win::ModShift) loop->keyDown(win::VK_SHIFT, win::ModShift);
    loop->pressKey(vk, mods);
    loop->waitPumping(0);
    if (mods & win::ModShift) loop->keyUp(win::VK_SHIFT), loop->waitPumping(0);
  }
  dao::Database& Db() { return frame->Database(); }
  // The column of `table` named `name` (type Text of size 0 when missing).
  dao::FieldInfo ColumnOf(const std::string& table, const std::string& name) {
    for (const dao::FieldInfo& f : Db().fields(table))
      if (dao::equalsNoCase(f.name, name)) return f;
    return dao::FieldInfo{};
  }
  bool HasColumn(const std::string& table, const std::string& name) { return !ColumnOf(table, name).name.empty(); }
  std::vector<std::string> IndexNames(const std::string& table) {
    std::vector<std::string> names;
    for (const dao::IndexDef& i : Db().indexes(table)) names.push_back(i.name);
    return names;
  }
  std::int64_t Rows(const std::string& table, const std::string& filter = {}) {
    dao::RecordsetOptions o;
    o.filter = filter;
    return Db().openRecordset(table, dao::RecordsetType::Snapshot, o)->recordCount();
  }
  // The field dialog's answer: the boxes filled as given ("" leaves one),
  // the type chosen by its name, then OK.
  // A null prompt leaves the prompt box as it is.
  void FieldDialog(const std::string& name, const std::string& type, const std::string& length,
                   const std::string& flag = {}, const char* prompt = nullptr) {
    Dialog("Field Editor", [=](win::Dialog& d) {
      if (!name.empty()) d.setItemText(CTblDialog::IdName, name);
      if (!type.empty()) {
        auto& types = dynamic_cast<win::ComboBox&>(*d.item(CTblDialog::IdType));
        types.choose(types.findStringExact(-1, type));
      }
      if (!length.empty()) d.setItemText(CTblDialog::IdLength, length);
      if (!flag.empty()) d.setItemText(CTblDialog::IdFlag, flag);
      if (prompt) d.setItemText(CTblDialog::IdPrompt, prompt);
      Click(d, win::IDOK);
    });
  }
};

}  // namespace tablestest
