#pragma once
// The unit box of Weight and Rate fields: typing changes nothing (the
// program sets the text); grey (button face) when the field is read-only.
#include <cstdint>

#include "platform/win/Controls.h"

// The button-face colour the grey boxes use.
inline constexpr platform::win::Color kButtonFaceColour = 0xC0C0C0;

class CLockedEdit : public platform::win::Edit {
 public:
  CLockedEdit();

  std::int32_t m_bGrey = 0;

 private:
  platform::win::LResult OnChar(platform::win::Message&) { return 0; }
  platform::win::LResult OnCtlColor(platform::win::Message& m);
};
