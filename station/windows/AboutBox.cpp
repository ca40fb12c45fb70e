/*
 * Builds the about box's texts from compiled-in constants and the system settings record, and
 * shows them through a support library that is loaded for the one call. OnAbout wraps ShowAbout
 * with the help text and the focus; ShowAbout takes its texts from AboutTexts and falls back to a
 * message box when the library or its export cannot be had.
 */
#include "station/windows/AboutBox.h"

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/module/Library.h"
#include "platform/sys/Format.h"
#include "platform/win/Window.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr const char* kVersion = "1.07";
constexpr int kBuild = 128;
constexpr int kAboutHelpText = 183;
// The product's type-approval certificates, one a line.
constexpr const char* kCertificates =
    "Type approval certificate TA-24-017, 03/12/2024\r\nMeasuring instrument certificate MI-5872, 06/05/2023";
constexpr const char* kMaker = "Dovrenna Scale Mfg\r\n12 Weighbridge Road\r\nHalvik\r\n\r\n";

// A column the settings record lacks gives an empty text, so the site lines keep their shape: with
// only FCL "A" and CITY "B" they read "A - B, " and "Station:   SO: ".
std::string Setting(const CTblData& cfg, std::string_view key) {
  return cfg.FindField(key) ? cfg.GetStr(key) : std::string();
}

}  // namespace

int CallCheckVersions(int engineFlag) {
  platform::module::Library about = LoadSystemLibrary(kAboutLibrary);
  auto* check = about.function<int(int, void*)>("CheckVersions");
  if (!check) return 1;
  return check(engineFlag, nullptr);
}

CAboutTexts AboutTexts(const std::string& product) {
  CAboutTexts t;
  t.product = product + "\r\nMBCS|" + kCertificates;
  // The date and time are those of this source's own compilation; rebuilding other sources does
  // not change them.
  t.version = formatText("%sVersion: %s\r\nBuild: %d  %s  %s", "", kVersion, kBuild, __DATE__, __TIME__);
  if (const CTblData* cfg = SysSettings().pRecord.get())
    t.site = formatText("%s - %s, %s\r\nStation: %s  SO: %s", Setting(*cfg, "FCL"), Setting(*cfg, "CITY"),
                        Setting(*cfg, "STATE"), Setting(*cfg, "STN"), Setting(*cfg, "SO"));
  return t;
}

void ShowAbout(std::string& product, win::Window* main) {
  // Kept for the message box's caption, because `product` is overwritten below with the longer
  // text.
  const std::string name = product;
  const CAboutTexts t = AboutTexts(product);
  product = t.product;
  {
    platform::module::Library about = LoadSystemLibrary(kAboutLibrary);
    using AboutFn = int(const char*, const char*, const char*, const char*, void*);
    if (auto* show = about.function<AboutFn>("About")) {
      void* owner = main ? reinterpret_cast<void*>(static_cast<std::intptr_t>(main->handle().toParam())) : nullptr;
      show(t.product.c_str(), t.version.c_str(), t.site.c_str(), t.options.c_str(), owner);
      return;
    }
  }
  StationMessage(std::string(kMaker) + formatText("About DLL file [%s] is missing or incorrect", kAboutLibrary) +
                     "\r\n\n" + t.product + "\r\n\n" + t.version + "\r\n\n" + t.site + "\r\n\n" + t.options,
                 name, msgbox::Ok | msgbox::IconExclamation);
}

void OnAbout(win::Window* main, CMsgStatusBar* bar) {
  // The handle is kept, not the pointer: the window may be gone when the box closes, and the
  // lookup below then skips the focus.
  const win::Handle focus = win::Window::focus() ? win::Window::focus()->handle() : win::Handle{};
  if (bar) bar->SetTextId(kAboutHelpText, -1);
  std::string product(kProductName);
  ShowAbout(product, main);
  if (bar) bar->SetText("", -1);
  if (win::Window* w = win::Window::fromHandle(focus)) w->setFocus();
}
