/*
 * Loads the report library and forwards each request to the export of the same name. The
 * forwarding calls convert their texts first and reduce what the library answers to 0 or 1. A
 * failed load is only announced, so the object stays usable and its later calls do nothing. One
 * global pointer names the wrapper that handlers should use; SetTheRptDll sets it and the
 * destructor clears it.
 */
#include "station/reports/RptDll.h"

#include <string>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/win/Window.h"
#include "reporting/RptExports.h"

namespace {

using Exports = RptExports<char>;
CRptDll* g_pRptDll = nullptr;

std::string Native(std::string_view text) { return platform::sys::utf8ToCp1252(text); }

}  // namespace

CRptDll* TheRptDll() { return g_pRptDll; }
void SetTheRptDll(CRptDll* pDll) { g_pRptDll = pDll; }

CRptDll::CRptDll() : CRptDll(StationConfig().byReportVersion) {}

CRptDll::CRptDll(int version)
    : m_strFile(platform::sys::formatText("HXRpt%d.dll", {version})), m_lib(LoadSystemLibrary(m_strFile)) {
  if (m_lib.loaded()) return;
  ShowStationBox(StationMainWindow(),
                 platform::sys::formatText("Error loading report DLL [%s]\r\n", {m_strFile}), {},
                 kProductName, msgbox::IconExclamation);
}

CRptDll::~CRptDll() {
  // Only the registered wrapper clears the pointer, so destroying a second, temporary wrapper
  // leaves the registered one reachable.
  if (g_pRptDll == this) g_pRptDll = nullptr;
}

template <class F>
F* CRptDll::Export(const char* name) const {
  return m_lib.function<F>(name);
}

void CRptDll::Init() {
  if (auto* f = Export<Exports::Init>("Init")) f();
}

void CRptDll::DeInit() {
  if (auto* f = Export<Exports::DeInit>("DeInit")) f();
}

int CRptDll::Setup(std::string_view dbFile, std::string_view dbPassword, std::string_view dbPath,
                   std::string_view rptPath, std::string_view wtLabel, int wtUnit, int wtDecimals, double wtDivision,
                   int dateType, int timeType, int viewerTop, int flags) {
  auto* f = Export<Exports::Setup>("Setup");
  if (!f) return 0;
  // The converted copies also give the library the closing zero it needs, which a string_view need
  // not have. They stay alive until the call returns.
  const std::string file = Native(dbFile), password = Native(dbPassword), data = Native(dbPath),
                    reports = Native(rptPath), label = Native(wtLabel);
  // Every nonzero answer becomes 1, so callers may compare with 1.
  return f(file.c_str(), password.c_str(), data.c_str(), reports.c_str(), label.c_str(), wtUnit, wtDecimals,
           wtDivision, dateType, timeType, viewerTop, flags) != 0
             ? 1
             : 0;
}

int CRptDll::Printer(std::string_view name, std::string_view driver, std::string_view port) {
  auto* f = Export<Exports::Printer>("Printer");
  if (!f) return 0;
  const std::string n = Native(name), d = Native(driver), p = Native(port);
  return f(n.c_str(), d.c_str(), p.c_str()) != 0 ? 1 : 0;
}

int CRptDll::Output(std::string_view rptFile, std::string_view title, std::string_view scope,
                    std::string_view mjrPrompt, std::string_view mjrFld, std::string_view mjrDesc, bool preview,
                    std::string_view selection, int andExisting, platform::win::Window* window) {
  auto* f = Export<Exports::Output>("Output");
  if (!f) return 0;
  const std::string file = Native(rptFile), t = Native(title), s = Native(scope), prompt = Native(mjrPrompt),
                    fld = Native(mjrFld), desc = Native(mjrDesc), sel = Native(selection);
  // The window crosses as a plain integer handle; no window crosses as 0.
  const std::uintptr_t hwnd = window ? window->handle().value : 0;
  return f(file.c_str(), t.c_str(), s.c_str(), prompt.c_str(), fld.c_str(), desc.c_str(), preview ? 1 : 0,
           sel.c_str(), andExisting, hwnd) != 0
             ? 1
             : 0;
}

int CRptDll::Size(int cx, int cy) {
  auto* f = Export<Exports::Size>("Size");
  // The export is tested before it is called, so a missing one yields 0 without a call.
  return f && f(cx, cy) != 0 ? 1 : 0;
}

int CRptDll::Close() {
  auto* f = Export<Exports::Close>("Close");
  return f && f() != 0 ? 1 : 0;
}
