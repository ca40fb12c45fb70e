// An about library with the About export only (no support-file check): it
// writes the texts it is given to the file named by STATIONWND_ABOUT_OUT.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int About(const char* product, const char* version,
                                                             const char* site, const char* options, void*) {
  if (const char* out = std::getenv("STATIONWND_ABOUT_OUT"))
    if (std::FILE* f = std::fopen(out, "wb")) {
      std::fprintf(f, "%s\n--\n%s\n--\n%s\n--\n%s", product, version, site, options);
      std::fclose(f);
    }
  return 0;
}
