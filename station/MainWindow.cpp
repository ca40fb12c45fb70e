#include "station/MainWindow.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/MemRecord.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/values/DateTime.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "platform/sys/SystemInfo.h"
#include "platform/win/Loop.h"
#include "weighing/devices/CtlString.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kOperTable = 55, kProfTable = 60;
constexpr int kMsgTooManyScales = 622;
constexpr int kMsgNoRelatedScale = 624;
constexpr const char* kDivisionKeys[] = {"TNDIV", "LBDIV", "KGDIV", "TDIV", "LTDIV"};

// Status bar panes: text id 541 + pane, the pane's command, active at start.
struct Pane {
  int command;
  bool active;
};
constexpr Pane kPanes[CMsgStatusBar::kPanes] = {
    {57670, true}, {305, true}, {302, false}, {301, true},  {306, true},   {300, false},
    {351, false},  {352, false}, {303, true}, {304, true},  {274, false},  {40001, false}};

std::string Caption() {
  const std::string& station = StationServices().GetStationName();
  return formatText("%s  Dovrenna", station.empty() ? std::string(kProductName) : station);
}

// One DEV row as set-up needs it.
struct DevRow {
  int id = 0, wkstn = 0, type = 0, dir = 0;
  std::array<double, 5> divisions{};
};

}  // namespace

CMainWindow::CMainWindow() {
  win::MessageMap<CMainWindow>(this)
      .on(win::WM_CREATE, &CMainWindow::OnCreate)
      .on(win::WM_CLOSE, &CMainWindow::OnClose)
      .on(win::WM_DESTROY, &CMainWindow::OnDestroy)
      .on(win::WM_SIZE, &CMainWindow::OnSize)
      .on(win::WM_COMMAND, &CMainWindow::OnCommand)
      .on(devcmd::WM_DELAYSEND, &CMainWindow::OnDelaySend)
      .on(win::WM_TIMECHANGE, &CMainWindow::OnTimeChange)
      .on(win::WM_GETMINMAXINFO, &CMainWindow::OnGetMinMaxInfo);
}

CMainWindow::~CMainWindow() {
  // A window destroyed without its close (a failed start, a test) still lets
  // go of the devices and the globals before its members go.
  m_pDevices.reset();
  m_pHeader.reset();
  FreeGlobalObjects();
  destroy();
}

bool CMainWindow::CreateFrame(int showCommand) {
  win::Rect rect{0, 0, 1024, 768};
  const auto& p = StationConfig().windowPlacement;
  if (p[2] != 0 || p[0] != 0) rect = win::Rect{p[0], p[1], p[0] + p[2], p[1] + p[3]};
  if (!create("HalvikMain", Caption(), win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME, rect, nullptr)) return false;
  SetStationMainWindow(this);
  showWindow(StationConfig().windowPlacement[4] == win::SW_SHOWMAXIMIZED ? win::SW_SHOWMAXIMIZED : showCommand);
  update();
  return true;
}

void CMainWindow::SetExitProgram(std::uint8_t kind, std::string arguments) {
  m_byExitProgram = kind;
  m_strExitArgs = std::move(arguments);
}

// ---- creation

win::LResult CMainWindow::OnCreate(win::Message&) {
  const CStationConfig& config = StationConfig();
  try {
    dao::OpenOptions options;
    options.password = dao::passwordFromConnect(config.strConnect);
    m_db.open(config.strDbPath, options);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, config.strDbFile, false);
  }
  if (!m_db.isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
  } else {
    StationGlobals().pDatabase = &m_db;
    if (CLangStrings* texts = TheLangStrings()) texts->Load(&m_db);
    StationServices().UpdateWkstnRecord(wkstnmode::Start);

    m_pSysLog = std::make_unique<CSysLog>(&m_db, StationGlobals().byWorkstation);
    StationGlobals().pSysLog = m_pSysLog.get();
    m_pSysLog->SetUpdateNotifier([] { StationServices().NotifyUpdateProgram(); });
    m_pSysLog->Write(mainevent::Start, false, "");

    LoadSysSettingsRecord(&m_db);
    ReadSysSettings();
    if (CTblData* settings = SysSettings().pRecord.get()) m_bMultiTrn = settings->GetBool("MULTITRN");

    m_pOper = std::make_unique<CTblData>(&m_db, "OPER");
    m_pOper->Init(kOperTable);
    m_pProfile = std::make_unique<CTblData>(&m_db, "OPPROF");
    m_pProfile->Init(kProfTable);
    m_pMem = CreateMemRecord(&m_db);
    StationGlobals().pMem = m_pMem.get();
    // Nobody is logged in: the profile is not the station's until a login,
    // so no right holds but closing.
    StationGlobals().pProfile = nullptr;

    CreateStatusBar();
    m_pHeader = CHdrWindow::Create(clientRect(), this);
    if (m_pHeader && SysSettings().pRecord) m_pHeader->SetTitle(SysSettings().pRecord->GetStr("FCL"));
    SetupDevices();
    LoginAtStart();
    setTimer(mainwnd::kPollTimer, 100, [this](win::Window&, unsigned, std::uint64_t) {
      if (!m_pDevices) return;
      for (int i = 0; i < m_pDevices->Count(); ++i) ReadScale(i);
    });
    LayOut();
  }
  post(win::WM_COMMAND, maincmd::InitDevices);
  return 0;
}

void CMainWindow::CreateStatusBar() {
  m_pStatusBar = std::make_unique<CMsgStatusBar>(this, 0);
  if (!m_pStatusBar->Create(this, mainwnd::kStatusBarId)) {
    m_pStatusBar.reset();
    return;
  }
  SetStationStatusBar(m_pStatusBar.get());
  for (int pane = 0; pane < CMsgStatusBar::kPanes; ++pane) {
    m_pStatusBar->SetText(LangString(541 + pane), pane);
    m_pStatusBar->SetPaneCommand(pane, kPanes[pane].command);
    m_pStatusBar->SetPaneActive(pane, kPanes[pane].active);
  }
}

void CMainWindow::SetupDevices() {
  const std::uint8_t ws = StationGlobals().byWorkstation;
  CUnitSettings& units = UnitSettings();
  CTblData* settings = SysSettings().pRecord.get();
  std::array<double, 5> division{};
  for (int u = 0; u < 5; ++u) division[static_cast<std::size_t>(u)] = units.GetIncrement(u);
  if (settings) {
    units.SetWeightUnits(settings->GetByte("CAPUNT"));
    for (int u = 0; u < 5; ++u)
      if (const double d = settings->GetDbl(kDivisionKeys[u]); d > 0) division[static_cast<std::size_t>(u)] = d;
  }

  std::vector<DevRow> rows;
  try {
    auto rs = m_db.openRecordset("SELECT * FROM [DEV] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      DevRow r;
      r.id = static_cast<int>(rs->value("ID").asInt());
      r.wkstn = static_cast<int>(rs->value("WKSTN").asInt());
      r.type = static_cast<int>(rs->value("TYPE").asInt());
      r.dir = static_cast<int>(rs->value("DIR").asInt());
      for (int u = 0; u < 5; ++u) {
        const dao::Value v = rs->value(kDivisionKeys[u]);
        r.divisions[static_cast<std::size_t>(u)] = v.isNull() ? -1.0 : v.asDouble();
      }
      rows.push_back(r);
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "DEV", false);
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string("DEV")});
  }
  auto workstationsOf = [&](int id, int type) {
    std::vector<std::uint8_t> out;
    for (const DevRow& r : rows)
      if (r.id == id && r.type == type && r.wkstn != ws) out.push_back(static_cast<std::uint8_t>(r.wkstn));
    return out;
  };

  m_pDevices = std::make_unique<CDevList>(handle());
  m_pDevices->SetDataFolder(StationConfig().strDataFolder);
  m_pDevices->selectedHdrIndex = [this] { return m_pHeader ? int{m_pHeader->SelectedDisplay()} : 0; };
  m_pDevices->onStatus = [this](CDevCommPort&, const std::string& text) {
    if (m_pStatusBar) m_pStatusBar->SetText(text, -1);
  };
  // The badge transactions come with their own work; until then badges are
  // not routed.
  m_pDevices->badgeTranFor = {};
  if (!rows.empty()) m_pDevices->Setup(m_db, ws);

  bool shows = false, shares = false;
  std::uint8_t scales = 0;
  for (const DevRow& r : rows) {
    if (r.wkstn != ws || r.id == 0) continue;
    // A division of 0 or less would make weights unroundable: it is left out.
    for (int u = 0; u < 5; ++u) {
      const double d = r.divisions[static_cast<std::size_t>(u)];
      if (d < 0) continue;  // not given
      if (d == 0) {
        if (m_pSysLog) m_pSysLog->Write(mainevent::DivisionIgnored, false, formatText("%d %s", r.id, kDivisionKeys[u]));
        continue;
      }
      division[static_cast<std::size_t>(u)] = std::min(division[static_cast<std::size_t>(u)], d);
    }
    if (r.type == 1) {
      shows = true;
      if (scales >= mainwnd::kMaxScales) {
        StationLangMessage(kMsgTooManyScales, msgbox::IconExclamation, {mainwnd::kMaxScales});
        break;
      }
      if (m_pHeader) {
        m_pHeader->SetDevice(scales, static_cast<std::uint8_t>(r.id), 255);
        m_pHeader->Display(scales)->byDirection = static_cast<std::uint8_t>(r.dir);
      }
      m_reader.AddRemoteScale(static_cast<std::uint8_t>(r.id), scales, workstationsOf(r.id, 2));
      ++scales;
      continue;
    }
    if (r.type == 2) shares = true;
    CDevCommPort* d = m_pDevices->FindDeviceById(r.id);
    if (!d) continue;
    if (r.type == 2) m_reader.AddSharedDevice(d->GetId(), workstationsOf(r.id, 1));
    if (d->m_byProfType == 1 && d->m_byRelDev == 0)
      StationLangMessage(kMsgNoRelatedScale, msgbox::IconExclamation, {r.id});
    if (d->m_byProfType != 0 || d->m_byRelDev != 0) continue;
    if (scales >= mainwnd::kMaxScales) {
      StationLangMessage(kMsgTooManyScales, msgbox::IconExclamation, {mainwnd::kMaxScales});
      break;
    }
    int index = 0;
    while (m_pDevices->At(index) != d) ++index;
    if (m_pHeader) {
      m_pHeader->SetDevice(scales, d->GetId(), static_cast<std::uint8_t>(index));
      CTblData dev(&m_db, "DEV");
      dev.Init(65);
      if (dev.Load(formatText("ID = %d And WKSTN = %d", r.id, static_cast<int>(ws)))) {
        for (int s = 1; s <= 4; ++s)
          m_pHeader->SetWtSound(scales, s, dev.GetBool(formatText("SND%d", s)),
                                CWtValue(dev.GetDbl(formatText("SND%dWT", s)), dev.GetByte(formatText("SND%dWTT", s))),
                                dev.GetStr(formatText("SND%dWAV", s)), dev.GetByte(formatText("SND%dCNT", s)));
        m_pHeader->SetVoice(scales, dev.GetByte("SNDVOICE"));
      }
      m_pHeader->Display(scales)->byDirection = static_cast<std::uint8_t>(r.dir);
    }
    d->m_byHdrIndex = scales++;
  }
  for (int i = 0; i < m_pDevices->Count(); ++i) {
    CDevCommPort* d = m_pDevices->At(i);
    if (d->WantsIntervalTimer() && d->GetInterval() > 0)
      setTimer(mainwnd::kIntervalTimer + static_cast<unsigned>(i), static_cast<unsigned>(d->GetInterval()),
               [this, i](win::Window&, unsigned, std::uint64_t) {
                 if (CDevCommPort* dev = m_pDevices ? m_pDevices->At(i) : nullptr) dev->Enquire();
               });
  }
  for (int u = 0; u < 5; ++u) units.SetIncrement(u, division[static_cast<std::size_t>(u)]);
  if (m_pStatusBar && scales > 1) m_pStatusBar->SetPaneActive(2, true);
  if (m_pHeader) m_pHeader->SetScaleCount(scales);
  if (shows || shares || SysSettings().bNet) {
    if (StationServices().CreateOwnMailslot())
      setTimer(mainwnd::kMailslotTimer, 100, [this](win::Window&, unsigned, std::uint64_t) { ReadMailslot(); });
  }
  const std::uint8_t preferred = StationConfig().byPreferredScale;
  if (m_pHeader && preferred != 0 && scales > 0) {
    for (int n = 0; n < scales; ++n) {
      const CHdrWtInfo* shown = m_pHeader->Display(m_pHeader->SelectedDisplay());
      if (shown && shown->byDevice == preferred) break;
      NextScale();
    }
  }
}

// ---- logins at start

void CMainWindow::LoginAtStart() {
  m_bKeptLogin = m_bAutoLogin = false;
  // The operator kept by the last run is not resumed from the record alone:
  // anyone who can edit the record file could name any operator. Until the
  // login window brings its own proof of an interrupted session, a start
  // never resumes one.
  std::string automatic = StationConfig().strAutoLoginOperator;
  if (automatic.empty()) return;
  if (automatic == "*") {
    const std::string user = platform::sys::userName();
    if (!user.empty()) automatic = user.substr(0, 30);
  }
  if (!m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(automatic)))) {
    StationMessage(formatText("Cannot login as [%s]", automatic), kProductName, msgbox::Ok);
    return;
  }
  if (LogIn(automatic)) {
    m_bAutoLogin = true;
    if (m_pSysLog) m_pSysLog->Write(mainevent::AutoLogin, false, automatic);
    post(win::WM_COMMAND, maincmd::PostLogin);
  }
}

bool CMainWindow::LogIn(const std::string& operatorId) {
  const std::string prof = m_pOper->GetStr("PROF");
  if (!m_pProfile->Load(formatText("[ID] = '%s'", SqlQuote(prof)))) return false;
  StationGlobals().pProfile = m_pProfile.get();
  m_bLoggedIn = true;
  if (m_pHeader) m_pHeader->SetOperator(operatorId, prof + ": " + m_pOper->GetStr("NAME"));
  return true;
}

void CMainWindow::OnPostLogin() {
  if (!m_bLoggedIn || !m_pHeader) return;
  StationServices().UpdateWkstnRecord(wkstnmode::Login, m_pHeader->OperatorId());
  CConfigDll().SaveWindowState(m_pHeader->OperatorId(), false);
}

// ---- commands and messages

win::LResult CMainWindow::OnCommand(win::Message& m) {
  switch (static_cast<int>(m.wParam & 0xFFFF)) {
    case maincmd::InitDevices: OnInitDevices(); break;
    case maincmd::PostLogin: OnPostLogin(); break;
    case maincmd::Exit: post(win::WM_CLOSE); break;
    case maincmd::NextScale: NextScale(); break;
    default: break;
  }
  return 0;
}

void CMainWindow::OnInitDevices() {
  if (m_pDevices)
    for (int i = 0; i < m_pDevices->Count(); ++i) m_pDevices->At(i)->SendCmd("INIT");
  win::Window* focus = win::Loop::current().focusWindow();
  platform::module::Library splash = LoadSystemLibrary("HXSplash.dll");
  if (auto* show = splash.function<int(const char*, void*)>("Splash")) {
    const std::string text = m_bKeptLogin ? "***** PREVIOUS SESSION INTERRUPTED - RESUMING OPERATION *****"
                             : m_bAutoLogin ? "Performing Automatic Login"
                                            : formatText("Halvik Version: %s Compiled: %s %s", "1.07", __DATE__, __TIME__);
    show(text.c_str(), reinterpret_cast<void*>(static_cast<std::intptr_t>(handle().toParam())));
  }
  if (focus && focus->alive() && focus->visible()) focus->setFocus();
}

win::LResult CMainWindow::OnDelaySend(win::Message& m) {
  const int id = static_cast<int>(m.wParam);
  const unsigned timer = mainwnd::kDelaySendTimer + static_cast<unsigned>(id);
  setTimer(timer, mainwnd::kDelaySendMs, [this, id, timer](win::Window&, unsigned, std::uint64_t) {
    killTimer(timer);
    if (CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(id) : nullptr) d->DelaySend();
  });
  return 0;
}

win::LResult CMainWindow::OnTimeChange(win::Message&) {
  if (m_pSysLog) m_pSysLog->Write(mainevent::TimeChanged, false, "");
  return 0;
}

win::LResult CMainWindow::OnGetMinMaxInfo(win::Message& m) {
  if (auto* info = reinterpret_cast<win::MinMaxInfo*>(m.lParam)) info->minTrackSize = win::Point{635, 475};
  return 0;
}

win::LResult CMainWindow::OnSize(win::Message&) {
  LayOut();
  return 0;
}

void CMainWindow::LayOut() {
  const win::Rect client = clientRect();
  int barHeight = 0;
  if (m_pStatusBar && m_pStatusBar->alive()) {
    barHeight = m_pStatusBar->rect().height();
    m_pStatusBar->move(win::Rect{0, client.height() - barHeight, client.width(), client.height()});
  }
  if (m_pHeader && m_pHeader->alive())
    m_pHeader->move(win::Rect{0, 0, client.width(), static_cast<int>(0.2 * client.height())});
}

void CMainWindow::NextScale() {
  if (!m_pHeader || m_pHeader->ScaleCount() == 0) return;
  m_pHeader->SelectNext();
}

// ---- polling

void CMainWindow::ReadScale(int index) {
  CDevCommPort* d = m_pDevices->At(index);
  if (!d) return;
  CDevReading r;
  m_pDevices->ReadScale(index, &r);
  if (d->m_byProfType == 0) {
    if (m_pHeader && d->m_byHdrIndex != 255) {
      if (r.kind == 1) m_pHeader->ShowWeight(d->m_byHdrIndex, r.text, r.status, r.unit, r.mode, r.state);
      else if (r.status & devstat::NoData) m_pHeader->ShowNoData(d->m_byHdrIndex);
    }
    if (r.kind == 1 && d->GetType() == 2) {
      CStationRecord& out = StationServices().Record();
      out = CStationRecord{};
      out.byWorkstation = StationGlobals().byWorkstation;
      out.byFromDevice = d->GetId();
      out.strText = r.text;
      out.byKind = stationkind::SharedWeight;
      out.weightState = {r.status, r.unit, r.mode, r.state};
      StationServices().SendStationRecord();
    }
  }
  if (CFillCtl* fill = d->GetFillCtl(); fill && fill->StateChanged()) {
    fill->ClearStateChanged();
    if (m_pHeader && d->m_byHdrIndex != 255)
      m_pHeader->ShowFillState(d->m_byHdrIndex, static_cast<std::uint8_t>(fill->GetState()));
  }
}

void CMainWindow::ReadMailslot() {
  const std::uint8_t ws = StationGlobals().byWorkstation;
  // A bounded number a tick, so that a flood of records cannot hold the loop.
  for (int n = 0; n < 256; ++n) {
    std::optional<CStationRecord> record = StationServices().ReadStationRecord();
    if (!record) break;
    if (record->byWorkstation == ws) continue;
    m_reader.Handle(*record);
  }
  m_reader.Tick();
}

void CMainWindow::RemoteWeight(std::uint8_t slot, const CStationRecord& record) {
  if (m_pHeader)
    m_pHeader->ShowWeight(slot, record.strText, record.weightState[0], record.weightState[1], record.weightState[2],
                          record.weightState[3]);
}

void CMainWindow::RemoteNoData(std::uint8_t slot) {
  if (m_pHeader) m_pHeader->ShowNoData(slot);
}

void CMainWindow::ZeroRequest(std::uint8_t device) {
  if (CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(device) : nullptr) d->SendCmd("ZRO");
}

void CMainWindow::TerminalDone(std::uint8_t device) {
  if (CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(device) : nullptr) d->SendCmd("TRFDONE");
}

void CMainWindow::DeviceText(std::uint8_t device, const std::string& text) {
  CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(device) : nullptr;
  if (!d) return;
  const std::string bytes = DecodeCtlString(text);
  d->SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), nullptr, 0);
}

void CMainWindow::TranStored(std::uint8_t, std::optional<double>) {
  // The charges of a stored transaction on the scoreboards come with the
  // transaction windows; the record is taken (and de-duplicated) already.
}

void CMainWindow::AnswerPresence() {
  CStationRecord& out = StationServices().Record();
  out = CStationRecord{};
  out.byWorkstation = StationGlobals().byWorkstation;
  out.strText = "W";
  out.byKind = stationkind::PresenceAnswer;
  StationServices().SendStationRecord();
}

void CMainWindow::Log(int event, const std::string& text) {
  if (m_pSysLog) m_pSysLog->Write(event, false, text);
}

// ---- shut-down

win::LResult CMainWindow::OnClose(win::Message&) {
  if (m_bClosing) return 0;
  if (CTblData* profile = StationGlobals().pProfile; profile && !profile->GetBool("EXIT")) {
    // A refused close leaves nothing queued for a later one.
    m_byExitProgram = 0;
    m_strExitArgs.clear();
    return 0;
  }
  m_bClosing = true;
  if (m_db.isOpen() && m_pSysLog) m_pSysLog->Write(mainevent::Exit, false, "");
  killTimer(mainwnd::kPollTimer);
  for (unsigned i = 0; i < 12; ++i) killTimer(mainwnd::kIntervalTimer + i);
  killTimer(mainwnd::kMailslotTimer);
  StationServices().CloseOwnMailslot();
  m_pHeader.reset();

  bool compact = false;
  if (m_db.isOpen()) {
    const int others = StationServices().UpdateWkstnRecord(wkstnmode::Exit);
    const int days = SysSettings().pRecord ? SysSettings().pRecord->GetLong("COMPDAYS") : -1;
    compact = others == wkstnresult::Done && days >= 1 && m_byExitProgram == 0;
    if (compact) {
      CTblData accum(&m_db, "ACCUM");
      accum.Init(50);
      if (accum.Load("KEY = '1'")) {
        const CDateTime last = accum.GetTime("LASTCOMP");
        if (last.IsValid() && last.GetValue() != 0.0 &&
            CDateTime::GetCurrentTime().GetValue() - last.GetValue() <= days)
          compact = false;
      }
    }
    if (CLangStrings* texts = TheLangStrings(); texts && texts->GetDatabase() == &m_db) texts->Load(nullptr);
    StationGlobals().pDatabase = nullptr;
    StationGlobals().pSysLog = nullptr;
    m_pSysLog.reset();
    m_pOper.reset();
    StationGlobals().pProfile = nullptr;
    m_pProfile.reset();
    SysSettings().pRecord.reset();
    m_db.close();
  }

  // Held-back output goes out before each device is deleted, for a bounded
  // number of rounds: a device that keeps refilling it cannot hold the exit.
  if (m_pDevices) {
    win::Loop& loop = win::Loop::current();
    for (int i = 0; i < m_pDevices->Count(); ++i) {
      CDevCommPort* d = m_pDevices->At(i);
      for (int round = 0; round < mainwnd::kShutdownDelayRounds && !d->GetDelayed().empty(); ++round) {
        loop.waitPumping(100);
        d->DelaySend();
        loop.waitPumping(100);
      }
    }
    m_pDevices.reset();  // each device sends DEINIT and closes its channel
  }
  StationServices().CloseInstanceMutex();
  CConfigDll().SaveWindowState("", true);
  if (m_byExitProgram != 0) {
    std::vector<std::string> args;
    for (std::size_t at = 0; at < m_strExitArgs.size();) {
      const std::size_t end = std::min(m_strExitArgs.find(' ', at), m_strExitArgs.size());
      if (end > at) args.push_back(m_strExitArgs.substr(at, end - at));
      at = end + 1;
    }
    StationServices().StartProgram(CWindowPlacement{}, m_byExitProgram, args);
  } else if (compact) {
    StationServices().StartProgram(CWindowPlacement{}, programkind::Update, {"/C", "/Q"});
  }
  FreeGlobalObjects();
  destroy();
  return 0;
}

void CMainWindow::FreeGlobalObjects() {
  // The texts keep what they read; they no longer read this database.
  if (CLangStrings* texts = TheLangStrings(); texts && texts->GetDatabase() == &m_db) texts->Load(nullptr);
  if (StationStatusBar() == m_pStatusBar.get()) SetStationStatusBar(nullptr);
  m_pStatusBar.reset();
  StationGlobals().pProfile = nullptr;
  StationGlobals().pMem = nullptr;
  if (StationGlobals().pSysLog == m_pSysLog.get()) StationGlobals().pSysLog = nullptr;
  if (StationGlobals().pDatabase == &m_db) StationGlobals().pDatabase = nullptr;
  m_pSysLog.reset();
  m_pProfile.reset();
  m_pOper.reset();
  m_pMem.reset();
  SysSettings().pRecord.reset();
  if (StationMainWindow() == this) SetStationMainWindow(nullptr);
}

win::LResult CMainWindow::OnDestroy(win::Message&) {
  if (win::Loop* loop = win::Loop::currentOrNull()) loop->quit(0);
  return 0;
}
