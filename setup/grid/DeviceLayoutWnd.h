#pragma once
// CDeviceLayoutWnd: the table of devices (columns) by workstations (rows)
// of the scale set-up page. Each cell shows the TYPE of the DEV row of that
// device and workstation ("LOC" a local device, "CLT" a scale of another
// station, "SVR" a local scale shared with others), blank without a row.
// A click selects a cell (drawn red), a double-click opens the record edit
// window for its row over the page, Delete deletes the row.
//
// The page it lives on (given, else the nearest window of child id 52 above
// it) is sent 12010 before the edit window opens and WM_USER+302 with that
// window; the edit window tells the page 354 or 355 when it closes, and the
// page calls Reload after a save.
#include <array>
#include <cstdint>

#include "setup/ConfigSeams.h"

inline constexpr int kDeviceLayoutId = 6;
inline constexpr int kConfigPageId = 52;
inline constexpr int ID_HIDE_FORM = 12010;

class CDeviceLayoutWnd : public CDeviceGridBase {
 public:
  static constexpr int kDevices = 104;
  static constexpr int kWorkstations = 104;
  static constexpr std::uint8_t kNoRow = 255;
  static constexpr std::uint8_t kOutside = 254;

  CDeviceLayoutWnd(int left, int top, int right, int bottom, platform::win::Window* parent,
                   platform::win::Window* page = nullptr);
  ~CDeviceLayoutWnd() override;

  void Reload() override;

  // The text of a cell code: "LOC", "CLT", "SVR", three blanks, "XXX" or "***".
  static const char* CellText(std::uint8_t code);

  // For the page and the tests.
  std::uint8_t Cell(int device, int wkstn) const;
  int CharWidth() const { return m_nCharWidth; }
  int LineHeight() const { return m_nLineHeight; }
  int FirstDevice() const { return m_byFirstDevice; }
  int FirstWorkstation() const { return m_byFirstWkstn; }
  int VisibleColumns() const { return m_nVisibleCols; }
  int VisibleRows() const { return m_nVisibleRows; }
  bool HasSelection() const { return m_bSelected; }
  int SelectedDevice() const { return m_bySelDevice; }
  int SelectedWorkstation() const { return m_bySelWkstn; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnVScroll(platform::win::Message& m);
  platform::win::LResult OnHScroll(platform::win::Message& m);
  platform::win::LResult OnLButtonDown(platform::win::Message& m);
  platform::win::LResult OnLButtonDblClk(platform::win::Message& m);
  platform::win::LResult OnKeyDown(platform::win::Message& m);
  void Load();
  void DeleteSelected();
  void Scroll(std::uint8_t& first, int count, int visible, int bar, platform::win::WParam wParam);
  platform::win::Window* Page() const;
  bool ValidSelection() const;

  platform::win::Handle m_hPage{};
  platform::win::Brush m_bkBrush{platform::win::rgb(255, 255, 255)};
  int m_nCharWidth = 8;
  int m_nLineHeight = 13;
  int m_nViewWidth = 0, m_nViewHeight = 0;
  std::uint8_t m_byFirstDevice = 0, m_byFirstWkstn = 0;
  int m_nVisibleCols = 0, m_nVisibleRows = 0;
  bool m_bSelected = false;
  std::uint8_t m_bySelDevice = 0, m_bySelWkstn = 0;
  std::array<std::array<std::uint8_t, kWorkstations>, kDevices> m_grid{};
};

// Registers CDeviceLayoutWnd as the grid of the scale set-up page.
void RegisterDeviceGrid();
