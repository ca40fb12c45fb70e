#pragma once
// The main window's status bar: twelve numbered panes that double as the
// function-key buttons (a click on an active pane sends its command to the
// owner), one pane that can blink, and the single-text mode in which message
// boxes show their help line.
//
// A pane shows its label, "F1 " for pane 0 and "<n+1> " for pane n; an
// active pane is drawn raised with its text after the label, an inactive one
// shows the label only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/CommonControls.h"

class CMsgStatusBar : public platform::win::StatusBar {
 public:
  static constexpr int kPanes = 12;
  static constexpr unsigned kBlinkTimer = 703;
  static constexpr unsigned kBlinkMs = 300;
  // The control id of the frame's status bar.
  static constexpr int kDefaultId = 0xE801;

  // `pOwner` receives the pane commands; `flag` is kept for the owner.
  CMsgStatusBar(platform::win::Window* pOwner, std::uint8_t flag);
  ~CMsgStatusBar() override;

  // Creates the bar as a child of `pParent` along its bottom edge, with
  // twelve panes of equal width until SetPaneWidths.
  bool Create(platform::win::Window* pParent, int id = kDefaultId, int height = 20);

  // Pane 0-11: that pane's text. Pane -1: a non-empty text enters the
  // single-text mode showing it; an empty text leaves that mode.
  void SetText(std::string_view text, int pane);
  // SetText with the status bar text (type 2) of `textId`; without the
  // language table, the built-in text of the id, or "***" when it has none.
  void SetTextId(int textId, int pane);
  // Sets a pane's shown text as it is: the pane number in the low byte, the
  // drawing flags (SBT_POPOUT, SBT_NOBORDERS, ...) above it.
  void SetPaneText(int paneAndFlags, std::string_view text);

  void SetPaneCommand(int pane, int commandId);  // -1: none
  void SetPaneActive(int pane, bool active);     // redraws the pane
  // The right edges of the panes (-1: to the right end).
  void SetPaneWidths(const std::vector<int>& rightEdges);

  int GetPaneCommand(int pane) const;
  bool IsPaneActive(int pane) const;
  const std::string& GetText(int pane) const;
  std::uint8_t GetFlag() const { return m_byFlag; }

  // Shows a pane's label (and, when active, raised with its text).
  void UpdatePane(int pane);
  // Pane -1 stops the blinking; another pane blinks from now on (the timer
  // starts unless it runs already). A pane that stops blinking is shown
  // again as it stands.
  void SetBlink(int pane);
  bool IsBlinking() const { return m_bBlinking; }
  int GetBlinkPane() const { return m_nBlinkPane; }

  // Sends the pane's command to the owner when the pane is active and has one.
  void SendPaneCommand(int pane);
  // The pane under client x, by the panes' right edges; -1 past them.
  int PaneAt(int x) const;

 private:
  static bool ValidPane(int pane) { return pane >= 0 && pane < kPanes; }
  std::string Label(int pane) const;
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnClick(platform::win::NotifyHeader& header);

  int m_nBlinkPhase = 0;
  bool m_bBlinking = false;
  std::array<std::string, kPanes> m_texts;
  std::array<int, kPanes> m_commands;
  std::array<bool, kPanes> m_active{};
  platform::win::Handle m_owner;
  std::uint8_t m_byFlag;
  int m_nBlinkPane = -1;
};

// The program's status bar (none until the main window makes it; a bar
// whose window is gone reads as none).
CMsgStatusBar* StationStatusBar();
void SetStationStatusBar(CMsgStatusBar* pBar);
