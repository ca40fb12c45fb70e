/*
 * Draws the header band: operator, title and clock on top, weight displays below, and a logo while
 * there are fewer than three displays. SetDevice adds displays as scales are assigned, ApplyLayout
 * gives them places as fractions of the client area, and PlaceDisplays turns these into pixels.
 * ShowWeight, ShowNoData and ShowFillState store values in a display's CHdrWtInfo and force a
 * repaint, which comes back through CHdrDisplay to PaintDisplay. ShowWeight also triggers the
 * sounds and the spoken weight. A one-second timer moves the clock and, at longer intervals,
 * refreshes the workstation record.
 */
#include "weighing/devices/HdrWindow.h"

#include <algorithm>
#include <cstdio>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "common/values/TextToNumber.h"
#include "platform/sys/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Loop.h"
#include "platform/win/Resources.h"
#include "weighing/devices/MediaDlls.h"

namespace win = platform::win;
using win::LResult;
using win::Message;

namespace {

// One row of the layout table: where display `number` of `count` displays
// lies, in fractions of the header's client area, and its weight font.
struct LayoutRow {
  int count;
  int number;
  double top, height, left, width;
  int fontSize;
};

// Left edges for rows of four, three and two displays. Each display is 0.24 wide, so in a row of
// four the first ends at 0.245 and the next begins at 0.255.
constexpr double kL4[] = {0.005, 0.255, 0.505, 0.755};
constexpr double kL3[] = {0.005, 0.38, 0.755};
constexpr double kL2[] = {0.005, 0.755};

std::vector<LayoutRow> BuildLayout() {
  std::vector<LayoutRow> rows;
  auto addRow = [&rows](int count, int first, const double* lefts, int n, double top, double height, int font) {
    for (int i = 0; i < n; ++i) rows.push_back({count, first + i, top, height, lefts[i], 0.24, font});
  };
  addRow(2, 0, kL2, 2, 0.35, 0.6, 190);
  addRow(3, 0, kL3, 3, 0.35, 0.6, 190);
  addRow(4, 0, kL4, 4, 0.35, 0.6, 190);
  // Six to eight displays stand in two rows: numbers 0 to 3 above, the rest below from number 4
  // on. The upper row ends at 0.24 + 0.37 = 0.61 and the lower one starts at 0.63.
  for (int count : {6, 7, 8}) addRow(count, 0, kL4, 4, 0.24, 0.37, 140);
  addRow(6, 4, kL2, 2, 0.63, 0.37, 140);
  addRow(7, 4, kL3, 3, 0.63, 0.37, 140);
  addRow(8, 4, kL4, 4, 0.63, 0.37, 140);
  return rows;
}

// Gives null for a count without rows, such as 1 or 5, and ApplyLayout then leaves the displays as
// they were. The table is built at the first call and kept, so the returned pointer stays valid.
const LayoutRow* FindLayout(int count, int number) {
  static const std::vector<LayoutRow> rows = BuildLayout();
  for (const LayoutRow& r : rows)
    if (r.count == count && r.number == number) return &r;
  return nullptr;
}

// The tick of the loop's clock (the test's under a manual clock), else the
// system's.
std::uint32_t NowTick() {
  // The tick is cut to 32 bits and wraps, so ticks must be compared through their difference, as
  // Tick and CheckForSound do.
  if (win::Loop* loop = win::Loop::currentOrNull()) return static_cast<std::uint32_t>(loop->clock().now());
  return platform::sys::tickCount();
}

// A block letter font, 5 x 7, for the logo's lettering.
constexpr std::uint8_t kGlyphs[][7] = {
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
};

win::Bitmap MakeLogo() {
  using hdr::kLogoHeight;
  using hdr::kLogoWidth;
  win::Bitmap b;
  b.width = kLogoWidth;
  b.height = kLogoHeight;
  b.bitsPerPixel = 1;
  b.name = "header logo";
  // In this one-bit image 1 is background and 0 is ink. The set helper below draws ink and drops
  // points outside the image.
  b.pixels.assign(static_cast<std::size_t>(kLogoWidth * kLogoHeight), 1u);  // background
  auto set = [&b](int x, int y) {
    if (x >= 0 && y >= 0 && x < b.width && y < b.height) b.pixels[static_cast<std::size_t>(y * b.width + x)] = 0u;
  };
  // A frame two pixels wide with a scale deck drawn under the lettering.
  for (int x = 0; x < kLogoWidth; ++x)
    for (int t = 0; t < 2; ++t) set(x, t), set(x, kLogoHeight - 1 - t);
  for (int y = 0; y < kLogoHeight; ++y)
    for (int t = 0; t < 2; ++t) set(t, y), set(kLogoWidth - 1 - t, y);
  // The deck leaves 16 pixels free on either side and stands on two short legs, each two pixels
  // wide.
  for (int x = 16; x < kLogoWidth - 16; ++x) set(x, 43), set(x, 44);
  for (int leg : {24, kLogoWidth - 26})
    for (int y = 45; y < 50; ++y) set(leg, y), set(leg + 1, y);
  // "HALVIK" in letters five pixels to a dot.
  const int order[] = {0, 1, 2, 3, 4, 5};
  // One letter takes 6 * 5 + 4 = 34 pixels, and the word is centred as 6 * 34 - 4 = 200 pixels
  // wide. Its rows cover y 5 to 39, which keeps it clear of the deck at 43.
  const int scale = 5, advance = 6 * scale + 4;
  int x0 = (kLogoWidth - (6 * advance - 4)) / 2;
  for (int g : order) {
    // Bit 0x10 of a glyph row is its leftmost dot, and each dot set becomes a square of scale by
    // scale pixels.
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (kGlyphs[g][row] & (0x10 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) set(x0 + col * scale + dx, 5 + row * scale + dy);
    x0 += advance;
  }
  return b;
}

// Paints a display control through its header.
class CHdrDisplay : public win::Window {
 public:
  // The control keeps only its number and looks nothing up itself; the header must outlive it,
  // since painting goes through m_pHeader.
  CHdrDisplay(CHdrWindow* pHeader, std::uint8_t n) : m_pHeader(pHeader), m_n(n) {
    win::MessageMap<CHdrDisplay>(this).on(win::WM_PAINT, &CHdrDisplay::OnPaint);
  }

 private:
  LResult OnPaint(Message&) {
    auto dc = beginPaint();
    if (dc) m_pHeader->PaintDisplay(m_n, *dc);
    return 0;
  }
  CHdrWindow* m_pHeader;
  std::uint8_t m_n;
};

}  // namespace

// Indexed by the state number of the fill controller, 0 to 39, so the order must follow that
// numbering. A trailing dash marks the state that waits for the answer, such as 11 "Fill Pst" and
// 12 "Fill Pst-". Numbers outside the table give an empty text.
std::string_view FillStateText(int state) {
  static constexpr std::string_view texts[] = {
      "",          "Fill Rst",  "Fill Rst-", "Fill Spd",  "Fill Spd-",  "Fill Gte",     "Fill Gte-",
      "Fill FP",   "Fill FP-",  "Fill Drp",  "Fill Drp-", "Fill Pst",   "Fill Pst-",    "Fill SP",
      "Fill SP-",  "Fill Ps",   "Fill Ps-",  "Fill Net",  "Fill Net-",  "Fill St",      "Fill St-",
      "Fill Stp",  "Fill Stp-", "Fill Str",  "Filling",   "Fill Grs",   "Fill Grs-",    "Fill Pau",
      "Fill Pau-", "Paused",    "Complete",  "Dump Rdy",  "Fill Dmp",   "Fill Dmp-",    "Fill St Dp",
      "Dumping",   "Zero",      "Zero-",     "Dft Complete", "Drop Ps"};
  if (state < 0 || state >= static_cast<int>(std::size(texts))) return {};
  return texts[state];
}

const win::Bitmap& HeaderLogo() {
  // Drawn once at the first call and shared by later paints.
  static const win::Bitmap logo = MakeLogo();
  return logo;
}

// ---- CHdrWtInfo

void CHdrWtInfo::ParseWeight() {
  std::string_view text = strWeight;
  bool negative = false;
  // The sign is taken off before the conversion and put back after it, so "-12.5" is read as 12.5
  // and then negated.
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  double value = TextToDouble(text);
  if (negative) value = -value;
  // A unit code above WTU_LONGTON, such as the 255 that PaintDisplay treats as no unit, keeps the
  // unit the weight had before.
  curWeight.Set(value, byUnit <= WTU_LONGTON ? byUnit : curWeight.GetUnit());
}

CWtValue CHdrWtInfo::GetWeight(std::uint8_t& status, std::uint8_t& mode) {
  // With no text received yet, the weight held so far is returned unchanged.
  if (!strWeight.empty()) ParseWeight();
  status = byStatus;
  mode = byMode;
  return curWeight;
}

// A sound library set on the display takes the place of the shared one.
CSndDll& CHdrWtInfo::Snd() { return m_pSnd ? *m_pSnd : SndDll(); }

// Follows a load from arrival to departure, one reading at a time. The weight of sounds[0] is the
// threshold for both, even when that sound is disabled: above it the load has arrived, below it
// the load has left, and exactly on it nothing changes. Further sounds and the spoken weight wait
// for a later reading with status 0.
void CHdrWtInfo::CheckForSound() {
  if (strWeight.empty()) return;
  ParseWeight();
  const int unit = curWeight.GetUnit();
  // Triggers may be set in another unit than the scale's, so they are converted to the unit of the
  // current weight before comparing.
  auto inUnit = [unit](const CWtValue& w) { return w.GetAs(unit); };
  const double current = curWeight.GetValue();
  const double trigger1 = inUnit(sounds[0].weight);
  if (!bArrived) {
    if (trigger1 < current) {
      bArrived = true;
      // Forgetting the last spoken weight lets the same weight be announced again for the next
      // load.
      lastSpoken = CWtValue(0.0, WTU_POUND);
      if (sounds[0].bEnabled) Snd().Play(byDevice, sounds[0].strWav, sounds[0].byCount);
    }
    return;
  }
  if (current < trigger1) {
    bArrived = false;
    bLaterSound = false;
    dwSpeechEnd = 0;
    return;
  }
  const char voice = byVoice == 1 ? 'F' : 'M';
  if (byStatus != 0) {
    // Motion right after a spoken weight says so, once.
    if ((byStatus & hdr::kMotion) && dwSpeechEnd != 0 && static_cast<std::int32_t>(NowTick() - dwSpeechEnd) < 0) {
      Snd().SayNum(byDevice, voice, -99.9);
      dwSpeechEnd = 0;
    }
    return;
  }
  if (!bLaterSound) {
    // The search runs from 3 down to 1, so the highest-numbered enabled sound whose weight is
    // exceeded wins, whatever the order of the weights. Until one has played, each stable reading
    // searches again; afterwards none plays until the load has left.
    for (int s = 3; s >= 1; --s) {
      const WtSound& sound = sounds[static_cast<std::size_t>(s)];
      if (sound.bEnabled && inUnit(sound.weight) < current) {
        Snd().Play(byDevice, sound.strWav, sound.byCount);
        bLaterSound = true;
        break;
      }
    }
  }
  // The comparison is made in the unit of the last spoken weight, so an unchanged stable weight is
  // not spoken over and over.
  if (byVoice != 0 && curWeight.GetAs(lastSpoken.GetUnit()) != lastSpoken.GetValue()) {
    const int seconds = Snd().SayNum(byDevice, voice, curWeight.GetAs(WTU_POUND));
    if (seconds > 0) {
      dwSpeechEnd = NowTick() + static_cast<std::uint32_t>(seconds) * 1000u;
      lastSpoken = curWeight;
    } else {
      // Nothing was spoken, so the record goes back to zero and the next stable nonzero reading
      // tries again.
      lastSpoken = CWtValue(0.0, WTU_POUND);
    }
  }
}

// ---- CHdrWindow

CHdrWindow::CHdrWindow() {
  win::MessageMap<CHdrWindow>(this)
      .on(win::WM_CREATE, &CHdrWindow::OnCreate)
      .on(win::WM_SIZE, &CHdrWindow::OnSize)
      .on(win::WM_PAINT, &CHdrWindow::OnPaint)
      .on(win::WM_CTLCOLORSTATIC, &CHdrWindow::OnCtlColor)
      .on(win::WM_TIMER, &CHdrWindow::OnTimer)
      .command(ID_REFRESH_LAYOUT, &CHdrWindow::OnRelayout);
}

// The window is destroyed while the members that its handlers and display controls use still
// exist.
CHdrWindow::~CHdrWindow() { destroy(); }

std::unique_ptr<CHdrWindow> CHdrWindow::Create(const win::Rect& rect, win::Window* parent) {
  auto header = std::make_unique<CHdrWindow>();
  header->m_pParent = parent;
  // The display count and both CHdrWtInfo entries must be in place before create, because OnCreate
  // indexes m_displays while making the controls.
  header->m_byDisplays = 2;
  header->m_dwLastRefresh = NowTick();
  header->m_displays.push_back(std::make_unique<CHdrWtInfo>());
  header->m_displays.push_back(std::make_unique<CHdrWtInfo>());
  // The clock: the long date by DATEFMT, three blanks, the time by TIMEFMT.
  const CSysSettings& settings = SysSettings();
  // Date format 2 puts the day first, 3 the year first, and any other value the month first. Time
  // format 2 is the 24-hour clock, any other the 12-hour one with AM or PM.
  const char* date = settings.byDateFmt == 2 ? "%d/%m/%Y" : settings.byDateFmt == 3 ? "%Y/%m/%d" : "%m/%d/%Y";
  const char* time = settings.byTimeFmt == 2 ? "%H:%M:%S" : "%I:%M:%S %p";
  header->m_strClockFormat = std::string(date) + "   " + time;
  win::Rect r = rect;
  // The header takes the top fifth of the given rectangle, so a height of 600 gives it 120 pixels.
  r.bottom = r.top + static_cast<int>((rect.bottom - rect.top) * 0.2);
  constexpr std::uint32_t style =
      win::WS_CHILD | win::WS_VISIBLE | win::WS_DLGFRAME | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN;
  // On failure a message is shown and the caller gets null, so the result must be checked.
  if (!header->create("HDR", "HDR", style, r, parent, hdr::kWindowId)) {
    StationMessage("Error creating Window", {}, msgbox::Ok);
    return nullptr;
  }
  return header;
}

LResult CHdrWindow::OnCreate(Message&) {
  m_brush = win::Brush{ColourItem(hdr::kColourWindow)};
  auto makeStatic = [this](int id, std::uint32_t align, const std::string& text) {
    auto* s = makeChild<win::Static>();
    s->create(this, id, win::Rect{}, win::WS_CHILD | win::WS_VISIBLE | align, text);
    return s;
  };
  m_pOperator = makeStatic(hdr::kOperatorId, win::SS_LEFT, "Not Logged In");
  m_pTitle = makeStatic(hdr::kTitleId, win::SS_CENTER, {});
  m_pClock = makeStatic(hdr::kClockId, win::SS_RIGHT, {});
  for (std::uint8_t n = 0; n < m_byDisplays; ++n) MakeDisplayControl(n);
  ApplyLayout();
  setTimer(hdr::kClockTimer, 1000);
  Message size{};
  OnSize(size);  // the controls take their places at once
  return 0;
}

// Entry n of m_displays must exist already. The controls share one id, so a display is told apart
// by the number given to its constructor.
void CHdrWindow::MakeDisplayControl(std::uint8_t n) {
  auto* control = makeChild<CHdrDisplay>(this, n);
  control->create("HdrDisplay", {}, win::WS_CHILD | win::WS_VISIBLE, win::Rect{}, this, hdr::kDisplayId);
  m_displays[n]->pDisplay = control;
}

void CHdrWindow::ApplyLayout() {
  for (std::uint8_t n = 0; n < m_byDisplays; ++n) {
    const LayoutRow* row = FindLayout(m_byDisplays, n);
    if (!row) continue;  // no row: the display keeps its layout
    CHdrWtInfo& d = *m_displays[n];
    d.dLeft = row->left;
    d.dTop = row->top;
    d.dWidth = row->width;
    d.dHeight = row->height;
    d.lFontSize = row->fontSize;
  }
}

void CHdrWindow::PlaceDisplays() {
  const double W = m_nWidth, H = m_nHeight;
  for (std::uint8_t n = 0; n < m_byDisplays; ++n) {
    CHdrWtInfo& d = *m_displays[n];
    if (!d.pDisplay) continue;
    // Fractions are cut to whole pixels: at a width of 1000, left 0.005 and width 0.24 give x from
    // 5 to 245.
    const int x = static_cast<int>(W * d.dLeft), y = static_cast<int>(H * d.dTop);
    d.pDisplay->move(win::Rect{x, y, x + static_cast<int>(W * d.dWidth), y + static_cast<int>(H * d.dHeight)});
  }
}

LResult CHdrWindow::OnSize(Message&) {
  const win::Rect client = clientRect();
  m_nWidth = client.width();
  m_nHeight = client.height();
  // Operator, title and clock share the top strip in parts of 0.3, 0.4 and 0.3. Its height of 0.24
  // is where the upper row begins with six or more displays.
  const int h = static_cast<int>(m_nHeight * 0.24), w = static_cast<int>(m_nWidth * 0.3);
  if (m_pOperator) m_pOperator->move(win::Rect{0, 0, w, h});
  if (m_pTitle) m_pTitle->move(win::Rect{w, 0, w + static_cast<int>(m_nWidth * 0.4), h});
  if (m_pClock) {
    const int x = static_cast<int>(m_nWidth * 0.7);
    m_pClock->move(win::Rect{x, 0, x + w, h});
  }
  PlaceDisplays();
  return 0;
}

LResult CHdrWindow::OnPaint(Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  const win::Rect client = clientRect();
  dc->fillRect(client, ColourSchemeOn() ? m_brush : WhiteBrush());
  // The displays are windows of their own, so each is made to repaint along with the header.
  for (std::uint8_t n = 0; n < m_byDisplays; ++n) FormatWeightText(n);
  // With two displays the middle, from 0.245 to 0.755 of the width, is free for the logo; a third
  // display would stand there.
  if (m_byDisplays < 3) {
    dc->setBkColor(ColourItem(hdr::kColourLogo));
    dc->setTextColor(ColourItem(hdr::kColourWindow));
    dc->drawBitmap(HeaderLogo(), win::Point{client.width() / 2 - 123, client.bottom - hdr::kLogoHeight});
  }
  return 0;
}

LResult CHdrWindow::OnCtlColor(Message& m) {
  auto* dc = reinterpret_cast<win::DeviceContext*>(m.wParam);
  dc->setBkMode(win::TRANSPARENT);
  dc->setTextColor(ColourItem(hdr::kColourText));
  // The address of the brush is handed back, so it has to be one that outlives this call: the
  // member or the shared white brush.
  return reinterpret_cast<LResult>(ColourSchemeOn() ? &m_brush : &WhiteBrush());
}

LResult CHdrWindow::OnTimer(Message& m) {
  if (m.wParam == hdr::kClockTimer) Tick();
  return 0;
}

void CHdrWindow::Tick() {
  // A clock function set in m_now replaces the system time, as m_refresh below replaces the
  // workstation update.
  m_clock = m_now ? m_now() : CDateTime::GetCurrentTime();
  if (m_pClock) m_pClock->setText(m_clock.Format(m_strClockFormat));
  const std::uint32_t now = NowTick();
  // Unsigned subtraction gives the right elapsed time even after the tick has wrapped.
  if (now - m_dwLastRefresh > hdr::kWkstnRefreshMs) {
    m_dwLastRefresh = now;
    if (m_refresh) m_refresh();
    else StationServices().UpdateWkstnRecord(wkstnmode::Watchdog);
  }
}

LResult CHdrWindow::OnRelayout(Message&) {
  for (auto& d : m_displays)
    if (d->pDisplay) d->pDisplay->setRightToLeft(false);
  // Resized one pixel smaller, then back, so that the layout is recomputed.
  win::Rect r = rect();
  move(win::Rect{r.left, r.top, r.right - 1, r.bottom - 1});
  move(r);
  return 0;
}

void CHdrWindow::SetTitle(const std::string& text) {
  std::string title = text;
  // On a network the workstation number follows the title after two blanks, so "Main" at
  // workstation 3 reads "Main  (3)".
  if (SysSettings().bNet) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", StationGlobals().byWorkstation);
    title += "  (";
    title += number;
    title += ')';
  }
  if (m_pTitle) m_pTitle->setText(title);
}

void CHdrWindow::SetOperator(const std::string& id, const std::string& name) {
  m_strOperatorId = id;
  m_strOperatorName = name;
  if (m_pOperator) m_pOperator->setText(id + ": " + name);
}

void CHdrWindow::AddDisplay() {
  m_displays.push_back(std::make_unique<CHdrWtInfo>());
  // Without a window only the data entry is added. The visible count m_byDisplays is left to the
  // caller, which raises it once enough entries exist.
  if (alive()) MakeDisplayControl(static_cast<std::uint8_t>(m_displays.size() - 1));
}

void CHdrWindow::SetDevice(std::uint8_t byScale, std::uint8_t byDevice, std::uint8_t byCommRef) {
  if (byScale >= hdr::kMaxDisplays) return;  // at most 8 displays
  // The number of displays only grows. With two displays, byScale 3 adds two entries and makes the
  // count four, and the new count then selects another layout for all of them.
  if (byScale >= m_byDisplays) {
    // A fifth scale makes six displays: there is no layout for five.
    const std::uint8_t target = byScale == 4 ? 5 : byScale;
    while (m_displays.size() < static_cast<std::size_t>(target) + 1) AddDisplay();
    m_byDisplays = static_cast<std::uint8_t>(target + 1);
    ApplyLayout();
    if (alive()) PlaceDisplays();
  }
  CHdrWtInfo& d = *m_displays[byScale];
  // The display counts as having data again, so it shows its weight text instead of "No Data".
  d.lNoData = 0;
  d.byDevice = byDevice;
  d.byCommRef = byCommRef;
}

void CHdrWindow::SetWtSound(std::uint8_t byScale, int sound, bool enabled, const CWtValue& weight,
                            const std::string& wav, std::uint8_t count) {
  CHdrWtInfo* d = Display(byScale);
  // Sound 0 is the arrival trigger and 1 to 3 are the later sounds that CheckForSound searches;
  // other numbers are ignored.
  if (!d || sound < 0 || sound > 3) return;
  d->sounds[static_cast<std::size_t>(sound)] = {enabled, weight, wav, count};
}

void CHdrWindow::SetVoice(std::uint8_t byScale, std::uint8_t voice) {
  if (CHdrWtInfo* d = Display(byScale)) d->byVoice = voice;
}

// OnPaint and OnCtlColor use the stored brush while the colour scheme is on, so a changed colour
// shows only after this has run.
void CHdrWindow::ResetBrush() { m_brush = ColourSchemeOn() ? win::Brush{ColourItem(hdr::kColourWindow)} : WhiteBrush(); }

void CHdrWindow::SelectNext() {
  const std::uint8_t old = m_bySelected;
  // With three scales the selection goes 0, 1, 2 and back to 0; with none it stays at 0. Both
  // displays are repainted, because colour and status line depend on the selection.
  m_bySelected = static_cast<std::uint8_t>(m_bySelected + 1 >= std::max<int>(m_byScales, 1) ? 0 : m_bySelected + 1);
  FormatWeightText(old);
  FormatWeightText(m_bySelected);
}

// Formats nothing itself: it forces an immediate repaint, and PaintDisplay builds the text from
// the stored values.
void CHdrWindow::FormatWeightText(std::uint8_t n) {
  CHdrWtInfo* d = Display(n);
  if (!d || !d->pDisplay || !d->pDisplay->alive()) return;
  d->pDisplay->invalidate();
  d->pDisplay->update();
}

void CHdrWindow::ShowWeight(std::uint8_t n, const std::string& text, std::uint8_t status, std::uint8_t unit,
                            std::uint8_t mode, std::uint8_t state) {
  // The limit is the number of scales, not of displays, so a display without a scale, like the
  // sixth one added for a fifth scale, takes no readings.
  CHdrWtInfo* d = n < m_byScales ? Display(n) : nullptr;
  if (!d) return;
  d->strWeight = text;
  d->byStatus = status;
  d->byUnit = unit;
  d->byMode = mode;
  d->byWtState = state;
  d->lNoData = 0;
  // CheckForSound reads the text, unit and status stored above, so it has to come after them.
  d->CheckForSound();
  FormatWeightText(n);
}

void CHdrWindow::ShowNoData(std::uint8_t n) {
  CHdrWtInfo* d = n < m_byScales ? Display(n) : nullptr;
  if (!d) return;
  d->lNoData = 1;
  // The last weight text is kept, so GetWeight still returns that weight, but with a nonzero
  // status. The next ShowWeight overwrites the status and clears lNoData.
  d->byStatus = 16;
  FormatWeightText(n);
}

void CHdrWindow::ShowFillState(std::uint8_t n, std::uint8_t state) {
  CHdrWtInfo* d = n < m_byScales ? Display(n) : nullptr;
  if (!d) return;
  // A nonzero fill state hides the weight state in the lower left corner until 0 is set again;
  // ShowWeight does not touch it.
  d->byFillState = state;
  FormatWeightText(n);
}

void CHdrWindow::PaintDisplay(std::uint8_t n, win::DeviceContext& dc) {
  CHdrWtInfo* pInfo = Display(n);
  if (!pInfo || !pInfo->pDisplay) return;
  CHdrWtInfo& d = *pInfo;
  win::Rect r = d.pDisplay->clientRect();
  const win::Font weightFont = win::Font::point(d.lFontSize, "Rockwell", win::FW_BOLD);
  const win::Font oldFont = dc.selectFont(weightFont);
  // The first match decides the colour, so a display that is not selected shows no status colour,
  // and motion goes before zero and over capacity.
  int colour = hdr::kColourStable;
  if (d.byDevice == 0) colour = hdr::kColourNoDevice;
  else if (n != m_bySelected) colour = hdr::kColourNotSelected;
  else if (d.byStatus & hdr::kMotion) colour = hdr::kColourMotion;
  else if (d.byStatus & hdr::kCentreZero) colour = hdr::kColourZero;
  else if (d.byStatus & hdr::kBelowZero) colour = hdr::kColourBelowZero;
  else if (d.byStatus & hdr::kOverCapacity) colour = hdr::kColourOverCapacity;
  dc.setTextColor(ColourItem(colour));
  dc.setBkColor(ColourItem(hdr::kColourWeightBack));
  const win::Brush back{ColourItem(hdr::kColourWeightBack)};
  const win::Brush oldBrush = dc.selectBrush(back);
  dc.rectangle(r);
  dc.selectBrush(oldBrush);
  // The missing device comes first, then missing data, then over capacity, so an old weight is not
  // shown in any of these cases. Unit 255 adds no unit text; otherwise the weight, a blank, the
  // unit and two blanks are joined.
  std::string text;
  if (d.byDevice == 0) {
    text = std::string(kProductName);
    text += kProductName.size() > 6 ? " " : "    ";
  } else if (d.lNoData == 1) {
    text = "No Data  ";
  } else if (d.byStatus & hdr::kOverCapacity) {
    text = " - OC -  ";
  } else {
    text = d.strWeight;
    if (d.byUnit != 255) {
      text += ' ';
      text += WtUnitText(d.byUnit);
      text += "  ";
    }
  }
  d.strDisplay = text;
  // One pixel less on each edge except the left keeps the text off the frame there.
  r = win::Rect{r.left, r.top + 1, r.right - 1, r.bottom - 1};
  win::Rect textRect = r;
  dc.drawText(text, textRect, win::DT_RIGHT | win::DT_TOP | win::DT_SINGLELINE);
  dc.selectFont(win::Font::point(m_byDisplays > 4 ? 70 : 90, "Courier New"));
  // Only the selected display has this line, and flags add up: motion in net mode on device 3
  // reads "MO NET <3>". It is drawn in the stable colour, so it does not take the colour of the
  // weight.
  if (n == m_bySelected) {
    dc.setTextColor(ColourItem(hdr::kColourStable));
    std::string status;
    if (d.byStatus & hdr::kMotion) status += "MO ";
    if (d.byStatus & hdr::kCentreZero) status += "CZ ";
    if (d.byStatus & hdr::kBelowZero) status += "BZ ";
    if (d.byStatus & hdr::kOverCapacity) status += "OC ";
    if (d.byMode == 1) status += "TARE ";
    if (d.byMode == 2) status += "NET ";
    char device[16];
    std::snprintf(device, sizeof device, "<%d>", d.byDevice);
    status += device;
    textRect = r;
    dc.drawText(status, textRect, win::DT_RIGHT | win::DT_BOTTOM | win::DT_SINGLELINE);
  }
  std::string state;
  if (d.byFillState != 0) {
    state = FillStateText(d.byFillState);
  } else {
    switch (d.byWtState) {
      case 1: state = "Arriving"; break;
      case 2: state = "Arrived"; break;
      // In state 3 the badge text stands in the corner, and an empty badge leaves it blank.
      case 3: state = d.strBadge; break;
      case 4: state = "Exit"; break;
      case 5: state = "Exiting"; break;
      case 6: state = "Err"; break;
      default: break;
    }
  }
  if (!state.empty()) {
    textRect = r;
    dc.drawText(state, textRect, win::DT_LEFT | win::DT_BOTTOM | win::DT_SINGLELINE);
  }
  // Values other than 1 and 2 leave the upper left corner empty.
  if (d.byDirection == 1 || d.byDirection == 2) {
    textRect = r;
    dc.drawText(d.byDirection == 1 ? "IN" : "OUT", textRect, win::DT_LEFT | win::DT_TOP | win::DT_SINGLELINE);
  }
  dc.selectFont(oldFont);
}
