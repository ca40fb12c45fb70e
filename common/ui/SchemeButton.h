#pragma once
#include "platform/win/Controls.h"

// A check box that keeps its label on the view's background: the brush of
// colour item 0 with the colour scheme on, else white; transparent text.
class CSchemeButton : public platform::win::Button {
 public:
  CSchemeButton();

 private:
  platform::win::LResult OnCtlColor(platform::win::Message& m);
};
