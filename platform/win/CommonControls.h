#pragma once
// Tab control, up-down spin, date-time picker, progress bar, status bar,
// slider and scroll bar.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Controls.h"

namespace platform::win {

// ---- tab control
constexpr int TCN_KEYDOWN = -550, TCN_SELCHANGE = -551, TCN_SELCHANGING = -552;

class TabControl : public Control {
 public:
  TabControl() : Control("SysTabControl32") {}
  int insertItem(int index, const std::string& text, std::uintptr_t param = 0);
  bool deleteItem(int index);
  void deleteAllItems();
  int itemCount() const { return static_cast<int>(items_.size()); }
  std::string itemText(int index) const;
  bool setItemText(int index, const std::string& text);
  std::uintptr_t itemData(int index) const;
  int curSel() const { return sel_; }
  int setCurSel(int index);  // no notification; returns the previous, -1 on error
  // A user's choice: TCN_SELCHANGING (a non-zero answer keeps the page), then TCN_SELCHANGE.
  bool choose(int index);

 protected:
  LResult defaultProc(Message& m) override;

 private:
  struct Item {
    std::string text;
    std::uintptr_t param = 0;
  };
  std::vector<Item> items_;
  int sel_ = -1;
};

// ---- up-down
constexpr std::uint32_t UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                        UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
constexpr int UDN_DELTAPOS = -722;
// UDN_DELTAPOS: a non-zero answer cancels the step.
struct UpDownNotify : NotifyHeader {
  int pos = 0;
  int delta = 0;
};

class UpDown : public Control {
 public:
  UpDown();
  ~UpDown() override;
  void setRange(int lower, int upper);
  std::pair<int, int> range() const { return {lower_, upper_}; }
  int pos() const { return pos_; }
  int setPos(int pos);  // no notification; returns the previous
  void setBuddy(Window* buddy);
  Window* buddy() const;
  // A user's click on an arrow (+1 up, -1 down): UDN_DELTAPOS, then the new
  // position (wrapped with UDS_WRAP, else kept in range), the buddy's text with
  // UDS_SETBUDDYINT, and WM_VSCROLL (WM_HSCROLL) SB_THUMBPOSITION to the parent.
  void spin(int steps);

 protected:
  LResult defaultProc(Message& m) override;

 private:
  class BuddyKeys;
  int lower_ = 0, upper_ = 100, pos_ = 0;
  Handle buddy_;
  BuddyKeys* keys_ = nullptr;
};

// ---- date-time picker
constexpr std::uint32_t DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_SHORTDATEFORMAT = 0x0,
                        DTS_LONGDATEFORMAT = 0x4, DTS_TIMEFORMAT = 0x9;
constexpr int DTN_DATETIMECHANGE = -759;
constexpr int GDT_VALID = 0, GDT_NONE = 1;

struct DateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool operator==(const DateTime&) const = default;
};
// Formats with the picker's format letters: d dd ddd dddd M MM MMM MMMM y yy
// yyyy h hh H HH m mm s ss t tt and 'quoted text'.
std::string formatDateTime(const DateTime& t, const std::string& format);

struct DateTimeChange : NotifyHeader {
  int flag = GDT_VALID;
  DateTime time;
};

class DateTimePicker : public Control {
 public:
  DateTimePicker();
  // GDT_NONE when the "none" box is cleared (DTS_SHOWNONE).
  int get(DateTime& out) const;
  // Sets the value (none: only with DTS_SHOWNONE); no notification.
  bool set(const DateTime& t);
  bool setNone();
  bool isNone() const { return none_; }
  // A custom format ("" restores the style's format).
  void setFormat(const std::string& format);
  std::string displayText() const;
  void setRange(const DateTime& min, const DateTime& max);
  // What a user does: picks a value, or clears the box; DTN_DATETIMECHANGE.
  void pick(const DateTime& t);
  void pickNone();

  // Keyboard editing, field by field of the shown text. Digits go into the
  // focused field (the next field takes over once no further digit fits;
  // two-digit years are 1950-2049), Left and Right move between fields
  // (wrapping), Up and Down step the focused field (wrapping in its range;
  // the day kept within its month), A and P choose the half of the day, and
  // Space checks or clears the box (DTS_SHOWNONE). Each change notifies.
  // A cleared box takes only Space.
  struct Field {
    char kind = 0;   // 'd' day, 'M' month, 'y' year, 'h'/'H' hour, 'm', 's', 't' AM/PM
    int start = 0;   // in characters of displayText()
    int length = 0;
  };
  std::vector<Field> fields() const;
  int focusedField() const { return field_; }
  // The focused field's place in the shown text (length 0: none).
  Field focusedSpan() const;

 protected:
  LResult defaultProc(Message& m) override;

 private:
  std::string format() const;
  void keyDown(int vk);
  void typeChar(char32_t c);
  void moveField(int delta);
  void step(int delta);
  void commitTyped();
  void apply(const DateTime& t);
  std::string typed_;  // digits typed into the focused field so far
  int field_ = 0;
  std::string format_;
  DateTime value_;
  bool none_ = false;
  bool hasRange_ = false;
  DateTime min_, max_;
};

// ---- progress bar
class ProgressBar : public Control {
 public:
  ProgressBar() : Control("msctls_progress32") {}
  void setRange(int lower, int upper);
  std::pair<int, int> range() const { return {lower_, upper_}; }
  int setPos(int pos);  // returns the previous
  int pos() const { return pos_; }
  int offsetPos(int delta);
  void setStep(int step) { step_ = step; }
  // Advances by the step; past the upper end it starts again at the lower.
  int stepIt();

 private:
  int lower_ = 0, upper_ = 100, pos_ = 0, step_ = 10;
};

// ---- status bar
constexpr unsigned SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200, SBT_RTLREADING = 0x400, SBT_OWNERDRAW = 0x1000;
constexpr int SB_SIMPLEID = 0xFF;
constexpr std::uint32_t SBARS_SIZEGRIP = 0x100;

// NM_CLICK / NM_DBLCLK of a status bar: the pane clicked.
struct StatusBarClick : NotifyHeader {
  int pane = -1;
  Point point;
};

class StatusBar : public Control {
 public:
  StatusBar() : Control("msctls_statusbar32") {}
  // A user's click on a pane: NM_CLICK (NM_DBLCLK) to the parent.
  void clickPane(int pane, bool twice = false);
  // Right edges of the panes in client coordinates; -1 = to the right border.
  bool setParts(const std::vector<int>& rightEdges);
  int partCount() const { return static_cast<int>(panes_.size()); }
  std::vector<int> parts() const;
  bool setPaneText(int pane, const std::string& text, unsigned style = 0);  // SB_SIMPLEID: the simple text
  std::string paneText(int pane) const;
  unsigned paneStyle(int pane) const;
  Rect paneRect(int pane) const;
  void setSimple(bool on);
  bool simple() const { return simple_; }

 protected:
  LResult defaultProc(Message& m) override;

 private:
  struct Pane {
    int right = -1;
    std::string text;
    unsigned style = 0;
  };
  std::vector<Pane> panes_{Pane{}};
  Pane simplePane_;
  bool simple_ = false;
};

// ---- slider
constexpr std::uint32_t TBS_HORZ = 0x0, TBS_VERT = 0x2, TBS_AUTOTICKS = 0x1, TBS_NOTICKS = 0x10;
constexpr unsigned TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
                   TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

class Slider : public Control {
 public:
  Slider() : Control("msctls_trackbar32") {}
  void setRange(int lower, int upper);
  std::pair<int, int> range() const { return {lower_, upper_}; }
  void setPos(int pos);
  int pos() const { return pos_; }
  void setLineSize(int n) { line_ = n; }
  void setPageSize(int n) { page_ = n; }
  void setTicFreq(int n) { ticFreq_ = n; }
  int ticFreq() const { return ticFreq_; }
  // A user's drag to `pos`: WM_HSCROLL (WM_VSCROLL) TB_THUMBPOSITION, TB_ENDTRACK.
  void dragTo(int pos);

 protected:
  LResult defaultProc(Message& m) override;

 private:
  void user(unsigned code, int pos);
  int lower_ = 0, upper_ = 100, pos_ = 0, line_ = 1, page_ = 20, ticFreq_ = 1;
};

// ---- scroll bar control (the parent moves it in its WM_HSCROLL/WM_VSCROLL)
constexpr std::uint32_t SBS_HORZ = 0x0, SBS_VERT = 0x1;

class ScrollBar : public Control {
 public:
  ScrollBar() : Control("ScrollBar") {}
  void setInfo(const ScrollInfo& info) { setScrollInfo(SB_CTL, info); }
  ScrollInfo info() const { return scrollInfo(SB_CTL); }
  // A user's action (SB_LINEDOWN, SB_THUMBPOSITION with thumb, ...).
  void scroll(unsigned code, int thumb = 0);
};

// A user's action on a window's own scroll bar (SB_HORZ or SB_VERT).
void scrollWindowBar(Window& w, int bar, unsigned code, int thumb = 0);

}  // namespace platform::win
