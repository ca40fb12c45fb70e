#pragma once
// CFormApp: the formatter's start. It prepares the process (program
// folder, language texts, the workstation's configuration, the database
// engine choice, the support-file check, the station name from the command
// line's M token, the single-instance guard) and then makes the frame.
#include <memory>
#include <string>
#include <vector>

#include "common/app/CmdLineScanner.h"

class CLangStrings;
class CLangMessageHost;
class CFormFrame;

class CFormApp {
 public:
  CFormApp();
  ~CFormApp();
  bool InitInstance(const std::vector<std::string>& arguments, bool shift);
  int ExitInstance();
  CFormFrame* Frame() const { return m_pFrame.get(); }

 private:
  CCmdLineScanner m_cmdLine;
  std::unique_ptr<CLangStrings> m_pStrings;
  std::unique_ptr<CLangMessageHost> m_pMsgHost;
  std::unique_ptr<CFormFrame> m_pFrame;
};
