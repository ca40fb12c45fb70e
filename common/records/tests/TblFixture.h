#pragma once
// A temporary station database with the tables the record tests use, and
// recording station services (message host, system log writer).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"

namespace tbltest {

// Message boxes shown: the text (or the language id and its arguments).
class RecordingHost : public IMessageHost {
 public:
  struct Shown {
    int id;  // 0 for a plain text
    std::string text;
    unsigned style;
    platform::win::Window* owner = nullptr;  // given with a help line
    int helpLineId = -1;
  };
  int ShowMessage(std::string_view text, std::string_view, unsigned style) override {
    shown.push_back({0, std::string(text), style});
    return msgbox::IdOk;
  }
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    shown.push_back({id, platform::sys::formatText(BuiltInLangText(id), args), style});
    return msgbox::IdOk;
  }
  int ShowLangMessageOver(platform::win::Window* owner, int id, int helpLineId, unsigned style,
                          const std::vector<platform::sys::FormatArg>& args) override {
    ShowLangMessage(id, style, args);
    shown.back().owner = owner;
    shown.back().helpLineId = helpLineId;
    return msgbox::IdOk;
  }
  std::vector<Shown> shown;
};

// A system log writer over the SYSLOG table (rows through CTblData), that
// can be told to fail its next in-transaction row.
class TableSysLog : public ISysLogWriter {
 public:
  explicit TableSysLog(platform::dao::Database& db) : m_rec(&db, "SYSLOG") { m_rec.Init(75); }
  void Write(int event, bool ntep, std::string_view text) override {
    Fill(event, ntep, text);
    std::string none;
    m_rec.AddNew(nullptr, none, false);
  }
  bool OpenSets() override {
    ++opened;
    return true;
  }
  void WriteTran(int event, bool ntep, std::string_view text) override {
    if (failNextTran) {
      failNextTran = false;
      throw platform::dao::DaoError(platform::dao::err::DiskError, "Disk or network error.");
    }
    Write(event, ntep, text);
  }
  void CloseSets() override { ++closed; }

  bool failNextTran = false;
  int opened = 0, closed = 0;

 private:
  void Fill(int event, bool ntep, std::string_view text) {
    m_rec.SetStrNew("DESC", text);
    m_rec.SetByteNew("WKSTN", StationGlobals().byWorkstation);
    m_rec.SetLongNew("EVENT", event);
    m_rec.SetBoolNew("NTEP", ntep);
    m_rec.SetStrNew("CHKCODE", "CHKCODE");
    m_rec.SetTimeNew("TIME", CDateTime::GetCurrentTime());
  }
  CTblData m_rec;
};

struct LogRow {
  std::int32_t event;
  bool ntep;
  std::string desc;
};

// A copy of the default station database built from data/, with a local
// field "_SEL" added to the definitions of the materials (table 1).
class TblTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = stationtest::OpenTempStationDb(dir, db, "tbltest");
    auto defs = db.openRecordset("F01");
    defs->addNew();
    defs->setValue("KY", 100);
    defs->setValue("ID", "_SEL");
    defs->setValue("TYP", FLD_BOOL);
    defs->setValue("FLG", 0);
    defs->setValue("LN", 1);
    defs->update();

    StationGlobals() = {};
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    log = std::make_unique<TableSysLog>(db);
    StationGlobals().pSysLog = log.get();
  }

  void TearDown() override {
    StationGlobals() = {};
    log.reset();
    stationtest::CloseTempStationDb(dir, db);
  }

  std::vector<LogRow> LogRows() {
    std::vector<LogRow> rows;
    auto rs = db.openRecordset("SYSLOG", platform::dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext())
      rows.push_back({static_cast<std::int32_t>(rs->value("EVENT").asInt()), rs->value("NTEP").asBool(),
                      rs->value("DESC").asText()});
    return rows;
  }

  std::int64_t RowCount(const char* table, const char* filter = "") {
    platform::dao::RecordsetOptions o;
    o.filter = filter;
    return db.openRecordset(table, platform::dao::RecordsetType::Snapshot, o)->recordCount();
  }

  std::string dir, path;
  platform::dao::Database db;
  RecordingHost host;
  std::unique_ptr<TableSysLog> log;
};

}  // namespace tbltest
