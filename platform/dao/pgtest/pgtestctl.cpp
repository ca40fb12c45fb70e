// pgtestctl start|stop: makes and starts, or stops and removes, the
// PostgreSQL cluster the tests of one build share (see PgCluster.h). A
// machine without the server programs is not an error: start says so and
// the tests that need a server skip.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dao/pgtest/PgCluster.h"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: pgtestctl start|stop\n");
    return 2;
  }
  const std::string folder = HALVIK_PG_SHARED_DIR;
  std::string why;
  if (std::strcmp(argv[1], "start") == 0) {
    if (!pgtest::Cluster::startShared(folder, &why)) {
      std::printf("no PostgreSQL cluster for the tests: %s\n", why.c_str());
      std::fflush(stdout);
      return 0;
    }
    std::printf("PostgreSQL cluster for the tests in %s\n", folder.c_str());
    return 0;
  }
  if (!pgtest::Cluster::stopShared(folder, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  return 0;
}
