// The utilities menu: its entries by rights and settings, the child window
// it opens and closes, and what Esc and the operator change do.
#include "station/windows/StationWindows.h"
#include "station/windows/SysLogWindow.h"
#include "station/windows/UtilMenuWindow.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;

class UtilMenuTest : public WindowTest {
 protected:
  ~UtilMenuTest() override {
    view.reset();
    SetStationViewMaker(StationView::PostTran, {});
  }
  void Open() {
    view = OpenUtilMenuWindow(main->clientRect(), main.get());
    ASSERT_NE(view, nullptr);
    Settle();
  }
  std::unique_ptr<CUtilMenuWindow> view;
};

TEST_F(UtilMenuTest, EntriesFollowRightsAndSettings) {
  struct Case {
    std::vector<const char*> rights;  // empty: nobody logged in
    bool simple, typeAcc;
    int tranSnd;
    std::vector<int> commands;
  } cases[] = {
      {{}, false, true, 0, {}},
      {{}, false, true, 4, {5017}},
      {{"TR2W"}, false, true, 0, {5003}},
      {{"TR2W"}, false, false, 0, {}},
      {{"TR3P"}, true, false, 0, {5010}},
      {{"TR3P"}, false, false, 0, {5005}},
      {{"TR1P", "TR0M", "TR2A"}, true, true, 0, {5002, 5006}},
      {{"CHGOP", "TKTNUM", "HDG", "CLRD", "SYSLOG"}, false, false, 0, {359, 5000, 5001, 5004, 5007}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.commands));
    StationGlobals().pProfile = nullptr;
    if (!c.rights.empty()) Grant(c.rights);
    SysSettings().bSimple = c.simple;
    SysSettings().bTypeAcc = c.typeAcc;
    SysSettings().lTranSnd = c.tranSnd;
    Open();
    EXPECT_EQ(view->MenuCommands(), c.commands);
    view.reset();
  }
}

TEST_F(UtilMenuTest, OpensOneChildAtATimeAndKeepsEscForIt) {
  Grant({"SYSLOG", "TR0P", "CHGOP"});
  int made = 0;
  CStationViewRequest asked;
  SetStationViewMaker(StationView::PostTran, [&](CQetWnd& owner, const win::Rect& r, const CStationViewRequest& req) {
    ++made;
    asked = req;
    auto w = std::make_unique<win::Window>();
    w->create("PostTran", "Post", win::WS_CHILD | win::WS_VISIBLE, r, &owner);
    return w;
  });
  Open();
  EXPECT_EQ(view->m_strCaption, "Utilities Menu");
  const auto painted = backend->paintedTexts(*view);
  EXPECT_NE(std::find(painted.begin(), painted.end(), "Utilities Menu"), painted.end());
  ASSERT_EQ(view->Menu().count(), 3);
  EXPECT_EQ(view->Menu().itemText(0), "Change Operator");
  EXPECT_EQ(view->Menu().itemText(2), "View System Log");
  ASSERT_TRUE(backend->saveScreenshot(*main, "stationwnd_utilmenu.png"));

  // A double click on "View System Log": the log lists at once over the menu.
  view->Menu().doubleClickItem(2);
  Settle();
  auto* log = dynamic_cast<CSysLogWindow*>(view->Child());
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->rect(), view->clientRect());
  EXPECT_FALSE(log->CurrentFilter().empty());
  // Esc while it is open stays in the menu: the log asks to close, the menu closes it.
  log->post(win::WM_COMMAND, ID_VIEW_CANCEL);
  Settle();
  EXPECT_EQ(view->Child(), nullptr);
  EXPECT_TRUE(main->commands.empty());

  // A second entry replaces the first.
  view->Menu().setCurSel(2);
  view->post(win::WM_COMMAND, ID_VIEW_OK);
  Settle();
  ASSERT_NE(dynamic_cast<CSysLogWindow*>(view->Child()), nullptr);
  view->Menu().setCurSel(1);
  view->post(win::WM_COMMAND, ID_VIEW_OK);
  Settle();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(asked.mode, 5);
  EXPECT_EQ(asked.table, -1);
  ASSERT_NE(view->Child(), nullptr);
  EXPECT_EQ(dynamic_cast<CSysLogWindow*>(view->Child()), nullptr);
  view->post(win::WM_COMMAND, stationcmd::WorkDone);  // not a close request
  Settle();
  EXPECT_NE(view->Child(), nullptr);
  view->post(win::WM_COMMAND, stationcmd::CloseChild);
  Settle();
  EXPECT_EQ(view->Child(), nullptr);

  // With no child: Esc is the system menu, Change Operator the login.
  view->post(win::WM_COMMAND, ID_VIEW_CANCEL);
  view->Menu().setCurSel(0);
  view->post(win::WM_COMMAND, ID_VIEW_OK);
  EXPECT_EQ(Commands(), (std::vector<int>{stationcmd::SystemMenu, stationcmd::ChangeOperator}));

  // A list another module has not registered says so.
  host.shown.clear();
  view->OpenEntry(17);
  EXPECT_EQ(view->Child(), nullptr);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 180);
}

}  // namespace
