/*
 * Builds a complete temporary station for each test and gives the means to look at what a report
 * produced. SetUp lays out the folders, builds and fills the database, sets the printer and opens
 * the caller's window; TearDown undoes this. Tests load a library through Narrow, pass it the
 * folders and the window handle, and then read printed PDFs from disk or preview texts from the
 * viewer's last paint. The rows are fixed, so the expected totals in the tests depend on them.
 */
#pragma once
// A station folder for the report libraries: the default database built from
// data/ with a few transactions in TRANRPT and an accumulator row, the
// built-in reports in its Reports folder, a folder printer, a headless
// window loop and a caller window that answers the parameter questions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/module/Library.h"
#include "platform/win/Clock.h"
#include "platform/win/Loop.h"
#include "platform/win/ReportViewer.h"
#include "platform/win/Window.h"
#include "reporting/RptExports.h"

namespace rpttest {

namespace fs = std::filesystem;
using namespace platform;

// Collects the standard output only. A command that cannot run gives an empty or partial text
// rather than an error, so callers notice it by the texts they miss.
inline std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The caller's window: answers settings keys and language texts as the
// reports window does, and records the names it was asked.
class Caller : public win::Window {
 public:
  std::map<std::string, std::string> settings, texts;
  std::vector<std::string> asked;
  bool wide = false;

  Caller() {
    win::MessageMap<Caller>(this)
        .on(kRptSettingValue, &Caller::onSetting)
        .on(kRptLanguageText, &Caller::onText);
  }
  // Destroys the window while the Caller part, with its handlers and answer texts, still exists.
  ~Caller() override { destroy(); }

 private:
  // Looks the name up and returns the address of the answer in the width of the caller. The
  // narrowing and widening copy character by character, which holds for ASCII names and answers
  // only.
  win::LResult answer(const std::map<std::string, std::string>& from, win::Message& m, const char* kind) {
    std::string name;
    if (wide) {
      for (auto* p = reinterpret_cast<const char16_t*>(m.wParam); *p; ++p) name += static_cast<char>(*p);
    } else {
      name = reinterpret_cast<const char*>(m.wParam);
    }
    // Recorded before the lookup, so names without an answer are listed too. The prefix restores
    // the parameter's name: setting TYP1 is noted as C_TYP1.
    asked.push_back(std::string(kind) + name);
    auto it = from.find(name);
    if (it == from.end()) return 0;
    // The returned address points into these members, so the text outlives the handler but is
    // valid only until the next question overwrites it.
    answerText_ = it->second;
    answerWide_.assign(answerText_.begin(), answerText_.end());
    return wide ? reinterpret_cast<win::LResult>(answerWide_.c_str()) : reinterpret_cast<win::LResult>(answerText_.c_str());
  }
  win::LResult onSetting(win::Message& m) { return answer(settings, m, "C_"); }
  win::LResult onText(win::Message& m) { return answer(texts, m, "S_"); }
  std::string answerText_;
  std::u16string answerWide_;
};

// One transaction as fillDatabase writes it; the year is 2026 for every row. net is stored as
// given, not worked out, so it must be kept equal to gross less tare.
struct Row {
  double tran;
  const char *veh, *mtl, *act, *ord;
  double gross, tare, net, charge, tax, units;
  int type;
  int month, day, hour, minute;
};

// Net 95,000 in all: accounts ACME 50,000 and BOLT 45,000; materials SAND
// 35,000 and GRAVEL 60,000; types 0 and 1; two days in November, one in December.
inline const Row kRows[] = {
    {1001, "V1", "SAND", "ACME", "O1", 30000, 10000, 20000, 100, 5, 10, 0, 11, 2, 8, 10},
    {1002, "V2", "GRAVEL", "ACME", "O1", 45000, 15000, 30000, 150, 7.5, 15, 0, 11, 2, 8, 40},
    {1003, "V1", "SAND", "BOLT", "O2", 25000, 10000, 15000, 75, 3.75, 7.5, 1, 11, 2, 14, 5},
    {1234567, "V3", "GRAVEL", "BOLT", "O2", 50000, 20000, 30000, 150, 7.5, 15, 1, 12, 1, 9, 30},
};

inline const char* kPassword = "rptpw";

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name into this array, so it must be writable and end in XXXXXX.
    char tmpl[] = "/tmp/rptdll-XXXXXX";
    dir = mkdtemp(tmpl);
    // Both folder names end with a separator because Setup expects them so, and the tests append
    // file names directly.
    dataDir = dir + "/data/";
    reportsDir = dataDir + "Reports/";
    printDir = dir + "/printed";
    fs::create_directories(reportsDir);
    fs::create_directories(printDir);
    for (const auto& e : fs::directory_iterator(HALVIK_REPORTS_DIR)) fs::copy_file(e.path(), reportsDir + e.path().filename().string());
    stationdata::buildDatabase(HALVIK_DATA_DIR, dataDir + "QETDATA.MDB", kPassword);
    fillDatabase();
    // Set before any report runs. The printer writes its output files into printDir, where
    // printed() looks for them.
    setenv("HALVIK_PRINTERS", ("*Office|PDF|file:" + printDir).c_str(), 1);
    caller = std::make_unique<Caller>();
    caller->create("Reports", "Reports", win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_VISIBLE, {0, 0, 900, 700}, nullptr);
    // The names stand here without the C_ and S_ prefixes, as the messages carry them.
    caller->settings = {{"TYP0", "Inbound Sale"}, {"TYP1", "Outbound Haul"}, {"TRN0", "Daily"}, {"TRN1", "Weekly"}};
    caller->texts = {{"533", "Transaction Log"}};
  }
  void TearDown() override {
    // The window goes first, while the loop it belongs to still exists.
    caller.reset();
    unsetenv("HALVIK_PRINTERS");
    fs::remove_all(dir);
  }

  // Adds the rows of kRows, the account ACME and the accumulator figures. BOLT gets no account row
  // here, which leaves it to the reports to show such an id without a name.
  void fillDatabase() {
    dao::Database db;
    dao::OpenOptions o;
    o.password = kPassword;
    db.open(dataDir + "QETDATA.MDB", o);
    auto rs = db.openRecordset("TRANRPT");
    for (const Row& r : kRows) {
      rs->addNew();
      rs->setValue("TRANNUM", r.tran);
      rs->setValue("MULTIPLE", 0);
      rs->setValue("VEHID", r.veh);
      rs->setValue("MTLID", r.mtl);
      rs->setValue("ACTID", r.act);
      rs->setValue("ORDID", r.ord);
      rs->setValue("GROSSWT", r.gross);
      rs->setValue("TAREWT", r.tare);
      rs->setValue("NETWT", r.net);
      rs->setValue("TRNCHG", r.charge);
      rs->setValue("TAX", r.tax);
      rs->setValue("UNITS", r.units);
      rs->setValue("TRTYP", r.type);
      rs->setValue("VOID", false);
      rs->setValue("TIMEOUT", dao::oleDate(2026, r.month, r.day, r.hour, r.minute));
      rs->update();
    }
    auto acct = db.openRecordset("ACCT");
    acct->addNew();
    acct->setValue("ID", "ACME");
    acct->setValue("NAME", "Acme Aggregates");
    acct->update();
    // The accumulator row of the type accumulator report.
    dao::TableDef accum{"ACCUM", 0, {{"KEY", dao::FieldType::Text, 10}}, {}};
    for (const char* pre : {"LDACC", "WTACC", "CHGACC", "UNTACC"})
      for (int set = 1; set <= 2; ++set)
        for (char c = 'A'; c <= 'H'; ++c)
          accum.fields.push_back({std::string(pre) + std::to_string(set) + c, dao::FieldType::Double});
    // The station database may bring ACCUM with its row already.
    if (!db.tableExists("ACCUM")) db.createTable(accum);
    auto a = db.openRecordset("ACCUM");
    // An existing first row is edited rather than joined by a second one, so the figures below
    // land in the row already there.
    if (a->isEOF())
      a->addNew();
    else
      a->edit();
    a->setValue("KEY", "1");
    a->setValue("LDACC1A", 12);
    a->setValue("WTACC1A", 34000);
    a->setValue("CHGACC2B", 56.25);
    a->update();
  }

  // The PDF files printed so far.
  std::vector<std::string> printed() const {
    // Sorted by path, because directory iteration has no fixed order.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(printDir))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The texts of the page the viewer in the caller's window shows.
  std::vector<std::string> shownTexts() {
    // Without a viewer the result is an empty list, the same as for a page with no texts; tests
    // that care check the viewer itself.
    auto* v = dynamic_cast<win::ReportViewer*>(caller->descendant(kRptViewerId));
    if (!v) return {};
    win::Window* area = v->child(win::ReportViewer::kPageArea);
    // Forces a fresh paint, so the recorded texts belong to the current page and not to an earlier
    // one.
    area->invalidate();
    area->update();
    const win::RecordingContext* dc = loop.headless()->lastPaint(*area);
    return dc ? dc->texts() : std::vector<std::string>{};
  }

  // Declared before caller, so it is built first and destroyed last.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  std::string dir, dataDir, reportsDir, printDir;
  std::unique_ptr<Caller> caller;
};

// The 8-bit exports of one library, loaded from the program folder.
struct Narrow {
  // Owns the loaded library. The pointers below are good only as long as this object lives.
  module::Library lib;
  RptExports<char>::Init* Init;
  RptExports<char>::DeInit* DeInit;
  RptExports<char>::Setup* Setup;
  RptExports<char>::Printer* Printer;
  RptExports<char>::Output* Output;
  RptExports<char>::Size* Size;
  RptExports<char>::Close* Close;
  explicit Narrow(const char* name) : lib(name, HALVIK_BIN_DIR) {
    Init = lib.function<RptExports<char>::Init>("Init");
    DeInit = lib.function<RptExports<char>::DeInit>("DeInit");
    Setup = lib.function<RptExports<char>::Setup>("Setup");
    Printer = lib.function<RptExports<char>::Printer>("Printer");
    Output = lib.function<RptExports<char>::Output>("Output");
    Size = lib.function<RptExports<char>::Size>("Size");
    Close = lib.function<RptExports<char>::Close>("Close");
  }
  // Must hold before any export is called, since a name that was not found leaves its pointer
  // null.
  bool complete() const { return Init && DeInit && Setup && Printer && Output && Size && Close; }
};

}  // namespace rpttest
