/*
 * Implements tab, spin, date and time, progress, status bar, slider and scroll bar controls. Plain
 * setters such as setCurSel, setPos and set change state without notifying the parent; the user's
 * paths (choose, spin, pick, user) first check that the control is enabled, go through those
 * setters and tell the parent by a notification or a scroll message. A parent may destroy the
 * control while it handles such a call, so several paths check the window again before going on.
 * The date picker edits fields that are worked out anew from its format and current value.
 */
#include "platform/win/CommonControls.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include "platform/win/DeviceContext.h"
#include "platform/win/Loop.h"
#include "platform/win/Text.h"

namespace platform::win {

namespace {
// Packs a scroll code into the low word and the low 16 bits of the position into the high word:
// code 4 at position 10 gives 0x000A0004. A negative position travels as its 16-bit two's
// complement.
LParam packPos(unsigned code, int pos) {
  return static_cast<LParam>(code | (static_cast<unsigned>(pos & 0xFFFF) << 16));
}
}  // namespace

// ---------------------------------------------------------------- TabControl

int TabControl::insertItem(int index, const std::string& text, std::uintptr_t param) {
  // An index out of range appends instead of failing.
  if (index < 0 || index > itemCount()) index = itemCount();
  items_.insert(items_.begin() + index, Item{text, param});
  // The same tab stays selected although its index moves: with tab 2 selected, an insert at 0
  // makes it 3.
  if (sel_ >= index) ++sel_;
  // With nothing selected, the first tab becomes the selected one, wherever the new one went. The
  // parent is not notified.
  if (sel_ < 0) sel_ = 0;
  invalidate();
  return index;
}

bool TabControl::deleteItem(int index) {
  if (index < 0 || index >= itemCount()) return false;
  items_.erase(items_.begin() + index);
  // Removing the selected tab leaves none selected; removing one before it moves the index down so
  // that it still names the same tab.
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  invalidate();
  return true;
}

void TabControl::deleteAllItems() {
  items_.clear();
  sel_ = -1;
  invalidate();
}

std::string TabControl::itemText(int index) const {
  return index >= 0 && index < itemCount() ? items_[static_cast<std::size_t>(index)].text : std::string{};
}

bool TabControl::setItemText(int index, const std::string& text) {
  if (index < 0 || index >= itemCount()) return false;
  items_[static_cast<std::size_t>(index)].text = text;
  invalidate();
  return true;
}

std::uintptr_t TabControl::itemData(int index) const {
  return index >= 0 && index < itemCount() ? items_[static_cast<std::size_t>(index)].param : 0;
}

// Selects without notifying the parent, unlike choose. Returns the former index, so -1 means
// either a bad index or that nothing was selected before.
int TabControl::setCurSel(int index) {
  if (index < 0 || index >= itemCount()) return -1;
  int old = sel_;
  sel_ = index;
  changed(Change::State);
  invalidate();
  return old;
}

// Selects as the user would: the parent is asked first and can refuse with a non-zero answer to
// TCN_SELCHANGING. Choosing the tab already selected does nothing and sends nothing.
bool TabControl::choose(int index) {
  if (!enabledInTree() || index < 0 || index >= itemCount() || index == sel_) return false;
  NotifyHeader h;
  // Copied before the parent is called, so that the check afterwards can tell whether the window
  // outlived the call.
  Handle self = handle();
  if (notifyParent(h, TCN_SELCHANGING) != 0 || !isWindow(self)) return false;
  setCurSel(index);
  notifyParent(h, TCN_SELCHANGE);
  return true;
}

LResult TabControl::defaultProc(Message& m) {
  if (m.id == WM_GETDLGCODE) return DLGC_WANTARROWS;
  if (m.id == WM_KEYDOWN) {
    int vk = static_cast<int>(m.wParam);
    // The arrows stop at the first and last tab rather than wrap.
    if (vk == VK_LEFT && sel_ > 0) choose(sel_ - 1);
    if (vk == VK_RIGHT && sel_ + 1 < itemCount()) choose(sel_ + 1);
    return 0;
  }
  if (m.id == WM_PAINT) {
    auto dc = beginPaint();
    int x = 0;
    for (const Item& i : items_) {
      Size s = dc->textExtent(i.text);
      // Tabs lie side by side, each as wide as its text plus 12: a text 40 wide takes 52, and the
      // next tab starts there.
      Rect r{x, 0, x + s.cx + 12, 22};
      dc->drawText(i.text, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
      x = r.right;
    }
    return 0;
  }
  return Control::defaultProc(m);
}

// ---------------------------------------------------------------- UpDown

// Arrow keys in the buddy spin (UDS_ARROWKEYS).
class UpDown::BuddyKeys : public MessageFilter {
 public:
  explicit BuddyKeys(UpDown& owner) : owner_(owner) {}
  LResult filterMessage(Message& m) override {
    if (m.id == WM_KEYDOWN && (m.wParam == static_cast<WParam>(VK_UP) || m.wParam == static_cast<WParam>(VK_DOWN))) {
      owner_.spin(m.wParam == static_cast<WParam>(VK_UP) ? 1 : -1);
      // Returning without passOn keeps the arrow from the buddy's own handling.
      return 0;
    }
    // Adds to the buddy's own answer, so that a dialog leaves the arrow keys to it instead of
    // moving the focus.
    if (m.id == WM_GETDLGCODE) return passOn(m) | DLGC_WANTARROWS;
    return passOn(m);
  }

 private:
  UpDown& owner_;
};

UpDown::UpDown() : Control("msctls_updown32") {}

UpDown::~UpDown() { delete keys_; }

void UpDown::setRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // The range may run backwards (lower above upper), so the bounds are sorted first; std::clamp
  // needs them in order.
  pos_ = std::clamp(pos_, std::min(lower, upper), std::max(lower, upper));
  changed(Change::State);
}

int UpDown::setPos(int pos) {
  int old = pos_;
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  // The buddy shows the clamped position, not the one asked for.
  if (hasStyle(UDS_SETBUDDYINT))
    if (Window* b = buddy()) b->setText(std::to_string(pos_));
  changed(Change::State);
  return old;
}

Window* UpDown::buddy() const { return fromHandle(buddy_); }

void UpDown::setBuddy(Window* b) {
  // Unhooked from the former buddy first; the one filter object is then reused for the next buddy.
  if (keys_) keys_->unhook();
  buddy_ = b ? b->handle() : Handle{};
  if (b && hasStyle(UDS_ARROWKEYS)) {
    if (!keys_) keys_ = new BuddyKeys(*this);
    keys_->hook(b->handle());
  }
  if (b && hasStyle(UDS_SETBUDDYINT)) b->setText(std::to_string(pos_));
}

// Moves by steps, where a positive count goes towards upper_. The parent hears UDN_DELTAPOS before
// the move and can refuse it with a non-zero answer; after the move it gets a scroll message with
// the new position.
void UpDown::spin(int steps) {
  if (!enabledInTree() || steps == 0) return;
  Handle self = handle();
  // In a backwards range, such as lower 100 and upper 0, one step up has to lower the number, so
  // the delta is -1.
  int delta = lower_ <= upper_ ? steps : -steps;
  UpDownNotify n;
  n.pos = pos_;
  n.delta = delta;
  if (notifyParent(n, UDN_DELTAPOS) != 0 || !isWindow(self)) return;
  int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
  // The delta is read back from the notification, so a value the parent put there counts.
  int next = pos_ + n.delta;
  // Wrapping lands on the opposite end and carries no excess: in 0 to 10, position 9 plus 3 gives
  // 0 with UDS_WRAP and 10 without.
  if (next > hi) next = hasStyle(UDS_WRAP) ? lo : hi;
  if (next < lo) next = hasStyle(UDS_WRAP) ? hi : lo;
  setPos(next);
  if (parent())
    parent()->send(hasStyle(UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, packPos(SB_THUMBPOSITION, pos_), handle().toParam());
}

LResult UpDown::defaultProc(Message& m) {
  if (m.id == WM_CREATE && hasStyle(UDS_AUTOBUDDY) && parent()) {
    // The sibling made just before.
    const auto& sib = parent()->children();
    auto it = std::find(sib.begin(), sib.end(), this);
    // A control that is its parent's first child has no sibling before it and gets no buddy.
    if (it != sib.begin()) setBuddy(*(it - 1));
    return 0;
  }
  return Control::defaultProc(m);
}

// ---------------------------------------------------------------- DateTimePicker

std::string formatDateTime(const DateTime& t, const std::string& f) {
  static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  static const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Zeller's rule, which counts January and February as months 13 and 14 of the year before. For 1
  // January 2024, m is 13 and y is 2023: 1 + 36 + 2023 + 505 - 20 + 5 = 2550, and 2550 % 7 = 2.
  // The last line shifts this to 1, Monday in a list that starts with Sunday.
  auto weekday = [&] {
    int y = t.year, m = t.month, d = t.day;
    if (m < 3) {
      m += 12;
      --y;
    }
    int h = (d + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 = Saturday
    return (h + 6) % 7;
  };
  auto num = [](int v, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    return std::string(b);
  };
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '\'') {
      std::size_t end = f.find('\'', i + 1);
      // A quote that is never closed runs to the end of the format.
      if (end == std::string::npos) end = f.size();
      out += f.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    std::size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    // Clamped for the lookup of names only; the numeric forms print the month as it is.
    int month = std::clamp(t.month, 1, 12);
    switch (c) {
      case 'd':
        out += n == 1 ? std::to_string(t.day) : n == 2 ? num(t.day, 2) : n == 3 ? std::string(days[weekday()]).substr(0, 3) : days[weekday()];
        break;
      case 'M':
        out += n == 1 ? std::to_string(t.month) : n == 2 ? num(t.month, 2) : n == 3 ? std::string(months[month - 1]).substr(0, 3) : months[month - 1];
        break;
      case 'y':
        // One letter gives the last digit, two give two digits, three or more give four: 2024
        // becomes 4, 24 or 2024.
        out += n == 1 ? std::to_string(t.year % 10) : n == 2 ? num(t.year % 100, 2) : num(t.year, 4);
        break;
      case 'h': {
        // The twelve-hour clock has no zero: hours 0 and 12 both show 12, and 13 shows 1.
        int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
        out += n == 1 ? std::to_string(h) : num(h, 2);
        break;
      }
      case 'H':
        out += n == 1 ? std::to_string(t.hour) : num(t.hour, 2);
        break;
      case 'm':
        out += n == 1 ? std::to_string(t.minute) : num(t.minute, 2);
        break;
      case 's':
        out += n == 1 ? std::to_string(t.second) : num(t.second, 2);
        break;
      case 't':
        out += n == 1 ? (t.hour < 12 ? "A" : "P") : (t.hour < 12 ? "AM" : "PM");
        break;
      default:
        out.append(n, c);
        break;
    }
    i += n;
  }
  return out;
}

DateTimePicker::DateTimePicker() : Control("SysDateTimePick32") {}

int DateTimePicker::get(DateTime& out) const {
  // The stored date is handed out even when the answer is GDT_NONE.
  out = value_;
  return none_ ? GDT_NONE : GDT_VALID;
}

// Refuses a value with a part out of bounds and leaves the old one in place. Success also ends the
// "none" state; the parent is not notified.
bool DateTimePicker::set(const DateTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59)
    return false;
  value_ = t;
  none_ = false;
  changed(Change::State);
  invalidate();
  return true;
}

bool DateTimePicker::setNone() {
  if (!hasStyle(DTS_SHOWNONE)) return false;
  // value_ is kept, so that leaving the "none" state can bring the same date back.
  none_ = true;
  changed(Change::State);
  invalidate();
  return true;
}

void DateTimePicker::setFormat(const std::string& format) {
  format_ = format;
  invalidate();
}

std::string DateTimePicker::format() const {
  if (!format_.empty()) return format_;
  // Compared as a whole because DTS_TIMEFORMAT has more than one bit and shares one with
  // DTS_UPDOWN.
  if ((style() & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return "HH:mm:ss";
  if (style() & DTS_LONGDATEFORMAT) return "dddd, d MMMM yyyy";
  return "dd/MM/yyyy";
}

std::string DateTimePicker::displayText() const { return formatDateTime(value_, format()); }

namespace {

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // So 2000 and 2024 are leap years and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[std::clamp(month, 1, 12) - 1];
}

// The range of a field's value.
std::pair<int, int> fieldRange(char kind, const DateTime& t) {
  switch (kind) {
    case 'd': return {1, daysInMonth(t.year, t.month)};
    case 'M': return {1, 12};
    case 'y': return {1601, 9999};
    case 'h': return {1, 12};
    case 'H': return {0, 23};
    case 'm':
    case 's': return {0, 59};
    // The AM/PM field, as 0 for AM and 1 for PM, the same coding that fieldValue and withField
    // use.
    default: return {0, 1};
  }
}

int fieldValue(char kind, const DateTime& t) {
  switch (kind) {
    case 'd': return t.day;
    case 'M': return t.month;
    case 'y': return t.year;
    case 'h': return t.hour % 12 == 0 ? 12 : t.hour % 12;
    case 'H': return t.hour;
    case 'm': return t.minute;
    case 's': return t.second;
    default: return t.hour >= 12 ? 1 : 0;
  }
}

// Returns a copy of t with one field replaced; the fields that are not named stay, apart from the
// day where the month has become too short.
DateTime withField(DateTime t, char kind, int v) {
  switch (kind) {
    case 'd': t.day = v; break;
    case 'M': t.month = v; break;
    case 'y': t.year = v; break;
    // Keeps the half of the day: at 15:00, typing 12 gives 12 % 12 + 12 = 12, noon, and typing 4
    // gives 16.
    case 'h': t.hour = (v % 12) + (t.hour >= 12 ? 12 : 0); break;
    case 'H': t.hour = v; break;
    case 'm': t.minute = v; break;
    case 's': t.second = v; break;
    default: t.hour = t.hour % 12 + (v ? 12 : 0); break;
  }
  // Changing 31 January 2023 to month 2 gives 28 February, since set would accept the day 31 for
  // any month.
  t.day = std::min(t.day, daysInMonth(t.year, t.month));
  return t;
}

}  // namespace

// Splits the format into runs just as formatDateTime does, so the two must change together.
// Positions and lengths count characters of the displayed text: dd/MM/yyyy gives d at 0, M at 3
// and y at 6, with lengths 2, 2 and 4.
std::vector<DateTimePicker::Field> DateTimePicker::fields() const {
  std::vector<Field> out;
  const std::string f = format();
  int pos = 0;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '\'') {
      std::size_t end = f.find('\'', i + 1);
      if (end == std::string::npos) end = f.size();
      pos += static_cast<int>(charCount(f.substr(i + 1, end - i - 1)));
      i = end + 1;
      continue;
    }
    std::size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    // Formatting the run by itself gives its present width, which depends on the value: MMMM takes
    // 3 characters in May and 9 in September.
    int len = static_cast<int>(charCount(formatDateTime(value_, f.substr(i, n))));
    // Weekday names (ddd and longer) take up room but cannot be edited.
    bool editable = std::string("dMyhHmst").find(c) != std::string::npos && !(c == 'd' && n >= 3);
    if (editable) out.push_back(Field{c, pos, len});
    pos += len;
    i += n;
  }
  return out;
}

DateTimePicker::Field DateTimePicker::focusedSpan() const {
  std::vector<Field> f = fields();
  if (f.empty()) return Field{};
  // The number of fields depends on the format, so an index left from a longer format is brought
  // back into range here.
  return f[static_cast<std::size_t>(std::clamp(field_, 0, static_cast<int>(f.size()) - 1))];
}

LResult DateTimePicker::defaultProc(Message& m) {
  switch (m.id) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      keyDown(static_cast<int>(m.wParam));
      return 0;
    case WM_CHAR:
      typeChar(static_cast<char32_t>(m.wParam));
      return 0;
    // A year still being typed is settled before the focus goes; the message then passes on to the
    // base class too.
    case WM_KILLFOCUS:
      commitTyped();
      break;
    case WM_LBUTTONDOWN:
      setFocus();
      return 0;
    default:
      break;
  }
  return Control::defaultProc(m);
}

// Typing or stepping that ends at the same value does not notify the parent.
void DateTimePicker::apply(const DateTime& t) {
  if (t == value_) {
    changed(Change::State);
    return;
  }
  pick(t);
}

void DateTimePicker::keyDown(int vk) {
  if (!enabledInTree()) return;
  if (vk == VK_SPACE) return;  // its character toggles the box
  // Without a date there is no field to edit, so the arrows do nothing until the space character
  // brings the date back.
  if (none_) return;
  switch (vk) {
    case VK_LEFT: moveField(-1); break;
    case VK_RIGHT: moveField(1); break;
    case VK_UP: step(1); break;
    case VK_DOWN: step(-1); break;
    default: break;
  }
}

void DateTimePicker::moveField(int delta) {
  // Settles a short year in the field being left, before field_ changes; commitTyped works on the
  // focused field.
  commitTyped();
  int n = static_cast<int>(fields().size());
  if (n == 0) return;
  // Wraps both ways. The extra + n is needed because % keeps the sign: from field 0 of 3, a step
  // left gives -1, then 2.
  field_ = ((std::clamp(field_, 0, n - 1) + delta) % n + n) % n;
  changed(Change::State);
  invalidate();
}

void DateTimePicker::step(int delta) {
  // Stepping starts from the stored value and drops digits typed but not yet applied.
  typed_.clear();
  Field f = focusedSpan();
  if (!f.kind) return;
  auto [lo, hi] = fieldRange(f.kind, value_);
  int v = fieldValue(f.kind, value_) + delta;
  // Years stop at the ends, while other fields wrap without carrying: December plus one is January
  // of the same year.
  if (f.kind == 'y') v = std::clamp(v, lo, hi);
  else if (v > hi) v = lo;
  else if (v < lo) v = hi;
  apply(withField(value_, f.kind, v));
}

void DateTimePicker::commitTyped() {
  if (typed_.empty()) return;
  Field f = focusedSpan();
  // Emptied before apply notifies the parent, so a call back into here finds nothing left to
  // commit.
  std::string digits = std::exchange(typed_, {});
  // Three digits of a year are dropped and the old year stays. Of the shorter ones, 49 becomes
  // 2049 and 50 becomes 1950.
  if (f.kind != 'y' || digits.size() >= 3) return;  // other fields took each digit as it came
  // A year of one or two digits: in the hundred years from 1950.
  int v = std::stoi(digits);
  apply(withField(value_, 'y', v < 50 ? 2000 + v : 1900 + v));
}

// Takes one typed character for the focused field. Digits gather in typed_ and are applied as soon
// as they make a valid value, a year only at four digits. In a month field, 1 sets January and
// waits, since 10 to 12 may follow; 5 sets May and moves on at once.
void DateTimePicker::typeChar(char32_t c) {
  if (!enabledInTree()) return;
  if (c == U' ') {
    if (!hasStyle(DTS_SHOWNONE)) return;
    typed_.clear();
    // value_ still holds the date from before, so the second space restores it, within the range
    // if one is set.
    if (none_) pick(value_);
    else pickNone();
    return;
  }
  if (none_) return;
  Field f = focusedSpan();
  if (!f.kind) return;
  if (f.kind == 't') {
    char32_t u = c >= U'a' && c <= U'z' ? c - 32 : c;
    if (u == U'A' || u == U'P') apply(withField(value_, 't', u == U'P' ? 1 : 0));
    return;
  }
  if (c < U'0' || c > U'9') return;
  int before = field_;
  auto [lo, hi] = fieldRange(f.kind, value_);
  // These are also the digits at which a field counts as full, even if the value was too low to
  // apply.
  int maxDigits = f.kind == 'y' ? 4 : 2;
  std::string next = typed_ + static_cast<char>(c);
  // A digit that does not fit after those typed starts the field again.
  if (f.kind != 'y' && std::stoi(next) > (f.kind == 'd' ? 31 : hi)) next = std::string(1, static_cast<char>(c));
  // In a month field, 1 then 3 would make 13, so typed_ holds just 3 and the month becomes March.
  typed_ = next;
  int v = std::stoi(typed_);
  if (f.kind == 'y') {
    if (typed_.size() == 4 && v >= lo) apply(withField(value_, 'y', v));
  } else if (v >= lo) {
    // Days are typed against 31 and cut to the month only here: 31 in a 28-day February gives 28.
    // A leading 0 lies below lo and waits for the next digit.
    apply(withField(value_, f.kind, f.kind == 'd' ? std::min(v, hi) : v));
  }
  // apply may have called the parent, which can destroy the window or move the field; moving on
  // would then act on the wrong state.
  if (!alive() || field_ != before) return;
  bool full = static_cast<int>(typed_.size()) >= maxDigits || (f.kind != 'y' && v * 10 > (f.kind == 'd' ? 31 : hi));
  if (full) {
    typed_.clear();
    int n = static_cast<int>(fields().size());
    // Unlike the arrow keys, typing stops at the last field and does not wrap to the first.
    if (field_ + 1 < n) {
      ++field_;
      changed(Change::State);
      invalidate();
    }
  }
}

// Applies from the next pick on; the current value is not pulled into the range, and set ignores
// it.
void DateTimePicker::setRange(const DateTime& min, const DateTime& max) {
  hasRange_ = true;
  min_ = min;
  max_ = max;
}

// A change made by the user: the value is held to the range, stored through set and reported to
// the parent.
void DateTimePicker::pick(const DateTime& t) {
  if (!enabledInTree()) return;
  DateTime v = t;
  if (hasRange_) {
    // Compared from year down to second, so the limits bound the whole moment and not each part. A
    // value outside becomes the limit itself, time of day included.
    auto key = [](const DateTime& d) {
      return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.second);
    };
    if (key(v) < key(min_)) v = min_;
    if (key(v) > key(max_)) v = max_;
  }
  if (!set(v)) return;
  DateTimeChange n;
  n.flag = GDT_VALID;
  n.time = value_;
  notifyParent(n, DTN_DATETIMECHANGE);
}

void DateTimePicker::pickNone() {
  if (!enabledInTree() || !setNone()) return;
  DateTimeChange n;
  n.flag = GDT_NONE;
  // The notification carries the kept date as well; the flag tells that it does not count.
  n.time = value_;
  notifyParent(n, DTN_DATETIMECHANGE);
}

// ---------------------------------------------------------------- ProgressBar

void ProgressBar::setRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // With upper below lower, std::max makes the range a single point, lower_, and keeps the bounds
  // of std::clamp in order.
  pos_ = std::clamp(pos_, lower_, std::max(lower_, upper_));
  changed(Change::State);
}

int ProgressBar::setPos(int pos) {
  int old = pos_;
  pos_ = std::clamp(pos, lower_, std::max(lower_, upper_));
  changed(Change::State);
  invalidate();
  return old;
}

int ProgressBar::offsetPos(int delta) { return setPos(pos_ + delta); }

int ProgressBar::stepIt() {
  int old = pos_;
  int next = pos_ + step_;
  // The excess is carried over the end: in 0 to 100, position 95 with step 10 gives 105 and so 5.
  if (next > upper_) next = lower_ + (next - upper_);
  setPos(next);
  return old;
}

// ---------------------------------------------------------------- StatusBar

bool StatusBar::setParts(const std::vector<int>& rightEdges) {
  if (rightEdges.empty() || rightEdges.size() > 256) return false;
  std::vector<Pane> panes(rightEdges.size());
  for (std::size_t i = 0; i < panes.size(); ++i) {
    // Panes that remain keep their text and style; added ones start empty and surplus ones are
    // dropped.
    if (i < panes_.size()) panes[i] = panes_[i];
    panes[i].right = rightEdges[i];
  }
  panes_ = std::move(panes);
  changed(Change::State);
  invalidate();
  return true;
}

std::vector<int> StatusBar::parts() const {
  std::vector<int> out;
  for (const Pane& p : panes_) out.push_back(p.right);
  return out;
}

bool StatusBar::setPaneText(int pane, const std::string& text, unsigned style) {
  // SB_SIMPLEID names a pane held apart from the others, so text for simple mode does not
  // overwrite theirs.
  Pane* p = pane == SB_SIMPLEID ? &simplePane_
                                : (pane >= 0 && pane < partCount() ? &panes_[static_cast<std::size_t>(pane)] : nullptr);
  if (!p) return false;
  p->text = text;
  p->style = style;
  changed(Change::State);
  invalidate();
  return true;
}

std::string StatusBar::paneText(int pane) const {
  if (pane == SB_SIMPLEID) return simplePane_.text;
  return pane >= 0 && pane < partCount() ? panes_[static_cast<std::size_t>(pane)].text : std::string{};
}

unsigned StatusBar::paneStyle(int pane) const {
  if (pane == SB_SIMPLEID) return simplePane_.style;
  return pane >= 0 && pane < partCount() ? panes_[static_cast<std::size_t>(pane)].style : 0;
}

Rect StatusBar::paneRect(int pane) const {
  if (pane < 0 || pane >= partCount()) return {};
  int left = pane == 0 ? 0 : panes_[static_cast<std::size_t>(pane) - 1].right;
  int right = panes_[static_cast<std::size_t>(pane)].right;
  // A negative right edge means up to the end of the bar.
  if (right < 0) right = rect().width();
  return Rect{left, 0, right, rect().height()};
}

void StatusBar::clickPane(int pane, bool twice) {
  if (!enabledInTree() || pane < 0 || pane >= partCount()) return;
  StatusBarClick c;
  // In simple mode the click is reported for SB_SIMPLEID, yet the index passed in must still name
  // an existing pane.
  c.pane = simple_ ? SB_SIMPLEID : pane;
  Rect r = paneRect(pane);
  // The reported point is the middle of the pane: edges 100 and 200 give x = 150.
  c.point = Point{(r.left + r.right) / 2, r.height() / 2};
  notifyParent(c, twice ? NM_DBLCLK : NM_CLICK);
}

void StatusBar::setSimple(bool on) {
  simple_ = on;
  changed(Change::State);
  invalidate();
}

LResult StatusBar::defaultProc(Message& m) {
  if (m.id == WM_PAINT) {
    auto dc = beginPaint();
    if (simple_) {
      Rect r = clientRect();
      dc->drawText(simplePane_.text, r, DT_SINGLELINE | DT_VCENTER);
      return 0;
    }
    for (int i = 0; i < partCount(); ++i) {
      Rect r = paneRect(i);
      const Pane& p = panes_[static_cast<std::size_t>(i)];
      if ((p.style & SBT_OWNERDRAW) && parent()) {
        askParentToDraw(0, i, dc.get(), r, 0);
        // The parent's drawing code may have destroyed the window, after which the remaining panes
        // must not be touched.
        if (!alive()) return 0;
      } else {
        dc->drawText(p.text, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      }
    }
    return 0;
  }
  return Control::defaultProc(m);
}

// ---------------------------------------------------------------- Slider

void Slider::setRange(int lower, int upper) {
  lower_ = lower;
  // An upper bound below lower is raised to it, so setPos can rely on ordered bounds.
  upper_ = std::max(lower, upper);
  pos_ = std::clamp(pos_, lower_, upper_);
  changed(Change::State);
}

void Slider::setPos(int pos) {
  pos_ = std::clamp(pos, lower_, upper_);
  changed(Change::State);
  invalidate();
}

// A move by the user: the position is clamped first, then sent with its code, and TB_ENDTRACK
// follows if the window and its parent are still there. In 0 to 10, a page of 5 down from 9
// reports 10.
void Slider::user(unsigned code, int pos) {
  if (!enabledInTree()) return;
  Handle self = handle();
  setPos(pos);
  unsigned msg = hasStyle(TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  if (!parent()) return;
  parent()->send(msg, packPos(code, pos_), handle().toParam());
  if (isWindow(self) && parent()) parent()->send(msg, TB_ENDTRACK, handle().toParam());
}

void Slider::dragTo(int pos) { user(TB_THUMBPOSITION, pos); }

LResult Slider::defaultProc(Message& m) {
  if (m.id == WM_GETDLGCODE) return DLGC_WANTARROWS;
  if (m.id == WM_KEYDOWN) {
    switch (static_cast<int>(m.wParam)) {
      // Right and down both raise the position, for upright sliders too.
      case VK_RIGHT: case VK_DOWN: user(TB_LINEDOWN, pos_ + line_); break;
      case VK_LEFT: case VK_UP: user(TB_LINEUP, pos_ - line_); break;
      case VK_NEXT: user(TB_PAGEDOWN, pos_ + page_); break;
      case VK_PRIOR: user(TB_PAGEUP, pos_ - page_); break;
      case VK_HOME: user(TB_TOP, lower_); break;
      case VK_END: user(TB_BOTTOM, upper_); break;
      default: break;
    }
    return 0;
  }
  return Control::defaultProc(m);
}

// ---------------------------------------------------------------- ScrollBar

void ScrollBar::scroll(unsigned code, int thumb) {
  if (!enabledInTree() || !parent()) return;
  parent()->send(hasStyle(SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, packPos(code, thumb), handle().toParam());
}

void scrollWindowBar(Window& w, int bar, unsigned code, int thumb) {
  if (!w.alive()) return;
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    Window::ScrollInfo info = w.scrollInfo(bar);
    // Stored before the message goes out, as the message carries just 16 bits of the position and
    // this field takes the whole number.
    info.trackPos = thumb;
    w.setScrollInfo(bar, info);
  }
  // The last argument is 0 for a window's own bar, whereas a ScrollBar control passes its handle
  // there.
  w.send(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, packPos(code, thumb), 0);
}

}  // namespace platform::win
