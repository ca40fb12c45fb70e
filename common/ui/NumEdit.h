#pragma once
// An edit for numbers: only digits, the point, Backspace and (when negatives
// are allowed) the minus sign get through, and nothing is pasted; it takes no whole-text selection
// from the dialog manager, and selects its text on focus when the station's
// "Auto select number fields" option is on.
#include <cstdint>

#include "platform/win/Controls.h"

class CNumEdit : public platform::win::Edit {
 public:
  CNumEdit();

  std::int32_t m_bNegative = 0;  // the minus sign is allowed

 private:
  platform::win::LResult OnChar(platform::win::Message& m);
  platform::win::LResult OnGetDlgCode(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  // Pasting (Ctrl+V, a menu's paste) changes nothing: only typed characters get in.
  platform::win::LResult OnPaste(platform::win::Message&) { return 0; }
};
