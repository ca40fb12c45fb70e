/*
 * Runs the formatter's main window: it opens the station's database, logs an operator in and turns
 * commands into editors and dialogs. OnCreate does the set-up, and a successful LogIn posts a
 * command that opens the regular ticket if the profile has the format right. OpenEditor first has
 * CloseActiveEditor empty the editor slots, which a Cancel in the old editor prevents. OnUpdate
 * decides what is enabled, and OnCommand asks it again before acting. OnClose takes everything
 * down in a fixed order and can start another program at its end.
 */
#include "formatter/FormFrame.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/FldItem.h"
#include "platform/dao/Recordset.h"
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
#include "formatter/AscFmtWnd.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/ExitOthersDlg.h"
#include "formatter/FmtEditor.h"
#include "formatter/SelectFmtDlg.h"
#include "formatter/TktFmtWnd.h"
#include "formatter/tables/SelectTblDlg.h"
#include "formatter/tables/StrFmtWnd.h"
#include "formatter/tables/TblFmtWnd.h"
#include "platform/dao/Error.h"
#include "platform/ipc/ShellOpen.h"
#include "platform/sys/Format.h"
#include "platform/sys/SystemInfo.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kListIdentity = 99001, kDisplayIdentity = 99002, kCalcIdentity = 99003;
constexpr int kMsgNoRight = 8000, kMsgNoRightHelp = 8001;
constexpr int kTextAbout = 183;
constexpr int kHelpTopic = 654;
constexpr const char* kFrameCaption = "Ticket/ASCII Formatter";
constexpr const char* kClientText = "Halvik Formatter";

// A static inside a function is made at the first call, so a maker can be registered before
// anything else here has run.
LoginWindowMaker& LoginMaker() {
  static LoginWindowMaker maker;
  return maker;
}

std::array<EditorMaker, static_cast<std::size_t>(EditorKind::Count)>& Makers() {
  // Filled once, at the first call. A kind not set here holds an empty function until
  // SetEditorMaker gives it one, and OpenEditor returns false for it.
  static std::array<EditorMaker, static_cast<std::size_t>(EditorKind::Count)> makers = [] {
    std::array<EditorMaker, static_cast<std::size_t>(EditorKind::Count)> m;
    m[static_cast<std::size_t>(EditorKind::Ticket)] = [](CFormFrame& f, const win::Rect& r, int id) {
      return std::unique_ptr<CFmtEditor>(CTktFmtWnd::Make(f, r, id));
    };
    m[static_cast<std::size_t>(EditorKind::Ascii)] = [](CFormFrame& f, const win::Rect& r, int id) {
      return std::unique_ptr<CFmtEditor>(CAscFmtWnd::Make(f, r, id));
    };
    m[static_cast<std::size_t>(EditorKind::Text)] = [](CFormFrame& f, const win::Rect& r, int id) {
      return std::unique_ptr<CFmtEditor>(CStrFmtWnd::Make(f, r, id));
    };
    m[static_cast<std::size_t>(EditorKind::Table)] = [](CFormFrame& f, const win::Rect& r, int id) {
      return std::unique_ptr<CFmtEditor>(CTblFmtWnd::Make(f, r, id));
    };
    return m;
  }();
  return makers;
}

// Stands in for the login window while none is registered.
class CNoLoginWindow : public win::Window {
 public:
  CNoLoginWindow() {
    win::MessageMap<CNoLoginWindow>(this).on(win::WM_PAINT, &CNoLoginWindow::OnPaint);
  }
  ~CNoLoginWindow() override { destroy(); }

 private:
  win::LResult OnPaint(win::Message&) {
    PaintCentredText(*this, "The login window is not available");
    return 0;
  }
};

// The index is the language number. An empty entry shows as an empty pane.
constexpr const char* kLanguageNames[16] = {
    "English", "Spanish", "French", "German", "Italian", "Dutch", "Portuguese", "Norwegian",
    "", "", "Arabic", "Chinese (Traditional)", "Chinese (Simplified)", "", "", ""};

// Every command the frame enables, so that the menu and the accelerators
// ask it.
constexpr int kCommands[] = {
    formcmd::Save, formcmd::Backup, formcmd::Restore, formcmd::Properties, formcmd::Halvik,
    formcmd::Configuration, formcmd::Exit, formcmd::Cut, formcmd::Copy, formcmd::Paste, formcmd::Delete,
    formcmd::CondTran, formcmd::CondTkt, formcmd::CondAlt, formcmd::Counter1, formcmd::Counter2,
    formcmd::TktSettings, formcmd::TktCondition, formcmd::TestPrint, formcmd::Regular, formcmd::Alternate,
    formcmd::Inbound, formcmd::Log, 335, 336, 337, formcmd::AscTran, formcmd::AscVoid, formcmd::AscDisk,
    formcmd::AscDisk2, formcmd::AscDisk3, formcmd::AscTables, formcmd::SeqTran, formcmd::SeqTerminal,
    formcmd::CustString, formcmd::CustList, formcmd::CustDisplay, formcmd::CustCalc, formcmd::CustTable,
    formcmd::HelpContents, formcmd::HelpTopic, formcmd::ReadMe, formcmd::LinkMain, formcmd::LinkInfo,
    formcmd::About, formcmd::NextLanguage};

// A Yes/No setting that a site's definitions may keep as text ("True").
bool SettingOn(const CTblData& settings, std::string_view key) {
  const CFldItem* f = settings.FindField(key);
  if (!f) return false;
  // A field that is not text counts as on when it is not zero; text is compared in capitals, so
  // "True", "true" and "TRUE" are the same.
  if (f->GetType() != FLD_STRING) return f->IsNonZero();
  std::string t = f->GetText();
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast to unsigned char first.
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t == "1" || t == "-1" || t == "TRUE" || t == "YES" || t == "Y";
}
// Writes in the form the field already has, so that SettingOn reads the same answer back: a text
// field gets "True", which SettingOn capitalises to TRUE. A missing field takes the Boolean path.
void SetSettingOn(CTblData& settings, std::string_view key, bool on) {
  const CFldItem* f = settings.FindField(key);
  if (f && f->GetType() == FLD_STRING) settings.SetStrNew(key, on ? "True" : "False");
  else settings.SetBoolNew(key, on);
}

// The special tickets 1-3 (335-337) are edited like the others.
bool IsTicketCommand(int id) { return id >= formcmd::Regular && id <= formcmd::Special3; }
// A range test, so the ids from AscDisk to AscTables must stay ASCII formats only; OnCommand would
// open an ASCII editor for any other id put between them.
bool IsAsciiCommand(int id) { return id >= formcmd::AscDisk && id <= formcmd::AscTables; }

}  // namespace

void SetFormLoginWindowMaker(LoginWindowMaker maker) { LoginMaker() = std::move(maker); }
// Also replaces a maker that is already there. An open editor is not touched; the new maker is
// used from the next OpenEditor on.
void SetEditorMaker(EditorKind kind, EditorMaker maker) { Makers()[static_cast<std::size_t>(kind)] = std::move(maker); }

CFormFrame::CFormFrame() : CStationFrame(formevent::TimeChanged) {
  auto map = win::MessageMap<CFormFrame>(this);
  map.on(win::WM_CREATE, &CFormFrame::OnCreate)
      .on(win::WM_CLOSE, &CFormFrame::OnClose)
      .on(win::WM_PAINT, &CFormFrame::OnPaint)
      .on(win::WM_COMMAND, &CFormFrame::OnCommand);
  // Every id gets the same handler, which tells the commands apart by the id in the state it is
  // given.
  for (int id : kCommands) map.updateCommand(id, &CFormFrame::OnUpdate);
  BuildMenu();
  if (!HelpObject()) InitHelpFile();
}

CFormFrame::~CFormFrame() {
  // Editors, login window and header are children of this frame and go while it still exists;
  // destroy comes last. After OnClose some of these pointers are already null, and resetting them
  // again does nothing.
  for (auto& e : m_editors) e.reset();
  m_pLogin.reset();
  m_pHeader.reset();
  FreeFrameObjects();
  destroy();
}

void CFormFrame::BuildMenu() {
  win::Menu& file = m_menu.appendPopup("&File");
  file.append(formcmd::Save, "&Save");
  file.appendSeparator();
  file.append(formcmd::Backup, "&Backup...");
  file.append(formcmd::Restore, "&Restore...");
  file.appendSeparator();
  file.append(formcmd::Properties, "&Properties...");
  file.appendSeparator();
  file.append(formcmd::Halvik, "&Halvik");
  file.append(formcmd::Configuration, "&Configuration");
  file.appendSeparator();
  file.append(formcmd::Exit, "E&xit\tF4");
  win::Menu& edit = m_menu.appendPopup("&Edit");
  edit.append(formcmd::Cut, "Cu&t\tCtrl+X");
  edit.append(formcmd::Copy, "&Copy\tCtrl+C");
  edit.append(formcmd::Paste, "&Paste\tCtrl+V");
  edit.append(formcmd::Delete, "&Delete\tDel");
  win::Menu& cond = m_menu.appendPopup("&Conditions");
  cond.append(formcmd::CondTran, "&Transaction condition...");
  cond.append(formcmd::CondTkt, "&Ticket condition...");
  cond.append(formcmd::CondAlt, "&Alternate ticket condition...");
  cond.appendSeparator();
  cond.append(formcmd::Counter1, "&Counter 1 expression...");
  cond.append(formcmd::Counter2, "Cou&nter 2 expression...");
  win::Menu& tkt = m_menu.appendPopup("&Ticket");
  tkt.append(formcmd::TktSettings, "&Settings...");
  tkt.append(formcmd::TktCondition, "&Condition...");
  tkt.append(formcmd::TestPrint, "Test &Print\tF9");
  tkt.appendSeparator();
  tkt.append(formcmd::Regular, "&Regular Ticket");
  tkt.append(formcmd::Alternate, "&Alternate Ticket");
  tkt.append(formcmd::Inbound, "&Inbound Ticket");
  tkt.append(formcmd::Log, "&Log Ticket");
  tkt.append(335, "Special Ticket &1");
  tkt.append(336, "Special Ticket &2");
  tkt.append(337, "Special Ticket &3");
  win::Menu& asc = m_menu.appendPopup("&ASCII");
  asc.append(formcmd::AscTran, "&Tran ASCII Format");
  asc.append(formcmd::AscVoid, "&Void ASCII Format");
  asc.append(formcmd::AscDisk, "&Disk Utils ASCII Format");
  asc.append(formcmd::AscDisk2, "&Disk Utils ASCII Format 2");
  asc.append(formcmd::AscDisk3, "&Disk Utils ASCII Format 3");
  asc.append(formcmd::AscTables, "Data Ta&bles ASCII Format");
  win::Menu& prompt = m_menu.appendPopup("&Prompting");
  prompt.append(formcmd::SeqTran, "&Sequence Tran Process");
  prompt.append(formcmd::SeqTerminal, "Ter&minal Tran Process");
  win::Menu& cust = m_menu.appendPopup("C&ustomize");
  cust.append(formcmd::CustString, "&String...");
  cust.append(formcmd::CustList, "&Maintenance List...");
  cust.append(formcmd::CustDisplay, "&Display...");
  cust.append(formcmd::CustCalc, "&Calculation...");
  cust.append(formcmd::CustTable, "&Table...");
  AppendStationHelpMenu(m_menu);

  using win::VK_F1;
  // The key names after the tabs in the menu texts are labels only; an entry here is what makes a
  // key send its command. The 57670 of F1 is handled together with the help commands in OnCommand.
  m_accel.keys = {{win::VK_F4, 0, formcmd::Exit},       {'X', win::ModCtrl, formcmd::Cut},
                  {'C', win::ModCtrl, formcmd::Copy},    {'V', win::ModCtrl, formcmd::Paste},
                  {win::VK_F9, 0, formcmd::TestPrint},   {win::VK_F7, 0, formcmd::SeqTerminal},
                  {VK_F1, 0, 57670},                     {win::VK_F12, 0, formcmd::NextLanguage},
                  {win::VK_F2, 0, 305},                  {win::VK_F3, 0, 302},
                  {win::VK_F5, 0, 306},                  {win::VK_F8, 0, 352},
                  {win::VK_F10, 0, 304},                 {'V', win::ModCtrl | win::ModAlt, 40015}};
}

bool CFormFrame::CreateFrame(int showCommand) {
  // WM_CREATE arrives while the window is being made, so OnCreate has already run when the menu
  // and the accelerators are attached.
  if (!CreateFrameWindow("HalvikForm", "", win::Rect{0, 0, 1024, 768})) return false;
  setMenu(&m_menu);
  setAccelerators(&m_accel);
  ShowFrame(showCommand);
  return true;
}

// ---- creation

win::LResult CFormFrame::OnCreate(win::Message&) {
  setText(CFmtEditor::TitleStation() + "  " + kFrameCaption);
  // Without a database the window still comes up, as 0 lets the creation go on, but it has no
  // status bar, header or login. HasFormatRight then stays false, so the editing commands remain
  // disabled.
  if (!OpenStationDb(m_db)) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return 0;
  }
  BindDatabase();
  OpenSysLog().Write(formevent::Start, false, "");
  ReadStationSettings(true);
  StartPresence();
  CreateStationRecords();

  if (CreateFrameStatusBar()) {
    // Four panes of text: the selected field's condition, output and place,
    // and the language. None of them is a key.
    for (int pane = 0; pane < 4; ++pane) {
      m_pStatusBar->SetPaneCommand(pane, -1);
      m_pStatusBar->SetPaneActive(pane, true);
    }
  }
  // Made before AutoLogin, because LogIn writes the operator into the header and skips that step
  // when there is none.
  m_pHeader = CHdrWindow::Create(clientRect(), this);
  if (m_pHeader && SysSettings().pRecord) m_pHeader->SetTitle(SysSettings().pRecord->GetStr("FCL"));

  AutoLogin();
  ShowLanguage();
  // After an automatic login the PostLogin command is already queued and no login window is
  // needed. Otherwise the registered maker is tried first; with no maker, or a null from it, the
  // placeholder takes the same place.
  if (!m_bLoggedIn) {
    auto loggedIn = [this](const std::string& id) { LogIn(id, formevent::Login); };
    if (LoginMaker()) m_pLogin = LoginMaker()(*this, EditorRect(), loggedIn);
    if (!m_pLogin) {
      auto none = std::make_unique<CNoLoginWindow>();
      if (none->create("FormLogin", "", win::WS_CHILD | win::WS_VISIBLE, EditorRect(), this)) m_pLogin = std::move(none);
    }
  }
  // Last, since it can only place the windows that exist by now.
  LayOut();
  return 0;
}

void CFormFrame::AutoLogin() {
  std::string automatic = StationConfig().strAutoLoginOperator;
  // An empty setting means that no automatic login is wanted.
  if (automatic.empty()) return;
  // A "*" stands for the Windows user name, cut to 30 characters: a name of 34 loses its last 4.
  // If the user name cannot be had, the "*" itself is looked up as an id.
  if (automatic == "*") {
    const std::string user = platform::sys::userName();
    if (!user.empty()) automatic = user.substr(0, 30);
  }
  // LogIn loads the same row again. This first load is there to tell an unknown operator, who gets
  // a message, from the rest; the login window is then offered as usual.
  if (!m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(automatic)))) {
    StationMessage(formatText("Cannot login as [%s]", automatic), kProductName, msgbox::Ok);
    return;
  }
  LogIn(automatic, formevent::Login);  // event 207, as the weighing program writes it
}

// Needs two rows, the operator and then the profile named in its PROF field. If either is not
// found it returns false before the global profile, the header, the log and m_bLoggedIn are
// touched.
bool CFormFrame::LogIn(const std::string& id, int event) {
  if (!m_db.isOpen() || !m_pOper) return false;
  if (!m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(id)))) return false;
  const std::string prof = m_pOper->GetStr("PROF");
  if (!m_pProfile->Load(formatText("[ID] = '%s'", SqlQuote(prof)))) return false;
  // HasFormatRight compares this pointer with the frame's own profile, so the right is lost as
  // soon as another profile is put here.
  StationGlobals().pProfile = m_pProfile.get();
  if (m_pHeader) m_pHeader->SetOperator(id, prof + ": " + m_pOper->GetStr("NAME"));
  WriteLog(event, id);
  m_bLoggedIn = true;
  // Posted, not called: the login window's callback may still be running, and OnPostLogin deletes
  // that window. The message is handled after the callback has returned.
  post(win::WM_COMMAND, formcmd::PostLogin);
  return true;
}

std::string CFormFrame::OperatorId() const { return m_bLoggedIn && m_pOper ? m_pOper->GetStr("ID") : std::string(); }
std::string CFormFrame::OperatorName() const {
  return m_bLoggedIn && m_pOper ? m_pOper->GetStr("NAME") : std::string();
}

bool CFormFrame::HasFormatRight() const {
  // Worked out anew at each call and kept nowhere, so a changed profile or a closed database
  // counts at once for the menu and for OnCommand.
  return m_bLoggedIn && m_db.isOpen() && StationGlobals().pProfile == m_pProfile.get() && m_pProfile &&
         m_pProfile->GetBool("TKTFMT");
}

void CFormFrame::OnPostLogin() {
  if (!m_bLoggedIn) return;
  // Without the right the login window is left standing, if there is one, so that another operator
  // can log in; the visit is logged before the message is shown.
  if (!HasFormatRight()) {
    if (m_pSysLog) m_pSysLog->Write(formevent::NoRight, false, "");
    StationLangMessageOver(this, kMsgNoRight, kMsgNoRightHelp, msgbox::IconExclamation);
    return;
  }
  m_pLogin.reset();
  OpenTicket(formcmd::Regular);
}

// ---- editors

CFmtEditor* CFormFrame::ActiveEditor() const {
  // A slot can hold an editor whose window is gone, since a close by its own box destroys the
  // window but not the object. Such an editor does not count as open.
  for (const auto& e : m_editors)
    if (e && e->alive()) return e.get();
  return nullptr;
}

win::Rect CFormFrame::EditorRect() const { return AboveStatusBar(); }

// Returns 1 when every slot has been emptied and 0 when an editor stays, either because it already
// is the wanted one or because its close question was cancelled. An identity of 0 matches none, so
// OnClose uses it to close whatever is open.
int CFormFrame::CloseActiveEditor(int identity) {
  for (auto& slot : m_editors) {
    if (!slot) continue;
    if (!slot->alive()) {  // closed by its own close box
      slot.reset();
      continue;
    }
    // The list, display and calculation editors are told apart by what
    // they edit, which their choosers compare before asking.
    const int id = slot->Identity();
    const bool byChoice = id == kListIdentity || id == kDisplayIdentity || id == kCalcIdentity;
    // Asking for the regular ticket while it is open ends here, without a question and with its
    // changes kept. The same display chosen twice goes on to CanClose, as one identity serves all
    // displays.
    if (identity != 0 && id == identity && !byChoice) return 0;
    if (slot->CanClose() == 2) return 0;
    slot.reset();
  }
  return 1;
}

bool CFormFrame::OpenEditor(EditorKind kind, int identity) {
  // The old editor must be gone before the new one is made; a 0 leaves it in place and nothing is
  // opened.
  if (CloseActiveEditor(identity) == 0) return false;
  const EditorMaker& maker = Makers()[static_cast<std::size_t>(kind)];
  if (!maker) return false;
  auto editor = maker(*this, EditorRect(), identity);
  // The maker may return null or an editor without a window; neither gets into the slot.
  if (!editor || !editor->alive()) return false;
  m_editors[static_cast<std::size_t>(kind)] = std::move(editor);
  // CreateEditor set the window a fifth lower than the rect it was given. This moves it into the
  // area below the header.
  LayOut();
  return true;
}

void CFormFrame::OpenTicket(int command) { OpenEditor(EditorKind::Ticket, command); }
void CFormFrame::OpenAscii(int command) { OpenEditor(EditorKind::Ascii, command); }

void CFormFrame::ShowFieldPanes(const std::string& cond, const std::string& exp, const std::string& position) {
  // Can be called without a status bar, as when the database did not open. Pane 3 is left alone;
  // it belongs to ShowLanguage.
  if (!m_pStatusBar) return;
  m_pStatusBar->SetText(cond, 0);
  m_pStatusBar->SetText(exp, 1);
  m_pStatusBar->SetText(position, 2);
}

// ---- commands

void CFormFrame::OnUpdate(win::Window::CommandState& s) {
  // Runs for the menu and the accelerators and once more from OnCommand, so a rule changed here
  // also changes what a posted command may do.
  const bool right = HasFormatRight();
  auto* tkt = dynamic_cast<CTktFmtWnd*>(Editor(EditorKind::Ticket));
  // From here on a ticket editor with a closed window counts as none, which turns its commands
  // off.
  if (tkt && !tkt->alive()) tkt = nullptr;
  CFmtEditor* open = ActiveEditor();
  s.checked = false;
  const int id = s.id;
  if (id == formcmd::Save) {
    s.enabled = right && open && open->HasSave() && open->IsModified();
  } else if (id == formcmd::Backup || id == formcmd::Restore || id == formcmd::TktSettings ||
             id == formcmd::TktCondition || id == formcmd::TestPrint) {
    s.enabled = right && tkt;
  } else if (id == formcmd::Cut || id == formcmd::Copy || id == formcmd::Delete) {
    s.enabled = right && tkt && tkt->HasSelection();
  } else if (id == formcmd::Paste) {
    s.enabled = right && tkt && !win::Loop::current().backend().clipboardText().empty();
  } else if (id == formcmd::CondTran || id == formcmd::CondTkt || id == formcmd::CondAlt ||
             id == formcmd::Counter1 || id == formcmd::Counter2 || id == formcmd::CustString ||
             id == formcmd::CustList || id == formcmd::CustDisplay || id == formcmd::CustCalc ||
             id == formcmd::CustTable) {
    s.enabled = right;
  } else if (IsTicketCommand(id) || IsAsciiCommand(id) || id == formcmd::SeqTran || id == formcmd::SeqTerminal) {
    // The command of the open editor is ticked and disabled: choosing it again would do nothing,
    // as CloseActiveEditor returns 0 for the same identity.
    const bool isOpen = open && open->Identity() == id;
    s.checked = isOpen;
    s.enabled = right && !isOpen;
  } else {
    // Whatever is not named above needs no right, such as Exit, the help commands and the change
    // of language.
    s.enabled = true;
  }
}

win::LResult CFormFrame::OnCommand(win::Message& m) {
  // The id is in the low 16 bits of wParam; the upper half carries a notification code and would
  // spoil the comparisons.
  const int id = static_cast<int>(m.wParam & 0xFFFF);
  // Commands that need the format right are refused without it, also when
  // they come by a path that skips the enabling (a posted command).
  win::Window::CommandState state;
  state.id = id;
  OnUpdate(state);
  // Not tested for a live window here: each command below that uses it is enabled by OnUpdate only
  // with a live ticket editor.
  auto* tkt = dynamic_cast<CTktFmtWnd*>(Editor(EditorKind::Ticket));
  // These cases work without the format right and return before the enabled test. A command that
  // needs the right belongs after the switch.
  switch (id) {
    case formcmd::PostLogin: OnPostLogin(); return 0;
    case formcmd::ExitOthers: OnExitOthers(); return 0;
    case formcmd::Exit: post(win::WM_CLOSE); return 0;
    // Only notes which program comes next. OnClose starts it, after the editors have agreed to
    // close and the database has been closed.
    case formcmd::Halvik: m_nExitProgram = programkind::Weighing; post(win::WM_CLOSE); return 0;
    case formcmd::Configuration: m_nExitProgram = programkind::Setup; post(win::WM_CLOSE); return 0;
    case formcmd::Properties: RunPropertiesDialog(this); return 0;
    case formcmd::About: OnAbout(); return 0;
    case formcmd::ReadMe: ShowReadMe(); return 0;
    case formcmd::NextLanguage: OnNextLanguage(); return 0;
    case formcmd::HelpContents: case formcmd::HelpTopic: case 57670:
      CallHelp(HelpObject(), kHelpTopic, kHelpCommandTopic, this);
      return 0;
    case formcmd::LinkMain: platform::ipc::shellOpen("https://www.dovrenna.example/"); return 0;
    case formcmd::LinkInfo: platform::ipc::shellOpen("https://www.dovrenna.example/halvik/"); return 0;
    default: break;
  }
  // Ends a command whose menu entry is disabled, for example a Paste with an empty clipboard. An
  // id that nobody knows counts as enabled, matches nothing below and has no effect.
  if (!state.enabled) return 0;
  if (IsTicketCommand(id)) OpenTicket(id);
  else if (IsAsciiCommand(id)) OpenAscii(id);
  else if (id == formcmd::SeqTran || id == formcmd::SeqTerminal) OpenEditor(EditorKind::Sequence, id);
  else if (id == formcmd::Save) { if (CFmtEditor* e = ActiveEditor()) e->Save(); }
  else if (id == formcmd::Cut && tkt) { tkt->CopySelected(); tkt->DeleteSelected(); }
  else if (id == formcmd::Copy && tkt) tkt->CopySelected();
  else if (id == formcmd::Paste && tkt) tkt->Paste();
  else if (id == formcmd::Delete && tkt) tkt->DeleteSelected();
  else if ((id == formcmd::Backup || id == formcmd::Restore || id == formcmd::TktSettings ||
            id == formcmd::TktCondition || id == formcmd::TestPrint) && tkt)
    tkt->send(win::WM_COMMAND, static_cast<win::WParam>(id), 0);
  else if (id == formcmd::CustString) OpenEditor(EditorKind::Text, CStrFmtWnd::kIdentity);
  else if (id == formcmd::CustTable) OpenTableEditor();
  else if (id == formcmd::CondTkt) SetConditions(0);
  else if (id == formcmd::CondAlt) SetConditions(1);
  else if (id == formcmd::CondTran) SetConditions(2);
  else if (id == formcmd::Counter1) OnCounterExpr("CNT1");
  else if (id == formcmd::Counter2) OnCounterExpr("CNT2");
  else if (id == formcmd::CustDisplay || id == formcmd::CustList || id == formcmd::CustCalc) {
    const int dialog = id == formcmd::CustDisplay ? 517 : id == formcmd::CustList ? 519 : 518;
    CSelectFmtDlg dlg(dialog);
    if (dlg.Run(this) == win::IDOK) {
      // The maker is handed only the frame, the rect and an identity, so what was picked has to be
      // in m_choice before OpenEditor runs.
      m_choice = FormatChoice{dlg.Number(), dlg.Table(), dlg.Key(), dlg.Caption()};
      // The display, list and calculation editors register their makers;
      // until they do, the choice opens nothing.
      const EditorKind kind = dialog == 517 ? EditorKind::Display : dialog == 519 ? EditorKind::List : EditorKind::Calc;
      const int identity = dialog == 517 ? kDisplayIdentity : dialog == 519 ? kListIdentity : kCalcIdentity;
      if (Makers()[static_cast<std::size_t>(kind)]) OpenEditor(kind, identity);
    }
  }
  return 0;
}

void CFormFrame::OpenTableEditor() {
  CSelectTblDlg dlg;
  // The table number is part of the identity: picking the open table again leaves its editor as it
  // is, while another table has a different identity and goes through the close question.
  if (dlg.Run(this) == win::IDOK) OpenEditor(EditorKind::Table, CTblFmtWnd::kIdentityBase + dlg.Table());
}

// ---- settings conditions and counters

void CFormFrame::SetConditions(int kind) {
  CTblData* settings = SysSettings().pRecord.get();
  if (!settings) return;
  // The order is that of the callers' kind: 0 ticket, 1 alternate ticket, 2 transaction. There is
  // no range check, so a new kind needs its key here.
  static constexpr const char* kKeys[3] = {"CONDTKT", "CONDALT", "CONDTRN"};
  const char* key = kKeys[kind];
  COutputTranUtl tran(&m_db, settings, m_pSysLog.get(), this, 0, true, false);
  // The result is not tested, because having no transaction is no error: the dialog then works
  // with empty records.
  CFmtEditor::OpenNewestTran(tran, this);
  CEditFieldDlg dlg;
  dlg.m_pSettings = settings;
  dlg.m_pDb = &m_db;
  dlg.m_bNoUnits = true;
  dlg.m_bWidth0 = true;
  dlg.m_pTran = &tran;
  dlg.m_strCond = settings->GetStr(key);
  // Only the transaction condition uses more than the condition text. Its message travels in the
  // dialog's output expression and its Yes/No setting in the flag byte, as 1 or 0, and both are
  // taken back the same way after OK.
  if (kind == 2) {
    dlg.m_strExp = settings->GetStr("CONDMSG");
    dlg.m_byFlg = SettingOn(*settings, "CONDBP") ? 1 : 0;
  }
  if (dlg.Run(this) == win::IDOK) {
    settings->SetStrNew(key, dlg.m_strCond);
    if (kind == 2) {
      settings->SetStrNew("CONDMSG", dlg.m_strExp);
      SetSettingOn(*settings, "CONDBP", dlg.m_byFlg != 0);
    }
    std::string change = "45 1";
    // The record is the one the whole program shares, so the new conditions are in force in memory
    // as soon as they are set; this call is for the stored row.
    settings->Update(kSettingsFilter, m_pSysLog.get(), change, false);
  }
  // Runs after OK and after Cancel alike, so the print stamp does not outlast the dialog.
  CFmtEditor::CloseNewestTran(tran);
}

void CFormFrame::OnCounterExpr(const std::string& key) {
  try {
    CTblData calc(&m_db, "CALC");
    calc.Init(72);
    if (!calc.Load(formatText("[ID] = '%s'", SqlQuote(key)))) return;
    const std::string text = calc.GetStr("CALC");
    // The stored text is ">", the key, "?" and the expression. From ">CNT1?A+1" the dialog gets
    // "A+1", and a change to "A+2" is stored as ">CNT1?A+2". The first "?" is the divider, so
    // later ones belong to the expression; without any, the dialog starts empty.
    const std::size_t q = text.find('?');
    const std::string expr = q == std::string::npos ? std::string() : text.substr(q + 1);
    CEditFieldDlg dlg;
    dlg.m_pSettings = SysSettings().pRecord.get();
    dlg.m_pDb = &m_db;
    dlg.m_bNoUnits = true;
    dlg.m_bWidth0 = true;
    dlg.m_strExp = expr;
    // An unchanged expression is treated like Cancel and writes nothing.
    if (dlg.Run(this) != win::IDOK || dlg.m_strExp == expr) return;
    calc.SetStrNew("CALC", ">" + key + "?" + dlg.m_strExp);
    std::string change;
    calc.Update(formatText("[ID] = '%s'", SqlQuote(key)), nullptr, change, false);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, StationConfig().strDbPath, false);
  }
}

// ---- presence

void CFormFrame::ReadMailslot() {
  if (!StationServices().IsOwnMailslotOpen()) {
    // Said once; the reader stops, as every later tick would fail the same way.
    if (!m_bMailslotReported) win::messageBox(this, "GetMailslotInfo Error", text(), win::MB_OK);
    m_bMailslotReported = true;
    killTimer(kMailslotTimer);
    return;
  }
  // With the dialog open an answer goes straight into its list. Without it the answer only posts a
  // request to open the dialog, so the modal loop does not run inside this read; the station is
  // listed at its next answer.
  ReadPresenceRecords('F', [this](std::uint8_t station, char letter) {
    if (m_pExitOthers) m_pExitOthers->AddStation(station, letter);
    else post(win::WM_COMMAND, formcmd::ExitOthers);
  });
}

void CFormFrame::OnExitOthers() {
  // Several answers can post the command before the dialog is up. The later ones are handled while
  // it runs and end here.
  if (m_pExitOthers) return;
  CExitOthersDlg dlg(this);
  // Points to a local object, so it is valid only during Run and must be cleared before the dialog
  // goes out of scope; ReadMailslot uses it for each answer.
  m_pExitOthers = &dlg;
  dlg.Run(this);
  m_pExitOthers = nullptr;
}

// ---- languages

void CFormFrame::ShowLanguage() {
  if (!m_pStatusBar) return;
  const int language = CurrentLanguage();
  // The range is tested before the array is read; a number outside 0 to 15 shows an empty pane.
  m_pStatusBar->SetText(language >= 0 && language < 16 ? kLanguageNames[language] : "", 3);
}

void CFormFrame::OnNextLanguage() {
  // Asked before anything changes, because Reload at the end drops unsaved changes. One Cancel
  // leaves the language as it was.
  for (EditorKind k : {EditorKind::Display, EditorKind::List, EditorKind::Text})
    if (CFmtEditor* e = Editor(k); e && e->alive() && e->CanClose() == 2) return;
  const int current = CurrentLanguage();
  const int next = NextOfferedLanguage(current, SysSettings().wLangMask);
  // With no language offered the current one stays.
  if (next < 0 || next == current) {
    ShowLanguage();
    return;
  }
  // The order matters: the new language is set first, then the captions are read and the kept
  // texts cleared, and the editor reloads last, so that it reads everything in the new language.
  SetCurrentLanguage(next);
  ReadTableCaptions();
  if (CLangStrings* texts = TheLangStrings()) texts->Clear();
  ShowLanguage();
  if (CFmtEditor* e = ActiveEditor()) e->Reload();
}

// ---- messages

win::LResult CFormFrame::OnPaint(win::Message&) {
  PaintCentredText(*this, kClientText);
  return 0;
}

void CFormFrame::LayOut() {
  const win::Rect below = LayOutBars(m_pHeader.get());
  if (m_pStatusBar && m_pStatusBar->alive()) {
    const int w = clientRect().width();
    // The values are right edges, not widths: a client width of 1000 gives 400, 800, 900 and 1000,
    // that is panes of 400, 400, 100 and 100. Multiplying before dividing keeps the whole-number
    // result close.
    m_pStatusBar->SetPaneWidths({w * 40 / 100, w * 80 / 100, w * 90 / 100, w});
  }
  if (m_pLogin && m_pLogin->alive()) m_pLogin->move(below);
  for (auto& e : m_editors)
    if (e && e->alive()) e->move(below);
}

void CFormFrame::OnAbout() {
  if (m_pStatusBar) m_pStatusBar->SetText(LangString(kTextAbout, 2), -1);
  // Remembered before the about box takes the focus. It is given back at the end only if that
  // window still exists.
  win::Window* focus = win::Window::focus();
  platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
  // If the library or its function cannot be had, no box appears, and the status text and the
  // focus are still put back. The library object lives until the end of the method, so the code
  // stays loaded during the call.
  if (auto* show = about.function<int(const char*, const char*, const char*, const char*, void*)>("About")) {
    const std::string title = formatText("%s - Formatter", std::string(kProductName));
    show(title.c_str(), "1.07", "", "", reinterpret_cast<void*>(static_cast<std::intptr_t>(handle().toParam())));
  }
  if (m_pStatusBar) m_pStatusBar->SetText("", -1);
  if (focus && focus->alive()) focus->setFocus();
}

// ---- shut-down

win::LResult CFormFrame::OnClose(win::Message&) {
  // A second WM_CLOSE that comes in while the shut-down runs is ignored, so no step is done twice.
  if (m_bClosing) return 0;
  if (CloseActiveEditor(0) == 0) return 0;  // the queued program waits for the real close
  m_bClosing = true;
  // Written while the database is still open; from here on nothing can cancel the close.
  WriteLog(formevent::Exit);
  m_pLogin.reset();
  m_pHeader.reset();
  EndPresence();
  StopStationLan();
  // The formatter lets go of its instance before its database is closed.
  StationServices().CloseInstanceMutex();
  CloseFrameDatabase();
  // Starts the next program only after the instance mutex and the database have been let go, so
  // that it does not find them still held by this one.
  StartNextProgram(m_nExitProgram);
  destroy();
  return 0;
}
