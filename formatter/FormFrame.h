#pragma once
// CFormFrame: the formatter's main window. It opens the station database,
// logs the supervisor in, holds at most one open editor (ticket layout,
// ASCII format, and the other kinds registered by their makers), runs the
// menu with its command enabling by the format right (OPPROF.TKTFMT), the
// settings conditions and counters, the presence queries of a networked
// station, the language switch, and on close may start another program of
// the station.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/app/StationFrame.h"
#include "platform/win/Menu.h"

class CFmtEditor;
class CHdrWindow;
class CExitOthersDlg;

namespace formcmd {
inline constexpr int Save = 57603, Backup = 291, Restore = 292, Properties = 401, Halvik = 366,
                     Configuration = 368, Exit = 301, Cut = 57635, Copy = 57634, Paste = 57637, Delete = 40012,
                     CondTran = 395, CondTkt = 396, CondAlt = 397, Counter1 = 325, Counter2 = 326,
                     TktSettings = 321, TktCondition = 322, TestPrint = 41100, Regular = 331, Alternate = 332,
                     Inbound = 333, Log = 334, Special1 = 335, Special3 = 337, AscDisk = 341, AscDisk2 = 342,
                     AscDisk3 = 343, AscTran = 344, AscVoid = 345, AscTables = 346, SeqTran = 350,
                     SeqTerminal = 351, CustString = 421, CustList = 423, CustDisplay = 422, CustCalc = 424,
                     CustTable = 420, HelpContents = 307, HelpTopic = 308, ReadMe = 394, LinkMain = 361,
                     LinkInfo = 362, About = 309, PostLogin = 299, ExitOthers = 631, NextLanguage = 40001;
}  // namespace formcmd

namespace formevent {
inline constexpr int Start = 205, Exit = 206, Login = 207, NoRight = 208, TimeChanged = 219, Modified = 220;
}  // namespace formevent

// The editor kinds, one slot each.
enum class EditorKind { Ticket, Ascii, Sequence, Text, List, Display, Calc, Table, Count };

// The login window: made over the client area when nobody is logged in;
// it calls `loggedIn` with the operator's ID once a login succeeded (the
// frame then loads the operator and the profile). The weighing program's
// login window registers itself here; without one the frame shows a plain
// window that says so, and LogIn is the way in.
using LoginWindowMaker = std::function<std::unique_ptr<platform::win::Window>(
    platform::win::Window& parent, const platform::win::Rect& rect, std::function<void(const std::string&)> loggedIn)>;
void SetFormLoginWindowMaker(LoginWindowMaker maker);

// An editor of one kind: made for an identity inside the frame.
using EditorMaker = std::function<std::unique_ptr<CFmtEditor>(class CFormFrame& frame, const platform::win::Rect& rect,
                                                              int identity)>;
void SetEditorMaker(EditorKind kind, EditorMaker maker);

class CFormFrame : public CStationFrame {
 public:
  CFormFrame();
  ~CFormFrame() override;

  bool CreateFrame(int showCommand);

  // 1: a new editor may be made; 0: the one asked for is open already, or
  // the open one refused to close.
  int CloseActiveEditor(int identity);
  // Opens the editor of `kind` for `identity` (after CloseActiveEditor).
  bool OpenEditor(EditorKind kind, int identity);
  CFmtEditor* ActiveEditor() const;
  CFmtEditor* Editor(EditorKind kind) const { return m_editors[static_cast<std::size_t>(kind)].get(); }

  // A successful login of `id`: operator and profile loaded, event 207,
  // command 299 posted. False when the operator or profile is missing.
  bool LogIn(const std::string& id, int event = 207);
  bool HasFormatRight() const;
  CHdrWindow* Header() const { return m_pHeader.get(); }
  platform::win::Window* LoginWindow() const { return m_pLogin.get(); }
  platform::win::Menu& MainMenu() { return m_menu; }
  int ExitProgram() const { return m_nExitProgram; }
  // The operator logged in (ID and name) for print stamps.
  std::string OperatorId() const;
  std::string OperatorName() const;
  // The rectangle editors are made in: the client area less the status bar.
  platform::win::Rect EditorRect() const;
  // The status panes 0-2 of a selected ticket field.
  void ShowFieldPanes(const std::string& cond, const std::string& exp, const std::string& position);

  // Presence (networked stations).
  void ReadMailslot() override;
  CExitOthersDlg* ExitOthers() const { return m_pExitOthers; }

  // The last choice of the Customize choosers (number, table, key,
  // caption), for the editor the choice opens.
  struct FormatChoice {
    int number = -1, table = -1;
    std::string key, caption;
  };
  const FormatChoice& LastChoice() const { return m_choice; }

  // Languages.
  void ShowLanguage();
  void OnNextLanguage();

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  void BuildMenu();
  void OnUpdate(platform::win::Window::CommandState& state);
  void LayOut() override;
  void AutoLogin();
  void OnPostLogin();
  void OpenTicket(int command);
  void OpenAscii(int command);
  void OpenTableEditor();  // dialog 511, then the chosen table's definitions
  void SetConditions(int kind);
  void OnCounterExpr(const std::string& key);
  void OnExitOthers();
  void OnAbout();

  std::unique_ptr<platform::win::Window> m_pLogin;
  std::array<std::unique_ptr<CFmtEditor>, static_cast<std::size_t>(EditorKind::Count)> m_editors;
  int m_nExitProgram = 0;
  CExitOthersDlg* m_pExitOthers = nullptr;
  bool m_bMailslotReported = false;
  FormatChoice m_choice;

  std::unique_ptr<CHdrWindow> m_pHeader;
  platform::win::Menu m_menu;
  platform::win::AcceleratorTable m_accel;
};
