// One display field of every class in a real window of the Qt backend, on
// Qt's offscreen platform: every control gets its Qt widget, typed keys reach
// the items, the refusal of a weight off the division is answered, and the
// window is saved as a picture (forms_fields.png in the test folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/DspWeight.h"
#include "common/forms/FldGrid.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldRate.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/text/LangStrings.h"
#include "common/station/SysSettings.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"
#include "common/values/UnitSettings.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

// The Qt backend, with message boxes answered by the test (OK) instead of a user.
class AnsweringQt : public win::qt::QtBackend {
 public:
  // A message box is recorded and answered at once, so the field's question returns without a
  // user. Other modal requests go to the Qt backend as usual.
  void modal(win::ModalRequest& r) override {
    if (r.kind != win::ModalRequest::Kind::MessageBox) return QtBackend::modal(r);
    boxes.push_back(r.text);
    r.complete(win::IDOK);
  }
  std::vector<std::string> boxes;
};

class Page : public win::Window {
 public:
  Page() { win::MessageMap<Page>(this).on(win::WM_COMMAND, &Page::OnCommand); }
  std::vector<int> commands;

 private:
  win::LResult OnCommand(win::Message& m) {
    // The high word of wParam is the notification code. Only clicks are kept, so what the edits
    // report while typing does not fill the list.
    if (win::hiWord(m.wParam) == win::BN_CLICKED) commands.push_back(static_cast<int>(win::loWord(m.wParam)));
    return 0;
  }
};

class FieldsQtTest : public ::testing::Test {
 protected:
  // The platform variable has to be set before the loop is made with its backend, because Qt reads
  // it when it starts. The loop owns the backend; the raw pointer is only for looking into it and
  // is no good once the loop is reset.
  FieldsQtTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = new AnsweringQt;
    loop = std::make_unique<win::Loop>(nullptr, std::unique_ptr<win::Backend>(backend));
  }
  // Fields go before the page that holds their controls, and the page before the loop. The
  // database is closed only if a test opened it, which a filled dir shows. The settings are global
  // and are put back for other tests.
  ~FieldsQtTest() override {
    InstallLangStrings(nullptr);
    if (!dir.empty()) stationtest::CloseTempStationDb(dir, db);
    fields.clear();
    page.reset();
    loop.reset();
    StationGlobals() = {};
    UnitSettings().Reset();
    SysSettings() = CSysSettings();
    SetFormCharHeight(18);
  }
  // Handling one event can queue others, so the loop is pumped several times, with a short wait in
  // each round.
  void Settle() {
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }
  void Type(win::Window& w, const std::string& keys) {
    w.setFocus();
    loop->typeText(keys);
    Settle();
  }
  // The item list owns the item through a pointer, so the returned address stays good while more
  // items are added.
  template <class Item>
  Item* MakeItem(const char* name, std::uint8_t flags = 0) {
    items.push_back(CreateFldItem(Item::TYPE, name));
    items.back()->SetFlags(flags);
    return static_cast<Item*>(items.back().get());
  }
  // Fields in two columns of eight rows, 32 pixels each (a grid takes three).
  // Check boxes carry their prompt themselves (`ownPrompt` false).
  template <class Field>
  Field* Add(CFldItem* item, int n, const char* prompt, std::uint8_t flags = 0, bool ownPrompt = true) {
    // Numbers run down the first column and then the second. Number 9 gives column 1, row 0:
    // prompt at (340, 40), control at (440, 40).
    int col = (n - 1) / 8, row = (n - 1) % 8;
    win::Point p{10 + 330 * col, 40 + 32 * row}, c{110 + 330 * col, 40 + 32 * row};
    // Without a prompt of its own the control moves 100 pixels left, to where the prompt would
    // have been: number 9 goes from x 440 to 340.
    if (!ownPrompt) p = win::Point{}, c.x -= 100;
    auto f = std::make_unique<Field>(item, n, prompt, p, c, 95, 140, flags);
    f->CreatePrompt(page.get());
    fields.push_back(std::move(f));
    return static_cast<Field*>(fields.back().get());
  }
  // Places a field by position instead of by number. The prompt starts 100 pixels left of the
  // given point, so the label at (110, 8) begins at x 10, above the columns.
  template <class Field>
  Field* AddNamed(const char* name, int n, const char* prompt, win::Point at, std::uint16_t promptLen = 95) {
    auto f = std::make_unique<Field>(name, n, prompt, win::Point{at.x - 100, at.y}, at, promptLen, 140, 0);
    f->CreatePrompt(page.get());
    fields.push_back(std::move(f));
    return static_cast<Field*>(fields.back().get());
  }

  std::string dir;
  platform::dao::Database db;
  CLangStrings strings;
  AnsweringQt* backend;
  std::unique_ptr<win::Loop> loop;
  // The page object exists before the constructor body makes the loop, but its window is only
  // created in the test, when the loop is running.
  std::unique_ptr<Page> page = std::make_unique<Page>();
  std::vector<std::unique_ptr<CFldItem>> items;
  std::vector<std::unique_ptr<CDspField>> fields;
};

TEST_F(FieldsQtTest, EveryFieldClassInARealWindow) {
  stationtest::OpenTempStationDb(dir, db, "fieldsqt");
  strings.Load(&db);
  InstallLangStrings(&strings);
  SetFormCharHeight(24);
  SysSettings().bAutoCmpl = false;
  SysSettings().byDateFmt = 1;
  SysSettings().byTimeFmt = 2;
  UnitSettings().SetCurrentUnit(WTU_POUND);
  CTblData profile(nullptr, "OPPROF");
  profile.AddField("WTU", FLD_BOOL, 0, 1, "");
  profile.SetBool("WTU", true);
  // The profile is local to the test. The WTU right in it gives the weight field the spin that is
  // checked below.
  StationGlobals().pProfile = &profile;
  ASSERT_TRUE(page->create("Page", "Display fields", win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_VISIBLE,
                           {0, 0, 680, 360}, nullptr));

  auto* vehicle = MakeItem<CFldString>("VEHID");
  vehicle->SetStored("TRK-12");
  auto* notes = MakeItem<CFldString>("NOTES");
  notes->SetStored("First line\r\nSecond line");
  auto* amount = MakeItem<CFldDouble>("AMOUNT", 0x20);
  auto* loads = MakeItem<CFldLongInt>("LOADS");
  loads->SetStored(17);
  auto* count = MakeItem<CFldByte>("COUNT");
  count->SetStored(4);
  auto* mode = MakeItem<CFldByte>("MODE");
  mode->SetStored(1);
  auto* opts = MakeItem<CFldByte>("OPTS");
  opts->SetStored(1);
  auto* twoPass = MakeItem<CFldBool>("TWOPASS");
  twoPass->SetStored(true);
  auto* timeIn = MakeItem<CFldTime>("TIMEIN");
  timeIn->SetStored(CDateTime(2026, 12, 19, 8, 30, 0));
  auto* gross = MakeItem<CFldWeight>("GROSS");
  gross->SetStored(CWtValue(42000, WTU_POUND));
  auto* price = MakeItem<CFldRate>("PRICE");
  price->SetStored(CRateValue(12.5, WTU_SHORTTON));

  auto* fVeh = Add<CDspString>(vehicle, 1, "Vehicle~0", 0x10);
  auto* fNotes = Add<CDspString>(notes, 2, "Notes", 0x04);
  // The notes grid, number 2, takes three rows, so the numbers go on at 5.
  auto* fAmount = Add<CDspDouble>(amount, 5, "Amount");
  auto* fLoads = Add<CDspLongInt>(loads, 6, "Loads");
  // The text after the tilde limits the number to 2 to 9; a typed 12 is read back as 9 below.
  auto* fCount = Add<CDspByte>(count, 7, "Count~2-9");
  // The parts after the bars are the combo's choices, counted from 0, so the stored 1 selects
  // "On".
  auto* fMode = Add<CDspByte>(mode, 8, "Mode|Off|On|Auto");
  // Flag 1 turns a byte field into a check box, where the stored 1 means checked.
  auto* fOpts = Add<CDspByte>(opts, 9, "Print ticket", 1, false);
  auto* fTwo = Add<CDspBool>(twoPass, 10, "Two pass", 0, false);
  auto* fTime = Add<CDspTime>(timeIn, 11, "Time in");
  auto* fGross = Add<CDspWeight>(gross, 12, "Gross");
  auto* fPrice = Add<CDspRate>(price, 13, "Price");
  AddNamed<CDspLabel>("", 14, "Scale 1 inbound", {110, 8}, 300);
  auto* fWeigh = AddNamed<CDspCmdBtn>("*223", 15, "Weigh", {440, 300}, 0);
  Settle();

  // Every control has its Qt widget.
  for (const auto& f : fields)
    if (f->GetCtl()) {
      EXPECT_NE(backend->widget(*f->GetCtl()), nullptr) << f->GetName();
    }
  // Some fields have more windows than the one GetCtl returns, so grids, spins, combos, pickers
  // and unit boxes are checked one by one.
  EXPECT_NE(backend->widget(*fNotes->GetGrid()), nullptr);
  EXPECT_NE(backend->widget(*fCount->GetSpin()), nullptr);
  EXPECT_NE(backend->widget(*fMode->GetCombo()), nullptr);
  EXPECT_NE(backend->widget(*fTime->GetPicker()), nullptr);
  EXPECT_NE(backend->widget(*fGross->GetUnitBox()), nullptr);
  EXPECT_NE(backend->widget(*fGross->GetSpin()), nullptr);
  EXPECT_NE(backend->widget(*fPrice->GetSpin()), nullptr);

  // Typed keys reach the items through the controls.
  fVeh->GetEdit()->setText("");
  Type(*fVeh->GetEdit(), "trk-7");
  fVeh->ReadEditCtl();
  EXPECT_EQ(vehicle->GetNew(), "TRK-7");
  // The x is not a number's character and leaves no trace: the item gets 12.5.
  Type(*fAmount->GetCtl(), "12.5x");
  // ReadEditCtl is not called here, so the value has to be in the item once the field has been
  // left.
  fAmount->OnCommand(page.get());
  EXPECT_EQ(amount->GetNew(), 12.5);
  fLoads->GetCtl()->setText("");
  Type(*fLoads->GetCtl(), "18");
  fLoads->ReadEditCtl();
  EXPECT_EQ(loads->GetNew(), 18);
  fCount->GetEdit()->setText("");
  Type(*fCount->GetEdit(), "12");
  fCount->ReadEditCtl();
  EXPECT_EQ(count->GetNew(), 9);
  // Shows the item's 9 in place of the typed 12.
  fCount->ShowCurrent();
  fTwo->GetCheck()->click();
  fTwo->ReadEditCtl();
  EXPECT_FALSE(twoPass->GetNew());
  fOpts->GetCheck()->click();
  fOpts->ReadEditCtl();
  EXPECT_EQ(opts->GetNew(), 0);
  fWeigh->GetButton()->click();
  // The check boxes were clicked before this and may have reported too, so only the last command
  // is compared.
  EXPECT_EQ(page->commands.back(), 223);

  // A weight off the 20 lb division is refused, the box answered, the value shown again.
  fGross->GetEdit()->setText("");
  // 42010 / 20 is 2100.5 divisions, so it is refused; 42020 is exactly 2101 and passes without
  // another box.
  Type(*fGross->GetEdit(), "42010");
  fGross->OnCommand(page.get());
  // Lets the focus return to the edit before it is checked.
  Settle();
  ASSERT_EQ(backend->boxes.size(), 1u);
  EXPECT_EQ(backend->boxes[0], "The weight [42010] is not a multiple of the scale division 20.");
  EXPECT_EQ(fGross->GetEdit()->text(), "42000");
  EXPECT_TRUE(fGross->GetEdit()->hasFocus());
  fGross->GetEdit()->setText("");
  Type(*fGross->GetEdit(), "42020");
  fGross->OnCommand(page.get());
  EXPECT_EQ(backend->boxes.size(), 1u);
  // One step on from the short ton is the pound.
  fPrice->ChangeUnit(1);
  Settle();
  EXPECT_EQ(fPrice->GetUnitBox()->text(), "/lb");

  // The picture: prompts, unit boxes and spins (look at it).
  EXPECT_TRUE(backend->saveScreenshot(*page, "forms_fields.png"));
  EXPECT_EQ(fMode->GetCombo()->curSel(), 1);
}

}  // namespace
