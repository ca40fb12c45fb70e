/*
 * Gives the basic child controls (static, edit, button, combo box, list box) their behaviour on
 * top of Window. Messages reach each control's defaultProc, which turns keys, mouse and text
 * messages into calls such as typeChar, click, choose or moveCaret; what it does not handle goes
 * to Control::defaultProc and then Window::defaultProc. Those calls change the state first and
 * then tell the parent with notifyParent. The parent may destroy the control while it is being
 * told, so several methods save handle() beforehand and go on only if isWindow still holds.
 * Painting asks the parent for a brush, or for the whole drawing when the control is owner-drawn.
 */
#include "platform/win/Controls.h"

#include <algorithm>
#include <cctype>

#include "platform/win/DeviceContext.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/Loop.h"
#include "platform/win/Text.h"

namespace platform::win {

namespace {

// Folds text for the list's sorting and searching. The cast to unsigned char matters because
// tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 text can be.
std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- Control

bool Control::create(Window* parent, int id, const Rect& rect, std::uint32_t style, const std::string& text) {
  CreateParams p;
  p.className = className_;
  p.title = text;
  // WS_CHILD is added whatever style the caller passes.
  p.style = style | WS_CHILD;
  p.rect = rect;
  p.parent = parent;
  p.id = id;
  return Window::create(p);
}

LResult Control::defaultProc(Message& m) {
  // 0xFFFF marks a control that has no focus code and so sends nothing. Subclasses set their codes
  // in the constructor, and must pass focus messages on to here for the parent to hear of them.
  if (m.id == WM_SETFOCUS && setFocusCode_ != 0xFFFF) notifyParent(setFocusCode_);
  if (m.id == WM_KILLFOCUS && killFocusCode_ != 0xFFFF) notifyParent(killFocusCode_);
  return Window::defaultProc(m);
}

// Prepares the context for a control's own drawing: the font selected here stays in place for the
// drawText that follows. The parent may set up the same context while it handles the colour
// message.
void Control::paintBackground(unsigned ctlColorMessage, DeviceContext& dc) {
  if (const Font* f = font()) dc.selectFont(*f);
  const Brush* brush = nullptr;
  if (parent())
    brush = reinterpret_cast<const Brush*>(
        parent()->send(ctlColorMessage, reinterpret_cast<WParam>(&dc), handle().toParam()));
  // The parent's answer is the address of a Brush, so that brush must still exist when the handler
  // has returned. An answer of 0 leaves the background unfilled.
  if (brush) dc.fillRect(clientRect(), *brush);
}

// The parent answers by writing into the MeasureItem during the send. The proposed height goes in
// as the default, and a result of zero or less falls back to it.
int Control::askItemHeight(unsigned controlType, int height) {
  if (!parent()) return height;
  MeasureItem mi;
  mi.controlType = controlType;
  mi.controlId = id();
  mi.height = height;
  parent()->send(WM_MEASUREITEM, static_cast<WParam>(id()), reinterpret_cast<LParam>(&mi));
  return mi.height > 0 ? mi.height : height;
}

// The DrawItem lives on this stack frame and the context belongs to the caller, so the parent may
// use both only until the send returns.
void Control::askParentToDraw(unsigned controlType, int item, DeviceContext* dc, const Rect& r, unsigned state,
                              std::uintptr_t data) {
  if (!parent()) return;
  DrawItem di;
  di.controlType = controlType;
  di.controlId = id();
  di.item = item;
  di.control = handle();
  di.dc = dc;
  di.rect = r;
  di.state = state;
  di.itemData = data;
  parent()->send(WM_DRAWITEM, static_cast<WParam>(id()), reinterpret_cast<LParam>(&di));
}

LResult Static::defaultProc(Message& m) {
  if (m.id == WM_GETDLGCODE) return DLGC_STATIC;
  if (m.id == WM_PAINT) {
    auto dc = beginPaint();
    Rect r = clientRect();
    unsigned flags = DT_SINGLELINE | DT_VCENTER;
    // The alignment sits in the low two bits of the style as a value, not as separate flags, so it
    // is masked and compared.
    if ((style() & 0x3) == SS_CENTER) flags |= DT_CENTER;
    if ((style() & 0x3) == SS_RIGHT) flags |= DT_RIGHT;
    paintBackground(WM_CTLCOLORSTATIC, *dc);
    dc->drawText(text(), r, flags);
    return 0;
  }
  return Control::defaultProc(m);
}

// ---------------------------------------------------------------- Edit

Edit::Edit() : Edit("Edit") {}

Edit::Edit(std::string className) : Control(std::move(className)) {
  setDefaultCursor(Cursor::IBeam);
  setFocusCode_ = EN_SETFOCUS;
  killFocusCode_ = EN_KILLFOCUS;
}

// Stores edited text while keeping the selection. It goes straight to Window::defaultProc because
// this class's own WM_SETTEXT handling would move the selection to 0 and clear modified_.
void Edit::setContent(std::u32string text, bool notify) {
  std::string utf8 = toUtf8(text);
  Message m;
  m.window = handle();
  m.id = WM_SETTEXT;
  m.lParam = reinterpret_cast<LParam>(&utf8);
  Window::defaultProc(m);
  if (notify) {
    // Set before the notifications, so a parent that asks during EN_UPDATE or EN_CHANGE already
    // sees the edit as modified.
    modified_ = true;
    notifyParent(EN_UPDATE);
    notifyParent(EN_CHANGE);
  }
}

// Positions count characters, not UTF-8 bytes. A negative start drops the selection and leaves the
// caret at its end; a negative end means the end of the text. With five characters, (0, -1)
// selects 0 to 5, and (4, 2) is stored as 2 to 4.
void Edit::setSel(int start, int end) {
  int len = static_cast<int>(charCount(text()));
  if (start < 0) {
    selStart_ = selEnd_ = std::clamp(selEnd_, 0, len);
    return;
  }
  if (end < 0 || end > len) end = len;
  start = std::min(start, len);
  selStart_ = std::min(start, end);
  selEnd_ = std::max(start, end);
  changed(Change::State);
}

// The path shared by typing, deleting and pasting. It works in UTF-32 so that positions are
// characters, and clamps the selection in case the text has become shorter since it was set.
void Edit::replaceSel(const std::string& text) {
  std::u32string t = toUtf32(this->text());
  std::u32string ins = toUtf32(text);
  int len = static_cast<int>(t.size());
  int a = std::clamp(selStart_, 0, len), b = std::clamp(selEnd_, 0, len);
  if (limit_ > 0) {
    // The selected characters are about to go, so they count as free room. With a limit of 10, 8
    // characters and 3 of them selected, room is 10 - (8 - 3) = 5, and an insertion of 7 is cut to
    // its first 5.
    int room = limit_ - (len - (b - a));
    if (room < static_cast<int>(ins.size())) {
      ins.resize(static_cast<std::size_t>(std::max(room, 0)));
      notifyParent(EN_MAXTEXT);
      // Nothing fits and nothing is selected, so the text stays as it is and no change is
      // reported. With a selection the call goes on and deletes it.
      if (ins.empty() && a == b) return;
    }
  }
  t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ins);
  selStart_ = selEnd_ = a + static_cast<int>(ins.size());
  Handle self = handle();
  // Called with the selection already moved but before the new text is stored. The window is
  // checked again afterwards because setContent needs it alive.
  textReplaced(a, b - a, static_cast<int>(ins.size()));
  if (isWindow(self)) setContent(std::move(t), true);
}

void Edit::setReadOnly(bool on) { setStyle(on ? (style() | ES_READONLY) : (style() & ~ES_READONLY)); }

std::string Edit::displayText() const {
  if (!password()) return text();
  // One star for each character, so a letter of several UTF-8 bytes does not show as several
  // stars.
  return std::string(charCount(text()), '*');
}

int Edit::lineCount() const {
  // Empty text counts as one line, and a final line break opens another: "a\r\n" gives 2.
  int n = 1;
  for (char c : text())
    if (c == '\n') ++n;
  return n;
}

std::string Edit::line(int index) const {
  std::string cur;
  int i = 0;
  for (char c : text()) {
    if (c == '\n') {
      if (i == index) return cur;
      ++i;
      cur.clear();
    } else if (c != '\r') {
      cur.push_back(c);
    }
  }
  // The last line has no '\n' to end it, so it is returned here. An index outside the text gives
  // an empty string.
  return i == index ? cur : std::string{};
}

void Edit::typeChar(char32_t c) {
  if (readOnly()) return;
  if (c == 8) {
    if (selStart_ == selEnd_) {
      if (selStart_ == 0) return;
      // Backspace without a selection first selects the character before the caret, so that
      // replaceSel removes it.
      --selStart_;
    }
    replaceSel("");
    return;
  }
  if (c == 3) {  // Ctrl+C
    send(WM_COPY);
    return;
  }
  if (c == 0x16) {  // Ctrl+V
    send(WM_PASTE);
    return;
  }
  if (c == 0x18) {  // Ctrl+X
    send(WM_COPY);
    replaceSel("");
    return;
  }
  if (c == '\r') {
    if (multiLine()) replaceSel("\r\n");
    return;
  }
  // The control characters not handled above are dropped here.
  if (c < 0x20) return;
  if (hasStyle(ES_NUMBER) && (c < '0' || c > '9')) return;
  // Only ASCII letters are converted, by the fixed distance of 32 between the cases: 'a' (97)
  // becomes 'A' (65).
  if (hasStyle(ES_UPPERCASE) && c >= 'a' && c <= 'z') c -= 32;
  if (hasStyle(ES_LOWERCASE) && c >= 'A' && c <= 'Z') c += 32;
  replaceSel(toUtf8(c));
}

LResult Edit::defaultProc(Message& m) {
  switch (m.id) {
    case WM_SETTEXT: {
      // The old length has to be taken before Window::defaultProc overwrites the text, since
      // textReplaced reports the whole old text as replaced.
      int old = static_cast<int>(charCount(text()));
      Window::defaultProc(m);
      textReplaced(0, old, static_cast<int>(charCount(text())));
      selStart_ = selEnd_ = 0;
      // Text set from outside counts as unmodified; only a change made through setContent with
      // notify sets the flag.
      modified_ = false;
      notifyParent(EN_CHANGE);
      return 1;
    }
    case WM_GETDLGCODE: {
      unsigned code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // wParam carries the key being asked about. Enter is claimed only by a multi-line edit with
      // ES_WANTRETURN; otherwise the dialog is free to use it for its default button.
      if (multiLine() && hasStyle(ES_WANTRETURN) && m.wParam == static_cast<WParam>(VK_RETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case EM_SETSEL:
      setSel(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
      return 0;
    case WM_CHAR:
      typeChar(static_cast<char32_t>(m.wParam));
      return 0;
    case WM_COPY:
      // A password's text is kept off the clipboard, and an empty selection leaves the clipboard's
      // content alone.
      if (!password() && selEnd_ > selStart_) {
        std::u32string t = toUtf32(text());
        Loop::current().setClipboardText(
            toUtf8(t.substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selEnd_ - selStart_))));
      }
      return 0;
    case WM_PASTE:
      if (!readOnly()) {
        std::string clip = Loop::current().clipboardText();
        // A single-line edit takes only what precedes the first line break: "ab\r\ncd" pastes
        // "ab". Without a break, find_first_of gives npos and the whole text is kept.
        if (!multiLine()) clip = clip.substr(0, clip.find_first_of("\r\n"));
        replaceSel(clip);
      }
      return 0;
    case WM_KEYDOWN: {
      int len = static_cast<int>(charCount(text()));
      bool shift = (m.modifiers & ModShift) != 0;
      int caret = selEnd_;
      switch (static_cast<int>(m.wParam)) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(len, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
          if (!readOnly()) {
            // With no selection, Delete first selects the character after the caret, the mirror of
            // what backspace does in typeChar.
            if (selStart_ == selEnd_ && selEnd_ < len) ++selEnd_;
            replaceSel("");
          }
          return 0;
        default:
          return 0;
      }
      if (shift) selEnd_ = caret;
      else selStart_ = selEnd_ = caret;
      // Restores selStart_ <= selEnd_, which replaceSel and WM_COPY rely on when they subtract the
      // two to get a length.
      if (selStart_ > selEnd_) std::swap(selStart_, selEnd_);
      return 0;
    }
    case WM_PAINT: {
      auto dc = beginPaint();
      Rect r = clientRect();
      paintBackground(readOnly() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, *dc);
      dc->drawText(displayText(), r, multiLine() ? DT_LEFT : DT_SINGLELINE | DT_VCENTER);
      return 0;
    }
    default:
      return Control::defaultProc(m);
  }
}

// ---------------------------------------------------------------- Button

void Button::setCheck(int state) {
  // Setting the same state again causes no repaint and no change report. The parent is not
  // notified here; that is left to click().
  if (check_ == state) return;
  check_ = state;
  changed(Change::State);
  invalidate();
}

void Button::setDefault(bool on) {
  unsigned k = kind();
  // The kind shares the BS_TYPEMASK bits with the default mark, so writing them on a check box or
  // radio button would turn it into a push button.
  if (k != BS_PUSHBUTTON && k != BS_DEFPUSHBUTTON) return;
  setStyle((style() & ~BS_TYPEMASK) | (on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
}

void Button::setPushed(bool on) {
  if (pushed_ == on) return;
  pushed_ = on;
  invalidate();
}

// The common end of the mouse, the space key and BM_CLICK. The automatic kinds change their own
// check first, so the parent sees the new state in BN_CLICKED; for other kinds only the
// notification is sent.
void Button::click() {
  if (!alive() || !enabledInTree() || kind() == BS_GROUPBOX) return;
  Handle self = handle();
  switch (kind()) {
    case BS_AUTOCHECKBOX:
      setCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Steps through the three states in a circle: 0, 1, 2 and back to 0.
      setCheck((check_ + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      if (parent()) {
        // Unchecks the other automatic radio buttons of the group.
        const auto& sib = parent()->children();
        auto it = std::find(sib.begin(), sib.end(), this);
        // A group runs from a sibling with WS_GROUP up to the one before the next such sibling.
        // With WS_GROUP on siblings 1 and 4, a click on sibling 2 gives first = 1 and last = 3.
        std::size_t idx = static_cast<std::size_t>(it - sib.begin()), first = idx, last = idx;
        while (first > 0 && !sib[first]->hasStyle(WS_GROUP)) --first;
        while (last + 1 < sib.size() && !sib[last + 1]->hasStyle(WS_GROUP)) ++last;
        for (std::size_t i = first; i <= last; ++i) {
          // The range may hold other kinds of control, such as labels; the cast gives null for
          // those and they are passed over.
          auto* b = dynamic_cast<Button*>(sib[i]);
          if (b && b != this && b->kind() == BS_AUTORADIOBUTTON) b->setCheck(BST_UNCHECKED);
        }
      }
      setCheck(BST_CHECKED);
      break;
    default:
      break;
  }
  if (isWindow(self)) notifyParent(BN_CLICKED);
}

LResult Button::defaultProc(Message& m) {
  switch (m.id) {
    case WM_GETDLGCODE:
      switch (kind()) {
        case BS_PUSHBUTTON: case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_KEYDOWN:
      if (m.wParam == static_cast<WParam>(VK_SPACE)) setPushed(true);
      return Control::defaultProc(m);
    case WM_KEYUP:
      if (m.wParam == static_cast<WParam>(VK_SPACE)) {
        setPushed(false);
        click();
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (kind() != BS_GROUPBOX) {
        setPushed(true);
        // Capture keeps the moves and the release coming here even when the mouse has left the
        // button.
        setCapture();
      }
      return Control::defaultProc(m);
    case WM_MOUSEMOVE:
      // While held, the look follows whether the mouse is over the button.
      if (hasCapture()) setPushed(clientRect().contains(pointOfParam(m.lParam)));
      return Control::defaultProc(m);
    case WM_LBUTTONUP: {
      // A press dragged off the button and let go there is no click.
      const bool held = hasCapture();
      const bool over = !held || clientRect().contains(pointOfParam(m.lParam));
      setPushed(false);
      if (held) releaseCapture();
      // The click comes last because the parent may destroy the button in answer to it; no member
      // is touched afterwards.
      if (over) click();
      return 0;
    }
    case WM_CAPTURECHANGED:
    case WM_KILLFOCUS:
      // Losing the capture or the focus only clears the pressed look and does not click.
      setPushed(false);
      return Control::defaultProc(m);
    case BM_GETSTATE:
      return check_ | (pushed_ ? BST_PUSHED : 0);
    case BM_SETSTATE:
      setPushed(m.wParam != 0);
      return 0;
    case BM_CLICK:
      click();
      return 0;
    case BM_GETCHECK:
      return check_;
    case BM_SETCHECK:
      setCheck(static_cast<int>(m.wParam));
      return 0;
    case WM_PAINT: {
      auto dc = beginPaint();
      if (kind() == BS_OWNERDRAW && parent()) {
        // A button has no rows, so -1 is passed as the item.
        askParentToDraw(ODT_BUTTON, -1, dc.get(), clientRect(),
                        (hasFocus() ? ODS_FOCUS : 0) | (enabledInTree() ? 0 : ODS_DISABLED) |
                            (pushed_ ? ODS_SELECTED : 0));
        return 0;
      }
      paintBackground(WM_CTLCOLORBTN, *dc);
      Rect r = clientRect();
      dc->drawText(text(), r, DT_SINGLELINE | DT_VCENTER | (kind() <= BS_DEFPUSHBUTTON ? DT_CENTER : 0));
      return 0;
    }
    default:
      return Control::defaultProc(m);
  }
}

// ---------------------------------------------------------------- lists

int ListItems::add(const std::string& text) {
  if (!sorted) {
    items.push_back(Item{text});
    return static_cast<int>(items.size()) - 1;
  }
  std::string key = lower(text);
  // Needs the rows to be in lower-case order already. upper_bound puts an equal text after the
  // existing ones: adding "APPLE" to "Apple", "banana" gives index 1.
  auto it = std::upper_bound(items.begin(), items.end(), key,
                             [](const std::string& k, const Item& i) { return k < lower(i.text); });
  auto pos = items.insert(it, Item{text});
  return static_cast<int>(pos - items.begin());
}

int ListItems::insert(int index, const std::string& text) {
  // An index outside the list, such as -1, appends. The sorted flag is not looked at, so the row
  // goes exactly where asked.
  if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
  items.insert(items.begin() + index, Item{text});
  return index;
}

// Starts at the row behind `after`, wraps round and tries `after` itself last: with 4 rows and
// after = 2 the order is 3, 0, 1, 2. A negative value starts at row 0. For an empty list the loop
// does not run, so there is no division by zero.
int ListItems::findExact(int after, const std::string& text) const {
  int n = static_cast<int>(items.size());
  std::string key = lower(text);
  for (int k = 1; k <= n; ++k) {
    int i = ((after < 0 ? -1 : after) + k) % n;
    if (lower(items[static_cast<std::size_t>(i)].text) == key) return i;
  }
  return -1;
}

int ListItems::findPrefix(int after, const std::string& text) const {
  int n = static_cast<int>(items.size());
  std::string key = lower(text);
  for (int k = 1; k <= n; ++k) {
    int i = ((after < 0 ? -1 : after) + k) % n;
    // rfind with position 0 can match only at the start of the text, which makes this a prefix
    // test.
    if (lower(items[static_cast<std::size_t>(i)].text).rfind(key, 0) == 0) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox() : ListControl("ComboBox") {
  setFocusCode_ = CBN_SETFOCUS;
  killFocusCode_ = CBN_KILLFOCUS;
}

int ComboBox::addString(const std::string& text) {
  // The style is read at each add, so the list follows its current value.
  list_.sorted = hasStyle(CBS_SORT);
  return list_.add(text);
}

int ComboBox::insertString(int index, const std::string& text) { return list_.insert(index, text); }

int ComboBox::deleteString(int index) {
  if (index < 0 || index >= count()) return CB_ERR;
  list_.items.erase(list_.items.begin() + index);
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  return count();
}

void ComboBox::resetContent() {
  list_.items.clear();
  sel_ = -1;
  Message m;
  std::string empty;
  m.id = WM_SETTEXT;
  m.lParam = reinterpret_cast<LParam>(&empty);
  Window::defaultProc(m);
}

std::string ListControl::itemText(int index) const {
  return index >= 0 && index < count() ? list_.items[static_cast<std::size_t>(index)].text : std::string{};
}

bool ListControl::setItemData(int index, std::uintptr_t data) {
  if (index < 0 || index >= count()) return false;
  list_.items[static_cast<std::size_t>(index)].data = data;
  return true;
}

std::uintptr_t ListControl::itemData(int index) const {
  return index >= 0 && index < count() ? list_.items[static_cast<std::size_t>(index)].data : 0;
}

// Selects a row and shows its text without notifying the parent; choose() is the user's way in.
// The text goes straight to Window::defaultProc because a drop list's WM_SETTEXT handler calls
// this method, and sending that message here would recurse.
int ComboBox::setCurSel(int index) {
  if (index < 0 || index >= count()) {
    sel_ = -1;
    std::string empty;
    Message m;
    m.id = WM_SETTEXT;
    m.lParam = reinterpret_cast<LParam>(&empty);
    Window::defaultProc(m);
    return CB_ERR;
  }
  sel_ = index;
  std::string t = itemText(index);
  Message m;
  m.id = WM_SETTEXT;
  m.lParam = reinterpret_cast<LParam>(&t);
  Window::defaultProc(m);
  changed(Change::State);
  return index;
}

int ComboBox::selectString(int after, const std::string& prefix) {
  int i = list_.findPrefix(after, prefix);
  // Without a match, the present selection and text stay as they are.
  if (i >= 0) setCurSel(i);
  return i;
}

void ComboBox::showDropDown(bool on) {
  if (dropped_ == on) return;
  // Sent while the list still counts as closed, so the parent can fill it before it opens.
  // CBN_CLOSEUP, in contrast, follows the change of the flag.
  if (on) notifyParent(CBN_DROPDOWN);
  dropped_ = on;
  changed(Change::State);
  if (!on) notifyParent(CBN_CLOSEUP);
}

void ComboBox::choose(int index) {
  if (!enabledInTree() || index < 0 || index >= count()) return;
  Handle self = handle();
  setCurSel(index);
  notifyParent(CBN_SELCHANGE);
  // Each notification may destroy the control, so the handle is checked before dropped_ is read
  // and again before the list is closed.
  if (isWindow(self) && dropped_) {
    notifyParent(CBN_SELENDOK);
    if (isWindow(self)) showDropDown(false);
  }
}

LResult ComboBox::defaultProc(Message& m) {
  switch (m.id) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropList() ? 0 : DLGC_HASSETSEL);
    case WM_KEYDOWN:
      switch (static_cast<int>(m.wParam)) {
        // In an empty list count() - 1 is -1, which choose() rejects, so the keys need no check of
        // their own.
        case VK_DOWN: choose(std::min(sel_ + 1, count() - 1)); break;
        case VK_UP: choose(std::max(sel_ - 1, 0)); break;
        case VK_HOME: choose(0); break;
        case VK_END: choose(count() - 1); break;
        case VK_F4: showDropDown(!dropped_); break;
        default: break;
      }
      return 0;
    case WM_CHAR: {
      char32_t c = static_cast<char32_t>(m.wParam);
      if (dropList()) {
        if (c >= 0x20) {
          // Searching from behind the current row lets a repeated key walk through the matches: in
          // "Apple", "Avocado", "Bean", typing "a" again and again selects 0, 1, 0.
          int i = list_.findPrefix(sel_, toUtf8(c));
          if (i >= 0) choose(i);
        }
        return 0;
      }
      std::u32string t = toUtf32(text());
      if (c == 8) {
        if (t.empty()) return 0;
        t.pop_back();
      } else if (c >= 0x20) {
        if (limit_ > 0 && static_cast<int>(t.size()) >= limit_) return 0;
        t.push_back(c);
      } else {
        return 0;
      }
      std::string u = toUtf8(t);
      Message s;
      s.id = WM_SETTEXT;
      s.lParam = reinterpret_cast<LParam>(&u);
      Window::defaultProc(s);
      // The selection follows the typed text: the row with the same text, ignoring case, or -1 if
      // there is none.
      sel_ = list_.findExact(-1, u);
      notifyParent(CBN_EDITUPDATE);
      notifyParent(CBN_EDITCHANGE);
      return 0;
    }
    case WM_SETTEXT:
      Window::defaultProc(m);
      if (dropList()) {
        // A drop list shows only its rows.
        int i = list_.findExact(-1, *reinterpret_cast<const std::string*>(m.lParam));
        // A match replaces the text with the row's own spelling; without one, setCurSel has
        // emptied the text and the caller gets CB_ERR.
        return setCurSel(i) == CB_ERR ? CB_ERR : 1;
      }
      sel_ = list_.findExact(-1, text());
      return 1;
    case WM_KILLFOCUS:
      // Closing first means the parent receives CBN_CLOSEUP before CBN_KILLFOCUS.
      if (dropped_) showDropDown(false);
      return Control::defaultProc(m);
    default:
      return Control::defaultProc(m);
  }
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox() : ListControl("ListBox") {
  setFocusCode_ = LBN_SETFOCUS;
  killFocusCode_ = LBN_KILLFOCUS;
}

int ListBox::addString(const std::string& text) {
  list_.sorted = hasStyle(LBS_SORT);
  int i = list_.add(text);
  // A row put in at or before the caret pushes the caret's row down by one. The selected flags
  // need no such care because they are stored in the items. A caret of -1 is left alone, as i is
  // at least 0.
  if (caret_ >= i) ++caret_;
  invalidate();
  return i;
}

int ListBox::insertString(int index, const std::string& text) {
  int i = list_.insert(index, text);
  if (caret_ >= i) ++caret_;
  invalidate();
  return i;
}

int ListBox::deleteString(int index) {
  if (index < 0 || index >= count()) return LB_ERR;
  list_.items.erase(list_.items.begin() + index);
  if (caret_ == index) caret_ = -1;
  else if (caret_ > index) --caret_;
  invalidate();
  return count();
}

void ListBox::resetContent() {
  list_.items.clear();
  caret_ = anchor_ = -1;
  top_ = 0;
  invalidate();
}

int ListBox::setCurSel(int index) {
  for (auto& i : list_.items) i.selected = false;
  // An index outside the list is also the way to clear the selection, although the answer is then
  // LB_ERR.
  if (index < 0 || index >= count()) {
    caret_ = -1;
    invalidate();
    return LB_ERR;
  }
  list_.items[static_cast<std::size_t>(index)].selected = true;
  caret_ = anchor_ = index;
  // Scrolls just far enough to show the row. At a height of 100 with rows of 20, 5 rows fit; going
  // to row 7 from top 0 gives top 7 - 5 + 1 = 3, which shows rows 3 to 7.
  int rows = std::max(1, rect().height() / itemHeight_);
  if (index < top_) top_ = index;
  if (index >= top_ + rows) top_ = index - rows + 1;
  changed(Change::State);
  invalidate();
  return index;
}

bool ListBox::setSel(int index, bool on) {
  // -1 addresses all the rows at once and leaves the caret where it is.
  if (index == -1) {
    for (auto& i : list_.items) i.selected = on;
  } else if (index >= 0 && index < count()) {
    list_.items[static_cast<std::size_t>(index)].selected = on;
    caret_ = index;
  } else {
    return false;
  }
  changed(Change::State);
  invalidate();
  return true;
}

bool ListBox::selected(int index) const {
  return index >= 0 && index < count() && list_.items[static_cast<std::size_t>(index)].selected;
}

int ListBox::selCount() const {
  return static_cast<int>(std::count_if(list_.items.begin(), list_.items.end(), [](const auto& i) { return i.selected; }));
}

std::vector<int> ListBox::selItems() const {
  std::vector<int> out;
  for (int i = 0; i < count(); ++i)
    if (selected(i)) out.push_back(i);
  return out;
}

void ListBox::setTopIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty list, because clamp requires that the
  // bounds are not reversed.
  top_ = std::clamp(index, 0, std::max(0, count() - 1));
  invalidate();
}

// The user's way to a row, by mouse or key. A single-selection list selects only that row, an
// extended one follows Shift and Ctrl, and a plain multiple one toggles the row. Unlike setCurSel
// and setSel, it notifies the parent, if LBS_NOTIFY is set.
void ListBox::moveCaret(int index, unsigned modifiers) {
  if (index < 0 || index >= count()) return;
  if (!multi()) {
    setCurSel(index);
  } else if (hasStyle(LBS_EXTENDEDSEL)) {
    if (modifiers & ModShift) {
      // Shift selects from the anchor and leaves the anchor in place, so the range can turn round:
      // with anchor 2, Shift on row 5 selects 2 to 5, and then Shift on row 0 selects 0 to 2. Ctrl
      // as well keeps the rows selected earlier.
      int a = anchor_ < 0 ? index : anchor_;
      if (!(modifiers & ModCtrl))
        for (auto& i : list_.items) i.selected = false;
      for (int i = std::min(a, index); i <= std::max(a, index); ++i) list_.items[static_cast<std::size_t>(i)].selected = true;
      caret_ = index;
    } else if (modifiers & ModCtrl) {
      auto& it = list_.items[static_cast<std::size_t>(index)];
      it.selected = !it.selected;
      caret_ = anchor_ = index;
    } else {
      setCurSel(index);
    }
  } else {
    auto& it = list_.items[static_cast<std::size_t>(index)];
    it.selected = !it.selected;
    caret_ = index;
  }
  changed(Change::State);
  invalidate();
  if (hasStyle(LBS_NOTIFY)) notifyParent(LBN_SELCHANGE);
}

void ListBox::clickItem(int index, unsigned modifiers) {
  if (!enabledInTree()) return;
  moveCaret(index, modifiers);
}

void ListBox::doubleClickItem(int index) {
  if (!enabledInTree() || index < 0 || index >= count()) return;
  Handle self = handle();
  // Acts as a plain click first, so the parent hears LBN_SELCHANGE before LBN_DBLCLK and may have
  // destroyed the list in between.
  moveCaret(index, 0);
  if (isWindow(self) && hasStyle(LBS_NOTIFY)) notifyParent(LBN_DBLCLK);
}

void ListBox::paint() {
  auto dc = beginPaint();
  int rows = std::max(1, rect().height() / itemHeight_);
  for (int i = top_; i < count() && i < top_ + rows; ++i) {
    Rect r{0, (i - top_) * itemHeight_, rect().width(), (i - top_ + 1) * itemHeight_};
    if (ownerDrawn() && parent()) {
      askParentToDraw(ODT_LISTBOX, i, dc.get(), r,
                      (selected(i) ? ODS_SELECTED : 0) | (i == caret_ && hasFocus() ? ODS_FOCUS : 0), itemData(i));
      // The parent may destroy the list while drawing a row; the loop's next test would then use
      // members of a dead window.
      if (!alive()) return;
    } else if (hasStyle(LBS_USETABSTOPS) && itemText(i).find('\t') != std::string::npos) {
      // The stops are in units of the font the row is drawn in.
      Font f = font() ? *font() : dialogFont();
      std::vector<int> stops = tabStopPixels(DialogUnits::measure(*dc, f), rect().width());
      // Selected before the layout because the pieces are measured with this context. The old font
      // is put back for the rows that follow.
      Font old = dc->selectFont(f);
      for (const TabbedPiece& p : layoutTabbedText(itemText(i), stops, [&](const std::string& t) { return dc->textExtent(t).cx; })) {
        Rect pr{r.left + p.x, r.top, r.right, r.bottom};
        dc->drawText(p.text, pr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      dc->selectFont(old);
    } else {
      dc->drawText(itemText(i), r, DT_SINGLELINE | DT_VCENTER);
    }
  }
}

bool ListBox::setTabStops(const std::vector<int>& dialogUnits) {
  for (std::size_t i = 0; i < dialogUnits.size(); ++i)
    if (dialogUnits[i] <= (i ? dialogUnits[i - 1] : 0)) return false;
  tabStops_ = dialogUnits;
  invalidate();
  if (alive()) changed(Change::Paint);
  return true;
}

std::vector<int> ListBox::tabStopPixels(const DialogUnits& units, int width) const {
  std::vector<int> stops = tabStops_.empty() ? std::vector<int>{32} : tabStops_;
  // Beyond the given stops the last gap repeats: {20, 50} has a step of 30 and goes on with 80,
  // 110 and so on until the width is reached. A single stop repeats its own distance.
  int step = stops.size() == 1 ? stops[0] : stops.back() - stops[stops.size() - 2];
  std::vector<int> px;
  for (int s : stops) px.push_back(units.toPixelsX(s));
  for (int next = stops.back() + step; px.back() < width; next += step) px.push_back(units.toPixelsX(next));
  return px;
}

// Splits the text at its tabs and gives each non-empty piece its x position. Stops must be in
// ascending order and in the same unit as the result of width().
std::vector<TabbedPiece> layoutTabbedText(const std::string& text, const std::vector<int>& stops,
                                          const std::function<int(const std::string&)>& width) {
  std::vector<TabbedPiece> out;
  int x = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = text.find('\t', start);
    std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!piece.empty()) out.push_back(TabbedPiece{x, piece});
    if (tab == std::string::npos) break;
    int end = x + (piece.empty() ? 0 : width(piece));
    // The next stop must lie strictly behind the text. With stops 40 and 80, a piece ending at 40
    // sends the next one to 80, and two tabs in a row use up two stops. Past the last stop the
    // next piece follows directly.
    auto next = std::upper_bound(stops.begin(), stops.end(), end);
    x = next == stops.end() ? end : *next;
    start = tab + 1;
  }
  return out;
}

LResult ListBox::defaultProc(Message& m) {
  switch (m.id) {
    case WM_CREATE:
      // The parent is asked for the row height once, at creation, and this height then serves
      // painting, scrolling and paging.
      if (ownerDrawn()) itemHeight_ = askItemHeight(ODT_LISTBOX, itemHeight_);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      paint();
      return 0;
    case WM_KEYDOWN: {
      int rows = std::max(1, rect().height() / itemHeight_);
      int c = caret_;
      switch (static_cast<int>(m.wParam)) {
        // May run past the end, as Page Down may; the min below brings it back to the last row.
        // From a caret of -1, Down goes to row 0. In an empty list the result is -1, which
        // moveCaret ignores.
        case VK_DOWN: c = c + 1; break;
        case VK_UP: c = std::max(c - 1, 0); break;
        case VK_HOME: c = 0; break;
        case VK_END: c = count() - 1; break;
        case VK_NEXT: c = c + rows; break;
        case VK_PRIOR: c = std::max(c - rows, 0); break;
        case VK_SPACE:
          if (hasStyle(LBS_MULTIPLESEL)) moveCaret(caret_, 0);
          return 0;
        default: return 0;
      }
      moveCaret(std::min(c, count() - 1), hasStyle(LBS_EXTENDEDSEL) ? m.modifiers : 0);
      return 0;
    }
    case WM_CHAR: {
      char32_t c = static_cast<char32_t>(m.wParam);
      if (c < 0x20) return 0;
      int target = -1;
      if (hasStyle(LBS_WANTKEYBOARDINPUT) || (ownerDrawn() && !hasStyle(LBS_HASSTRINGS))) {
        if (!parent()) return 0;
        // Here the parent chooses the row for the typed character. The caret travels in one half
        // of wParam, which cannot carry -1, so a missing caret is sent as 0. A negative answer
        // means that the list is to do nothing more.
        LResult r = parent()->send(WM_CHARTOITEM, makeWParam(static_cast<unsigned>(c), static_cast<unsigned>(std::max(caret_, 0))),
                                   handle().toParam());
        if (r < 0) return 0;
        target = static_cast<int>(r);
      } else {
        target = list_.findPrefix(caret_, toUtf8(c));
      }
      if (target >= 0) moveCaret(target, 0);
      return 0;
    }
    default:
      return Control::defaultProc(m);
  }
}

}  // namespace platform::win
