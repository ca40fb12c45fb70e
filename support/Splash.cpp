// HXSplash: the product picture with one line of text for five seconds, or
// until a click. 8-bit texts (UTF-8).
#include <cstdint>
#include <string>

#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "support/Picture.h"

namespace {

namespace win = platform::win;

constexpr unsigned kTimer = 12;
constexpr unsigned kShowMs = 5000;
constexpr std::uint32_t SS_SUNKEN = 0x1000;

// Bitmap 123 of this library.
const win::Bitmap& picture() {
  // The control keeps a pointer to this bitmap, so it has to outlive the dialog.
  static const win::Bitmap b = support::productPicture(370, 250, "HXSplash 123");
  return b;
}

class SplashDlg : public win::Dialog {
 public:
  explicit SplashDlg(std::string text) : text_(std::move(text)) {
    win::MessageMap<SplashDlg>(this)
        .on(win::WM_TIMER, &SplashDlg::onTimer)
        .on(win::WM_LBUTTONDOWN, &SplashDlg::onClick);
  }

 protected:
  void buildControls() override {
    setStyle(win::WS_POPUP | win::WS_VISIBLE);  // no caption, no border
    win::DialogLayout l(*this);
    if (auto* p = l.add<support::PictureControl>(123, {0, 0, 370, 252}, win::WS_CHILD | win::WS_VISIBLE)) {
      p->setPicture(&picture());
      // A click on the picture goes to the control and not to the dialog, so it is passed on here;
      // onClick covers the rest of the window.
      p->onLeftClick = [this] { end(0); };
    }
    l.add<win::Static>(501, {4, 254, 366, 264}, win::WS_CHILD | win::WS_VISIBLE | win::SS_CENTER | SS_SUNKEN);
    // The picture ends at 252 and the text at 264, which leaves 2 units below it.
    l.sizeWindow({370, 266});
    centerOver(nullptr);
  }
  bool onInitDialog() override {
    setItemText(501, text_);
    setTimer(kTimer, kShowMs);
    return false;
  }
  // OK and Cancel are overridden to do nothing, so the keys that trigger them don't close the
  // splash.
  void onOK() override {}
  void onCancel() override {}

 private:
  win::LResult onTimer(win::Message& m) {
    if (m.wParam == kTimer) end(1);
    return 0;
  }
  win::LResult onClick(win::Message&) {
    end(0);
    return 0;
  }
  // Both ways out pass through here, so the timer is stopped before the dialog ends.
  void end(int result) {
    killTimer(kTimer);
    endDialog(result);
  }
  std::string text_;
};

}  // namespace

// The caller waits until the splash closes. Whether time ran out (1) or the user clicked (0) is
// dropped.
extern "C" __attribute__((visibility("default"))) int Splash(const char* text, void* owner) {
  win::Window* ownerWin = win::Window::fromHandle(win::Handle::fromParam(reinterpret_cast<std::intptr_t>(owner)));
  SplashDlg dlg(text ? text : "");
  dlg.doModal(ownerWin, "", {0, 0, 100, 100});
  return 0;
}
