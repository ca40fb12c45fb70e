// The configuration pages: a change stored by Enter reaches the weighing
// program started afterwards on the same database; Esc and Enter without a
// change store nothing; the operation page's update program run; a failed
// store keeps the page; tabs, the language rebuild and the grid's place.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "common/station/StationServices.h"
#include "common/values/UnitSettings.h"
#include "setup/ConfigSeams.h"
#include "common/forms/DspWnd.h"
#include "setup/tests/SetupTestSupport.h"
#include "station/MainWindow.h"
#include "station/windows/AboutBox.h"

namespace {

using setuptest::SetupTest;
namespace win = platform::win;
namespace dao = platform::dao;

TEST_F(SetupTest, EachPageStoresWhatTheWeighingProgramThenUses) {
  struct Case {
    int command;
    std::function<void(CConfigPageWnd&)> change;
    std::string key, stored;             // the CFG column and its value afterwards
    std::function<void(CMainWindow&)> shows;  // what the weighing program shows or does with it
  };
  const Case cases[] = {
      {cfgcmd::General, [](CConfigPageWnd& p) { Type(p, "FCL", "North Yard"); }, "FCL", "North Yard",
       [](CMainWindow&) { EXPECT_EQ(AboutTexts("Halvik").site.substr(0, 13), "North Yard - "); }},
      {cfgcmd::Scale, [](CConfigPageWnd& p) { Type(p, "LBDIV", "50"); }, "LBDIV", "50",
       [](CMainWindow&) { EXPECT_EQ(UnitSettings().GetIncrement(1), 50.0); }},
      {cfgcmd::Hardware, [](CConfigPageWnd& p) {
         p.Tabs()->choose(1);
         Click(p, "NET");
       }, "NET", "-1",
       [](CMainWindow&) { EXPECT_TRUE(StationServices().IsOwnMailslotOpen()); }},  // it answers presence queries
      {cfgcmd::Operation, [](CConfigPageWnd& p) {
         p.Tabs()->choose(2);
         Type(p, "TRN0", "Inbound Loads");
       }, "TRN0", "Inbound Loads",
       [](CMainWindow&) { EXPECT_EQ(LangString(30), "Inbound Loads"); }},  // the caption of TRAN1
      {cfgcmd::TareExpiry, [](CConfigPageWnd& p) { Type(p, "TEXP", "45"); }, "TEXP", "45",
       [](CMainWindow&) { EXPECT_EQ(SysSettings().pRecord->GetLong("TEXP"), 45); }},
  };
  folder->StandInPrograms();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    OpenAsSupervisor();
    CConfigPageWnd& page = OpenPage(c.command);
    c.change(page);
    Key(page, ID_VIEW_OK);
    loop->waitPumping(0);
    EXPECT_NE(config->MenuWindow(), nullptr);  // back at the menu
    EXPECT_EQ(Setting(c.key), c.stored);
    EXPECT_NE(Setting("LASTMOD"), "");
    const auto texts = Column("SELECT DESC FROM SYSLOG WHERE EVENT = 217");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("45 1", 0), 0u) << texts.back();
    Restart();

    StationConfig().strAutoLoginOperator.clear();  // nobody logged in there
    Box("");  // its login window, which this process does not make
    auto halvik = std::make_unique<CMainWindow>();
    ASSERT_TRUE(halvik->CreateFrame(win::SW_SHOWNORMAL));
    loop->waitPumping(0);
    c.shows(*halvik);
    halvik.reset();
    Restart();
  }
  // Only the operation page runs the update program, once.
  const auto starts = folder->UpdateStarts(1);
  EXPECT_EQ(starts, std::vector<std::string>{"/V /Q"});
}

TEST_F(SetupTest, EscAndAnUnchangedEnterStoreNothing) {
  folder->StandInPrograms();
  OpenAsSupervisor();
  const std::string before = Setting("LASTMOD");
  CConfigPageWnd* page = &OpenPage(cfgcmd::Operation);
  Type(*page, "REMIND", "99");
  Key(*page, ID_VIEW_CANCEL);
  loop->waitPumping(0);
  EXPECT_NE(config->MenuWindow(), nullptr);
  EXPECT_EQ(Setting("REMIND"), "30");
  // The dropped entry reaches no later store either.
  page = &OpenPage(cfgcmd::Operation);
  Key(*page, ID_VIEW_OK);
  loop->waitPumping(0);
  EXPECT_NE(config->MenuWindow(), nullptr);
  EXPECT_EQ(Setting("REMIND"), "30");
  EXPECT_EQ(Setting("LASTMOD"), before);
  EXPECT_EQ(Count(Events(), "217"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(folder->UpdateStarts().empty());
}

TEST_F(SetupTest, AFailedStoreSaysSoAndKeepsThePage) {
  OpenAsSupervisor();
  CConfigPageWnd& page = OpenPage(cfgcmd::General);
  Type(page, "FCL", "Lost Yard");
  Set("SELECT * FROM [CFG]", "KEY", dao::Value("2"));  // the row is gone from under the page
  Box("No current record.");
  Key(page, ID_VIEW_OK);
  loop->waitPumping(0);
  EXPECT_EQ(config->PageWindow(), &page);
  EXPECT_EQ(page.Form()->FindField("FCL")->GetCtl()->text(), "Lost Yard");
  EXPECT_EQ(Count(Events(), "217"), 0);
}

TEST_F(SetupTest, PagesTabsAndTheLanguageRebuild) {
  folder->StandInPrograms();
  OpenAsSupervisor();
  struct Case {
    int command, tabs;
  };
  for (const Case c : {Case{101, 0}, Case{102, 0}, Case{103, 2}, Case{104, 3}, Case{106, 0}}) {
    SCOPED_TRACE(c.command);
    CConfigPageWnd& page = OpenPage(c.command);
    EXPECT_EQ(page.Tabs() ? page.Tabs()->itemCount() : 0, c.tabs);
    EXPECT_GT(page.Form()->FieldCount(), 3);
    EXPECT_EQ(page.m_strCaption, LangString(9401 + (c.command == 106 ? 5 : c.command - 101)));
    Key(page, ID_VIEW_CANCEL);
    loop->waitPumping(0);
  }
  // A language step that keeps the language rebuilds the page on its tab,
  // with what was typed.
  CConfigPageWnd* page = &OpenPage(cfgcmd::Operation);
  page->Tabs()->choose(2);
  Type(*page, "TYP0", "Inbound");
  Command(cfgcmd::NextLanguage);
  page = config->PageWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Form()->GetCurPage(), 2);
  EXPECT_EQ(page->Tabs()->curSel(), 2);
  EXPECT_EQ(page->Form()->FindField("TYP0")->GetCtl()->text(), "Inbound");
  Key(*page, ID_VIEW_OK);
  loop->waitPumping(0);
  EXPECT_EQ(Setting("TYP0"), "Inbound");
}

TEST_F(SetupTest, TheScalePageHostsTheGridOnItsFirstFormPage) {
  struct Grid : CDeviceGridBase {
    int reloads = 0;
    void Reload() override { ++reloads; }
  };
  Grid* made = nullptr;
  win::Window* parent = nullptr;
  SetDeviceGridMaker([&](const DeviceGridContext& c) -> std::unique_ptr<CDeviceGridBase> {
    auto g = std::make_unique<Grid>();
    g->create("Grid", "", win::WS_CHILD | win::WS_VISIBLE, win::Rect{}, &c.parent);
    made = g.get();
    parent = &c.parent;
    EXPECT_TRUE(c.database.isOpen());
    return g;
  });
  OpenAsSupervisor();
  CConfigPageWnd& page = OpenPage(cfgcmd::Scale);
  ASSERT_EQ(page.DeviceGrid(), made);
  EXPECT_EQ(parent, static_cast<win::Window*>(page.Form()->GetPageWnd(0)));
  EXPECT_GT(made->rect().width(), 0);
  // A record edit window over the page: hidden form, then back after a save.
  auto edit = std::make_unique<win::Window>();
  edit->create("Edit", "", win::WS_CHILD | win::WS_VISIBLE, page.clientRect(), &page);
  page.send(win::WM_COMMAND, CConfigPageWnd::kHideForm);
  page.send(WM_SETSELWND, reinterpret_cast<win::WParam>(edit.release()));
  page.send(win::WM_COMMAND, CConfigPageWnd::kSelectSaved);
  EXPECT_EQ(made->reloads, 1);
  EXPECT_EQ(page.GetSelWnd(), nullptr);
  page.send(win::WM_COMMAND, CConfigPageWnd::kSelectSaved);  // none open: nothing
  EXPECT_EQ(made->reloads, 1);
  SetDeviceGridMaker(nullptr);
  // Other pages get no grid.
  Key(page, ID_VIEW_CANCEL);
  loop->waitPumping(0);
  EXPECT_EQ(OpenPage(cfgcmd::General).DeviceGrid(), nullptr);
}

}  // namespace
