#include "weighing/badge/BadgeTran.h"

#include <cctype>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "platform/sys/Format.h"
#include "platform/win/Message.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/tran/TranUtl.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {
constexpr int kMsgCreateError = 180;    // "Error creating [%s] window"
constexpr int kMsgReaderNoScale = 624;  // "Device [%d] badge reader has no related weight indicator device."
constexpr int kWindowId = 51;
constexpr int kVehicles = 0, kMaterials = 1, kUser5 = 10;

std::string IdFilter(const std::string& id) { return "[ID] = '" + SqlQuote(id) + "'"; }
}  // namespace

// ---------------------------------------------------------------- the object

CBadgeTran::CBadgeTran(win::Window* owner, std::uint8_t scale, std::unique_ptr<CTranUtl> engine)
    : m_pOwner(owner), m_byScale(scale), m_pEngine(std::move(engine)) {
  if (!m_pEngine)
    m_pEngine = std::make_unique<CTranUtl>(StationGlobals().pDatabase, SysSettings().pRecord.get(),
                                           StationGlobals().pSysLog, this, 0, true, false);
  // Tickets and the automatic ASCII output are set up by the engine's
  // ticket calls (LoadTicket, SetTktCond) once the output room has them.
  m_bWindow = create("BDG", "BDG", win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN | win::WS_DLGFRAME,
                     win::Rect{}, owner, kWindowId);
  if (!m_bWindow) StationLangMessage(kMsgCreateError, msgbox::IconExclamation, {std::string("CBadgeTran")});
}

CBadgeTran::~CBadgeTran() { destroy(); }

void CBadgeTran::SetScaleDev(CDevCommPort* scaleDev) { m_pScale = scaleDev; }

void CBadgeTran::SetHdrDisplay(CHdrWtInfo* display, CHdrWindow* header, std::uint8_t index) {
  m_pHdr = display;
  m_pHeader = header;
  m_byHdrIndex = index;
}

// ---------------------------------------------------------------- commands

void CBadgeTran::ReaderCmd(const char* name) {
  if (m_pReader && m_pReader->IsCmd(name)) m_pReader->SendCmd(name);
}

void CBadgeTran::TrfCmd(const char* name) {
  if (m_pReader && m_pReader->IsTrafficLight()) ReaderCmd(name);
}

void CBadgeTran::ScoreboardCmd(const char* name) {
  if (m_pScale) m_pScale->SendChildSB(name, m_pEngine->m_pSet.get());
}

void CBadgeTran::Log(int event, const std::string& data) {
  if (ISysLogWriter* log = StationGlobals().pSysLog) log->Write(event, event == badgeevent::AverageTare, data);
}

void CBadgeTran::Fail(int event, const std::string& data) {
  Log(event, data);
  ReaderCmd("ERR");
  if (m_pScale) m_pScale->SetState(wtstate::BadgeError);
  ScoreboardCmd("SBERR");
}

void CBadgeTran::ShowBadgeLine(const std::string& text) {
  if (!m_pHdr) return;
  m_pHdr->strBadge = text;
  if (m_pHeader) m_pHeader->FormatWeightText(m_byHdrIndex);
}

void CBadgeTran::ResetReader() { ReaderCmd("BDGRST"); }

// ---------------------------------------------------------------- badges

std::string CBadgeTran::UnframeBadge(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  std::string t = start == std::string::npos ? std::string() : text.substr(start);
  if (t.size() > 10 && t.compare(0, 5, "P177,") == 0 && t.compare(t.size() - 5, 5, ",88]Q") == 0)
    t = t.substr(5, t.size() - 10);
  return t;
}

std::string CBadgeTran::ConvertBadge(const std::string& text, const CDevCommPort* reader) {
  if (!reader || reader->m_byConvert != 1) return text;
  // The leading hexadecimal digits as a signed 32-bit number; larger values
  // read as the largest.
  long long v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    v = v * 16 + d;
    if (v > 2147483647LL) v = 2147483648LL;  // stays above the limit
  }
  std::int32_t n = v > 2147483647LL ? 2147483647 : static_cast<std::int32_t>(v);
  std::int32_t shift = reader->m_nShift < 0 ? 0 : reader->m_nShift > 31 ? 31 : reader->m_nShift;
  std::int32_t r = (n & reader->m_nMask) >> shift;
  return formatText("%05d", r);
}

void CBadgeTran::BadgeRcvd(int byWtInd, CDevCommPort* reader, const std::string& text) {
  std::string t = UnframeBadge(text);
  m_byWtScale = static_cast<std::uint8_t>(byWtInd);
  m_pReader = reader;
  m_strBdg = ConvertBadge(t, reader);

  if (m_bAttended) {
    ShowBadgeLine(m_strBdg);
    if (m_pScale) m_pScale->SetState(wtstate::InProcess);
    if (m_pOwner) m_pOwner->post(WM_BDGATTEND, m_byScale, 0);
    return;
  }
  // Without a scale or a window to wait on, nothing can be weighed: the
  // badge is refused rather than left in process.
  if (!m_pScale || !m_bWindow) {
    Log(badgeevent::NotStored, formatText("%s %d", m_strBdg.c_str(), static_cast<int>(m_byScale)));
    ReaderCmd("ERR");
    return;
  }
  const std::uint8_t state = m_pScale->GetState();
  if (state != wtstate::Arrived && state != wtstate::Still && state != wtstate::BadgeError) {
    Log(badgeevent::WrongState, formatText("%s %d", m_strBdg.c_str(), static_cast<int>(state)));
    ReaderCmd("ERR");
    return;
  }
  std::size_t comma = t.find(',');
  if (comma != std::string::npos) {
    m_strMtlId = t.substr(comma + 1);
    m_strBdg = ConvertBadge(t.substr(0, comma), reader);
  } else {
    m_strMtlId.clear();
  }
  m_strKey.clear();
  m_bVehKnown = true;
  CTranUtl& e = *m_pEngine;
  e.ResetTran();
  const CSysSettings& s = SysSettings();
  if (s.dataInUse[kUser5] && e.m_pTbl[kUser5]) {
    if (!e.m_pTbl[kUser5]->Load(IdFilter(m_strBdg))) {
      Fail(badgeevent::BadgeNotFound, m_strBdg);
      return;
    }
    m_strVehId = e.m_pTbl[kUser5]->GetStr("VEHID");
  } else {
    m_strVehId = m_strBdg;
  }
  if (!e.m_pTbl[kVehicles] || !e.m_pTbl[kVehicles]->Load(IdFilter(m_strVehId))) {
    Fail(badgeevent::VehicleNotFound, m_strBdg + " " + m_strVehId);
    return;
  }
  if (!m_strMtlId.empty() && s.dataInUse[kMaterials] && e.m_pTbl[kMaterials]) {
    if (!e.m_pTbl[kMaterials]->Load(IdFilter(m_strMtlId))) {
      ReaderCmd("BDGREDO");
      return;
    }
  }
  e.m_pTran->SetStrNew("VEHID", m_strVehId);
  e.m_pSet->RunCalc(FindOpenTran(m_strVehId) ? "INPROC" : "VEHIN", false);
  e.m_pTran->SetStrNew("VEHID", m_strVehId);
  TrfCmd("TRFPROC");
  setTimer(badgetimer::Process, badgetimer::kProcessMs, [this](win::Window&, unsigned, std::uint64_t) {
    ProcessBadge();
  });
  ShowBadgeLine(m_strBdg);
  m_pScale->SetState(wtstate::InProcess);
  ScoreboardCmd("SBPROC");
}

bool CBadgeTran::FindOpenTran(const std::string& vehicleId) {
  CTranUtl& e = *m_pEngine;
  const CSysSettings& s = SysSettings();
  // With numbered first passes the terminal's transaction number keys the
  // open transaction; without one (the plain badge road) the vehicle does.
  if (s.byTrFirst == 2 && m_strKey.empty()) {
    bool found = e.m_pInp->Load("[VEHID] = '" + SqlQuote(vehicleId) + "' And [MULTIPLE] = 0");
    if (found) e.m_pTran->SetDblNew("TRANNUM", e.m_pInp->GetDbl("TRANNUM"));
    return found;
  }
  return e.RecallFirstPass(s.byTrFirst == 2 ? m_strKey : vehicleId) != 0;
}

// ---------------------------------------------------------------- weighing

bool CBadgeTran::CheckLoad(const CWtValue& weight, bool secondPass) {
  CTranUtl& e = *m_pEngine;
  CWtValue ldwt = e.m_pTbl[kVehicles] ? e.m_pTbl[kVehicles]->GetWt("LDWT") : CWtValue();
  if (ldwt.GetAs(WTU_POUND) == 0) return true;
  const bool inbound = e.m_pTran->GetBoolCur("DIRINB");
  const double w = weight.GetValue(), limit = ldwt.GetAs(weight.GetUnit());
  int event = 0;
  if (!secondPass) {
    if (!inbound && w > limit) event = badgeevent::OutboundHeavy;
    if (inbound && w < limit) event = badgeevent::InboundLight;
  } else {
    if (!inbound && w < limit) event = badgeevent::OutboundLight;
    if (inbound && w > limit) event = badgeevent::InboundHeavy;
  }
  if (!event) return true;
  Fail(event, formatText("%s %g %g", m_strVehId.c_str(), w, ldwt.GetValue()));
  return false;
}

void CBadgeTran::ProcessBadge() {
  // A weighing runs only while its vehicle is in process on the scale.
  if (!m_pScale || m_pScale->GetState() != wtstate::InProcess) {
    killTimer(badgetimer::Process);
    return;
  }
  const CWtValue weight = m_pScale->GetWeight();
  const std::uint8_t mode = m_pScale->GetMode();
  if (mode != 0 && mode != 3) {
    killTimer(badgetimer::Process);
    Log(badgeevent::NotGross, {});
    // The driver may present his badge again once the indicator is in gross.
    ReaderCmd("ERR");
    m_pScale->SetState(wtstate::BadgeError);
    return;
  }
  if (m_pScale->GetStatus() != 0) return;
  // Another completion of the station holds the numbering: try again later.
  if (CTranUtl::CompletionInProgress()) return;
  killTimer(badgetimer::Process);
  m_bSecondPass = false;
  CTranUtl& e = *m_pEngine;
  const bool twoPass = m_bVehKnown ? (e.m_pTbl[kVehicles] && e.m_pTbl[kVehicles]->GetBoolCur("TWOPASS")) : true;
  if (!twoPass) {
    CompleteTran(weight);
    return;
  }
  const std::string key = SysSettings().byTrFirst == 2 && !m_strKey.empty() ? m_strKey : m_strVehId;
  if (!key.empty() && FindOpenTran(m_strVehId)) {
    e.m_pSet->RunCalc("INPROC", false);
    m_bSecondPass = true;
    CompleteTran(weight);
    return;
  }
  if (!CheckLoad(weight, false)) return;
  e.m_pDev = m_pScale;
  CDevCommPort* printer = m_pScale->PrintsInbound() ? m_pScale
                          : m_pReader && m_pReader->PrintsInbound() ? m_pReader
                                                                    : nullptr;
  CTranResult r = e.StoreOpenTran(m_strVehId, weight, m_byWtScale, printer);
  if (!r.Stored()) {
    NotStored(static_cast<int>(r.status), static_cast<int>(r.reason));
    return;
  }
  AfterStored();
}

void CBadgeTran::CompleteTran(const CWtValue& weight) {
  CTranUtl& e = *m_pEngine;
  CWtValue gross, tare, net;
  if (m_bSecondPass) {
    if (!CheckLoad(weight, true)) return;
    e.SetWeights(weight, gross, tare, net);
  } else {
    e.SetStoredTare(weight, gross, tare, net);
  }
  if (net.GetAs(WTU_POUND) < 0) {
    Fail(badgeevent::NegativeNet, formatText("%s %g %g", m_strVehId.c_str(), gross.GetValue(), tare.GetValue()));
    return;
  }
  e.StampStation(m_byWtScale, {});
  if (m_pScale->GetTermType() == 255) {
    if (SysSettings().dataInUse[kUser5] && e.m_pTbl[kUser5]) e.CopyKeysFromUser5();
    if (!m_strMtlId.empty()) e.m_pTran->SetStrNew("MTLID", m_strMtlId);
  }
  CDevCommPort* printer = m_pScale->PrintsTickets() ? m_pScale
                          : m_pReader && m_pReader->PrintsTickets() ? m_pReader
                                                                    : nullptr;
  e.m_pDev = m_pScale;
  std::string vehicle = m_strVehId;
  // Nobody is at an unattended scale to answer a print question.
  CTranResult r = e.CompleteTran(vehicle, gross, tare, net, m_bSecondPass, false, false, printer);
  if (!r.Stored()) {
    NotStored(static_cast<int>(r.status), static_cast<int>(r.reason));
    return;
  }
  AfterStored();
}

void CBadgeTran::NotStored(int status, int reason) {
  if (status == static_cast<int>(TranStatus::Refused) && reason == static_cast<int>(TranRefusal::Busy)) {
    // Another completion began meanwhile: the weighing waits for it.
    setTimer(badgetimer::Process, badgetimer::kProcessMs, [this](win::Window&, unsigned, std::uint64_t) {
      ProcessBadge();
    });
    return;
  }
  Fail(badgeevent::NotStored, formatText("%s %d %d", m_strVehId.c_str(), status, reason));
}

void CBadgeTran::AfterStored() {
  // The engine has sent TRFDONE to the scale device already.
  if (m_pReader != m_pScale) TrfCmd("TRFDONE");
  const unsigned ms = m_pReader ? static_cast<unsigned>(m_pReader->m_nBtmExit) : badgetimer::kDefaultExitMs;
  m_nExitTimer = badgetimer::Exit;
  setTimer(badgetimer::Exit, ms, [this](win::Window&, unsigned, std::uint64_t) { OnExitTimer(); });
}

void CBadgeTran::OnExitTimer() {
  killTimer(badgetimer::Exit);
  m_nExitTimer = 0;
  if (m_pScale && m_pScale->GetState() != wtstate::Idle) ScoreboardCmd("SBEXIT");
}

// ---------------------------------------------------------------- the scale's states

void CBadgeTran::Swipe() {
  TrfCmd("TRFSWP");
  ScoreboardCmd("SBSWIPE");
}

void CBadgeTran::Idle() {
  killTimer(badgetimer::Process);
  TrfCmd("TRFIDL");
  if (m_pScale) ScoreboardCmd("SBIDLE");
}

void CBadgeTran::LogRunaway() { Log(badgeevent::Runaway, m_strEntryLog); }

// The terminal's prompt sequences are not built yet: their entries are
// dropped.
void CBadgeTran::InputRcvd(const std::string&, bool) {}
void CBadgeTran::RestartSequence() {}

// ---------------------------------------------------------------- the list

CBadgeTran* CBadgeTranList::Find(std::uint8_t scale) const {
  for (const auto& t : m_items)
    if (t->GetScaleNumber() == scale) return t.get();
  return nullptr;
}

CBadgeTran* CBadgeTranList::Create(win::Window* owner, std::uint8_t scale, CDevCommPort* reader) {
  if (CBadgeTran* t = Find(scale)) return t;
  m_items.push_back(std::make_unique<CBadgeTran>(owner, scale, makeEngine ? makeEngine() : nullptr));
  CBadgeTran* t = m_items.back().get();
  if (reader) {
    t->SetReader(reader);
    reader->SetBadgeTran(t);
  }
  return t;
}

void CBadgeTranList::Setup(CDevList& devices, win::Window* owner, CHdrWindow* header) {
  for (int i = 0; i < devices.Count(); ++i) {
    CDevCommPort* d = devices.At(i);
    if (d->m_byProfType == 1) {
      if (d->m_byRelDev == 0)
        StationLangMessage(kMsgReaderNoScale, msgbox::IconExclamation, {static_cast<int>(d->GetId())});
      Create(owner, d->m_byRelDev, nullptr);
    } else if (d->IsBadgeIndicator()) {
      Create(owner, d->m_byRelDev ? d->m_byRelDev : d->GetId(), d);
    }
  }
  for (const auto& t : m_items) {
    CDevCommPort* scale = devices.FindDeviceById(t->GetScaleNumber());
    if (!scale) continue;
    t->SetScaleDev(scale);
    t->m_bAttended = scale->m_byAttend != 0;
    scale->SetBadgeTran(t.get());
    if (header && scale->m_byHdrIndex != 255)
      t->SetHdrDisplay(header->Display(scale->m_byHdrIndex), header, scale->m_byHdrIndex);
    t->Idle();
  }
  devices.badgeTranFor = [this](std::uint8_t scale) -> IBadgeTran* { return Find(scale); };
}

void CBadgeTranList::ResetReaders() {
  for (const auto& t : m_items) t->ResetReader();
}
