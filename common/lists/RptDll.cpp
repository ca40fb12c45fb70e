/*
 * Wraps the report library: the constructor loads it, and each method looks up one export and
 * returns 0 if it is not found. Texts are converted to 8-bit on the way out. Loading does not
 * initialise anything, so Init, Setup and DeInit are left to the caller.
 */
#include "common/lists/RptDll.h"

#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "platform/sys/CodePage.h"

namespace {

std::string g_folder;

// The library's texts are 8-bit: Windows-1252 at its boundary.
std::string Narrow(const std::string& utf8) { return platform::sys::utf8ToCp1252(utf8); }

}  // namespace

namespace lists {

void SetRptDllFolder(std::string folder) { g_folder = std::move(folder); }

CRptDll::CRptDll() {
  // Only version 10 selects the newer library; any other setting falls back to HXRpt9.
  const std::string name = StationConfig().byReportVersion == 10 ? "HXRpt10.dll" : "HXRpt9.dll";
  m_lib = g_folder.empty() ? platform::module::Library(name) : platform::module::Library(name, g_folder);
  // A failed load is reported here and does not throw.
  if (!m_lib.loaded()) CLangMsgBox(kMsgRptDllMissing, name).Show(nullptr, msgbox::IconExclamation);
}

CRptDll::~CRptDll() = default;

int CRptDll::Init() {
  auto* f = m_lib.function<int()>("Init");
  return f ? f() : 0;
}

int CRptDll::Setup(const std::string& dbFile, const std::string& dbPassword, const std::string& dataFolder,
                   const std::string& reportsFolder, const std::string& wtWord, int wtUnit, int wtDecimals,
                   double wtDivision, int dateType, int timeType, int viewerTop, int flags) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*, int, int, double, int, int, int, int);
  // The lookup goes by name alone, so Fn has to match the export's parameters exactly.
  auto* f = m_lib.function<Fn>("Setup");
  if (!f) return 0;
  // The converted texts are temporaries that live until the call returns; the pointers are not
  // valid after that.
  return f(Narrow(dbFile).c_str(), Narrow(dbPassword).c_str(), Narrow(dataFolder).c_str(),
           Narrow(reportsFolder).c_str(), Narrow(wtWord).c_str(), wtUnit, wtDecimals, wtDivision, dateType, timeType,
           viewerTop, flags);
}

int CRptDll::Printer(const std::string& name, const std::string& driver, const std::string& port) {
  auto* f = m_lib.function<int(const char*, const char*, const char*)>("Printer");
  return f ? f(Narrow(name).c_str(), Narrow(driver).c_str(), Narrow(port).c_str()) : 0;
}

int CRptDll::Output(const std::string& file, const std::string& title, const std::string& selection,
                    std::uintptr_t window) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*, const char*, int, const char*, int,
                 std::uintptr_t);
  auto* f = m_lib.function<Fn>("Output");
  if (!f) return 0;
  // Only file, title, selection and window vary; the other arguments are fixed as empty texts and
  // zeros.
  return f(Narrow(file).c_str(), Narrow(title).c_str(), "", "", "", "", 0, Narrow(selection).c_str(), 0, window);
}

int CRptDll::DeInit() {
  // Calls the export without unloading; the library object stays with this one.
  auto* f = m_lib.function<int()>("DeInit");
  return f ? f() : 0;
}

}  // namespace lists
