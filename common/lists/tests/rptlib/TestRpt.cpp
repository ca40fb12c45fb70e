// A report library for the tests of the lists: the exports of the report
// engine, each writing one line of what it was given to the file that
// $HALVIK_TESTRPT_LOG names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define TESTRPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("HALVIK_TESTRPT_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

TESTRPT_EXPORT int Init() { return Log("Init"), 1; }
TESTRPT_EXPORT int DeInit() { return Log("DeInit"), 1; }
TESTRPT_EXPORT int Setup(const char* dbFile, const char*, const char*, const char* rptPath, const char* wtLabel,
                         int wtUnit, int, double, int, int, int, int flags) {
  Log(std::string("Setup|") + dbFile + "|" + rptPath + "|" + wtLabel + "|" + std::to_string(wtUnit) + "|" +
      std::to_string(flags));
  return 1;
}
TESTRPT_EXPORT int Printer(const char* name, const char*, const char*) { return Log(std::string("Printer|") + name), 1; }
TESTRPT_EXPORT int Output(const char* rptFile, const char* title, const char*, const char*, const char*, const char*,
                          int preview, const char* selection, int, std::uintptr_t) {
  Log(std::string("Output|") + rptFile + "|" + title + "|" + std::to_string(preview) + "|" + selection);
  return 1;
}
