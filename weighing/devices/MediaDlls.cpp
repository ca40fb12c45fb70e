/*
 * Forwards calls to three external libraries, looking up each export at the moment of the call and
 * giving 0, false or an empty result when the lookup finds none. The DDE and sound classes load
 * their library on construction, while the camera class waits for Init or the first Capture.
 * LoadMedia does the loading for all three, from the folder held in MediaFolder. InitDDE must come
 * before the other DDE calls, because they pass on the instance it stores.
 */
#include "weighing/devices/MediaDlls.h"

#include "common/core/Station.h"
#include "platform/media/MediaExports.h"
#include "platform/sys/Format.h"

namespace module = platform::module;

namespace {
// A function-local static exists from its first use, so the setter and LoadMedia share one string
// whatever the order of start-up.
std::string& MediaFolder() {
  static std::string folder;
  return folder;
}

// The folder is read at each load, so a change affects only libraries loaded afterwards. A failed
// load still returns a Library object, and callers notice it when an export lookup comes back
// empty.
module::Library LoadMedia(const char* name, bool reportFailure) {
  module::Library lib = MediaFolder().empty() ? module::Library(name) : module::Library(name, MediaFolder());
  if (!lib.loaded() && reportFailure)
    StationMessage(platform::sys::formatText("Error loading report DLL [%s]\r\n", name), "Halvik",
                   msgbox::IconExclamation);
  return lib;
}
}  // namespace

void SetMediaLibraryFolder(std::string folder) { MediaFolder() = std::move(folder); }

CDdeDll::CDdeDll() : m_lib(LoadMedia("ZARAR.dll", true)) {}

int CDdeDll::InitDDE(int instance, std::uint32_t window, const char* server, const char* client) {
  // Stored before the lookup, so it is set even when the export is missing.
  m_nInstance = instance;
  auto fn = m_lib.function<int(int, std::uint32_t, const char*, const char*)>("InitDDE");
  return fn ? fn(instance, window, server, client) : 0;
}

int CDdeDll::DeInitDDE() {
  auto fn = m_lib.function<int(int)>("DeInitDDE");
  return fn ? fn(m_nInstance) : 0;
}

int CDdeDll::AddWtInfo(int device, const std::string& item) {
  auto fn = m_lib.function<int(int, int, const char*)>("AddWtInfo");
  return fn ? fn(m_nInstance, device, item.c_str()) : 0;
}

int CDdeDll::SetVal(int device, double weight, const std::uint8_t state[7]) {
  auto fn = m_lib.function<int(int, int, double, const std::uint8_t*)>("SetVal");
  return fn ? fn(m_nInstance, device, weight, state) : 0;
}

int CDdeDll::Connect(int device, const std::string& topic) {
  auto fn = m_lib.function<int(int, int, const char*)>("Connect");
  return fn ? fn(m_nInstance, device, topic.c_str()) : 0;
}

int CDdeDll::GetData(int device, std::uint8_t* buffer, int capacity) {
  auto fn = m_lib.function<int(int, int, std::uint8_t*, int)>("GetData");
  if (!fn) return 0;
  int n = fn(m_nInstance, device, buffer, capacity);
  // With a capacity of 64, a result of 80 becomes 64 and -1 becomes 0, so callers can use the
  // result as a length.
  return n < 0 ? 0 : n > capacity ? capacity : n;  // never trust a count beyond the buffer
}

int CDdeDll::PokeData(int device, const std::uint8_t* bytes, int count) {
  auto fn = m_lib.function<int(int, int, const std::uint8_t*, int)>("PokeData");
  return fn ? fn(m_nInstance, device, bytes, count) : 0;
}

CSndDll::CSndDll() : m_lib(LoadMedia("REDev.dll", true)) {
  if (auto fn = m_lib.function<int()>("Init")) fn();
}

bool CSndDll::Play(int slot, const std::string& wavFile, int count) {
  auto fn = m_lib.function<int(int, const char*, int)>("Play");
  return fn ? fn(slot, wavFile.c_str(), count) != 0 : false;
}

int CSndDll::SayNum(int slot, char voice, double value) {
  auto fn = m_lib.function<int(int, char, double)>("SayNum");
  return fn ? fn(slot, voice, value) : 0;
}

CSndDll& SndDll() {
  static CSndDll dll;
  return dll;
}

// The flag records the attempt, not its success: a library that failed to load is not tried, or
// reported, again by later calls.
void CVideoCapture::LoadOnce(bool reportFailure) {
  if (m_bLoaded) return;
  m_lib = LoadMedia("ZUVedEvo.dll", reportFailure);
  m_bLoaded = true;
}

int CVideoCapture::Init(platform::win::Handle mainWindow, int deviceMask, int instance) {
  LoadOnce(true);
  auto fn = m_lib.function<int(std::uint32_t, int, int)>("Init");
  return fn ? fn(mainWindow.value, deviceMask, instance) : 0;
}

int CVideoCapture::SetPath(const std::string& folder, int table, const std::string& name, const std::string& caption,
                           platform::win::Handle window) {
  // Does not load the library itself, so before Init or a first Capture it returns 0.
  auto fn = m_lib.function<int(const char*, int, const char*, const char*, std::uint32_t)>("SetPath");
  return fn ? fn(folder.c_str(), table, name.c_str(), caption.c_str(), window.value) : 0;
}

void CVideoCapture::Capture(const std::string& folder, int number, const std::string& key, const std::string& label,
                            int number2, int camera, int kind) {
  LoadOnce(false);  // without Init: loaded once, at the first picture
  if (auto fn = m_lib.function<int(const char*, int, const char*, const char*, int, int, int)>("Capture"))
    fn(folder.c_str(), number, key.c_str(), label.c_str(), number2, camera, kind);
}

std::u16string CVideoCapture::List() {
  // Zeroed first, so an export that writes nothing yields an empty string; the forced last
  // terminator bounds the copy when all 2048 units were filled.
  char16_t buffer[2048] = {};
  auto fn = m_lib.function<int(char16_t*, int)>("List");
  if (!fn) return {};
  fn(buffer, 2048);
  buffer[2047] = u'\0';
  return buffer;
}

int CVideoCapture::DeInit() {
  auto fn = m_lib.function<int()>("DeInit");
  // The export lives inside the library, so it has to run before the unload, with its result
  // saved.
  const int r = fn ? fn() : 0;
  m_lib.unload();
  return r;
}
