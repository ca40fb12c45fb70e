#pragma once
// CConfigMenuWnd: the "Configuration Menu" work window, six entries with a
// picture each over the background picture; an entry sends its command to
// the frame.
#include "common/app/SysMenuWindow.h"
#include "common/ui/QetWnd.h"

class CConfigMenuWnd : public CQetWnd {
 public:
  static constexpr int kViewId = 6, kListId = 10, kHelpId = 512, kBackground = 202;
  static constexpr const char* kCaption = "Configuration Menu";

  // `area`: the frame's work area; the window takes it from a fifth of its
  // height down.
  CConfigMenuWnd(const platform::win::Rect& area, platform::win::Window* owner);
  ~CConfigMenuWnd() override;

  // Message 180 when the window cannot be made.
  bool Create(platform::win::Window* parent);
  CMenuListBox* List() const { return m_pList; }
  void OnSelect();

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnDrawItem(platform::win::Message& m);
  platform::win::LResult OnMeasureItem(platform::win::Message& m);
  void OnLangChange();
  void Fill();
  void PlaceList();

  platform::win::Rect m_rect;
  platform::win::Window* m_pOwner;
  CMenuListBox* m_pList = nullptr;  // a child: deleted with its window
  platform::win::Brush m_brush;
  platform::win::Bitmap m_background;
};
