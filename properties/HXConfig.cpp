// HXConfig: the workstation's configuration record file and its exports.
// Built twice: HXConfig with the 8-bit record, HXConfigu (HXCONFIG_WIDE) with
// the wide one. See ConfigExports.h for the exports and the file's folder.
#include "common/config/ConfigExports.h"
#include "common/config/ConfigFolder.h"
#include "common/config/ConfigRecord.h"
#include "properties/Dialogs.h"
#include "properties/Native.h"
#include "properties/Themes.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/DefaultPassword.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win/Window.h"

#define HXCONFIG_EXPORT extern "C" __attribute__((visibility("default")))

using hxconfig::Ch;
using hxconfig::Record;

namespace hxconfig {
namespace {

constexpr std::size_t kFileSize = kConfigFileSize<Ch>;

constexpr std::uint32_t kDefaultColours[kColourItems] = {
    0xC0C0C0, 0x0000D0, 0xFF8000, 0xC0C0C0, 0xFF0080, 0x808000, 0xC0C0C0, 0x008080,
    0x4080FF, 0xC08080, 0x40FF00, 0x0000D0, 0xFFFFFF, 0x0000FF, 0x000000, 0xFFFFFF,
    0xFFFFFF, 0x00FF00, 0xFF0000, 0x0000FF, 0xFF00FF, 0x787878, 0xFFFFFF, 0xC0C0C0,
    0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};

std::atomic<ConfigMessageHandler> messageHandler{nullptr};

// Shows a message through the caller's handler; without one, nothing is
// shown and the answer is unanswered.
int show(void* owner, const std::string& text, unsigned style, int unanswered) {
  const ConfigMessageHandler handler = messageHandler.load();
  return handler ? handler(owner, text.c_str(), kCaption, style) : unanswered;
}

// The database password a new record gets: a setting, by default the value
// the build was configured with. It is never shown or logged.
std::string defaultPassword() { return platform::sys::defaultDatabasePassword(); }

void setDefaults(Record& r) {
  r.dbFile.set(native("QETDATA.MDB"));
  r.dbPath.set({});
  r.dbPassword.set(native(defaultPassword()));
  r.autoLoginOperator.set({});
  r.reportsPath.set({});
  r.connectString.set({});
  r.autoSelectNumberFields = 1;
  r.dbType = 1;
  for (int i = 0; i < kColourItems; ++i) r.colours[i] = kDefaultColours[i];
  r.workstation = 1;
  r.preferredScale = 1;
  r.reportVersion = 10;
  r.themeName.set(native("Halvik 2004"));
  r.mediaPlayer = 1;
  r.captureMask = 0;
}

}  // namespace

int writeRecord(const Record& record, void* owner) {
  Record out = record;
  out.forEachText([](auto& text) { text.terminate(); });
  std::string bytes(kConfigVersionTag, sizeof kConfigVersionTag);
  bytes.append(reinterpret_cast<const char*>(&out), sizeof out);

  const std::string path = ConfigPath(kRecordFile);
  if (ReplaceFileOwnerOnly(path, bytes)) return 1;
  show(owner, "Error opening configuration file [" + path + "] to write",
       kConfigMsgOk | kConfigMsgIconExclamation, kConfigAnswerOk);
  return 0;
}

namespace {
// The tag bytes as text for the version message (up to a NUL, as a C text).
std::string tagText(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), sizeof kConfigVersionTag));
  return platform::sys::cp1252ToUtf8(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

int readRecord(Record& record, void* owner) {
  const std::string path = ConfigPath(kRecordFile);
  std::string message;
  if (const auto bytes = ReadFileStart(path, kFileSize); !bytes) {
    message = "Error opening configuration file [" + path + "] to read";
  } else if (bytes->size() < kFileSize ||
             std::memcmp(bytes->data(), kConfigVersionTag, sizeof kConfigVersionTag) != 0) {
    // A short file is a bad file, whatever its tag says.
    message = "Configuration file is incorrect version [" + tagText(*bytes) + "]";
  } else {
    Record read;
    std::memcpy(&read, bytes->data() + sizeof kConfigVersionTag, sizeof read);
    read.forEachText([](auto& text) { text.terminate(); });
    record = read;
    return 1;
  }
  message += "\r\nWould you like to re-create the file using defaults";
  const int answer = show(owner, message, kConfigMsgYesNo | kConfigMsgIconQuestion, kConfigAnswerNo);
  setDefaults(record);
  if (answer == kConfigAnswerYes) writeRecord(record, owner);
  return 0;
}

}  // namespace hxconfig

HXCONFIG_EXPORT int Read(Record* record, void* owner) { return record ? hxconfig::readRecord(*record, owner) : 0; }

HXCONFIG_EXPORT int Write(const Record* record, void* owner) {
  return record ? hxconfig::writeRecord(*record, owner) : 0;
}

HXCONFIG_EXPORT int SetDefaults(Record* record) {
  if (!record) return 0;
  hxconfig::setDefaults(*record);
  return 1;
}

HXCONFIG_EXPORT void SetMessageHandler(ConfigMessageHandler handler) { hxconfig::messageHandler.store(handler); }

HXCONFIG_EXPORT int CfgDlg(Record* record, void* owner) { return record ? hxconfig::RunProperties(*record, owner, false) : 0; }

HXCONFIG_EXPORT int CfgDlgSimple(Record* record, void* owner) {
  return record ? hxconfig::RunProperties(*record, owner, true) : 0;
}

namespace {
platform::win::Window* ownerWindow(void* owner) {
  return platform::win::Window::fromHandle(platform::win::Handle::fromParam(reinterpret_cast<std::intptr_t>(owner)));
}
std::string themeName(const Ch* name) { return name ? hxconfig::utf8(name) : std::string(); }
}  // namespace

HXCONFIG_EXPORT int ReadTheme(std::uint32_t* colours, const Ch* name, void* owner) {
  return colours ? hxconfig::ReadTheme(colours, themeName(name), ownerWindow(owner)) : 0;
}

HXCONFIG_EXPORT int WriteTheme(const std::uint32_t* colours, const Ch* name, void* owner) {
  return colours ? hxconfig::WriteTheme(colours, themeName(name), ownerWindow(owner)) : 0;
}

// The folder the capture library is loaded from instead of the program's
// (tests; null or empty: the program's).
HXCONFIG_EXPORT void SetCaptureLibraryFolder(const char* folder) {
  hxconfig::SetCaptureLibraryFolder(folder ? folder : "");
}

// The exports' types are the ones callers look up.
static_assert(std::is_same_v<decltype(Read), ConfigExports<Ch>::Read>);
static_assert(std::is_same_v<decltype(Write), ConfigExports<Ch>::Write>);
static_assert(std::is_same_v<decltype(SetDefaults), ConfigExports<Ch>::SetDefaults>);
static_assert(std::is_same_v<decltype(SetMessageHandler), ConfigExports<Ch>::SetMessageHandler>);
