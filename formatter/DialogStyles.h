#pragma once
// The control styles the formatter's dialogs are built from.
#include <cstdint>

#include "platform/win/Controls.h"

namespace dlgstyle {
namespace win = platform::win;
inline constexpr std::uint32_t Child = win::WS_CHILD | win::WS_VISIBLE;
inline constexpr std::uint32_t Tab = Child | win::WS_TABSTOP;
inline constexpr std::uint32_t EditStyle = Tab | win::WS_BORDER | win::ES_AUTOHSCROLL;
inline constexpr std::uint32_t ListStyle = Tab | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY;
inline constexpr std::uint32_t DropStyle = Tab | win::CBS_DROPDOWNLIST | win::WS_VSCROLL;
inline constexpr std::uint32_t CheckStyle = Tab | win::BS_AUTOCHECKBOX;
inline constexpr std::uint32_t RadioStyle = Tab | win::BS_AUTORADIOBUTTON;
inline constexpr std::uint32_t DefaultStyle = Tab | win::BS_DEFPUSHBUTTON;
inline constexpr int Static = -1;  // the id of a text nobody reads back
}  // namespace dlgstyle
