// A sound library for the tests: records every Play and SayNum call as a
// line ("Play 3 arrive.wav 2", "SayNum 3 F 1500.0") and answers SayNum with
// a length the test sets.
#include <cstdio>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_calls;
int g_sayResult = 2;
}  // namespace

EXPORT int Init() { return 0; }

EXPORT int Play(int slot, const char* wav, int count) {
  char line[512];
  std::snprintf(line, sizeof line, "Play %d %s %d\n", slot, wav ? wav : "", count);
  g_calls += line;
  return 1;
}

EXPORT int SayNum(int slot, char voice, double value) {
  char line[128];
  std::snprintf(line, sizeof line, "SayNum %d %c %.1f\n", slot, voice, value);
  g_calls += line;
  return g_sayResult;
}

EXPORT const char* RecordedCalls() { return g_calls.c_str(); }
EXPORT void ClearCalls() { g_calls.clear(); }
EXPORT void SetSayNumResult(int seconds) { g_sayResult = seconds; }
