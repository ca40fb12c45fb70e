// The record edit window over the maintenance list: a new row from the
// template, a save without changes, a save with one, the tare from the scale
// with its retries, and a transaction's save through the engine's service.
#include <gtest/gtest.h>

#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWeight.h"
#include "common/ui/NumEdit.h"
#include "common/forms/DspWnd.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/tests/ListsFixture.h"

namespace {

using namespace liststest;

// Drives the edit window as an operator would: a key is put into the list's id text, a command is
// posted, and the outcome is read from the form, the database, the fixture's services and the
// message boxes. Commands are posted rather than sent, so the loop must be pumped before anything
// is checked; both helpers do that. Saving closes the edit window, so a test that goes on fetches
// a new pointer through OpenRecord instead of keeping the old one.
class MaintEditTest : public ListsTest {
 protected:
  // A list that is already open is used again and kind is then ignored, so one test can't switch
  // to another kind this way. The result is null when the command opened no window.
  CMaintEditWindow* OpenRecord(int kind, const std::string& key) {
    CGenMaintWindow& w = list ? *list : Open(kind);
    w.SetIdText(key);
    w.post(win::WM_COMMAND, listcmd::Edit);
    loop.pumpMessages();
    return w.GetEditWnd();
  }
  void Command(CMaintEditWindow* edit, int id) {
    edit->post(win::WM_COMMAND, id);
    loop.pumpMessages();
  }
};

TEST_F(MaintEditTest, ANewVehicleStartsFromTheTemplateRowAndIsAdded) {
  AddVehicles({"A1"});
  auto tmpl = db.openRecordset("SELECT * FROM [VEH] WHERE [ID] = '_D'");
  tmpl->edit();
  // The text differs from the one AddVehicles gives its rows, so finding it in the new record
  // proves that it came from _D.
  tmpl->setValue("DESC", std::string("From template"));
  tmpl->update();
  tmpl.reset();
  CMaintEditWindow* edit = OpenRecord(0, "NEW1");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsAdding());
  EXPECT_EQ(edit->m_strCaption, "Add Vehicle");
  ASSERT_NE(edit->GetForm(), nullptr);
  // The typed key replaces the template's own ID, while DESC is taken over from it.
  EXPECT_EQ(edit->GetForm()->GetStr("ID"), "NEW1");
  EXPECT_EQ(edit->GetForm()->GetStr("DESC"), "From template");
  EXPECT_FALSE(list->GetForm()->GetPageWnd(0)->shown());  // the list's form is hidden meanwhile
  Command(edit, ID_VIEW_OK);
  EXPECT_EQ(list->GetEditWnd(), nullptr);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'NEW1' And [DESC] = 'From template'"), 1);
  ASSERT_EQ(Events(218).size(), 1u);
  // rfind from position 0 is a starts-with test; the rest of the log row is left unchecked.
  EXPECT_EQ(Events(218)[0].rfind("0 \"NEW1\"", 0), 0u);
  EXPECT_EQ(list->GetRowCount(), 2);
}

TEST_F(MaintEditTest, ASaveWithoutChangesWritesNothingAndAChangeIsSavedWithItsLogRow) {
  AddVehicles({"A1"});
  CMaintEditWindow* edit = OpenRecord(0, "A1");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->IsAdding());
  EXPECT_EQ(edit->m_strCaption, "Update Vehicle");
  // The window closes even though nothing was changed. As this save logs no event 217, the single
  // event counted at the end belongs to the second save.
  Command(edit, ID_VIEW_OK);
  EXPECT_EQ(list->GetEditWnd(), nullptr);
  EXPECT_TRUE(Events(217).empty());

  edit = OpenRecord(0, "A1");
  ASSERT_NE(edit, nullptr);
  edit->GetForm()->SetStr("DESC", "Red tipper");
  Command(edit, ID_VIEW_OK);
  EXPECT_EQ(list->GetEditWnd(), nullptr);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'A1' And [DESC] = 'Red tipper'"), 1);
  EXPECT_EQ(Events(217).size(), 1u);
}

TEST_F(MaintEditTest, WithoutTheAddRightAnUnknownKeyOpensNothing) {
  profile->SetBool("T0A", false);
  CMaintEditWindow* edit = OpenRecord(0, "NOPE");
  (void)edit;
  loop.pumpMessages();
  // The refusal must leave three marks: no window, no new row and a message naming the key.
  EXPECT_EQ(list->GetEditWnd(), nullptr);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'NOPE'"), 0);
  EXPECT_NE(Boxes().back().find("[NOPE] Not Found"), std::string::npos);
}

TEST_F(MaintEditTest, TheTareFromTheScaleWaitsForAStableWeightAndGivesUp) {
  AddRow("VEH", {{"ID", "A1"}, {"VHTARE", 9000.0}, {"VHTARET", 1}});
  CMaintEditWindow* edit = OpenRecord(0, "A1");
  ASSERT_NE(edit, nullptr);
  // Motion: asked again each second.
  services.scaleStatus = 1;
  Command(edit, 223);
  // The command itself takes the first reading, before any time has passed.
  EXPECT_EQ(services.weightReads, 1);
  loop.advance(1000);
  loop.pumpMessages();
  EXPECT_EQ(services.weightReads, 2);
  services.scaleStatus = 0;
  services.scaleWeight = CWtValue(12340, WTU_POUND);
  // The loop's clock is moved by hand. Readings fall at 0, 1000 and 2000 ms; the first two meet
  // motion, and the third finds status 0 and takes 12340 lb.
  loop.advance(1000);
  loop.pumpMessages();
  EXPECT_EQ(services.weightReads, 3);
  CTblData& rec = *edit->GetRecord();
  EXPECT_DOUBLE_EQ(rec.GetWtCur("VHTARE").GetAs(WTU_POUND), 12340);
  // The replaced tare of 9000 moves to PRVTARE, and MANTARE stays false because the weight came
  // from the scale.
  EXPECT_DOUBLE_EQ(rec.GetWtCur("PRVTARE").GetAs(WTU_POUND), 9000);
  EXPECT_FALSE(rec.GetBoolCur("MANTARE"));
  // Saving the new tare logs it in the weight log.
  Command(edit, ID_VIEW_OK);
  EXPECT_EQ(services.taresLogged.size(), 1u);
  EXPECT_EQ(CountRows("VEH", "[ID] = 'A1' And [VHTARE] = 12340"), 1);

  // A scale that never settles: message 702 after 30 s; Esc stops the wait.
  edit = OpenRecord(0, "A1");
  services.scaleStatus = 1;
  services.weightReads = 0;
  Command(edit, 223);
  for (int s = 0; s < 31; ++s) {
    loop.advance(1000);
    loop.pumpMessages();
  }
  // One reading by the command and one for each of the 31 seconds would make 32; a count of 31
  // shows that the wait had ended before the last second.
  EXPECT_EQ(services.weightReads, 31);
  EXPECT_NE(Boxes().back().find("No data from weight indicator"), std::string::npos);
  services.weightReads = 0;
  Command(edit, 223);
  Command(edit, ID_VIEW_CANCEL);
  // Five more seconds would bring further readings if the wait were still on; the count stays at
  // the command's own one.
  loop.advance(5000);
  loop.pumpMessages();
  EXPECT_EQ(services.weightReads, 1);
  EXPECT_NE(list->GetEditWnd(), nullptr);  // the first Esc only stopped the wait

  services.scaleStatus = 0;
  services.scaleMode = 1;
  Command(edit, 223);
  // The weight is stable here, so the refusal comes from the mode alone.
  EXPECT_NE(Boxes().back().find("Indicator must be in Gross mode"), std::string::npos);
}

TEST_F(MaintEditTest, ATransactionIsSavedThroughTheEngine) {
  AddRow("TRAN1", {{"TRANNUM", 11.0}, {"MULTIPLE", 0}, {"VEHID", "T1"}});
  CMaintEditWindow* edit = OpenRecord(listkind::TranEdit, "11");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->m_strCaption, "Update Tran 11");
  EXPECT_EQ(edit->GetTable(), 30);
  edit->GetForm()->SetStr("VEHID", "T9");
  Command(edit, ID_VIEW_OK);
  // The save is checked by what the fixture's service recorded, not by reading TRAN1 again.
  ASSERT_EQ(services.tranSaves.size(), 1u);
  EXPECT_EQ(services.tranSaves[0], "30 11.000000 -1 30 \"11\"");
  EXPECT_EQ(list->GetEditWnd(), nullptr);
}

TEST_F(MaintEditTest, LeavingAWeightOfATransactionRecalculatesItsNet) {
  AddRow("TRAN1", {{"TRANNUM", 11.0}, {"MULTIPLE", 0}, {"VEHID", "T1"}, {"GROSSWT", 30000.0}, {"GROSSWTT", 1},
                   {"TAREWT", 10000.0}, {"TAREWTT", 1}, {"NETWT", 20000.0}, {"NETWTT", 1}});
  CMaintEditWindow* edit = OpenRecord(listkind::TranEdit, "11");
  ASSERT_NE(edit, nullptr);
  CDspList& form = *edit->GetForm();
  auto* gross = dynamic_cast<CDspWeight*>(form.FindField("GROSSWT"));
  ASSERT_NE(gross, nullptr);
  gross->GetEdit()->setFocus();
  // Selecting the whole text first makes the typed digits replace the old weight instead of being
  // added to it.
  gross->GetEdit()->setSel(0, -1);
  loop.typeText("35000");
  loop.pumpMessages();
  form.FindField("TAREWT")->SetFocus();  // the gross weight is left
  loop.pumpMessages();
  // 35000 less the tare of 10000 gives 25000; the stored net was 20000, so an unchanged net would
  // fail here.
  EXPECT_DOUBLE_EQ(edit->GetRecord()->GetWtCur("NETWT").GetAs(WTU_POUND), 25000);
}

}  // namespace
