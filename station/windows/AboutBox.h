#pragma once
// The texts of the weighing program's about box, shown through the about
// library HXAbout (loaded, called once and freed), and the start-up check
// of the support files through the same library.
#include <string>

namespace platform::win {
class Window;
}
class CMsgStatusBar;

inline constexpr const char* kAboutLibrary = "HXAbout.dll";
inline constexpr int kCmdAbout = 309;

// The support-file check (engine flag: 1 the newer database engine, 0 the
// older one): 1 to go on starting, 0 to stop. Without the library or its
// export the start goes on.
int CallCheckVersions(int engineFlag);

// The about box of `product`, to which the certifications are appended;
// without the library a message box shows the same texts.
void ShowAbout(std::string& product, platform::win::Window* main);

// Command 309: the status bar's help text while the box is up, then the
// focus back where it was.
void OnAbout(platform::win::Window* main, CMsgStatusBar* bar);

// The texts the box shows (for the fallback and the tests).
struct CAboutTexts {
  std::string product, version, site, options;
};
CAboutTexts AboutTexts(const std::string& product);
