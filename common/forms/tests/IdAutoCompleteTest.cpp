// ID completion over a copy of the station database: from the candidate
// list of a small table, through the search of a larger one, in edits and
// combo boxes, and on database errors.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/forms/IdAutoComplete.h"
#include "common/forms/tests/FormsFixture.h"
#include "common/records/FldString.h"
#include "common/records/tests/TblFixture.h"
#include "common/station/SysSettings.h"
#include "common/ui/TextEdit.h"

namespace {

namespace win = platform::win;

class IdAutoCompleteTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    SysSettings().bAutoCmpl = true;
    ASSERT_TRUE(page.create("Page", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  }
  void TearDown() override {
    SysSettings() = CSysSettings();
    TblTest::TearDown();
  }
  void AddVehicles(const std::vector<std::string>& ids) {
    auto rs = db.openRecordset("VEH");
    for (const std::string& id : ids) {
      rs->addNew();
      rs->setValue("ID", id);
      rs->update();
    }
  }
  // Vehicles V000 ... up to `total` rows in the table (the "_D" row counts).
  void FillVehiclesTo(int total) {
    std::vector<std::string> ids;
    for (int i = static_cast<int>(RowCount("VEH")); i < total; ++i) ids.push_back("V" + std::to_string(1000 + i));
    AddVehicles(ids);
  }
  std::unique_ptr<CDspString> VehicleField(int n = 1) {
    auto f = std::make_unique<CDspString>(&item, n, "Vehicle~0", win::Point{10, 10}, win::Point{120, 10}, 100, 120, 0);
    f->CreatePrompt(&page);
    return f;
  }
  void Type(win::Window& w, const std::string& keys) {
    w.setFocus();
    loop.typeText(keys);
    loop.pumpMessages();
  }
  void Backspace() {
    loop.pressKey(win::VK_BACK);
    loop.pumpMessages();
  }

  win::Loop loop{std::make_unique<win::ManualClock>()};
  formstest::Page page;
  CFldString item{"VEHID"};
};

TEST_F(IdAutoCompleteTest, TypedIdsCompleteFromTheList) {
  AddVehicles({"AC3", "AB12", "O'BRIEN", "ab9"});
  auto f = VehicleField();
  CIdAutoComplete* ac = f->GetAutoComplete();
  ASSERT_NE(ac, nullptr);
  EXPECT_EQ(ac->GetSearch(), nullptr);
  EXPECT_EQ(ac->GetCandidates().size(), 6u);  // with the template rows _D and _T
  CTextEdit& edit = *f->GetEdit();

  Type(edit, "A");
  EXPECT_EQ(edit.text(), "AB12");  // the first in ID order
  EXPECT_EQ(edit.sel(), std::make_pair(1, 4));
  Type(edit, "C");  // replaces the selection
  EXPECT_EQ(edit.text(), "AC3");
  EXPECT_EQ(edit.sel(), std::make_pair(2, 3));
  // Removing characters completes nothing.
  Backspace();
  EXPECT_EQ(edit.text(), "AC");
  Backspace();
  EXPECT_EQ(edit.text(), "A");
  Type(edit, "B");
  EXPECT_EQ(edit.text(), "AB12");

  edit.setText("");
  Type(edit, "O'");
  EXPECT_EQ(edit.text(), "O'BRIEN");
  edit.setText("");
  Type(edit, "a");  // bytes compared exactly
  EXPECT_EQ(edit.text(), "ab9");
  edit.setText("");
  Type(edit, "Z");
  EXPECT_EQ(edit.text(), "Z");
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(IdAutoCompleteTest, HundredRowsFromTheListMoreThroughTheSearch) {
  AddVehicles({"AC3", "AB12", "O'BRIEN"});
  FillVehiclesTo(100);
  {
    auto f = VehicleField();
    EXPECT_EQ(f->GetAutoComplete()->GetSearch(), nullptr);
    EXPECT_EQ(f->GetAutoComplete()->GetCandidates().size(), 100u);
  }
  FillVehiclesTo(101);
  auto f = VehicleField();
  CIdAutoComplete* ac = f->GetAutoComplete();
  ASSERT_NE(ac->GetSearch(), nullptr);
  EXPECT_TRUE(ac->GetCandidates().empty());
  EXPECT_EQ(ac->GetRowsRead(), 101);
  CTextEdit& edit = *f->GetEdit();
  Type(edit, "A");
  EXPECT_EQ(edit.text(), "AB12");  // in ID order, though AC3 was added first
  EXPECT_EQ(edit.sel(), std::make_pair(1, 4));
  Type(edit, "C");
  EXPECT_EQ(edit.text(), "AC3");
  Backspace();
  EXPECT_EQ(edit.text(), "AC");
  edit.setText("");
  Type(edit, "O'B");
  EXPECT_EQ(edit.text(), "O'BRIEN");
  edit.setText("");
  Type(edit, "V1050");
  EXPECT_EQ(edit.text(), "V1050");
  edit.setText("");
  Type(edit, "B");  // the next ID, V1003, does not begin with it
  EXPECT_EQ(edit.text(), "B");
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(IdAutoCompleteTest, WithoutAnIdIndexTheSearchStillGoesInIdOrder) {
  db.deleteIndex("VEH", "PrimaryKey");
  AddVehicles({"O'NEIL", "AC3", "AB12", "O'BRIEN"});
  FillVehiclesTo(120);
  auto f = VehicleField();
  ASSERT_NE(f->GetAutoComplete()->GetSearch(), nullptr);
  CTextEdit& edit = *f->GetEdit();
  Type(edit, "A");
  EXPECT_EQ(edit.text(), "AB12");
  edit.setText("");
  Type(edit, "O'");
  EXPECT_EQ(edit.text(), "O'BRIEN");
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(IdAutoCompleteTest, DatabaseErrorsAreReportedAndTypingGoesOn) {
  // The table cannot be read: reported naming it; the field works without completion.
  db.deleteTable("USR9");
  auto user = std::make_unique<CDspString>(&item, 2, "User~14", win::Point{10, 40}, win::Point{120, 40}, 100, 120, 0);
  user->CreatePrompt(&page);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].text.find("USR9"), std::string::npos);
  Type(*user->GetEdit(), "AB");
  EXPECT_EQ(user->GetEdit()->text(), "AB");

  // The search fails while typing: reported, no completion, typing goes on.
  FillVehiclesTo(150);
  platform::dao::Database other;
  platform::dao::OpenOptions o;
  o.password = stationtest::kTestDbPassword;
  other.open(path, o);
  StationGlobals().pDatabase = &other;
  auto f = VehicleField();
  ASSERT_NE(f->GetAutoComplete()->GetSearch(), nullptr);
  other.close();
  Type(*f->GetEdit(), "V1");
  EXPECT_EQ(f->GetEdit()->text(), "V1");
  ASSERT_EQ(host.shown.size(), 3u);  // one per keystroke
  EXPECT_NE(host.shown[1].text.find("VEH"), std::string::npos);
}

TEST_F(IdAutoCompleteTest, ComboBoxOffersEveryMatch) {
  win::ComboBox combo;
  ASSERT_TRUE(combo.create(&page, 650, {10, 100, 200, 300}, win::WS_CHILD | win::WS_VISIBLE | win::CBS_DROPDOWN));
  CIdAutoComplete ac;
  ASSERT_TRUE(ac.Attach(&combo));
  EXPECT_EQ(ac.GetMode(), CIdAutoComplete::ComboMode);
  ac.SetCandidates({"AB12", "B7", "AC3"});
  Type(combo, "A");
  EXPECT_TRUE(combo.droppedDown());
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(1), "AC3");
  EXPECT_EQ(combo.text(), "AB12");
}

}  // namespace
