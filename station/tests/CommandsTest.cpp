// The frame's commands: what each opens for whom, the panes that follow the
// rights and views, the menu that table MENU gives, the logins at start and
// the log-out. Views made elsewhere are stood in for by plain windows
// registered as their makers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "common/app/SysMenuWindow.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "common/values/DateTime.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/win/Menu.h"
#include "station/Commands.h"
#include "station/SessionMarker.h"
#include "station/Views.h"
#include "common/lists/GenMaintWindow.h"
#include "station/reports/ReportWindow.h"
#include "common/forms/DspList.h"
#include "platform/sys/DefaultPassword.h"
#include "station/windows/AutoProcWnd.h"
#include "station/windows/LoginWindow.h"
#include "station/windows/DiskUtilWnd.h"
#include "station/windows/UtilMenuWindow.h"
#include "weighing/ui/TranWindow.h"
#include "station/tests/MainWindowFixture.h"
#include "weighing/badge/BadgeTran.h"
#include "weighing/devices/DevCommPort.h"

namespace {

namespace win = platform::win;

class CommandsTest : public stationtest::MainWindowFixture {
 protected:
  // Tests that loop over cases call this after each case to start the next on a new station. The
  // test framework calls it once more after the test body, so it also runs when the last case is
  // already torn down.
  void TearDown() override {
    // The makers from StandIn capture this fixture and must not outlive it. A command newly passed
    // to StandIn has to be added to this list as well.
    for (int c : {306, 330, 303, 304, 356, 357, 358, 310}) RegisterViewMaker(c, {});
    RegisterCommandHandler(10245, {});
    MainWindowFixture::TearDown();
  }
  // Registers plain windows for the views of `commands`; each request is kept.
  void StandIn(std::initializer_list<int> commands) {
    for (int c : commands)
      RegisterViewMaker(c, [this](const CViewRequest& r) {
        // Kept before the window is made, so requests.back() describes the view opened last and
        // requests.size() counts how often makers ran.
        requests.push_back(r);
        CMadeView v;
        auto w = std::make_unique<win::Window>();
        w->create("StandIn", "", win::WS_CHILD | win::WS_VISIBLE, r.rect, r.main);
        v.window = std::move(w);
        v.isActive = [] { return true; };
        return v;
      });
  }
  // Starts logged in as `oper` of `profile` (none: nobody logs in).
  void StartAs(const std::string& oper, const std::string& profile) {
    // The callback prepares the operator and the configuration that the starting frame will find.
    // With an empty operator it returns early and the station starts without a login.
    Start(nullptr, [&] {
      if (oper.empty()) return;
      folder->AddOperatorOf(oper, profile);
      StationConfig().strAutoLoginOperator = oper;
    });
    // Lets the commands posted during start run, so the first view is up when the test goes on.
    loop->pumpMessages();
  }
  std::vector<bool> Panes() {
    std::vector<bool> on;
    // The panes stand in the order F2, F4, F5, F9, F10. A result of {true, true, false, true,
    // true} therefore means that pane 4, the transaction key, is off, as it is while view 306 is
    // open.
    for (int pane : {1, 3, 4, 8, 9}) on.push_back(main->StatusBar()->IsPaneActive(pane));
    return on;
  }
  std::vector<std::string> Boxes() { return loop->headless()->messageBoxTexts(); }

  // Not emptied between the cases of a test, so checks use back() or compare with a size taken
  // earlier.
  std::vector<CViewRequest> requests;
};

// Each case starts a station, logs in with the given profile, sends one command and compares the
// open view and the panes. An empty profile means nobody logs in; then every command tried leaves
// view 0 and just the exit pane active.
TEST_F(CommandsTest, CommandsOpenWhatTheProfileAllows) {
  // F2 menu, F4 exit, F5 transactions, F9 reprint, F10 void.
  struct Case {
    const char* profile;
    int command;
    int view;                    // the view open after it
    std::vector<bool> panes;     // after it
  } cases[] = {
      {"", 305, 0, {false, true, false, false, false}},
      {"", 306, 0, {false, true, false, false, false}},
      {"", 358, 0, {false, true, false, false, false}},
      {"OPER", 305, 305, {false, true, true, true, true}},
      {"OPER", 306, 306, {true, true, false, true, true}},
      {"OPER", 358, 358, {true, true, true, true, true}},
      {"OPER", 356, 356, {true, true, true, true, true}},
      {"SUPER", 356, 356, {true, true, true, true, true}},
      {"SUPER", 312, 312, {true, true, true, true, true}},
      {"SUPER", 326, 306, {true, true, false, true, true}},  // no data table 16: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.command));
    // Registered before the start because the login already opens view 306, and again for each
    // case because TearDown removes the makers.
    StandIn({306, 356, 358, 310});
    // Builds the operator id from the profile name: SUPER gives OPSUPER, and an empty profile
    // gives no operator.
    const std::string oper = *c.profile ? std::string("OP") + c.profile : "";
    StartAs(oper, c.profile);
    // The first view is the profile's START (1: the transaction windows).
    EXPECT_EQ(main->CurrentViewCommand(), oper.empty() ? 0 : 306);
    // Taken after the first view was made, so the comparison below counts just what the command
    // itself adds.
    const std::size_t made = requests.size();
    main->send(win::WM_COMMAND, static_cast<win::WParam>(c.command));
    EXPECT_EQ(main->CurrentViewCommand(), c.view);
    EXPECT_EQ(Panes(), c.panes);
    // A view that is open already is not made again.
    if (c.command == 306) {
      EXPECT_EQ(requests.size(), made);
    }
    // No maker is registered for 305; the frame has to build its own system menu window.
    if (c.view == 305) {
      EXPECT_NE(dynamic_cast<CSysMenuWindow*>(main->CurrentView()), nullptr);
    }
    // The maker for 310 also serves the commands after it, with the table as the distance from
    // 310: 312 gives table 2. Command 326 would give table 16, and the first view stays.
    if (c.view == 312) {
      EXPECT_EQ(requests.back().table, 2);
    }
    TearDown();
  }
}

// START values 1 to 4 each select a view. The two other values tried, 0 and 9, lead to the system
// menu, 305.
TEST_F(CommandsTest, TheFirstViewIsTheProfilesStart) {
  struct Case {
    int start, view;
  } cases[] = {{1, 306}, {2, 330}, {3, 358}, {4, 357}, {0, 305}, {9, 305}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    StandIn({306, 330, 357, 358});
    Start(nullptr, [&] {
      folder->AddOperatorOf("OPS", "SUPER");
      auto db = folder->Open();
      // Changes the profile row itself before anyone logs in, so the login that follows reads the
      // new START.
      auto rs = db->openRecordset("SELECT * FROM [OPPROF] WHERE [ID] = 'SUPER'", platform::dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("START", c.start);
      rs->update();
      StationConfig().strAutoLoginOperator = "OPS";
    });
    loop->pumpMessages();
    EXPECT_EQ(main->CurrentViewCommand(), c.view);
    // View 330 is requested with mode 1 when it opens as the first view.
    if (c.view == 330) {
      EXPECT_EQ(requests.back().mode, 1);
    }
    TearDown();
  }
}

// Compaction starts on closing when COMPDAYS is not zero, that many days have passed or none was
// ever done, and no other station is live. With an interval of 7, a compaction 9 days ago is due
// and one 3 days ago is not.
TEST_F(CommandsTest, TheLastStationToCloseCompactsWhenItIsDue) {
  struct Case {
    const char* name;
    int compDays;
    double lastCompDaysAgo;  // < 0: never compacted
    bool otherStationLive;
    int exitCommand;         // 0: a plain close
    bool compacts;
  } cases[] = {
      {"no compaction days", 0, 30, false, 0, false},
      {"days passed", 7, 9, false, 0, true},
      {"not yet", 7, 3, false, 0, false},
      {"never compacted", 7, -1, false, 0, true},
      {"another station still works", 7, 9, true, 0, false},
      {"the formatter is started instead", 7, 9, false, 367, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(nullptr, [&] {
      auto db = folder->Open();
      {
        auto rs = db->openRecordset("SELECT * FROM [CFG]", platform::dao::RecordsetType::Dynaset);
        rs->edit();
        rs->setValue("COMPDAYS", c.compDays);
        rs->update();
      }
      {
        auto rs = db->openRecordset("SELECT * FROM [ACCUM]", platform::dao::RecordsetType::Dynaset);
        rs->edit();
        // Date values count in days, so subtracting 9 gives the same time nine days earlier. An
        // empty value stands for a database that was never compacted.
        rs->setValue("LASTCOMP", c.lastCompDaysAgo < 0 ? platform::dao::Value()
                                                       : platform::dao::Value(CDateTime::GetCurrentTime().GetValue() -
                                                                              c.lastCompDaysAgo));
        rs->update();
      }
      // Another station counts as working through its WKSTN row: number 5, with a watchdog time of
      // just now.
      if (c.otherStationLive) {
        auto rs = db->openRecordset("SELECT * FROM [WKSTN]", platform::dao::RecordsetType::Dynaset);
        rs->addNew();
        rs->setValue("WKSTN", 5);
        rs->setValue("WATCHDOG", CDateTime::GetCurrentTime().GetValue());
        rs->update();
      }
    });
    loop->pumpMessages();
    // Command 367 goes first, so the close that follows finds the formatter already chosen and
    // must not start a compaction.
    if (c.exitCommand) main->send(win::WM_COMMAND, static_cast<win::WParam>(c.exitCommand));
    main->send(win::WM_CLOSE);
    loop->pumpMessages();
    EXPECT_FALSE(main->alive());
    // A missing start can be shown just by waiting, since the program would run on its own and
    // could report after the frame is gone.
    if (!c.compacts) std::this_thread::sleep_for(std::chrono::milliseconds(500));  // nothing starts late
    const auto starts = folder->UpdateStarts(c.compacts ? 1 : 0);
    // Counts the compaction arguments alone, so a start with other arguments does not pass for a
    // compaction.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "/C /Q"), c.compacts ? 1 : 0);
    TearDown();
  }
}

TEST_F(CommandsTest, AnUpdateMarkerOffersTheUpdateProgramAndGoes) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    std::filesystem::path marker;
    Start(nullptr, [&] {
      marker = folder->dataFolder / "UPDATE.NOW";
      // The file is left empty: its presence is enough to raise the question.
      std::ofstream(marker) << "";
      // The answer has to be queued before the box appears, because nobody is there to press a
      // button.
      loop->headless()->queueAnswers({yes ? win::IDYES : win::IDNO});
    });
    loop->pumpMessages();
    // The marker goes after either answer, so the next start does not ask again.
    EXPECT_FALSE(std::filesystem::exists(marker));
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("Earlier version Halvik data"), std::string::npos) << boxes[0];
    // Yes: the frame closes and the update program starts; No: the station runs.
    EXPECT_EQ(main->alive(), !yes);
    EXPECT_EQ(folder->UpdateStarts(yes ? 1 : 0).size(), yes ? 1u : 0u);
    TearDown();
  }
}

TEST_F(CommandsTest, AnAttendedBadgeOpensTheTransactionWindowWithIt) {
  std::vector<std::string> attended;
  // Registers its own maker instead of using StandIn, because the view must offer attendBadge to
  // take the badge.
  RegisterViewMaker(306, [&](const CViewRequest& r) {
    requests.push_back(r);
    CMadeView v;
    v.window = std::make_unique<win::Window>();
    v.window->create("StandIn", "", win::WS_CHILD | win::WS_VISIBLE, r.rect, r.main);
    v.attendBadge = [&](const std::string& badge) { attended.push_back(badge); };
    return v;
  });
  Start(nullptr, [&] {
    // The indicator reads badges too: the scale has a badge transaction.
    auto db = folder->Open();
    // Changed before the frame starts, since the badge transactions are there as soon as Start
    // returns.
    auto rs = db->openRecordset("SELECT * FROM [DEVPROF] WHERE [ID] = 'CONT'", platform::dao::RecordsetType::Dynaset);
    rs->edit();
    rs->setValue("BDGIND", platform::dao::Value(-1));
    rs->update();
  });
  ASSERT_NE(main->BadgeTrans(), nullptr);
  CBadgeTran* tran = main->BadgeTrans()->Find(1);
  ASSERT_NE(tran, nullptr);
  // Puts the badge straight into the transaction of scale 1, with no reader involved.
  tran->m_strBdg = "TRUCK7";
  // The message carries the scale number. The test sets up no operator, and view 306 still opens
  // and receives TRUCK7.
  main->send(WM_BDGATTEND, 1);
  EXPECT_EQ(main->CurrentViewCommand(), 306);
  EXPECT_EQ(attended, std::vector<std::string>{"TRUCK7"});
  // A scale without a badge transaction: nothing.
  main->send(WM_BDGATTEND, 9);
  EXPECT_EQ(attended.size(), 1u);
}

TEST_F(CommandsTest, TheProgramsOwnViewsAreRegistered) {
  RegisterStationViews();
  // Comes after RegisterStationViews, so that the plain window replaces the real transaction view
  // and the reports view stays the real one.
  StandIn({306});
  StartAs("OPSUPER", "SUPER");
  main->send(win::WM_COMMAND, maincmd::Reports);
  ASSERT_EQ(main->CurrentViewCommand(), maincmd::Reports);
  EXPECT_NE(dynamic_cast<CReportWindow*>(main->CurrentView()), nullptr);
  // The view ends on Esc with the system menu.
  main->CurrentView()->post(win::WM_COMMAND, ID_VIEW_CANCEL);
  loop->pumpMessages();
  EXPECT_EQ(main->CurrentViewCommand(), maincmd::SysMenu);
}

// Walks through the real views in one session, each command replacing the view before it. Both
// maintenance commands give the same window class, so the command number is checked along with the
// type.
TEST_F(CommandsTest, EveryViewOfTheModulesOpensFromItsCommand) {
  RegisterStationViews();
  StartAs("OPSUPER", "SUPER");
  struct Case {
    int command;
    std::function<bool(win::Window*)> is;
  };
  const Case cases[] = {
      {maincmd::Tran, [](win::Window* w) { return dynamic_cast<CTranWindow*>(w) != nullptr; }},
      {maincmd::MaintFirst, [](win::Window* w) { return dynamic_cast<CGenMaintWindow*>(w) != nullptr; }},
      {maincmd::MaintFirst + 1, [](win::Window* w) { return dynamic_cast<CGenMaintWindow*>(w) != nullptr; }},
      {maincmd::Utilities, [](win::Window* w) { return dynamic_cast<CUtilMenuWindow*>(w) != nullptr; }},
      {maincmd::DiskUtilities, [](win::Window* w) { return dynamic_cast<CDiskUtilWnd*>(w) != nullptr; }},
      {maincmd::AutoProc, [](win::Window* w) { return dynamic_cast<CAutoProcWnd*>(w) != nullptr; }},
      {maincmd::Reports, [](win::Window* w) { return dynamic_cast<CReportWindow*>(w) != nullptr; }},
  };
  for (const Case& c : cases) {
    main->send(win::WM_COMMAND, static_cast<win::WParam>(c.command));
    loop->pumpMessages();
    EXPECT_EQ(main->CurrentViewCommand(), c.command) << c.command;
    EXPECT_TRUE(c.is(main->CurrentView())) << c.command;
  }
  // The reprint list opens beside the views, and closes on its command.
  main->send(win::WM_COMMAND, maincmd::Reprint);
  EXPECT_NE(dynamic_cast<CGenMaintWindow*>(main->ReprintList()), nullptr);
}

TEST_F(CommandsTest, TheLoginWindowLogsTheSupervisorInAndTheFirstViewOpens) {
  RegisterStationViews();
  // Without an automatic operator the station shows the login window as its first view.
  StartAs("", "");
  auto* login = dynamic_cast<CLoginWindow*>(main->CurrentView());
  ASSERT_NE(login, nullptr) << main->CurrentViewCommand();
  EXPECT_FALSE(main->IsLoggedIn());
  // Belongs to the login window. It stays usable after the wrong password, because that window
  // remains open, but must not be touched once a login has succeeded and the view has changed.
  CDspList& form = *ViewDspList(*login);
  form.SetStr("ID", "ADMIN");
  form.SetStr("PASSW", "wrong");
  login->post(win::WM_COMMAND, ID_VIEW_OK);
  loop->pumpMessages();
  EXPECT_FALSE(main->IsLoggedIn());
  // Both fields are filled again, so the second try does not depend on what the first left in the
  // form.
  form.SetStr("ID", "ADMIN");
  form.SetStr("PASSW", platform::sys::defaultSupervisorPassword());
  login->post(win::WM_COMMAND, ID_VIEW_OK);
  // Pumps until the login is through, at most 20 times, so a failed login ends in the assertion
  // below and not in an endless loop.
  for (int i = 0; i < 20 && !main->IsLoggedIn(); ++i) loop->pumpMessages();
  ASSERT_TRUE(main->IsLoggedIn());
  EXPECT_EQ(main->OperatorId(), "ADMIN");
  // SUPER starts with the transaction window.
  EXPECT_EQ(main->CurrentViewCommand(), maincmd::Tran);
  EXPECT_NE(dynamic_cast<CTranWindow*>(main->CurrentView()), nullptr);
}

TEST_F(CommandsTest, ACommandNobodyProvidesIsGreyedAndSaysSo) {
  StandIn({306});
  StartAs("OPSUPER", "SUPER");
  // Drops boxes recorded during the start, so that the count of one below belongs to the refused
  // command.
  loop->headless()->clearAsked();
  win::Menu* bar = main->MenuBar();
  ASSERT_NE(bar, nullptr);
  // Brings the grey state of the items up to date before it is read.
  bar->updateItems(*main);
  EXPECT_TRUE(bar->grayed(358));   // reports: nobody registered them
  EXPECT_FALSE(bar->grayed(642));  // F2, the system menu: the frame's own
  // The menu refuses a greyed item by itself. The direct send after it goes past the menu and
  // shows that the frame refuses too, with one box and a log entry.
  EXPECT_FALSE(main->chooseMenuItem(358));
  main->send(win::WM_COMMAND, 358);
  EXPECT_EQ(main->CurrentViewCommand(), 306);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("[358] is not available"), std::string::npos) << boxes[0];
  const auto events = folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID");
  EXPECT_EQ(events.back(), "10040");
}

TEST_F(CommandsTest, TableMenuReplacesTheBuiltInMenuAndTheKeysWorkThePanes) {
  StandIn({306});
  // Messages are not pumped yet, so the built-in menu can be seen before table MENU replaces it.
  Start(nullptr);
  // Until command 365 runs the built-in menu is up.
  ASSERT_NE(main->MenuBar(), nullptr);
  EXPECT_EQ(main->MenuBar()->at(0).text, "&File");
  EXPECT_EQ(main->MenuBar()->popup(1)->count(), 3);
  loop->pumpMessages();
  ASSERT_EQ(main->MenuBar()->count(), 4);
  EXPECT_EQ(main->menu(), main->MenuBar());
  // The same popup had 3 items in the built-in menu; 8 items show that the table's menu is in
  // place.
  EXPECT_EQ(main->MenuBar()->popup(1)->count(), 8);
  EXPECT_EQ(main->MenuBar()->popup(2)->at(6).text, "&Log Out");
  // F5 before a login: the pane is off, nothing opens.
  loop->keyDown(win::VK_F5);
  loop->pumpMessages();
  EXPECT_EQ(main->CurrentViewCommand(), 0);
}

// The reprint and void lists lie over the current view. Opening the second closes the first, and
// the pane of the open list is off until that list closes.
TEST_F(CommandsTest, ReprintAndVoidListsTakeTurnsOverTheView) {
  StandIn({306, 303, 304});
  StartAs("OPWEIGH", "OPER");
  main->send(win::WM_COMMAND, 303);
  ASSERT_NE(main->ReprintList(), nullptr);
  // Both lists come as maintenance requests and differ by table number, 130 for reprint and 230
  // for void.
  EXPECT_EQ(requests.back().table, 130);
  EXPECT_FALSE(main->StatusBar()->IsPaneActive(8));
  main->send(win::WM_COMMAND, 304);
  EXPECT_EQ(main->ReprintList(), nullptr);
  ASSERT_NE(main->VoidList(), nullptr);
  EXPECT_EQ(requests.back().table, 230);
  EXPECT_TRUE(main->StatusBar()->IsPaneActive(8));
  EXPECT_FALSE(main->StatusBar()->IsPaneActive(9));
  // Command 332 closes the open list, which gives its pane back.
  main->post(win::WM_COMMAND, 332);
  loop->pumpMessages();
  EXPECT_EQ(main->VoidList(), nullptr);
  EXPECT_TRUE(main->StatusBar()->IsPaneActive(9));
  EXPECT_EQ(main->CurrentViewCommand(), 306);  // the view under them stayed
}

TEST_F(CommandsTest, LogOutTakesTheRightsAway) {
  StandIn({306});
  StartAs("OPWEIGH", "OPER");
  ASSERT_NE(StationGlobals().pProfile, nullptr);
  main->send(win::WM_COMMAND, 359);
  // The global profile pointer is cleared as well, so code that asks for rights through it finds
  // none.
  EXPECT_EQ(StationGlobals().pProfile, nullptr);
  EXPECT_FALSE(main->IsLoggedIn());
  EXPECT_EQ(main->CurrentViewCommand(), 0);
  EXPECT_EQ(main->Header()->OperatorName(), "Not Logged In");
  // After the log-out the transaction command is refused, although a maker for it is still
  // registered.
  main->send(win::WM_COMMAND, 306);
  EXPECT_EQ(main->CurrentViewCommand(), 0);
}

// Resuming needs two things that agree: the operator kept in the configuration, and a session
// marker for the same operator left by a process that no longer runs. Each failing case breaks one
// part of that.
TEST_F(CommandsTest, AKeptOperatorIsResumedOnlyOnTheProgramsOwnProof) {
  struct Case {
    const char* name;
    bool marker;
    const char* markerOper;
    bool deadProcess;
    bool resumed;
  } cases[] = {
      {"a marker of a process that is gone", true, "OPWEIGH", true, true},
      {"an edited record file and no marker", false, "", true, false},
      {"a marker of another operator", true, "OPSUPER", true, false},
      {"a marker of a process still running", true, "OPWEIGH", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn({306});
    Start(nullptr, [&] {
      folder->AddOperatorOf("OPWEIGH", "OPER");
      // Names the kept operator. The second case shows that this text alone logs nobody in.
      StationConfig().strSavedText = "OPWEIGH";
      const std::string path = SessionMarkerPath(StationServices().GetStationName(), 1);
      if (c.marker) {
        // Writes the marker for the running test process; left as it is, it stands for a session
        // still alive. A failed assertion here leaves the callback, not the whole test.
        ASSERT_TRUE(WriteSessionMarker(path, 1, c.markerOper));
        if (c.deadProcess) {
          // The same process id with another start time: a later process.
          CSessionMarker m = *ReadSessionMarker(path);
          std::ofstream(path) << "halvik-session 1\n" << m.pid << ' ' << m.startTime + 1 << " 1\n" << m.oper << '\n';
        }
      }
    });
    loop->pumpMessages();
    EXPECT_EQ(main->IsLoggedIn(), c.resumed);
    const auto events = folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID");
    // Event 239 is logged once for a resumed session and not at all otherwise.
    EXPECT_EQ(std::count(events.begin(), events.end(), "239"), c.resumed ? 1 : 0);
    if (c.resumed) {
      EXPECT_EQ(folder->Column("SELECT OPER FROM WKSTN WHERE WKSTN = 1"), std::vector<std::string>{"OPWEIGH"});
      EXPECT_EQ(main->CurrentViewCommand(), 306);
    }
    const std::string path = SessionMarkerPath(StationServices().GetStationName(), 1);
    main->send(win::WM_CLOSE);
    // A normal end leaves no proof of an interrupted one.
    EXPECT_FALSE(ReadSessionMarker(path));
    // The configuration is shared, so the kept operator is removed before the next start.
    StationConfig().strSavedText.clear();
    TearDown();
  }
}

TEST_F(CommandsTest, ZeroGoesToTheLocalScaleAndTheLanguageKeyRebuildsTheMenu) {
  StandIn({306});
  StartAs("OPWEIGH", "OPER");
  // Waits until the simulated indicator has received its start text, so the zero command goes out
  // over a port that already works.
  ASSERT_TRUE(PumpUntil([&] { return sim->received().find(stationtest::kInitText) != std::string::npos; }));
  main->send(win::WM_COMMAND, 374);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find("Z\r") != std::string::npos; })) << sim->received();
  // Only language 0 is offered: the language stays, the menu is built again.
  win::Menu* before = main->MenuBar();
  main->send(win::WM_COMMAND, 40001);
  EXPECT_EQ(CurrentLanguage(), 0);
  // The old pointer is just compared and not followed, because the menu it named has been
  // replaced.
  EXPECT_NE(main->MenuBar(), before);
  EXPECT_EQ(main->MenuBar()->count(), 4);
}

// Bit n of the mask offers language n, and each key press moves to the next higher offered
// language, wrapping at the top. Mask 0x0409 has bits 0, 3 and 10 set, so starting at 3 the walk
// is 10, 0, 3.
TEST_F(CommandsTest, TheLanguageKeyWalksTheLanguagesOfTheMask) {
  StandIn({306});
  StartAs("OPWEIGH", "OPER");
  struct Case {
    std::uint16_t mask;
    int from;
    std::vector<int> walk;  // the languages after each key
  } cases[] = {
      {0x0001, 0, {0, 0}},
      {0x0401, 0, {10, 0}},
      {0x0409, 3, {10, 0, 3}},
      {0x8002, 15, {1, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // Set directly in the running settings, so the cases need no restart between them.
    SysSettings().wLangMask = c.mask;
    SetCurrentLanguage(c.from);
    for (int expected : c.walk) {
      main->send(win::WM_COMMAND, 40001);
      EXPECT_EQ(CurrentLanguage(), expected);
      // Language 10 is laid out right to left, the frame and every child.
      EXPECT_EQ(main->rightToLeft(), expected == 10);
      EXPECT_EQ(main->Header()->rightToLeft(), expected == 10);
      // The language pane is active when there is a choice. Mask 0x0001 offers a single language,
      // so there it is off.
      EXPECT_EQ(main->StatusBar()->IsPaneActive(11), c.mask != 0x0001);
    }
  }
  // The current language outlives this test, so it is put back to 0.
  SetCurrentLanguage(0);
  // The starting state is read and not assumed. The second press brings it back, which also leaves
  // the setting as it was found.
  const bool scheme = ColourSchemeOn();
  main->send(win::WM_COMMAND, 10239);
  EXPECT_EQ(ColourSchemeOn(), !scheme);
  main->send(win::WM_COMMAND, 10239);
  EXPECT_EQ(ColourSchemeOn(), scheme);
}

}  // namespace
