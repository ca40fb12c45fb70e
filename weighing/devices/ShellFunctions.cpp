#include "weighing/devices/ShellFunctions.h"

#include "platform/ipc/ShellOpen.h"
#include "platform/module/Library.h"

namespace {

// The record DllGetVersion fills: its size first, then the major and minor
// version, the build number and the platform.
struct DllVersionRecord {
  std::uint32_t size;
  std::uint32_t major, minor, build, platform;
};
static_assert(sizeof(DllVersionRecord) == 20);

std::uint32_t VersionOf(const platform::module::Library& lib) {
  auto getVersion = lib.function<int(void*)>("DllGetVersion");
  if (!getVersion) return 0;
  DllVersionRecord record{};
  record.size = sizeof record;
  if (getVersion(&record) < 0) return 0;
  return ((record.major & 0xFFFFu) << 16) | (record.minor & 0xFFFFu);
}

}  // namespace

std::uint32_t GetDllVersion(std::string_view libraryName) {
  platform::module::Library lib(libraryName);
  return VersionOf(lib);
}

std::uint32_t GetDllVersionIn(std::string_view libraryName, const std::string& folder) {
  platform::module::Library lib(libraryName, folder);
  return VersionOf(lib);
}

int OpenUrl(std::string_view address, int /*showCommand*/) { return platform::ipc::shellOpen(address); }
