/*
 * Builds a private database and engine for each test, so the store and completion code runs
 * against real recordsets while messages and station traffic are captured in memory. SetUp opens
 * the database and points the process globals at the fixture's own objects, but it creates no
 * engine. A test calls Settings first, which writes any settings, reads them back and constructs
 * the engine; FirstPass, SecondPass and OnePass then drive it. Results are checked through the
 * recorded messages and through Column, Count and the dumps. TearDown undoes this in dependency
 * order.
 */
#pragma once
// A station database built from data/ in a temporary folder, the settings
// read from it, a system log writer, a recording host and message host, and
// helpers that add rows and take whole tables for comparison.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "weighing/tran/TranUtl.h"

namespace trantest {

namespace dao = platform::dao;

// Records what the engine shows; questions get `answer`.
class ScriptedHost : public IMessageHost {
 public:
  // Plain text has no message number, so it is recorded as id 0. Only this path adds to texts, so
  // indexes in shown and texts do not line up once numbered messages are mixed in.
  int ShowMessage(std::string_view text, std::string_view, unsigned style) override {
    shown.push_back(0);
    texts.emplace_back(text);
    return Answer(style);
  }
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>&) override {
    shown.push_back(id);
    return Answer(style);
  }
  // The low four bits of the style select the buttons. Style 0x40 masks to 0 and gets IdOk,
  // whatever answer holds; 0x24 masks to 4 and gets answer.
  int Answer(unsigned style) const { return (style & 0x0F) == 0 ? msgbox::IdOk : answer; }
  int answer = msgbox::IdYes;
  std::vector<int> shown;
  std::vector<std::string> texts;
};

class RecordingTranHost : public ITranHost {
 public:
  struct Sent {
    std::uint8_t kind, toDevice;
    std::string text;
  };
  // With the default otherScale of 0, the scale 1 that FirstPass uses does not count as another
  // station's.
  bool IsOtherStationScale(std::uint8_t scale) override { return scale == otherScale; }
  void SendStationRecord(std::uint8_t kind, std::uint8_t toDevice, const std::string& text) override {
    sent.push_back({kind, toDevice, text});
  }
  void NotifyUpdateProgram() override { ++notices; }
  CVideoCapture* GetCamera() override { return nullptr; }
  std::string GetDataFolder() override { return dataFolder; }
  std::uint8_t otherScale = 0;
  std::vector<Sent> sent;
  int notices = 0;
  std::string dataFolder;
};

inline void ResetProcessValues() {
  StationGlobals() = {};
  SysSettings() = CSysSettings();
  // Must follow the assignment above, which replaces the whole settings object and would discard
  // the function. Default formats keep results independent of the machine's locale.
  SysSettings().localeFormats = [] { return CLocaleFormats{}; };
  StationConfig() = CStationConfig();
  UnitSettings().Reset();
}

class TranTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessValues();
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/halvik-tran-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
    path = dir + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, stationtest::kTestDbPassword);
    dao::OpenOptions o;
    o.password = stationtest::kTestDbPassword;
    // A short lock wait, so that tests which provoke a lock conflict fail over quickly.
    o.lockTimeout = std::chrono::milliseconds(200);
    db.open(path, o);
    StationGlobals().pDatabase = &db;
    host = ScriptedHost();
    tranHost = RecordingTranHost();
    StationGlobals().pMsgHost = &host;
    log = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = log.get();
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    tranHost.dataFolder = dir + "/";
    // Data rows every test may use.
    AddRow("VEH", {{"ID", "V1"}, {"VHTARE", 10000.0}, {"VHTARET", 1}});
    AddRow("MAT", {{"ID", "M1"}, {"RATEWT", 10.0}, {"RATEWTT", 0}});
    AddRow("ORD", {{"ID", "O1"}});
    AddRow("ORDMTL", {{"ORDID", "O1"}, {"MTLID", "M1"}, {"RATEWT", 10.0}, {"RATEWTT", 0}});
  }
  // The engine goes first because it holds raw pointers to the log, the host and the database. The
  // globals are cleared before the database closes, so none is left pointing at a fixture member.
  void TearDown() override {
    engine.reset();
    log.reset();
    mem.reset();
    ResetProcessValues();
    stationtest::CloseTempStationDb(dir, db);
  }

  // Sets settings columns, then reads the settings and builds the engine.
  void Settings(const std::vector<std::pair<const char*, dao::Value>>& values) {
    if (!values.empty()) {
      dao::RecordsetOptions o;
      o.filter = "[KEY] = '1'";
      auto rs = db.openRecordset("CFG", dao::RecordsetType::Dynaset, o);
      rs->edit();
      for (auto& [c, v] : values) rs->setValue(c, v);
      rs->update();
    }
    // The record has to be loaded after the edit above and before the engine is built, because the
    // constructor receives a raw pointer to it.
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    engine = std::make_unique<CTranUtl>(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, true, false,
                                        &tranHost);
  }

  void AddRow(const char* table, const std::vector<std::pair<const char*, dao::Value>>& values) {
    auto rs = db.openRecordset(table);
    rs->addNew();
    for (auto& [c, v] : values) rs->setValue(c, v);
    rs->update();
  }
  // Changes only the first row that matches. The fatal assertion leaves this helper, not the
  // calling test, which carries on.
  void SetColumn(const char* table, const char* filter, const char* column, const dao::Value& v) {
    dao::RecordsetOptions o;
    o.filter = filter;
    auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset, o);
    ASSERT_FALSE(rs->isEOF()) << table << " " << filter;
    rs->edit();
    rs->setValue(column, v);
    rs->update();
  }
  dao::Value Column(const char* table, const char* filter, const char* column) {
    dao::RecordsetOptions o;
    o.filter = filter;
    auto rs = db.openRecordset(table, dao::RecordsetType::Snapshot, o);
    // A missing row yields an empty value instead of a failure, so use Count to prove that a row
    // exists.
    if (rs->isEOF()) return {};
    return rs->value(column);
  }
  std::int64_t Count(const char* table, const char* filter = "") {
    dao::RecordsetOptions o;
    o.filter = filter;
    return db.openRecordset(table, dao::RecordsetType::Snapshot, o)->recordCount();
  }
  // Every row and column of a table as text, for whole-table comparison.
  std::string Dump(const char* table) {
    // No sort is given, so two dumps match only if the rows also come back in the same order.
    auto rs = db.openRecordset(table, dao::RecordsetType::Snapshot);
    std::string out;
    for (; !rs->isEOF(); rs->moveNext()) {
      for (int i = 0; i < rs->fieldCount(); ++i) out += rs->value(i).asText() + "|";
      out += "\n";
    }
    return out;
  }
  std::string DumpAll() {
    std::string out;
    for (const char* t : {"TRAN1", "ACCUM", "INP", "VEH", "MAT", "ORD", "ORDMTL", "WTLOG", "TRANSND"})
      out += std::string(t) + ":\n" + Dump(t);
    return out;
  }

  // A transaction of vehicle V1, material M1 and the given charge basis.
  void NewTran(const char* vehicle = "V1", std::uint8_t chargeFlag = 0, std::uint8_t type = 0) {
    engine->ResetTran();
    engine->m_pTran->SetStrNew("VEHID", vehicle);
    engine->m_pTran->SetStrNew("MTLID", "M1");
    engine->m_pTran->SetByteNew("CHRGFLG", chargeFlag);
    engine->m_pTran->SetByteNew("TRTYP", type);
  }
  // A first pass of `vehicle` at `weight` lb.
  CTranResult FirstPass(const char* vehicle, double weight) {
    NewTran(vehicle);
    return engine->StoreOpenTran(vehicle, CWtValue(weight, WTU_POUND), 1, nullptr);
  }
  // Recalls the first pass of `vehicle` and completes it two-pass at `weight` lb.
  CTranResult SecondPass(const char* vehicle, double weight) {
    NewTran(vehicle);
    // With nothing to recall, the result is the default one: Failed, reason None, number 0.
    if (!engine->RecallFirstPass(vehicle)) return {};
    engine->m_pSet->RunCalc("INPROC", false);
    CWtValue g, t, n;
    engine->SetWeights(CWtValue(weight, WTU_POUND), g, t, n);
    // CompleteTran takes the vehicle id by non-const reference, so it needs a named string.
    std::string v = vehicle;
    return engine->CompleteTran(v, g, t, n, true, true, false, nullptr);
  }
  // A one-pass completion of `vehicle` at `gross` lb against its stored tare.
  CTranResult OnePass(const char* vehicle, double gross, std::uint8_t chargeFlag = 0, std::uint8_t type = 0) {
    NewTran(vehicle, chargeFlag, type);
    engine->ReadRelated(true);
    CWtValue g, t, n;
    engine->SetStoredTare(CWtValue(gross, WTU_POUND), g, t, n);
    std::string v = vehicle;
    return engine->CompleteTran(v, g, t, n, false, true, false, nullptr);
  }

  // Members are destroyed in reverse order, so keep engine, mem and log below the database and
  // hosts they use.
  std::string dir, path;
  dao::Database db;
  ScriptedHost host;
  RecordingTranHost tranHost;
  std::unique_ptr<CSysLog> log;
  std::unique_ptr<CTblData> mem;
  std::unique_ptr<CTranUtl> engine;
};

}  // namespace trantest
