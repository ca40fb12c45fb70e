// The default database's lists and forms as a new site gets them: every list
// kind opens with its columns, every record form builds without a field its
// table lacks, and a supervisor adds a material and a vehicle with a stored
// tare through their edit windows.
#include <gtest/gtest.h>

#include "common/forms/DspList.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/tests/ListsFixture.h"

namespace {

using namespace liststest;

class DefaultListsTest : public ListsTest {
 protected:
  // The boxes of a form or window that could not be built (messages 144,
  // 148 and 180).
  std::vector<std::string> BuildErrors() {
    std::vector<std::string> out;
    for (const std::string& b : Boxes())
      if (b.find("Error - Display field") != std::string::npos || b.find("Error creating") != std::string::npos)
        out.push_back(b);
    return out;
  }
  CMaintEditWindow* Edit(const std::string& key) {
    list->SetIdText(key);
    list->post(win::WM_COMMAND, listcmd::Edit);
    loop.pumpMessages();
    return list->GetEditWnd();
  }
  void Close() {
    list.reset();
    loop.pumpMessages();
  }
};

TEST_F(DefaultListsTest, EveryListKindOpensAndEveryRecordFormBuilds) {
  AddRow("ORD", {{"ID", "O1"}});
  AddRow("ACCT", {{"ID", "A1"}});
  struct Kind {
    int kind;
    std::string initial;
    bool editable;
  } kinds[] = {{0, "", true},  {1, "", true},   {2, "", true},   {3, "", true},   {4, "", true},
               {5, "", true},  {6, "", true},   {7, "", true},   {8, "", true},   {9, "", true},
               {10, "", true}, {11, "", true},  {12, "", true},  {13, "", true},  {14, "", true},
               {15, "", true}, {25, "O1", true}, {26, "A1", true}, {40, "", false}, {55, "", true},
               {60, "", true}, {70, "", true},  {77, "", false}, {78, "", false}, {82, "V1", false},
               {130, "", false}, {230, "", false}, {330, "", false}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    CGenMaintWindow& w = Open(k.kind, k.initial);
    ASSERT_TRUE(w.Created());
    EXPECT_FALSE(w.GetTitle().empty());
    EXPECT_GT(w.GetListCtrl()->columnCount(), 0);
    if (k.editable) {
      CMaintEditWindow* edit = Edit("NEW1");
      ASSERT_NE(edit, nullptr);
      EXPECT_NE(edit->GetForm(), nullptr);
      edit->send(win::WM_COMMAND, ID_VIEW_CANCEL);
      loop.pumpMessages();
    }
    EXPECT_EQ(BuildErrors(), std::vector<std::string>{});
    Close();
  }
}

TEST_F(DefaultListsTest, AMaterialAndAVehicleWithAStoredTareAreAddedInTheirEditWindows) {
  Open(1);
  CMaintEditWindow* edit = Edit("GRAVEL");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->IsAdding());
  edit->GetForm()->SetStr("DESC", "Washed gravel");
  edit->send(win::WM_COMMAND, ID_VIEW_OK);
  loop.pumpMessages();
  EXPECT_EQ(CountRows("MAT", "[ID] = 'GRAVEL' And [DESC] = 'Washed gravel'"), 1);
  Close();

  Open(0);
  edit = Edit("TRK7");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->IsAdding());
  CDspList& form = *edit->GetForm();
  form.SetStr("DESC", "Tipper 7");
  ASSERT_NE(form.FindField("VHTARE"), nullptr) << "the vehicle form edits the stored tare";
  form.SetWt("VHTARE", CWtValue(14500, WTU_POUND));
  edit->send(win::WM_COMMAND, ID_VIEW_OK);
  loop.pumpMessages();
  EXPECT_EQ(CountRows("VEH", "[ID] = 'TRK7' And [VHTARE] = 14500 And [VHTARET] = 1"), 1);
  EXPECT_EQ(BuildErrors(), std::vector<std::string>{});
}

}  // namespace
