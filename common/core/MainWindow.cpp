/*
 * Keeps the main window's handle and looks the window up on each call; null clears it.
 */
#include "common/core/MainWindow.h"

#include "platform/win/Window.h"

namespace win = platform::win;

namespace {

win::Handle g_mainWindow;

}  // namespace

win::Window* StationMainWindow() { return win::Window::fromHandle(g_mainWindow); }

void SetStationMainWindow(win::Window* pWindow) { g_mainWindow = pWindow ? pWindow->handle() : win::Handle{}; }
