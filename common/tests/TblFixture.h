/*
 * Gives each test its own database file in a fresh temporary directory and points the station
 * globals at it. Message boxes land in a list instead of on a screen, and system log entries
 * become real SYSLOG rows that a test can read back. SetUp builds the tables first and the log
 * writer after them, since the writer opens its record on SYSLOG; TearDown undoes this in reverse.
 * Code under test reaches the database, host and log only through StationGlobals(), so tests in
 * one process cannot run side by side.
 */
#pragma once
// A temporary station database with the tables the record tests use, and
// recording station services (message host, system log writer).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Station.h"
#include "common/TblData.h"
#include "common/tests/TableBuilder.h"
#include "platform/dao/Database.h"

namespace tbltest {

// Message boxes shown: the text (or the language id and its arguments).
class RecordingHost : public IMessageHost {
 public:
  struct Shown {
    int id;  // 0 for a plain text
    std::string text;
    unsigned style;
  };
  // The answer is IdOk whatever buttons the style asks for, so the code under test goes on as if
  // OK had been pressed.
  int ShowMessage(std::string_view text, std::string_view, unsigned style) override {
    shown.push_back({0, std::string(text), style});
    return msgbox::IdOk;
  }
  // Fills the built-in text, not the one from LangString, so the recorded wording does not depend
  // on installed language texts.
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    shown.push_back({id, platform::sys::formatText(BuiltInLangText(id), args), style});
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
  // The flag is cleared before the throw, so exactly one row fails and the next call writes
  // normally. Write itself ignores the flag.
  void WriteTran(int event, bool ntep, std::string_view text) override {
    if (failNextTran) {
      failNextTran = false;
      throw platform::dao::DaoError(platform::dao::err::DiskError, "Disk or network error.");
    }
    Write(event, ntep, text);
  }
  void CloseSets() override { ++closed; }

  bool failNextTran = false;
  // Counted separately, so a test can check that each OpenSets was matched by a CloseSets.
  int opened = 0, closed = 0;

 private:
  // Sets the fields of definition table 75. The ID column is not among them, because the database
  // numbers it.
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

// Material-like table 1 (F01, MAT), transaction tables 30-33 and INP (F30,
// no F40), operators (F55, OPER) and the system log (F75, SYSLOG).
class TblTest : public ::testing::Test {
 protected:
  static std::vector<FieldSpec> MatFields() {
    return {{"ID", FLD_STRING, 0, 10, "Material ID"},
            {"DESC", FLD_STRING, 0, 30, "Description"},
            {"PRICE", FLD_DOUBLE, fldflag::Money},
            {"QTY", FLD_LONGINT},
            {"CLASS", FLD_BYTE},
            {"TAXED", FLD_BOOL},
            {"SEEN", FLD_TIME},
            {"CREATED", FLD_TIME},
            {"LASTMOD", FLD_TIME},
            {"LDACCUM", FLD_DOUBLE, fldflag::Accum},
            {"CHGACCUM", FLD_DOUBLE, fldflag::Accum},
            {"UNTACCUM", FLD_DOUBLE, fldflag::Accum2},
            {"TARE", FLD_DOUBLE, fldflag::Ntep},
            {"_SEL", FLD_BOOL}};
  }
  static std::vector<FieldSpec> TranFields() {
    return {{"TRANNUM", FLD_DOUBLE}, {"VEHID", FLD_STRING, 0, 10}, {"GROSS", FLD_DOUBLE, fldflag::Ntep}};
  }

  void SetUp() override {
    char tmpl[] = "/tmp/tbltest-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why tmpl is a writable array and not a
    // pointer to a literal.
    dir = mkdtemp(tmpl);
    setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
    path = dir + "/QETDATA.MDB";
    db.create(path, "pw");
    MakeDefTable(db, 1, MatFields());
    MakeDataTable(db, "MAT", MatFields(), {PrimaryKey("ID")});
    // One definition, F30, describes all four transaction tables and INP.
    MakeDefTable(db, 30, TranFields());
    for (const char* t : {"TRAN1", "TRAN2", "TRAN3", "TRAN4", "INP"}) MakeDataTable(db, t, TranFields());
    std::vector<FieldSpec> oper = {{"ID", FLD_STRING, 0, 16}, {"NAME", FLD_STRING, 0, 30}, {"PASSW", FLD_STRING, 0, 16}};
    MakeDefTable(db, 55, oper);
    MakeDataTable(db, "OPER", oper, {PrimaryKey("ID")});
    std::vector<FieldSpec> syslog = {{"DESC", FLD_STRING}, {"WKSTN", FLD_BYTE}, {"EVENT", FLD_LONGINT},
                                     {"NTEP", FLD_BOOL},   {"CHKCODE", FLD_STRING}, {"TIME", FLD_TIME}};
    MakeDefTable(db, 75, syslog);
    // ID is an extra column outside the field list: it auto-increments, so rows get distinct
    // primary keys without the writer's help.
    MakeDataTable(db, "SYSLOG", syslog, {PrimaryKey("ID")},
                  {{"ID", platform::dao::FieldType::Long, 0, platform::dao::fieldAttr::AutoIncrement}});

    StationGlobals() = {};
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    // Must follow the creation of F75 and SYSLOG, because the constructor runs Init(75) on that
    // table.
    log = std::make_unique<TableSysLog>(db);
    StationGlobals().pSysLog = log.get();
  }

  void TearDown() override {
    // The globals go first so nothing still points at the log or database; then the log, whose
    // record uses db; then db, before its file is removed.
    StationGlobals() = {};
    log.reset();
    db.close();
    std::filesystem::remove_all(dir);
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
  // Declared after db, so it is also destroyed before the database its record points to.
  std::unique_ptr<TableSysLog> log;
};

}  // namespace tbltest
