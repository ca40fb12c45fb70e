// The window side of the language texts: message boxes with their help line
// in the status bar, the status bar's panes, blinking and clicks, and the
// progress dialog with its Cancel and the station's stop flag.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/ProgressDlg.h"
#include "common/text/tests/LangFixture.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

namespace win = platform::win;

namespace {

// The main window: records the commands it receives.
class MainWnd : public win::Window {
 public:
  MainWnd() { win::MessageMap<MainWnd>(this).on(win::WM_COMMAND, &MainWnd::OnCommand); }
  std::vector<int> commands;

 private:
  win::LResult OnCommand(win::Message& m) {
    commands.push_back(static_cast<int>(win::loWord(m.wParam)));
    return 0;
  }
};

class LangWindowsTest : public langtest::LangTest {
 protected:
  void SetUp() override {
    LangTest::SetUp();
    ASSERT_TRUE(main.create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1200, 800}, nullptr));
    SetStationMainWindow(&main);
    bar = std::make_unique<CMsgStatusBar>(&main, 0);
    ASSERT_TRUE(bar->Create(&main));
    SetStationStatusBar(bar.get());
    StationGlobals().pMsgHost = &host;
    StationStopFlag() = false;
  }
  void TearDown() override {
    if (CProgressDlg* dlg = CProgressDlg::Current()) dlg->Close(0);
    bar.reset();
    SetStationMainWindow(nullptr);
    LangTest::TearDown();
  }
  win::HeadlessBackend& headless() { return *loop.headless(); }

  win::Loop loop{std::make_unique<win::ManualClock>()};
  MainWnd main;
  std::unique_ptr<CMsgStatusBar> bar;
  CLangMessageHost host;
};

TEST_F(LangWindowsTest, MessageBoxShowsItsTextAndItsHelpLineWhileUp) {
  LoadTexts();
  struct Seen {
    bool simple;
    std::string status;
  };
  std::vector<Seen> seen;
  headless().setResponder([&](win::ModalRequest&) -> std::optional<int> {
    seen.push_back({bar->simple(), bar->paneText(win::SB_SIMPLEID)});
    return win::IDNO;
  });

  CLangMsgBox box(131, "TRAN1");
  box.SetHelpLine(743, "TRAN1");
  EXPECT_EQ(box.Show(nullptr, win::MB_YESNO | win::MB_ICONQUESTION), win::IDNO);
  ASSERT_EQ(headless().asked().size(), 1u);
  const auto& asked = headless().asked()[0];
  EXPECT_EQ(asked.text, "Failed to open [TRAN1] table");
  EXPECT_EQ(asked.caption, "Halvik");
  EXPECT_EQ(asked.flags, win::MB_YESNO | win::MB_ICONQUESTION);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].simple);
  EXPECT_EQ(seen[0].status,
            "The TRAN1 table already contains the current transaction number. Press ENTER to continue.");
  EXPECT_FALSE(bar->simple());  // the panes are back once the box is answered

  // Through the station's message host, as library code shows its messages.
  headless().clearAsked();
  StationLangMessage(130, msgbox::IconExclamation);
  ASSERT_EQ(headless().messageBoxTexts(), std::vector<std::string>{"Database is not open"});
  EXPECT_FALSE(seen.back().simple);  // no help line: the panes stay
}

TEST_F(LangWindowsTest, LanguageMessageOverAnOwnerWithItsHelpLine) {
  LoadTexts();
  win::Window owner;
  ASSERT_TRUE(owner.create("Owner", "Lookup", win::WS_CHILD | win::WS_VISIBLE, {0, 0, 300, 200}, &main));
  std::string status;
  win::Window* shownOver = nullptr;
  headless().setResponder([&](win::ModalRequest& r) -> std::optional<int> {
    status = bar->paneText(win::SB_SIMPLEID);
    shownOver = r.owner;
    return win::IDOK;
  });
  StationLangMessageOver(&owner, 722, 723, msgbox::IconExclamation, {"Material", "GRAVEL"});
  ASSERT_EQ(headless().asked().size(), 1u);
  EXPECT_EQ(shownOver, &owner);
  EXPECT_EQ(headless().asked()[0].text, "Material: [GRAVEL] Not Found");
  EXPECT_EQ(status, "The ID entered is not found on file. Press ENTER to continue.");
  // No owner: the main window.
  StationLangMessageOver(nullptr, 130, -1, msgbox::IconExclamation);
  EXPECT_EQ(shownOver, &main);
}

TEST_F(LangWindowsTest, StoredTextsWithWrongPlaceholdersShowWhatTheyCan) {
  AddText(0, 5500, 1, "%s has %d of %n %s%%");
  AddText(0, 5501, 1, "100%");
  LoadTexts();
  headless().queueAnswers({win::IDOK, win::IDOK, win::IDOK});
  CLangMsgBox(5500, "Bin 3").Show();          // too few arguments
  CLangMsgBox(5500, 7, 2.5, "x", "y").Show();  // wrong types and one too many
  CLangMsgBox(5501).Show();
  EXPECT_EQ(headless().messageBoxTexts(),
            (std::vector<std::string>{"Bin 3 has %d of %n %s%", "7 has 2 of %n x%", "100%"}));
}

TEST_F(LangWindowsTest, StatusBarPanesLabelsAndSingleTextMode) {
  LoadTexts();
  bar->SetText("Help", 0);
  bar->SetText("Menu", 1);
  bar->SetText("Units", 6);
  bar->SetPaneActive(0, true);
  bar->SetPaneActive(6, true);
  struct Case {
    int pane;
    const char* shown;
    unsigned style;
  } cases[] = {{0, "F1 Help", win::SBT_POPOUT}, {1, "2 ", 0}, {6, "7 Units", win::SBT_POPOUT}, {11, "12 ", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(bar->paneText(c.pane), c.shown) << c.pane;
    EXPECT_EQ(bar->paneStyle(c.pane), c.style) << c.pane;
  }
  bar->SetPaneActive(6, false);
  EXPECT_EQ(bar->paneText(6), "7 ");
  EXPECT_EQ(bar->GetText(6), "Units");

  bar->SetText("Printing ticket", -1);
  EXPECT_TRUE(bar->simple());
  EXPECT_EQ(bar->paneText(win::SB_SIMPLEID), "Printing ticket");
  bar->SetText("", -1);
  EXPECT_FALSE(bar->simple());
  EXPECT_EQ(bar->paneText(0), "F1 Help");

  bar->SetPaneText(4 | win::SBT_NOBORDERS, "raw");
  EXPECT_EQ(bar->paneText(4), "raw");
  EXPECT_EQ(bar->paneStyle(4), win::SBT_NOBORDERS);

  // Texts by id: the status bar type; without the table, built-in or "***".
  bar->SetTextId(723, 3);
  EXPECT_EQ(bar->GetText(3), "The ID entered is not found on file. Press ENTER to continue.");
  bar->SetTextId(9999, 3);
  EXPECT_EQ(bar->GetText(3), "[9999][2] String Not Found");
  InstallLangStrings(nullptr);
  bar->SetTextId(9999, 3);
  EXPECT_EQ(bar->GetText(3), "***");
  bar->SetTextId(130, 3);
  EXPECT_EQ(bar->GetText(3), "Database is not open");
}

TEST_F(LangWindowsTest, StatusBarClicksSendTheCommandsOfActivePanes) {
  bar->SetPaneWidths({100, 200, 300, -1});
  bar->SetPaneCommand(0, 305);
  bar->SetPaneActive(0, true);
  bar->SetPaneActive(1, true);  // active, no command
  bar->SetPaneCommand(2, 306);  // a command, inactive
  bar->SetPaneCommand(3, 330);
  bar->SetPaneActive(3, true);
  for (int pane = 0; pane < 4; ++pane) bar->clickPane(pane);
  EXPECT_EQ(main.commands, (std::vector<int>{305, 330}));
  EXPECT_EQ(bar->PaneAt(99), 0);
  EXPECT_EQ(bar->PaneAt(100), 1);
  EXPECT_EQ(bar->PaneAt(5000), 3);  // the last edge reaches the right end
  main.commands.clear();
  bar->SendPaneCommand(0);
  bar->SendPaneCommand(2);
  EXPECT_EQ(main.commands, std::vector<int>{305});
}

TEST_F(LangWindowsTest, StatusBarBlinksOnePaneOnOneTimer) {
  bar->SetText("Tran", 3);
  bar->SetText("Ok", 4);
  bar->SetPaneActive(3, true);
  bar->SetPaneActive(4, true);
  bar->SetBlink(3);
  ASSERT_TRUE(bar->IsBlinking());
  loop.advance(300);
  EXPECT_EQ(bar->paneText(3), "4 Tran");
  EXPECT_EQ(bar->paneStyle(3), win::SBT_POPOUT);
  loop.advance(150);
  // Another pane takes over on the running timer: its next flip is at 600.
  bar->SetBlink(4);
  EXPECT_EQ(bar->GetBlinkPane(), 4);
  EXPECT_EQ(bar->paneText(3), "4 Tran");
  loop.advance(149);
  EXPECT_EQ(bar->paneText(4), "5 Ok");
  loop.advance(1);
  EXPECT_EQ(bar->paneText(4), "");  // phase 0: raised and empty
  EXPECT_EQ(bar->paneStyle(4), win::SBT_POPOUT);
  bar->SetBlink(-1);
  EXPECT_FALSE(bar->IsBlinking());
  EXPECT_EQ(bar->paneText(4), "5 Ok");
  loop.advance(900);
  EXPECT_EQ(bar->paneText(4), "5 Ok");
}

TEST_F(LangWindowsTest, ProgressDialogCancelSetsTheStopFlagALongLoopSees) {
  LoadTexts();
  ShowProgressId(405, true, 100000, 7);
  CProgressDlg* dlg = CProgressDlg::Current();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->text(), "Progress");
  EXPECT_EQ(dlg->itemText(CProgressDlg::kText1Id), "exported");
  EXPECT_TRUE(dlg->item(win::IDCANCEL)->shown());
  auto* progress = dynamic_cast<win::ProgressBar*>(dlg->item(CProgressDlg::kBarId));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->range(), (std::pair<int, int>{0, 0xFFFF}));
  EXPECT_EQ(progress->pos(), 7);
  // Centred over the main window.
  win::Rect r = dlg->screenRect();
  EXPECT_EQ(r.left + r.width() / 2, 600);
  EXPECT_EQ(r.top + r.height() / 2, 400);

  // Shown again: the same dialog takes the new texts.
  ShowProgress("Posting", false, 10, 2);
  EXPECT_EQ(CProgressDlg::Current(), dlg);
  SetProgressText(402);
  EXPECT_EQ(dlg->itemText(CProgressDlg::kText1Id), "Posting");
  EXPECT_EQ(dlg->itemText(CProgressDlg::kText2Id), "records");
  EXPECT_FALSE(dlg->item(win::IDCANCEL)->shown());
  ShowProgress("Posting", true, 10, 2);

  // The operator's click arrives while the loop runs; the loop pumps every
  // 50 records and stops at the next test.
  win::Window* cancel = dlg->item(win::IDCANCEL);
  loop.post(dlg->handle(), win::WM_COMMAND, win::makeWParam(win::IDCANCEL, win::BN_CLICKED),
            cancel->handle().toParam());
  int done = 0;
  for (; done < 1000; ++done) {
    if (done > 0 && done % 50 == 0) {
      win::PumpMessages();
      if (StationStopFlag()) break;
    }
  }
  EXPECT_EQ(done, 50);
  EXPECT_EQ(CProgressDlg::Current(), nullptr);
}

TEST_F(LangWindowsTest, ProgressDialogClosesAfterItsDelay) {
  ShowProgress("Exporting", true, 10, 0);
  win::Handle dlg = CProgressDlg::Current()->handle();
  CloseProgress(2000);
  loop.advance(1999);
  EXPECT_TRUE(win::isWindow(dlg));
  loop.advance(1);
  EXPECT_FALSE(win::isWindow(dlg));
  EXPECT_EQ(CProgressDlg::Current(), nullptr);
  EXPECT_FALSE(StationStopFlag());

  // Cancel inside the delay ends it at once and sets the flag.
  ShowProgress("Exporting", true, 10, 0);
  CloseProgress(2000);
  loop.advance(500);
  dynamic_cast<win::Button*>(CProgressDlg::Current()->item(win::IDCANCEL))->click();
  EXPECT_TRUE(StationStopFlag());
  EXPECT_EQ(CProgressDlg::Current(), nullptr);
  loop.advance(2000);  // the killed timer does not fire on a freed dialog
}

}  // namespace
