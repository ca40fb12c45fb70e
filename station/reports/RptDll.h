#pragma once
// The binding of the report library: HXRpt<version>.dll from the program
// folder, the version being the workstation's report engine (configuration
// record). Each call looks its export up by name when it is made; a library
// that did not load, or an export it lacks, makes the call do nothing and
// return 0. Texts cross as UTF-8 here and as Windows-1252 at the library.
//
// One wrapper lives as long as the reports window that made it, which calls
// Init after making it and Close and DeInit before deleting it.
#include <string>
#include <string_view>

#include "platform/module/Library.h"

namespace platform::win {
class Window;
}

class CRptDll {
 public:
  // Loads "HXRpt%d.dll" with the configured report engine version, or with
  // `version`; a library that does not load is told in a message box
  // ("Error loading report DLL [HXRpt9.dll]") over the main window.
  CRptDll();
  explicit CRptDll(int version);
  ~CRptDll();
  CRptDll(const CRptDll&) = delete;
  CRptDll& operator=(const CRptDll&) = delete;

  bool IsLoaded() const { return m_lib.loaded(); }
  const std::string& GetFileName() const { return m_strFile; }

  void Init();
  void DeInit();
  int Setup(std::string_view dbFile, std::string_view dbPassword, std::string_view dbPath, std::string_view rptPath,
            std::string_view wtLabel, int wtUnit, int wtDecimals, double wtDivision, int dateType, int timeType,
            int viewerTop, int flags);
  int Printer(std::string_view name, std::string_view driver, std::string_view port);
  int Output(std::string_view rptFile, std::string_view title, std::string_view scope, std::string_view mjrPrompt,
             std::string_view mjrFld, std::string_view mjrDesc, bool preview, std::string_view selection,
             int andExisting, platform::win::Window* window);
  int Size(int cx, int cy);
  int Close();

 private:
  template <class F>
  F* Export(const char* name) const;

  std::string m_strFile;
  platform::module::Library m_lib;
};

// The wrapper of the open reports window, reachable by its handlers; null
// while no reports window is open.
CRptDll* TheRptDll();
void SetTheRptDll(CRptDll* pDll);
