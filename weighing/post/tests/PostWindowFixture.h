#pragma once
// The posting view over a copy of the default station database: settings,
// texts and the memory record loaded, message boxes answered by id, system
// log rows kept, and an owner that counts the commands it gets.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/sys/Format.h"
#include "platform/win/Clock.h"
#include "platform/win/Loop.h"
#include "weighing/post/PostCore.h"
#include "weighing/post/PostTranWindow.h"
#include "weighing/post/tests/RecordingLog.h"

namespace posttest {

namespace win = platform::win;
namespace dao = platform::dao;

struct Shown {
  int id;  // 0: a plain text
  std::string text;
  std::string caption;
};

// Answers questions Yes unless told otherwise (by id, or by text for plain ones).
class ScriptedHost : public IMessageHost {
 public:
  // Plain texts carry no id, so an answer is looked up by the exact text.
  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override {
    shown.push_back({0, std::string(text), std::string(caption)});
    auto it = textAnswers.find(std::string(text));
    return it != textAnswers.end() ? it->second : Default(style);
  }
  // The text is recorded after its arguments are filled in, so a test compares the final wording.
  // LangString needs the strings that SetUp installs.
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    shown.push_back({id, platform::sys::formatText(LangString(id, langtype::MsgBox), args), {}});
    auto it = answers.find(id);
    return it != answers.end() ? it->second : Default(style);
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const Shown& s : shown) ids.push_back(s.id);
    return ids;
  }
  // Returns the first match; the pointer is good until the next message or a clear of shown.
  const Shown* Find(int id) const {
    for (const Shown& s : shown)
      if (s.id == id) return &s;
    return nullptr;
  }
  std::vector<Shown> shown;
  std::map<int, int> answers;
  std::map<std::string, int> textAnswers;

 private:
  // The low four bits hold the button set, so icon bits do not affect the choice.
  static int Default(unsigned style) { return (style & 0x0F) == msgbox::YesNo ? msgbox::IdYes : msgbox::IdOk; }
};

class Owner : public win::Window {
 public:
  static constexpr unsigned kProbe = win::WM_USER + 1;
  Owner() {
    win::MessageMap<Owner>(this)
        .command(ID_POST_CLOSE, &Owner::Closed)
        .command(ID_POST_AUTO, &Owner::Done)
        .on(kProbe, &Owner::Probe);
  }
  void Closed() { ++closes; }
  void Done() { ++dones; }
  // Runs inside message dispatch, which lets a test look at the view while a posting run is
  // pumping messages.
  void Probe() {
    if (onProbe) onProbe();
  }
  int closes = 0, dones = 0;
  std::function<void()> onProbe;
};

// Noon by default, so a date falls inside its day and not on the midnight boundary.
inline double Day(int month, int day, int hour = 12) { return CDateTime(2024, month, day, hour, 0, 0).GetValue(); }

class PostWindowTest : public ::testing::Test {
 protected:
  // With a manual clock, time moves when a test calls loop.advance.
  explicit PostWindowTest(std::unique_ptr<win::Backend> backend = nullptr)
      : loop(std::make_unique<win::ManualClock>(), std::move(backend)) {}
  void SetUp() override {
    StationGlobals() = {};
    StationStopFlag() = false;
    PostBusyFlag() = false;
    // The database must be open before the strings, settings and memory record are loaded from it.
    stationtest::OpenTempStationDb(dir, db, "halvik-postwnd");
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    StationGlobals().pSysLog = &log;
    strings.Load(&db);
    InstallLangStrings(&strings);
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    ASSERT_TRUE(main.create("PostMain", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
    ASSERT_TRUE(owner.create("Owner", "", win::WS_CHILD, {0, 0, 1, 1}, &main));
  }
  void TearDown() override {
    // The view goes first because it holds main as its parent and owner as its target.
    view.reset();
    owner.destroy();
    main.destroy();
    InstallLangStrings(nullptr);
    SysSettings() = CSysSettings{};
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
  }
  // The new view is built before reset destroys the old one. The pump lets an automatic run finish
  // before Open returns; a test that must call SetMode first creates the view itself.
  CPostTranWindow& Open(int kind, int autoIndex = -1, bool noPrompt = false) {
    view.reset(MakePostTranWindow(&main, main.clientRect(), kind, &owner, autoIndex, noPrompt));
    EXPECT_NE(view, nullptr);
    loop.pumpMessages();
    return *view;
  }
  // Needs a kind that has a form. Fetch it again after a layout refresh, which replaces the list.
  CDspList& Form() { return *view->GetForm(); }
  // The handler runs inside send, so messages posted beforehand are dispatched at the run's own
  // first pump.
  void Press(int command) {
    view->send(win::WM_COMMAND, command);
    loop.pumpMessages();
  }
  void AddTran(const char* table, double number, double timeout, const char* station = "S1", int multiple = 0) {
    auto rs = db.openRecordset(table, dao::RecordsetType::Table);
    rs->addNew();
    rs->setValue("TRANNUM", number);
    rs->setValue("MULTIPLE", multiple);
    rs->setValue("TIMEOUT", timeout);
    rs->setValue("STATION", station);
    rs->update();
  }
  std::int64_t Count(const char* table, const char* filter = "") {
    dao::RecordsetOptions o;
    o.filter = filter;
    return db.openRecordset(table, dao::RecordsetType::Snapshot, o)->recordCount();
  }
  // Reads the first matching row, so an empty filter suits single-row tables.
  dao::Value Column(const char* table, const char* filter, const char* column) {
    dao::RecordsetOptions o;
    o.filter = filter;
    return db.openRecordset(table, dao::RecordsetType::Snapshot, o)->value(column);
  }
  void SetColumn(const char* table, const char* filter, const char* column, const dao::Value& value) {
    dao::RecordsetOptions o;
    o.filter = filter;
    auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset, o);
    for (; !rs->isEOF(); rs->moveNext()) {
      rs->edit();
      rs->setValue(column, value);
      rs->update();
    }
  }
  // Button fields are named by command: 230 becomes "*230". False also means the button is
  // missing.
  bool Enabled(int command) {
    CDspField* f = Form().FindField(platform::sys::formatText("*%d", command));
    auto* b = dynamic_cast<CDspCmdBtn*>(f);
    return b && b->GetButton() && b->GetButton()->enabled();
  }
  std::string ButtonText(int command) {
    auto* b = dynamic_cast<CDspCmdBtn*>(Form().FindField(platform::sys::formatText("*%d", command)));
    return b && b->GetButton() ? b->GetButton()->text() : std::string{};
  }
  bool Visible(const char* name) {
    CDspField* f = Form().FindField(name);
    // A field without a control is judged by its prompt.
    win::Window* w = f ? (f->GetCtl() ? f->GetCtl() : f->GetPrompt()) : nullptr;
    return w && w->shown();
  }

  // Declared first so that it is destroyed last, after the windows.
  win::Loop loop;
  std::string dir;
  dao::Database db;
  ScriptedHost host;
  RecordingLog log;
  CLangStrings strings;
  std::unique_ptr<CTblData> mem;
  win::Window main;
  Owner owner;
  std::unique_ptr<CPostTranWindow> view;
};

}  // namespace posttest
