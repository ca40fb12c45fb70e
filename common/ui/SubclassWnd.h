#pragma once
// Watching another window's messages from an object that is not a window
// (the parent of a form control, say), without touching the window's own
// class. Several objects may hook one window: the one hooked last sees each
// message first, and each passes on what it does not handle (WindowProc's
// default), the last to the window's own procedure. Every hook of a window
// comes off before the window's own procedure sees WM_NCDESTROY, so no hook
// outlives its window; while a hook handles a message, that message is the
// current one for any code it calls (platform::win::Window::currentMessage).
#include "platform/win/Window.h"

class CSubclassWnd {
 public:
  CSubclassWnd();
  virtual ~CSubclassWnd();  // unhooks
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // Hooks `window` in front of its other hooks; with none (nullptr or an
  // invalid handle) unhooks this object. Always 1, as a hook of a window
  // that is gone simply stays unhooked.
  int HookWindow(platform::win::Window* pWindow);
  int HookWindow(platform::win::Handle window);
  // The hooked window; invalid when not hooked (also once the window is gone).
  platform::win::Handle GetHwnd() const;
  bool IsHooked() const { return static_cast<bool>(GetHwnd()); }

  // A message of the hooked window. The default passes it on down the chain
  // (the next hook, else the window's own procedure).
  virtual platform::win::LResult WindowProc(unsigned message, platform::win::WParam wParam,
                                            platform::win::LParam lParam);

 private:
  class Filter : public platform::win::MessageFilter {
   public:
    explicit Filter(CSubclassWnd& owner) : m_owner(owner) {}
    platform::win::LResult filterMessage(platform::win::Message& m) override;
    platform::win::LResult PassOn(platform::win::Message& m) { return passOn(m); }

   private:
    CSubclassWnd& m_owner;
  };
  Filter m_filter;
  platform::win::Message* m_pMessage = nullptr;  // the message being handled
};
