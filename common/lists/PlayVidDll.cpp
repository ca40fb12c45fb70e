/*
 * Passes each player call to a library export that is looked up by name at the time of the call,
 * so no function pointer is kept past an unload. Init loads the library if needed, and DeInit
 * frees it; a later Init can load it again.
 */
#include "common/lists/PlayVidDll.h"

#include "common/core/Station.h"
#include "platform/media/MediaExports.h"
#include "platform/sys/Format.h"

namespace module = platform::module;
namespace win = platform::win;

namespace {
std::string& LibraryFolder() {
  // Created on first use, so the folder can be set at any point of program start.
  static std::string folder;
  return folder;
}
}  // namespace

void CPlayVidDll::SetLibraryFolder(std::string folder) { LibraryFolder() = std::move(folder); }

int CPlayVidDll::Init(win::Handle area) {
  // A repeated Init keeps the loaded library but calls its export again.
  if (!m_lib.loaded()) {
    const char* name = "ZADoreZuv.dll";
    m_lib = LibraryFolder().empty() ? module::Library(name) : module::Library(name, LibraryFolder());
    if (!m_lib.loaded()) {
      StationMessage(platform::sys::formatText("Error loading video DLL [%s]\r\n", name), "Halvik",
                     msgbox::IconExclamation);
      return 0;
    }
  }
  auto fn = m_lib.function<int(std::uint32_t)>("Init");
  return fn ? fn(area.value) : 0;
}

int CPlayVidDll::Prepare(const std::string& path, int& width, int& height, win::Handle noticeWindow) {
  // Zeroed first, so a missing export leaves 0 by 0, which the media view takes as no known size.
  width = height = 0;
  auto fn = m_lib.function<int(const char*, int*, int*, std::uint32_t)>("Prepare");
  return fn ? fn(path.c_str(), &width, &height, noticeWindow.value) : 0;
}

int CPlayVidDll::Play(win::Handle area, const win::Rect& r) {
  auto fn = m_lib.function<int(std::uint32_t, int, int, int, int)>("Play");
  return fn ? fn(area.value, r.left, r.top, r.right, r.bottom) : 0;
}

int CPlayVidDll::Move(const win::Rect& r) {
  auto fn = m_lib.function<int(int, int, int, int)>("Move");
  return fn ? fn(r.left, r.top, r.right, r.bottom) : 0;
}

int CPlayVidDll::Call(const char* name) {
  auto fn = m_lib.function<int()>(name);
  return fn ? fn() : 0;
}

int CPlayVidDll::DeInit() {
  // The result is fetched before the unload, because the export's code is gone afterwards.
  const int r = Call("DeInit");
  m_lib.unload();
  return r;
}
