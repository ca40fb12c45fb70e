#include "common/station/ConfigDll.h"

#include <array>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/config/ConfigExports.h"
#include "common/station/ConfigBinding.h"
#include "platform/sys/CodePage.h"
#include "platform/win/Window.h"

namespace {

constexpr char kConfigLibrary[] = "HXConfig.dll";
constexpr char kHelpLibrary[] = "HXHelp.dll";
constexpr char kProductName[] = "Halvik";
constexpr char kHelpFileName[] = "HALVIK.CHM";

using Exports = ConfigExports<char>;
using CfgDlgExport = int(ConfigRecord* record, void* owner);

std::string& LibraryFolder() {
  static std::string folder;
  return folder;
}

// The properties library's messages, shown by the station's message host.
int ShowConfigMessage(void*, const char* text, const char* caption, unsigned style) {
  return StationMessage(text ? text : "", caption ? caption : "", style);
}

std::unique_ptr<CHelpDll>& HelpSlot() {
  static std::unique_ptr<CHelpDll> help;
  return help;
}

}  // namespace

platform::module::Library LoadSystemLibrary(std::string_view name) {
  const std::string& folder = LibraryFolder();
  return folder.empty() ? platform::module::Library(name) : platform::module::Library(name, folder);
}

void SetSystemLibraryFolder(std::string folder) { LibraryFolder() = std::move(folder); }

CConfigDll::CConfigDll() : m_lib(LoadSystemLibrary(kConfigLibrary)) {
  if (!m_lib.loaded()) {
    StationMessage(platform::sys::formatText("Error loading properties DLL [%s]\r\n", kConfigLibrary), kProductName,
                   msgbox::Ok | msgbox::IconExclamation);
    return;
  }
  if (auto* setHandler = m_lib.function<Exports::SetMessageHandler>("SetMessageHandler")) setHandler(ShowConfigMessage);
}

CConfigDll::~CConfigDll() = default;

int CConfigDll::RunDialog(ConfigRecord& record) {
  auto* dialog = m_lib.function<CfgDlgExport>("CfgDlg");
  return dialog && dialog(&record, nullptr) ? 1 : 0;
}

int CConfigDll::Read(ConfigRecord& record) {
  auto* read = m_lib.function<Exports::Read>("Read");
  if (!read || !read(&record, nullptr)) return 0;
  for (int i = 0; i < 5; ++i) StationConfig().windowPlacement[i] = record.windowPlacement[i];
  return 1;
}

int CConfigDll::Write(const ConfigRecord& record) {
  auto* write = m_lib.function<Exports::Write>("Write");
  return write && write(&record, nullptr) ? 1 : 0;
}

int CConfigDll::SaveWindowState(std::string_view text, bool savePlacement) {
  ConfigRecord record{};
  // Read also takes the record's placement as the process-wide one: keep
  // the main window's.
  const auto placement = StationConfig().windowPlacement;
  const int read = Read(record);
  StationConfig().windowPlacement = placement;
  if (!read) return 0;
  if (savePlacement) {
    // The main window's placement as it is now (its normal rectangle and how
    // it is shown), else the one the record gave at start.
    std::array<std::int32_t, 5> now = placement;
    if (const platform::win::Window* main = StationMainWindow()) {
      const platform::win::Window::Placement p = main->placement();
      now = {p.normal.left, p.normal.top, p.normal.width(), p.normal.height(), p.show};
    }
    for (int i = 0; i < 5; ++i) record.windowPlacement[i] = now[i];
  }
  record.savedText.set(platform::sys::utf8ToCp1252(text));
  record.languageNumber = static_cast<std::uint8_t>(StationConfig().nLanguage);
  return Write(record);
}

CHelpDll* HelpObject() { return HelpSlot().get(); }

void InitHelpFile() { HelpSlot() = std::make_unique<CHelpDll>(StationConfig().strProgramFolder + kHelpFileName); }

void FreeHelpFile() { HelpSlot().reset(); }

void CallHelp(CHelpDll* pHelp, long topic, int command, void* window, const char* helpFile) {
  if (!pHelp) return;
  if (!pHelp->Module().loaded()) {
    pHelp->Module() = LoadSystemLibrary(kHelpLibrary);
    if (!pHelp->Module().loaded()) {
      StationMessage(platform::sys::formatText("Error loading DLL %s", kHelpLibrary), kProductName,
                     msgbox::Ok | msgbox::IconExclamation);
      return;
    }
  }
  if (auto* help = pHelp->Module().function<HelpExport>("Help"))
    help(topic, command, helpFile ? helpFile : pHelp->GetHelpFile().c_str(), window);
}
