/*
 * Loads the properties and help libraries at run time and forwards calls to exports looked up by
 * name. A BasicConfigDll loads its library when constructed, hands it the station's message
 * function and then serves the dialog and the reading and writing of the record. The help library
 * is loaded into the shared help object on the first CallHelp, and that object exists only after
 * InitHelpFile. Both kinds of load go through LoadSystemLibrary, so a change of folder affects
 * only later loads.
 */
#include "common/station/ConfigDll.h"

#include <array>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/config/ConfigExports.h"
#include "common/station/ConfigBinding.h"
#include "platform/sys/CodePage.h"
#include "platform/win/Window.h"

namespace {

template <class Ch>
constexpr const char* kConfigLibrary = sizeof(Ch) == 1 ? "HXConfig.dll" : "HXConfigu.dll";
constexpr char kHelpLibrary[] = "HXHelp.dll";
constexpr char kProductName[] = "Halvik";
constexpr char kHelpFileName[] = "HALVIK.CHM";

template <class Ch>
using CfgDlgExport = int(BasicConfigRecord<Ch>* record, void* owner);

// The record's text in its character width.
std::string RecordText(std::string_view utf8, char) { return platform::sys::utf8ToCp1252(utf8); }
// The unnamed last parameter only selects the overload; SaveWindowState passes Ch{} for it.
std::u16string RecordText(std::string_view utf8, char16_t) { return platform::sys::utf8ToUtf16(utf8); }

void* MainWindowParam() {
  const platform::win::Window* main = StationMainWindow();
  return main ? reinterpret_cast<void*>(static_cast<std::intptr_t>(main->handle().toParam())) : nullptr;
}

std::string& LibraryFolder() {
  static std::string folder;
  return folder;
}

// The properties library's messages, shown by the station's message host.
int ShowConfigMessage(void*, const char* text, const char* caption, unsigned style) {
  // The library may pass null for either text, and an empty string then takes its place.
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

template <class Ch>
BasicConfigDll<Ch>::BasicConfigDll() : m_lib(LoadSystemLibrary(kConfigLibrary<Ch>)) {
  if (!m_lib.loaded()) {
    StationMessage(platform::sys::formatText("Error loading properties DLL [%s]\r\n", kConfigLibrary<Ch>), kProductName,
                   msgbox::Ok | msgbox::IconExclamation);
    // The object can still be called after this: its methods find no export and return 0.
    return;
  }
  if (auto* setHandler = m_lib.template function<typename ConfigExports<Ch>::SetMessageHandler>("SetMessageHandler"))
    setHandler(ShowConfigMessage);
}

template <class Ch>
BasicConfigDll<Ch>::~BasicConfigDll() = default;

template <class Ch>
int BasicConfigDll<Ch>::RunDialog(Record& record) {
  auto* dialog = m_lib.template function<CfgDlgExport<Ch>>("CfgDlg");
  // Whatever nonzero value the library returns becomes 1, and a missing export gives the same 0 as
  // a dialog that was not confirmed.
  return dialog && dialog(&record, MainWindowParam()) ? 1 : 0;
}

template <class Ch>
int BasicConfigDll<Ch>::Read(Record& record) {
  auto* read = m_lib.template function<typename ConfigExports<Ch>::Read>("Read");
  if (!read || !read(&record, nullptr)) return 0;
  for (int i = 0; i < 5; ++i) StationConfig().windowPlacement[i] = record.windowPlacement[i];
  return 1;
}

template <class Ch>
int BasicConfigDll<Ch>::Write(const Record& record) {
  auto* write = m_lib.template function<typename ConfigExports<Ch>::Write>("Write");
  return write && write(&record, nullptr) ? 1 : 0;
}

// Starts from the record on file, so the fields not set here go back as they were read.
template <class Ch>
int BasicConfigDll<Ch>::SaveWindowState(std::string_view text, bool savePlacement) {
  Record record{};
  // Read also takes the record's placement as the process-wide one: keep
  // the main window's.
  const auto placement = StationConfig().windowPlacement;
  const int read = Read(record);
  StationConfig().windowPlacement = placement;
  if (!read) return 0;
  // Without savePlacement, the placement just read from the file is written back unchanged.
  if (savePlacement) {
    // The main window's placement as it is now (its normal rectangle and how
    // it is shown), else the one the record gave at start.
    std::array<std::int32_t, 5> now = placement;
    if (const platform::win::Window* main = StationMainWindow()) {
      const platform::win::Window::Placement p = main->placement();
      // Width and height are stored, not the right and bottom edges: a rectangle from (100, 50) to
      // (900, 650) is kept as 100, 50, 800, 600, followed by the show value.
      now = {p.normal.left, p.normal.top, p.normal.width(), p.normal.height(), p.show};
    }
    for (int i = 0; i < 5; ++i) record.windowPlacement[i] = now[i];
  }
  record.savedText.set(RecordText(text, Ch{}));
  record.languageNumber = static_cast<std::uint8_t>(StationConfig().nLanguage);
  return Write(record);
}

// The member bodies are in this source file, so other files can link only against the widths
// instantiated here.
template class BasicConfigDll<char>;
template class BasicConfigDll<char16_t>;

CHelpDll* HelpObject() { return HelpSlot().get(); }

// The path is built once from the stored program folder, so GetProgramFolder must have run before.
// A second call replaces the object and invalidates pointers to the first.
void InitHelpFile() { HelpSlot() = std::make_unique<CHelpDll>(StationConfig().strProgramFolder + kHelpFileName); }

// A pointer obtained earlier from HelpObject() must not be used after this.
void FreeHelpFile() { HelpSlot().reset(); }

void CallHelp(CHelpDll* pHelp, long topic, int command, void* window, const char* helpFile) {
  if (!pHelp) return;
  // Tested on each request, so a loaded library is reused and a failed load is tried again the
  // next time.
  if (!pHelp->Module().loaded()) {
    pHelp->Module() = LoadSystemLibrary(kHelpLibrary);
    if (!pHelp->Module().loaded()) {
      StationMessage(platform::sys::formatText("Error loading DLL %s", kHelpLibrary), kProductName,
                     msgbox::Ok | msgbox::IconExclamation);
      return;
    }
  }
  // Only null selects the object's own file; an empty string would be passed on as it is.
  if (auto* help = pHelp->Module().function<HelpExport>("Help"))
    help(topic, command, helpFile ? helpFile : pHelp->GetHelpFile().c_str(), window);
}
