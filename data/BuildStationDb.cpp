// Builds the default station database from the data folder:
//   halvik_build_db DATA_FOLDER DEST_FILE
// The password is the default database password setting
// (platform/sys/DefaultPassword.h); it is never taken on the command line.

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/StationData.h"
#include "platform/sys/DefaultPassword.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER DEST_FILE\n", argv[0]);
    return 2;
  }
  const std::string password = platform::sys::defaultDatabasePassword();
  try {
    std::filesystem::remove(argv[2]);
    stationdata::buildDatabase(argv[1], argv[2], password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
