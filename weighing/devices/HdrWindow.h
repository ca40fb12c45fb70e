#pragma once
// The header strip across the top of the main window: the operator at the
// left, the station's title in the middle, a running clock at the right, and
// below them one weight display per scale (at most 8), each painted with the
// live weight in large digits, a status line, the scale's direction and the
// fill or transaction state. Each display also plays the weight sounds and
// speaks still weights through the sound library.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/values/DateTime.h"
#include "common/values/WtValue.h"
#include "platform/win/Window.h"

class CSndDll;

namespace hdr {
inline constexpr int kWindowId = 51;
inline constexpr int kOperatorId = 621;
inline constexpr int kTitleId = 622;
inline constexpr int kClockId = 623;
inline constexpr int kDisplayId = 624;
inline constexpr unsigned kClockTimer = 27;
inline constexpr int kLogoBitmap = 201;
inline constexpr int kLogoWidth = 247;
inline constexpr int kLogoHeight = 53;
inline constexpr int kMaxDisplays = 8;
// The workstation row is refreshed after this long (45 minutes).
inline constexpr std::uint32_t kWkstnRefreshMs = 2700000;
// Colour items of the header.
inline constexpr int kColourWindow = 1, kColourText = 12, kColourWeightBack = 14, kColourNoDevice = 15,
                     kColourStable = 16, kColourZero = 17, kColourMotion = 18, kColourBelowZero = 19,
                     kColourOverCapacity = 20, kColourNotSelected = 21, kColourLogo = 22;
// Status bits of a weight.
inline constexpr std::uint8_t kMotion = 1, kCentreZero = 2, kBelowZero = 4, kOverCapacity = 8, kNoData = 16;
}  // namespace hdr

// The text of a fill controller state in a display; empty for 0 and for a
// state the table does not know.
std::string_view FillStateText(int state);

// The header's logo: a 247 x 53 one-bit picture (0 pixels take the text
// colour, 1 the background colour).
const platform::win::Bitmap& HeaderLogo();

class CHdrWtInfo {
 public:
  struct WtSound {
    bool bEnabled = false;
    CWtValue weight;
    std::string strWav;
    std::uint8_t byCount = 0;
  };

  std::uint8_t byDirection = 0;  // 0 none, 1 "IN", 2 "OUT"
  double dLeft = 0.0, dTop = 0.0, dWidth = 0.0, dHeight = 0.0;  // fractions of the header's client area
  std::int32_t lFontSize = 0;  // tenths of a point
  std::string strWeight;       // the value field of the last weight string
  std::uint8_t byStatus = 0;
  std::uint8_t byUnit = 255;   // 255: none yet
  std::uint8_t byMode = 0;     // 0 gross, 1 tare, 2 net
  std::uint8_t byWtState = 0;
  std::uint8_t byFillState = 0;
  platform::win::Window* pDisplay = nullptr;  // the control the display is painted into
  CWtValue curWeight;
  std::string strDisplay;  // the large text last painted
  std::string strBadge;    // shown while the weight state is 3
  std::int32_t lNoData = 1;
  std::uint8_t byDevice = 0;    // 0: the display has no device
  std::uint8_t byCommRef = 0;   // index in the main window's device list
  bool bArrived = false;
  bool bLaterSound = false;
  std::array<WtSound, 4> sounds;
  std::uint8_t byVoice = 0;  // 0 none, 1 female, else male
  CWtValue lastSpoken{0.0, WTU_SHORTTON};
  std::uint32_t dwSpeechEnd = 0;  // tick at which the last spoken weight ends; 0 none

  virtual ~CHdrWtInfo() = default;

  // The weight text as a number in the display's unit (the previous weight
  // when the text is empty), with the status bits and the mode.
  CWtValue GetWeight(std::uint8_t& status, std::uint8_t& mode);

  // Plays the weight sounds and speaks still weights; called after every new
  // weight.
  void CheckForSound();

  // The sound library the display uses: the program's (SndDll()) unless a
  // test gives its own.
  void SetSndDll(CSndDll* pSnd) { m_pSnd = pSnd; }

 private:
  void ParseWeight();
  CSndDll& Snd();
  CSndDll* m_pSnd = nullptr;
};

class CHdrWindow : public platform::win::Window {
 public:
  CHdrWindow();
  ~CHdrWindow() override;

  // Makes the header under `parent` across the top fifth of `rect`. A window
  // that cannot be made shows "Error creating Window" and gives null: the
  // caller keeps no header without a window.
  static std::unique_ptr<CHdrWindow> Create(const platform::win::Rect& rect, platform::win::Window* parent);

  void SetTitle(const std::string& text);
  void SetDevice(std::uint8_t byScale, std::uint8_t byDevice, std::uint8_t byCommRef);
  void SetWtSound(std::uint8_t byScale, int sound, bool enabled, const CWtValue& weight, const std::string& wav,
                  std::uint8_t count);
  void SetVoice(std::uint8_t byScale, std::uint8_t voice);
  void ResetBrush();
  // Paints display n at once.
  void FormatWeightText(std::uint8_t n);
  // What a poll of a display's scale gives, for a display below the scale
  // count: a weight string (its texts and states, no-data cleared, the
  // weight sounds when due, painted again), or the scale's silence (status
  // 16, no-data set), or a new fill state.
  void ShowWeight(std::uint8_t n, const std::string& text, std::uint8_t status, std::uint8_t unit, std::uint8_t mode,
                  std::uint8_t state);
  void ShowNoData(std::uint8_t n);
  void ShowFillState(std::uint8_t n, std::uint8_t state);
  // The operator line of a login ("ID: Name"), kept with the id and name.
  void SetOperator(const std::string& id, const std::string& name);

  CHdrWtInfo* Display(std::uint8_t n) { return n < m_displays.size() ? m_displays[n].get() : nullptr; }
  std::uint8_t DisplayCount() const { return m_byDisplays; }
  std::uint8_t ScaleCount() const { return m_byScales; }
  void SetScaleCount(std::uint8_t count) { m_byScales = count; }
  std::uint8_t SelectedDisplay() const { return m_bySelected; }
  // The next-scale command: the next display that has a scale, from the last
  // back to 0; both displays repaint.
  void SelectNext();
  const std::string& OperatorId() const { return m_strOperatorId; }
  const std::string& OperatorName() const { return m_strOperatorName; }
  const std::string& ClockFormat() const { return m_strClockFormat; }

  // Where the clock reads the time (tests give their own).
  void SetTimeSource(std::function<CDateTime()> now) { m_now = std::move(now); }
  // The workstation refresh of the clock (UpdateWkstnRecord(2) by default).
  void SetWkstnRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }

  // Paints display n into dc (the display control's client area).
  void PaintDisplay(std::uint8_t n, platform::win::DeviceContext& dc);

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnCtlColor(platform::win::Message& m);
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnRelayout(platform::win::Message& m);
  void AddDisplay();
  void MakeDisplayControl(std::uint8_t n);
  void ApplyLayout();
  void PlaceDisplays();
  void Tick();

  platform::win::Brush m_brush;
  platform::win::Window* m_pOperator = nullptr;
  platform::win::Window* m_pTitle = nullptr;
  platform::win::Window* m_pClock = nullptr;
  std::string m_strOperatorId, m_strOperatorName;
  int m_nWidth = 0, m_nHeight = 0;
  std::uint8_t m_byDisplays = 0;
  std::uint8_t m_byScales = 0;
  std::uint8_t m_bySelected = 0;
  std::vector<std::unique_ptr<CHdrWtInfo>> m_displays;
  platform::win::Window* m_pParent = nullptr;
  CDateTime m_clock;
  std::string m_strClockFormat;
  std::uint32_t m_dwLastRefresh = 0;
  std::function<CDateTime()> m_now;
  std::function<void()> m_refresh;
};
