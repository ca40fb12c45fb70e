#pragma once
// The base of every view of the station programs: the windows that fill the
// main window's client area. It gives each view its background and centred
// caption, the keyboard conventions (Enter and Esc become commands 221 and
// 222, F2-F12 go on to the main window), ownership of the view's form and the
// chooser by which a form field asks for a folder, a file or a row of another
// table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/values/DateTime.h"
#include "platform/win/Window.h"

// ---- messages and commands of the views
inline constexpr unsigned WM_NEWSELWND = platform::win::WM_USER + 301;   // sent: wParam button id, lParam form
inline constexpr unsigned WM_SETSELWND = platform::win::WM_USER + 302;   // wParam: the chooser window
inline constexpr unsigned WM_FIELDCHANGED = platform::win::WM_USER + 305;  // posted: field number
inline constexpr unsigned WM_FIELDLEFT = platform::win::WM_USER + 306;     // posted: control id
inline constexpr int ID_VIEW_OK = 221;            // Enter
inline constexpr int ID_VIEW_CANCEL = 222;        // Esc
inline constexpr int ID_END_SELECT_WND = 226;     // the chooser over the view closed
inline constexpr int ID_UNIT_CHANGE = 351;        // the current weight unit changed
inline constexpr int ID_REFRESH_LAYOUT = 10124;   // language or layout changed (derived views)
inline constexpr int kSelButtonBase = 9600;       // chooser button of field n: 9600 + n

// ---- process-wide colours
// The colour scheme: on, views use their own colours and the configuration
// record's colour items; off, plain white backgrounds. On at start.
bool ColourSchemeOn();
void SetColourScheme(bool on);
// The shared white brush.
const platform::win::Brush& WhiteBrush();
// The colour of an item of the configuration record, and a shared brush of it
// (kept up to date with the record's colours; items out of range: white).
platform::win::Color ColourItem(int item);
const platform::win::Brush& ColourItemBrush(int item);

// The form a view owns, as the view uses it (fields by number or by name).
// The display form (CDspList, in the forms room above) implements it; the
// view holds its form through this face, so the view base needs nothing of
// the room above it.
class IViewForm {
 public:
  virtual ~IViewForm() = default;
  virtual void ShowForm(bool show) = 0;
  // While the form is being rebuilt.
  virtual bool IsLocked() const = 0;
  virtual void FocusFirstField() = 0;
  virtual void FocusField(int field) = 0;
  // Shows every Weight field again in the current default unit.
  virtual void RefreshWeights() = 0;
  // The lookup of String field `field`: a table catalog id, or 'O' folder,
  // 'L' sound file, 'M' ASCII file to open, 'N' ASCII file to save; nullopt
  // when there is no such field.
  virtual std::optional<int> LookupKind(int field) = 0;
  // The text of the String field `name`, read from its control first.
  virtual std::string GetStr(const std::string& name) = 0;
  // Reads the control of `field` into its item and returns the item's new text.
  virtual std::string ReadEditCtl(int field) = 0;
  // Gives the String item of `field` a new value, marks it changed and shows it.
  virtual void SetChosenText(int field, const std::string& text) = 0;
  virtual void SetTime(const std::string& name, const CDateTime& value) = 0;
  virtual void SetBool(const std::string& name, bool value) = 0;
  virtual int GetTitleId() const = 0;
  virtual int GetTitleSize() const = 0;
  virtual std::uint32_t GetTitleFlags() const = 0;
  virtual int GetHelpTopic() const = 0;
};

class CQetWnd;
// Makes the table chooser over a view: a list of catalog table `tableId`
// covering the view's client area, owned by the view, writing its choice
// into field `field` and posting 226 to the view when it closes. Installed by
// the maintenance list's module; without one no table chooser opens.
using SelWndFactory = std::function<platform::win::Window*(CQetWnd& owner, int tableId, int field)>;
void SetSelWndFactory(SelWndFactory factory);

class CQetWnd : public platform::win::Window {
 public:
  CQetWnd();
  ~CQetWnd() override;

  // Creates the window as a visible child; on failure shows message 180 with
  // the caption and returns false.
  bool CreateView(platform::win::Window* parent, const platform::win::Rect& rect, int id = 0);

  virtual void SetDateRange(const std::string& from, const std::string& to, bool include);
  virtual void OnUnitChange();
  virtual void AutoPrint() {}
  virtual void OnEndSelectWnd();

  bool preTranslate(platform::win::Message& m) override;

  // The form (owned; replaces and deletes the previous one).
  void SetDspList(std::unique_ptr<IViewForm> form);
  IViewForm* GetDspList() const { return m_pDspList.get(); }
  // The chooser open over the view, if any.
  platform::win::Window* GetSelWnd() const;

  void RefreshTitle();
  void RefreshHelpTopic();
  void PaintCaption(const platform::win::Brush* brush, const platform::win::Bitmap& bitmap);

  std::string m_strCaption;
  std::uint32_t m_nTextFlags = 0x21;  // centred, single line
  std::int32_t m_nPointSize = 140;    // tenths of a point; 0: no caption
  std::string m_pszFaceName = "Arial Bold";
  const platform::win::Brush* m_pBrush;
  std::int32_t m_nHelpId = 0;

 protected:
  platform::win::LResult OnNewSelWnd(platform::win::Message& m);
  // The field whose chooser is open (-1 none).
  int m_nSelField = -1;

 private:
  platform::win::LResult OnPaintMsg(platform::win::Message& m);
  platform::win::LResult OnSetFocusMsg(platform::win::Message& m);
  platform::win::LResult OnCommandHelp(platform::win::Message& m);
  platform::win::LResult OnSetSelWnd(platform::win::Message& m);
  void FillBackground(platform::win::DeviceContext& dc, const platform::win::Brush* brush);
  void DrawCaption(platform::win::DeviceContext& dc);
  void TakeSelWnd(platform::win::Window* w);
  void CloseSelWnd();
  void ChooseFile(int field, int kind);

  std::unique_ptr<IViewForm> m_pDspList;
  platform::win::Handle m_hSelWnd;  // owned; a handle, so a chooser gone by itself reads as none
};

// Dispatches every message waiting in the thread's queue.
void PumpMessages();
// Dispatches messages until `ms` milliseconds have passed.
void WaitPumping(std::uint32_t ms);
