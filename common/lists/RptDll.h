#pragma once
// CRptDll: the report library of the configured report engine (HXRpt9 or
// HXRpt10, 8-bit texts), loaded from the program's folder. Every export is
// looked up at its call; a missing library or export makes the call do
// nothing and return 0. A library that cannot be loaded shows message
// 10681 with its name.
#include <cstdint>
#include <string>

#include "platform/module/Library.h"

inline constexpr int kMsgRptDllMissing = 10681;

// In a namespace of its own while the reports window of the station program
// has a wrapper of the same name (station/reports): the two must not meet
// as one class in one process.
namespace lists {

class CRptDll {
 public:
  CRptDll();
  ~CRptDll();
  CRptDll(const CRptDll&) = delete;
  CRptDll& operator=(const CRptDll&) = delete;

  bool IsLoaded() const { return m_lib.loaded(); }
  int Init();
  int Setup(const std::string& dbFile, const std::string& dbPassword, const std::string& dataFolder,
            const std::string& reportsFolder, const std::string& wtWord, int wtUnit, int wtDecimals,
            double wtDivision, int dateType, int timeType, int viewerTop, int flags);
  int Printer(const std::string& name, const std::string& driver, const std::string& port);
  int Output(const std::string& file, const std::string& title, const std::string& selection, std::uintptr_t window);
  int DeInit();

 private:
  platform::module::Library m_lib;
};

// Where the report library is looked up: the program's folder (empty), or
// a folder of a test's own library.
void SetRptDllFolder(std::string folder);

}  // namespace lists
