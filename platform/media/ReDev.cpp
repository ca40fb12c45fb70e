// REDev stand-in: Play hands a WAV file to aplay (alsa-utils) or paplay when
// one is installed, started with an argument vector and never waited for;
// numbers are not spoken.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/media/MediaExports.h"

extern char** environ;

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
bool IsFile(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char* Player() {
  static const char* const players[] = {"/usr/bin/aplay", "/usr/bin/paplay"};
  for (const char* p : players)
    if (::access(p, X_OK) == 0) return p;
  return nullptr;
}
}  // namespace

EXPORT int Init() { return 0; }

EXPORT int Play(int, const char* wavFile, int count) {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {  // players started earlier
  }
  const char* player = Player();
  if (!player || !IsFile(wavFile) || count <= 0) return 0;
  std::string quiet = "-q";
  std::string file = wavFile;
  char* argv[] = {const_cast<char*>(player), quiet.data(), file.data(), nullptr};
  if (std::string(player).ends_with("paplay")) {
    argv[1] = file.data();
    argv[2] = nullptr;
  }
  pid_t pid = 0;
  return ::posix_spawn(&pid, player, nullptr, nullptr, argv, environ) == 0 ? 1 : 0;
}

EXPORT int SayNum(int, char, double) { return 0; }
