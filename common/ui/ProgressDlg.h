#pragma once
// The modeless progress dialog of long operations (exports, imports,
// posting): a first and a second text line, a progress bar and a Cancel
// button. At most one is up at a time. Cancel sets the station's stop flag,
// which long record loops test between records (pumping messages every 50
// records, so that the click gets through).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/Dialog.h"

// The station-wide stop flag of long record loops. Whoever starts such a
// loop clears it; the loop stops when it is set.
bool& StationStopFlag();

class CProgressDlg : public platform::win::Dialog {
 public:
  static constexpr int kResourceId = 562;
  static constexpr int kBarId = 1045;
  static constexpr int kText1Id = 1046;
  static constexpr int kText2Id = 1047;
  static constexpr unsigned kCloseTimer = 728;

  CProgressDlg(std::string text, bool showButton);
  ~CProgressDlg() override;

  // The dialog that is up, or null.
  static CProgressDlg* Current();

  const std::string& GetText() const { return m_strText; }
  bool GetShowButton() const { return m_bShowButton; }
  void SetText(std::string text);
  void SetText2(const std::string& text);
  void ShowButton(bool show);
  void SetBar(int range, int position);
  // Destroys the dialog now (delay 0) or after `delayMs`.
  void Close(unsigned delayMs);

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;
  void onCancel() override;

 private:
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnDestroy(platform::win::Message& m);
  void End();

  std::string m_strText;
  bool m_bShowButton;
};

// Shows the dialog over the main window (made, centred, when none is up;
// else its first line changes): the text, the Cancel button shown or
// hidden, the bar's range 0-range (at most 65535) and its position.
void ShowProgress(std::string_view text, bool showButton, int range, int position);
// The same with the general language text of `textId`.
void ShowProgressId(int textId, bool showButton, int range, int position);
// The second text line: the general language text of `textId`.
void SetProgressText(int textId);
// Closes the dialog: at once with 0, else after `delayMs` milliseconds.
void CloseProgress(unsigned delayMs);
