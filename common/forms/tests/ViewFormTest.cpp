// A view over a real form: the caption and help from the form's title row,
// the focus, the file chooser reading the form's LOC field, the date range
// and the unit change reaching the form's fields.
#include <gtest/gtest.h>

#include "common/forms/DspList.h"
#include "common/forms/DspWeight.h"
#include "common/forms/DspWnd.h"
#include "common/records/FldString.h"
#include "common/records/tests/TblFixture.h"
#include "common/text/LangStrings.h"
#include "common/values/WtValue.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;

// Builds a seven-row form over a record without a database, puts it into a view and checks what
// passes between the two. Title data goes up to the view; focus, date ranges and unit changes go
// down to the fields. Row describes one form row and SetUp turns the rows into fields. The "$"
// title row makes no field, so a field's index is one less than its row number: WT is row 6 and
// FieldAt(5).
DspRow Row(int cnt, std::string fld, int str = -1, int x1 = 1, int x2 = 12, double y = 1, int flg = 0) {
  DspRow r;
  r.cnt = cnt;
  r.fld = std::move(fld);
  r.str = str;
  r.x1 = x1;
  r.x2 = x2;
  r.l1 = 10;
  r.l2 = 12;
  r.y = y;
  r.flg = static_cast<std::uint8_t>(flg);
  return r;
}

class ViewFormTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    // This text must be in the table before lang.Load reads it, since row 2 of the form refers to
    // it by number.
    auto str = db.openRecordset("STR");
    str->addNew();
    str->setValue("LANG", 0);
    str->setValue("ID", 20000);
    str->setValue("TYP", 0);
    str->setValue("STR", "ASCII File~77");
    str->update();
    lang.Load(&db);
    InstallLangStrings(&lang);
    for (const char* n : {"LOC", "FILE"}) rec.AddField(n, FLD_STRING, 0, 60, n);
    for (const char* n : {"FROM", "TO"}) rec.AddField(n, FLD_TIME, 0, 20, n);
    rec.AddField("INCL", FLD_BOOL, 0, 1, "INCL");
    rec.AddField("WT", FLD_WEIGHT, 0, 10, "WT");
    ASSERT_TRUE(view.CreateView(nullptr, {0, 0, 1024, 768}));
    // Text 20000 (added above) names the ASCII file chooser; 400 is a plain text.
    auto form = std::make_unique<CDspList>(&rec);
    // The title row uses the common columns in its own way: str is the caption text, x1 the help
    // id, x2 the point size and flg the text flags. The first test reads back 77, 160 and 0x25.
    form->SetupRows({Row(0, "$", 400, 77, 160, 2, 0x25), Row(1, "LOC"), Row(2, "FILE", 20000),
                     Row(3, "FROM"), Row(4, "TO"), Row(5, "INCL"), Row(6, "WT")},
                    win::TextMetrics{16, 13, 3, 0, 0, 8, 16}, nullptr);
    form->CreateEditPrompts(&view);
    form->Size(1024, 768);
    form->ShowValues();
    dsp = form.get();
    view.SetDspList(std::move(form));
    loop.pumpMessages();
  }
  void TearDown() override {
    // The form goes first, while the record and the language strings it was built with still
    // exist.
    view.SetDspList(nullptr);
    InstallLangStrings(nullptr);
    TblTest::TearDown();
  }

  CLangStrings lang;
  win::Loop loop{std::make_unique<win::ManualClock>()};
  CTblData rec{nullptr, "REC"};
  CQetWnd view;
  CDspList* dsp = nullptr;
};

TEST_F(ViewFormTest, TitleHelpAndFocusComeFromTheForm) {
  EXPECT_EQ(ViewDspList(view), dsp);
  view.RefreshTitle();
  view.RefreshHelpTopic();
  EXPECT_EQ(view.m_strCaption, LangString(400));
  EXPECT_EQ(view.m_nPointSize, 160);
  EXPECT_EQ(view.m_nTextFlags, 0x25u);
  EXPECT_EQ(view.m_nHelpId, 77);
  EXPECT_EQ(dsp->GetTopOffset(), 38);

  // A locked form does not take the focus from its view. After unlocking, the focus is first put
  // on the second field, so the last check proves that the view moved it to the first.
  dsp->SetLocked(true);
  view.setFocus();
  EXPECT_FALSE(dsp->FieldAt(0)->GetCtl()->hasFocus());
  dsp->SetLocked(false);
  dsp->FieldAt(1)->SetFocus();
  view.setFocus();
  EXPECT_TRUE(dsp->FieldAt(0)->GetCtl()->hasFocus());
}

TEST_F(ViewFormTest, TheFileChooserStartsInTheFormsLocFolder) {
  auto* file = static_cast<CDspString*>(dsp->FieldAt(1));
  // The lookup kind comes from the number after the tilde in "ASCII File~77": character code 77 is
  // 'M'.
  ASSERT_EQ(file->GetLookup(), 'M');
  dsp->SetStr("LOC", "/data");
  dsp->SetStr("FILE", "A.ASC");
  std::string initial;
  // Stands in for the user in the file dialog: it notes the path offered and answers with one in a
  // subfolder. The folder in LOC is cut from the answer, so "/data/TICKETS/A.ASC" is stored as
  // "TICKETS/A.ASC".
  loop.headless()->setResponder([&](win::ModalRequest& r) -> std::optional<int> {
    initial = r.path;
    r.path = "/data/TICKETS/A.ASC";
    return win::IDOK;
  });
  file->GetLookupButton()->send(win::BM_CLICK);
  loop.pumpMessages();
  EXPECT_EQ(initial, "/data/A.ASC");
  EXPECT_EQ(dsp->GetStr("FILE"), "TICKETS/A.ASC");
}

TEST_F(ViewFormTest, DateRangeAndUnitChangeReachTheFields) {
  // Without a start and an end, INCL stays false although true is passed. With a start alone INCL
  // is set, and the empty end leaves TO unchanged.
  view.SetDateRange("", "", true);
  EXPECT_FALSE(dsp->GetBool("INCL"));
  view.SetDateRange("03/04/2026 10:00:00", "", true);
  EXPECT_EQ(dsp->GetTime("FROM").GetYear(), 2026);
  EXPECT_TRUE(dsp->GetBool("INCL"));
  EXPECT_FALSE(rec.FindField("TO")->GetChanged());

  auto* wt = static_cast<CDspWeight*>(dsp->FieldAt(5));
  const std::uint8_t unit = wt->GetDisplayUnit();
  wt->ChangeUnit(1);
  // Without this check the last comparison would also pass if ChangeUnit had done nothing.
  ASSERT_NE(wt->GetDisplayUnit(), unit);
  view.send(win::WM_COMMAND, ID_UNIT_CHANGE);
  EXPECT_EQ(wt->GetDisplayUnit(), unit);
}

}  // namespace
