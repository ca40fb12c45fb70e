#pragma once
// The main window's status line as the lower rooms see it: a message box
// shows its help line there while it is up. The status bar of the window
// library installs itself; with none installed nothing is shown.

#include <string_view>

class IStatusLine {
 public:
  virtual ~IStatusLine() = default;
  // Shows the text in the bar's simple pane (empty: clears it).
  virtual void ShowStatusText(std::string_view text) = 0;
};

IStatusLine* StationStatusLine();
void SetStationStatusLine(IStatusLine* pLine);
