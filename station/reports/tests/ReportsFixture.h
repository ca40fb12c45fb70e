/*
 * Builds a temporary station folder for each test, points the program's global state at it and
 * opens a report window over a real frame. SetUp goes from files to database to configuration to
 * windows, because each stage uses what the one before it made. TearDown takes the window, status
 * bar and frame down first, then clears the globals that point into the fixture, and closes the
 * database before its folder is deleted. Tests drive the window through Open and SelectBuiltIn,
 * then look at the result through Printed, PdfText, ShownTexts or Column.
 */
#pragma once
// A station for the reports window: the default database built from data/
// with a few transactions in TRAN1 and TRAN2, the built-in reports in its
// Reports folder, a folder printer, an operator profile with the report
// rights, the settings, texts and message host of the program, and a main
// window with its status bar.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/win/Backend.h"
#include "platform/win/Clock.h"
#include "platform/win/Loop.h"
#include "platform/win/ReportViewer.h"
#include "reporting/tests/ReportFixture.h"
#include "station/reports/ReportWindow.h"

namespace rptwndtest {

namespace fs = std::filesystem;
namespace win = platform::win;
namespace dao = platform::dao;

// System log rows written.
struct LogRecorder : ISysLogWriter {
  // Pairs of event number and text, in the order written. The flag that Write receives is not
  // kept.
  std::vector<std::pair<int, std::string>> rows;
  void Write(int event, bool, std::string_view text) override { rows.emplace_back(event, std::string(text)); }
  bool OpenSets() override { return false; }
  // Shares the list with Write, so a test cannot tell from a row which of the two calls made it.
  void WriteTran(int event, bool ntep, std::string_view text) override { Write(event, ntep, text); }
  void CloseSets() override {}
};

// A main window that records the commands its views post.
class Frame : public win::Window {
 public:
  std::vector<int> commands;
  Frame() {
    win::MessageMap<Frame>(this).on(win::WM_COMMAND, &Frame::OnCommand);
  }
  // Destroys the window while commands and OnCommand still exist, so a message that arrives during
  // destruction finds a whole object.
  ~Frame() override { destroy(); }

 private:
  win::LResult OnCommand(win::Message& m) {
    // The low 16 bits of wParam carry the command id; the high word can hold a notification code
    // and is cut off.
    commands.push_back(static_cast<int>(m.wParam & 0xFFFF));
    return 0;
  }
};

// One transaction row: number, vehicle, material, account, net (lb), day of
// January 2027.
struct Tran {
  double num;
  const char *veh, *mtl, *act;
  double net;
  int day;
};
inline const Tran kTrans[] = {
    {101, "V1", "SAND", "ACME", 20000, 5},
    {102, "V2", "GRAVEL", "ACME", 30000, 6},
    {103, "V1", "SAND", "O'NEIL", 10000, 6},
    {1234567, "V3", "GRAVEL", "BOLT", 40000, 7},
};

class ReportsFixture : public ::testing::Test {
 protected:
  // A headless loop on a manual clock; a test of the Qt backend passes its
  // backend and runs on the real clock.
  explicit ReportsFixture(std::unique_ptr<win::Backend> backend = nullptr)
      : loop(backend ? nullptr : std::make_unique<win::ManualClock>(), std::move(backend)) {}

  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/rptwnd-XXXXXX";
    dir = mkdtemp(tmpl);
    dataDir = dir + "/data/";
    reportsDir = dataDir + "Reports/";
    printDir = dir + "/printed";
    fs::create_directories(reportsDir);
    fs::create_directories(printDir);
    fs::create_directories(dir + "/run");
    // Replaces whatever bits the umask left, so that the owner alone has access to the runtime
    // folder.
    fs::permissions(dir + "/run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HALVIK_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    for (const auto& e : fs::directory_iterator(HALVIK_REPORTS_DIR))
      fs::copy_file(e.path(), reportsDir + e.path().filename().string());
    stationdata::buildDatabase(HALVIK_DATA_DIR, dataDir + "QETDATA.MDB", kPassword);
    dao::OpenOptions o;
    o.password = kPassword;
    db.open(dataDir + "QETDATA.MDB", o);
    AddTransactions();
    setenv("HALVIK_PRINTERS", ("*Office|PDF|file:" + printDir).c_str(), 1);

    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    CStationConfig& c = StationConfig();
    c.strDbFile = "QETDATA.MDB";
    c.strDbPassword = kPassword;
    c.strDataFolder = dataDir;
    c.strDbPath = dataDir + "QETDATA.MDB";
    c.strReportsFolder = reportsDir;
    c.bReportsFolderConfigured = false;
    c.byReportVersion = 9;
    // The globals receive plain pointers to fixture members. The fixture keeps ownership, and
    // TearDown must reset them before the members die.
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    StationGlobals().pSysLog = &log;
    // Reads its texts through db, so the database has to be open by now.
    lang.Load(&db);
    InstallLangStrings(&lang);
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    // Set after the read, so the tests run with date format 1 whatever the record holds.
    SysSettings().byDateFmt = 1;

    profile = std::make_unique<CTblData>(&db, "OPPROF");
    profile->Init(60);
    for (const char* r : {"CRNLOG", "T0S", "T0L", "T1S", "T3S", "T3L", "CUSTRPT", "TRG"}) profile->SetBool(r, true);
    profile->SetByte("LVL", 60);
    StationGlobals().pProfile = profile.get();

    frame.create("HalvikMain", "Halvik", win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_VISIBLE, {0, 0, 1024, 768},
                 nullptr);
    SetStationMainWindow(&frame);
    bar = std::make_unique<CMsgStatusBar>(&frame, 0);
    bar->Create(&frame);
    SetStationStatusBar(bar.get());
  }

  void TearDown() override {
    // The report window is a child of the frame, so it goes before the bar and the frame.
    window.reset();
    SetStationStatusBar(nullptr);
    bar.reset();
    frame.destroy();
    SetStationMainWindow(nullptr);
    InstallLangStrings(nullptr);
    // The settings are shared by the whole process; defaults go back in so that the next test does
    // not inherit these.
    SysSettings() = CSysSettings();
    StationGlobals() = {};
    SetSystemLibraryFolder({});
    db.close();
    unsetenv("HALVIK_PRINTERS");
    fs::remove_all(dir);
  }

  void AddTransactions() {
    auto add = [&](const char* table, const Tran& t) {
      auto rs = db.openRecordset(table);
      rs->addNew();
      rs->setValue("TRANNUM", t.num);
      rs->setValue("MULTIPLE", 0);
      rs->setValue("VEHID", t.veh);
      rs->setValue("MTLID", t.mtl);
      rs->setValue("ACTID", t.act);
      // Gross is derived from net with a fixed tare of 10000. Transaction 101 has net 20000, so
      // its gross is 30000.
      rs->setValue("GROSSWT", t.net + 10000);
      rs->setValue("GROSSWTT", 1);
      rs->setValue("TAREWT", 10000.0);
      rs->setValue("TAREWTT", 1);
      rs->setValue("NETWT", t.net);
      rs->setValue("NETWTT", 1);
      // The charge follows from the net weight: 20000 / 200 gives 100 for transaction 101.
      rs->setValue("TRNCHG", t.net / 200);
      rs->setValue("TRTYP", 0);
      rs->setValue("VOID", false);
      rs->setValue("TIMEOUT", dao::oleDate(2027, 1, t.day, 9, 30));
      rs->update();
    };
    for (const Tran& t : kTrans) add("TRAN1", t);
    // Vehicle V9 and number 201 occur in TRAN2 alone, so a report that reads the wrong table shows
    // it.
    add("TRAN2", Tran{201, "V9", "SAND", "ACME", 5000, 6});
  }

  // Makes the window over the frame's client area.
  CReportWindow& Open(const std::string& process = {}, int tranChoice = 0, bool automatic = false) {
    // On a second call the new window is constructed before the old one is destroyed. The
    // reference returned earlier is dead from then on.
    window = std::make_unique<CReportWindow>(process, tranChoice, automatic);
    EXPECT_TRUE(window->Create(&frame, {0, 0, 1024, 700}));
    loop.pumpMessages();
    return *window;
  }

  // Selects the built-in report of `code` (added to the selection).
  void SelectBuiltIn(int code) {
    auto& list = window->BuiltInList();
    for (int i = 0; i < list.count(); ++i)
      if (window->BuiltInItems()[list.itemData(i)].code == code) list.clickItem(i, win::ModCtrl);
    loop.pumpMessages();
  }
  std::vector<int> BuiltInCodes() const {
    std::vector<int> out;
    for (const auto& i : window->BuiltInItems()) out.push_back(i.code);
    return out;
  }

  std::vector<std::string> Printed() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(printDir))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    // Directory iteration has no defined order; sorting lets tests compare by position.
    std::sort(out.begin(), out.end());
    return out;
  }
  // -layout keeps the columns of the page in place, and the final dash sends the text to standard
  // output. The path stands in single quotes for the shell.
  static std::string PdfText(const std::string& pdf) { return rpttest::runCommand("pdftotext -layout '" + pdf + "' -"); }

  // The texts of the page the viewer shows.
  std::vector<std::string> ShownTexts() {
    auto* v = dynamic_cast<win::ReportViewer*>(window->descendant(234));
    if (!v) return {};
    win::Window* area = v->child(win::ReportViewer::kPageArea);
    // Forces a fresh paint, so that the recorded texts belong to the page shown now. Without a
    // viewer or a headless backend the result is empty.
    area->invalidate();
    area->update();
    const win::RecordingContext* dc = loop.headless() ? loop.headless()->lastPaint(*area) : nullptr;
    return dc ? dc->texts() : std::vector<std::string>{};
  }

  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) out.push_back(rs->value(0).asText());
    return out;
  }

  static constexpr const char* kPassword = "rptwnd";
  // Members are destroyed in reverse order, so the windows declared below go before the database
  // and the loop they depend on.
  win::Loop loop;
  std::string dir, dataDir, reportsDir, printDir;
  dao::Database db;
  CLangStrings lang;
  CLangMessageHost host;
  LogRecorder log;
  std::unique_ptr<CTblData> profile;
  Frame frame;
  std::unique_ptr<CMsgStatusBar> bar;
  std::unique_ptr<CReportWindow> window;
};

}  // namespace rptwndtest
