// A library reporting the version it was built with (VERSION_MAJOR and
// VERSION_MINOR), or no version export at all (NO_VERSION).
#include <cstdint>

#ifndef NO_VERSION
extern "C" __attribute__((visibility("default"))) int DllGetVersion(std::uint32_t* record) {
  if (!record || record[0] != 20) return -1;
  record[1] = VERSION_MAJOR;
  record[2] = VERSION_MINOR;
  record[3] = 1;
  record[4] = 1;
  return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
#endif
