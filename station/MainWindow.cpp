/*
 * Runs the weighing program's frame: menu, status bar, header, devices, login and views. OnCreate
 * opens the database first, because settings, records, devices and login read from it; after a
 * failed open those members stay empty, hence the many null tests. Commands from menu, keys and
 * panes meet in RunCommand, which checks the right before it acts. Timers poll the devices through
 * ReadScale and the other stations through ReadMailslot, and the weights end in the header.
 * OnClose takes the parts down so that nothing outlives what it refers to.
 */
#include "station/MainWindow.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <vector>

#include "common/app/MenuTemplate.h"
#include "common/app/ShellToggles.h"
#include "common/app/SysMenuWindow.h"
#include "common/expr/TblSet.h"
#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/MemRecord.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationLan.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/station/SysSettings.h"
#include "common/text/CaptionRefs.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/QetWnd.h"
#include "common/values/DateTime.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "platform/sys/SystemInfo.h"
#include "platform/win/Loop.h"
#include "station/SessionMarker.h"
#include "weighing/badge/BadgeTran.h"
#include "weighing/devices/CtlString.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/MediaDlls.h"
#include "common/lists/MediaCapture.h"
#include "weighing/devices/ShellFunctions.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgTooManyScales = 622;
// Indexed by weight unit 0 to 4. The same names are read from the settings record and from the DEV
// rows, so the order must match the units' order.
constexpr const char* kDivisionKeys[] = {"TNDIV", "LBDIV", "KGDIV", "TDIV", "LTDIV"};

// Status bar panes: text id 541 + pane, the pane's command, active at start.
struct Pane {
  int command;
  bool active;
};
// The index is the pane and also the function key: F1 is pane 0, F2 is pane 1, which runs command
// 305. A pane that starts inactive is switched on later by SetPanes, SetupDevices or
// UpdateMenuState, where one of them covers it.
constexpr Pane kPanes[CMsgStatusBar::kPanes] = {
    {57670, true}, {305, true}, {302, false}, {301, true},  {306, true},   {300, false},
    {351, false},  {352, false}, {303, true}, {304, true},  {274, false},  {40001, false}};

constexpr int kMsgExit = 680, kHelpExit = 681;
constexpr int kMsgReadMe = 690;
constexpr int kMsgUpdateNow = 650, kHelpUpdateNow = 651;
constexpr const char* kMakerPage = "https://www.dovrenna.example/";
constexpr const char* kProductPage = "https://www.dovrenna.example/halvik/";

// The built-in menu, until one from table MENU replaces it: {text, command}
// rows; a command of 0 is a separator, -1 opens a pop-up up to the next -2.
struct BuiltInItem {
  const char* text;
  int command;
};
// Items with a key beside them carry the key's id and not the command's own, so the menu and the
// key follow the same pane. For example 644 is 641 + 3, pane 3, which stands for command 301. The
// -1 and -2 rows must balance.
constexpr BuiltInItem kBuiltInMenu[] = {
    {"&File", -1},           {"&Properties...", 401},      {"", 0},
    {"&Ticket Formatter", 367}, {"&Configuration", 368},  {"", 0},
    {"&Backup Database", 10240}, {"&Restore Database", 10245}, {"", 0},
    {"E&xit\tF4", 644},     {nullptr, -2},
    {"&Options", -1},        {"&Next Scale\tF3", 643},    {"&Reprint Ticket\tF9", 649},
    {"&Void Ticket\tF10", 650}, {nullptr, -2},
    {"&Window", -1},         {"&System Menu\tF2", 642},   {"&Transaction Screen\tF5", 645}, {nullptr, -2},
    {"&Help", -1},           {"&Contents", 307},           {"Current &Topic\tF1", 308}, {"", 0},
    {"&Read Me File", 394},  {"", 0},                      {"&Internet Links", -1},
    {"&Halvik Information", 362}, {"&Dovrenna Home Page", 361}, {nullptr, -2},
    {"", 0},                 {"&About...", 309},           {nullptr, -2},
};

// The next weight unit after `unit` that the settings offer, wrapping over
// the five units; `unit` itself when no other is offered.
int NextWeightUnit(int unit, int step) {
  const auto& offered = SysSettings().wtUnits;
  // The settings store a unit one higher than its index here: an entry of 1 offers unit 0.
  auto isOffered = [&](int u) {
    for (std::uint8_t o : offered)
      if (o == u + 1) return true;
    return false;
  };
  for (int n = 1; n <= 5; ++n) {
    // Adding 5 before the second remainder keeps the result in 0 to 4 for a negative step too:
    // unit 0 with step -1 gives -1, then 4. At n = 5 the search is back at the starting unit.
    const int u = ((unit + n * step) % 5 + 5) % 5;
    if (isOffered(u)) return u;
  }
  return unit;
}

CWindowPlacement OwnPlacement(const win::Window& w) {
  const win::Window::Placement p = w.placement();
  // Holds width and height in the third and fourth place, not right and bottom; CreateFrame adds
  // them up again.
  return CWindowPlacement{p.normal.left, p.normal.top, p.normal.width(), p.normal.height(), p.show};
}

std::string Caption() {
  const std::string& station = StationServices().GetStationName();
  return formatText("%s  Dovrenna", station.empty() ? std::string(kProductName) : station);
}

// One DEV row as set-up needs it.
struct DevRow {
  int id = 0, wkstn = 0, type = 0, dir = 0;
  // A negative division means that the row gives none, which SetupDevices keeps apart from a
  // division of 0.
  std::array<double, 5> divisions{};
};

}  // namespace

CMainWindow::CMainWindow() : CStationFrame(mainevent::TimeChanged) {
  win::MessageMap<CMainWindow>(this)
      .on(win::WM_CREATE, &CMainWindow::OnCreate)
      .on(win::WM_CLOSE, &CMainWindow::OnClose)
      .on(win::WM_COMMAND, &CMainWindow::OnCommand)
      .on(devcmd::WM_DELAYSEND, &CMainWindow::OnDelaySend)
      .on(WM_BDGATTEND, &CMainWindow::OnBdgAttend)
      .on(win::WM_SETFOCUS, &CMainWindow::OnSetFocus)
      .on(win::WM_USER + 116, &CMainWindow::OnTimeQuery)
      .on(win::WM_USER + 201, &CMainWindow::OnOtherMessage)
      .on(win::WM_USER + 202, &CMainWindow::OnOtherMessage);
  // Every menu item's enabling asks the rights and whether the command is there.
  addEntry(Entry{Entry::UpdateCommand, 0, 1, 0xFFFF, 0, [this](win::Message& m) {
                   // The message carries the address of the state, and the answer is written into
                   // it in place.
                   OnUpdateCommand(*reinterpret_cast<win::Window::CommandState*>(m.lParam));
                   return win::LResult{1};
                 }});
  // The keys send their own ids 641 to 652, which RunCommand hands to the pane. A key so does what
  // its pane shows, and changes with it.
  for (int k = 0; k < CMsgStatusBar::kPanes; ++k)
    m_keys.keys.push_back(win::Accelerator{win::VK_F1 + k, 0, maincmd::KeyF1 + k});
}

CMainWindow::~CMainWindow() {
  // A window destroyed without its close (a failed start, a test) still lets
  // go of the views, the devices and the globals before its members go.
  CloseList(maincmd::ReprintClosed);
  CloseList(maincmd::VoidClosed);
  DestroyViews();
  ReleaseCamera();
  // The window holds a plain pointer to the menu, which m_pMenu owns; it is taken off before that
  // member is destroyed.
  setMenu(nullptr);
  // After OnClose these are empty already and the resets do nothing. Otherwise the badge
  // transactions must go before the devices they refer to.
  m_pBadges.reset();
  m_pDevices.reset();
  m_pHeader.reset();
  FreeGlobalObjects();
  destroy();
}

bool CMainWindow::CreateFrame(int showCommand) {
  win::Rect rect{0, 0, 1024, 768};
  const auto& p = StationConfig().windowPlacement;
  // Stored are left, top, width and height: {100, 50, 800, 600} becomes the rectangle 100, 50,
  // 900, 650. With left and width both 0 nothing was kept, and the default of 1024 by 768 stands.
  if (p[2] != 0 || p[0] != 0) rect = win::Rect{p[0], p[1], p[0] + p[2], p[1] + p[3]};
  if (!CreateFrameWindow("HalvikMain", Caption(), rect)) return false;
  // Of the stored show states just the maximized one is taken up; for others the start's own show
  // command decides.
  ShowFrame(StationConfig().windowPlacement[4] == win::SW_SHOWMAXIMIZED ? win::SW_SHOWMAXIMIZED : showCommand);
  return true;
}

// Notes the program to be started; OnClose starts it once the shut-down is done. The arguments are
// split at spaces there, so a single argument cannot contain one.
void CMainWindow::SetExitProgram(std::uint8_t kind, std::string arguments) {
  m_byExitProgram = kind;
  m_strExitArgs = std::move(arguments);
}

// ---- creation

win::LResult CMainWindow::OnCreate(win::Message&) {
  const CStationConfig& config = StationConfig();
  setAccelerators(&m_keys);
  CreateBuiltInMenu();
  InitHelpFile();
  // Without the database the frame still comes up with its built-in menu, but without status bar,
  // header, devices, records or login.
  if (!OpenStationDb(m_db, false, {}, config.strDbFile)) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
  } else {
    BindDatabase();
    StationServices().UpdateWkstnRecord(wkstnmode::Start);

    // A marker left by an update asks to take the earlier version's data.
    for (const std::string& folder : {FindDataFile("") + "/", StationConfig().strProgramFolder}) {
      const std::string marker = folder + "UPDATE.NOW";
      // A folder of length 1 is the bare "/" left when FindDataFile returned nothing, and is
      // passed over.
      if (folder.size() <= 1 || !std::filesystem::exists(marker)) continue;
      const int answer = StationLangMessageOver(nullptr, kMsgUpdateNow, kHelpUpdateNow,
                                                msgbox::YesNo | msgbox::IconQuestion);
      std::error_code ignored;
      // The marker goes whatever the answer is, so the question is not put again at the next
      // start. A failed removal is ignored.
      std::filesystem::remove(marker, ignored);
      if (answer == msgbox::IdYes) {
        m_byExitProgram = programkind::Update;
        // Posted, because the window is still being created here. The early return leaves the
        // devices and the login out, and OnClose then starts the update program.
        post(win::WM_CLOSE);
        return 0;
      }
    }

    OpenSysLog().SetUpdateNotifier([] { StationServices().NotifyUpdateProgram(); });
    m_pSysLog->Write(mainevent::Start, false, "");

    ReadStationSettings(false);
    if (CTblData* settings = SysSettings().pRecord.get()) m_bMultiTrn = settings->GetBool("MULTITRN");

    CreateStationRecords();
    // The header does not exist yet at this point, so SetPanes cannot know the number of scales;
    // SetupDevices switches the next-scale pane on afterwards.
    if (CreateFrameStatusBar()) SetPanes();
    m_pHeader = CHdrWindow::Create(clientRect(), this);
    if (m_pHeader && SysSettings().pRecord) m_pHeader->SetTitle(SysSettings().pRecord->GetStr("FCL"));
    SetupDevices();
    LoginAtStart();
    // Ten times a second each device is read once. The test for m_pDevices matters because the
    // list is gone after a close.
    setTimer(mainwnd::kPollTimer, 100, [this](win::Window&, unsigned, std::uint64_t) {
      if (!m_pDevices) return;
      for (int i = 0; i < m_pDevices->Count(); ++i) ReadScale(i);
    });
    UpdateMenuState();
    LayOut();
  }
  // Posted after a possible PostLogin from LoginAtStart, so it runs behind that one and once
  // creation is over. It is sent without a database too; LoadMenuIndirect then keeps the built-in
  // menu.
  post(win::WM_COMMAND, maincmd::InitDevices);
  if (config.byCaptureMask != 0) {
    // The media window keeps each table's pictures under the data folder.
    CreateFolder(2, config.strDataFolder + "Media");
    for (int table : {40, 30}) CreateFolder(2, config.strDataFolder + formatText("Media/%d", table));
    // The camera the media panes point at their items.
    m_pCamera = std::make_unique<CVideoCapture>();
    m_pCamera->Init(handle(), config.byCaptureMask, 0);
    // Other code reaches the camera through this global pointer, while the frame stays its owner;
    // ReleaseCamera withdraws it before the object goes.
    SetMediaCapture(m_pCamera.get());
  }
  return 0;
}

void CMainWindow::ReleaseCamera() {
  if (!m_pCamera) return;
  // The global pointer is cleared just while it still means this camera, so that one set by
  // someone else is left in place.
  if (MediaCapture() == m_pCamera.get()) SetMediaCapture(nullptr);
  m_pCamera->DeInit();
  m_pCamera.reset();
}

void CMainWindow::CreateBuiltInMenu() {
  m_pMenu = std::make_unique<win::Menu>();
  // A stack of the menus being filled, the innermost last. &Help pushes its pop-up, &Internet
  // Links a second one on top; the next -2 returns to Help, which then takes the separator and
  // About, and the last -2 returns to the menu bar.
  std::vector<win::Menu*> levels{m_pMenu.get()};
  for (const BuiltInItem& item : kBuiltInMenu) {
    if (item.command == -1) levels.push_back(&levels.back()->appendPopup(item.text));
    else if (item.command == -2) levels.pop_back();
    else if (item.command == 0) levels.back()->appendSeparator();
    else levels.back()->append(item.command, item.text);
  }
  setMenu(m_pMenu.get());
}

// Puts texts, commands and activity back to the starting table, so a later call must be followed
// by UpdateMenuState, as in NextLanguage, to bring the rights back in. The texts are numbers 541
// to 552 for panes 0 to 11.
void CMainWindow::SetPanes() {
  if (!m_pStatusBar) return;
  for (int pane = 0; pane < CMsgStatusBar::kPanes; ++pane) {
    m_pStatusBar->SetText(LangString(541 + pane), pane);
    m_pStatusBar->SetPaneCommand(pane, kPanes[pane].command);
    m_pStatusBar->SetPaneActive(pane, kPanes[pane].active);
  }
  // F12 changes the language only where there is another one.
  m_pStatusBar->SetPaneActive(11, std::popcount(SysSettings().wLangMask) > 1);
  if (m_pHeader && m_pHeader->ScaleCount() > 1) m_pStatusBar->SetPaneActive(2, true);
}

void CMainWindow::SetupDevices() {
  // Joins three sources: the settings give the starting divisions, the DEV rows the devices and
  // the scales shown from elsewhere, and CDevList the ports. Slots in the header are handed out in
  // the order of the device ids, and the callbacks and timers are set up last.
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

  // The rows of every workstation are read, not just this one's, because workstationsOf must find
  // who else has the same device.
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
        // Null becomes -1, "not given", which a stored 0 must not be mistaken for.
        r.divisions[static_cast<std::size_t>(u)] = v.isNull() ? -1.0 : v.asDouble();
      }
      rows.push_back(r);
    }
  } catch (const dao::DaoError& e) {
    // The set-up goes on with the rows read so far; with none at all the device list stays empty.
    StationReportDaoError(e, "DEV", false);
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string("DEV")});
  }
  // Lists the other workstations that have the device under the given type. If device 5 is type 1
  // here and type 2 at workstation 3, asking for type 2 returns {3}.
  auto workstationsOf = [&](int id, int type) {
    std::vector<std::uint8_t> out;
    for (const DevRow& r : rows)
      if (r.id == id && r.type == type && r.wkstn != ws) out.push_back(static_cast<std::uint8_t>(r.wkstn));
    return out;
  };

  m_pDevices = std::make_unique<CDevList>(handle());
  m_pDevices->SetDataFolder(StationConfig().strDataFolder);
  // The callbacks ask for the header when they are called. It can be gone before the devices are,
  // since OnClose drops it first.
  m_pDevices->selectedHdrIndex = [this] { return m_pHeader ? int{m_pHeader->SelectedDisplay()} : 0; };
  m_pDevices->onStatus = [this](CDevCommPort&, const std::string& text) {
    if (m_pStatusBar) m_pStatusBar->SetText(text, -1);
  };
  if (!rows.empty()) m_pDevices->Setup(m_db, ws);

  bool shows = false, shares = false;
  // The next free display slot and, after the loop, the number of scales.
  std::uint8_t scales = 0;
  for (const DevRow& r : rows) {
    if (r.wkstn != ws || r.id == 0) continue;
    // A division of 0 or less would make weights unroundable: it is left out.
    for (int u = 0; u < 5; ++u) {
      const double d = r.divisions[static_cast<std::size_t>(u)];
      if (d < 0) continue;  // not given
      if (d == 0) {
        WriteLog(mainevent::DivisionIgnored, formatText("%d %s", r.id, kDivisionKeys[u]));
        continue;
      }
      // The finest division wins. Settings of 20 with devices of 10 and 50 give 10: the first
      // device lowers it, the second leaves it.
      division[static_cast<std::size_t>(u)] = std::min(division[static_cast<std::size_t>(u)], d);
    }
    // Type 1 is a scale of another station: it takes a display slot without a port here (the 255),
    // and its weights come by mailslot from the workstations that have it as type 2.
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
    // No port was set up for this row, so there is nothing to show or share.
    if (!d) continue;
    // Type 2 is this station's own scale, shared with the workstations that show it as type 1.
    if (r.type == 2) m_reader.AddSharedDevice(d->GetId(), workstationsOf(r.id, 1));
    // A device with either of these set stays in the list and is polled, but takes no display
    // slot.
    if (d->m_byProfType != 0 || d->m_byRelDev != 0) continue;
    if (scales >= mainwnd::kMaxScales) {
      StationLangMessage(kMsgTooManyScales, msgbox::IconExclamation, {mainwnd::kMaxScales});
      break;
    }
    // The display is given the position in the list, not the id, and OpenTranWindows finds the
    // port by position again. The search ends because d came out of this same list.
    int index = 0;
    while (m_pDevices->At(index) != d) ++index;
    if (m_pHeader) {
      m_pHeader->SetDevice(scales, d->GetId(), static_cast<std::uint8_t>(index));
      CTblData dev(&m_db, "DEV");
      dev.Init(65);
      // The id alone is not enough, since several workstations may have a row for the same device.
      if (dev.Load(formatText("ID = %d And WKSTN = %d", r.id, static_cast<int>(ws)))) {
        // Four sounds with five fields each: s = 2 reads SND2, SND2WT, SND2WTT, SND2WAV and
        // SND2CNT.
        for (int s = 1; s <= 4; ++s)
          m_pHeader->SetWtSound(scales, s, dev.GetBool(formatText("SND%d", s)),
                                CWtValue(dev.GetDbl(formatText("SND%dWT", s)), dev.GetByte(formatText("SND%dWTT", s))),
                                dev.GetStr(formatText("SND%dWAV", s)), dev.GetByte(formatText("SND%dCNT", s)));
        m_pHeader->SetVoice(scales, dev.GetByte("SNDVOICE"));
      }
      m_pHeader->Display(scales)->byDirection = static_cast<std::uint8_t>(r.dir);
    }
    // The device takes the current slot, and the count then moves on to the next.
    d->m_byHdrIndex = scales++;
  }
  for (int i = 0; i < m_pDevices->Count(); ++i) {
    CDevCommPort* d = m_pDevices->At(i);
    if (d->WantsIntervalTimer() && d->GetInterval() > 0)
      setTimer(mainwnd::kIntervalTimer + static_cast<unsigned>(i), static_cast<unsigned>(d->GetInterval()),
               [this, i](win::Window&, unsigned, std::uint64_t) {
                 // The device is looked up by position at each tick; a pointer kept in the timer
                 // could outlive the list.
                 if (CDevCommPort* dev = m_pDevices ? m_pDevices->At(i) : nullptr) dev->Enquire();
               });
  }
  // Written back after the loop, when every device has had its say about the divisions.
  for (int u = 0; u < 5; ++u) units.SetIncrement(u, division[static_cast<std::size_t>(u)]);
  if (m_pStatusBar && scales > 1) m_pStatusBar->SetPaneActive(2, true);
  // The badge transactions of the scales, with their readers.
  m_pBadges = std::make_unique<CBadgeTranList>();
  m_pBadges->Setup(*m_pDevices, this, m_pHeader.get());
  if (m_pHeader) m_pHeader->SetScaleCount(scales);
  // Stations exchange records if a scale is shown or shared, or if the settings ask for the
  // network. The timer starts just when the mailslot could be made.
  if (shows || shares || SysSettings().bNet) {
    if (StationServices().CreateOwnMailslot())
      setTimer(mainwnd::kMailslotTimer, 100, [this](win::Window&, unsigned, std::uint64_t) { ReadMailslot(); });
  }
  const std::uint8_t preferred = StationConfig().byPreferredScale;
  if (m_pHeader && preferred != 0 && scales > 0) {
    // At most one step per scale, so a preferred id that no display has cannot keep the loop
    // going.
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
  const int ws = StationGlobals().byWorkstation;
  // Kept in a member, because OnPostLogin writes this marker while LogOut and OnClose remove it.
  m_strSessionMarker = SessionMarkerPath(StationServices().GetStationName(), ws);
  // The operator of a run that ended without its shut-down is logged in
  // again, but only on this program's own proof of it: the record file
  // alone could be edited to name anyone.
  const std::string kept = StationConfig().strSavedText;
  // The marker is tested first, and only then is the named operator loaded. If a step fails, the
  // start falls through to the automatic login and then to the login window.
  if (MayResumeSession(m_strSessionMarker, ws, kept) &&
      m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(kept))) && LogIn(kept)) {
    m_bKeptLogin = true;
    WriteLog(mainevent::ResumedLogin, kept);
    post(win::WM_COMMAND, maincmd::PostLogin);
  }
  std::string automatic = StationConfig().strAutoLoginOperator;
  if (!m_bKeptLogin && !automatic.empty()) {
    if (automatic == "*") {
      const std::string user = platform::sys::userName();
      // Cut to 30 characters before it is looked up as an operator id. With no user name the
      // asterisk itself is looked up.
      if (!user.empty()) automatic = user.substr(0, 30);
    }
    // An unknown operator is reported. A known one whose profile is not found fails in LogIn
    // without a message, and the login window opens in both cases.
    if (!m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(automatic)))) {
      StationMessage(formatText("Cannot login as [%s]", automatic), kProductName, msgbox::Ok);
    } else if (LogIn(automatic)) {
      m_bAutoLogin = true;
      WriteLog(mainevent::AutoLogin, automatic);
      // Posted, since this still runs inside OnCreate; the first view is opened once the window is
      // complete.
      post(win::WM_COMMAND, maincmd::PostLogin);
    }
  }
  if (!m_bKeptLogin && !m_bAutoLogin) OpenView(maincmd::Login);
}

// Checks no password: the caller must have settled that the operator may log in. It loads the
// operator and the profile and makes that profile the one that rights are asked of.
bool CMainWindow::LogIn(const std::string& operatorId) {
  if (!m_pOper || !m_pProfile) return false;
  // A record that holds this operator already, as after a Load by the caller, is not read again.
  if (m_pOper->GetStr("ID") != operatorId && !m_pOper->Load(formatText("[ID] = '%s'", SqlQuote(operatorId))))
    return false;
  const std::string prof = m_pOper->GetStr("PROF");
  // The profile must load before the global and the login flag are set, so a failure here does not
  // leave the station logged in.
  if (!m_pProfile->Load(formatText("[ID] = '%s'", SqlQuote(prof)))) return false;
  StationGlobals().pProfile = m_pProfile.get();
  m_bLoggedIn = true;
  m_strOperId = m_pOper->GetStr("ID");
  m_strOperName = m_pOper->GetStr("NAME");
  if (m_pHeader) m_pHeader->SetOperator(m_strOperId, prof + ": " + m_strOperName);
  return true;
}

void CMainWindow::OnPostLogin() {
  // A login window has checked the password and filled the operator record.
  if (!m_bLoggedIn && StationGlobals().pProfile && m_pOper && !m_pOper->GetStr("ID").empty()) LogIn(m_pOper->GetStr("ID"));
  if (!m_bLoggedIn) return;
  StationServices().UpdateWkstnRecord(wkstnmode::Login, m_strOperId);
  BuildCalcSet();
  // The WTU right of the profile now in the globals allows the unit changes.
  CConfigDll().SaveWindowState(m_strOperId, false);
  // LogOut and an orderly close remove the marker, so one found at the next start points to a run
  // that ended without either.
  WriteSessionMarker(m_strSessionMarker, StationGlobals().byWorkstation, m_strOperId);
  StationServices().StartProgram(OwnPlacement(*this), programkind::Update, {"/N", "/V", "/Q"});
  // START 1 opens the transaction screen, 2 the multiple transaction, 3 the reports and 4 the disk
  // utilities; other values lead to the system menu.
  int first = maincmd::SysMenu;
  switch (m_pProfile->GetByte("START")) {
    case 1: first = maincmd::Tran; break;
    case 2: first = maincmd::MultiTran; break;
    case 3: first = maincmd::Reports; break;
    case 4: first = maincmd::DiskUtilities; break;
    default: break;
  }
  // Goes through RunCommand like a command of the menu, so a first view for which the profile
  // lacks the right does not open.
  send(win::WM_COMMAND, static_cast<win::WParam>(first));
}

void CMainWindow::BuildCalcSet() {
  // The calculations of the station run over the settings, the operator's
  // profile and the memory record.
  m_pCalcSet = std::make_unique<CTblSet>(&m_db, "CALC");
  if (CTblData* settings = SysSettings().pRecord.get()) m_pCalcSet->AddTable(settings, true);
  if (m_pProfile) m_pCalcSet->AddTable(m_pProfile.get());
  if (m_pMem) m_pCalcSet->AddTable(m_pMem.get());
}

void CMainWindow::LogOut() {
  CloseList(maincmd::ReprintClosed);
  CloseList(maincmd::VoidClosed);
  DestroyViews();
  if (m_pProfile) {
    // The rights are cleared in the record itself as well, for code that still holds a pointer to
    // it.
    m_pProfile->SetByte("LVL", 0);
    m_pProfile->SetStr("ID", "");
    m_pProfile->SetStr("PASSW", "");
    for (const char* right : {"REPRNT", "VOID", "TRAN"}) m_pProfile->SetBool(right, false);
  }
  // Nobody is logged in again: no right holds but closing and logging in.
  StationGlobals().pProfile = nullptr;
  m_bLoggedIn = false;
  m_strOperId.clear();
  m_strOperName.clear();
  // Without the marker the next start does not resume the operator who has just logged out.
  RemoveSessionMarker(m_strSessionMarker);
  if (m_pHeader) m_pHeader->SetOperator("", "Not Logged In");
  OpenView(maincmd::Login);
  UpdateMenuState();
}

// ---- commands and messages

win::LResult CMainWindow::OnCommand(win::Message& m) {
  // The command id is in the low word; what the sender put above it is dropped.
  RunCommand(static_cast<int>(m.wParam & 0xFFFF));
  return 0;
}

bool CMainWindow::IsCommandAvailable(int command) const {
  switch (command) {
    case maincmd::Reprint:
    case maincmd::Void:
    case maincmd::Tran:
    case maincmd::MultiTran:
    case maincmd::Utilities:
    case maincmd::DiskUtilities:
    case maincmd::Reports:
    case maincmd::AutoProc: return FindViewMaker(command) != nullptr;
    case maincmd::Login: return true;
    case maincmd::MaintLast: return false;  // no data table of that number
    case maincmd::About:
    case maincmd::ManualBadge:
    case maincmd::Backup:
    case maincmd::CheckBackup:
    case maincmd::Restore: return FindCommandHandler(command) != nullptr;
    default: break;
  }
  // The maintenance windows share one maker, registered under 310, so that one entry answers for
  // 310 to 325.
  if (command >= maincmd::MaintFirst && command < maincmd::MaintLast) return FindViewMaker(maincmd::MaintFirst) != nullptr;
  return true;
}

bool CMainWindow::IsCommandEnabled(int command) const {
  // A key is enabled if its pane is active and the pane's command is enabled in turn. Key 643 is
  // pane 2 and asks about command 302. The call goes one level deep, as no pane carries a key id.
  if (command >= maincmd::KeyF1 && command <= maincmd::KeyF12)
    return m_pStatusBar && m_pStatusBar->IsPaneActive(command - maincmd::KeyF1) &&
           IsCommandEnabled(m_pStatusBar->GetPaneCommand(command - maincmd::KeyF1));
  return HoldsRight(StationGlobals().pProfile, RightOf(command)) && IsCommandAvailable(command);
}

void CMainWindow::OnUpdateCommand(win::Window::CommandState& state) { state.enabled = IsCommandEnabled(state.id); }

bool CMainWindow::NotThere(int command) {
  WriteLog(mainevent::UnknownCommand, formatText("%d", command));
  StationLangMessage(kMsgNotThere, msgbox::IconExclamation, {command});
  return false;
}

void CMainWindow::RunCommand(int command) {
  if (command >= maincmd::KeyF1 && command <= maincmd::KeyF12) {
    // The pane sends its command back to this window, so it passes the check of rights below like
    // one from the menu.
    if (m_pStatusBar) m_pStatusBar->SendPaneCommand(command - maincmd::KeyF1);
    return;
  }
  // A command whose right fails does nothing and says nothing.
  if (!HoldsRight(StationGlobals().pProfile, RightOf(command))) return;
  switch (command) {
    // Posted rather than run at once, so that the view which ends its selection can finish its
    // handler before it is replaced.
    case maincmd::EndSelect: post(win::WM_COMMAND, maincmd::SysMenu); return;
    case maincmd::NextTran: ForwardToTran(command); return;
    case maincmd::Recall:
    case maincmd::Ok: ForwardToTran(command); return;
    case maincmd::PostLogin: OnPostLogin(); return;
    case maincmd::Exit:
      // A yes merely posts the close; OnClose tests the EXIT right again and may still refuse.
      if (StationLangMessageOver(nullptr, kMsgExit, kHelpExit, msgbox::YesNo | msgbox::IconQuestion,
                                 {std::string(kProductName)}) == msgbox::IdYes)
        post(win::WM_CLOSE);
      return;
    case maincmd::NextScale: NextScale(); return;
    case maincmd::Reprint:
    case maincmd::Void: OpenList(command); return;
    case maincmd::SysMenu:
    case maincmd::Utilities:
    case maincmd::DiskUtilities:
    case maincmd::Reports:
    case maincmd::AutoProc: OpenView(command); return;
    case maincmd::Tran: OpenTranWindows(false); return;
    case maincmd::MultiTran: OpenTranWindows(true); return;
    case maincmd::HelpContents:
    case maincmd::HelpTopic: {
      // The topic of the view in front, else the contents.
      const auto* view = dynamic_cast<const CQetWnd*>(CurrentView());
      // Help id 0 stands for the contents: it is used for the contents command and when the view
      // in front has no help id of its own.
      CallHelp(HelpObject(), view && command == maincmd::HelpTopic ? view->m_nHelpId : 0, kHelpCommandTopic, this);
      return;
    }
    case maincmd::ReprintClosed:
    case maincmd::VoidClosed: CloseList(command); return;
    case maincmd::Units:
      // The unit changes before the windows are told, so that they find the new one when they
      // redraw.
      UnitSettings().SetCurrentUnit(NextWeightUnit(UnitSettings().GetCurrentUnit(), 1));
      SendOn(command);
      return;
    case maincmd::NextPage: SendOn(command); return;
    case maincmd::Login: LogOut(); return;
    case maincmd::MakerPage: OpenUrl(kMakerPage); return;
    case maincmd::ProductPage: OpenUrl(kProductPage); return;
    case maincmd::InitDevices: OnInitDevices(); return;
    case maincmd::Formatter:
    case maincmd::Configuration:
      // The choice is noted and a close posted. A refused close clears the note, and an accepted
      // one starts the program at its end.
      SetExitProgram(command == maincmd::Formatter ? programkind::Formatter : programkind::Setup, "");
      post(win::WM_CLOSE);
      return;
    case maincmd::Zero: Zero(); return;
    case maincmd::ReadMe: OpenReadMe(); return;
    case maincmd::Properties:
      if (RunPropertiesDialog(this) && m_pHeader) m_pHeader->ResetBrush();
      return;
    case maincmd::ResetReaders:
      if (m_pBadges) m_pBadges->ResetReaders();
      return;
    case maincmd::ToggleColour: ToggleColorScheme(*this); return;
    case maincmd::NextLanguage: NextLanguage(); return;
    default: break;
  }
  if (command >= maincmd::MaintFirst && command <= maincmd::MaintLast) {
    // The distance from 310 is the table: command 312 opens table 2. Number 326 does nothing and
    // is not reported as unknown.
    if (command < maincmd::MaintLast) OpenView(maincmd::MaintFirst, command - maincmd::MaintFirst);
    return;
  }
  if (const CommandHandler* handler = FindCommandHandler(command)) {
    (*handler)(*this);
    return;
  }
  if (command == maincmd::CheckBackup) return;  // nothing to remind of without the backups
  NotThere(command);
}

// ---- views

win::Rect CMainWindow::WorkArea(bool belowHeader) const {
  win::Rect r = AboveStatusBar();
  // The header takes the top fifth: a work area 700 high starts at 140.
  if (belowHeader) r.top = static_cast<int>(0.2 * r.height());
  return r;
}

win::Window* CMainWindow::CurrentView() const {
  return m_views.empty() ? nullptr : m_views.front().window.get();
}

namespace {
// A window may be ended from inside one of its own handlers (a menu row sends
// the command that replaces its view): it goes once no handler of it runs.
void DropView(CMadeView& view) {
  // Ownership passes to the window's own delayed deletion.
  if (win::Window* w = view.window.release()) w->deleteLater();
  // The callbacks are emptied with the window, as they may refer to it.
  view = CMadeView{};
}
}  // namespace

void CMainWindow::DestroyViews() {
  for (CMadeView& v : m_views) DropView(v);
  m_views.clear();
  m_viewScales.clear();
  m_nViewCommand = 0;
}

bool CMainWindow::OpenView(int command, int table) {
  // Names what is open. Table 5 gives 315, so another table replaces the window, while the same
  // one again keeps it along with what was entered.
  const int key = table >= 0 ? command + table : command;
  CloseList(maincmd::ReprintClosed);
  CloseList(maincmd::VoidClosed);
  // The lists are closed before this test, so asking for the view beneath a list simply uncovers
  // it.
  if (m_nViewCommand == key && !m_views.empty()) return true;
  const ViewMaker* maker = command == maincmd::SysMenu ? nullptr : FindViewMaker(command);
  if (command != maincmd::SysMenu && !maker) {
    // A login window is not there: the station stays without a view.
    if (command != maincmd::Login) NotThere(key);
    return false;
  }
  // The old view goes before the new one is made. If that fails, the station is left without a
  // view and m_nViewCommand stays 0.
  DestroyViews();
  CMadeView view;
  if (command == maincmd::SysMenu) {
    auto menu = std::make_unique<CSysMenuWindow>(WorkArea(false), this);
    if (menu->Create(this)) view.window = std::move(menu);
  } else {
    CViewRequest request;
    request.command = command;
    request.main = this;
    request.table = table;
    // The lists and windows of records start below the header; the others
    // place themselves there.
    const bool below = command == maincmd::DiskUtilities || command == maincmd::Reports || table >= 0;
    request.rect = WorkArea(below);
    view = (*maker)(request);
  }
  if (!view.window) return false;
  m_views.push_back(std::move(view));
  m_nViewCommand = key;
  UpdateMenuState();
  return true;
}

void CMainWindow::OpenTranWindows(bool multi) {
  const int command = multi ? maincmd::MultiTran : maincmd::Tran;
  CloseList(maincmd::ReprintClosed);
  CloseList(maincmd::VoidClosed);
  if (m_nViewCommand == command && !m_views.empty()) return;
  const ViewMaker* maker = FindViewMaker(command);
  if (!maker) {
    NotThere(command);
    return;
  }
  DestroyViews();
  const std::uint8_t current = m_pHeader ? m_pHeader->SelectedDisplay() : 0;
  const int scales = m_pHeader ? m_pHeader->ScaleCount() : 0;
  std::vector<int> slots;
  // With three scales and display 1 selected the slots are 0, 2, 1. Without this setting, or for
  // the multiple transaction, there is one window for the selected display.
  if (!multi && m_bMultiTrn && scales > 0) {
    // One window a display, the current display's made last (on top).
    for (int n = 0; n < scales; ++n)
      if (n != current) slots.push_back(n);
  }
  slots.push_back(current);
  for (int slot : slots) {
    CViewRequest request;
    request.command = command;
    request.main = this;
    request.rect = WorkArea(false);
    request.slot = slot;
    request.mode = multi ? 1 : 0;
    if (CHdrWtInfo* display = m_pHeader ? m_pHeader->Display(static_cast<std::uint8_t>(slot)) : nullptr) {
      request.display = display;
      request.scaleId = display->byDevice;
      // A reference of 12 or more has no port at this station, as the 255 of another station's
      // scale, and the window is made without a device.
      if (m_pDevices && display->byCommRef < 12) request.device = m_pDevices->At(display->byCommRef);
    }
    CMadeView view = (*maker)(request);
    if (!view.window) continue;
    m_views.push_back(std::move(view));
    // Runs parallel to m_views: a window that was not made is left out of both, so the same index
    // stays the same window.
    m_viewScales.resize(m_views.size());
    m_viewScales.back() = request.scaleId;
  }
  if (m_views.empty()) return;
  m_nViewCommand = command;
  // The last window is the one of the selected display, and it is the one that starts active.
  if (m_views.back().setActive) m_views.back().setActive(true);
  UpdateMenuState();
}

void CMainWindow::OpenList(int command) {
  const bool reprint = command == maincmd::Reprint;
  CMadeView& list = reprint ? m_reprint : m_void;
  if (list.window) return;
  const ViewMaker* maker = FindViewMaker(command);
  if (!maker) {
    NotThere(command);
    return;
  }
  // One list at a time. Closing the other gives the focus back first, so the focus noted next
  // belongs to the view and not to a list about to vanish.
  CloseList(reprint ? maincmd::VoidClosed : maincmd::ReprintClosed);
  win::Window* focus = win::Window::focus();
  // A handle rather than a pointer, because the window may be gone when the list closes; CloseList
  // looks it up again.
  m_hListFocus = focus ? focus->handle() : win::Handle{};
  CViewRequest request;
  request.command = command;
  request.main = this;
  request.table = reprint ? 130 : 230;
  request.rect = WorkArea(true);
  list = (*maker)(request);
  if (list.window) list.window->bringToTop();
  UpdateMenuState();
}

void CMainWindow::CloseList(int command) {
  CMadeView& list = command == maincmd::ReprintClosed ? m_reprint : m_void;
  if (!list.window) return;
  DropView(list);
  UpdateMenuState();
  if (win::Window* back = win::Window::fromHandle(m_hListFocus); back && back->alive()) back->setFocus();
}

void CMainWindow::ForwardToTran(int command) {
  if (m_nViewCommand != maincmd::Tran && m_nViewCommand != maincmd::MultiTran) return;
  // The transaction window that works now takes it.
  for (CMadeView& v : m_views)
    if (v.window && v.window->alive() && (!v.isActive || v.isActive())) {
      v.window->send(win::WM_COMMAND, static_cast<win::WParam>(command));
      return;
    }
}

void CMainWindow::SendOn(int command) {
  // The lists over the view take it first, else the view's windows.
  for (CMadeView* list : {&m_reprint, &m_void})
    if (list->window && list->window->alive()) {
      list->window->send(win::WM_COMMAND, static_cast<win::WParam>(command));
      return;
    }
  const bool maint = m_nViewCommand >= maincmd::MaintFirst && m_nViewCommand < maincmd::MaintLast;
  if (m_nViewCommand != maincmd::Utilities && m_nViewCommand != maincmd::Tran &&
      m_nViewCommand != maincmd::MultiTran && !maint)
    return;
  // Unlike ForwardToTran this reaches each window of the view, since a changed unit concerns them
  // all.
  for (CMadeView& v : m_views)
    if (v.window && v.window->alive()) v.window->send(win::WM_COMMAND, static_cast<win::WParam>(command));
}

void CMainWindow::ManualBadge(const std::string& text) {
  const CHdrWtInfo* shown = m_pHeader ? m_pHeader->Display(m_pHeader->SelectedDisplay()) : nullptr;
  CBadgeTran* tran = shown && m_pBadges ? m_pBadges->Find(shown->byDevice) : nullptr;
  if (!tran) return;
  // The typed badge is cut to 18 characters and handed to the transaction of the selected scale,
  // as if it had been read there.
  tran->BadgeRcvd(shown->byDevice, nullptr, text.substr(0, 18));
}

win::LResult CMainWindow::OnBdgAttend(win::Message& m) {
  const auto scale = static_cast<std::uint8_t>(m.wParam);
  CBadgeTran* tran = m_pBadges ? m_pBadges->Find(scale) : nullptr;
  if (!tran) return 0;
  // The windows must exist before the badge can be handed to one of them below.
  if (m_nViewCommand != maincmd::Tran) OpenTranWindows(false);
  if (m_pHeader) {
    // Steps the header to the badge's scale, with at most one step per display in case none shows
    // it.
    for (int n = 0; n < m_pHeader->ScaleCount(); ++n) {
      const CHdrWtInfo* shown = m_pHeader->Display(m_pHeader->SelectedDisplay());
      if (shown && shown->byDevice == scale) break;
      m_pHeader->SelectNext();
    }
  }
  // With a window a scale, the window of the badge's scale takes it.
  for (std::size_t i = 0; i < m_views.size(); ++i) {
    CMadeView& v = m_views[i];
    // With a window for each scale, those of other scales are passed over; otherwise the first one
    // that takes badges gets it.
    if (!v.attendBadge || (m_bMultiTrn && i < m_viewScales.size() && m_viewScales[i] != scale)) continue;
    v.attendBadge(tran->m_strBdg);
    break;
  }
  return 0;
}

win::LResult CMainWindow::OnSetFocus(win::Message&) {
  // The lists over the view first, then the view's window.
  for (win::Window* w : {m_reprint.window.get(), m_void.window.get(), CurrentView()})
    if (w && w->alive()) {
      w->setFocus();
      break;
    }
  return 0;
}

win::LResult CMainWindow::OnOtherMessage(win::Message& m) {
  if (const MessageHandler* handler = FindMessageHandler(m.id)) return (*handler)(*this, m);
  return 0;
}

win::LResult CMainWindow::OnTimeQuery(win::Message& m) {
  return m.wParam == 1 ? 999 : m.wParam == 2 ? 222 : 0;
}

void CMainWindow::Zero() {
  const CHdrWtInfo* shown = m_pHeader ? m_pHeader->Display(m_pHeader->SelectedDisplay()) : nullptr;
  if (!shown) return;
  // An own device is told directly. For a scale of another station the request goes out as a
  // record, which that station answers in ZeroRequest.
  if (CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(shown->byDevice) : nullptr) {
    d->SendCmd("ZRO");
    return;
  }
  if (shown->byCommRef != 255) return;  // not another station's scale
  CStationRecord& out = StationServices().Record();
  // The record is one shared buffer, so fields of an earlier message would go out again if it were
  // not cleared.
  out = CStationRecord{};
  out.byWorkstation = StationGlobals().byWorkstation;
  out.byFromDevice = 0;
  out.byToDevice = shown->byDevice;
  out.byKind = stationkind::ZeroRequest;
  StationServices().SendStationRecord();
}

void CMainWindow::OpenReadMe() {
  const std::string folder = StationConfig().strProgramFolder;
  std::string path;
  int error = 0;
  for (const char* name : {"README.DOC", "README.TXT"}) {
    path = folder + name;
    // 2: no such file; 31: nothing opens it.
    error = !std::filesystem::exists(path) ? 2 : OpenUrl(path) ? 0 : 31;
    if (error == 0) return;
  }
  StationLangMessage(kMsgReadMe, msgbox::IconExclamation, {error, path});
}

void CMainWindow::NextLanguage() {
  SwitchToNextLanguage();
  // SetPanes puts the panes back to their starting activity, so UpdateMenuState has to follow it.
  SetPanes();
  UpdateMenuState();
  LoadMenuIndirect(0, this);
}

// ---- menu and panes

bool CMainWindow::LoadMenuIndirect(int menuNumber, win::Window* owner) {
  if (!m_db.isOpen() || !owner) return false;
  const CMenuTemplate tpl = ReadMenuTemplate(
      m_db, menuNumber, CurrentLanguage(), [](int id) { return LangString(id); }, StationConfig().strDbFile);
  // A menu that is missing or cannot be built leaves the present one in place.
  if (tpl.status != CMenuTemplate::Status::Built) return false;
  std::unique_ptr<win::Menu> menu = win::Menu::fromTemplate(tpl.bytes);
  if (!menu) return false;
  // The new menu is attached first; the assignment after it frees the old one, which the window
  // must not be showing any more.
  owner->setMenu(menu.get());
  m_pMenu = std::move(menu);
  return true;
}

void CMainWindow::UpdateMenuState() {
  if (!m_pStatusBar) return;
  const CTblData* profile = StationGlobals().pProfile;
  // An open list keeps the panes for the system menu and the transaction screen active even over
  // their own views, because choosing them then closes the list.
  const bool lists = m_reprint.window || m_void.window;
  auto set = [&](int pane, bool on) {
    m_pStatusBar->SetPaneActive(pane, on);
    // A pane that goes inactive must not go on blinking for attention.
    if (!on && m_pStatusBar->GetBlinkPane() == pane) m_pStatusBar->SetBlink(-1);
  };
  set(1, HoldsRight(profile, CommandRight::Lvl) && (m_nViewCommand != maincmd::SysMenu || lists));
  set(3, HoldsRight(profile, CommandRight::Exit));
  set(4, profile && profile->GetBool("TRAN") && (m_nViewCommand != maincmd::Tran || lists));
  set(8, !m_reprint.window && profile && profile->GetBool("REPRNT"));
  set(9, !m_void.window && profile && profile->GetBool("VOID"));
}

void CMainWindow::OnInitDevices() {
  LoadMenuIndirect(0, this);
  if (m_pDevices)
    for (int i = 0; i < m_pDevices->Count(); ++i) m_pDevices->At(i)->SendCmd("INIT");
  // The splash may take the focus, so the window that has it now gets it back at the end if it is
  // still alive and visible.
  win::Window* focus = win::Loop::current().focusWindow();
  platform::module::Library splash = LoadSystemLibrary("HXSplash.dll");
  // Where the library or its function is not there, the pointer is null and the start goes on
  // without a splash.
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
  // One timer for each device id. A second request before it fires sets the same timer again
  // instead of adding one.
  const unsigned timer = mainwnd::kDelaySendTimer + static_cast<unsigned>(id);
  setTimer(timer, mainwnd::kDelaySendMs, [this, id, timer](win::Window&, unsigned, std::uint64_t) {
    // Stopped at its first tick, which makes it a single delay. The device is looked up
    // afterwards, as it may have gone in the meantime.
    killTimer(timer);
    if (CDevCommPort* d = m_pDevices ? m_pDevices->FindDeviceById(id) : nullptr) d->DelaySend();
  });
  return 0;
}

void CMainWindow::LayOut() {
  LayOutBars(m_pHeader.get());
  // The views take the work area below the header; the lists stay on top.
  const win::Rect work = WorkArea(true);
  for (CMadeView& v : m_views)
    if (v.window && v.window->alive()) v.window->move(work);
  for (CMadeView* list : {&m_reprint, &m_void})
    if (list->window && list->window->alive()) {
      list->window->move(work);
      list->window->bringToTop();
    }
}

void CMainWindow::NextScale() {
  if (!m_pHeader || m_pHeader->ScaleCount() == 0) return;
  m_pHeader->SelectNext();
}

// ---- polling

void CMainWindow::ReadScale(int index) {
  // The caller makes sure that m_pDevices exists; it is not tested here.
  CDevCommPort* d = m_pDevices->At(index);
  if (!d) return;
  CDevReading r;
  // Reads through the badge transactions if there are any, so they see the same reading as the
  // display.
  if (m_pBadges) m_pBadges->ReadScale(*m_pDevices, index, &r);
  else m_pDevices->ReadScale(index, &r);
  if (d->m_byProfType == 0) {
    // An index of 255 marks a device without a display slot.
    if (m_pHeader && d->m_byHdrIndex != 255) {
      if (r.kind == 1) m_pHeader->ShowWeight(d->m_byHdrIndex, r.text, r.status, r.unit, r.mode, r.state);
      else if (r.status & devstat::NoData) m_pHeader->ShowNoData(d->m_byHdrIndex);
    }
    // Just real weights of a shared scale go out to the other stations; a reading without data is
    // not sent.
    if (r.kind == 1 && d->GetType() == 2) {
      CStationRecord& out = StationServices().Record();
      out = CStationRecord{};
      out.byWorkstation = StationGlobals().byWorkstation;
      out.byFromDevice = d->GetId();
      out.strText = r.text;
      out.byKind = stationkind::SharedWeight;
      // The order status, unit, mode, state is what RemoteWeight takes apart by index at the
      // receiving station.
      out.weightState = {r.status, r.unit, r.mode, r.state};
      StationServices().SendStationRecord();
    }
  }
  if (CFillCtl* fill = d->GetFillCtl(); fill && fill->StateChanged()) {
    // Cleared before it is shown, so the state is drawn once for each change and not at every
    // poll.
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
    // A station's own records are dropped, or it would treat its shared weights as a remote
    // scale's.
    if (record->byWorkstation == ws) continue;
    m_reader.Handle(*record);
  }
  // Runs on each tick, also when no record came in.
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
  // The decoded bytes go with their length, so control bytes and zeros within them are sent as
  // well.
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
  WriteLog(event, text);
}

// ---- shut-down

win::LResult CMainWindow::OnClose(win::Message&) {
  // The loop is pumped further down, so a second close can arrive while this one is still at work.
  if (m_bClosing) return 0;
  // With nobody logged in there is no profile and the close goes ahead.
  if (CTblData* profile = StationGlobals().pProfile; profile && !profile->GetBool("EXIT")) {
    // A refused close leaves nothing queued for a later one.
    m_byExitProgram = 0;
    m_strExitArgs.clear();
    return 0;
  }
  m_bClosing = true;
  if (m_db.isOpen()) WriteLog(mainevent::Exit);
  // The timers stop before the parts they use are taken away, because the pumping below would
  // still deliver their ticks.
  killTimer(mainwnd::kPollTimer);
  for (unsigned i = 0; i < 12; ++i) killTimer(mainwnd::kIntervalTimer + i);
  killTimer(mainwnd::kMailslotTimer);
  CloseList(maincmd::ReprintClosed);
  CloseList(maincmd::VoidClosed);
  DestroyViews();
  ReleaseCamera();
  StationServices().CloseOwnMailslot();
  StopStationLan();
  m_pHeader.reset();
  // The badge transactions go before the devices that refer to them.
  if (m_pDevices) {
    // The devices forget the transactions before these are deleted, so that output sent during the
    // last rounds cannot reach a deleted one.
    m_pDevices->badgeTranFor = {};
    for (int i = 0; i < m_pDevices->Count(); ++i) m_pDevices->At(i)->SetBadgeTran(nullptr);
  }
  m_pBadges.reset();

  bool compact = false;
  if (m_db.isOpen()) {
    const int others = StationServices().UpdateWkstnRecord(wkstnmode::Exit);
    // Without settings the value is -1, which rules compaction out.
    const int days = SysSettings().pRecord ? SysSettings().pRecord->GetLong("COMPDAYS") : -1;
    // Compaction needs a plain exit with no other program to start, the result Done from signing
    // off the workstation, and a COMPDAYS of at least 1.
    compact = others == wkstnresult::Done && days >= 1 && m_byExitProgram == 0;
    if (compact) {
      CTblData accum(&m_db, "ACCUM");
      accum.Init(50);
      if (accum.Load("KEY = '1'")) {
        const CDateTime last = accum.GetTime("LASTCOMP");
        // With COMPDAYS 7, a last compaction 5 days ago holds it back and one 8 days ago lets it
        // run. It also runs if the record or a usable date is missing.
        if (last.IsValid() && last.GetValue() != 0.0 &&
            CDateTime::GetCurrentTime().GetValue() - last.GetValue() <= days)
          compact = false;
      }
    }
    // Texts that read from this database are detached before it closes; those from another source
    // are left alone.
    if (CLangStrings* texts = TheLangStrings(); texts && texts->GetDatabase() == &m_db) texts->Load(nullptr);
    // Each global is cleared before or together with its object, and the records made on m_db go
    // before the database is closed.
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
      // A round waits, sends the held-back output and waits again, about 200 ms, and the rounds
      // stop early once nothing is held back.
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
  // An orderly end: the next start must not take this session for an interrupted one.
  RemoveSessionMarker(m_strSessionMarker);
  if (m_byExitProgram != 0) {
    std::vector<std::string> args;
    // Splits at spaces and skips empty pieces. "/A  B" gives "/A" from 0 to 2, nothing at 3, and
    // "B" from 4 to the end, where find returns npos and min turns it into the length.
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

// Called from OnClose and again from the destructor, so a second run must find everything empty
// and do no harm.
void CMainWindow::FreeGlobalObjects() {
  m_pCalcSet.reset();
  FreeHelpFile();
  // The station's profile and MEM record are let go of whoever set them.
  StationGlobals().pProfile = nullptr;
  StationGlobals().pMem = nullptr;
  FreeFrameObjects();
}
