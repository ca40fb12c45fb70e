// The system menu: which entries a profile is offered, and the view that
// lists them and sends the chosen entry's command to the main window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/app/SysMenuWindow.h"
#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;

// A profile with the given rights set (every right the menu asks for exists).
std::unique_ptr<CTblData> Profile(const std::vector<std::string>& rights) {
  auto p = std::make_unique<CTblData>(nullptr, "OPPROF");
  std::vector<std::string> names{"CRNLOG", "ACCRPT", "CUSTRPT", "TRG", "MTRAN", "CHGOP", "TKTNUM", "HDG", "SYSLOG",
                                 "CLRD",   "DB",     "DR"};
  // The formats give T0S to T15M, 48 names, and the next loop TR0W to TR3R, 32 more; with the 12
  // above the profile gets 92 fields.
  for (int n = 0; n < 16; ++n)
    for (const char* f : {"T%dS", "T%dL", "T%dM"}) names.push_back(platform::sys::formatText(f, n));
  for (int n = 0; n < 4; ++n)
    for (const char* f : {"TR%dW", "TR%dA", "TR%dP", "TR%dM", "TR%dS", "TR%dE", "TR%dB", "TR%dR"})
      names.push_back(platform::sys::formatText(f, n));
  // The fields are added before a right is set, so that SetBool finds its field. A right that a
  // case names must therefore be in the lists above.
  for (const std::string& n : names) p->AddField(n, FLD_BOOL, 0, 1, "");
  for (const std::string& r : rights) p->SetBool(r, true);
  return p;
}

// Stands in for the station's main window and keeps the command ids it receives, in order, so that
// a test can compare what the menu sent.
class Main : public win::Window {
 public:
  Main() { win::MessageMap<Main>(this).on(win::WM_COMMAND, &Main::OnCommand); }
  std::vector<int> commands;

 private:
  win::LResult OnCommand(win::Message& m) {
    commands.push_back(static_cast<int>(win::loWord(m.wParam)));
    return 0;
  }
};

class SysMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSysSettings& s = SysSettings();
    s.dataInUse.fill(false);
    // Tables 0, 1 and 3 are in use and table 2 is not, so T2S and T2M can be tried as rights
    // without effect.
    for (int n : {0, 1, 3}) s.dataInUse[static_cast<std::size_t>(n)] = true;
    s.byAcctVehTable = 0;
  }
  void TearDown() override {
    SysSettings() = CSysSettings{};
    // The profile and the main window are locals of a test body and are gone by now, so the
    // globals must stop pointing at them.
    StationGlobals().pProfile = nullptr;
    SetStationMainWindow(nullptr);
  }
};

// Maintenance of table n is entry 5 + n: T3M, T1M and T0M give 8, 6 and 5, listed in rising order
// whatever the order of the rights, and T2M gives nothing. With the vehicle setting at 3, T0M is
// dropped and T1M still gives 6.
TEST_F(SysMenuTest, EntriesFollowTheProfileAndTheTablesInUse) {
  struct Case {
    const char* name;
    std::vector<std::string> rights;
    std::uint8_t acctVeh;
    std::vector<int> entries;
  } cases[] = {
      {"nothing without rights", {}, 0, {}},
      {"reports by a report right", {"CUSTRPT"}, 0, {0}},
      {"reports by a table's summary only when the table is in use", {"T2S"}, 0, {}},
      {"reports by the log of a table in use", {"T3L"}, 0, {0}},
      {"the manual transaction", {"MTRAN"}, 0, {1}},
      {"utilities by a transaction table right", {"TR3M"}, 0, {2}},
      {"automatic processes", {"TR1E"}, 0, {3}},
      {"disk utilities by the restore right", {"DR"}, 0, {4}},
      {"maintenance of the tables in use, in order", {"T3M", "T2M", "T1M", "T0M"}, 0, {5, 6, 8}},
      {"vehicles that belong to accounts are not maintained here", {"T0M", "T1M"}, 3, {6}},
      {"every group", {"TRG", "MTRAN", "HDG", "TR0S", "DB", "T1M"}, 0, {0, 1, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysSettings().byAcctVehTable = c.acctVeh;
    auto profile = Profile(c.rights);
    EXPECT_EQ(sysmenu::EntriesFor(profile.get()), c.entries);
  }
  EXPECT_TRUE(sysmenu::EntriesFor(nullptr).empty());
}

TEST_F(SysMenuTest, TheViewListsTheEntriesAndRunsTheChosenOne) {
  win::Loop loop{std::make_unique<win::ManualClock>()};
  Main main;
  ASSERT_TRUE(main.create("Main", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1000, 700}, nullptr));
  SetStationMainWindow(&main);
  auto profile = Profile({"MTRAN", "T1M"});
  // The view is handed no profile, so the global has to be set before Create fills the list.
  StationGlobals().pProfile = profile.get();

  CSysMenuWindow view(win::Rect{0, 0, 1000, 700});
  ASSERT_TRUE(view.Create(&main));
  EXPECT_EQ(view.rect().top, 140);  // below the header's fifth
  CMenuListBox* list = view.List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->GetRowCount(), 2);
  EXPECT_EQ(list->itemHeight(), 36);
  // The list takes the middle half of the view from the start.
  const win::Rect client = view.clientRect();
  // For a client area of 1000 by 500 this is left 250, top 40, right 750 and bottom 490. The
  // products are cut to whole numbers one by one, so the sum has to be built the same way here.
  EXPECT_EQ(list->rect(), (win::Rect{client.width() / 4, static_cast<int>(0.08 * client.height()),
                                     client.width() / 4 + client.width() / 2,
                                     static_cast<int>(0.08 * client.height()) + client.height() -
                                         static_cast<int>(0.1 * client.height())}));
  EXPECT_TRUE(list->hasFocus());
  loop.pumpMessages();
  // Its creation asks the main window for the posting and backup check.
  EXPECT_EQ(main.commands, std::vector<int>{10241});
  main.commands.clear();

  // Nothing is selected: Enter sends nothing. A row chosen runs its entry.
  view.RunSelected();
  EXPECT_TRUE(main.commands.empty());
  // Row 1 is the T1M entry, whose command is 311; row 0 is the manual transaction with 330. The
  // loop is pumped before the commands are compared so that they have arrived.
  list->setCurSel(1);
  loop.keyDown(win::VK_RETURN);
  loop.pumpMessages();
  EXPECT_EQ(main.commands, std::vector<int>{311});
  list->doubleClickItem(0);
  loop.pumpMessages();
  EXPECT_EQ(main.commands, (std::vector<int>{311, 330}));

  // A language change fills the list again by the rights as they are now.
  profile->SetBool("MTRAN", false);
  view.send(win::WM_COMMAND, ID_REFRESH_LAYOUT);
  EXPECT_EQ(list->count(), 1);
}

TEST_F(SysMenuTest, ARowIsItsPictureAndTextComposed) {
  win::Loop loop{std::make_unique<win::ManualClock>()};
  CMenuListBox list(nullptr, nullptr, sysmenu::kUtilitiesMenu);
  win::Window parent;
  ASSERT_TRUE(parent.create("P", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 500, 300}, nullptr));
  ASSERT_TRUE(list.CreateList(&parent, {0, 0, 450, 200}, 0));
  // AddItem returns the row it made, here the first, and -1 for a number that is no entry.
  EXPECT_EQ(list.AddItem(0), 0);
  EXPECT_EQ(list.AddItem(99), -1);

  win::RecordingContext dc;
  win::DrawItem item;
  item.item = 0;
  item.dc = &dc;
  item.rect = win::Rect{0, 36, 450, 72};
  item.state = win::ODS_SELECTED;
  list.DrawItem(item);
  const auto& ops = dc.ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front().kind, win::DrawOp::FillRect);
  // The composed row lands 4 right and 2 down of the row, 6 smaller.
  EXPECT_EQ(ops.back().kind, win::DrawOp::BitBlt);
  // From the row 0, 36, 450, 72 the picture starts at 4, 38 and is 444 wide and 30 high, which
  // ends it at 448, 68.
  EXPECT_EQ(ops.back().rect, (win::Rect{4, 38, 448, 68}));
  list.ResetItems();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.GetRowCount(), 0);
}

}  // namespace
