#pragma once
// The basic controls: static text, edit, buttons (push, check, radio, group
// box, owner-drawn), combo box and list box. State lives here; notifications
// go to the parent as WM_COMMAND with the codes of the Windows controls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class DeviceContext;
class DialogUnits;

// ---- styles
constexpr std::uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_NOTIFY = 0x100;
constexpr std::uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4,
                        ES_UPPERCASE = 0x8, ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20,
                        ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                        ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr std::uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                        BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6,
                        BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB,
                        BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20;
constexpr std::uint32_t CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3,
                        CBS_OWNERDRAWFIXED = 0x10, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100,
                        CBS_HASSTRINGS = 0x200;
constexpr std::uint32_t LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10,
                        LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40, LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100,
                        LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800;

// ---- notification codes
constexpr unsigned BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
constexpr unsigned EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
                   EN_MAXTEXT = 0x501;
constexpr unsigned CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
                   CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                   CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
constexpr unsigned LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4,
                   LBN_KILLFOCUS = 5;
constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4;
// The pushed look of a button: BM_GETSTATE gives the check state with
// BST_PUSHED, BM_SETSTATE (wParam 1 or 0) sets or clears the look.
constexpr unsigned BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3;
constexpr int LB_ERR = -1, CB_ERR = -1;

// Base of the controls: created as a child with an id; a control's class
// name is fixed by its class.
class Control : public Window {
 public:
  bool create(Window* parent, int id, const Rect& rect, std::uint32_t style = WS_CHILD | WS_VISIBLE,
              const std::string& text = {});
  using Window::create;

 protected:
  explicit Control(std::string className) : className_(std::move(className)) {}
  // Focus notifications (EN_SETFOCUS, CBN_KILLFOCUS, ...); 0xFFFF: none.
  LResult defaultProc(Message& m) override;
  // A control's bars belong to the control (its view scrolls itself).
  bool scrollsItself() const override { return true; }
  // Colours: WM_CTLCOLOR* to the parent (offered back to this control when
  // the parent does not answer) with wParam = the paint's DeviceContext* and
  // lParam = this control's handle; the answer is a const Brush* that lives
  // on (0: none) and the background is filled with it. The handler may set the
  // text colour and background mode on the context.
  void paintBackground(unsigned ctlColorMessage, DeviceContext& dc);
  // Owner drawing: WM_MEASUREITEM to the parent (the height it answers, or
  // `height`) and WM_DRAWITEM.
  int askItemHeight(unsigned controlType, int height);
  void askParentToDraw(unsigned controlType, int item, DeviceContext* dc, const Rect& r, unsigned state,
                       std::uintptr_t data = 0);
  unsigned setFocusCode_ = 0xFFFF, killFocusCode_ = 0xFFFF;

 private:
  std::string className_;
};

class Static : public Control {
 public:
  Static() : Control("Static") {}

 protected:
  LResult defaultProc(Message& m) override;
};

class Edit : public Control {
 public:
  Edit();
  explicit Edit(std::string className);
  // Selection in characters; end -1 = to the end.
  void setSel(int start, int end);
  std::pair<int, int> sel() const { return {selStart_, selEnd_}; }
  void replaceSel(const std::string& text);
  void setLimitText(int chars) { limit_ = chars; }  // 0 = no limit
  int limitText() const { return limit_; }
  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }
  bool readOnly() const { return hasStyle(ES_READONLY); }
  void setReadOnly(bool on);
  bool multiLine() const { return hasStyle(ES_MULTILINE); }
  bool password() const { return hasStyle(ES_PASSWORD); }
  // What the edit shows (password characters for a password edit).
  std::string displayText() const;
  int lineCount() const;
  std::string line(int index) const;

 protected:
  LResult defaultProc(Message& m) override;
  // After `removed` characters at `at` were replaced by `inserted` ones
  // (the whole text on WM_SETTEXT).
  virtual void textReplaced(int at, int removed, int inserted) { (void)at, (void)removed, (void)inserted; }

 private:
  void setContent(std::u32string text, bool notify);
  void typeChar(char32_t c);
  int limit_ = 0;
  int selStart_ = 0, selEnd_ = 0;
  bool modified_ = false;
};

class Button : public Control {
 public:
  Button() : Control("Button") {}
  unsigned kind() const { return style() & BS_TYPEMASK; }
  int check() const { return check_; }
  void setCheck(int state);  // no notification
  // What a user's click does: checks for auto styles, BN_CLICKED to the parent.
  void click();
  // Makes this the default push button look (BS_DEFPUSHBUTTON).
  void setDefault(bool on);
  // Held down by the mouse or the space bar: drawn pushed (an owner-drawn
  // button's WM_DRAWITEM carries ODS_SELECTED).
  bool pushed() const { return pushed_; }
  void setPushed(bool on);

 protected:
  LResult defaultProc(Message& m) override;

 private:
  int check_ = BST_UNCHECKED;
  bool pushed_ = false;
};

// Rows of strings with item data, shared by list box and combo box.
struct ListItems {
  struct Item {
    std::string text;
    std::uintptr_t data = 0;
    bool selected = false;
  };
  std::vector<Item> items;
  bool sorted = false;
  int add(const std::string& text);
  int insert(int index, const std::string& text);
  int findExact(int after, const std::string& text) const;  // case-insensitive, like the controls
  int findPrefix(int after, const std::string& text) const;
};

// What the list box and the combo box share: their rows.
class ListControl : public Control {
 public:
  int count() const { return static_cast<int>(list_.items.size()); }
  std::string itemText(int index) const;
  bool setItemData(int index, std::uintptr_t data);
  std::uintptr_t itemData(int index) const;
  int findStringExact(int after, const std::string& text) const { return list_.findExact(after, text); }

 protected:
  using Control::Control;
  ListItems list_;
};

class ComboBox : public ListControl {
 public:
  ComboBox();
  int addString(const std::string& text);
  int insertString(int index, const std::string& text);
  int deleteString(int index);
  void resetContent();
  int curSel() const { return sel_; }
  int setCurSel(int index);  // no notification; CB_ERR for -1 or out of range
  int selectString(int after, const std::string& prefix);
  bool dropList() const { return (style() & 0x3) == CBS_DROPDOWNLIST; }
  bool droppedDown() const { return dropped_; }
  void showDropDown(bool on);  // CBN_DROPDOWN / CBN_CLOSEUP
  // A user's choice of a row: the selection, its text, CBN_SELCHANGE.
  void choose(int index);
  void setLimitText(int chars) { limit_ = chars; }

 protected:
  LResult defaultProc(Message& m) override;

 private:
  int sel_ = -1;
  bool dropped_ = false;
  int limit_ = 0;
};

// A row of text with tabs laid out at tab stops (pixels from the row's left
// edge, ascending): each piece after a tab starts at the first stop right of
// where the text before it ends (no stop left: right after it). `width`
// measures a piece in pixels.
struct TabbedPiece {
  int x = 0;
  std::string text;
};
std::vector<TabbedPiece> layoutTabbedText(const std::string& text, const std::vector<int>& stops,
                                          const std::function<int(const std::string&)>& width);

class ListBox : public ListControl {
 public:
  ListBox();
  int addString(const std::string& text);
  int insertString(int index, const std::string& text);
  int deleteString(int index);
  void resetContent();
  bool multi() const { return (style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool ownerDrawn() const { return (style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  int curSel() const { return caret_ >= 0 && (!multi() ? true : selected(caret_)) ? caret_ : -1; }
  int setCurSel(int index);  // single selection
  bool setSel(int index, bool on);  // multiple selection; -1 = all
  bool selected(int index) const;
  int selCount() const;
  std::vector<int> selItems() const;
  int caretIndex() const { return caret_; }
  int topIndex() const { return top_; }
  void setTopIndex(int index);
  int itemHeight() const { return itemHeight_; }
  void setItemHeight(int h) { itemHeight_ = h; }
  // A user's click on a row (modifiers: ModCtrl, ModShift for extended
  // selection); LBN_SELCHANGE with LBS_NOTIFY.
  void clickItem(int index, unsigned modifiers = 0);
  void doubleClickItem(int index);

  // Tab stops in dialog units of the list box's font (LBS_USETABSTOPS):
  // none given, a stop every 32 units; one, a stop every that many units.
  // False (and no change) when a stop is not right of the one before.
  bool setTabStops(const std::vector<int>& dialogUnits);
  const std::vector<int>& tabStops() const { return tabStops_; }
  // The stops in pixels for the given units, up to `width` pixels: the
  // given ones, then on at the distance of the last two (of the last from 0).
  std::vector<int> tabStopPixels(const DialogUnits& units, int width) const;

 protected:
  LResult defaultProc(Message& m) override;

 private:
  void paint();
  std::vector<int> tabStops_;
  void moveCaret(int index, unsigned modifiers);
  int caret_ = -1;
  int anchor_ = -1;
  int top_ = 0;
  int itemHeight_ = 16;
};

}  // namespace platform::win
