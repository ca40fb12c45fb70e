#pragma once
// Message numbers, notification codes, styles and the small value types every
// window of the framework speaks. The numbers are the well-known values of the
// Windows user interface, kept so that code written against them keeps its ids.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::win {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A window handle: valid while the window lives, never reused, so a stale
// handle is detectably invalid (isWindow).
struct Handle {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const Handle&) const = default;
  LParam toParam() const { return static_cast<LParam>(value); }
  static Handle fromParam(std::intptr_t p) { return Handle{static_cast<std::uint32_t>(p)}; }
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int cx = 0, cy = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

// Colour as 0x00BBGGRR.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

constexpr unsigned loWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned hiWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
constexpr WParam makeWParam(unsigned lo, unsigned hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); }

// Modifier keys held while a key message was made.
enum Modifier : unsigned { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

struct Message {
  Handle window;
  unsigned id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint64_t time = 0;   // loop clock, milliseconds
  unsigned modifiers = 0;   // key messages: Modifier bits
  char32_t character = 0;   // key down: the character the key makes (0 = none)
  int mapPos = -1;          // internal: message map entry being run (chaining)
  bool toFocus = false;     // internal: user input, for the focus window of the moment it is handled
  bool fromMouse = false;   // internal: mouse input, for the capture window of the moment it is handled
};

// The point of a mouse message's lParam (each coordinate a signed 16-bit
// value: left of or above a window they are negative) and back.
constexpr Point pointOfParam(LParam l) {
  return Point{static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
}
constexpr LParam paramOfPoint(Point p) {
  return static_cast<LParam>((static_cast<std::uint32_t>(p.x) & 0xFFFF) | ((static_cast<std::uint32_t>(p.y) & 0xFFFF) << 16));
}

// Buttons and keys held, in wParam of a mouse message.
constexpr WParam MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

// Cursor shapes (Loop::setCursor), as a window sets them in its WM_SETCURSOR.
enum class Cursor { Arrow, IBeam, Wait, Cross, UpArrow, SizeAll, SizeNWSE, SizeNESW, SizeWE, SizeNS, No, Hand, AppStarting };
// WM_SETCURSOR: lParam's low word is where the mouse is, the high word the mouse message.
constexpr unsigned HTNOWHERE = 0, HTCLIENT = 1;

// ---- messages
constexpr unsigned WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                   WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
                   WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
                   WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                   WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_TIMECHANGE = 0x001E, WM_GETMINMAXINFO = 0x0024,
                   WM_CTLCOLOR = 0x0019, WM_SETCURSOR = 0x0020, WM_DRAWITEM = 0x002B,
                   WM_MEASUREITEM = 0x002C, WM_VKEYTOITEM = 0x002E, WM_CHARTOITEM = 0x002F,
                   WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_NOTIFY = 0x004E,
                   WM_CONTEXTMENU = 0x007B, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
                   WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                   WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
                   WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
                   WM_INITMENUPOPUP = 0x0117, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
                   WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
                   WM_CTLCOLORSTATIC = 0x0138, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                   WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
                   WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
                   WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233, WM_COPY = 0x0301, WM_PASTE = 0x0302,
                   WM_COMMANDHELP = 0x0365, WM_USER = 0x0400, WM_APP = 0x8000;
// A notification a parent hands back to the control that sent it.
constexpr unsigned WM_REFLECT_BASE = 0xBC00;

// Edit and button messages the framework itself uses.
constexpr unsigned EM_SETSEL = 0x00B1, BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5;
// Dialog: ask the default push button id.
constexpr unsigned DM_GETDEFID = WM_USER + 0;

// WM_SYSCOMMAND
constexpr unsigned SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;

// WM_GETDLGCODE answers
constexpr unsigned DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                   DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010, DLGC_UNDEFPUSHBUTTON = 0x0020,
                   DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080, DLGC_STATIC = 0x0100,
                   DLGC_BUTTON = 0x2000;

// ---- virtual keys
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
              VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
              VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
              VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71,
              VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77,
              VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;

// ---- window styles
constexpr std::uint32_t WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
                        WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
                        WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u,
                        WS_MAXIMIZE = 0x01000000u, WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u,
                        WS_DLGFRAME = 0x00400000u, WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u,
                        WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u, WS_GROUP = 0x00020000u,
                        WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x00000010u, WS_EX_TOPMOST = 0x00000008u,
                        WS_EX_CLIENTEDGE = 0x00000200u, WS_EX_RTLREADING = 0x00002000u,
                        WS_EX_LAYOUTRTL = 0x00400000u;

// ---- show commands (Window::showWindow) and WM_SIZE kinds
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4,
              SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9,
              SW_SHOWDEFAULT = 10;
constexpr WParam SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

// ---- dialog and message box results
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// ---- scroll codes and bars
constexpr unsigned SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                   SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;

// ---- WM_NOTIFY header. Notifications carry a pointer to it (or to a
// structure that starts with it) in lParam.
struct NotifyHeader {
  Handle from;
  int idFrom = 0;
  int code = 0;
};
inline NotifyHeader& notifyOf(const Message& m) { return *reinterpret_cast<NotifyHeader*>(m.lParam); }

constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RETURN = -4, NM_RCLICK = -5, NM_SETFOCUS = -7,
              NM_KILLFOCUS = -8;

// Items of owner-drawn controls (WM_DRAWITEM / WM_MEASUREITEM).
class DeviceContext;
constexpr unsigned ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_LISTVIEW = 102;
constexpr unsigned ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004,
                   ODS_CHECKED = 0x0008, ODS_FOCUS = 0x0010;
struct DrawItem {
  unsigned controlType = 0;
  int controlId = 0;
  int item = -1;
  unsigned state = 0;
  Handle control;
  DeviceContext* dc = nullptr;
  Rect rect;
  std::uintptr_t itemData = 0;
};
struct MeasureItem {
  unsigned controlType = 0;
  int controlId = 0;
  int item = -1;
  int width = 0;
  int height = 0;
  std::uintptr_t itemData = 0;
};

// WM_GETMINMAXINFO: the sizes a user may give a top-level window.
struct MinMaxInfo {
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;
};

// Files dropped on a window (WM_DROPFILES, lParam points to it).
struct DroppedFiles {
  std::vector<std::string>* files = nullptr;
  Point point;
};

}  // namespace platform::win
