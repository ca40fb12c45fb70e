#pragma once
// The edit of String and Time fields: optional upper case, Ctrl+A as the
// field's lookup command, and blinking (white and red text, flipped by any
// timer of the control).
//
// A view blinks it by setting m_bBlink, starting a window timer on the edit
// and keeping its id in m_nBlinkTimer; it stops by clearing the flag,
// killing the timer and clearing the id; it repaints the edit both times.
#include <cstdint>

#include "platform/win/Controls.h"

class CTextEdit : public platform::win::Edit {
 public:
  CTextEdit();

  std::int32_t m_bUpper = 0;       // a-z typed become A-Z
  std::int32_t m_bBlink = 0;       // blinking
  std::int32_t m_nBlinkPhase = 0;  // 0 white text, 1 red
  std::int32_t m_nBlinkTimer = 0;  // the blink timer's id, 0 none
  std::int32_t m_nCommandId = 0;   // sent to the parent on Ctrl+A, 0 none

 private:
  platform::win::LResult OnChar(platform::win::Message& m);
  platform::win::LResult OnCtlColor(platform::win::Message& m);
  void OnTimer();
};
