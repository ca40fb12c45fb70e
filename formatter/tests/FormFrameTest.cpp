// The formatter's frame: its title, the login and the format right, the
// one-editor rule with its close question, the program started on the way
// out, and a start without a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/ui/MsgStatusBar.h"
#include "common/forms/DspList.h"
#include "formatter/AscFmtWnd.h"
#include "formatter/FormLogin.h"
#include "platform/sys/DefaultPassword.h"
#include "formatter/FmtEditor.h"
#include "formatter/TktFmtWnd.h"
#include "formatter/tests/FormTestSupport.h"
#include "weighing/devices/HdrWindow.h"

namespace {

using formtest::FormTest;
namespace win = platform::win;
namespace fs = std::filesystem;

constexpr int kEditing[] = {formcmd::Save,     formcmd::Backup,   formcmd::TktSettings, formcmd::TestPrint,
                            formcmd::Regular,  formcmd::AscTran,  formcmd::CondTran,    formcmd::Counter1,
                            formcmd::CustDisplay, formcmd::Copy,  formcmd::Paste};

TEST_F(FormTest, TitleNamesTheStationOrTheProduct) {
  StationServices().SetMailslotName("M:SCALE2");
  Open();
  EXPECT_EQ(frame->text(), "SCALE2  Ticket/ASCII Formatter");
  frame.reset();
  StationServices().SetStationName("Halvik");
  Open();
  EXPECT_EQ(frame->text(), "Halvik  Ticket/ASCII Formatter");
  // The header takes the top fifth; the login window lies between it and
  // the status bar, also after a resize.
  frame->move(win::Rect{0, 0, 800, 600});
  const win::Rect client = frame->clientRect();
  ASSERT_NE(frame->Header(), nullptr);
  EXPECT_EQ(frame->Header()->rect().height(), static_cast<int>(client.height() * 0.2));
  ASSERT_NE(frame->LoginWindow(), nullptr);
  EXPECT_EQ(frame->LoginWindow()->rect().top, frame->Header()->rect().bottom);
  EXPECT_EQ(frame->LoginWindow()->rect().bottom, frame->StatusBar()->rect().top);
}

TEST_F(FormTest, TheFormatRightGatesEveryEditingCommand) {
  AddOperator("CLERK", false);
  AddOperator("BOSS", true);
  Open();
  // Nobody logged in: nothing to edit, the frame's own entries work.
  for (int id : kEditing) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(formcmd::Exit));
  EXPECT_TRUE(Enabled(formcmd::About));

  Box("Ticket Formatter is unavailable for this login");
  LogIn("CLERK");
  for (int id : kEditing) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_NE(frame->LoginWindow(), nullptr);
  EXPECT_EQ(frame->ActiveEditor(), nullptr);
  // A command that bypasses the menu is refused too.
  frame->send(win::WM_COMMAND, formcmd::AscTran);
  EXPECT_EQ(frame->ActiveEditor(), nullptr);
  EXPECT_EQ(Column("SELECT EVENT FROM SYSLOG WHERE EVENT IN (205, 207, 208) ORDER BY ID"),
            (std::vector<std::string>{"205", "207", "208"}));
}

TEST_F(FormTest, TheRightOpensTheTicketAndOneEditorAtATime) {
  AddOperator("BOSS", true);
  Open();
  LogIn("BOSS");
  EXPECT_EQ(frame->LoginWindow(), nullptr);
  auto* tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(tkt, nullptr);
  EXPECT_EQ(tkt->TableName(), "TKT");
  EXPECT_EQ(frame->text(), "Halvik  Regular Ticket Format");
  EXPECT_TRUE(Checked(formcmd::Regular));
  EXPECT_FALSE(Enabled(formcmd::Regular));
  EXPECT_TRUE(Enabled(formcmd::Alternate));
  EXPECT_FALSE(Enabled(formcmd::Save));  // nothing changed yet
  EXPECT_TRUE(Enabled(formcmd::Special1));

  // Two changes mark the title once; the open layout again does nothing.
  tkt->SetModified();
  tkt->SetModified();
  EXPECT_EQ(frame->text(), "Halvik  Regular Ticket Format [Modified]");
  EXPECT_TRUE(Enabled(formcmd::Save));
  EXPECT_EQ(frame->CloseActiveEditor(formcmd::Regular), 0);

  // Cancel at the question keeps the editor and its changes, and opens nothing.
  Box("Save Ticket Changes?", win::IDCANCEL);
  EXPECT_TRUE(frame->chooseMenuItem(formcmd::AscTran));
  EXPECT_EQ(frame->ActiveEditor(), tkt);
  EXPECT_TRUE(tkt->IsModified());
  // No discards them and the ASCII format opens.
  Box("Save Ticket Changes?", win::IDNO);
  frame->send(win::WM_COMMAND, formcmd::AscTran);
  auto* asc = dynamic_cast<CAscFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(asc, nullptr);
  EXPECT_EQ(frame->Editor(EditorKind::Ticket), nullptr);
  EXPECT_EQ(frame->text(), "Halvik  ASCII Transaction Format");
  EXPECT_TRUE(Column("SELECT EVENT FROM SYSLOG WHERE EVENT = 220").empty());

  // A close sent to the editor asks too; Cancel keeps it.
  asc->SetModified();
  Box("Save ASCII Format Changes?", win::IDCANCEL);
  asc->send(win::WM_CLOSE);
  EXPECT_TRUE(asc->alive());
  asc->ClearModified();
}

TEST_F(FormTest, TheAutomaticLoginOpensTheRegularTicket) {
  AddOperator("O'NEIL", true);
  StationConfig().strAutoLoginOperator = "O'NEIL";  // the quote stays a value
  Open();
  ASSERT_TRUE(frame->LoggedIn());
  EXPECT_NE(dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor()), nullptr);
  EXPECT_EQ(Column("SELECT DESC FROM SYSLOG WHERE EVENT = 207"), std::vector<std::string>{"O'NEIL"});
  StationConfig().strAutoLoginOperator.clear();
}

TEST_F(FormTest, TheSupervisorLogsInThroughTheStationLogin) {
  InstallStationLogin();
  Open();
  EXPECT_FALSE(frame->LoggedIn());
  CQetWnd* login = nullptr;
  std::function<void(win::Window*)> find = [&](win::Window* w) {
    for (win::Window* c : w->children()) {
      if (!login) login = dynamic_cast<CQetWnd*>(c);
      find(c);
    }
  };
  find(frame.get());
  ASSERT_NE(login, nullptr);
  // The login fills the editor area right below the header.
  ASSERT_NE(frame->LoginWindow(), nullptr);
  EXPECT_EQ(frame->LoginWindow()->rect().top, static_cast<int>(frame->clientRect().height() * 0.2));
  EXPECT_EQ(login->rect().top, 0);
  EXPECT_EQ(login->rect().height(), frame->LoginWindow()->clientRect().height());
  CDspList& form = *ViewDspList(*login);
  form.SetStr("ID", "ADMIN");
  form.SetStr("PASSW", platform::sys::defaultSupervisorPassword());
  login->post(win::WM_COMMAND, ID_VIEW_OK);
  for (int i = 0; i < 20 && !frame->LoggedIn(); ++i) loop->waitPumping(0);
  EXPECT_TRUE(frame->LoggedIn());
  EXPECT_EQ(frame->OperatorId(), "ADMIN");
  SetFormLoginWindowMaker({});
}

TEST_F(FormTest, AnUnknownAutomaticLoginLeavesTheLoginWindow) {
  StationConfig().strAutoLoginOperator = "NOBODY";
  Box("Cannot login as [NOBODY]");
  Open();
  EXPECT_FALSE(frame->LoggedIn());
  EXPECT_NE(frame->LoginWindow(), nullptr);
  StationConfig().strAutoLoginOperator.clear();
}

TEST_F(FormTest, TheWayOutStartsTheQueuedProgramOnlyWhenTheFrameCloses) {
  // A stand-in for the weighing program that notes its start.
  const fs::path programs = folder->root / "programs";
  fs::create_directories(programs);
  const fs::path marker = folder->root / "started";
  {
    std::ofstream script(programs / "Halvik");
    script << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
  }
  fs::permissions(programs / "Halvik", fs::perms::owner_all);
  StationServices().SetProgramFolder(programs.string());
  AddOperator("BOSS", true);
  Open();
  LogIn("BOSS");
  auto* tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  ASSERT_NE(tkt, nullptr);
  tkt->SetModified();

  Box("Save Ticket Changes?", win::IDCANCEL);
  frame->send(win::WM_COMMAND, formcmd::Halvik);
  loop->waitPumping(0);
  EXPECT_TRUE(frame->alive());
  EXPECT_FALSE(fs::exists(marker));

  // A later Exit lets the layout's changes go and starts the program
  // queued before.
  Box("Save Ticket Changes?", win::IDNO);
  frame->send(win::WM_COMMAND, formcmd::Exit);
  loop->waitPumping(0);
  EXPECT_FALSE(frame->alive());
  for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(Column("SELECT EVENT FROM SYSLOG ORDER BY ID DESC").front(), "206");
}

TEST_F(FormTest, WithoutADatabaseOnlyClosingWorks) {
  Box("Could not find file");
  Box("Database is not open");
  Open((folder->root / "missing" / "QETDATA.MDB").string());
  EXPECT_FALSE(frame->IsDatabaseOpen());
  EXPECT_EQ(frame->StatusBar(), nullptr);
  EXPECT_EQ(frame->LoginWindow(), nullptr);
  for (int id : kEditing) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(formcmd::Exit));
  frame->send(win::WM_CLOSE);
  EXPECT_FALSE(frame->alive());
}

}  // namespace
