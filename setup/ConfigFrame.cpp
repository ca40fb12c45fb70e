/*
 * Runs the configuration program's main window: it opens the station database, logs an operator in
 * and shows one work window at a time, be it login, menu, settings page or operator list. Commands
 * from the menu, the keys and the button bar meet in OnCommand, which asks Allowed before it acts.
 * Supervisor rights hold only while the shared profile pointer points at the frame's own profile
 * record; AutoLogin sets that pointer and OnLogout clears it. OnClose shuts down in an order that
 * matters, from the log entry through the database and the instance mutex to the next program.
 */
#include "setup/ConfigFrame.h"

#include <bit>

#include "common/app/MenuTemplate.h"
#include "common/app/ShellToggles.h"
#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationLan.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Error.h"
#include "platform/ipc/ShellOpen.h"
#include "platform/sys/Format.h"
#include "platform/sys/SystemInfo.h"
#include "setup/ConfigExitOthersDlg.h"
#include "setup/ConfigMenuWnd.h"
#include "setup/ConfigPageWnd.h"
#include "setup/ConfigReport.h"
#include "station/windows/AboutBox.h"
#include "station/windows/LoginWindow.h"
#include "weighing/devices/HdrWindow.h"

#ifndef HALVIK_DISPLAY_MEMORY_VALUE
// A build may define its own value; the static_assert below checks whichever one applies.
#define HALVIK_DISPLAY_MEMORY_VALUE 7391
#endif
#ifndef HALVIK_SETUP_LINK1
#define HALVIK_SETUP_LINK1 ""
#endif
#ifndef HALVIK_SETUP_LINK2
#define HALVIK_SETUP_LINK2 ""
#endif

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kOperTable = 55;
constexpr int kMsgNoLevel = 6000, kMsgNoLevelHelp = 6001;
constexpr int kMsgExit = 680, kMsgExitHelp = 681;
constexpr int kTextAbout = 183;
constexpr int kHelpTopic = 512;
constexpr int kConfigMenuNumber = 1;
constexpr int kDisplayMemoryValue = HALVIK_DISPLAY_MEMORY_VALUE;
static_assert(kDisplayMemoryValue >= 1000 && kDisplayMemoryValue <= 9999, "the display memory value has four digits");

// The button bar: pane, text id, command, enabled at first.
struct Pane {
  int pane, textId, command;
  bool enabled;
};
// Each text id is 541 plus the pane number, so pane 6 shows text 547. The flag of pane 1 is only
// provisional, since UpdateMenuPane decides it right after the table is applied.
constexpr Pane kPanes[] = {{0, 541, cfgcmd::Help, true},     {1, 542, cfgcmd::Menu, true},
                           {3, 544, cfgcmd::Exit, true},     {6, 547, cfgcmd::NextUnit, false},
                           {7, 548, cfgcmd::NextPage, false}, {8, 549, cfgcmd::Reprint, true},
                           {11, 552, cfgcmd::NextLanguage, true}};

// Commands that need a supervisor (level 100); 392 only while the database
// is open, so that repair stays open for a file that will not open.
bool NeedsSupervisor(int id) {
  // The range test relies on the page commands being numbered without strangers between General
  // and TareExpiry. OnCommand opens the same range as pages. RepairDatabase is left out on purpose
  // and has its own rule in Allowed.
  return (id >= cfgcmd::General && id <= cfgcmd::TareExpiry) || id == cfgcmd::Report ||
         id == configtool::GenerateFieldList || id == configtool::CompactDatabase ||
         id == configtool::TestFieldTypes || id == configtool::CompareDatabase || id == cfgcmd::DisplayMemory;
}

// The menu commands whose enabled state OnUpdate supplies. Leaving one out affects only how its
// row looks, since OnCommand checks Allowed again when the command arrives.
constexpr int kMenuCommands[] = {cfgcmd::Properties,
                                 cfgcmd::Halvik,
                                 cfgcmd::Formatter,
                                 cfgcmd::Exit,
                                 cfgcmd::General,
                                 cfgcmd::Scale,
                                 cfgcmd::Hardware,
                                 cfgcmd::Operation,
                                 cfgcmd::Operators,
                                 cfgcmd::TareExpiry,
                                 cfgcmd::Report,
                                 cfgcmd::Logout,
                                 configtool::GenerateFieldList,
                                 configtool::TestFieldTypes,
                                 configtool::CompareDatabase,
                                 configtool::RepairDatabase,
                                 configtool::CompactDatabase,
                                 cfgcmd::DisplayMemory};

// The user name "*" stands for: the user of the process's real uid.
std::string AutoLoginName(std::string name) {
  // The replacement comes before the cut, so a long system user name is shortened to 30 characters
  // too. An empty name stays empty, which AutoLogin takes as no automatic login.
  if (name == "*") name = platform::sys::realUserName();
  if (name.size() > 30) name.resize(30);
  return name;
}

}  // namespace

CConfigFrame::CConfigFrame() : CStationFrame(cfgevent::TimeChanged) {
  auto map = win::MessageMap<CConfigFrame>(this);
  map.on(win::WM_CREATE, &CConfigFrame::OnCreate)
      .on(win::WM_CLOSE, &CConfigFrame::OnClose)
      .on(win::WM_PAINT, &CConfigFrame::OnPaint)
      .on(win::WM_SETFOCUS, &CConfigFrame::OnSetFocusMsg)
      .on(win::WM_COMMAND, &CConfigFrame::OnCommand);
  for (int id : kMenuCommands) map.updateCommand(id, &CConfigFrame::OnUpdate);
  BuildResourceMenu();
  using win::ModCtrl;
  using win::ModShift;
  m_accel.keys = {{win::VK_F1, 0, cfgcmd::Help},
                  {win::VK_F8, ModCtrl, cfgcmd::NextLanguage},
                  {win::VK_F9, ModCtrl | ModShift, cfgcmd::DisplayMemory},
                  {win::VK_F12, ModCtrl | ModShift, cfgcmd::Colours}};
  // F2 to F12 send 642 to 652; F4, for example, has k = 2 and sends 644. Plain F8, F9 and F12 are
  // separate entries from the Ctrl combinations above.
  for (int k = 0; k < 11; ++k) m_accel.keys.push_back({win::VK_F2 + k, 0, 642 + k});
  if (!HelpObject()) InitHelpFile();
}

// The closing flag is set first so that CloseWorkWindows does not read the settings again from the
// database. The work windows go before the header and the frame's objects, because the login
// window was handed bare pointers to them.
CConfigFrame::~CConfigFrame() {
  m_bClosing = true;
  CloseWorkWindows();
  m_pHeader.reset();
  FreeFrameObjects();
  destroy();
}

// This built-in menu stays in place whenever BuildMenuFromTable cannot supply another, for
// instance when the database did not open. That is what keeps Repair Database within reach then.
void CConfigFrame::BuildResourceMenu() {
  m_pMenu = std::make_unique<win::Menu>();
  win::Menu& file = m_pMenu->appendPopup("&File");
  file.append(cfgcmd::Properties, "&Properties...");
  file.appendSeparator();
  file.append(cfgcmd::Halvik, std::string("&") + std::string(kProductName));
  file.append(cfgcmd::Formatter, "&Ticket Formatter");
  file.appendSeparator();
  file.append(cfgcmd::Exit, "E&xit\tF4");
  win::Menu& advanced = m_pMenu->appendPopup("&Advanced");
  advanced.append(configtool::GenerateFieldList, "&Generate Field List");
  advanced.append(configtool::TestFieldTypes, "&Test Field Types");
  advanced.append(configtool::RepairDatabase, "&Repair Database");
  advanced.append(configtool::CompactDatabase, "&Compact Database");
  AppendStationHelpMenu(*m_pMenu);
}

bool CConfigFrame::CreateFrame(int showCommand) {
  if (!CreateFrameWindow("HalvikSetup", "", win::Rect{0, 0, 1024, 768})) return false;
  // The menu is fetched only after creation, because OnCreate may have replaced the built-in one
  // with the menu from the table.
  setMenu(m_pMenu.get());
  setAccelerators(&m_accel);
  ShowFrame(showCommand);
  return true;
}

bool CConfigFrame::OpenStationDatabase(dao::Database& db, bool exclusive, const std::string& path) {
  return OpenStationDb(db, exclusive, path);
}

// ---- creation

win::LResult CConfigFrame::OnCreate(win::Message&) {
  const std::string& station = StationServices().GetStationName();
  setText(formatText("%s  Configuration Program", station.empty() ? std::string(kProductName) : station));
  // The database is the station's from before it opens, and no longer once
  // it failed to.
  StationGlobals().pDatabase = &m_db;
  if (OpenStationDb(m_db)) {
    BindDatabase();
    OpenSysLog().Write(cfgevent::Start, false, "");
    ReadStationSettings(true);
    StartPresence();
    CreateStationRecords();
    // CreateStationRecords has to run before this line: the profile is written to here, and
    // AutoLogin loads into both the operator and the profile record.
    m_pProfile->SetBool("EXIT", true);

    CreateFrameStatusBar();
    BuildButtonBar();
    m_pHeader = CHdrWindow::Create(WorkArea(), this);
    if (m_pHeader) {
      if (SysSettings().pRecord) m_pHeader->SetTitle(SysSettings().pRecord->GetStr("FCL"));
      m_pHeader->SetOperator("", "Not Logged In");
    }
    // The login window opens even after an automatic login. The PostLogin command that AutoLogin
    // posted is handled later; for a supervisor it replaces the login window with the menu, and
    // for a lower level the window stays open.
    AutoLogin();
    OpenLoginWindow();
    UpdateMenuPane();
  } else {
    StationGlobals().pDatabase = nullptr;
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
  }
  // Done in both cases: with a closed database this returns at once and leaves the built-in menu.
  BuildMenuFromTable(kConfigMenuNumber);
  LayOut();
  return 0;
}

// Loads the configured operator and then the profile named in the operator's PROF field. An
// unknown operator brings a message and a missing profile ends the attempt silently; either way
// the shared profile pointer is not set, so no rights are gained.
void CConfigFrame::AutoLogin() {
  const std::string id = AutoLoginName(StationConfig().strAutoLoginOperator);
  if (id.empty()) return;
  // The id goes inside a quoted SQL literal, where an apostrophe would end the literal early if
  // SqlQuote did not treat it first.
  if (!m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(id)))) {
    StationMessage(formatText("Cannot login as [%s]", id), kProductName, msgbox::Ok);
    return;
  }
  if (!m_pProfile->Load(formatText("[ID] = '%s'", SqlQuote(m_pOper->GetStr("PROF"))))) return;
  StationGlobals().pProfile = m_pProfile.get();
  const std::string operId = m_pOper->GetStr("ID");
  if (m_pHeader) m_pHeader->SetOperator(operId, m_pOper->GetStr("PROF") + ": " + m_pOper->GetStr("NAME"));
  // The same event as a login in the window: an automatic login is a login.
  WriteLog(cfgevent::Login, operId);
  // Posted, not sent, so that OnPostLogin runs after OnCreate has opened the login window and set
  // the panes.
  post(win::WM_COMMAND, cfgcmd::PostLogin);
  m_bLoggedIn = true;
}

// Does nothing without an operator record or an open database, so OnLogout can call it
// unconditionally. The objects are passed as bare pointers and stay owned by the frame; the header
// and the status bar may be null.
void CConfigFrame::OpenLoginWindow() {
  if (!m_pOper || !m_db.isOpen()) return;
  CStationObjects objects;
  objects.pOper = m_pOper.get();
  objects.pProfile = m_pProfile.get();
  objects.pHeader = m_pHeader.get();
  objects.pSysLog = m_pSysLog.get();
  objects.pStatusBar = m_pStatusBar.get();
  // The leading :: is needed because the member function of the same name hides the free one.
  m_pLoginWnd = ::OpenLoginWindow(objects, WorkArea(), this);
}

// The null test must come before the comparison: with no profile record and nobody logged in both
// pointers would be null and equal, and the level would be read through a null pointer. Once
// OnLogout has cleared the shared pointer, even a record with level 100 gives no rights.
bool CConfigFrame::IsSupervisor() const {
  return m_db.isOpen() && m_pProfile && StationGlobals().pProfile == m_pProfile.get() &&
         m_pProfile->GetByte("LVL") >= kSupervisorLevel;
}

// A supervisor goes straight on to the menu, which closes the login window. Anyone else is logged
// as lacking the right and told so, and the login window is left as it is for another try.
void CConfigFrame::OnPostLogin() {
  if (IsSupervisor()) {
    m_bLoggedIn = true;
    send(win::WM_COMMAND, cfgcmd::Menu);
    return;
  }
  WriteLog(cfgevent::NoRight);
  StationLangMessageOver(this, kMsgNoLevel, kMsgNoLevelHelp, msgbox::IconExclamation);
  UpdateMenuPane();
}

// ---- work windows

win::Rect CConfigFrame::WorkArea() const { return AboveStatusBar(); }

void CConfigFrame::CloseWorkWindows() {
  // Noted before the resets, since the pointer is null afterwards. Only a settings page causes the
  // reload below; closing the menu or the operator list does not. The reload is also skipped
  // during shut-down.
  const bool page = m_pPageWnd != nullptr;
  m_pLoginWnd.reset();
  m_pMenuWnd.reset();
  m_pPageWnd.reset();
  m_pOperList.reset();
  // The settings record is the stored row again once a page is gone: what a
  // page left unsaved reaches no later save.
  if (page && m_db.isOpen() && !m_bClosing) {
    LoadSysSettingsRecord(&m_db);
    ReadSysSettings();
  }
}

// Keeps an open menu as it is, and otherwise closes the other work windows first. The new menu is
// stored only if its window was created, so a failure leaves m_pMenuWnd null and lets
// UpdateMenuPane offer the menu again.
void CConfigFrame::OnConfigMenu() {
  if (!IsSupervisor() || m_pMenuWnd) return;
  CloseWorkWindows();
  auto menu = std::make_unique<CConfigMenuWnd>(WorkArea(), this);
  if (menu->Create(this)) m_pMenuWnd = std::move(menu);
  UpdateMenuPane();
}

void CConfigFrame::OnConfigPage(int command) {
  // A page object blocks a second page even if its own window did not come up; opening the menu or
  // logging out clears it.
  if (m_pPageWnd) return;
  CloseWorkWindows();
  win::Rect area = WorkArea();
  // Leaves the top fifth of the height free: for a work area 700 high the window starts at 140.
  // The old top is replaced, not added to.
  area.top = static_cast<int>(0.2 * area.height());
  if (command == cfgcmd::Operators) {
    auto list = std::make_unique<CGenMaintWindow>(area, kOperTable, this, nullptr, std::string());
    if (list->Created()) m_pOperList = std::move(list);
  } else {
    // The page number is the distance from General, so General itself opens page 0. The order of
    // the command ids therefore has to match the order of the pages.
    m_pPageWnd = std::make_unique<CConfigPageWnd>(area, command - cfgcmd::General, this);
    m_pPageWnd->Create(this);  // a page that failed stays until the next work window
  }
  if (m_pOperList) m_pOperList->bringToTop();
  if (m_pPageWnd && m_pPageWnd->alive()) m_pPageWnd->bringToTop();
  UpdateMenuPane();
}

// Closes the work windows while the records still hold the operator, then wipes level, rights, id
// and password from the records in memory. Clearing the shared pointer as well means IsSupervisor
// fails at once, whatever the record says. A new login window follows.
void CConfigFrame::OnLogout() {
  CloseWorkWindows();
  if (m_pProfile) {
    m_pProfile->SetByte("LVL", 0);
    m_pProfile->SetBool("REPRNT", false);
    m_pProfile->SetBool("VOID", false);
    m_pProfile->SetBool("TRAN", false);
  }
  if (m_pOper) {
    m_pOper->SetStr("ID", "");
    m_pOper->SetStr("PASSW", "");
  }
  StationGlobals().pProfile = nullptr;
  m_bLoggedIn = false;
  if (m_pHeader) m_pHeader->SetOperator("", "Not Logged In");
  OpenLoginWindow();
  UpdateMenuPane();
}

// Pane 1 is active only when a supervisor is logged in and the menu is not already open, so this
// must be called after each change to either. Blinking is stopped only if it is pane 1 that
// blinks.
void CConfigFrame::UpdateMenuPane() {
  if (!m_pStatusBar) return;
  const bool on = !m_pMenuWnd && IsSupervisor();
  m_pStatusBar->SetPaneActive(1, on);
  if (!on && m_pStatusBar->GetBlinkPane() == 1) m_pStatusBar->SetBlink(-1);
}

// Runs at creation and again after a language change, when it fetches the texts anew and puts the
// panes back to the states in kPanes. UpdateMenuPane has to come after the loop, which switches
// pane 1 on regardless of rights.
void CConfigFrame::BuildButtonBar() {
  if (!m_pStatusBar) return;
  for (const Pane& p : kPanes) {
    m_pStatusBar->SetText(LangString(p.textId), p.pane);
    m_pStatusBar->SetPaneCommand(p.pane, p.command);
    m_pStatusBar->SetPaneActive(p.pane, p.enabled);
  }
  UpdateMenuPane();
}

// Replaces the menu with the one stored in the database for the current language. Each early
// return leaves the present menu in use, and only a size error is reported.
void CConfigFrame::BuildMenuFromTable(int menuNumber) {
  if (!m_db.isOpen()) return;
  const CMenuTemplate tpl = ReadMenuTemplate(
      m_db, menuNumber, CurrentLanguage(), [](int id) { return LangString(id); }, StationConfig().strDbFile);
  if (tpl.status == CMenuTemplate::Status::SizeError) StationMessage("Menu size error", kProductName, msgbox::Ok);
  if (tpl.status != CMenuTemplate::Status::Built) return;
  std::unique_ptr<win::Menu> menu = win::Menu::fromTemplate(tpl.bytes);
  if (!menu) return;
  // The window must be given the new menu before the assignment below destroys the old one; the
  // other way round it would hold a dangling pointer for a moment.
  setMenu(menu.get());
  m_pMenu = std::move(menu);
}

// ---- commands

bool CConfigFrame::Allowed(int id) const {
  // Repair is open to anyone while the database is closed, since nobody can log in then, but needs
  // a supervisor once it is open. Commands not named here pass, and some, such as the menu, check
  // the rights in their own method.
  if (NeedsSupervisor(id)) return IsSupervisor();
  if (id == configtool::RepairDatabase) return !m_db.isOpen() || IsSupervisor();
  if (id == cfgcmd::Logout) return m_db.isOpen();
  return true;
}

void CConfigFrame::OnUpdate(win::Window::CommandState& s) {
  s.checked = false;
  s.enabled = Allowed(s.id);
}

win::LResult CConfigFrame::OnCommand(win::Message& m) {
  // The command id is the low word of wParam; the high word can carry a notification code and must
  // be masked off.
  const int id = static_cast<int>(m.wParam & 0xFFFF);
  // A refused command does nothing, whatever path it came by (a MENU row, a
  // posted command, a key).
  if (!Allowed(id)) return 0;
  // The offset from PaneFirst is the pane number, under which BuildButtonBar stored the command to
  // send.
  if (id >= cfgcmd::PaneFirst && id <= cfgcmd::PaneLast) {
    if (m_pStatusBar) m_pStatusBar->SendPaneCommand(id - cfgcmd::PaneFirst);
    return 0;
  }
  if (id >= cfgcmd::General && id <= cfgcmd::TareExpiry) {
    OnConfigPage(id);
    return 0;
  }
  switch (id) {
    case cfgcmd::PostLogin: OnPostLogin(); break;
    case cfgcmd::Menu: OnConfigMenu(); break;
    // Posted because opening the menu destroys the child that sent this; the child's own handler
    // has to return first.
    case cfgcmd::ChildDone: post(win::WM_COMMAND, cfgcmd::Menu); break;
    case cfgcmd::Exit: OnExit(); break;
    // Only notes which program comes next; OnClose starts it after everything has been shut down.
    case cfgcmd::Halvik: m_nNextProgram = programkind::Weighing; post(win::WM_CLOSE); break;
    case cfgcmd::Formatter: m_nNextProgram = programkind::Formatter; post(win::WM_CLOSE); break;
    case cfgcmd::Properties: RunPropertiesDialog(this); break;
    case cfgcmd::About: OnAbout(); break;
    case cfgcmd::ReadMe: ShowReadMe(); break;
    case cfgcmd::Logout: OnLogout(); break;
    case cfgcmd::NextLanguage: OnToggleLayout(); break;
    case cfgcmd::DisplayMemory: OnSetDisplayMemory(); break;
    case cfgcmd::Colours: ToggleColorScheme(*this); break;
    case cfgcmd::ExitOthers: OnExitOthers(); break;
    case cfgcmd::Report: OnConfigReport(); break;
    case cfgcmd::NextUnit:
      // Steps through units 0 to 3 and from 3 back to 0, then tells an open page so that it can
      // follow.
      UnitSettings().SetCurrentUnit((UnitSettings().GetCurrentUnit() + 1) % 4);
      if (m_pPageWnd && m_pPageWnd->alive()) m_pPageWnd->send(win::WM_COMMAND, cfgcmd::NextUnit);
      break;
    case cfgcmd::NextPage:
      if (m_pOperList && m_pOperList->alive()) m_pOperList->send(win::WM_COMMAND, cfgcmd::NextPage);
      break;
    case cfgcmd::HelpContents: case cfgcmd::HelpTopic: case cfgcmd::Help: case cfgcmd::HelpIndex:
    case cfgcmd::HelpFinder: case cfgcmd::ContextHelp:
      // The help commands listed here open one and the same topic, whichever of them was chosen.
      CallHelp(HelpObject(), kHelpTopic, kHelpCommandTopic, this);
      break;
    case cfgcmd::Link1:
      if (const std::string link = HALVIK_SETUP_LINK1; !link.empty()) platform::ipc::shellOpen(link);
      break;
    case cfgcmd::Link2:
      if (const std::string link = HALVIK_SETUP_LINK2; !link.empty()) platform::ipc::shellOpen(link);
      break;
    case configtool::GenerateFieldList: case configtool::RepairDatabase: case configtool::CompactDatabase:
    case configtool::TestFieldTypes: case configtool::CompareDatabase:
      OnTool(id);
      break;
    default: break;  // 303 (pane 8) among them: it has no use here
  }
  return 0;
}

void CConfigFrame::OnTool(int command) {
  // The handler is looked up by command id, so a tool without one gives a message instead of a
  // call through null.
  const ConfigToolHandler* handler = FindConfigToolHandler(command);
  if (!handler) {
    StationMessage("This tool is not available", kProductName, msgbox::Ok | msgbox::IconExclamation);
    return;
  }
  (*handler)(*this);
}

void CConfigFrame::OnExit() {
  const int answer = StationLangMessageOver(this, kMsgExit, kMsgExitHelp, msgbox::YesNo | msgbox::IconQuestion,
                                            {std::string("Configuration")});
  // Any answer but Yes leaves the program running. The question is asked only here; a WM_CLOSE
  // that comes another way closes without it.
  if (answer == win::IDYES) post(win::WM_CLOSE);
}

void CConfigFrame::OnAbout() {
  // The focus is remembered because the box takes it. The window may be gone by the time the box
  // closes, hence the alive() test before it gets the focus back.
  win::Window* focus = win::Window::focus();
  if (m_pStatusBar) m_pStatusBar->SetText(LangString(kTextAbout, 2), -1);
  std::string title = formatText("%s - Configuration", std::string(kProductName));
  ShowAbout(title, this);
  if (m_pStatusBar) m_pStatusBar->SetText("", -1);
  if (focus && focus->alive()) focus->setFocus();
}

void CConfigFrame::OnSetDisplayMemory() {
  if (m_pMem) m_pMem->SetLong("DSP", kDisplayMemoryValue);
}

void CConfigFrame::OnToggleLayout() {
  // The language must change first, since the button texts and the table menu are both built for
  // the current one.
  SwitchToNextLanguage();
  BuildButtonBar();
  BuildMenuFromTable(kConfigMenuNumber);
}

void CConfigFrame::OnConfigReport() { PrintConfigReport(*this, m_db); }

// ---- presence

void CConfigFrame::ReadMailslot() {
  if (!StationServices().IsOwnMailslotOpen()) return;
  // With the dialog open, a station's answer goes straight into its list. Otherwise the dialog is
  // requested by a posted command, so that it does not run inside this reading loop.
  ReadPresenceRecords('C', [this](std::uint8_t station, char letter) {
    if (m_pExitOthers) m_pExitOthers->AddStation(station, letter);
    else post(win::WM_COMMAND, cfgcmd::ExitOthers);
  });
}

void CConfigFrame::OnExitOthers() {
  // Several answers can each post a request before the dialog is up; those handled while it runs
  // are dropped here.
  if (m_pExitOthers) return;
  CConfigExitOthersDlg dlg(*this);
  // The dialog lives on this method's stack, so the pointer is valid only while Run lasts and must
  // be cleared before returning, or ReadMailslot would use a dead object.
  m_pExitOthers = &dlg;
  dlg.Run(this);
  m_pExitOthers = nullptr;
}

// ---- messages

win::LResult CConfigFrame::OnPaint(win::Message&) {
  PaintCentredText(*this, std::string(kProductName));
  return 0;
}

win::LResult CConfigFrame::OnSetFocusMsg(win::Message&) {
  // The first live window in this order takes the focus; if there is none, the frame keeps it.
  for (win::Window* w : {static_cast<win::Window*>(m_pMenuWnd.get()), m_pLoginWnd.get(),
                         static_cast<win::Window*>(m_pPageWnd.get()), m_pOperList.get()})
    if (w && w->alive()) {
      w->setFocus();
      break;
    }
  return 0;
}

void CConfigFrame::LayOut() {
  const win::Rect below = LayOutBars(m_pHeader.get());
  if (m_pStatusBar && m_pStatusBar->alive()) {
    std::vector<int> edges;
    // Multiplying before dividing makes the last edge meet the full width: at 1000 the edges are
    // 83, 166 and so on up to 1000, while twelve times a rounded 83 would stop at 996.
    for (int pane = 1; pane <= 12; ++pane) edges.push_back(below.width() * pane / 12);
    m_pStatusBar->SetPaneWidths(edges);
  }
  for (win::Window* w : {static_cast<win::Window*>(m_pMenuWnd.get()), m_pLoginWnd.get(),
                         static_cast<win::Window*>(m_pPageWnd.get()), m_pOperList.get()})
    if (w && w->alive()) w->move(below);
}

// ---- shut-down

win::LResult CConfigFrame::OnClose(win::Message&) {
  // A second WM_CLOSE during shut-down is ignored. The flag also keeps CloseWorkWindows from
  // reloading the settings.
  if (m_bClosing) return 0;
  m_bClosing = true;
  // Has to come before CloseFrameDatabase, while the log can still be written.
  WriteLog(cfgevent::Exit);
  CloseWorkWindows();
  if (SysSettings().bNet) EndPresence();
  StopStationLan();
  m_pHeader.reset();
  // The instance is let go of once the database is closed.
  CloseFrameDatabase();
  StationServices().CloseInstanceMutex();
  // Comes after the database and the mutex have been released, so the next program finds both
  // free.
  StartNextProgram(m_nNextProgram);
  destroy();
  return 0;
}
