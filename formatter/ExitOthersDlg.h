#pragma once
// CExitOthersDlg, dialog 552 "Exit Halvik on other workstations": the
// programs of the system that answered the formatter's presence queries,
// one line each, until they stop answering (about four seconds).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

class CFormFrame;

class CExitOthersDlg : public platform::win::Dialog {
 public:
  static constexpr int IdList = 205, IdStop = 570;
  static constexpr unsigned kTimer = 717;
  explicit CExitOthersDlg(CFormFrame* pFrame);
  ~CExitOthersDlg() override;
  int Run(platform::win::Window* owner);

  void AddStation(std::uint8_t workstation, char letter);
  void OnTimer();
  std::string ListText() const;

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  struct Entry {
    std::uint8_t workstation;
    char letter;
    int age;
  };
  void OnStopChecking();
  CFormFrame* m_pFrame;
  std::vector<Entry> m_entries;
};
