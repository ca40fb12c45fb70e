#pragma once
// CFormApp: the formatter's start. It prepares the process (program
// folder, language texts, the workstation's configuration, the database
// engine choice, the support-file check, the station name from the command
// line's M token, the single-instance guard) and then makes the frame.
#include <memory>
#include <string>
#include <vector>

#include "common/app/CmdLineScanner.h"
#include "common/app/ProgramStart.h"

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
  CProgramStart m_start;
  std::unique_ptr<CFormFrame> m_pFrame;
};
