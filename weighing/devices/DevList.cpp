/*
 * Keeps the devices of one workstation: builds them from their DEV and DEVPROF rows, polls them,
 * and hands their readings on to DDE and to badge transactions. Setup first loads the devices and
 * only then links children to parents and starts DDE, because both steps look across the finished
 * list. The devices call back into the list as their owner, to find one another by id or to post
 * messages to the main window. Destruction sends held-back text, then unlinks and destroys the
 * devices one at a time, and closes DDE last.
 */
#include "weighing/devices/DevList.h"

#include <cstdlib>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {
constexpr int kTooManyDevices = 620;
constexpr int kDevTable = 65, kDevProfTable = 70;
const char* const kAllCmds[] = {"INIT", "DEINIT"};
const char* const kIndCmds[] = {"ZRO", "GRS", "NET"};
const char* const kBdgCmds[] = {"SWIPE", "EXIT", "ERR"};
const char* const kSbCmds[] = {"SBFMT", "SBBLANK", "SBIDLE", "SBCASH",  "SBACCT", "SBNOCHG",
                               "SBINP", "SBCLR",   "SBSWIPE", "SBPROC", "SBEXIT", "SBERR"};
const char* const kUnitPos[] = {"TNPOS", "LBPOS", "KGPOS", "MTPOS", "LTPOS"};
const char* const kUnitChr[] = {"TNCHR", "LBCHR", "KGCHR", "MTCHR", "LTCHR"};
}  // namespace

CDevList::~CDevList() {
  // Each device's DEINIT may wait with the loop running: a timer or badge
  // callback arriving then finds the list closing and the device already out
  // of it, never a device being destroyed.
  m_bClosing = true;
  // Held-back text goes out first, while every device is still in the list and linked to its
  // relatives.
  for (auto& d : m_devices) {
    if (!d->GetDelayed().empty()) d->DelaySend();
  }
  // Takes the front element afresh on each pass, so no iterator is held across a device's
  // destruction, during which callbacks may look into the list.
  while (!m_devices.empty()) {
    std::unique_ptr<CDevCommPort> d = std::move(m_devices.front());
    m_devices.erase(m_devices.begin());
    // A child can sit under several parents but remembers only one, so each remaining device is
    // asked to drop it.
    for (auto& other : m_devices) other->RemoveChildDevNode(d.get());
    d->DetachFromRelatives();
    d.reset();
  }
  if (m_pDde) m_pDde->DeInitDDE();
}

// Returns false only when the list is full, after telling the operator. The constructor already
// opens the channel; the fields and command tables that depend on the profile type are filled in
// afterwards, before the device joins the list. A profile type other than 0, 1 or 2 gets INIT and
// DEINIT only.
bool CDevList::AddDevice(const CTblData& dev, const CTblData& prof) {
  if (Count() >= kMaxDevices) {
    StationLangMessage(kTooManyDevices, msgbox::IconExclamation, {kMaxDevices});
    return false;
  }
  auto d = std::make_unique<CDevCommPort>(dev.GetByte("ID"), dev.GetByte("TYPE"), dev.GetByte("COMMTYPE"), dev, prof,
                                          this);
  // A station with a fill controller says so in the memory record (forms
  // and the transaction window show the fill fields by it).
  if (d->IsFill())
    if (CTblData* mem = StationGlobals().pMem) mem->SetBool("FILL", true);
  d->m_byProfType = prof.GetByte("TYPE");
  d->m_byRelDev = dev.GetByte("RELDEV");
  d->m_byAttend = dev.GetByte("ATTEND");
  d->m_byDir = dev.GetByte("DIR");
  d->m_byDde = dev.GetByte("DDE");
  d->LoadCmdTable(prof, kAllCmds, 2);
  d->m_byConvert = prof.GetByte("CONVERT");
  d->m_nMask = prof.GetLong("MASK");
  d->m_nShift = prof.GetLong("SHIFT");
  if (d->m_byProfType == 0) {
    d->SetStatusChars(prof.GetByte("MPOS"), prof.GetStr("MCHR"), prof.GetByte("ZPOS"), prof.GetStr("ZCHR"),
                      prof.GetByte("BPOS"), prof.GetStr("BCHR"), prof.GetByte("OPOS"), prof.GetStr("OCHR"));
    for (int u = 0; u < WT_UNIT_COUNT; ++u) d->SetUnitChar(u, prof.GetByte(kUnitPos[u]), prof.GetStr(kUnitChr[u]));
    d->SetModeChars(prof.GetByte("GPOS"), prof.GetStr("GCHR"), prof.GetByte("TPOS"), prof.GetStr("TCHR"),
                    prof.GetByte("NPOS"), prof.GetStr("NCHR"));
    d->LoadCmdTable(prof, kIndCmds, 3);
  } else if (d->m_byProfType == 1) {
    d->LoadCmdTable(prof, kBdgCmds, 3);
    // A profile table without this column keeps the member's default of 15000; the scoreboard
    // times below likewise keep 100 and 300.
    if (prof.FindField("BTMEXIT")) d->m_nBtmExit = prof.GetLong("BTMEXIT");
  } else if (d->m_byProfType == 2) {
    d->LoadCmdTable(prof, kSbCmds, static_cast<int>(std::size(kSbCmds)));
    if (prof.FindField("SBTMMIN")) d->m_nSbTmMin = prof.GetLong("SBTMMIN");
    if (prof.FindField("SBTMALW")) d->m_nSbTmAlw = prof.GetLong("SBTMALW");
  }
  d->m_bSndBdg = dev.GetBool("SNDBDG");
  // The columns count from 1: i = 0 reads SNDBDG1WAV and SNDBDG1CNT, i = 3 reads SNDBDG4WAV and
  // SNDBDG4CNT.
  for (int i = 0; i < 4; ++i) {
    d->m_strSndBdgWav[i] = dev.GetStr(formatText("SNDBDG%dWAV", i + 1));
    d->m_bySndBdgCnt[i] = dev.GetByte(formatText("SNDBDG%dCNT", i + 1));
  }
  m_devices.push_back(std::move(d));
  return true;
}

// Returns the number of devices in the list, or 0 when the DEV query fails. A row with id 0,
// without a profile, or whose DEV or DEVPROF record does not load is skipped, and the others still
// go in.
int CDevList::Setup(dao::Database& db, std::uint8_t workstation) {
  // The device ids of the workstation, in id order; each row is then loaded
  // whole through its typed record.
  std::vector<std::pair<int, std::string>> rows;
  try {
    auto rs = db.openRecordset(formatText("SELECT * FROM [DEV] WHERE [WKSTN] = %d ORDER BY [ID]", static_cast<int>(workstation)),
                               dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      int id = static_cast<int>(rs->value("ID").asInt());
      if (id != 0) rows.emplace_back(id, rs->value("PROF").asText());
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "DEV", false);
    return 0;
  }
  for (const auto& [id, profId] : rows) {
    if (profId.empty()) continue;
    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(kDevTable);
    prof.Init(kDevProfTable);
    if (!dev.Load(formatText("ID = %d And WKSTN = %d", id, static_cast<int>(workstation)))) continue;
    if (dev.GetByte("TYPE") == 1) continue;  // another station's scale: shown, not polled
    if (!prof.Load(formatText("ID = '%s'", SqlQuote(profId)))) continue;
    // AddDevice fails only on a full list, so going on would just repeat its message for each
    // further row.
    if (!AddDevice(dev, prof)) break;
  }
  LinkChildren();
  SetupDde(workstation);
  return Count();
}

// Compares every ordered pair, since a parent may come after its child in id order and one child
// may match several parents.
void CDevList::LinkChildren() {
  for (auto& child : m_devices)
    for (auto& parent : m_devices)
      if (child != parent && CDevCommPort::IsChildOf(child->m_byRelDev, parent->GetId()))
        parent->AddChildDevNode(child.get());
}

// Starts DDE only when some device publishes its weight (DDE = 1) or has a DDE channel (COMMTYPE
// 2). A role that no device needs is passed to InitDDE as a null name.
void CDevList::SetupDde(std::uint8_t workstation) {
  bool publish = false, client = false;
  for (auto& d : m_devices) {
    publish = publish || d->m_byDde == 1;
    client = client || d->GetCommType() == 2;
  }
  if (!publish && !client) return;
  m_pDde = std::make_unique<CDdeDll>();
  if (!m_pDde->IsLoaded()) return;
  m_pDde->InitDDE(workstation - 1, m_hOwner.value, publish ? "Halvik" : nullptr, client ? "Trovamass" : nullptr);
  for (auto& d : m_devices) {
    // The item name comes from the device id: device 3 is published as WT3.
    if (d->m_byDde == 1) m_pDde->AddWtInfo(d->GetId(), formatText("WT%d", static_cast<int>(d->GetId())));
    // A device on a DDE channel gets its conversation.
    if (d->GetCommType() == 2) m_pDde->Connect(d->GetId(), d->GetDdeTopic());
  }
}

CDevCommPort* CDevList::At(int index) const {
  return index >= 0 && index < Count() ? m_devices[static_cast<std::size_t>(index)].get() : nullptr;
}

CDevCommPort* CDevList::FindDeviceById(int id) {
  for (auto& d : m_devices)
    if (d->GetId() == id) return d.get();
  return nullptr;
}

// Posts rather than calls, so the command runs later from the loop; on a thread without a loop it
// is dropped.
void CDevList::PostOwnerCommand(unsigned command) {
  if (win::Loop* loop = win::Loop::currentOrNull()) loop->post(m_hOwner, win::WM_COMMAND, command, 0);
}

void CDevList::PostDelaySend(int deviceId) {
  if (win::Loop* loop = win::Loop::currentOrNull())
    loop->post(m_hOwner, devcmd::WM_DELAYSEND, static_cast<win::WParam>(deviceId), 0);
}

// A header index of 255 means the scale has no place in the header, so it is never the selected
// one. Without a callback, index 0 counts as selected.
bool CDevList::IsSelectedScale(const CDevCommPort& scale) {
  const int selected = selectedHdrIndex ? selectedHdrIndex() : 0;
  return scale.m_byHdrIndex != 255 && scale.m_byHdrIndex == selected;
}

void CDevList::ShowDeviceStatus(CDevCommPort& device, const std::string& text) {
  if (onStatus) onStatus(device, text);
}

// Polls one device and returns the message kind. While the list is closing, or for a bad index, it
// returns 0 and leaves `reading` untouched.
std::uint8_t CDevList::ReadScale(int index, CDevReading* reading) {
  if (m_bClosing) return 0;
  CDevCommPort* d = At(index);
  if (!d) {
    StationMessage("Read Scale Error", "Halvik", msgbox::Ok);
    return 0;
  }
  std::uint8_t buffer[CDevCommPort::kMsgSize];
  std::uint8_t kind = 0, status = 0, unit = 0, mode = 0, state = 0;
  std::string text;
  d->ReadDev(buffer, sizeof buffer, kind, status, unit, mode, state, text);
  // NoData is published too, so that DDE clients learn of a silent indicator instead of keeping
  // its last weight as current.
  if (d->m_byProfType == 0 && d->m_byDde == 1 && (kind == 1 || (status & devstat::NoData))) {
    if (CDdeDll* dde = GetDdeDll()) {
      std::uint8_t st = d->GetStatus();
      // Spreads the status bits one to a byte, lowest first, followed by unit and mode: status 5
      // (Motion and BelowZero) gives 1, 0, 1, 0, 0.
      std::uint8_t bytes[7] = {static_cast<std::uint8_t>(st & 1),        static_cast<std::uint8_t>((st >> 1) & 1),
                               static_cast<std::uint8_t>((st >> 2) & 1), static_cast<std::uint8_t>((st >> 3) & 1),
                               static_cast<std::uint8_t>((st >> 4) & 1), d->GetUnit(),
                               d->GetMode()};
      dde->SetVal(d->GetId(), d->GetWeight().GetValue(), bytes);
    }
  }
  // The transaction is looked up by the reader's RELDEV, not its own id. One trailing carriage
  // return is cut off first, so `reading` then also gets the text without it.
  if (d->m_byProfType == 1 && kind == 1 && badgeTranFor) {
    if (IBadgeTran* tran = badgeTranFor(d->m_byRelDev)) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      tran->BadgeRcvd(d->m_byRelDev, d, text);
    }
  }
  if (reading) *reading = CDevReading{kind, status, unit, mode, state, std::move(text)};
  return kind;
}

void CDevList::PollAll() {
  for (int i = 0; i < Count(); ++i) ReadScale(i);
}
