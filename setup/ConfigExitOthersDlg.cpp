/*
 * Adapts the shared exit-others dialog to the configuration program, passing its stop button on to
 * the frame that runs the presence queries.
 */
#include "setup/ConfigExitOthersDlg.h"

#include "platform/win/Controls.h"
#include "setup/ConfigFrame.h"

namespace win = platform::win;

CConfigExitOthersDlg::CConfigExitOthersDlg(CConfigFrame& frame) : CExitOthersDlg(nullptr), m_frame(frame) {
  win::MessageMap<CConfigExitOthersDlg>(this).control(win::BN_CLICKED, IdStop, &CConfigExitOthersDlg::OnStop);
}

// The base must build first, because the note replaces the text of its first child.
void CConfigExitOthersDlg::buildControls() {
  CExitOthersDlg::buildControls();
  if (!children().empty())
    children().front()->setText("Make sure Halvik is exited on all other network workstations when running \"Configuration\"");
}

void CConfigExitOthersDlg::OnStop() { m_frame.StopPresenceQueries(); }
