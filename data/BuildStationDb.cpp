// Builds the default station database from the data folder:
//   halvik_build_db DATA_FOLDER DEST_FILE
// The password is the build's default database password setting; a file
// named by $HALVIK_DB_PASSWORD_FILE (its first line) gives another.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/StationData.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER DEST_FILE\n", argv[0]);
    return 2;
  }
  std::string password = stationdata::defaultDatabasePassword();
  if (const char* file = std::getenv("HALVIK_DB_PASSWORD_FILE")) {
    std::ifstream in(file);
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "%s: cannot read the password file\n", argv[0]);
      return 2;
    }
  }
  try {
    std::filesystem::remove(argv[2]);
    stationdata::buildDatabase(argv[1], argv[2], password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
