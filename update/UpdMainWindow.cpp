/*
 * Runs the update program's main window: it opens the station database, logs what happens, works
 * through command-line items and closes everything down. OnCreate opens the database first,
 * because the texts, settings and system log depend on it, then posts either the first item or the
 * search for an older database. Much of the later work is set off by posted commands and one-shot
 * timers. Pointers to the database, system log, message host and status line are placed in
 * station-wide variables, and both ShutDown and the destructor withdraw them if they still point
 * here.
 */
#include "update/UpdMainWindow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/CommonControls.h"
#include "platform/dao/Error.h"
#include "platform/sys/FolderWatcher.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "platform/win/Tray.h"
#include "update/DunWnd.h"
#include "update/LogCtrl.h"
#include "update/MailExchange.h"
#include "common/records/TblData.h"
#include "update/RecordChangeEngine.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kStatusPanes = 10;
constexpr int kStatusBarHeight = 20;
constexpr const char* kLogFileName = "UPD_LOG.TXT";
constexpr const char* kQuitCaption = "Halvik - Update";

const std::string& DataFolder() {
  const CStationConfig& config = StationConfig();
  return config.strDataFolder;
}

}  // namespace

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// symlink_status does not follow links, so a link to a file gives false, as do a folder, a missing
// path and an error.
bool IsRegularFileEntry(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

// Stands in front of the station's message host during a command-line run, so that a notice with
// just an OK button goes to the log and does not hold up the items. Questions still go to the next
// host, because their answer matters; with no next host they return IdOk.
class CUpdMainWindow::CRunMessageHost : public IMessageHost {
 public:
  CRunMessageHost(CUpdMainWindow& window, IMessageHost* next) : m_window(window), m_pNext(next) {}
  IMessageHost* Next() const { return m_pNext; }
  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override {
    if (Logged(style, std::string(text))) return msgbox::IdOk;
    return m_pNext ? m_pNext->ShowMessage(text, caption, style) : msgbox::IdOk;
  }
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    if (Logged(style, formatText(LangString(id, langtype::MsgBox), args))) return msgbox::IdOk;
    return m_pNext ? m_pNext->ShowLangMessage(id, style, args) : msgbox::IdOk;
  }
  int ShowLangMessageOver(win::Window* owner, int id, int help, unsigned style,
                          const std::vector<platform::sys::FormatArg>& args) override {
    if (Logged(style, formatText(LangString(id, langtype::MsgBox), args))) return msgbox::IdOk;
    return m_pNext ? m_pNext->ShowLangMessageOver(owner, id, help, style, args) : msgbox::IdOk;
  }

 private:
  bool Logged(unsigned style, const std::string& text) {
    // The low four bits of a message box style choose the buttons. Masking drops the icon bits, so
    // an OK box is logged whatever its icon.
    if ((style & 0x0F) != msgbox::Ok) return false;
    m_window.AddLine(text, true, true, CLogCtrl::kRed);
    return true;
  }
  CUpdMainWindow& m_window;
  IMessageHost* m_pNext;
};

void CUpdMainWindow::SetRunHost(bool on) {
  if (on && !m_pRunHost) {
    m_pRunHost = std::make_unique<CRunMessageHost>(*this, StationGlobals().pMsgHost);
    StationGlobals().pMsgHost = m_pRunHost.get();
  } else if (!on && m_pRunHost) {
    // The former host goes back only if this one is still in place, so a host set in the meantime
    // is not displaced. This comes before the reset, which frees the object the station's pointer
    // refers to.
    if (StationGlobals().pMsgHost == m_pRunHost.get()) StationGlobals().pMsgHost = m_pRunHost->Next();
    m_pRunHost.reset();
  }
}

std::string UpdateWindowTitle() {
  const std::string& station = StationServices().GetStationName();
  return formatText("%s  Update Program", station.empty() ? std::string(kProductName) : station);
}

// One leading '/' is removed and items left empty are dropped, so /N becomes N and a lone /
// disappears. OnCreate calls front() on the items, which needs them to be non-empty.
CUpdMainWindow::CUpdMainWindow(std::vector<std::string> items) : m_items(std::move(items)) {
  for (std::string& item : m_items)
    if (!item.empty() && item.front() == '/') item.erase(0, 1);
  m_items.erase(std::remove(m_items.begin(), m_items.end(), std::string()), m_items.end());
  win::MessageMap<CUpdMainWindow>(this)
      .on(win::WM_CREATE, &CUpdMainWindow::OnCreate)
      .on(win::WM_CLOSE, &CUpdMainWindow::OnClose)
      .on(win::WM_SIZE, &CUpdMainWindow::OnSize)
      .on(win::WM_SETFOCUS, &CUpdMainWindow::OnSetFocus)
      .on(win::WM_PAINT, &CUpdMainWindow::OnPaint)
      .on(win::WM_TIMER, &CUpdMainWindow::OnTimer)
      .on(win::WM_COMMAND, &CUpdMainWindow::OnCommand)
      .on(WM_TRAYNOTIFY, &CUpdMainWindow::OnTrayNotify);
}

// Withdraws the station-wide pointers also when the window goes without ShutDown. After ShutDown
// they no longer point here, and the comparisons leave them alone.
CUpdMainWindow::~CUpdMainWindow() {
  m_pDunWnd.reset();
  SetRunHost(false);
  StopWatcher();
  if (StationStatusLine() == this) SetStationStatusLine(nullptr);
  if (StationGlobals().pSysLog == m_pSysLog.get()) StationGlobals().pSysLog = nullptr;
  if (StationGlobals().pDatabase == &m_db) StationGlobals().pDatabase = nullptr;
  destroy();
}

bool CUpdMainWindow::CreateFrame(int showCommand) {
  BuildMenu();
  if (!create("HalvikUpdate", UpdateWindowTitle(), win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME,
              win::Rect{0, 0, 640, 480}, nullptr))
    return false;
  setMenu(m_pMenu.get());
  showWindow(showCommand);
  update();
  return true;
}

void CUpdMainWindow::BuildMenu() {
  m_pMenu = std::make_unique<win::Menu>();
  win::Menu& file = m_pMenu->appendPopup("&File");
  file.append(updcmd::Properties, "&Properties...");
  file.appendSeparator();
  file.append(updcmd::Exit, "E&xit\tF4");
  win::Menu& upd = m_pMenu->appendPopup("&Update");
  upd.append(updcmd::SendToSites, "&Send data to other sites");
  upd.append(updcmd::StopSending, "Stop sending data", win::MF_STRING | win::MF_GRAYED);
  upd.appendSeparator();
  upd.append(updcmd::ExportDatabase, "&Export any Halvik database");
  upd.append(updcmd::ImportFolder, "&Import into current database");
  upd.appendSeparator();
  upd.append(updcmd::ExportAll, "Export all of current database");
  win::Menu& help = m_pMenu->appendPopup("&Help");
  help.append(updcmd::About, "&About...");
}

// Without a log control the line is dropped, so callers may use this before the log exists or when
// it could not be created.
void CUpdMainWindow::AddLine(std::string_view text, bool timeStamp, bool coloured, std::uint32_t colour) {
  if (m_pLog) m_pLog->AddLine(text, timeStamp, coloured, colour);
}

void CUpdMainWindow::ShowStatusText(std::string_view text) {
  if (!m_pStatusBar) return;
  if (text.empty()) {
    m_pStatusBar->setSimple(false);
  } else {
    m_pStatusBar->setPaneText(win::SB_SIMPLEID, std::string(text));
    m_pStatusBar->setSimple(true);
  }
}

bool CUpdMainWindow::Watching() const { return m_pWatcher && m_pWatcher->watching(); }

bool CUpdMainWindow::OpenDatabase() {
  const CStationConfig& config = StationConfig();
  try {
    dao::OpenOptions options;
    options.password = dao::passwordFromConnect(config.strConnect);
    m_db.open(config.strDbPath, options);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, config.strDbFile, false);
  }
  // The database is offered to the rest of the station only once it is open.
  if (m_db.isOpen()) StationGlobals().pDatabase = &m_db;
  return m_db.isOpen();
}

// ---- creation

win::LResult CUpdMainWindow::OnCreate(win::Message&) {
  // The rest of the set-up needs the database, so a failed opening leaves the window with no log
  // or status bar, and the command-line items are not started.
  if (!OpenDatabase()) {
    StationMessage("Database not open", kProductName, msgbox::Ok | msgbox::IconExclamation);
    return 0;
  }
  if (CLangStrings* texts = TheLangStrings()) texts->Load(&m_db);
  m_pSysLog = std::make_unique<CSysLog>(&m_db, StationGlobals().byWorkstation);
  StationGlobals().pSysLog = m_pSysLog.get();
  m_pSysLog->Write(updevent::Start, false, "");
  LoadSysSettingsRecord(&m_db);
  ReadSysSettings();

  m_pStatusBar = makeChild<win::StatusBar>();
  if (m_pStatusBar->create(this, kUpdStatusBarId, win::Rect{0, 0, clientRect().right, kStatusBarHeight}))
    SetStationStatusLine(this);
  else
    m_pStatusBar = nullptr;

  m_pLog = makeChild<CLogCtrl>();
  if (!m_pLog->Create(this, clientRect())) m_pLog = nullptr;
  LayOut();

  // An item starting with N turns the log file off. The items are searched ahead of their turn,
  // because the file is opened before the first one runs.
  const bool noLogFile = std::any_of(m_items.begin(), m_items.end(), [](const std::string& item) {
    return item.front() == 'N';
  });
  if (!noLogFile && m_pLog) m_pLog->OpenLogFile(InFolder(DataFolder(), kLogFileName));
  AddLine("Halvik Update Program", true, true, CLogCtrl::kRed);

  if (!m_items.empty()) {
    m_nNextItem = 0;
    m_bCommandLineRunning = true;
    SetRunHost(true);
    // Posted rather than called, so that the set-up here is finished before the first item runs.
    post(win::WM_COMMAND, updcmd::NextItem);
  } else {
    post(win::WM_COMMAND, updcmd::OlderDatabase);
  }
  return 0;
}

win::LResult CUpdMainWindow::OnSize(win::Message&) {
  LayOut();
  return 0;
}

void CUpdMainWindow::LayOut() {
  win::Rect client = clientRect();
  int bottom = client.bottom;
  if (m_pStatusBar && m_pStatusBar->alive()) {
    const int height = m_pStatusBar->rect().height();
    m_pStatusBar->move(win::Rect{0, client.bottom - height, client.right, client.bottom});
    // Ten equal panes: a width of 640 gives the edges 64, 128 and so on to 576. Multiplying before
    // dividing keeps rounding from adding up, and the last edge, -1, stands for the right border.
    std::vector<int> edges;
    for (int pane = 1; pane <= kStatusPanes; ++pane)
      edges.push_back(pane == kStatusPanes ? -1 : client.right * pane / kStatusPanes);
    m_pStatusBar->setParts(edges);
    bottom -= height;
  }
  if (m_pLog) m_pLog->move(win::Rect{0, 0, client.right, std::max(bottom, 0)});
}

win::LResult CUpdMainWindow::OnSetFocus(win::Message&) {
  if (m_pLog) m_pLog->setFocus();
  return 0;
}

win::LResult CUpdMainWindow::OnPaint(win::Message&) {
  auto dc = beginPaint();
  if (dc) {
    win::Rect client = clientRect();
    dc->drawText("Halvik Update", client, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
  }
  return 0;
}

// ---- timers

void CUpdMainWindow::StartTimer(unsigned id, unsigned ms) {
  setOneShotTimer(id, ms);
  // Slot 0 is the folder import, 1 the sending and 2 the rest. StopTimer uses the same mapping,
  // and the two must change together or a timer would be tracked in another's slot.
  m_bTimer[id == updtimer::FolderImport ? 0 : id == updtimer::SendSites ? 1 : 2] = true;
}

void CUpdMainWindow::StopTimer(unsigned id) {
  bool& running = m_bTimer[id == updtimer::FolderImport ? 0 : id == updtimer::SendSites ? 1 : 2];
  if (running) killTimer(id);
  running = false;
}

win::LResult CUpdMainWindow::OnTimer(win::Message& m) {
  const unsigned id = static_cast<unsigned>(m.wParam);
  if (id != updtimer::FolderImport && id != updtimer::SendSites && id != updtimer::AutoExit) return 0;
  // Clears the running flag before the work starts, so that a timer set again by that work is not
  // stopped afterwards.
  StopTimer(id);
  switch (id) {
    case updtimer::FolderImport:
      ImportWatchedFolder();
      break;
    case updtimer::SendSites:
      post(win::WM_COMMAND, updcmd::SendToSites);
      break;
    case updtimer::AutoExit:
      m_byQueuedProgram = 0;
      post(win::WM_CLOSE);
      break;
  }
  return 0;
}

// ---- commands

win::LResult CUpdMainWindow::OnCommand(win::Message& m) {
  const int id = static_cast<int>(m.wParam & 0xFFFF);
  switch (id) {
    case updcmd::NextItem:
      ProcessCommandItem();
      return 0;
    case updcmd::Exit:
      post(win::WM_CLOSE);
      return 0;
    case updcmd::Properties:
      RunPropertiesDialog(this);
      return 0;
    case updcmd::About: {
      win::Window* had = win::Window::focus();
      platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
      if (auto* show = about.function<int(const char*, const char*, const char*, const char*, void*)>("About"))
        show("Halvik - Update", "", "", "", reinterpret_cast<void*>(handle().toParam()));
      if (had && had->alive()) had->setFocus();
      return 0;
    }
    case updcmd::UpdateSend:
      // Each request restarts the delay, so several in quick succession lead to one send after the
      // last.
      StopTimer(updtimer::SendSites);
      StartTimer(updtimer::SendSites, updtimer::SendDelayMs);
      return 0;
    case updcmd::SendToSites:
      SendDataToSites();
      return 0;
    case updcmd::NetworkConnected:
      NetworkConnected();
      return 0;
    case updcmd::QuitRequest:
      // Asked whatever the quit delay; then the whole close sequence, so the
      // watcher, the timers and the log end as on a close.
      if (m_byTrayMode != 0 && !AskQuit()) return 0;
      ShutDown();
      return 0;
    case updcmd::ExportDatabase:
    case updcmd::ImportFolder:
    case updcmd::OlderDatabase:
    case updcmd::ExportAll:
      OnTableFileCommand(id);
      return 0;
    case updcmd::FolderChanged:
      ImportWatchedFolder();
      return 0;
    default:
      // The site exchange's other commands (2012, 2015) are taken and do
      // nothing until they are built.
      return 0;
  }
}

// ---- tray

void CUpdMainWindow::SetTrayIcon(bool add) {
  if (add) {
    if (!win::addTrayIcon(*this, kTrayIconId, WM_TRAYNOTIFY, "Dovrenna Halvik Network Client", "update-16"))
      StationMessage("Error loading icon", kProductName, msgbox::Ok);
  } else if (m_byTrayMode != 0) {
    win::removeTrayIcon(*this, kTrayIconId);
  }
}

void CUpdMainWindow::SetTrayMode(int mode) {
  // Mode 0 adds no tray icon, 1 adds it and 2 also hides the window. Values outside are clamped,
  // so 5 becomes 2.
  m_byTrayMode = static_cast<std::uint8_t>(std::clamp(mode, 0, 2));
  if (m_byTrayMode > 0) SetTrayIcon(true);
  if (m_byTrayMode == 2) show(false);
}

win::LResult CUpdMainWindow::OnTrayNotify(win::Message& m) {
  const unsigned mouse = static_cast<unsigned>(m.lParam);
  if (mouse == win::WM_LBUTTONDOWN || mouse == win::WM_RBUTTONDOWN) {
    show(true);
    showWindow(win::SW_RESTORE);
  }
  return 0;
}

bool CUpdMainWindow::AskQuit() {
  if (StationMessage("Do you really want to quit?", kQuitCaption, msgbox::YesNo | msgbox::IconQuestion) ==
      msgbox::IdYes)
    return true;
  // After a No the window goes back out of the way: hidden in mode 2, otherwise minimised.
  if (m_byTrayMode == 2) show(false);
  else setMinimized(true);
  return false;
}

// ---- close

win::LResult CUpdMainWindow::OnClose(win::Message&) {
  // The question comes only with a tray mode set and a quit delay of -1. With another delay the
  // close goes ahead unasked, which also holds for the one posted by the automatic exit timer.
  if (m_byTrayMode != 0 && m_nQuitDelay == -1 && !AskQuit()) return 0;
  ShutDown();
  return 0;
}

// Ends the program in a fixed order: the users of the database first, then the database, the
// instance mutex, the queued program and the window. During a send run or a mail session it only
// notes the wish to close and returns with everything still in place.
void CUpdMainWindow::ShutDown() {
  // A send run under way holds the database and its socket: the close
  // follows when it has ended.
  if (m_bSending) {
    m_bCloseAfterSend = true;
    return;
  }
  // So does a mail session, which holds the database and its line.
  if (m_pMailExchange && m_pMailExchange->InSession()) {
    m_pMailExchange->CloseAfterSession();
    return;
  }
  // The server stops before the engine and the records are freed, so that no received line can
  // reach them.
  if (m_pSiteServer) m_pSiteServer->Stop();
  m_pSiteServer.reset();
  m_pRcvEngine.reset();
  m_pRcvChangeRecord.reset();
  m_pRcvTranRecord.reset();
  m_pTranSendRecord.reset();
  m_pTranRecord.reset();
  m_pOutboxRecord.reset();
  StopTimer(updtimer::SendSites);
  StopTimer(updtimer::AutoExit);
  StopTimer(updtimer::FolderImport);
  StopWatcher();
  HangUpItem();
  if (m_pLog) m_pLog->CloseLogFile();
  // The End entry needs the open database, and the station's pointers are withdrawn before it
  // closes so that other code does not find it through them.
  if (m_pSysLog && m_db.isOpen()) m_pSysLog->Write(updevent::End, false, "");
  if (StationGlobals().pSysLog == m_pSysLog.get()) StationGlobals().pSysLog = nullptr;
  if (StationGlobals().pDatabase == &m_db) StationGlobals().pDatabase = nullptr;
  if (CLangStrings* texts = TheLangStrings()) texts->Load(nullptr);
  m_db.close();
  StationServices().CloseInstanceMutex();
  SetTrayIcon(false);
  // Started after the database and the mutex have been released; 0 means that no program is
  // queued.
  if (m_byQueuedProgram != 0) StationServices().StartProgram(CWindowPlacement{}, m_byQueuedProgram, {""});
  m_bClosed = true;
  SetRunHost(false);
  if (StationStatusLine() == this) SetStationStatusLine(nullptr);
  destroy();
  win::Loop::current().quit(0);
}

// ---- folder watcher and the signal file

void CUpdMainWindow::StartWatcher(const std::string& folder) {
  m_strWatchFolder = folder;
  AddLine(formatText("Watch for other site data at [%s]\r\n", folder));
  StopWatcher();
  m_pWatcher = std::make_unique<platform::sys::FolderWatcher>();
  win::Loop* loop = &win::Loop::current();
  const win::Handle self = handle();
  // The callback only posts a command, which leaves the import to the window's own thread. It
  // captures the loop and the handle instead of this, so it touches no members from the other
  // thread.
  m_pWatcher->start(folder, [loop, self] {
    loop->postFromOtherThread(self, win::WM_COMMAND, updcmd::FolderChanged);
  });
}

void CUpdMainWindow::StopWatcher() {
  if (m_pWatcher) m_pWatcher->stop();
  m_pWatcher.reset();
}

void CUpdMainWindow::NetworkConnected() {
  AddLine("Network connected");
  if (!m_strWritePath[0].empty()) {
    static constexpr char kSignal[] = "6006916089";
    bool written = false;
    // At most two tries. A path that cannot be opened switches the index from 0 to 1 or back, and
    // the switch lasts, so the next call starts with the path that opened. Two failures bring the
    // index back to where it began.
    for (int attempt = 0; attempt < 2 && !written; ++attempt) {
      const std::string path = InFolder(m_strWritePath[m_nWritePathInUse], "_J.ASC");
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      if (file.is_open()) {
        AddLine(formatText("Writing signal file [%s]", path));
        file.write(kSignal, 10);
        written = static_cast<bool>(file);
        break;
      }
      AddLine(formatText("Could not open [%s]", path));
      if (m_strWritePath[1].empty()) break;
      m_nWritePathInUse = 1 - m_nWritePathInUse;
    }
    if (!written) AddLine("No signal file was written");
    // Sending is scheduled whether or not a signal file was written. The command starts the delay
    // timer, not the send itself.
    post(win::WM_COMMAND, updcmd::UpdateSend);
  }
  // A command-line run goes on to its next item from here, with or without a write path.
  if (m_bCommandLineRunning) post(win::WM_COMMAND, updcmd::NextItem);
}
