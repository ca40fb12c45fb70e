/*
 * Each test gets a whole station of its own: the WindowTest constructor opens a temporary
 * database, points the process-wide globals at the fixture's own members and creates the main
 * window last, and the destructor takes this down again. Station code that asks the user something
 * reaches ScriptedHost, so a test queues answers first and reads the recorded messages afterwards.
 * AddLog and LogTexts write and read the same database. Since the globals are shared by the
 * process, only one fixture can be alive at a time.
 */
#pragma once
// A station for the window tests: the default database in a temporary
// folder, its texts and settings, a system log writer, a message host that
// records what it shows and answers questions from a script, and a main
// window on Qt's offscreen platform to hold the views.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/text/tests/StrictTexts.h"
#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "platform/win/qt/QtBackend.h"

namespace wndtest {

namespace win = platform::win;

class ScriptedHost : public IMessageHost {
 public:
  struct Shown {
    int id;  // 0: a plain text
    // This is -1 for plain texts and for messages that came through ShowLangMessage.
    int help;
    std::string text;
    unsigned style;
  };
  int ShowMessage(std::string_view text, std::string_view, unsigned style) override {
    shown.push_back({0, -1, std::string(text), style});
    return Answer(style);
  }
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    return ShowLangMessageOver(nullptr, id, -1, style, args);
  }
  // The text is looked up and its arguments filled in before it is recorded, so tests compare the
  // final wording. The window is ignored.
  int ShowLangMessageOver(win::Window*, int id, int help, unsigned style,
                          const std::vector<platform::sys::FormatArg>& args) override {
    shown.push_back({id, help, platform::sys::formatText(LangString(id, langtype::MsgBox), args), style});
    return Answer(style);
  }
  // Only a Yes/No question takes an answer from the queue. With one answer queued, an OK message
  // returns IdOk and leaves it there for the next question.
  int Answer(unsigned style) {
    // The low four bits hold the button set; icon and default-button flags lie above them and must
    // not affect the comparison.
    if ((style & 0x0F) != msgbox::YesNo) return msgbox::IdOk;
    // An unscripted question is answered No, so a test that forgets an answer goes on instead of
    // waiting.
    if (answers.empty()) return msgbox::IdNo;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Plain texts are recorded with id 0, so Count(0) counts those.
  int Count(int id) const {
    int n = 0;
    for (const auto& s : shown) n += s.id == id;
    return n;
  }
  std::deque<int> answers;
  std::vector<Shown> shown;
};

// The views' owner: it keeps the commands it receives.
class OwnerWindow : public win::Window {
 public:
  OwnerWindow() { win::MessageMap<OwnerWindow>(this).on(win::WM_COMMAND, &OwnerWindow::OnCommand); }
  std::vector<int> commands;

 private:
  win::LResult OnCommand(win::Message& m) {
    // The low word of wParam is the command id and the high word a notification code: 0x10064 is
    // kept as 100.
    commands.push_back(static_cast<int>(m.wParam & 0xFFFF));
    return 0;
  }
};

// A fresh temporary folder, removed with its content.
struct TempDir {
  TempDir() {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/stationwnd-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // With an error code remove_all does not throw, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The output of a shell command.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The files of a folder whose names end in `suffix`, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().string().ends_with(suffix)) out.push_back(e.path().string());
  // Directory order is unspecified; sorting lets tests compare by position.
  std::sort(out.begin(), out.end());
  return out;
}

// A file that can't be opened reads as empty. Binary mode keeps CR LF pairs as they are.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowTest : public ::testing::Test {
 public:
  WindowTest() {
    // Qt reads this variable when its application object is created, so it is set before the
    // backend exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The loop takes ownership below; this raw pointer is for tests and is valid only until the
    // loop is reset.
    backend = new win::qt::QtBackend;
    loop = std::make_unique<win::Loop>(nullptr, std::unique_ptr<win::Backend>(backend));
    stationtest::OpenTempStationDb(dir, db, "stationwnd");
    StationGlobals() = {};
    SysSettings() = CSysSettings();
    SysSettings().localeFormats = [] { return CLocaleFormats{}; };
    DateFormats() = CDateFormats();
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    strings.Load(&db);
    InstallLangStrings(&strings);
    stationtest::FailOnMissedTexts();
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    log = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = log.get();
    main = std::make_unique<OwnerWindow>();
    main->create("StationWndTest", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr);
  }
  // The window goes while loop, database and globals still exist, and the globals drop their
  // pointers before the database closes.
  ~WindowTest() override {
    main.reset();
    profile.reset();
    log.reset();
    InstallLangStrings(nullptr);
    stationtest::StopFailingOnMissedTexts();
    StationGlobals() = {};
    SysSettings() = CSysSettings();
    stationtest::CloseTempStationDb(dir, db);
    loop.reset();
  }
  // Several rounds are pumped because handling one message can post another.
  void Settle() {
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }
  // The rows of table SYSLOG with this event.
  std::vector<std::string> LogTexts(int event) {
    std::vector<std::string> out;
    CTblData row(&db, "SYSLOG");
    row.Init(75);
    CIdRecordset rs(db, row);
    rs.SetFilter("[EVENT] = " + std::to_string(event));
    rs.Open("SYSLOG");
    // The recordset fills the bound row at each move, so DESC is read from row and not from rs.
    for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(row.GetStr("DESC"));
    rs.Close();
    return out;
  }
  // Logs in a profile with exactly these rights (Bool fields of OPPROF).
  CTblData& Grant(const std::vector<const char*>& rights) {
    if (!profile) {
      profile = std::make_unique<CTblData>(&db, "OPPROF");
      profile->Init(60);
    }
    // The profile object is reused, so rights from an earlier call are cleared first and
    // references returned earlier stay valid.
    profile->ClearAll(1);
    for (const char* r : rights) profile->SetBool(r, true);
    StationGlobals().pProfile = profile.get();
    return *profile;
  }
  // A row of the system log.
  void AddLog(int event, const std::string& desc, const CDateTime& time, int wkstn = 1, bool ntep = false) {
    CTblData row(&db, "SYSLOG");
    row.Init(75);
    row.SetLong("EVENT", event);
    row.SetStr("DESC", desc);
    row.SetTime("TIME", time);
    // The column is one byte: a workstation of 256 would be stored as 0.
    row.SetByte("WKSTN", static_cast<std::uint8_t>(wkstn));
    row.SetBool("NTEP", ntep);
    std::string change;
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(row.AddNew(nullptr, change, true));
  }
  // WM_COMMAND ids the main window received.
  std::vector<int> Commands() {
    Settle();
    return main->commands;
  }

  std::string dir;
  platform::dao::Database db;
  ScriptedHost host;
  CLangStrings strings;
  win::qt::QtBackend* backend;
  std::unique_ptr<win::Loop> loop;
  std::unique_ptr<CSysLog> log;
  std::unique_ptr<OwnerWindow> main;
  std::unique_ptr<CTblData> profile;
};

}  // namespace wndtest
