#pragma once
// Dialogs built in code, message boxes and the common dialogs. Everything
// modal runs a nested loop (timers keep running) and is answered by the
// display backend; headless, by the responder the test installs.
#include <optional>
#include <string>

#include "platform/win/Backend.h"
#include "platform/win/Window.h"

namespace platform::win {

// Message box styles
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10,
                   MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
                   MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                   MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
                   MB_TOPMOST = 0x40000;

// File dialog options
constexpr unsigned OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4,
                   OFN_NOCHANGEDIR = 0x8, OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800,
                   OFN_FILEMUSTEXIST = 0x1000;

// Returns IDOK, IDCANCEL, IDYES, IDNO, ...
int messageBox(Window* owner, const std::string& text, const std::string& caption = {},
               unsigned style = MB_OK);

// A dialog window whose controls are made in code with their ids. Derived
// classes make them in buildControls() and set them up in onInitDialog().
class Dialog : public Window {
 public:
  Dialog();
  // A modal dialog: returns the value given to endDialog (IDCANCEL when the
  // dialog could not be made).
  int doModal(Window* owner, const std::string& title, const Rect& rect);
  // A modeless dialog: stays open after the call.
  bool createModeless(Window* owner, const std::string& title, const Rect& rect);
  // Ends a modal dialog with `result` (a modeless one is destroyed).
  void endDialog(int result);
  bool modal() const { return request_ != nullptr; }

  void setDefaultButton(int id);
  int defaultButton() const { return defaultId_; }

  // The control with this id (nullptr when there is none).
  Window* item(int id) const { return descendant(id); }
  std::string itemText(int id) const;
  void setItemText(int id, const std::string& text);

  bool preTranslate(Message& m) override;

 protected:
  virtual void buildControls() {}
  // After the controls exist (WM_INITDIALOG). Returns true to let the
  // framework focus the first tab stop.
  virtual bool onInitDialog() { return true; }
  virtual void onOK() { endDialog(IDOK); }
  virtual void onCancel() { endDialog(IDCANCEL); }

 private:
  bool build(Window* owner, const std::string& title, const Rect& rect);
  LResult onCommandOk(Message&) { onOK(); return 0; }
  LResult onCommandCancel(Message&) { onCancel(); return 0; }
  LResult onClose(Message&) { onCancel(); return 0; }
  LResult onGetDefId(Message&);
  ModalRequest* request_ = nullptr;
  int defaultId_ = IDOK;
};

// ---- common dialogs (each true on OK)
struct FileDialogOptions {
  std::string title;
  std::string filter;      // "Name|*.EXT|...||"
  std::string defaultExt;  // without the dot
  std::string fileName;    // initial; the chosen full path afterwards
  std::string folder;      // initial folder
  unsigned flags = OFN_HIDEREADONLY;
  int filterIndex = 1;
};
bool openFileDialog(Window* owner, FileDialogOptions& options);
bool saveFileDialog(Window* owner, FileDialogOptions& options);
// Folder browser: the chosen folder, or nullopt.
std::optional<std::string> browseForFolder(Window* owner, const std::string& prompt,
                                           const std::string& initial = {});
bool chooseColor(Window* owner, Color& color);
bool chooseFont(Window* owner, Font& font, Color* color = nullptr);
struct PrintSetup {
  std::string printer;
  int copies = 1;
  bool landscape = false;
};
bool printSetupDialog(Window* owner, PrintSetup& setup);

}  // namespace platform::win
