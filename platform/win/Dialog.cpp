/*
 * Runs dialogs in two ways. The free functions fill a ModalRequest, hand it to the current Loop
 * and copy the answer back to the caller only on IDOK, except messageBox, which returns the answer
 * as it is. Dialog is a real window: build creates it and its controls, and doModal then keeps a
 * nested loop going until endDialog completes the request or the window dies. While doModal runs,
 * request_ points at its local request, and that pointer is how endDialog tells modal from
 * modeless.
 */
#include "platform/win/Dialog.h"

#include "platform/win/Controls.h"
#include "platform/win/Loop.h"

namespace platform::win {

int messageBox(Window* owner, const std::string& text, const std::string& caption, unsigned style) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::MessageBox;
  // An owner whose window is already gone is dropped, so the box is then asked for without one.
  r.owner = owner && owner->alive() ? owner : nullptr;
  r.text = text;
  r.caption = caption;
  r.flags = style;
  return Loop::current().ask(r);
}

Dialog::Dialog() {
  MessageMap<Dialog>(this)
      .command(IDOK, &Dialog::onCommandOk)
      .command(IDCANCEL, &Dialog::onCommandCancel)
      .on(WM_CLOSE, &Dialog::onClose)
      .on(DM_GETDEFID, &Dialog::onGetDefId);
}

LResult Dialog::onGetDefId(Message&) { return static_cast<LResult>(makeWParam(static_cast<unsigned>(defaultId_), 0x534B)); }

// The old button must be found before defaultId_ changes, because it is looked up by that id. An
// id that names no Button is still stored; only the change of look is skipped.
void Dialog::setDefaultButton(int id) {
  // The look moves with it (BS_DEFPUSHBUTTON).
  if (auto* old = dynamic_cast<Button*>(item(defaultId_))) old->setDefault(false);
  defaultId_ = id;
  if (auto* now = dynamic_cast<Button*>(item(id))) now->setDefault(true);
}

std::string Dialog::itemText(int id) const {
  Window* w = item(id);
  return w ? w->text() : std::string{};
}

void Dialog::setItemText(int id, const std::string& text) {
  if (Window* w = item(id)) w->setText(text);
}

bool Dialog::preTranslate(Message& m) {
  if (Window::preTranslate(m)) return true;
  return dialogMessage(m);
}

// Creating controls, WM_INITDIALOG and onInitDialog can each end in the window being destroyed, so
// alive() is tested after each before the window is touched again. The dialog is shown only once
// its controls are filled in.
bool Dialog::build(Window* owner, const std::string& title, const Rect& rect) {
  CreateParams p;
  p.className = "#32770";
  p.title = title;
  p.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
  p.rect = rect;
  if (!create(p)) return false;
  (void)owner;
  buildControls();
  if (!alive()) return false;
  send(WM_INITDIALOG);
  if (!alive()) return false;
  bool focusFirst = onInitDialog();
  if (!alive()) return false;
  show(true);
  // A false result from onInitDialog leaves the focus where that method put it.
  if (focusFirst)
    if (Window* first = nextTabStop(nullptr, false)) {
      first->setFocus();
      // Taking the focus may have destroyed the control, hence the test. The range 0 to -1 selects
      // the whole text, so typing replaces it.
      if (first->alive() && (first->send(WM_GETDLGCODE) & DLGC_HASSETSEL)) first->send(EM_SETSEL, 0, -1);
    }
  return alive();
}

bool Dialog::createModeless(Window* owner, const std::string& title, const Rect& rect) {
  return build(owner, title, rect);
}

int Dialog::doModal(Window* owner, const std::string& title, const Rect& rect) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::Dialog;
  r.owner = owner;
  r.caption = title;
  r.dialog = this;
  request_ = &r;
  Window* top = owner ? owner->topLevel() : nullptr;
  // Only an owner that was enabled is enabled again; one already disabled, say by an outer modal
  // dialog, stays so.
  bool reenable = top && top->enabled();
  if (reenable) top->enable(false);
  // However the modal loop ends (also by an exception): the owner comes
  // back, the request is forgotten and the dialog window goes.
  struct End {
    Dialog& d;
    // A handle, not a pointer: the owner may be destroyed while the loop runs, and the lookup at
    // the end then has to find it anew.
    Handle owner;
    bool reenable;
    ~End() {
      d.request_ = nullptr;
      if (Window* w = reenable ? fromHandle(owner) : nullptr) w->enable(true);
      if (d.alive()) d.destroy();
    }
  } end{*this, top ? top->handle() : Handle{}, reenable};
  // If the window died while being built, a result given to endDialog by then still counts;
  // otherwise it is a cancel.
  if (!build(owner, title, rect)) return r.done ? r.result : IDCANCEL;
  Loop& loop = Loop::current();
  loop.runModal([&] { return r.done || !alive(); }, [&] {
    if (!r.done && alive()) loop.backend().modal(r);
  });
  return r.done ? r.result : IDCANCEL;
}

// A modal dialog is only hidden here, since doModal is still on the stack and destroys it on the
// way out. A modeless one goes at once and its result is dropped.
void Dialog::endDialog(int result) {
  if (request_) {
    request_->complete(result);
    show(false);
  } else {
    destroy();
  }
}

namespace {

bool fileDialog(ModalRequest::Kind kind, Window* owner, FileDialogOptions& o) {
  ModalRequest r;
  r.kind = kind;
  r.owner = owner;
  r.caption = o.title;
  r.filter = o.filter;
  r.defaultExt = o.defaultExt;
  r.path = o.fileName;
  r.folder = o.folder;
  r.flags = o.flags;
  r.filterIndex = o.filterIndex;
  // On cancel or an empty path the caller's options stay untouched.
  if (Loop::current().ask(r) != IDOK || r.path.empty()) return false;
  std::string path = r.path;
  // The default extension goes on a name that has none.
  std::size_t slash = path.find_last_of('/');
  // Only the last path component is searched for a dot: with "txt", "/a.b/report" becomes
  // "/a.b/report.txt", while "/a/notes.old" is kept.
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!o.defaultExt.empty() && base.find('.') == std::string::npos) path += "." + o.defaultExt;
  o.fileName = path;
  o.filterIndex = r.filterIndex;
  return true;
}

}  // namespace

bool openFileDialog(Window* owner, FileDialogOptions& options) {
  return fileDialog(ModalRequest::Kind::OpenFile, owner, options);
}

bool saveFileDialog(Window* owner, FileDialogOptions& options) {
  return fileDialog(ModalRequest::Kind::SaveFile, owner, options);
}

std::optional<std::string> browseForFolder(Window* owner, const std::string& prompt, const std::string& initial) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::Folder;
  r.owner = owner;
  r.text = prompt;
  r.folder = initial;
  if (Loop::current().ask(r) != IDOK || r.folder.empty()) return std::nullopt;
  return r.folder;
}

bool chooseColor(Window* owner, Color& color) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::Color;
  r.owner = owner;
  r.color = color;
  if (Loop::current().ask(r) != IDOK) return false;
  color = r.color;
  return true;
}

// color may be null when the caller wants only the font.
bool chooseFont(Window* owner, Font& font, Color* color) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::Font;
  r.owner = owner;
  r.font = font;
  if (color) r.color = *color;
  if (Loop::current().ask(r) != IDOK) return false;
  font = r.font;
  if (color) *color = r.color;
  return true;
}

bool printSetupDialog(Window* owner, PrintSetup& setup) {
  ModalRequest r;
  r.kind = ModalRequest::Kind::PrintSetup;
  r.owner = owner;
  r.printer = setup.printer;
  r.copies = setup.copies;
  r.landscape = setup.landscape;
  if (Loop::current().ask(r) != IDOK) return false;
  setup.printer = r.printer;
  setup.copies = r.copies;
  setup.landscape = r.landscape;
  return true;
}

}  // namespace platform::win
