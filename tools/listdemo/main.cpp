// listdemo: the maintenance list of any table (or list kind) of the default
// station database, in a view of its own, with an operator of every right.
// `listdemo [--kind=N] [--initial=TEXT] [--rows=N] [--display=qt|headless|auto]
// [--screenshot=FILE]`; --rows adds N vehicles to the demonstration copy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"
#include "tools/demo/DemoDatabase.h"

namespace win = platform::win;

namespace {

constexpr unsigned kShotTimer = 9;

// The view the list belongs to: it ends the demonstration when the list closes.
class DemoView : public CQetWnd {
 public:
  DemoView() { win::MessageMap<DemoView>(this).on(win::WM_COMMAND, &DemoView::OnCmd); }
  // Set by main() before the list exists, since OnCmd posts through it.
  win::Window* main = nullptr;

 private:
  // Closing is posted, not sent, so the command that reports the end of the list can finish before
  // the main window goes. Each command, these three included, is still passed on through chain.
  win::LResult OnCmd(win::Message& m) {
    const int id = static_cast<int>(win::loWord(m.wParam));
    if (id == ID_END_SELECT_WND || id == listcmd::EndUtility || id == listcmd::EndInProcess) main->post(win::WM_CLOSE);
    return chain(m);
  }
};

// Adds the rows V00001, V00002 and so on. The zero padding keeps text order equal to number order
// up to 99999, and the buffer has room for the digits of any int.
void AddVehicles(platform::dao::Database& db, int n) {
  auto rs = db.openRecordset("VEH");
  for (int i = 1; i <= n; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "V%05d", i);
    rs->addNew();
    rs->setValue("ID", std::string(id));
    rs->setValue("DESC", "Demonstration truck " + std::to_string(i));
    // The tare repeats every 100 rows: row 1 gets 14020, row 99 gets 15980 and row 100 is back at
    // 14000.
    rs->setValue("VHTARE", 14000.0 + 20 * (i % 100));
    rs->setValue("VHTARET", 1);
    rs->update();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot, initial;
  int kind = 0, rows = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) screenshot = argv[i] + 13;
    else if (std::strncmp(argv[i], "--kind=", 7) == 0) kind = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--initial=", 10) == 0) initial = argv[i] + 10;
    else if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atoi(argv[i] + 7);
  }
  auto backend = win::qt::chooseBackend(argc, argv);
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));
  if (!qt) std::fprintf(stderr, "listdemo: headless (no display; --display=qt or HALVIK_DISPLAY=qt asks for Qt)\n");

  platform::dao::Database db;
  const std::string demoFolder = demo::OpenDemoDatabase(db, "halvik-list-demo", "listdemo");
  if (demoFolder.empty()) return 1;
  // Added before the list is built, so that it can show them. Zero or a negative number adds none.
  if (rows > 0) AddVehicles(db, rows);
  CLangStrings lang;
  lang.Load(&db);
  InstallLangStrings(&lang);
  CLangMessageHost host;
  StationGlobals().pMsgHost = &host;
  // The record is loaded first, because ReadSysSettings is given no database to fetch it from.
  LoadSysSettingsRecord(&db);
  ReadSysSettings();
  CSysLog sysLog(&db, 1);
  StationGlobals().pSysLog = &sysLog;
  // An operator of the demonstration with every right.
  CTblData profile(&db, "OPPROF");
  profile.Init(60);
  // Fields of type 5 are the ones set as booleans; the others stay as Init left them. The profile
  // exists in memory only: no row is loaded from or saved to the table here.
  for (const auto& f : profile)
    if (f->GetType() == 5) profile.SetBool(f->GetName(), true);
  StationGlobals().pProfile = &profile;

  int result = 1;
  {
    win::Window main;
    if (!main.create("HalvikList", "Halvik - list " + std::to_string(kind),
                     win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_VISIBLE,
                     win::Rect{40, 40, 1064, 808}, nullptr))
      return 1;
    // Registered before the list is built and withdrawn once it is gone, so the list has a main
    // window for its whole life.
    SetStationMainWindow(&main);
    DemoView view;
    view.main = &main;
    if (!view.CreateView(&main, main.clientRect())) return 1;
    InstallListChooser();
    auto list = std::make_unique<CGenMaintWindow>(view.clientRect(), kind, &view, nullptr, initial);
    if (!list->Created()) return 1;
    // A run without Qt has no user to close it, so it ends by this timer even when no screenshot
    // is wanted.
    if (!screenshot.empty() || !qt) {
      main.setTimer(kShotTimer, 700, [&](win::Window&, unsigned, std::uint64_t) {
        // Killed first, because the timer would otherwise fire again.
        main.killTimer(kShotTimer);
        if (qt && !screenshot.empty()) {
          const bool ok = qt->saveScreenshot(main, screenshot);
          std::fprintf(stderr, ok ? "listdemo: saved %s\n" : "listdemo: could not save %s\n", screenshot.c_str());
        }
        main.send(win::WM_CLOSE);
      });
    }
    result = loop.run();
    // Destroyed by hand, not at the end of the block, so that the main window is still registered
    // while the list is torn down.
    list.reset();
    SetStationMainWindow(nullptr);
  }
  InstallLangStrings(nullptr);
  // Drops the addresses of the message host, the log and the profile in one step, before those
  // locals of main are destroyed.
  StationGlobals() = {};
  db.close();
  std::error_code ec;
  // Needs the database closed. A failure lands in `ec` and leaves the exit code as it is.
  std::filesystem::remove_all(demoFolder, ec);
  return result;
}
