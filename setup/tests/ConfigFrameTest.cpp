// The frame: the caption, logins (automatic and refused), log-out, the
// commands that need a supervisor, the menu from table MENU, the language
// step, the tools' handlers and the frame without a database.
#include <gtest/gtest.h>

#include "common/records/TblData.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/sys/SystemInfo.h"
#include "setup/ConfigSeams.h"
#include "setup/tests/SetupTestSupport.h"

namespace {

using setuptest::SetupTest;
namespace win = platform::win;
namespace dao = platform::dao;

// With no automatic-login operator the frame stops at its login window, and 203 is the one event
// in the log so far. The menu itself already comes from the database, before anyone has logged in.
TEST_F(SetupTest, StartsAtTheLoginWindowWithTheTableMenu) {
  OpenConfig();
  EXPECT_EQ(config->text(), "Halvik  Configuration Program");
  EXPECT_NE(config->LoginWindow(), nullptr);
  EXPECT_EQ(config->MenuWindow(), nullptr);
  // Pane 1 goes active when a page is open, as MenuEntriesOpenTheirPagesOneAtATime checks, so at
  // the login window it has to be inactive.
  EXPECT_FALSE(config->StatusBar()->IsPaneActive(1));
  EXPECT_EQ(Events(), std::vector<std::string>{"203"});
  // Menu 1 of table MENU replaced the built-in one: 399 has an entry only there.
  const win::Menu::Item* compare = config->MainMenu().find(configtool::CompareDatabase);
  // An assertion rather than an expectation, because the next line dereferences the item.
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->text, "C&ompare Database...");
  for (int id : {101, 102, 103, 104, 105, 106, 297, 359, 366, 367, 401, 301, 391, 392, 393, 398, 307, 308, 394,
                 361, 362, 309})
    EXPECT_NE(config->MainMenu().find(id), nullptr) << id;
  EXPECT_EQ(config->StatusBar()->GetText(0), "Help");
  EXPECT_EQ(config->StatusBar()->GetPaneCommand(3), 301);
  EXPECT_EQ(config->StatusBar()->GetPaneCommand(11), 40001);
}

// Opens one frame per case on the same database. Level 50 is refused and ADMIN's level 100 is
// accepted; an unknown name gets no further than the message and writes nothing after 203.
TEST_F(SetupTest, AutomaticLoginsByLevel) {
  AddOperatorOfLevel("HALF", 50);
  // The "*" case stands for the user running the process, so an operator of that name must exist
  // before the frame opens.
  folder->AddOperatorOf(platform::sys::realUserName(), "SUPER");
  struct Case {
    std::string id;
    bool menu;
    std::string box;                  // the message shown, "" none
    std::vector<std::string> events;  // written after 203
  };
  const Case cases[] = {
      {"ADMIN", true, "", {"207"}},
      {"*", true, "", {"207"}},  // the user of the process's real uid
      {"HALF", false, "A supervisor login is needed for Configuration", {"207", "208"}},
      {"NOBODY", false, "Cannot login as [NOBODY]", {}},
      {"x' Or ID <> '", false, "Cannot login as [x' Or ID <> ']", {}},  // a value, never SQL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The expected message is announced before OpenConfig because the frame raises it while
    // opening.
    if (!c.box.empty()) Box(c.box);
    OpenConfig(c.id);
    EXPECT_EQ(config->MenuWindow() != nullptr, c.menu);
    EXPECT_EQ(config->LoginWindow() != nullptr, !c.menu);
    EXPECT_FALSE(config->StatusBar()->IsPaneActive(1));  // the menu is open, or nobody may open it
    const std::vector<std::string> all = Events();
    // Restart replaces the frame and the loop but not the database, so SYSLOG still holds the rows
    // of earlier cases. Searching backwards and taking base() gives the position just after the
    // last 203: a log ending in 203, 207, 208 leaves {207, 208} to compare.
    const auto start = std::find(all.rbegin(), all.rend(), "203").base();
    EXPECT_EQ(std::vector<std::string>(start, all.end()), c.events);
    Restart();
  }
}

// After the log-out the commands are still sent to the same frame. Neither the menu nor a page may
// open, because the right belongs to the logged-in operator and not to the frame.
TEST_F(SetupTest, LogOutLeavesNothingOpenToTheNextOperator) {
  OpenAsSupervisor();
  Command(cfgcmd::Logout);
  EXPECT_NE(config->LoginWindow(), nullptr);
  EXPECT_EQ(config->MenuWindow(), nullptr);
  EXPECT_FALSE(config->IsSupervisor());
  EXPECT_FALSE(config->StatusBar()->IsPaneActive(1));
  Command(cfgcmd::Menu);
  EXPECT_EQ(config->MenuWindow(), nullptr);
  Command(cfgcmd::General);
  EXPECT_EQ(config->PageWindow(), nullptr);
}

TEST_F(SetupTest, SupervisorCommandsAreRefusedBeforeALogin) {
  std::vector<int> ran;
  // The handlers keep a reference to the local `ran`, so they have to be unregistered before this
  // test returns.
  for (int tool : {391, 392, 393, 398, 399})
    SetConfigToolHandler(tool, [&ran, tool](IConfigToolHost&) { ran.push_back(tool); });
  OpenConfig();
  for (int id : {101, 102, 103, 104, 105, 106, 297, 391, 392, 393, 398, 399, 40015, 305}) {
    SCOPED_TRACE(id);
    Command(id);
    EXPECT_EQ(config->PageWindow(), nullptr);
    EXPECT_EQ(config->OperatorList(), nullptr);
    EXPECT_EQ(config->MenuWindow(), nullptr);
  }
  // An empty list shows that the refusal comes before the handler is called; DSP still being 0
  // shows the same for 40015, which has no handler here.
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(StationGlobals().pMem->GetLong("DSP"), 0);
  // A supervisor reaches all of them; 40015 stores the station's value.
  Restart();
  // The tool handlers are registered outside the frame, so they survive Restart and the new frame
  // calls the same ones.
  OpenAsSupervisor();
  for (int tool : {391, 392, 393, 398, 399}) Command(tool);
  EXPECT_EQ(ran, (std::vector<int>{391, 392, 393, 398, 399}));
  Command(cfgcmd::DisplayMemory);
  EXPECT_EQ(StationGlobals().pMem->GetLong("DSP"), HALVIK_DISPLAY_MEMORY_VALUE);
  for (int tool : {391, 392, 393, 398, 399}) SetConfigToolHandler(tool, nullptr);
  // Without a registered tool the command says so.
  Box("This tool is not available");
  Command(configtool::CompactDatabase);
}

// With an unreadable database file nobody can log in, so there is no login window, no status bar
// and no menu from the table. Repair has to work without a supervisor here, or the station could
// not be recovered from within the program.
TEST_F(SetupTest, WithoutADatabaseOnlyRepairIsOpen) {
  std::vector<int> ran;
  for (int tool : {392, 393})
    SetConfigToolHandler(tool, [&ran, tool](IConfigToolHost&) { ran.push_back(tool); });
  std::ofstream(folder->root / "broken.mdb") << "not a database";
  StationConfig().strDbPath = (folder->root / "broken.mdb").string();
  Box("");  // the engine's error with the path
  Box("Database is not open");
  OpenConfig();
  EXPECT_EQ(config->LoginWindow(), nullptr);
  EXPECT_EQ(config->StatusBar(), nullptr);
  EXPECT_EQ(config->MainMenu().find(399), nullptr);  // the built-in menu stays
  // Compact is sent first and must leave no trace: `ran` ends as {392}, the repair alone.
  Command(configtool::CompactDatabase);
  Command(configtool::RepairDatabase);
  EXPECT_EQ(ran, std::vector<int>{392});
  for (int tool : {392, 393}) SetConfigToolHandler(tool, nullptr);
}

// Walks the ways between menu, page and operator list. Selection 3 counts from zero, so it is the
// fourth entry and opens page type 3.
TEST_F(SetupTest, MenuEntriesOpenTheirPagesOneAtATime) {
  OpenAsSupervisor();
  CMenuListBox* list = config->MenuWindow()->List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 6);
  EXPECT_EQ(list->EntryText(0), "General Information");
  EXPECT_EQ(list->EntryText(5), "Supervisor / Operator ID Setup");
  list->setCurSel(3);
  config->MenuWindow()->OnSelect();
  loop->waitPumping(0);
  ASSERT_NE(config->PageWindow(), nullptr);
  EXPECT_EQ(config->PageWindow()->PageType(), 3);
  EXPECT_TRUE(config->StatusBar()->IsPaneActive(1));
  CConfigPageWnd* page = config->PageWindow();
  Command(cfgcmd::General);  // a page is open: nothing
  // The same pointer shows that the open page was kept, not closed and built again.
  EXPECT_EQ(config->PageWindow(), page);
  Key(*page, ID_VIEW_CANCEL);
  loop->waitPumping(0);
  EXPECT_NE(config->MenuWindow(), nullptr);
  Command(cfgcmd::Operators);
  EXPECT_NE(config->OperatorList(), nullptr);
  EXPECT_EQ(config->MenuWindow(), nullptr);
}

// Each bit of LANG1 and LANG2 offers one language. 0b11 in LANG1 offers 0 and 1, so two steps go
// 0, 1, 0; bit 2 of LANG2 is language 10, an offset of eight. The step wraps round after the last
// one offered.
TEST_F(SetupTest, NextLanguageStepsThroughTheOfferedOnes) {
  struct Case {
    int lang1, lang2;
    std::vector<int> steps;  // the languages after each 40001 from 0
  };
  const Case cases[] = {
      {0b11, 0, {1, 0}},
      {0b1, 0b100, {10, 0}},  // language 10 from LANG2's third bit
      {0b1, 0, {0, 0}},       // only the current one
      {0, 0, {0}},            // none offered: it stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lang1 << " " << c.lang2);
    Set("SELECT * FROM [CFG]", "LANG1", dao::Value(c.lang1));
    Set("SELECT * FROM [CFG]", "LANG2", dao::Value(c.lang2));
    SetCurrentLanguage(0);
    OpenAsSupervisor();
    for (int expected : c.steps) {
      Command(cfgcmd::NextLanguage);
      EXPECT_EQ(CurrentLanguage(), expected);
      EXPECT_EQ(config->rightToLeft(), expected == 10);
      // A missing menu window counts as left-to-right here, so only the steps to language 10 also
      // prove that the menu is open.
      EXPECT_EQ(config->MenuWindow() != nullptr && config->MenuWindow()->rightToLeft(), expected == 10);
    }
    Restart();
  }
  // The current language is not part of the frame, so it is put back for the tests that follow.
  SetCurrentLanguage(0);
}

// Answering No leaves the frame alive; Yes closes it and makes 204 the last event.
TEST_F(SetupTest, ExitAsksAndSwitchesCloseTheFrame) {
  OpenConfig();
  Box("Exit Configuration?", win::IDNO);
  Command(cfgcmd::Exit);
  EXPECT_TRUE(config->alive());
  Box("Exit Configuration?", win::IDYES);
  Command(cfgcmd::Exit);
  loop->waitPumping(0);
  // The closed frame's object still belongs to `config`, so alive() and NextProgram() can be asked
  // until Restart destroys it.
  EXPECT_FALSE(config->alive());
  EXPECT_EQ(Events().back(), "204");
  Restart();
  folder->StandInPrograms();
  OpenConfig();
  Box("Cannot open process");  // the stand-in folder has no formatter
  Command(cfgcmd::Formatter);  // no right needed to leave
  loop->waitPumping(0);
  EXPECT_FALSE(config->alive());
  // The choice of the next program is kept even though starting it failed.
  EXPECT_EQ(config->NextProgram(), programkind::Formatter);
}

}  // namespace
