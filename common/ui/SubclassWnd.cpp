/*
 * Routes a hooked window's messages into a virtual method. The filter records the message as
 * current and calls WindowProc, whose default writes its arguments back into that message and
 * passes it on.
 */
#include "common/ui/SubclassWnd.h"

using namespace platform::win;

CSubclassWnd::CSubclassWnd() : m_filter(*this) {}

CSubclassWnd::~CSubclassWnd() { m_filter.unhook(); }

int CSubclassWnd::HookWindow(Window* pWindow) { return HookWindow(pWindow ? pWindow->handle() : Handle{}); }

int CSubclassWnd::HookWindow(Handle window) {
  if (!window || !m_filter.hook(window)) m_filter.unhook();
  return 1;
}

Handle CSubclassWnd::GetHwnd() const {
  Handle h = m_filter.hooked();
  return isWindow(h) ? h : Handle{};
}

LResult CSubclassWnd::Filter::filterMessage(Message& m) {
  Message* outer = m_owner.m_pMessage;
  m_owner.m_pMessage = &m;
  // Handling a message can bring in another one; the destructor puts the outer message back on
  // every way out, exceptions included.
  struct Restore {
    CSubclassWnd& o;
    Message* p;
    ~Restore() { o.m_pMessage = p; }
  } restore{m_owner, outer};
  return m_owner.WindowProc(m.id, m.wParam, m.lParam);
}

LResult CSubclassWnd::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  // Without a current message there is nothing to pass on.
  if (!m_pMessage) return 0;
  // Passed on as the message it is now (a hook may have changed its parameters).
  Message& m = *m_pMessage;
  m.id = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m_filter.PassOn(m);
}
