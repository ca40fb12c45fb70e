/*
 * Runs weighings at scales where a badge or typed entries, rather than an operator, name the
 * vehicle. On the badge road BadgeRcvd finds the vehicle, puts the scale in process and starts a
 * timer; ProcessBadge then waits on that timer for a usable weight and either stores a first pass
 * or completes the transaction. On the prompt road NextPrompt sends a step, ActOnStep carries it
 * out or waits, and InputRcvd takes the entry and moves on, until a step of kind 20 starts the
 * same timer. Both roads work on the engine's one current transaction and its loaded table rows,
 * so each starts with ResetTran. The list at the end holds one object for a scale number and ties
 * the objects to the devices.
 */
#include "weighing/badge/BadgeTran.h"

#include <cctype>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/SqlQuote.h"
#include "common/records/FldItem.h"
#include "common/records/TblData.h"
#include "common/records/IdRecordset.h"
#include "common/values/DateTime.h"
#include "common/station/SysSettings.h"
#include "platform/dao/Database.h"
#include "platform/sys/Format.h"
#include "platform/win/Message.h"
#include "weighing/devices/DevList.h"
#include "weighing/badge/SeqPrompt.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/MediaDlls.h"
#include "weighing/tran/TranUtl.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {
constexpr int kMsgCreateError = 180;    // "Error creating [%s] window"
constexpr int kMsgReaderNoScale = 624;  // "Device [%d] badge reader has no related weight indicator device."
constexpr int kWindowId = 51;
// Positions in the engine's m_pTbl. The settings' dataInUse and dataCaptions use the same
// numbering, so one index gives a table, its switch and its caption.
constexpr int kVehicles = 0, kMaterials = 1, kUser5 = 10;

// The ID comes from a badge or a keyboard, so it passes through SqlQuote before it stands between
// the quotes of the filter.
std::string IdFilter(const std::string& id) { return "[ID] = '" + SqlQuote(id) + "'"; }
}  // namespace

// ---------------------------------------------------------------- the object

CBadgeTran::CBadgeTran(win::Window* owner, std::uint8_t scale, std::unique_ptr<CTranUtl> engine)
    : m_pOwner(owner), m_byScale(scale), m_pEngine(std::move(engine)) {
  if (!m_pEngine) {
    // The engine with its output: its construction loads the tickets, their
    // conditions and the automatic ASCII record; Setup binds its devices.
    m_pEngine = std::make_unique<COutputTranUtl>(StationGlobals().pDatabase, SysSettings().pRecord.get(),
                                                 StationGlobals().pSysLog, this, 0, true, false);
  }
  // The window carries this object's timers. If it can't be created the object still exists, and
  // BadgeRcvd looks at m_bWindow before it starts a weighing.
  m_bWindow = create("BDG", "BDG", win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN | win::WS_DLGFRAME,
                     win::Rect{}, owner, kWindowId);
  if (!m_bWindow) StationLangMessage(kMsgCreateError, msgbox::IconExclamation, {std::string("CBadgeTran")});
}

// The timer callbacks capture this, so the window is destroyed here, while the members they use
// still exist.
CBadgeTran::~CBadgeTran() { destroy(); }

void CBadgeTran::SetScaleDev(CDevCommPort* scaleDev) {
  m_pScale = scaleDev;
  // The prompt sequence exists only for a scale of terminal type 0. For other types m_pSeq stays
  // null, which is why its users test it first.
  if (m_pScale && m_pScale->GetTermType() == 0) m_pSeq = std::make_unique<CSeqPrompt>(this, m_pEngine.get(), 1);
}

void CBadgeTran::SetHdrDisplay(CHdrWtInfo* display, CHdrWindow* header, std::uint8_t index) {
  m_pHdr = display;
  m_pHeader = header;
  m_byHdrIndex = index;
}

// ---------------------------------------------------------------- commands

void CBadgeTran::ReaderCmd(const char* name) {
  // A command the reader doesn't know is dropped silently, so callers can send without asking what
  // the reader supports.
  if (m_pReader && m_pReader->IsCmd(name)) m_pReader->SendCmd(name);
}

void CBadgeTran::TrfCmd(const char* name) {
  if (m_pReader && m_pReader->IsTrafficLight()) ReaderCmd(name);
}

void CBadgeTran::ScoreboardCmd(const char* name) {
  if (m_pScale) m_pScale->SendChildSB(name, m_pEngine->m_pSet.get());
}

void CBadgeTran::Log(int event, const std::string& data) {
  // The tare events are legal-for-trade ones.
  const bool ntep = event == badgeevent::AverageTare || (event >= badgeevent::TareOutside && event <= badgeevent::GraceRaised);
  if (ISysLogWriter* log = StationGlobals().pSysLog) log->Write(event, ntep, data);
}

void CBadgeTran::Fail(int event, const std::string& data) {
  Log(event, data);
  ReaderCmd("ERR");
  // BadgeError is one of the states BadgeRcvd accepts, so the driver can present a badge again
  // after a failure. It also ends a running weighing, because ProcessBadge goes on only in
  // InProcess.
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
  // The frame is five characters at each end: "P177,12345,88]Q" has 15 characters, and 5 from
  // position 5 leave "12345". A size above 10 makes sure at least one character remains between
  // them. Only leading spaces were dropped, so a space after the frame leaves it unrecognized.
  if (t.size() > 10 && t.compare(0, 5, "P177,") == 0 && t.compare(t.size() - 5, 5, ",88]Q") == 0)
    t = t.substr(5, t.size() - 10);
  return t;
}

// Turns a badge into a number only for readers with m_byConvert of 1; other text passes unchanged.
// Example: "FF12" is 65298; with a mask of 65280 and a shift of 8 the result is 255, returned as
// "00255". Text without a leading hexadecimal digit counts as 0 before mask and shift. Five digits
// are the least width, not a limit.
std::string CBadgeTran::ConvertBadge(const std::string& text, const CDevCommPort* reader) {
  if (!reader || reader->m_byConvert != 1) return text;
  // The leading hexadecimal digits as a signed 32-bit number; larger values
  // read as the largest.
  long long v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    v = v * 16 + d;
    // Pinning v just above the limit keeps a badge of any length from overflowing: the next round
    // reaches at most 2147483648 * 16 + 15, which long long holds, and is pinned again.
    if (v > 2147483647LL) v = 2147483648LL;  // stays above the limit
  }
  std::int32_t n = v > 2147483647LL ? 2147483647 : static_cast<std::int32_t>(v);
  // Shifting a 32-bit value by a negative count or by 32 or more is undefined in C++, so the
  // configured shift is held between 0 and 31.
  std::int32_t shift = reader->m_nShift < 0 ? 0 : reader->m_nShift > 31 ? 31 : reader->m_nShift;
  std::int32_t r = (n & reader->m_nMask) >> shift;
  return formatText("%05d", r);
}

void CBadgeTran::BadgeRcvd(int byWtInd, CDevCommPort* reader, const std::string& text) {
  std::string t = UnframeBadge(text);
  m_byWtScale = static_cast<std::uint8_t>(byWtInd);
  // Set before the checks, so that each answer below, ERR included, goes to the reader this badge
  // came from.
  m_pReader = reader;
  m_strBdg = ConvertBadge(t, reader);

  // At an attended scale the badge is only shown and announced to the owner window by a posted
  // message. The vehicle lookup and the timer below are for unattended scales.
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
  // A badge counts only while a vehicle waits to be identified or after a refused badge. The
  // refusal doesn't go through Fail, since Fail would set BadgeError and so stop a weighing
  // already in process.
  if (state != wtstate::Arrived && state != wtstate::Still && state != wtstate::BadgeError) {
    Log(badgeevent::WrongState, formatText("%s %d", m_strBdg.c_str(), static_cast<int>(state)));
    ReaderCmd("ERR");
    return;
  }
  // A badge may carry a material after a comma: "4711,SAND" gives badge "4711" and material
  // "SAND". The conversion is done again on the first part alone, because the one above took the
  // whole text.
  std::size_t comma = t.find(',');
  if (comma != std::string::npos) {
    m_strMtlId = t.substr(comma + 1);
    m_strBdg = ConvertBadge(t.substr(0, comma), reader);
  } else {
    m_strMtlId.clear();
  }
  // An empty key makes FindOpenTran search by vehicle, and m_bVehKnown lets ProcessBadge read
  // TWOPASS from the vehicle's row. Both may still hold values from an earlier prompt sequence.
  m_strKey.clear();
  m_bVehKnown = true;
  CTranUtl& e = *m_pEngine;
  e.ResetTran();
  const CSysSettings& s = SysSettings();
  // With this table in use the badge is an ID in it and the row's VEHID names the vehicle;
  // otherwise the badge is the vehicle ID itself.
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
      // The scale's state is left as it is, so it still passes the state check above when the
      // badge is presented again.
      ReaderCmd("BDGREDO");
      return;
    }
  }
  e.m_pTran->SetStrNew("VEHID", m_strVehId);
  // INPROC runs for a vehicle with an open transaction, VEHIN for one without. VEHID is set
  // before, so the calculation can use it, and again after, so that the transaction holds this
  // vehicle whatever the calculation wrote.
  e.m_pSet->RunCalc(FindOpenTran(m_strVehId) ? "INPROC" : "VEHIN", false);
  e.m_pTran->SetStrNew("VEHID", m_strVehId);
  TrfCmd("TRFPROC");
  StartProcessTimer();
  ShowBadgeLine(m_strBdg);
  // This must be set before the timer first fires, because ProcessBadge kills the timer in any
  // state but InProcess. The timer's callback comes through the message loop, not from inside this
  // method.
  m_pScale->SetState(wtstate::InProcess);
  ScoreboardCmd("SBPROC");
}

// Tells whether the vehicle has a first pass waiting. It also acts on the engine: in the branch by
// vehicle a found record's TRANNUM is copied into the current transaction.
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
  // A vehicle without a loaded weight (LDWT of 0) isn't checked. With a limit of 20000, an inbound
  // vehicle fails below it on the first pass and above it on the second: 18000 is InboundLight,
  // then 21000 InboundHeavy. Outbound is the reverse: 21000 first is OutboundHeavy, 19000 second
  // OutboundLight. A weight equal to the limit passes. On false, Fail has already logged and
  // answered, so the caller just returns.
  CTranUtl& e = *m_pEngine;
  CWtValue ldwt = e.m_pTbl[kVehicles] ? e.m_pTbl[kVehicles]->GetWt("LDWT") : CWtValue();
  if (ldwt.GetAs(WTU_POUND) == 0) return true;
  const bool inbound = e.m_pTran->GetBoolCur("DIRINB");
  // The limit is converted to the unit of the scale's weight, so that both sides of the
  // comparisons are in the same unit.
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

// Called on each tick of the process timer. A return that leaves the timer running means that the
// next tick tries again; each path that decides something kills the timer first.
void CBadgeTran::ProcessBadge() {
  // A weighing runs only while its vehicle is in process on the scale.
  if (!m_pScale || m_pScale->GetState() != wtstate::InProcess) {
    killTimer(badgetimer::Process);
    return;
  }
  const CWtValue weight = m_pScale->GetWeight();
  const std::uint8_t mode = m_pScale->GetMode();
  // Modes 0 and 3 are the ones taken as gross here; any other ends this attempt.
  if (mode != 0 && mode != 3) {
    killTimer(badgetimer::Process);
    Log(badgeevent::NotGross, {});
    // The driver may present his badge again once the indicator is in gross.
    ReaderCmd("ERR");
    m_pScale->SetState(wtstate::BadgeError);
    return;
  }
  // A status other than 0 means the weight can't be taken yet. The timer keeps running and the
  // next tick reads a new weight.
  if (m_pScale->GetStatus() != 0) return;
  // Another completion of the station holds the numbering: try again later.
  if (CTranUtl::CompletionInProgress()) return;
  // From here this call settles the weighing, so no further tick may start another. NotStored
  // starts the timer again if the engine turns out to be busy.
  killTimer(badgetimer::Process);
  m_bSecondPass = false;
  CTranUtl& e = *m_pEngine;
  // An unknown vehicle has no row to give TWOPASS or a stored tare, so it is treated as one that
  // must be weighed twice.
  const bool twoPass = m_bVehKnown ? (e.m_pTbl[kVehicles] && e.m_pTbl[kVehicles]->GetBoolCur("TWOPASS")) : true;
  if (!twoPass) {
    CompleteTran(weight);
    return;
  }
  // The key is built only to see that there is something to search by. FindOpenTran makes the same
  // choice between the terminal's key and the vehicle itself.
  const std::string key = SysSettings().byTrFirst == 2 && !m_strKey.empty() ? m_strKey : m_strVehId;
  if (!key.empty() && FindOpenTran(m_strVehId)) {
    e.m_pSet->RunCalc("INPROC", false);
    m_bSecondPass = true;
    CompleteTran(weight);
    return;
  }
  // Requested by a prompt step through StepKind48, and reached only when no first pass is open.
  // The average goes into VHTARE of the loaded row before CompleteTran, which takes its
  // stored-tare branch because m_bSecondPass is false.
  if (m_bUseAvgTare && e.m_pTbl[kVehicles]) {
    const CWtValue avg = e.m_pTbl[kVehicles]->GetWtCur("AVGTARE");
    e.m_pTbl[kVehicles]->SetWtNew("VHTARE", avg);
    Log(badgeevent::AverageTare, formatText("%s %g", m_strVehId.c_str(), avg.GetAs(WTU_POUND)));
    m_bUseAvgTare = false;
    CompleteTran(weight);
    return;
  }
  // What remains is a first pass. It is stored as an open transaction, which FindOpenTran finds
  // when the vehicle comes back.
  if (!CheckLoad(weight, false)) return;
  e.m_pDev = m_pScale;
  // The scale's own printer goes before the reader's; with neither, a null printer is passed.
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
  // On a second pass the two weighings give gross and tare, and the load is checked again.
  // Otherwise this single weight is set against the stored tare, with no load check.
  if (m_bSecondPass) {
    if (!CheckLoad(weight, true)) return;
    e.SetWeights(weight, gross, tare, net);
  } else {
    e.SetStoredTare(weight, gross, tare, net);
  }
  // Checked before anything is stored, so a vehicle lighter than its tare leaves no completed
  // transaction. A net of exactly 0 passes.
  if (net.GetAs(WTU_POUND) < 0) {
    Fail(badgeevent::NegativeNet, formatText("%s %g %g", m_strVehId.c_str(), gross.GetValue(), tare.GetValue()));
    return;
  }
  e.StampStation(m_byWtScale, {});
  // On this terminal type the user 5 keys and the badge's material are put into the transaction
  // here. Where prompts are used, InputRcvd has written the entries as they came.
  if (m_pScale->GetTermType() == 255) {
    if (SysSettings().dataInUse[kUser5] && e.m_pTbl[kUser5]) e.CopyKeysFromUser5();
    if (!m_strMtlId.empty()) e.m_pTran->SetStrNew("MTLID", m_strMtlId);
  }
  CDevCommPort* printer = m_pScale->PrintsTickets() ? m_pScale
                          : m_pReader && m_pReader->PrintsTickets() ? m_pReader
                                                                    : nullptr;
  e.m_pDev = m_pScale;
  // The engine gets a copy, so m_strVehId keeps its value for the log text in NotStored whatever
  // is done to the argument.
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
    StartProcessTimer();
    return;
  }
  Fail(badgeevent::NotStored, formatText("%s %d %d", m_strVehId.c_str(), status, reason));
}

void CBadgeTran::AfterStored() {
  // The engine has sent TRFDONE to the scale device already.
  if (m_pReader != m_pScale) TrfCmd("TRFDONE");
  // The step that started the weighing armed no timer of its own, so the sequence is moved on from
  // here once the result is stored.
  if (m_pReader && m_pReader->GetTermType() != 255 && m_pSeq) NextPrompt();
  const unsigned ms = m_pReader ? static_cast<unsigned>(m_pReader->m_nBtmExit) : badgetimer::kDefaultExitMs;
  m_nExitTimer = badgetimer::Exit;
  setTimer(badgetimer::Exit, ms, [this](win::Window&, unsigned, std::uint64_t) { OnExitTimer(); });
}

void CBadgeTran::OnExitTimer() {
  killTimer(badgetimer::Exit);
  m_nExitTimer = 0;
  // If the vehicle has already left, the scale is Idle and the exit text would replace the idle
  // one.
  if (m_pScale && m_pScale->GetState() != wtstate::Idle) ScoreboardCmd("SBEXIT");
}

// ---------------------------------------------------------------- the scale's states

void CBadgeTran::Swipe() {
  TrfCmd("TRFSWP");
  ScoreboardCmd("SBSWIPE");
}

void CBadgeTran::Idle() {
  // Both timers stop first, so that neither a waiting weighing nor a delayed step of the vehicle
  // that left runs on into the idle state.
  killTimer(badgetimer::Process);
  killTimer(badgetimer::SeqStep);
  m_nStepTimer = 0;
  if (m_pSeq) {
    // While this is false InputRcvd ignores ordinary entries; the restart key and the "~" jumps
    // are handled before that test. A sequence with an IDLE label runs its own steps from there,
    // and one without it sends the fixed idle text.
    m_pSeq->m_bActive = false;
    if (m_pSeq->FindLabel("IDLE"))
      NextPrompt();
    else
      SendText(m_pSeq->m_strIdle);
  }
  TrfCmd("TRFIDL");
  if (m_pScale) ScoreboardCmd("SBIDLE");
}

// The log text is the run of entries InputRcvd has gathered since StartTR810Seq last cleared it.
void CBadgeTran::LogRunaway() { Log(badgeevent::Runaway, m_strEntryLog); }


// ---------------------------------------------------------------- the list

CBadgeTran* CBadgeTranList::Find(std::uint8_t scale) const {
  for (const auto& t : m_items)
    if (t->GetScaleNumber() == scale) return t.get();
  return nullptr;
}

CBadgeTran* CBadgeTranList::Create(win::Window* owner, std::uint8_t scale, CDevCommPort* reader) {
  // An existing object comes back unchanged and the reader argument is then not used, so the first
  // device that names a scale decides what is bound here.
  if (CBadgeTran* t = Find(scale)) return t;
  m_items.push_back(std::make_unique<CBadgeTran>(owner, scale, makeEngine ? makeEngine() : nullptr));
  // The pointer stays valid as the list grows, because the vector moves only the owning pointers
  // and not the objects.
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
      // An indicator without a related device is its own scale: device 3 with m_byRelDev 0 gets
      // the object for scale 3, with m_byRelDev 5 the one for scale 5.
      Create(owner, d->m_byRelDev ? d->m_byRelDev : d->GetId(), d);
    }
  }
  // A second pass, because the scale an object belongs to may stand anywhere in the device list.
  // An object whose scale isn't found keeps a null m_pScale, and an unattended badge is then
  // refused.
  for (const auto& t : m_items) {
    CDevCommPort* scale = devices.FindDeviceById(t->GetScaleNumber());
    if (!scale) continue;
    t->SetScaleDev(scale);
    t->m_bAttended = scale->m_byAttend != 0;
    scale->SetBadgeTran(t.get());
    // "DEVn" ASCII destinations and ticket printers are this list's devices.
    if (auto* out = dynamic_cast<COutputTranUtl*>(&t->Engine())) out->BindDevices(devices);
    if (header && scale->m_byHdrIndex != 255)
      t->SetHdrDisplay(header->Display(scale->m_byHdrIndex), header, scale->m_byHdrIndex);
    // Comes last, because Idle sends to the scale and may run the sequence, and both are bound
    // only by SetScaleDev above.
    t->Idle();
  }
  // The device list keeps a callback holding this, so this object must live as long as the
  // callback can be called.
  devices.badgeTranFor = [this](std::uint8_t scale) -> IBadgeTran* { return Find(scale); };
}

// Reads a scale through the device list and starts the prompts when a vehicle drives on. Only the
// change from Idle to Arrived or Still counts: Idle to Arrived starts the sequence, a following
// Arrived to Still doesn't start it again.
std::uint8_t CBadgeTranList::ReadScale(CDevList& devices, int index) {
  const std::uint8_t kind = devices.ReadScale(index);
  CDevCommPort* d = devices.At(index);
  if (!d || kind != 1 || d->m_byProfType != 0) return kind;
  const std::uint8_t state = d->GetState(), kept = m_kept[d->GetId()];
  if (state == kept) return kind;
  // Remembered before the sequence starts, so that the next reading with the same state returns
  // above.
  m_kept[d->GetId()] = state;
  if (d->GetTermType() == 0 && kept == wtstate::Idle && (state == wtstate::Arrived || state == wtstate::Still)) {
    const std::uint8_t scale = d->m_byRelDev ? d->m_byRelDev : d->GetId();
    if (CBadgeTran* t = Find(scale)) t->StartTR810Seq();
  }
  return kind;
}

void CBadgeTranList::ResetReaders() {
  for (const auto& t : m_items) t->ResetReader();
}

// ---------------------------------------------------------------- the prompt sequence

namespace {
// The first 15 IDs of a table in ID order, each followed by '|'.
std::string IdList(const std::string& table, const std::string& filter = {}, const char* column = "ID") {
  // Two rows give "GRAVEL|SAND|". The bar after the last ID matters: InputRcvd counts bars to
  // learn how many rows came back. Without a database or a table name the list is empty.
  std::string list;
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!db || table.empty()) return list;
  try {
    platform::dao::RecordsetOptions o;
    o.filter = filter;
    o.sort = std::string("[") + column + "]";
    auto rs = db->openRecordset(table, platform::dao::RecordsetType::Snapshot, o);
    for (int n = 0; n < 15 && !rs->isEOF(); ++n, rs->moveNext()) list += rs->value(column).asText() + "|";
  } catch (const platform::dao::DaoError&) {
    // The list ends where it stands.
  }
  return list;
}
// Only the first character decides: "Yes", "y" and "1" are yes, and an empty entry is no.
bool IsYes(const std::string& entry) { return !entry.empty() && (entry[0] == 'Y' || entry[0] == 'y' || entry[0] == '1'); }
}  // namespace

void CBadgeTran::StartProcessTimer() {
  setTimer(badgetimer::Process, badgetimer::kProcessMs, [this](win::Window&, unsigned, std::uint64_t) {
    ProcessBadge();
  });
}

void CBadgeTran::StepTimer(unsigned ms) {
  m_nStepTimer = badgetimer::SeqStep;
  setTimer(badgetimer::SeqStep, ms, [this](win::Window&, unsigned, std::uint64_t) {
    // The timer is killed before NextPrompt, because the step reached there may arm the same timer
    // again; killing it afterwards would stop the sequence.
    killTimer(badgetimer::SeqStep);
    m_nStepTimer = 0;
    NextPrompt();
  });
}

// The memory table belongs to the station, so the objects of other scales write to the same
// fields. NextPrompt therefore refreshes the live values before it evaluates anything.
CTblData* CBadgeTran::Mem() { return StationGlobals().pMem; }

void CBadgeTran::SendText(const std::string& formula) {
  // Prompts are formulas, not plain text. Only a result of type 1 is sent; a failed evaluation or
  // another type sends nothing.
  if (!m_pReader || formula.empty()) return;
  CTblSet& set = *m_pEngine->m_pSet;
  CFormulaResult r = set.EvalFormula(set.ParseFormula(formula), false);
  if (r && r->GetType() == 1) m_pReader->SendStr(r->GetText());
}

void CBadgeTran::UpdateLiveValues() {
  CTblData* mem = Mem();
  if (!mem || !m_pScale) return;
  const CWtValue w = m_pScale->GetWeight();
  mem->SetWtNew("WEIGHT", w);
  // WTSTB follows the weight only at status 0, so between settled readings it keeps the last one.
  // StartTR810Seq sets it to zero for the next vehicle.
  if (m_pScale->GetStatus() == 0) mem->SetWtNew("WTSTB", w);
  mem->SetBoolNew("BEAM", m_pScale->IsBeamBroken());
  mem->SetByteNew("EXTINP", m_pScale->GetBeamNumber());
  mem->SetTimeNew("TIME", CDateTime::GetCurrentTime());
  mem->SetByteNew("SCALE", m_pScale->GetId());
}

void CBadgeTran::StartTR810Seq() {
  if (!m_pSeq) return;
  // A step still waiting from the previous run would otherwise fire and move the new sequence one
  // step too far.
  killTimer(badgetimer::SeqStep);
  m_nStepTimer = 0;
  CTranUtl& e = *m_pEngine;
  if (CTblData* mem = Mem()) {
    mem->SetStrNew("LIST", e.m_pTbl[kMaterials] ? IdList(e.m_pTbl[kMaterials]->GetTableName()) : std::string());
    mem->SetWtNew("WTSTB", CWtValue(0, 0));
  }
  e.ResetTran();
  m_pSeq->Reset();
  m_strKey.clear();
  m_strEntryLog.clear();
  m_bVehKnown = true;
  NextPrompt();
}

// Walks on from the cursor to the next step that applies, shows it and acts on it. Returns true
// only when the steps have run out, in which case the cursor stays on the last one; without a
// sequence it returns false.
bool CBadgeTran::NextPrompt() {
  UpdateLiveValues();
  if (!m_pSeq) return false;
  CSeqPrompt& q = *m_pSeq;
  const CSysSettings& s = SysSettings();
  for (;;) {
    CSeqStep* step = q.m_pCursor ? q.m_pCursor->next : nullptr;
    if (!step) return true;  // run out
    q.m_pCursor = step;
    bool run = true;
    if (!step->cond.empty()) {
      // A condition starting with ':' is a label, not a test: ":START" only records "START" as the
      // current label, and the walk goes on.
      if (step->cond[0] == ':') {
        q.m_strLabel = step->cond.substr(1);
        continue;
      }
      run = m_pEngine->m_pSet->EvalCondText(step->cond);
    }
    if (!run) continue;
    // A step tied to a table the station doesn't use is skipped. A negative tbl means the step
    // belongs to no table and is kept.
    if (step->tbl >= 0 && (step->tbl >= CTranUtl::kTables || !s.dataInUse[static_cast<std::size_t>(step->tbl)]))
      continue;
    ShowPrompt();
    // Kind 4 is shown and passed at once, so several such lines can go out before a step that
    // stops the walk.
    if (step->flg != 4) break;
  }
  ActOnStep(*q.m_pCursor);
  return false;
}

void CBadgeTran::ShowPrompt() {
  if (m_pSeq && m_pSeq->m_pCursor) SendText(m_pSeq->m_pCursor->lbl);
}

// Leaving the switch by break goes on to the next step after a short timer; a return means that
// the step waits or has arranged its own continuation. Going through the timer keeps a loop of
// jump steps from nesting NextPrompt calls ever deeper.
void CBadgeTran::ActOnStep(CSeqStep& step) {
  CSeqPrompt& q = *m_pSeq;
  CTranUtl& e = *m_pEngine;
  switch (step.flg) {
    case 1:
      if (q.FindLabel(step.fld)) StepTimer(static_cast<unsigned>(q.m_nDelay));
      return;
    case 5:
      if (q.FindLabel(step.fld)) StepTimer(badgetimer::kNextMs);
      return;
    case 8:
      StepTimer(static_cast<unsigned>(q.m_nDelay));
      return;
    // Starts the weighing and arms no step timer; AfterStored continues the sequence. ProcessBadge
    // needs the scale in InProcess, which InputRcvd sets when an entry arrives.
    case 20:
      if (m_pScale) m_byWtScale = m_pScale->GetId();
      StartProcessTimer();
      return;
    case 21: {
      CDevCommPort* printer = m_pScale && m_pScale->PrintsTickets()     ? m_pScale
                              : m_pReader && m_pReader->PrintsTickets() ? m_pReader
                                                                        : nullptr;
      e.PrintTicket(false, std::atoi(step.fld.c_str()) == 0 ? 2 : 1, printer);
      break;
    }
    case 25:
      TrfCmd("TRFDONE");
      if (m_pScale) m_pScale->SetState(wtstate::Done);
      break;
    case 30:
    case 31:
      if (m_pScale) m_pScale->SetChildValue(step.flg == 31);
      break;
    case 32:
    case 33:
      if (m_pReader) m_pReader->SetEcho(step.flg == 33);
      break;
    case 35:
      // Kept in upper case, because InputRcvd compares in upper case. An empty field stores 0,
      // which switches the restart key off.
      m_cRestartKey = step.fld.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(step.fld[0])));
      break;
    case 38:
      if (CTblData* mem = Mem())
        mem->SetStrNew("LIST2", step.tbl >= 0 && step.tbl < CTranUtl::kTables && e.m_pTbl[step.tbl]
                                    ? IdList(e.m_pTbl[step.tbl]->GetTableName())
                                    : std::string());
      break;
    case 40: {
      const long n = std::strtol(step.fld.c_str(), nullptr, 10);
      // Delays from 51 to 199999 are accepted. Text that isn't a number reads as 0 and so leaves
      // the present delay in force.
      if (n > 50 && n < 200000) q.m_nDelay = static_cast<std::int32_t>(n);
      break;
    }
    case 41:
      if (CFldItem* f = e.m_pTran->FindField(step.fld)) {
        CTblSet& set = *e.m_pSet;
        CFormulaResult r = set.EvalFormula(set.ParseFormula(step.lbl), false);
        // The result is handed over as text through ParseNew, the same way InputRcvd stores a
        // typed entry.
        if (r) f->ParseNew(r->GetText());
      }
      break;
    case 45:
      SndDll().Play(m_pScale ? m_pScale->GetId() : 0, step.fld, 1);
      break;
    case 48:
      StepKind48(step);
      break;
    case 42:
    case 47:
      break;
    default:  // 0, 2, 3, 6, 22, 50 and any other kind wait for an entry
      return;
  }
  StepTimer(badgetimer::kNextMs);
}

// The number in fld picks the action. Text that isn't a number reads as 0 and so takes the first
// case, which turns the average tare off.
void CBadgeTran::StepKind48(const CSeqStep& step) {
  CTranUtl& e = *m_pEngine;
  CTblData* veh = e.m_pTbl[kVehicles].get();
  const std::string vehicle = veh ? veh->GetStrCur("ID") : std::string();
  switch (std::atoi(step.fld.c_str())) {
    case 0:
    case 1:
      m_bUseAvgTare = std::atoi(step.fld.c_str()) == 1;
      break;
    case 5: {
      const int answer = e.AcceptScaleTare();
      // The answer goes to ERR in the memory table, where conditions of later steps can test it.
      // Only 20 and 5 are also logged.
      if (CTblData* mem = Mem()) mem->SetLongNew("ERR", answer);
      if (answer == 20) Log(badgeevent::TareOutside, vehicle);
      if (answer == 5) Log(badgeevent::TareNotLogged, vehicle);
      break;
    }
    case 10:
      e.ClearTareLog();
      Log(badgeevent::TareLogCleared, vehicle);
      break;
    case 15:
      if (veh && veh->FindField("GRACECNT")) {
        const int count = veh->GetByteCur("GRACECNT");
        veh->SetByteNew("GRACECNT", static_cast<std::uint8_t>(count + 1));
        // The log shows the count before the raise: a count of 2 is stored as 3 and logged as 2.
        Log(badgeevent::GraceRaised, formatText("%s %d", vehicle.c_str(), count));
      }
      break;
    case 52:
      e.m_pTran->SetStrNew("GNID1", "T");
      break;
    default:
      break;
  }
}

void CBadgeTran::InputRcvd(const std::string& text, bool second) {
  // The first input at a settled scale puts it in process, whatever the text is, since
  // ProcessBadge weighs only in that state.
  if (m_pScale && m_pScale->GetState() == wtstate::Still) {
    m_pScale->SetState(wtstate::InProcess);
    ScoreboardCmd("SBPROC");
  }
  // A key comes framed, as in ">A<". Such text is used up here even when it isn't the restart key,
  // so it can't land in a field as an entry.
  if (text.size() == 3 && text.front() == '>' && text.back() == '<') {
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if (key != 0 && key == m_cRestartKey) StartTR810Seq();
    return;
  }
  if (!text.empty() && text[0] == '~') {
    // The delayed step is cancelled, because the jump moves the sequence on itself and the timer
    // would move it a second time.
    killTimer(badgetimer::SeqStep);
    m_nStepTimer = 0;
    if (m_pSeq) {
      m_pSeq->FindLabel(text.substr(1));
      NextPrompt();
    }
    return;
  }
  m_pEngine->m_bAltStart = second;
  if (!m_pSeq || !m_pSeq->m_bActive || !m_pSeq->m_pCursor) return;
  CSeqPrompt& q = *m_pSeq;
  std::string entry = text;
  if (entry == "." || entry.find('\\') != std::string::npos) {
    StartTR810Seq();
    return;
  }
  if (entry == "[ESC]") {
    q.FindLabel("*");
    NextPrompt();
    return;
  }
  if (entry == "[NO ENTRY]") entry.clear();
  // The newest label goes in front: after label "A" the stack is "A,", after "B" it is "B,A,".
  q.m_strLabelStack = q.m_strLabel + "," + q.m_strLabelStack;
  SendText(q.m_strPleaseWait);
  CTblData* mem = Mem();
  if (mem) mem->SetStrNew("ENTRY", entry);
  CTranUtl& e = *m_pEngine;
  CSeqStep& step = *q.m_pCursor;
  if (!step.fld.empty())
    if (CFldItem* f = e.m_pTran->FindField(step.fld)) f->ParseNew(entry);
  const CSysSettings& s = SysSettings();
  const int tbl = step.tbl;
  if (tbl >= 0 && tbl < CTranUtl::kTables && s.dataInUse[static_cast<std::size_t>(tbl)] && e.m_pTbl[tbl]) {
    const std::string prompt = s.dataCaptions[static_cast<std::size_t>(tbl)];
    m_strEntryLog += formatText("{%s - %s} ", prompt.c_str(), entry.c_str());
    ShowBadgeLine(prompt + " " + entry);
    if (m_pScale) m_pScale->SetState(wtstate::InProcess);
    bool found = false;
    bool open = false;
    if (!entry.empty()) {
      // For these two tables found means that the vehicle is known, not merely that a row with the
      // entry exists: a user 5 row naming an unknown vehicle gives false.
      if (tbl == kVehicles || tbl == kUser5) {
        open = IdentifyVehicle(tbl, entry);
        found = m_bVehKnown;
      } else {
        found = e.m_pTbl[tbl]->Load(IdFilter(entry));
      }
    } else if (tbl == kVehicles || tbl == kUser5) {
      m_bVehKnown = false;
    }
    if (tbl == kVehicles) m_bVehKnown = found;
    if (mem) mem->SetBoolNew("FOUND", found);
    if (tbl == kVehicles || tbl == kUser5) {
      // PASS tells the prompts what this weighing will be: 2 closes an open transaction, 1 is a
      // first pass, 0 needs no second one. A vehicle with TWOPASS off still gets 1 when
      // CheckTareExpiry answers true.
      std::uint8_t pass = 0;
      if (open) {
        pass = 2;
      } else if (!m_bVehKnown) {
        pass = 1;
      } else if (e.m_pTbl[kVehicles]->FindField("TWOPASS")) {
        pass = e.m_pTbl[kVehicles]->GetBool("TWOPASS") ? 1 : (e.CheckTareExpiry() ? 1 : 0);
      }
      if (mem) mem->SetByteNew("PASS", pass);
    }
    if (tbl == 2 && found) {
      const std::string list = IdList("ORDMTL", "[ORDID] = '" + SqlQuote(entry) + "' And [INACTIVE] = False", "MTLID");
      int count = 0;
      for (char c : list) count += c == '|';
      // An order with a single active material needs no question: "SAND|" holds one bar, so "SAND"
      // goes into the transaction and its row is loaded. The count and the list go to the memory
      // table in either case.
      if (count == 1) {
        const std::string mtl = list.substr(0, list.size() - 1);
        e.m_pTran->SetStrNew("MTLID", mtl);
        if (e.m_pTbl[kMaterials]) e.m_pTbl[kMaterials]->Load(IdFilter(mtl));
      }
      if (mem) {
        mem->SetLongNew("DSP", count);
        mem->SetStrNew("LIST", list);
      }
    }
  } else {
    if (s.byTrFirst == 2 && step.fld == "TRANNUM") {
      // A transaction number is looked up only when it is one.
      m_strKey = entry;
      bool found = false;
      double number = 0;
      if (ParseTranNumber(entry, number) && e.OpenSets({}, {})) {
        // The number stands unquoted in the filter, so it is written from the parsed value and not
        // from the typed text.
        found = e.m_pInp->Load("[TRANNUM] = " + TranNumberText(number) + " And [MULTIPLE] = 0");
        if (found) {
          e.m_pTran->SetDblNew("TRANNUM", number);
          e.m_pSet->RunCalc("INPROC", false);
          m_strVehId = e.m_pInp->GetStr("VEHID");
          e.m_pTran->SetStrNew("VEHID", m_strVehId);
          e.ReadRelated(true);
        }
        e.CloseSets();
      }
      if (mem) mem->SetBoolNew("FOUND", found);
    }
    m_strEntryLog += formatText("{Input - %s} ", entry.c_str());
    ShowBadgeLine("Input " + entry);
    if (m_pScale) m_pScale->SetState(wtstate::InProcess);
  }
  // Kind 2 jumps to the label in fld on a no, kind 3 on a yes. An empty entry counts as no, so it
  // jumps for kind 2 and goes straight on for kind 3.
  if ((step.flg == 2 && !IsYes(entry)) || (step.flg == 3 && IsYes(entry))) q.FindLabel(step.fld);
  NextPrompt();
}

// Finds the vehicle behind an entry, loads its row and any open transaction, and returns whether
// one is open. Whether the vehicle itself is known is left in m_bVehKnown.
bool CBadgeTran::IdentifyVehicle(int table, const std::string& entry) {
  CTranUtl& e = *m_pEngine;
  static const char* const kKeys[] = {"MTLID", "ORDID", "ACTID", "TRLID", "OWNID", "GNID1", "GNID2", "GNID3",
                                      "GNID4", "GNID6", "GNID7", "GNID8", "GNID9", "GNID10"};
  // Values already in the transaction are saved, because the calculations and the copied user 5
  // keys below may overwrite them.
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* k : kKeys)
    if (e.m_pTran->FindField(k)) saved.emplace_back(k, e.m_pTran->GetStrCur(k));
  e.OpenSets({}, {});
  std::string vehicle;
  if (table == kUser5) {
    if (e.m_pTbl[kUser5] && e.m_pTbl[kUser5]->Load(IdFilter(entry))) {
      m_strKey = entry;
      vehicle = e.m_pTbl[kUser5]->GetStr("VEHID");
    } else {
      m_strKey.clear();
    }
  } else {
    vehicle = entry;
  }
  bool open = false;
  m_strVehId = vehicle;
  if (!vehicle.empty()) {
    e.m_pTran->SetStrNew("VEHID", vehicle);
    const std::uint8_t acct = SysSettings().byAcctVehTable;
    std::string owner;
    // With these settings a vehicle ID is looked up only within its account or owner, using the
    // value saved above: "[ACTID] = 'A1' And [VEHID] = 'T7' And [MULTIPLE] = 0". The same prefix
    // goes in front of the vehicle table's filter.
    if (acct == 3 || acct == 5) {
      const char* field = acct == 3 ? "ACTID" : "OWNID";
      for (auto& [k, v] : saved)
        if (std::string(k) == field) owner = std::string("[") + field + "] = '" + SqlQuote(v) + "' And ";
    }
    open = e.m_pInp->Load(owner + "[VEHID] = '" + SqlQuote(vehicle) + "' And [MULTIPLE] = 0");
    if (open && SysSettings().byTrFirst != 0) e.m_pTran->SetDblNew("TRANNUM", e.m_pInp->GetDbl("TRANNUM"));
    m_bVehKnown = e.m_pTbl[kVehicles] && e.m_pTbl[kVehicles]->Load(owner + IdFilter(vehicle));
    if (!open) {
      if (m_bVehKnown) e.m_pSet->RunCalc("VEHIN", false);
      // A new transaction records the user 5 entry in GNID5 and takes over the keys of its row.
      if (!m_strKey.empty() && e.m_pTran->FindField("GNID5")) {
        e.m_pTran->SetStrNew("GNID5", m_strKey);
        if (e.m_pTbl[kUser5] && e.m_pTbl[kUser5]->Load(IdFilter(m_strKey))) e.CopyKeysFromUser5();
      }
    } else {
      e.m_pSet->RunCalc("INPROC", false);
    }
    // Saved values win over calculated and copied ones. Empty ones are skipped, so they don't
    // blank a key that was just filled in.
    for (auto& [k, v] : saved)
      if (!v.empty()) e.m_pTran->SetStrNew(k, v);
    // Runs after the keys have their final values, because it reads the rows that belong to them.
    e.ReadRelated(true);
  } else {
    m_bVehKnown = false;
  }
  e.CloseSets();
  return open;
}

void CBadgeTran::RestartSequence() {
  if (!m_pSeq) return;
  // Leaving InProcess also ends a weighing still waiting on its timer, and the next input puts the
  // scale in process again. An idle scale stays idle.
  if (m_pScale && m_pScale->GetState() != wtstate::Idle) m_pScale->SetState(wtstate::Still);
  m_pEngine->ResetTran();
  StartTR810Seq();
}
