#pragma once
// CConfigApp: the configuration program's start. It prepares the process
// as every station program does (program folder, texts, configuration,
// database engine choice, support-file check), takes the station name from
// the command line's M tokens (every other token is ignored), guards against
// a second instance of that station and makes the frame.
#include <memory>
#include <string>
#include <vector>

#include "common/app/CmdLineScanner.h"
#include "common/app/ProgramStart.h"

class CConfigFrame;

class CConfigApp {
 public:
  CConfigApp();
  ~CConfigApp();
  bool InitInstance(const std::vector<std::string>& arguments, bool shift);
  int ExitInstance();
  CConfigFrame* Frame() const { return m_pFrame.get(); }
  // Help: the help object's call with the data and the command.
  void WinHelp(unsigned long data, unsigned command);

 private:
  CCmdLineScanner m_cmdLine;
  CProgramStart m_start;
  std::unique_ptr<CConfigFrame> m_pFrame;
};
