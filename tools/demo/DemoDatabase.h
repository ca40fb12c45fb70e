#pragma once
// The demonstration tools work on a copy of the build's default station
// database in a temporary folder of their own, so that nothing they do
// reaches the build's file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "platform/dao/Database.h"
#include "platform/sys/Folders.h"

namespace demo {

// Copies <program folder>/../data/QETDATA.MDB into the temporary folder
// `folderName`, opens the copy and makes it the station's database. Returns
// the folder ("" with a message naming `tool` when there is no database).
inline std::string OpenDemoDatabase(platform::dao::Database& db, const std::string& folderName, const char* tool) {
  const std::filesystem::path source = std::filesystem::path(platform::sys::programFolder()) / "../data/QETDATA.MDB";
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / folderName;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path copy = dir / "QETDATA.MDB";
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "%s: no default database at %s (build the station_db target)\n", tool, source.c_str());
    return {};
  }
  platform::dao::OpenOptions options;
  options.password = DefaultDbPassword();
  db.open(copy.string(), options);
  StationGlobals().pDatabase = &db;
  return dir.string();
}

}  // namespace demo
