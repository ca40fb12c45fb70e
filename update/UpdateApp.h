#pragma once
// CUpdateApp: the update program's start. Without command items one
// interactive instance runs (a second start raises the first and ends);
// with items it starts minimised without activation, beside any other.
#include <memory>
#include <string>
#include <vector>

#include "common/app/ProgramStart.h"
#include "platform/ipc/NamedMutex.h"

class CUpdMainWindow;

class CUpdateApp {
 public:
  CUpdateApp();
  ~CUpdateApp();

  // `items`: the command items; `shift` stands for Shift held at start.
  bool InitInstance(const std::vector<std::string>& items, bool shift);
  int ExitInstance();

  CUpdMainWindow* MainWindow() const { return m_pMainWnd.get(); }
  int DaoVersion() const { return m_start.DaoVersion(); }

  // The single-instance guard's name. The weighing program's guard is named
  // by its station name, which is the product name by default, so this one
  // is named apart from it.
  static std::string InstanceMutexName();

 private:
  CProgramStart m_start;
  std::unique_ptr<CUpdMainWindow> m_pMainWnd;
  platform::ipc::NamedMutex m_mutex;
};
