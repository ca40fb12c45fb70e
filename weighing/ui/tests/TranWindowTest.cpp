// The transaction window itself: one window a scale coloured by its scale,
// its keys and close box, a creation that fails, the list windows opened
// over the form through the maker the maintenance lists install, another
// station's number, and a badge at an attended scale.
#include <cmath>

#include "common/forms/DspWnd.h"
#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

using platform::dao::Value;

// A list window standing in for the maintenance list: it remembers what it
// was asked for.
struct Asked {
  int kind = -1, field = -1, field2 = -1, close = 0;
  std::string initial;
};

class TranViewTest : public TranWindowTest {
 protected:
  void InstallLists() {
    SetTranListFactory([this](win::Window& owner, int kind, int field, int field2, const std::string& initial,
                              int close) {
      asked.push_back({kind, field, field2, close, initial});
      auto list = std::make_unique<win::Window>();
      list->create("List", "", win::WS_CHILD | win::WS_VISIBLE, owner.clientRect(), &owner);
      return list;
    });
  }
  // The list writes its choice into the form field and closes.
  void Choose(CTranWindow& w, const std::string& field, const std::string& text, int close) {
    ValueCtl(w, field)->setText(text);
    w.send(win::WM_COMMAND, static_cast<win::WParam>(close));
    loop.pumpMessages();
  }
  std::vector<Asked> asked;
};

TEST_F(TranViewTest, OneWindowAScaleColouredByItsScale) {
  Station({{"MULTITRN", true}}, 3);
  for (int s = 1; s <= 3; ++s) Open(CTranWindow::Attended, s);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(windows[static_cast<std::size_t>(s)]->BackgroundItem(), 3 + s);
    EXPECT_EQ(windows[static_cast<std::size_t>(s)]->GetScale(), s + 1);
  }
  EXPECT_EQ(Open(CTranWindow::Manual)->BackgroundItem(), 2);
  // The window sits below the header's fifth of the main window.
  const int height = main.clientRect().height() - bar->rect().height();
  EXPECT_EQ(windows[0]->rect().top, static_cast<int>(std::lround(height * 0.2)));
}

TEST_F(TranViewTest, EscapeGoesToTheSystemMenuAndTheCloseBoxDoesNothing) {
  Station();
  CTranWindow& w = *Open();
  Key(w, "VEHID", "V1");
  w.Form()->SetFocus("VEHID");
  loop.pressKey(win::VK_ESCAPE);
  loop.pumpMessages();
  EXPECT_EQ(main.posted, std::vector<int>{tranwnd::ID_SYSTEM_MENU});
  // Enter is no view command here: the form stays as keyed.
  loop.pressKey(win::VK_RETURN);
  loop.pumpMessages();
  EXPECT_EQ(Shown(w, "VEHID"), "V1");
  w.send(win::WM_CLOSE);
  loop.pumpMessages();
  EXPECT_TRUE(w.alive());
  // Command 296 clears it.
  w.send(win::WM_COMMAND, tranwnd::ID_CLEAR_TRAN);
  EXPECT_EQ(Shown(w, "VEHID"), "");
}

TEST_F(TranViewTest, AWindowThatCannotBeMadeSaysSoAndIsNotKept) {
  Station();
  StationGlobals().pDatabase = nullptr;
  auto w = MakeTranWindow(&main, main.clientRect(), CTranWindow::Attended, listPtr->At(0), 0, 1, header->Display(0),
                          &main);
  StationGlobals().pDatabase = &db;
  EXPECT_EQ(w, nullptr);
  const auto texts = loop.headless()->messageBoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().rfind("Error creating [", 0), 0u) << texts.back();
}

TEST_F(TranViewTest, WithoutTheListWindowsTheWindowSaysSo) {
  Station();
  CTranWindow& w = *Open();
  w.send(WM_NEWSELWND, static_cast<win::WParam>(kSelButtonBase + w.Form()->FieldNumber("VEHID", 1)));
  w.send(win::WM_COMMAND, tranwnd::ID_FIRST_PASS_LIST);
  EXPECT_EQ(std::count(args.shown.begin(), args.shown.end(), tranmsg::NoChooser), 2);
  EXPECT_EQ(w.Chooser(), nullptr);
  EXPECT_TRUE(w.Form()->GetPageWnd(0)->visible());
}

TEST_F(TranViewTest, ChoosersAndTheFirstPassListOpenOverTheFormAndItsFieldIsProcessed) {
  Station();
  InstallLists();
  CTranWindow& w = *Open();
  const int mtl = w.Form()->FieldNumber("MTLID", 1), veh = w.Form()->FieldNumber("VEHID", 1);
  // A material chooser with an order keyed lists the order's materials.
  Key(w, "ORDID", "O1");
  w.send(WM_NEWSELWND, static_cast<win::WParam>(kSelButtonBase + mtl));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, tranwnd::kChooserOrderMaterials);
  EXPECT_EQ(asked[0].initial, "O1");
  EXPECT_EQ(asked[0].field, 600 + mtl);
  EXPECT_EQ(asked[0].close, ID_END_SELECT_WND);
  ASSERT_NE(w.Chooser(), nullptr);
  EXPECT_FALSE(w.Form()->GetPageWnd(0)->visible());
  EXPECT_FALSE(bar->IsPaneActive(tranwnd::kPaneList));
  Choose(w, "MTLID", "M1", ID_END_SELECT_WND);
  EXPECT_EQ(w.Chooser(), nullptr);
  EXPECT_TRUE(w.Form()->GetPageWnd(0)->visible());
  EXPECT_TRUE(bar->IsPaneActive(tranwnd::kPaneList));
  EXPECT_EQ(w.Engine().m_pTbl[1]->GetStr("ID"), "M1");  // looked up as if left

  // The first-pass list fills the vehicle, which is then recalled.
  Weigh(13000);
  Key(w, "VEHID", "TP");
  Press300(w);
  ASSERT_EQ(Count("INP"), 1);
  w.send(win::WM_COMMAND, tranwnd::ID_FIRST_PASS_LIST);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, tranwnd::kChooserFirstPasses);
  EXPECT_EQ(asked[1].field, 600 + veh);
  EXPECT_EQ(asked[1].close, tranwnd::ID_END_LIST);
  Choose(w, "VEHID", "TP", tranwnd::ID_END_LIST);
  EXPECT_EQ(w.FirstPassList(), nullptr);
  EXPECT_TRUE(w.m_bRecalled);
  EXPECT_TRUE(w.Form()->GetPageWnd(0)->visible());

  // Deactivation closes an open chooser without processing its field.
  w.send(WM_NEWSELWND, static_cast<win::WParam>(kSelButtonBase + mtl));
  ASSERT_NE(w.Chooser(), nullptr);
  w.SetActive(false);
  EXPECT_EQ(w.Chooser(), nullptr);
  EXPECT_TRUE(w.Form()->GetPageWnd(0)->visible());
}

TEST_F(TranViewTest, ALayoutChangeRebuildsTheFormAndKeepsWhatWasKeyed) {
  Station();
  InstallLists();
  CTranWindow& w = *Open();
  Weigh(26000);
  Key(w, "VEHID", "V1");
  ASSERT_TRUE(w.TotalsShown());
  CDspList* before = w.Form();
  // A unit change shows the weights again in the new unit.
  UnitSettings().SetCurrentUnit(WTU_KILOGRAM);
  w.send(win::WM_COMMAND, ID_UNIT_CHANGE);
  EXPECT_EQ(Shown(w, "GROSSWT"), "11790");  // 26000 lb at the 10 kg division
  UnitSettings().SetCurrentUnit(WTU_POUND);
  w.send(win::WM_COMMAND, ID_UNIT_CHANGE);
  // The form is rebuilt with the vehicle processed again; a chooser open
  // meanwhile keeps the form hidden and stays on its field.
  const int mtl = w.Form()->FieldNumber("MTLID", 1);
  w.send(WM_NEWSELWND, static_cast<win::WParam>(kSelButtonBase + mtl));
  ASSERT_NE(w.Chooser(), nullptr);
  w.send(win::WM_COMMAND, ID_REFRESH_LAYOUT);
  EXPECT_NE(w.Form(), before);
  EXPECT_EQ(Shown(w, "VEHID"), "V1");
  EXPECT_TRUE(w.m_bVehFound);
  EXPECT_FALSE(w.Form()->GetPageWnd(0)->visible());
  Choose(w, "MTLID", "M1", ID_END_SELECT_WND);
  EXPECT_TRUE(w.Form()->GetPageWnd(0)->visible());
  EXPECT_EQ(w.Engine().m_pTbl[1]->GetStr("ID"), "M1");
  // The rebuilt form still weighs through the engine's set.
  Press300(w);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 16000);
}

TEST_F(TranViewTest, AnotherStationsNumberAndABadgeAtTheScale) {
  AddRow("USR5", {{"ID", "B1"}, {"VEHID", "V1"}, {"MTLID", "M1"}});
  Station({{"T10", true}});
  CTranWindow& w = *Open();
  main.remote = 417;
  w.send(win::WM_COMMAND, tranwnd::ID_REMOTE_NUMBER);
  EXPECT_EQ(Shown(w, "@TR"), "417:");
  w.SetActive(true);
  EXPECT_EQ(Shown(w, "@TR"), "1:");
  // An unknown badge does nothing; a known one keys the vehicle and its IDs.
  w.AttendBadge("B' Or '1'='1");
  EXPECT_EQ(Shown(w, "VEHID"), "");
  w.AttendBadge("B1");
  EXPECT_EQ(Shown(w, "VEHID"), "V1");
  EXPECT_TRUE(w.m_bVehFound);
  EXPECT_EQ(Shown(w, "MTLID"), "M1");
  EXPECT_TRUE(w.IsReady());
}

}  // namespace
}  // namespace tranwndtest
