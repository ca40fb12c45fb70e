#pragma once
// CConfigPageWnd: a configuration page, the settings record (the CFG row)
// in a display form of its own number, with a tab per form page when there
// are several. Enter stores what changed and goes back to the menu, Esc goes
// back storing nothing. The scale instrument page carries the device grid.
#include <cstdint>
#include <memory>

#include "common/ui/QetWnd.h"
#include "platform/win/CommonControls.h"
#include "platform/win/DeviceContext.h"

class CDeviceGridBase;
class CDspList;

class CConfigPageWnd : public CQetWnd {
 public:
  static constexpr int kPageId = 52, kTabId = 138;
  static constexpr int kHideForm = 12010, kSelectDone = 354, kSelectSaved = 355;

  // The form of a page type (0-3 and 5: forms 500-503, 505); -1 for none.
  static int FormOf(int pageType);

  // `area`: where the page goes; `pageType`: the menu command less 101.
  CConfigPageWnd(const platform::win::Rect& area, int pageType, platform::win::Window* owner);
  ~CConfigPageWnd() override;

  // Message 180 with the caption when the window cannot be made.
  bool Create(platform::win::Window* parent);
  void OnUnitChange() override;

  int PageType() const { return m_byPageType; }
  CDspList* Form() const;
  CDeviceGridBase* DeviceGrid() const { return m_pDeviceGrid.get(); }
  platform::win::TabControl* Tabs() { return m_tabs.alive() ? &m_tabs : nullptr; }
  // Enter: stores the changes (false when the store failed: the page stays).
  bool OnSave();
  void OnCancel();

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnTabChange(platform::win::NotifyHeader& n);
  void OnSaveCommand() { OnSave(); }
  void OnHideForm();
  void OnSelectDone();
  void OnSelectSaved();
  void OnLangChange();
  void BuildContent();
  void LayOut(int width, int height);
  void SelectPage(int page);

  platform::win::Rect m_rect;
  platform::win::Window* m_pOwner;
  std::uint8_t m_byPageType;
  std::uint16_t m_nCharWidth = 8, m_nLineHeight = 16;
  platform::win::TextMetrics m_metrics{};
  std::unique_ptr<CDeviceGridBase> m_pDeviceGrid;
  platform::win::TabControl m_tabs;
  int m_nTabWidth = 0;
};
