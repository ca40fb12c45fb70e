#pragma once
// The windows a display form lives in: one scrolling frame in the view and
// one page window per page inside it. The frame scrolls the current page; a
// page window turns the notifications of its controls into calls on the
// form and sends the form's command buttons on to the view.
#include "platform/win/Window.h"

class CDspList;

inline constexpr int kFirstViewCommand = 211;
inline constexpr int kLastViewCommand = 268;

class CDspFrm : public platform::win::Window {
 public:
  CDspFrm(platform::win::Window* view, CDspList* form);
  bool Created() const { return alive(); }

  // The content of the current page, and one line's steps.
  void SetContentSize(int width, int height);
  void SetSteps(int horizontal, int vertical);
  // Sets both scroll bars from the positions and sizes.
  void SetScrollBars();
  int GetHorzPos() const { return m_nHorzPos; }
  int GetVertPos() const { return m_nVertPos; }
  void SetPositions(int horizontal, int vertical);
  // One scroll step of a bar (SB_HORZ, SB_VERT) with a scroll code.
  void Scroll(int bar, unsigned code, int thumb = 0);

 private:
  platform::win::LResult OnHScroll(platform::win::Message& m);
  platform::win::LResult OnVScroll(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);

  CDspList* m_pForm;
  int m_nHorzPos = 0, m_nVertPos = 0;
  int m_nContentWidth = 0, m_nContentHeight = 0;
  int m_nPageWidth = 0, m_nPageHeight = 0;
  int m_nHorzStep = 8, m_nVertStep = 19;
};

class CDspWnd : public platform::win::Window {
 public:
  CDspWnd();
  CDspList* m_pForm = nullptr;

  virtual void OnDateClicked(int id);
  virtual void OnBnClicked(int id);
  virtual void OnEnChange(int id);
  virtual void OnComboBox(int id);
  virtual void OnSpinButton(int id, int delta);
  virtual void OnLookupButton(int id);
  virtual void OnRefreshWeights();
  bool preTranslate(platform::win::Message& m) override;

 private:
  void OnFieldLeft(int id);
  void OnViewCommand(int id);
  platform::win::LResult OnPaintMsg(platform::win::Message& m);
  platform::win::LResult OnCtlColor(platform::win::Message& m);
  platform::win::LResult OnDateChange(platform::win::NotifyHeader& h);
  platform::win::LResult OnUnitSpin(platform::win::NotifyHeader& h);
  platform::win::LResult OnByteSpin(platform::win::NotifyHeader& h);
};
