#pragma once
// A copy of the default station database (built from data/) in a fresh
// temporary folder, which also serves as the test's runtime folder.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "data/StationData.h"
#include "platform/dao/Database.h"

namespace stationtest {

inline constexpr const char* kTestDbPassword = "pw";

// Makes the folder (/tmp/<prefix>-XXXXXX), points HALVIK_RUNTIME_DIR at it,
// builds QETDATA.MDB there and opens it in `db`. Returns the database path.
inline std::string OpenTempStationDb(std::string& dir, platform::dao::Database& db, const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  dir = mkdtemp(tmpl.data());
  setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
  std::string path = dir + "/QETDATA.MDB";
  stationdata::buildDatabase(HALVIK_DATA_DIR, path, kTestDbPassword);
  platform::dao::OpenOptions options;
  options.password = kTestDbPassword;
  db.open(path, options);
  return path;
}

// Closes the database and removes the folder with its content.
inline void CloseTempStationDb(const std::string& dir, platform::dao::Database& db) {
  db.close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace stationtest
