// The vehicle form of the default database in a view of the Qt backend, on
// Qt's offscreen platform: the caption, the tabs of its two pages, a blinking
// edit, and a locked form's grey unit boxes and check boxes. The pictures
// (forms_vehicle.png, forms_vehicle_blink.png, forms_locked.png in the test
// folder) are there to be looked at; the blinking pair must differ.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWeight.h"
#include "common/forms/DspWnd.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/text/LangStrings.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/ui/TextEdit.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;
// Runs real form windows on a Qt backend over a temporary station database and checks both widget
// state and saved pictures. The fixture sets up the loop, the database and the language strings;
// MakeView then creates the main window with the view inside it, and Open hands a prepared form to
// that view. From then on tab changes travel from the tab control through the view to the form.
// Settle has to run after a change and before pictures or painted texts are read, because painting
// and timers need the loop to pump.
constexpr int kTabId = 100;

// A view with its caption, one tab per page and the form.
class FormView : public CQetWnd {
 public:
  // The handler is registered under kTabId before the tab control exists; Open must create the
  // control with the same id for its notifications to arrive here.
  FormView() { win::MessageMap<FormView>(this).notify(win::TCN_SELCHANGE, kTabId, &FormView::OnTab); }
  void Open(std::unique_ptr<CDspList> form) {
    // Taken before the move, which leaves form null. The view owns the form from then on, and dsp
    // stays usable only while the view keeps it.
    dsp = form.get();
    SetDspList(std::move(form));
    RefreshTitle();
    const int top = dsp->GetTopOffset();
    // A one-page form gets no tab control. Otherwise the strip is 28 high and ends at the form's
    // top offset: an offset of 38 puts it between 10 and 38.
    if (dsp->GetPageCount() > 1) {
      tabs.create(this, kTabId, win::Rect{4, top - 28, clientRect().width() - 4, top}, win::WS_CHILD | win::WS_VISIBLE);
      dsp->InsertTabs(tabs, *this);
      tabs.setCurSel(0);
    }
    dsp->CreateEditPrompts(this);
    dsp->Size(clientRect().width(), clientRect().height());
    dsp->SelectPage(0);
    dsp->ShowValues();
  }
  CDspList* dsp = nullptr;
  win::TabControl tabs;

 private:
  win::LResult OnTab(win::NotifyHeader&) {
    // The tab index serves directly as the page index, so the tabs have to stand in page order.
    dsp->SelectPage(tabs.curSel());
    return 0;
  }
};

// A file that cannot be opened reads as an empty string, so two missing pictures compare equal and
// fail the blink test's inequality check.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FormsQtTest : public ::testing::Test {
 protected:
  FormsQtTest() {
    // Qt picks its platform when the application starts, so the variable must be set before the
    // backend is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A borrowed pointer: the loop created next owns the backend and deletes it.
    backend = new win::qt::QtBackend;
    loop = std::make_unique<win::Loop>(nullptr, std::unique_ptr<win::Backend>(backend));
    stationtest::OpenTempStationDb(dir, db, "formsqt");
    StationGlobals().pDatabase = &db;
    strings.Load(&db);
    InstallLangStrings(&strings);
  }
  ~FormsQtTest() override {
    // The windows go first, while the loop and its backend still live. The globals then drop their
    // pointers to strings and db before the database closes, and the loop goes last.
    view.reset();
    main.reset();
    InstallLangStrings(nullptr);
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
    loop.reset();
  }
  void Settle() {
    // Five short rounds let work queued in one round run in the next. Together they wait about 25,
    // far less than the blink timer's 300.
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }
  void MakeView() {
    main = std::make_unique<win::Window>();
    ASSERT_TRUE(main->create("FormsQt", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
    view = std::make_unique<FormView>();
    ASSERT_TRUE(view->CreateView(main.get(), main->clientRect()));
  }

  std::string dir;
  platform::dao::Database db;
  CLangStrings strings;
  win::qt::QtBackend* backend;
  std::unique_ptr<win::Loop> loop;
  std::unique_ptr<win::Window> main;
  std::unique_ptr<FormView> view;
};

TEST_F(FormsQtTest, VehicleFormWithCaptionTabsAndABlinkingField) {
  CTblData veh(&db, "VEH");
  veh.Init(0);
  veh.SetStr("ID", "TRUCK-17");
  veh.SetStr("DESC", "Blue tipper");
  CTblData cfg(&db, "CFG");
  cfg.Init(45);
  cfg.Load("[KEY] = '1'");
  MakeView();
  auto form = std::make_unique<CDspList>(&veh);
  form->SetupFields(0, win::TextMetrics{16, 13, 3, 0, 0, 12, 24}, &cfg);
  view->Open(std::move(form));
  Settle();

  CDspList& dsp = *view->dsp;
  EXPECT_EQ(view->m_strCaption, "Vehicle");
  // The backend's record of painted text shows that the caption was really drawn, beyond being
  // stored in m_strCaption.
  const auto painted = backend->paintedTexts(*view);
  EXPECT_NE(std::find(painted.begin(), painted.end(), "Vehicle"), painted.end());
  ASSERT_EQ(view->tabs.itemCount(), dsp.GetPageCount());
  ASSERT_GE(dsp.GetPageCount(), 2);
  EXPECT_EQ(view->tabs.itemText(0), "General");
  EXPECT_NE(backend->widget(*dsp.GetPageWnd(0)), nullptr);

  // The ID edit blinks: white text, then red, flipped by its timer.
  auto* id = dynamic_cast<CDspString*>(dsp.FieldAt(0));
  ASSERT_NE(id, nullptr);
  CTextEdit& edit = *id->GetEdit();
  EXPECT_EQ(edit.text(), "TRUCK-17");
  edit.m_bBlink = 1;
  edit.m_nBlinkTimer = 714;
  edit.setTimer(714, 300);
  edit.invalidate();
  Settle();
  // Counted from the timer's start, 25 + 320 + 25 = 370 lies past the first period of 300 and
  // before the second at 600. One flip is expected; a second one would bring back the first look.
  const int phase = edit.m_nBlinkPhase;
  ASSERT_TRUE(backend->saveScreenshot(*main, "forms_vehicle.png"));
  loop->waitPumping(320);
  Settle();
  EXPECT_NE(edit.m_nBlinkPhase, phase);
  ASSERT_TRUE(backend->saveScreenshot(*main, "forms_vehicle_blink.png"));
  EXPECT_NE(FileBytes("forms_vehicle.png"), FileBytes("forms_vehicle_blink.png"));

  // The second page through its tab.
  view->tabs.choose(1);
  Settle();
  // After Open, only OnTab selects a page, so page 1 here proves that the tab's notification
  // reached the view.
  EXPECT_EQ(dsp.GetCurPage(), 1);
  EXPECT_TRUE(dsp.GetPageWnd(1)->visible());
  EXPECT_FALSE(dsp.GetPageWnd(0)->visible());
}

TEST_F(FormsQtTest, LockedFormShowsGreyUnitBoxes) {
  CTblData veh(&db, "VEH");
  veh.Init(0);
  MakeView();
  auto form = std::make_unique<CDspList>(&veh);
  auto row = [](int cnt, const char* fld, int x1, int x2, int l1, int l2) {
    DspRow r;
    r.cnt = cnt, r.fld = fld, r.x1 = x1, r.x2 = x2, r.l1 = static_cast<std::uint8_t>(l1),
    r.l2 = static_cast<std::uint8_t>(l2), r.y = 1.5;
    return r;
  };
  DspRow locked = row(1, "|", 1, 0, 0, 0);
  form->SetupRows({row(0, "^", 0, 0, 0, 0), locked, row(2, "VHTARE", 1, 17, 15, 10), row(3, "MANTARE", 1, 1, 0, 30),
                   row(4, "DESC", 1, 17, 15, 20)},
                  win::TextMetrics{16, 13, 3, 0, 0, 12, 24}, nullptr);
  view->Open(std::move(form));
  Settle();
  // The "^" and "|" rows make no fields, so index 0 is VHTARE and index 1 is MANTARE.
  auto* tare = dynamic_cast<CDspWeight*>(view->dsp->FieldAt(0));
  ASSERT_NE(tare, nullptr);
  EXPECT_TRUE(tare->GetUnitBox()->m_bGrey);
  // Locking differs by control: an edit becomes read-only, while the check box below is disabled.
  EXPECT_TRUE(tare->GetEdit()->hasStyle(win::ES_READONLY));
  EXPECT_FALSE(view->dsp->FieldAt(1)->GetCtl()->enabled());
  ASSERT_TRUE(backend->saveScreenshot(*main, "forms_locked.png"));
}

}  // namespace
