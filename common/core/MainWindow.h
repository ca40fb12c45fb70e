#pragma once
// The program's main window as the library sees it: the owner of message
// boxes and dialogs given no owner, and the window whose placement the
// configuration record keeps. Kept by handle: a destroyed window reads as
// none.

namespace platform::win {
class Window;
}

platform::win::Window* StationMainWindow();
void SetStationMainWindow(platform::win::Window* pWindow);
