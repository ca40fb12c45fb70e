#pragma once
// CTimedDlg: the fill drop pause. A small modal dialog that counts the
// pause between two drops down in seconds; "Restart Fill Now" (or Enter)
// ends it early. Either way the caller then tells the fill controller to go
// on.
#include <string>

#include "common/values/DateTime.h"
#include "platform/win/Dialog.h"

class CTimedDlg : public platform::win::Dialog {
 public:
  static constexpr int kTemplateId = 553;
  static constexpr int kSecondsId = 422;
  static constexpr unsigned kTimer = 712;
  static constexpr unsigned kTimerMs = 300;

  explicit CTimedDlg(int seconds);
  // Runs the dialog over `owner`; IDOK or IDCANCEL.
  int Run(platform::win::Window* owner);

  int m_nSeconds;
  CDateTime m_tStart;

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  platform::win::LResult OnTimer(platform::win::Message& m);
  // Whole seconds since the start, from the loop's clock.
  int Elapsed() const;
  std::uint64_t m_nStartTick = 0;
};
