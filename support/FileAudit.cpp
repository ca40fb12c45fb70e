// FileAudit: lists the station's support files with those that are missing
// or out of date highlighted, through HXAbout's check in list mode.
// Without a display (--display=headless) the list goes to standard output,
// one file a line with "!" before the highlighted ones, and messages to
// standard error.
#include <cstdio>

#include "platform/module/Library.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace win = platform::win;

namespace {

// Answers what a user would see: prints it and closes it.
std::optional<int> printAndClose(win::ModalRequest& r) {
  if (r.kind == win::ModalRequest::Kind::MessageBox) {
    std::fprintf(stderr, "%s\n", r.text.c_str());
    return win::IDOK;
  }
  if (r.kind == win::ModalRequest::Kind::Dialog && r.dialog) {
    std::printf("%s\n", r.caption.c_str());
    if (auto* list = dynamic_cast<win::ListBox*>(r.dialog->item(1008)))
      for (int i = 0; i < list->count(); ++i)
        std::printf("%s%s\n", list->selected(i) ? "! " : "  ", list->itemText(i).c_str());
    std::fflush(stdout);
    return win::IDOK;
  }
  return win::IDCANCEL;
}

int fail(const char* text) {
  win::messageBox(nullptr, text, "FileAudit", win::MB_OK | win::MB_ICONERROR);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  win::Loop loop(nullptr, win::qt::chooseBackend(argc, argv));
  if (auto* headless = loop.headless()) headless->setResponder(printAndClose);
  platform::module::Library about("HXAbout.dll");
  if (!about.loaded()) return fail("Cannot load DLL HXAbout.dll");
  auto* check = about.function<int(int, void*)>("CheckVersions");
  if (!check) return fail("Cannot call CheckVersions from DLL HXAbout.dll");
  check(100, nullptr);
  return 0;
}
