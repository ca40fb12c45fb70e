#pragma once
// Dialog 552 of the configuration program: the formatter's exit-others
// dialog with this program's note, its "Stop Checking" stopping the frame's
// presence queries.
#include "formatter/ExitOthersDlg.h"

class CConfigFrame;

class CConfigExitOthersDlg : public CExitOthersDlg {
 public:
  explicit CConfigExitOthersDlg(CConfigFrame& frame);

 protected:
  void buildControls() override;

 private:
  void OnStop();
  CConfigFrame& m_frame;
};
