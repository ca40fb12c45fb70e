// Backups and restores: the reminder's arithmetic, the daily posting, the
// command items a stand-in update program receives, the restore's file
// moves, and the two entry dialogs.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/station/StationServices.h"
#include "platform/win/Controls.h"
#include "station/windows/Backup.h"
#include "station/windows/EntryDialogs.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;
namespace fs = std::filesystem;

class BackupTest : public WindowTest {
 public:
  BackupTest() {
    host_.pMain = main.get();
    host_.pDatabase = &db;
    host_.strDbPath = db.path();
    host_.strDbPassword = stationtest::kTestDbPassword;
    host_.closeWaitMs = 10;
    host_.startUpdate = [this](const std::vector<std::string>& items) {
      started.push_back(items);
      return true;
    };
    host_.exitTo = [this](std::uint8_t kind, const std::vector<std::string>& items) {
      exitKind = kind;
      exitItems = items;
    };
    host_.askDays = [this]() -> std::optional<std::string> {
      ++asked;
      return days;
    };
  }
  void Accum(std::optional<double> lastBackupDaysAgo, int put) {
    CTblData a(&db, "ACCUM");
    a.Init(50);
    ASSERT_TRUE(a.Load(""));
    const std::string filter = "[KEY] = '" + a.GetStr("KEY") + "'";
    a.SetTimeNew("LASTBU", lastBackupDaysAgo ? CDateTime::GetCurrentTime() - CDateTimeSpan(*lastBackupDaysAgo)
                                              : EmptyDateTime());
    a.SetLongNew("BUEXT", put);
    a.SetLongNew("EXTBU", 0);
    std::string change;
    ASSERT_TRUE(a.Update(filter, nullptr, change, true));
  }
  std::unique_ptr<CTblData> ReadAccum() {
    auto a = std::make_unique<CTblData>(&db, "ACCUM");
    a->Init(50);
    a->Load("");
    return a;
  }
  CBackupHost host_;
  std::vector<std::vector<std::string>> started;
  std::optional<std::string> days;
  int asked = 0;
  std::uint8_t exitKind = 0;
  std::vector<std::string> exitItems;
};

TEST_F(BackupTest, ReminderArithmetic) {
  struct Case {
    int remind;
    std::optional<double> daysAgo;
    int put;
    int answer;                 // to the reminder question (none asked: 0)
    std::optional<std::string> typed;
    int question;               // 7210, 7212 or 0
    int putAfter, extAfter;
    bool backup;                // command 10240 sent
  } cases[] = {
      {7, 9.2, 0, msgbox::IdNo, "3", 7210, 5, 0, false},   // next reminder when 12 days have passed
      {7, 9.2, 5, 0, "3", 0, 5, 0, false},                 // 9 < 7 + 5
      {7, 9.2, 0, msgbox::IdYes, {}, 7210, 0, 3, true},
      {7, 9.2, 0, msgbox::IdNo, std::nullopt, 7210, 4, 0, false},  // cancelled: two days
      {7, 9.2, 0, msgbox::IdNo, "0", 7210, 4, 0, false},
      {7, 9.2, 0, msgbox::IdNo, "100", 7210, 4, 0, false},
      {7, 9.2, 0, msgbox::IdNo, "99", 7210, 101, 0, false},
      {7, 9.2, 0, msgbox::IdNo, "2x", 7210, 4, 0, false},
      {7, std::nullopt, 79, 0, {}, 0, 80, 0, false},       // no backup yet: counted up
      {7, std::nullopt, 80, msgbox::IdNo, {}, 7212, 0, 0, false},
      {7, std::nullopt, 80, msgbox::IdYes, {}, 7212, 80, 0, true},
      {0, 40.0, 0, 0, {}, 0, 0, 0, false},                 // no reminder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remind << " " << (c.daysAgo ? *c.daysAgo : -1) << " " << c.put << " "
                                    << c.typed.value_or("-"));
    SysSettings().lRemind = c.remind;
    Accum(c.daysAgo, c.put);
    host.shown.clear();
    host.answers.clear();
    if (c.answer) host.answers.push_back(c.answer);
    main->commands.clear();
    days = c.typed;
    CBackupCommands(host_).OnCheckBackup();
    EXPECT_EQ(host.shown.empty() ? 0 : host.shown[0].id, c.question);
    if (c.question == 7210) {
      EXPECT_EQ(host.shown[0].text, "9 days since the last backup.\r\nBack up the database now?");
    }
    const auto accum = ReadAccum();
    const CTblData& a = *accum;
    EXPECT_EQ(a.GetLong("BUEXT"), c.putAfter);
    EXPECT_EQ(a.GetLong("EXTBU"), c.extAfter);
    EXPECT_EQ(main->commands == std::vector<int>{backupcmd::Backup}, c.backup);
    if (c.question == 7212 && c.backup) {
      EXPECT_EQ(a.GetTime("LASTBU").Format("%Y%m%d"), CDateTime::GetCurrentTime().Format("%Y%m%d"));
    }
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(BackupTest, DailyPostingStartsOncePerDay) {
  SysSettings().bSimple = true;
  CBackupCommands commands(host_);
  commands.OnCheckBackup();
  commands.OnCheckBackup();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"/P:4", "/U", "/Q"}}));
}

std::vector<std::string> ReadLines(const std::string& file, std::size_t expected) {
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}

TEST_F(BackupTest, AStandInUpdateProgramReceivesTheItems) {
  wndtest::TempDir programs;
  const std::string out = programs.path + "/items.txt";
  {
    std::ofstream script(programs.path + "/Update");
    script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" << out << "'\n";
  }
  chmod((programs.path + "/Update").c_str(), 0700);
  StationServices().SetProgramFolder(programs.path);
  host_.startUpdate = nullptr;  // the station's launcher
  host_.chooseFolder = [] { return std::optional<std::string>("/srv/My Backups,2%"); };
  CBackupCommands commands(host_);

  // A backup notice: Yes to a second copy, into a chosen folder.
  host.answers = {msgbox::IdYes};
  commands.OnBackupDone(12, 3400);
  ASSERT_FALSE(host.shown.empty());
  EXPECT_EQ(host.shown[0].text, "Backup complete: 3400 records in 12 tables.\r\nMake a second copy of the backup?");
  std::vector<std::string> lines = ReadLines(out, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "/B:/srv/My%20Backups%2C2%25");
  EXPECT_EQ(lines[2], "/Q");
  // The finished backup satisfies the reminder.
  const auto a = ReadAccum();
  EXPECT_EQ(a->GetTime("LASTBU").Format("%Y%m%d"), CDateTime::GetCurrentTime().Format("%Y%m%d"));
  EXPECT_EQ(a->GetLong("BUEXT"), 0);

  // With a disc-burning area: asked, and the copy goes there by date.
  wndtest::TempDir area;
  setenv("HALVIK_CDBURN_DIR", area.path.c_str(), 1);
  fs::remove(out);
  host.shown.clear();
  host.answers = {msgbox::IdYes, msgbox::IdYes};
  commands.OnBackupDone(12, 3400);
  unsetenv("HALVIK_CDBURN_DIR");
  EXPECT_EQ(host.shown.size(), 2u);
  lines = ReadLines(out, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "/B:[CDWRITE]\\[DATE]");

  // The backup command.
  fs::remove(out);
  commands.OnBackupDatabase();
  lines = ReadLines(out, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "/B");
  EXPECT_EQ(lines[2], "/Q");
  StationServices().SetProgramFolder({});
}

TEST_F(BackupTest, RestoreSwapsInTheCleanDatabaseOnlyWhenItOpens) {
  CBackupCommands commands(host_);
  // No right: refused.
  EXPECT_FALSE(commands.OnRestoreDatabase());
  EXPECT_EQ(host.shown.back().id, 7306);
  Grant({}).SetByte("LVL", 100);

  // No clean database: the station keeps its own, said and logged.
  host.answers = {msgbox::IdYes, msgbox::IdYes};
  EXPECT_FALSE(commands.OnRestoreDatabase());
  EXPECT_TRUE(db.isOpen());
  EXPECT_TRUE(fs::exists(db.path()));
  EXPECT_FALSE(fs::exists(commands.AsidePath()));
  EXPECT_EQ(host.Count(11050), 1);
  EXPECT_EQ(LogTexts(10050).size(), 1u);
  EXPECT_EQ(exitKind, 0);

  // No to the clean database: nothing moves, the import still follows.
  host.answers = {msgbox::IdYes, msgbox::IdNo};
  EXPECT_TRUE(commands.OnRestoreDatabase());
  EXPECT_EQ(exitKind, 4);
  EXPECT_EQ(exitItems, std::vector<std::string>{"/T"});
  EXPECT_TRUE(db.isOpen());

  // With a clean database: the old one is set aside and the clean one takes its place.
  fs::copy_file(db.path(), commands.CleanPath());
  {
    std::ofstream(commands.AsidePath()) << "an older aside";
  }
  AddLog(9999, "MARK", CDateTime::GetCurrentTime());
  exitKind = 0;
  host.answers = {msgbox::IdYes, msgbox::IdYes};
  EXPECT_TRUE(commands.OnRestoreDatabase());
  EXPECT_EQ(exitKind, 4);
  EXPECT_FALSE(db.isOpen());
  EXPECT_TRUE(fs::exists(db.path()));
  EXPECT_GT(fs::file_size(commands.AsidePath()), 100u);  // the database that was running
  EXPECT_FALSE(fs::exists(commands.AsidePath() + ".kept"));
  platform::dao::OpenOptions options;
  options.password = stationtest::kTestDbPassword;
  db.open(db.path(), options);
  EXPECT_TRUE(LogTexts(9999).empty());  // the clean copy was taken before the mark
}

TEST_F(BackupTest, OnAServerDatabaseTheCleanCopyIsRefusedAndNothingMoves) {
  host_.strDbPath = "pgsql:host=db1;dbname=halvik;user=station";
  CBackupCommands commands(host_);
  Grant({}).SetByte("LVL", 100);
  host.answers = {msgbox::IdYes, msgbox::IdYes};
  EXPECT_FALSE(commands.OnRestoreDatabase());
  EXPECT_EQ(host.shown.back().id, 10505);
  EXPECT_TRUE(db.isOpen());
  EXPECT_EQ(exitKind, 0);
  // Without the clean copy the import from the backup runs as on a file.
  host.answers = {msgbox::IdYes, msgbox::IdNo};
  EXPECT_TRUE(commands.OnRestoreDatabase());
  EXPECT_EQ(exitKind, 4);
}

// Runs `dlg` modally over the main window: `act` once it is up, then the
// button a moment later, with a picture of the dialog when `shot` is named.
int RunDialog(wndtest::WindowTest& t, CLineEntryDlg& dlg, const std::function<void()>& act, int button,
              const std::string& shot = {}) {
  t.main->setTimer(77, 50, [&](win::Window& w, unsigned, std::uint64_t) {
    w.killTimer(77);
    act();
    w.setTimer(78, 50, [&](win::Window& w2, unsigned, std::uint64_t) {
      w2.killTimer(78);
      if (!shot.empty()) t.backend->saveScreenshot(dlg, shot);
      dlg.send(win::WM_COMMAND, static_cast<win::WParam>(button));
    });
  });
  return dlg.DoModal(t.main.get());
}

TEST_F(BackupTest, TheEntryDialogs) {
  // The reminder dialog: "5" is there, OK returns it unchanged.
  CCodeEntryDlg reminder;
  auto check = [&] {
    auto* edit = dynamic_cast<win::Edit*>(reminder.item(CCodeEntryDlg::kEditId));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "5");
    EXPECT_TRUE(edit->hasFocus());
  };
  EXPECT_EQ(RunDialog(*this, reminder, check, win::IDOK, "stationwnd_reminder.png"), win::IDOK);
  EXPECT_EQ(reminder.m_strText, "5");

  // The badge dialog takes 18 characters, no more.
  CBadgeEntryDlg badge;
  EXPECT_EQ(RunDialog(*this, badge, [&] { loop->typeText("1234567890ABCDEFGHIJ"); }, win::IDOK,
                      "stationwnd_badge.png"),
            win::IDOK);
  EXPECT_EQ(badge.m_strText, "1234567890ABCDEFGH");

  // Cancel leaves the text empty.
  CBadgeEntryDlg cancelled;
  EXPECT_EQ(RunDialog(*this, cancelled, [&] { loop->typeText("99"); }, win::IDCANCEL), win::IDCANCEL);
  EXPECT_EQ(cancelled.m_strText, "");
}

}  // namespace
