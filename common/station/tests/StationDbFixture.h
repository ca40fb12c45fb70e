#pragma once
// A station database built from data/ in a temporary folder, the station
// globals pointing at it, and a message host that records what it shows and
// answers questions as told. Every process-wide value the tests touch is
// reset around each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/records/FldItem.h"
#include "common/core/Station.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "common/records/tests/TempStationDb.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"

namespace stationtest {

class AnsweringHost : public IMessageHost {
 public:
  struct Shown {
    int id;  // 0 for a plain text
    std::string text, caption;
    unsigned style;
  };
  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override {
    shown.push_back({0, std::string(text), std::string(caption), style});
    return (style & 0x0F) == msgbox::YesNo ? answer : msgbox::IdOk;
  }
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>&) override {
    shown.push_back({id, {}, {}, style});
    return msgbox::IdOk;
  }
  int answer = msgbox::IdNo;
  std::vector<Shown> shown;
};

// Sets (or with nullptr unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    Put(value);
  }
  ~ScopedEnv() { Put(m_old ? m_old->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const char* value) { value ? ::setenv(m_name.c_str(), value, 1) : ::unsetenv(m_name.c_str()); }
  std::string m_name;
  std::optional<std::string> m_old;
};

// Puts every process-wide value of the library back to its start.
inline void ResetProcessValues() {
  StationGlobals() = {};
  SysSettings() = CSysSettings();
  SysSettings().localeFormats = [] { return CLocaleFormats{}; };
  StationConfig() = CStationConfig();
  DateFormats() = CDateFormats();
  UnitSettings().Reset();
  SetSystemLibraryFolder({});
  FreeHelpFile();
}

// A fresh temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/halvik-sets-XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

class StationDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessValues();
    path = OpenTempStationDb(dirPath, db, "halvik-sets");
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
  }
  void TearDown() override {
    ResetProcessValues();
    CloseTempStationDb(dirPath, db);
  }

  std::int64_t RowCount(const char* table, const char* filter = "") {
    platform::dao::RecordsetOptions o;
    o.filter = filter;
    return db.openRecordset(table, platform::dao::RecordsetType::Snapshot, o)->recordCount();
  }

  // Sets one column of the settings row KEY = '1' in the database.
  void SetSetting(const char* column, const platform::dao::Value& value) {
    platform::dao::RecordsetOptions o;
    o.filter = std::string(kSettingsFilter);
    auto rs = db.openRecordset("CFG", platform::dao::RecordsetType::Dynaset, o);
    ASSERT_FALSE(rs->isEOF());
    rs->edit();
    rs->setValue(column, value);
    rs->update();
  }

  std::string dirPath, path;
  platform::dao::Database db;
  AnsweringHost host;
};

}  // namespace stationtest
