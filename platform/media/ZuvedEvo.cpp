// ZUVedEvo stand-in: no camera here.
#include "platform/media/MediaExports.h"

extern "C" __attribute__((visibility("default"))) int Capture(const char*, int, const char*, const char*, int, int,
                                                              int) {
  return 0;
}

// No capture device: an empty list.
extern "C" __attribute__((visibility("default"))) int List(char16_t* buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = u'\0';
  return 0;
}
