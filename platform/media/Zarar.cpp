// ZARAR stand-in: no DDE server or client here; a DDE device delivers nothing.
#include "platform/media/MediaExports.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int InitDDE(int, std::uint32_t, const char*, const char*) { return 0; }
EXPORT int DeInitDDE(int) { return 0; }
EXPORT int AddWtInfo(int, int, const char*) { return 0; }
EXPORT int SetVal(int, int, double, const std::uint8_t*) { return 0; }
EXPORT int Connect(int, int, const char*) { return 0; }
EXPORT int GetData(int, int, std::uint8_t*, int) { return 0; }
EXPORT int PokeData(int, int, const std::uint8_t*, int) { return 0; }
