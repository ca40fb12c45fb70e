// ZUVedEvo stand-in: no camera here.
#include "platform/media/MediaExports.h"

extern "C" __attribute__((visibility("default"))) int Capture(const char*, int, const char*, const char*, int, int,
                                                              int) {
  return 0;
}
