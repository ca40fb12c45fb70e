// HXHelp: the station's help. The help file's pages are the HTML folder
// beside it, named as the file without its extension ("HALVIK.CHM" ->
// "HALVIK/", the folder's name in any case); they are shown in a help
// window of this library. Built twice: HXHelp (UTF-8 path) and HXHelpu
// (HXHELP_WIDE, UTF-16 path).
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/CodePage.h"
#include "platform/win/Dialog.h"
#include "platform/win/HtmlView.h"
#include "platform/win/Loop.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;

#ifdef HXHELP_WIDE
using Ch = char16_t;
std::string utf8(const Ch* text) { return text ? platform::sys::utf16ToUtf8(text) : std::string(); }
#else
using Ch = char;
std::string utf8(const Ch* text) { return text ? std::string(text) : std::string(); }
#endif

constexpr int kCommandContext = 1, kCommandIndex = 11;
constexpr char kTitle[] = "Halvik Help";
constexpr char kIndex[] = "index.html";
constexpr char kTopicMap[] = "topics.map";
constexpr int kViewId = 100;

bool sameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The HTML folder of a help file: beside it, its name without extension.
std::string helpFolder(const std::string& helpFile) {
  const fs::path file(helpFile);
  const std::string stem = file.stem().string();
  const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (stem.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(parent / stem, ec)) return (parent / stem).string();
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2) && sameNoCase(it->path().filename().string(), stem)) return it->path().string();
  }
  return {};
}

// The page of a topic from the folder's map ("id page" lines); a page that
// leads out of the folder is no page.
std::string mappedPage(const std::string& folder, long topic) {
  std::ifstream in(fs::path(folder) / kTopicMap);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long id = 0;
    std::string page;
    if (!(fields >> id >> page) || id != topic) continue;
    if (page.front() == '/' || page.find("..") != std::string::npos || page.find(':') != std::string::npos) continue;
    return page;
  }
  return {};
}

// The help window: a frame with the HTML view over its client area. The
// window tree owns both (they are deleted when the frame is destroyed).
class HelpWindow : public win::Window {
 public:
  HelpWindow() { win::MessageMap<HelpWindow>(this).on(win::WM_SIZE, &HelpWindow::onSize); }
  win::HtmlView* view = nullptr;

 private:
  win::LResult onSize(win::Message&) {
    if (view) view->move(clientRect());
    return 0;
  }
};

win::Handle& helpHandle() {
  static win::Handle h;
  return h;
}

HelpWindow* currentWindow() {
  if (!win::Loop::currentOrNull()) return nullptr;
  return dynamic_cast<HelpWindow*>(win::Window::fromHandle(helpHandle()));
}

void closeWindow() {
  if (HelpWindow* w = currentWindow()) w->destroy();
  helpHandle() = {};
}

HelpWindow* openWindow(const std::string& folder) {
  HelpWindow* w = currentWindow();
  if (w && w->view->folder() != folder) {
    closeWindow();
    w = nullptr;
  }
  if (!w) {
    w = new HelpWindow();
    if (!w->create("HalvikHelp", kTitle, win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME,
                   {60, 60, 760, 620}, nullptr)) {
      delete w;
      return nullptr;
    }
    w->setAutoDelete(true);
    helpHandle() = w->handle();
    w->view = new win::HtmlView();
    if (!w->view->create(w, kViewId, w->clientRect())) {
      delete w->view;
      w->view = nullptr;
      closeWindow();
      return nullptr;
    }
    w->view->setAutoDelete(true);
    if (!w->view->setFolder(folder)) {
      closeWindow();
      return nullptr;
    }
  }
  w->showWindow(win::SW_SHOWNORMAL);
  return w;
}

// The help window goes before the library's code does.
struct CloseAtUnload {
  ~CloseAtUnload() { closeWindow(); }
} closeAtUnload;

}  // namespace

extern "C" __attribute__((visibility("default"))) int Help(long topic, int command, const Ch* helpFile, void* window) {
  (void)window;
  if (command != kCommandContext && command != kCommandIndex) return 0;
  const std::string file = utf8(helpFile);
  const std::string folder = helpFolder(file);
  HelpWindow* w = folder.empty() ? nullptr : openWindow(folder);
  if (!w) {
    win::messageBox(win::Window::fromHandle(win::Handle::fromParam(reinterpret_cast<std::intptr_t>(window))),
                    "Cannot open help file [" + file + "]", "Halvik", win::MB_OK | win::MB_ICONEXCLAMATION);
    return 0;
  }
  std::string page = command == kCommandContext ? mappedPage(folder, topic) : std::string();
  if (page.empty() || !w->view->open(page)) w->view->open(kIndex);
  return 0;
}
