/*
 * Carries the common life of a station program's main window, from opening the database through
 * settings, log, records and status bar to the close-down. The frame owns these objects and lends
 * their addresses to the station globals, so the globals have to be cleared before anything is
 * deleted. Settings must be read before StartPresence, which does nothing unless they turn the net
 * on. Timers drive the presence exchange over the mailslot, while window messages drive the layout
 * and the end of the loop.
 */
#include "common/app/StationFrame.h"

#include <optional>
#include <system_error>

#include "common/app/FrameGlobals.h"
#include "common/app/ShellToggles.h"
#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationLan.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/dao/Error.h"
#include "platform/ipc/ShellOpen.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
namespace dao = platform::dao;

namespace {
constexpr int kOperTable = 55, kProfTable = 60;
constexpr int kMsgReadMe = 690;
}  // namespace

void AppendStationHelpMenu(win::Menu& bar) {
  win::Menu& help = bar.appendPopup("&Help");
  help.append(helpcmd::Contents, "&Contents");
  help.append(helpcmd::Topic, "Current &Topic\tF1");
  help.append(helpcmd::ReadMe, "&Read Me File");
  win::Menu& links = help.appendPopup("&Internet Links");
  links.append(helpcmd::MakerPage, "&Dovrenna Main Page");
  links.append(helpcmd::ProductPage, "&Halvik Information");
  help.appendSeparator();
  help.append(helpcmd::About, "&About...");
}

void PaintCentredText(win::Window& window, const std::string& text) {
  auto dc = window.beginPaint();
  if (!dc) return;
  const win::Rect client = window.clientRect();
  dc->fillRect(client, win::Brush{win::rgb(255, 255, 255)});
  win::Rect r = client;
  dc->drawText(text, r, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
}

CStationFrame::CStationFrame(int timeChangedEvent) : m_nTimeChangedEvent(timeChangedEvent) {
  win::MessageMap<CStationFrame>(this)
      .on(win::WM_SIZE, &CStationFrame::OnFrameSize)
      .on(win::WM_TIMECHANGE, &CStationFrame::OnTimeChange)
      .on(win::WM_GETMINMAXINFO, &CStationFrame::OnGetMinMaxInfo)
      .on(win::WM_DESTROY, &CStationFrame::OnDestroy);
}

CStationFrame::~CStationFrame() = default;

// ---- start-up

bool CStationFrame::CreateFrameWindow(const char* className, const std::string& caption, const win::Rect& rect) {
  return create(className, caption, win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME, rect,
                nullptr);
}

void CStationFrame::ShowFrame(int showCommand) {
  // Registered before it is shown, so that code run by the showing already finds the main window.
  SetStationMainWindow(this);
  showWindow(showCommand);
  update();
}

bool CStationFrame::OpenStationDb(dao::Database& db, bool exclusive, const std::string& path,
                                  std::optional<std::string> shown) {
  const CStationConfig& config = StationConfig();
  const std::string target = path.empty() ? config.strDbPath : path;
  try {
    dao::OpenOptions options;
    options.exclusive = exclusive;
    options.password = dao::passwordFromConnect(config.strConnect);
    db.open(target, options);
  } catch (const dao::DaoError& e) {
    // The name in shown replaces the path in the report only, not in what is opened. The error
    // goes no further; the result tells whether the database is open.
    StationReportDaoError(e, shown ? *shown : target, false);
  }
  return db.isOpen();
}

void CStationFrame::BindDatabase() {
  StationGlobals().pDatabase = &m_db;
  if (CLangStrings* texts = TheLangStrings()) texts->Load(&m_db);
}

CSysLog& CStationFrame::OpenSysLog() {
  // The workstation number is taken from the globals at this point, so it must be set there before
  // the log is opened.
  m_pSysLog = std::make_unique<CSysLog>(&m_db, StationGlobals().byWorkstation);
  StationGlobals().pSysLog = m_pSysLog.get();
  return *m_pSysLog;
}

void CStationFrame::ReadStationSettings(bool sayFailure) {
  // A settings record that cannot be loaded does not stop the start: the two steps below run
  // either way, and sayFailure decides just whether the operator is told.
  if (!LoadSysSettingsRecord(&m_db) && sayFailure)
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string("CFG")});
  ReadSysSettings();
  StartStationLan();
}

void CStationFrame::StartPresence() {
  if (!SysSettings().bNet) return;
  StationServices().CreateOwnMailslot();  // a failure is the reader's to say
  setTimer(kMailslotTimer, 100, [this](win::Window&, unsigned, std::uint64_t) { ReadMailslot(); });
  setTimer(kPresenceTimer, 1000, [this](win::Window&, unsigned, std::uint64_t) { SendPresenceQuery(); });
  m_bQuerying = true;
}

void CStationFrame::CreateStationRecords() {
  m_pOper = std::make_unique<CTblData>(&m_db, "OPER");
  m_pOper->Init(kOperTable);
  m_pProfile = std::make_unique<CTblData>(&m_db, "OPPROF");
  m_pProfile->Init(kProfTable);
  m_pMem = CreateMemRecord(&m_db);
  StationGlobals().pMem = m_pMem.get();
  // Nobody is logged in: no right holds but closing and logging in.
  StationGlobals().pProfile = nullptr;
}

bool CStationFrame::CreateFrameStatusBar() {
  m_pStatusBar = std::make_unique<CMsgStatusBar>(this, 0);
  if (!m_pStatusBar->Create(this, kStatusBarId)) {
    // A bar that could not be created is dropped, so that the tests of m_pStatusBar elsewhere find
    // none.
    m_pStatusBar.reset();
    return false;
  }
  SetStationStatusBar(m_pStatusBar.get());
  return true;
}

// ---- running

void CStationFrame::WriteLog(int event, const std::string& text) {
  if (m_pSysLog) m_pSysLog->Write(event, false, text);
}

void CStationFrame::SendPresenceQuery() {
  CStationRecord& out = StationServices().Record();
  // The record is shared by all senders, so it is cleared first, lest fields of an earlier message
  // go out again.
  out = CStationRecord{};
  out.byWorkstation = StationGlobals().byWorkstation;
  out.byKind = stationkind::PresenceQuery;
  // One failed send ends the queries until StartPresence is called again. The mailslot timer runs
  // on, so records of other stations are still read.
  if (StationServices().SendStationRecord() == 0) StopPresenceQueries();
}

void CStationFrame::StopPresenceQueries() {
  killTimer(kPresenceTimer);
  m_bQuerying = false;
}

void CStationFrame::ReadPresenceRecords(char letter, const std::function<void(std::uint8_t, char)>& answered) {
  const std::uint8_t ws = StationGlobals().byWorkstation;
  // A bounded number a tick, so that a flood of records cannot hold the loop.
  for (int n = 0; n < 256; ++n) {
    std::optional<CStationRecord> record = StationServices().ReadStationRecord();
    if (!record) break;
    if (record->byWorkstation == ws) continue;
    if (record->byKind == stationkind::PresenceQuery) {
      CStationRecord& out = StationServices().Record();
      out = CStationRecord{};
      out.byWorkstation = ws;
      out.strText = std::string(1, letter);
      out.byKind = stationkind::PresenceAnswer;
      StationServices().SendStationRecord();
    } else if (record->byKind == stationkind::PresenceAnswer) {
      // An answer without text is passed on with a zero letter. Records of other kinds are taken
      // from the slot and dropped.
      answered(record->byWorkstation, record->strText.empty() ? '\0' : record->strText[0]);
    }
  }
}

void CStationFrame::SwitchToNextLanguage() {
  const int language = NextOfferedLanguage(CurrentLanguage(), SysSettings().wLangMask);
  // The new language has to be current before the captions are read again and before
  // ToggleRtlLayout, which asks for the current language to set the children.
  SetCurrentLanguage(language);
  StationConfig().nLanguage = language;
  setRightToLeft(language == 10);
  if (CLangStrings* texts = TheLangStrings()) texts->Clear();
  ReadTableCaptions();
  ToggleRtlLayout(*this);
  invalidate();
  // The frame lays itself out again by a size that changes and comes back.
  win::Window::Placement p = placement();
  win::Window::Placement smaller = p;
  // A placement of unchanged size would bring no WM_SIZE. From 800 by 600 the frame goes to 799 by
  // 599 and back, and each change runs LayOut through OnFrameSize.
  smaller.normal.right -= 1;
  smaller.normal.bottom -= 1;
  setPlacement(smaller);
  setPlacement(p);
}

win::Rect CStationFrame::AboveStatusBar() const {
  win::Rect r = clientRect();
  if (m_pStatusBar && m_pStatusBar->alive()) r.bottom -= m_pStatusBar->rect().height();
  return r;
}

win::Rect CStationFrame::LayOutBars(win::Window* header) {
  const win::Rect client = clientRect();
  int barHeight = 0;
  if (m_pStatusBar && m_pStatusBar->alive()) {
    barHeight = m_pStatusBar->rect().height();
    m_pStatusBar->move(win::Rect{0, client.height() - barHeight, client.width(), client.height()});
  }
  // The top fifth, rounded down, is set aside even without a header. With a client height of 604
  // and a bar of 20, the header gets 0 to 120 and the returned area runs from 120 to 584.
  const int top = static_cast<int>(client.height() * 0.2);
  if (header && header->alive()) header->move(win::Rect{0, 0, client.width(), top});
  return win::Rect{0, top, client.width(), client.height() - barHeight};
}

void CStationFrame::ShowReadMe() {
  const std::string doc = FindDataFile("README.DOC");
  // A result of 1 means the document was opened; any other falls through to the text file.
  if (!doc.empty() && platform::ipc::shellOpen(doc) == 1) return;
  const std::string txt = FindDataFile("README.TXT");
  std::error_code ec;
  if (!txt.empty() && platform::ipc::shellOpen(txt, ec) == 1) return;
  // When README.TXT is not found, ec is still zero and the message gets 2 in its place.
  StationLangMessage(kMsgReadMe, msgbox::IconExclamation, {ec.value() == 0 ? 2 : ec.value(), std::string("README.TXT")});
}

// ---- close-down

void CStationFrame::EndPresence() {
  // The timers stop before the slot is closed, so that no later tick tries to read it.
  killTimer(kMailslotTimer);
  killTimer(kPresenceTimer);
  StationServices().CloseOwnMailslot();
}

void CStationFrame::FreeFrameObjects() {
  // This comes first because the globals are matched by the addresses of objects that still exist.
  // After an earlier call the freed members are null, and ReleaseFrameGlobals skips those.
  ReleaseFrameGlobals({&m_db, m_pStatusBar.get(), m_pProfile.get(), m_pMem.get(), m_pSysLog.get(), this});
  m_pStatusBar.reset();
  m_pSysLog.reset();
  m_pProfile.reset();
  m_pOper.reset();
  m_pMem.reset();
}

void CStationFrame::CloseFrameDatabase() {
  // The records, the log and the language texts were given the address of m_db, so they are let go
  // before it closes.
  FreeFrameObjects();
  m_db.close();
}

void CStationFrame::StartNextProgram(int kind, const std::vector<std::string>& arguments) {
  if (kind != 0) StationServices().StartProgram(CWindowPlacement{}, kind, arguments);
}

// ---- messages

win::LResult CStationFrame::OnFrameSize(win::Message&) {
  LayOut();
  return 0;
}

win::LResult CStationFrame::OnTimeChange(win::Message&) {
  WriteLog(m_nTimeChangedEvent);
  return 0;
}

win::LResult CStationFrame::OnGetMinMaxInfo(win::Message& m) {
  // lParam points at the structure to fill; the minimum set here limits how small the user can
  // drag the frame.
  if (auto* info = reinterpret_cast<win::MinMaxInfo*>(m.lParam)) info->minTrackSize = kMinTrackSize;
  return 0;
}

win::LResult CStationFrame::OnDestroy(win::Message&) {
  // Destroying the frame ends the current message loop, if there is one, with code 0.
  if (win::Loop* loop = win::Loop::currentOrNull()) loop->quit(0);
  return 0;
}
