#pragma once
// The formatter with a supervisor logged in, and helpers for display form
// rows: writing a form's rows, reading them back in position order, and an
// editor made for one form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/DspList.h"
#include "common/lists/MaintEditWindow.h"
#include "formatter/display/DspFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"
#include "platform/sys/Format.h"

namespace dsptest {

namespace win = platform::win;
namespace dao = platform::dao;

inline DspRow Row(std::string fld, int x1 = 1, int x2 = 17, int l1 = 15, int l2 = 20, double y = 1, int str = -1,
                  std::string cond = {}) {
  DspRow r;
  r.fld = std::move(fld);
  r.x1 = x1;
  r.x2 = x2;
  r.l1 = static_cast<std::uint8_t>(l1);
  r.l2 = static_cast<std::uint8_t>(l2);
  r.y = y;
  r.str = str;
  r.cond = std::move(cond);
  return r;
}

class DspTest : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartAsSupervisor();
  }
  void TearDown() override {
    editor.reset();
    FormTest::TearDown();
  }
  void OpenDb(dao::Database& db) {
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
  }
  // Replaces the rows of `form` (language 0) with `rows` at their CNT.
  void WriteRows(int form, const std::vector<DspRow>& rows) {
    dao::Database db;
    OpenDb(db);
    db.deleteRows("DSP", platform::sys::formatText("[LANG] = 0 And [TBL] = %d", form));
    {
      auto rs = db.openRecordset("DSP", dao::RecordsetType::Dynaset);
      // Rows without positions of their own take their places in order.
      const bool numbered = std::any_of(rows.begin(), rows.end(), [](const DspRow& r) { return r.cnt != 0; });
      int place = 0;
      for (const DspRow& r : rows) {
        rs->addNew();
        rs->setValue("LANG", 0);
        rs->setValue("TBL", form);
        rs->setValue("CNT", numbered ? r.cnt : place++);
        rs->setValue("COND", r.cond);
        rs->setValue("FLD", r.fld);
        rs->setValue("STR", r.str);
        rs->setValue("X1", r.x1);
        rs->setValue("X2", r.x2);
        rs->setValue("L1", static_cast<int>(r.l1));
        rs->setValue("L2", static_cast<int>(r.l2));
        rs->setValue("Y", r.y);
        rs->setValue("FLG", static_cast<int>(r.flg));
        rs->update();
      }
    }
    db.close();
  }
  // The vehicle edit window of a vehicle stored for it: the station's
  // window that builds form 0.
  std::unique_ptr<CMaintEditWindow> VehicleEditWindow() {
    {
      dao::Database db;
      OpenDb(db);
      auto rs = db.openRecordset("VEH", dao::RecordsetType::Dynaset);
      rs->addNew();
      rs->setValue("ID", std::string("A1"));
      rs->update();
    }
    auto edit = std::make_unique<CMaintEditWindow>(frame->EditorRect(), "Vehicle", frame.get(), nullptr, 0, 0, 1,
                                                   "A1", "", "A1", 0);
    loop->waitPumping(0);
    return edit;
  }
  // "CNT FLD" of the stored rows of `form`, in position order.
  std::vector<std::string> Stored(int form) {
    dao::Database db;
    OpenDb(db);
    std::vector<std::string> out;
    auto rs = db.openRecordset(
        platform::sys::formatText("SELECT * FROM [DSP] WHERE [LANG] = 0 And [TBL] = %d ORDER BY [CNT]", form),
        dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext())
      out.push_back(rs->value("CNT").asText() + " " + rs->value("FLD").asText());
    return out;
  }
  // An editor of `form` made as the frame makes it.
  CDspFmtWnd* Edit(int form, int table = -1, const std::string& description = "Test form") {
    editor = std::make_unique<CDspFmtWnd>(frame.get(), CDspFmtWnd::kIdentity, form, description, table);
    EXPECT_TRUE(editor->CreateEditor(frame->EditorRect(), "DspFmt", "DspFmt"));
    loop->waitPumping(0);
    return editor.get();
  }
  void Key(int vk, unsigned modifiers = 0) {
    Current()->setFocus();
    loop->pressKey(vk, modifiers);
    loop->waitPumping(0);
  }
  void ClickAt(win::Point p) {
    loop->click(*Current(), p);
    loop->waitPumping(0);
  }
  // The test's own editor, else the one the frame opened.
  CDspFmtWnd* Current() const {
    return editor ? editor.get() : dynamic_cast<CDspFmtWnd*>(frame->Editor(EditorKind::Display));
  }
  std::string SelectedFld() const {
    const DspRow* r = Current() ? Current()->SelectedItem() : nullptr;
    return r ? r->fld : "<none>";
  }
  std::unique_ptr<CDspFmtWnd> editor;
};

}  // namespace dsptest
