#pragma once
// CPlayVidDll: the media player library ZADoreZuv, loaded on the first Init
// from the program's folder and freed by DeInit. Every call looks its export
// up by name; a missing library or export does nothing and returns 0.
#include <string>

#include "platform/module/Library.h"
#include "platform/win/Message.h"

class CPlayVidDll {
 public:
  // Loads the library when it is not loaded (a failure shows "Error loading
  // video DLL [ZADoreZuv.dll]" over the main window) and calls its Init.
  int Init(platform::win::Handle area);
  bool IsLoaded() const { return m_lib.loaded(); }
  int Prepare(const std::string& path, int& width, int& height, platform::win::Handle noticeWindow);
  int Play(platform::win::Handle area, const platform::win::Rect& r);
  int Move(const platform::win::Rect& r);
  int Run() { return Call("Run"); }
  int Pause() { return Call("Pause"); }
  int Stop() { return Call("Stop"); }
  int Close() { return Call("Close"); }
  int Event() { return Call("Event"); }
  // Calls DeInit, then frees the library.
  int DeInit();

  // The folder the library is loaded from: the program's folder unless a
  // test names another (empty: back to the program's folder).
  static void SetLibraryFolder(std::string folder);

 private:
  int Call(const char* name);
  platform::module::Library m_lib;
};
