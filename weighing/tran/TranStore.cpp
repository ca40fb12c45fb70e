// The store road: first passes into INP, completions into TRAN1 under the
// numbering lock, and the work after the commit.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/core/MediaNames.h"
#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/StationRecord.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Database.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/MediaDlls.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

const char* TranKeyField(int table);
// Names the data table for messages and for the error context of a store.
const char* DataTableName(int table);

namespace {

// Needed because the waits below dispatch messages, so a second store can be started on the same
// thread while the first is still running.
bool g_bCompleting = false;  // a completion of this process holds the numbering lock

// Waits `ms` milliseconds, dispatching the thread's messages when it has a loop.
void WaitPumpingOrSleep(std::uint32_t ms) {
  if (platform::win::Loop* loop = platform::win::Loop::currentOrNull())
    loop->waitPumping(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A language message with its help line in the status bar while it is up.
int Ask(int id, int helpId, unsigned style, const std::vector<platform::sys::FormatArg>& args,
        const std::vector<platform::sys::FormatArg>& helpArgs = {}) {
  // The station may have no status line; the message is shown all the same.
  IStatusLine* line = StationStatusLine();
  if (line) line->ShowStatusText(platform::sys::formatText(LangString(helpId, langtype::HelpLine), helpArgs));
  int answer = StationLangMessage(id, style, args);
  if (line) line->ShowStatusText({});
  return answer;
}

std::string Setting(const CTblData* cfg, std::string_view key) { return cfg ? cfg->GetStr(key) : std::string(); }

}  // namespace

// The flag is a plain bool without a count: the end of an inner guard would clear it for the outer
// one. Callers therefore test the flag before they create a guard.
CTranUtl::NumberingLock::NumberingLock() { g_bCompleting = true; }
CTranUtl::NumberingLock::~NumberingLock() { g_bCompleting = false; }

bool CTranUtl::CompletionInProgress() { return g_bCompleting; }

CDateTime CTranUtl::Now() const { return CDateTime::GetCurrentTime(); }

// A missing field, 0 or a negative value all give 30 seconds, so a wait cannot be switched off by
// the setting.
int CTranUtl::LockWaitSeconds() const {
  int seconds = m_pCfg && m_pCfg->FindField("LOCKWAIT") ? m_pCfg->GetLong("LOCKWAIT") : 30;
  return seconds > 0 ? seconds : 30;
}

// Writes the event to the system log when there is one, then tells the operator. Both lock waits
// end here when their time is up.
void CTranUtl::ReportLockTimeout() {
  std::string text = platform::sys::formatText("%d s", LockWaitSeconds());
  if (m_pSysLog) m_pSysLog->Write(tranevent::LockTimeout, false, platform::sys::formatText(
                                      LangString(tranevent::LockTimeout, langtype::SysLog), text));
  Ask(tranmsg::LockTimeout, tranmsg::LockTimeout, msgbox::IconExclamation, {});
}

// Opens the single ACCUM row with writes by others denied, which keeps two stations from drawing
// the same number. On true the caller must later close the set and call SetDenyWrite(false); on
// false this is already done and refusal says why.
bool CTranUtl::OpenAccumLocked(TranRefusal& refusal) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(LockWaitSeconds());
  std::uint32_t backoff = 10;
  m_pAccumSet->SetFilter("[KEY] = '1'");
  m_pAccumSet->SetDenyWrite(true);
  for (;;) {
    try {
      m_pAccumSet->Open();
      break;
    } catch (const dao::DaoError& e) {
      m_pAccumSet->Close();
      // Only these two codes mean that somebody else holds the table; any other error ends the
      // wait at once.
      if (e.code() == dao::err::TableInUse || e.code() == dao::err::TableExclusive) {
        if (clock::now() < deadline) {
          WaitPumpingOrSleep(backoff);
          // The pauses double from 10 ms up to a ceiling: 10, 20, 40, 80, 160, 250, 250 and so on
          // until the deadline.
          backoff = std::min<std::uint32_t>(backoff * 2, 250);
          continue;
        }
        m_pAccumSet->SetDenyWrite(false);
        ReportLockTimeout();
        refusal = TranRefusal::LockTimeout;
        return false;
      }
      m_pAccumSet->SetDenyWrite(false);
      ReportError(e, "Open Accum");
      refusal = TranRefusal::NotOpen;
      return false;
    }
  }
  // An open without an error can still find no row with KEY 1, and then there is no number to
  // draw.
  if (!m_pAccumSet->IsOpen() || m_pAccumSet->IsEOF()) {
    m_pAccumSet->Close();
    m_pAccumSet->SetDenyWrite(false);
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string("Accum")});
    refusal = TranRefusal::NotOpen;
    return false;
  }
  return true;
}

// Begins the transaction with the same growing pauses as OpenAccumLocked. On false no transaction
// is open, but an ACCUM lock taken before is still held and the caller must release it.
bool CTranUtl::BeginLocked(TranRefusal& refusal) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(LockWaitSeconds());
  std::uint32_t backoff = 10;
  for (;;) {
    try {
      m_pDb->workspace().beginTrans();
      return true;
    } catch (const dao::DaoError& e) {
      // Once the deadline has passed the same code falls through to the time-out report below.
      if (e.code() == dao::err::TableInUse && clock::now() < deadline) {
        WaitPumpingOrSleep(backoff);
        backoff = std::min<std::uint32_t>(backoff * 2, 250);
        continue;
      }
      if (e.code() == dao::err::TableInUse) {
        ReportLockTimeout();
        refusal = TranRefusal::LockTimeout;
      } else {
        ReportError(e, "Begin Tran");
        refusal = TranRefusal::NotOpen;
      }
      return false;
    }
  }
}

// Returns true or throws: a failed commit arrives as a DaoError in the caller's catch block, which
// rolls back.
bool CTranUtl::Commit(bool forceFlush) {
  m_pDb->workspace().commitTrans(forceFlush ? dao::CommitOption::ForceFlush : dao::CommitOption::Normal);
  return true;
}

// A preset time wins over the clock for first passes and completions alike.
CDateTime CTranUtl::StoreTime(bool forTransaction) {
  (void)forTransaction;
  // A device's pending reference number would go to INREF or OUTREF here;
  // the device model keeps none yet.
  return m_bPresetTime ? m_tPreset : Now();
}

void CTranUtl::NetDelay() const {
  // The pause between station notices, capped so that a setting cannot stall
  // the station.
  std::int32_t ms = std::clamp<std::int32_t>(SysSettings().lNetDelay, 0, 5000);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- first pass ---

CTranResult CTranUtl::StoreOpenTran(std::string_view vehicleId, const CWtValue& weight, std::uint8_t scale,
                                    CDevCommPort* pTicketDev) {
  // Stores a vehicle's first weighing in INP. The record is filled before any lock; then come the
  // ACCUM lock if a number is drawn now, the transaction, the row and the commit. Ticket, device
  // and notices follow after that, so none of them holds up another station.
  CTranResult result;
  if (!m_pDb || !m_pDb->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    result.reason = TranRefusal::NotOpen;
    return result;
  }
  if (g_bCompleting) {
    result.status = TranStatus::Refused;
    result.reason = TranRefusal::Busy;
    return result;
  }
  const CSysSettings& s = SysSettings();
  const bool net = s.bNet;
  m_pInp->ClearAll(1);
  m_pSet->RunCalc("STORE", true);
  // The first weight is kept in TAREWT whether the vehicle is full or empty; SetWeights decides at
  // the second pass which of the two is the gross.
  m_pInp->SetWtNew("TAREWT", weight);
  m_pInp->SetStrNew("STATION", Setting(m_pCfg, "STN"));
  m_pInp->SetByteNew("INBSCALE", scale);
  CDateTime time = StoreTime(false);
  m_pInp->SetTimeNew("TIMEIN", time);
  // 0 marks the main row, the one RecallFirstPass and OpenForStore look for.
  m_pInp->SetLongNew("MULTIPLE", 0);

  // The picture is taken before anything is locked.
  if (CVideoCapture* camera = Host().GetCamera()) {
    camera->Capture(MediaFolder(Host().GetDataFolder(), 40), 40, std::string(vehicleId), "First Pass", 0, scale, 0);
    WaitPumpingOrSleep(500);
  }

  NumberingLock guard;
  TranRefusal refusal = TranRefusal::None;
  // With byTrFirst 0 the number is drawn at completion, so ACCUM is not needed here.
  const bool numbered = s.byTrFirst != 0;
  if (numbered && !OpenAccumLocked(refusal)) {
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  // ACCUM may already be locked at this point, so it is given back before leaving.
  if (!BeginLocked(refusal)) {
    m_pAccumSet->Close();
    m_pAccumSet->SetDenyWrite(false);
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  std::string context = "INP";
  try {
    if (numbered) {
      context = "ACCUM";
      m_pAccumSet->EditFresh();
      // TRANNUM in ACCUM is the next free number: with 1041 stored there, this first pass gets
      // 1041 and ACCUM moves on to 1042. The increment shares the transaction with the INP row, so
      // a rollback undoes both.
      result.number = m_pAccum->GetDbl("TRANNUM");
      m_pAccum->SetDbl("TRANNUM", result.number + 1);
      m_pAccumSet->Update();
      m_pInp->SetDblNew("TRANNUM", result.number);
      // context names the table a DaoError is reported under, so it must follow each change of
      // table.
      context = "INP";
    }
    if (s.byMrec == 2 && m_pMM) {
      StoreOpenMaterialRows();
    } else {
      std::string change;
      m_pInp->CommitChanges(change, false);
      m_pInpSet->SetFilter({});
      m_pInpSet->SetSort({});
      m_pInpSet->Open({}, true);
      m_pInpSet->AddNew();
      m_pInpSet->Update();
      m_pInpSet->Close();
    }
    Commit(net);
  } catch (const dao::DaoError& e) {
    // The sets are closed and the lock given back before the error is reported, so that other
    // stations need not wait for the operator to answer.
    m_pInpSet->Close();
    m_pAccumSet->Close();
    m_pAccumSet->SetDenyWrite(false);
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    ReportError(e, context);
    result.status = TranStatus::Failed;
    result.reason = TranRefusal::None;
    return result;
  }
  // ACCUM stays locked until the commit is through; released earlier, another station could draw a
  // number while this one is still undecided.
  m_pAccumSet->Close();
  m_pAccumSet->SetDenyWrite(false);
  result.status = TranStatus::Stored;

  // After the commit: the inbound ticket, the device, the other stations.
  std::string reload = s.byTrFirst == 2 ? "[TRANNUM] = " + TranNumberText(result.number)
                                        : "[VEHID] = '" + SqlQuote(vehicleId) + "'";
  if (m_bTktOn[1]) {
    m_pInp->Load(reload);
    PrintTicket(false, 1, pTicketDev);
  }
  if (m_pDev) {
    m_pDev->m_strLogText = std::string(vehicleId);
    m_pInp->Load(reload);
    m_pDev->ShowChildCharges(255, m_pSet.get());
    if (m_pDev->IsCmd("TRFDONE")) m_pDev->SendCmd("TRFDONE");
    if (m_pDev->GetThres().GetValue() != 0) m_pDev->ExitChildDevices();
  }
  if (net && Host().IsOtherStationScale(scale)) {
    Host().SendStationRecord(stationkind::TerminalDone, scale, {});
    NetDelay();
  }
  return result;
}

// Loads the waiting first pass into m_pInp and returns 1, or 0 if there is none. With several
// materials RecallMaterialRows does the work.
int CTranUtl::RecallFirstPass(std::string_view vehicleId) {
  const CSysSettings& s = SysSettings();
  if (s.byMrec == 2 && m_pMM) return RecallMaterialRows(vehicleId);
  std::string filter;
  if (s.byTrFirst == 2) {
    double n = 0;
    // Here the id typed in is a transaction number; text that is not one finds nothing.
    if (!ParseTranNumber(vehicleId, n)) return 0;
    filter = "[TRANNUM] = " + TranNumberText(n);
  } else {
    filter = VehicleFilter("VEHID", vehicleId);
  }
  filter += " And [MULTIPLE] = 0";
  bool found = m_pInp->Load(filter);
  // The number drawn at the first pass goes into the transaction, where OpenForStore picks it up
  // instead of drawing a new one.
  if (found && s.byTrFirst != 0) m_pTran->SetDblNew("TRANNUM", m_pInp->GetDbl("TRANNUM"));
  return found ? 1 : 0;
}

// Makes the heavier of the two weighings the gross. First 30000 and now 80000 give gross 80000,
// tare 30000 and net 50000; first 80000 and now 30000 give the same weights with GRFIRST set.
// Equal weights take the second branch and give a net of 0.
void CTranUtl::SetWeights(const CWtValue& w, CWtValue& gross, CWtValue& tare, CWtValue& net) {
  CWtValue first = m_pInp->GetWtCur("TAREWT");
  if (w.GetAs(first.GetUnit()) < first.GetValue()) {
    gross = first;
    tare = w;
    m_pTran->SetBoolNew("GRFIRST", true);
    m_pTran->SetByteNew("GRTMODE", 1);
  } else {
    gross = w;
    tare = first;
    m_pTran->SetByteNew("TRTMODE", 1);
  }
  // The tare is converted to the gross's unit before the subtraction, since the two weighings may
  // differ in unit.
  net = CWtValue(gross.GetValue() - tare.GetAs(gross.GetUnit()), gross.GetUnit());
  m_pTran->SetWtNew("GROSSWT", gross);
  m_pTran->SetWtNew("TAREWT", tare);
  m_pTran->SetWtNew("NETWT", net);
}

// The one-pass case: the tare is the vehicle's stored VHTARE plus the stored tares of its
// trailers. VHTARE 15000 with trailers of 9000 and 8000 makes 32000, so a gross of 80000 leaves a
// net of 48000.
void CTranUtl::SetStoredTare(const CWtValue& w, CWtValue& gross, CWtValue& tare, CWtValue& net) {
  gross = w;
  tare = m_pTbl[0] ? m_pTbl[0]->GetWtCur("VHTARE") : CWtValue(0, w.GetUnit());
  // The trailers' tares: TRL, TRL2 and TRL3, each when its table is in use
  // and the transaction names one.
  struct Trl {
    const char* idField;
    const char* tareField;
  };
  static constexpr Trl kTrl[3] = {{"TRLID", "TARE1"}, {"TRLID2", "TARE2"}, {"TRLID3", "TARE3"}};
  for (int k = 0; k < 3; ++k) {
    // The first trailer is data table 4; the second and third have records and sets of their own,
    // indexed from 0.
    if (k == 0 ? !InUse(4) : !TrailerInUse(k - 1)) continue;
    std::string id = m_pTran->GetStrCur(kTrl[k].idField);
    if (id.empty()) continue;
    CTblData* rec = k == 0 ? m_pTbl[4].get() : m_pTrl[static_cast<std::size_t>(k - 1)].get();
    CIdRecordset* rs = k == 0 ? m_pTblSet[4].get() : m_pTrlSet[static_cast<std::size_t>(k - 1)].get();
    try {
      rs->SetFilter("[ID] = '" + SqlQuote(id) + "'");
      rs->Open("TRL");
      // The set serves for this one read only; rec keeps the row's values after Close and is read
      // below.
      bool found = !rs->IsEOF();
      rs->Close();
      rs->SetFilter({});
      // A trailer without a row adds nothing to the tare; a database error has the same effect and
      // shows no message.
      if (!found) continue;
    } catch (const dao::DaoError&) {
      rs->Close();
      rs->SetFilter({});
      continue;
    }
    CWtValue trlTare = rec->GetWt("TAREWT");
    tare += trlTare;
    m_pTran->SetWtNew(kTrl[k].tareField, trlTare);
    if (k == 1) m_pTran->SetStrNew("TRL2DESC", rec->GetStr("DESC"));
  }
  net = CWtValue(gross.GetValue() - tare.GetAs(gross.GetUnit()), gross.GetUnit());
  m_pTran->SetWtNew("GROSSWT", gross);
  m_pTran->SetWtNew("TAREWT", tare);
  m_pTran->SetWtNew("NETWT", net);
  // Mode 1 needs a MANTARE field that is false; a true value or a missing field gives 2.
  bool weighed = m_pTran->FindField("MANTARE") && !m_pTran->GetBoolCur("MANTARE");
  m_pTran->SetByteNew("TRTMODE", weighed ? 1 : 2);
}

void CTranUtl::StampStation(std::uint8_t scale, std::string_view oper) {
  m_pTran->SetByteNew("SCALE", scale);
  m_pTran->SetStrNew("STATION", Setting(m_pCfg, "STN"));
  m_pTran->SetStrNew("OPER", oper);
}

// --- rate and charges ---

int CTranUtl::LookupMaterialRate() {
  const CSysSettings& s = SysSettings();
  std::string ord = m_pTran->GetStrCur("ORDID"), mtl = m_pTran->GetStrCur("MTLID"), act = m_pTran->GetStrCur("ACTID");
  bool rateSet = false;
  auto lookup = [&](CIdRecordset* rs, CTblData* rec, const char* keyField, const std::string& key, int captionTable,
                    const char* tableName, bool required) -> int {
    // Both ids are quoted, and the row must match the order or account and the material together.
    std::string filter = std::string("[") + keyField + "] = '" + SqlQuote(key) + "' And [MTLID] = '" + SqlQuote(mtl) + "'";
    rs->SetFilter(filter);
    try {
      rs->Open();
    } catch (const dao::DaoError& e) {
      ReportError(e, tableName);
    }
    if (!rs->IsOpen()) {
      StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string(tableName)});
      return 0;
    }
    bool found = !rs->IsEOF();
    if (!found) {
      rs->Close();
      rs->SetFilter({});
      // -1 means absent but not needed, as opposed to 0, which stops the store.
      if (!required) return -1;
      Ask(tranmsg::NotOnOrder, tranmsg::NotOnOrderHelp, msgbox::IconExclamation,
          {s.dataCaptions[1], mtl, s.dataCaptions[static_cast<std::size_t>(captionTable)], key},
          {s.dataCaptions[1], s.dataCaptions[static_cast<std::size_t>(captionTable)]});
      return 0;
    }
    m_pTran->SetRateNew("RATEWT", rec->GetRate("RATEWT"));
    rateSet = true;
    return 1;
  };
  if (m_pOrdMtlSet && !ord.empty() && !mtl.empty())
    if (lookup(m_pOrdMtlSet.get(), m_pOrdMtl.get(), "ORDID", ord, 2, "ORDMTL", true) == 0) return 0;
  if (m_pAcctMtlSet && !act.empty() && !mtl.empty()) {
    // Comes after the order, so a rate found for the account replaces the order's. The system
    // setting bAmReq decides whether a missing row is a refusal.
    int r = lookup(m_pAcctMtlSet.get(), m_pAcctMtl.get(), "ACTID", act, 3, "ACCTMTL", s.bAmReq);
    if (r == 0) return 0;
    if (r < 0 && m_pTbl[1]) {
      m_pTran->SetRateNew("RATEWT", m_pTbl[1]->GetRate("RATEWT"));
      rateSet = true;
    }
  }
  // The material's own rate is the last resort, when neither lookup set one.
  if (!rateSet && m_pTbl[1]) m_pTran->SetRateNew("RATEWT", m_pTbl[1]->GetRate("RATEWT"));
  return 1;
}

void CTranUtl::RunCalcRate() { m_pSet->RunCalc("CALCRATE", false); }

// Works out the charges in m_pTran by scripts, in the way CHRGFLG asks: 0 by weight, 1 by load, 2
// by units. RunCalcRate must have run before it.
void CTranUtl::CalcCharges() {
  const std::uint8_t type = m_pTran->GetByteCur("TRTYP");
  // Types 8 and up have no bit in the masks.
  const std::uint8_t bit = type < 8 ? static_cast<std::uint8_t>(1u << type) : 0;
  const std::uint8_t noChg = m_pCfg ? m_pCfg->GetByte("NOCHG") : 0;
  // Leaves the charge fields as they are; nothing is set to zero.
  if (bit & noChg) return;
  const std::uint8_t flag = m_pTran->GetByteCur("CHRGFLG");
  if (flag == 2) {
    m_pSet->RunCalc("CALCUNT", false);
  } else {
    // Amounts that do not belong to the chosen way are zeroed, so that a value from an earlier
    // choice does not stay in the record.
    m_pTran->SetDblNew("UNITS", 0);
    if (flag == 1) m_pSet->RunCalc("CALCLD", false);
  }
  if (flag != 1) {
    m_pTran->SetDblNew("LDCHG", 0);
    if (flag == 0) {
      m_pSet->RunCalc("CALCWT", false);
      if (m_pCfg && m_pCfg->GetBool("UNT") && m_pCfg->GetBool("AUTOUNT")) m_pSet->RunCalc("AUTOUNT", false);
    }
  }
  if (m_pCfg && m_pCfg->GetBool("RNDCASH") && (bit & m_pCfg->GetByte("CASH"))) {
    const double a = m_pCfg->GetDbl("RNDAMT");
    // A rounding amount of 0 or less leaves the charge as it is.
    if (a > 0) {
      // x is the charge counted in rounding steps. With RNDAMT 0.25 a NETCH of 10.30 is 41.2
      // steps: type 1 gives 42 and 10.50, type 2 gives 41 and 10.25, and the default rounds to the
      // nearest, also 10.25.
      double x = m_pTran->GetDblCur("NETCH") / a;
      switch (m_pCfg->GetByte("RNDTYPE")) {
        case 1: x = std::ceil(x); break;
        case 2: x = std::floor(x); break;
        default: x = std::floor(x + 0.5); break;
      }
      m_pTran->SetDblNew("NETCH", a * x);
    }
  }
  // Runs after the rounding, so that these scripts see the rounded NETCH. CompleteTran reads
  // TRNCHG only after the last of them.
  for (const char* name : {"CALCTAX", "CALCDLV", "CALCFEE", "CALCEPA", "CALCTOT"}) m_pSet->RunCalc(name, false);
}

// --- completion ---

int CTranUtl::OpenForStore(std::string& vehicleId, double& number, bool twoPass) {
  const CSysSettings& s = SysSettings();
  try {
    m_pTranSet->Close();
    m_pTranSet->SetFilter({});
    m_pTranSet->SetSort({});
    m_pTranSet->Open("TRAN1", true);
    m_pTran->ClearStored();
  } catch (const dao::DaoError& e) {
    ReportError(e, "Open Tran");
    return 0;
  }
  try {
    m_pTranSndSet->Open({}, true);
  } catch (const dao::DaoError& e) {
    ReportError(e, "Open Tran Send");
    return 0;
  }
  for (int n = 0; n < kTables; ++n) {
    if (!m_pTbl[n]) continue;
    m_strId[n] = m_pTran->GetStrCur(TranKeyField(n));
    m_strIdQ[n] = SqlQuote(m_strId[n]);
    bool row = false;
    if (!m_strId[n].empty()) {
      std::string filter = n == 0 ? VehicleFilter("ID", m_strId[0]) : "[ID] = '" + m_strIdQ[n] + "'";
      if (!OpenGuardedForStore(*m_pTblSet[n], filter, {}, DataTableName(n))) return 0;
      row = !m_pTblSet[n]->IsEOF();
      // An id without a row does not stop the store; a message appears only if the table's flag
      // 0x02 asks for it. The set is closed so that UpdateForStore passes over this table.
      if (!row) {
        if (s.dataFlags[static_cast<std::size_t>(n)] & 0x02) {
          IStatusLine* line = StationStatusLine();
          if (line) line->ShowStatusText(LangString(tranmsg::RelatedMissingHelp, langtype::HelpLine));
          StationLangMessage(tranmsg::RelatedMissing, msgbox::IconExclamation, {m_strId[n]});
          if (line) line->ShowStatusText({});
        }
        m_pTblSet[n]->Close();
      }
    }
    // Without a row the record is cleared, or the scripts would still read the values of an
    // earlier transaction.
    if (!row) m_pTbl[n]->ClearAll(1);
  }
  for (int k = 0; k < 2; ++k) {
    std::string id = m_pTran->GetStrCur(k == 0 ? "TRLID2" : "TRLID3");
    if (id.empty() || !TrailerInUse(k)) continue;
    if (!OpenGuardedForStore(*m_pTrlSet[k], "[ID] = '" + SqlQuote(id) + "'", "TRL", "TRL")) return 0;
  }
  if (twoPass) {
    if (vehicleId.empty())
      vehicleId = s.byTrFirst == 2 ? TranNumberText(m_pTran->GetDblCur("TRANNUM")) : m_pTran->GetStrCur("VEHID");
    std::string filter;
    // With byTrFirst 2 the number identifies the first pass; with 1 the number is carried over but
    // the row is found by vehicle; with 0 number stays as it is and UpdateForStore draws one.
    if (s.byTrFirst == 2) {
      number = m_pTran->GetDblCur("TRANNUM");
      filter = "[TRANNUM] = " + TranNumberText(number);
    } else {
      if (s.byTrFirst == 1) number = m_pTran->GetDblCur("TRANNUM");
      filter = VehicleFilter("VEHID", vehicleId);
    }
    // Stays open on the main row, which CompleteTran deletes with the commit. Finding no row is
    // not an error here.
    if (!OpenGuardedForStore(*m_pInpSet, filter + " And [MULTIPLE] = 0", {}, "INP")) return 0;
  }
  std::string oper = m_pTran->GetStrCur("OPER");
  if (!oper.empty()) {
    try {
      m_pOperSet->SetFilter("[ID] = '" + SqlQuote(oper) + "'");
      m_pOperSet->Open();
    } catch (const dao::DaoError& e) {
      // An operator table that cannot be read is reported but does not hold up the transaction.
      ReportError(e, "OPER");
    }
  }
  return 1;
}

// True means the set is open, not that it found a row; callers test IsEOF for that. A failure is
// reported here, so they only need to leave.
bool CTranUtl::OpenGuardedForStore(CIdRecordset& rs, std::string_view filter, std::string_view source,
                                   std::string_view name) {
  rs.SetFilter(std::string(filter));
  try {
    rs.Open(source);
  } catch (const dao::DaoError& e) {
    ReportError(e, name);
  }
  if (!rs.IsOpen()) {
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string(name)});
    return false;
  }
  return true;
}

// Writes the accumulators, the weight log and the related rows. The caller must hold the ACCUM
// lock and an open transaction. On 0 the rollback, the closing and the report are already done
// here, so the caller simply returns.
int CTranUtl::UpdateForStore(double& number, const CDateTime& time, const CWtValue& gross, const CWtValue& tare,
                             const CWtValue& net, double charge, double units, std::uint8_t type, bool twoPass) {
  const CSysSettings& s = SysSettings();
  std::string context = "ACCUM";
  std::string change;
  try {
    m_pAccumSet->EditFresh();
    m_pSet->RunCalc("CNT1", true);
    m_pSet->RunCalc("CNT2", true);
    m_pAccum->CommitChanges(change, false);
    // A two-pass completion keeps the number of its first pass when one was drawn there; all
    // others take the next number from ACCUM.
    if (s.byTrFirst == 0 || !twoPass) {
      number = m_pAccum->GetDbl("TRANNUM");
      m_pAccum->SetDbl("TRANNUM", number + 1);
    }
    m_pInp->SetTime("TIMEIN", time);
    AccumValues v;
    v.type = type;
    v.loads = 1;
    v.net = net;
    v.charge = charge;
    v.units = units;
    // Comes after CommitChanges because it adds to the stored values directly.
    AddToAccumStored(v);
    m_pAccumSet->Update();

    context = "WTLOG";
    if (m_pTbl[0] && !m_strId[0].empty()) LogWeights(0, number, gross, tare, time, false);

    for (int n = 0; n < kTables; ++n) {
      // Tables without an id or a row were left closed by OpenForStore.
      if (!m_pTblSet[n] || !m_pTblSet[n]->IsOpen() || m_pTblSet[n]->IsEOF()) continue;
      context = DataTableName(n);
      CTblData& rec = *m_pTbl[n];
      for (int attempt = 0;; ++attempt) {
        try {
          // The edit is inside the loop, so a retry repeats the edit together with all the
          // additions and scripts that follow it.
          m_pTblSet[n]->EditFresh();
          rec.AddDbl("LDACCUM", 1);
          rec.AddWt("NETACCUM", net);
          rec.AddDbl("UNTACCUM", units);
          rec.AddDbl("CHGACCUM", charge);
          rec.SetTime("LASTUSED", time);
          if (n == 0) {
            m_pSet->RunCalc("UPDVEH", true);
            if (m_bFill) m_pSet->RunCalc("UPDVEHF", true);
            // A two-pass weighing renews the vehicle's stored tare, provided the station's TAREUPD
            // is on and the vehicle has TAREDAYS above 0. MANTARE is cleared because this tare was
            // weighed.
            if (twoPass && m_pCfg && m_pCfg->GetBool("TAREUPD") && rec.GetLongCur("TAREDAYS") > 0) {
              rec.SetWtNew("VHTARE", tare);
              rec.SetTimeNew("TARETIME", time);
              rec.SetBoolNew("MANTARE", false);
              rec.SetBoolNew("TWOPASS", false);
            }
          } else if (n == 1) {
            m_pSet->RunCalc("UPDMAT", true);
            if (m_bFill) m_pSet->RunCalc("UPDMATF", true);
          } else if (n == 3) {
            m_pSet->RunCalc("UPD3", true);
          }
          std::string rowChange;
          rec.CommitChanges(rowChange, false);
          m_pTblSet[n]->Update();
          break;
        } catch (const dao::DaoError& e) {
          // A row changed by another user at the same moment is done again
          // from the edit, a bounded number of times.
          if (e.code() != dao::err::RowChanged || attempt >= 9) throw;
          m_pTblSet[n]->CancelUpdate();
        }
      }
    }
    context = "ORDMTL";
    // Open only if LookupMaterialRate found the order's row for this material; the account's row
    // below works the same way.
    if (m_pOrdMtlSet && m_pOrdMtlSet->IsOpen() && !m_pOrdMtlSet->IsEOF()) {
      m_pOrdMtlSet->EditFresh();
      m_pSet->RunCalc("UPDOM", true);
      m_pOrdMtl->CommitChanges(change, false);
      m_pOrdMtlSet->Update();
    }
    context = "ACCTMTL";
    if (m_pAcctMtlSet && m_pAcctMtlSet->IsOpen() && !m_pAcctMtlSet->IsEOF()) {
      m_pAcctMtlSet->EditFresh();
      m_pSet->RunCalc("UPDAM", true);
      m_pAcctMtl->CommitChanges(change, false);
      m_pAcctMtlSet->Update();
    }
  } catch (const dao::DaoError& e) {
    // The rollback may itself fail; its error is dropped so that the first one is reported under
    // its own context.
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    // Closing comes before the report, so that the ACCUM lock is gone while a message waits for
    // its answer.
    CloseForStore();
    ReportError(e, context);
    return 0;
  }
  return 1;
}

// Returns the sets to closed and unfiltered and ends the ACCUM lock. It can run at whatever stage
// a store stops, since missing sets are skipped.
void CTranUtl::CloseForStore() {
  for (CIdRecordset* rs : {m_pInpSet.get(), m_pAccumSet.get(), m_pTranSet.get(), m_pOrdMtlSet.get(),
                           m_pAcctMtlSet.get(), m_pOperSet.get(), m_pTranSndSet.get(), m_pTrlSet[0].get(),
                           m_pTrlSet[1].get()}) {
    if (!rs) continue;
    rs->Close();
    rs->SetFilter({});
  }
  m_pAccumSet->SetDenyWrite(false);
  for (auto& rs : m_pTblSet) {
    if (!rs) continue;
    rs->Close();
    rs->SetFilter({});
  }
}

CTranResult CTranUtl::CompleteTran(std::string& vehicleId, const CWtValue& gross, const CWtValue& tare,
                                   const CWtValue& net, bool twoPass, bool ask, bool skipLimit,
                                   CDevCommPort* pTicketDev) {
  // Completes one transaction in a fixed order: open the sets, settle rate, charges and questions,
  // lock ACCUM, begin, update totals, add the TRAN1 row, delete the first pass, commit. Up to the
  // commit each way out closes the sets again; tickets and notices come only after it.
  CTranResult result;
  // For refusals before the lock: no transaction is open yet, so closing the sets is enough.
  auto refuse = [&](TranRefusal why) {
    CloseForStore();
    result.status = TranStatus::Refused;
    result.reason = why;
    return result;
  };
  const std::uint8_t chargeFlag = m_pTran->GetByteCur("CHRGFLG");
  if (!m_pDb || !m_pDb->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    result.reason = TranRefusal::NotOpen;
    return result;
  }
  // A second completion in this process is refused: it would wait on its own lock.
  if (g_bCompleting) {
    result.status = TranStatus::Refused;
    result.reason = TranRefusal::Busy;
    return result;
  }
  const CSysSettings& s = SysSettings();
  double number = 0;
  if (!OpenForStore(vehicleId, number, twoPass)) {
    CloseForStore();
    result.reason = TranRefusal::NotOpen;
    return result;
  }
  // Everything that may ask, refuse or wait comes before the lock.
  if (!LookupMaterialRate()) return refuse(TranRefusal::Rate);
  // Runs on the rate just looked up and before TestCond, so that the condition sees the final
  // rate.
  RunCalcRate();
  if (TestCond(7) && AskPrompt(0) != msgbox::IdYes) return refuse(TranRefusal::Condition);
  const std::uint8_t type = m_pTran->GetByteCur("TRTYP");
  CalcCharges();
  const double charge = m_pTran->GetDblCur("TRNCHG"), units = m_pTran->GetDblCur("UNITS");
  // Needs the charge and units just calculated, and the order row that LookupMaterialRate left
  // open.
  if (!skipLimit && !CheckOrderLimit(net, charge, units, chargeFlag, false)) return refuse(TranRefusal::OrderLimit);
  bool print = true;
  if (ask && m_pCfg && m_pCfg->GetBool("ASKPRT")) {
    int answer = Ask(tranmsg::PrintTicket, tranmsg::PrintTicketHelp, 0x03 | msgbox::IconQuestion, {});
    // Cancel stores nothing and is logged; No stores the transaction and only leaves out the
    // tickets that depend on the answer.
    if (answer == msgbox::IdCancel) {
      if (m_pSysLog)
        m_pSysLog->Write(tranevent::PrintCancelled, false,
                         platform::sys::formatText("%s %s %g lb %g lb", m_pTran->GetStrCur("VEHID"),
                                                   m_pTran->GetStrCur("MTLID"), gross.GetAs(WTU_POUND),
                                                   tare.GetAs(WTU_POUND)));
      return refuse(TranRefusal::Cancelled);
    }
    print = answer == msgbox::IdYes;
  }

  // Lives until the method returns, so CompletionInProgress stays true during AfterStore too,
  // whose waits dispatch messages.
  NumberingLock guard;
  TranRefusal refusal = TranRefusal::None;
  if (!OpenAccumLocked(refusal)) {
    CloseForStore();
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  // CloseForStore also gives up the ACCUM lock taken just before.
  if (!BeginLocked(refusal)) {
    CloseForStore();
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  const CDateTime time = StoreTime(true);
  if (!UpdateForStore(number, time, gross, tare, net, charge, units, type, twoPass)) {
    result.status = TranStatus::Failed;
    return result;
  }
  const bool logOpened = m_pSysLog && s.lTranSnd != 0 ? m_pSysLog->OpenSets() : false;
  std::string context = "TRAN1";
  try {
    CDateTime out = m_pTran->GetTimeCur("TIMEOUT");
    // A TIMEOUT already set by the operator or a script is kept; only an invalid or empty one gets
    // the store time.
    if (out.GetStatus() != CDateTime::valid || out.GetValue() == EmptyDateTime().GetValue())
      m_pTran->SetTimeNew("TIMEOUT", time);
    m_pTran->SetDblNew("TRANNUM", number);
    std::string change;
    m_pTran->CommitChanges(change, false);
    m_pTranSet->AddNew();
    m_pTranSet->Update();
    // Puts the set on the row just added, so that the fields copied below come from it.
    m_pTranSet->MoveToLastModified();
    // Queues the transaction for sending within the same commit, so a rolled back transaction
    // leaves no entry.
    if (s.lTranSnd != 0) {
      context = "TRANSND";
      m_pTranSnd->ClearAll(1);
      m_pTranSnd->SetDbl("TRANNUM", number);
      m_pTranSnd->SetLong("SNDTO", s.lTranSnd);
      m_pTranSnd->SetStr("STATION", m_pTran->GetStr("STATION"));
      m_pTranSnd->SetLong("MULTIPLE", m_pTran->GetLong("MULTIPLE"));
      m_pTranSndSet->AddNew();
      m_pTranSndSet->Update();
      if (m_pSysLog) {
        std::string text = "30 \"" + TranNumberText(number) + "~0\"";
        m_pTran->DumpAll(text);
        m_pSysLog->WriteTran(sysevent::RecordAdded, false, text);
      }
    }
    context = "INP";
    // The first pass goes together with the new row. A set that is closed or found nothing is
    // passed over, and m_bKeepInp leaves the row waiting.
    if (!m_bKeepInp && m_pInpSet->IsOpen() && !m_pInpSet->IsEOF()) m_pInpSet->Delete();
    Commit(s.bNet);
  } catch (const dao::DaoError& e) {
    m_pTranSet->CancelUpdate();
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    if (logOpened) m_pSysLog->CloseSets();
    CloseForStore();
    // The number is already in TRAN1. This counts as a refusal with its own message rather than a
    // failure, and the rollback has undone the totals and the step of TRANNUM.
    if (e.code() == dao::err::DuplicateKey && context == "TRAN1") {
      Ask(tranmsg::DuplicateNumber, tranmsg::DuplicateNumberHelp, msgbox::IconExclamation, {number},
          {s.tranCaptions[0]});
      result.status = TranStatus::Refused;
      result.reason = TranRefusal::DuplicateNumber;
    } else {
      ReportError(e, context);
      result.status = TranStatus::Failed;
    }
    return result;
  }
  if (logOpened) m_pSysLog->CloseSets();
  // Ends the ACCUM lock before printing and notices, which can take long.
  CloseForStore();
  result.status = TranStatus::Stored;
  result.number = number;

  // After the commit, with the lock released.
  if (m_pDev) m_pDev->ShowChildCharges(type, m_pSet.get());
  AfterStore(print, number, pTicketDev);
  return result;
}

// Does the work that follows a commit: pictures, tickets, text output, device and station notices.
// Nothing here can undo the transaction.
void CTranUtl::AfterStore(bool print, double number, CDevCommPort* pTicketDev) {
  const CSysSettings& s = SysSettings();
  // A negative number comes from CompleteMulti: -1041 stands for 1041 with m_pTran already holding
  // the sums. Otherwise the stored row is loaded, so that the tickets show what TRAN1 holds.
  if (number < 0) {
    number = -number;
  } else {
    m_pTran->Load("[TRANNUM] = " + TranNumberText(number), "TRAN1");
  }
  if (Host().GetCamera()) StoreMedia(number);
  if (print) {
    if (m_bTktOn[2]) PrintTicket(false, 2, pTicketDev);
    if (m_bTktOn[3]) PrintTicket(false, 3, nullptr);
  }
  // Not tied to print: ticket 0 comes out even when the operator answered No.
  if (m_bTktOn[0]) PrintTicket(false, 0, nullptr);
  if (HasAsciiOutput()) OutputAscii();
  if (m_pDev) {
    m_pDev->m_strLogText = TranNumberText(number);
    if (m_pDev->IsCmd("TRFDONE")) m_pDev->SendCmd("TRFDONE");
    if (m_pDev->GetThres().GetValue() != 0) m_pDev->ExitChildDevices();
  }
  if (s.bNet) {
    // Kinds 151 and 26 go only to another station's scale of this number;
    // kind 25 tells every station's transaction window the next number.
    const bool other = Host().IsOtherStationScale(m_byScale);
    if (other) Host().SendStationRecord(stationkind::TerminalDone, m_byScale, {});
    Host().SendStationRecord(stationkind::TranNumber, m_byScale, TranNumberText(number + 1));
    // Sets the notices apart, so that the two for the other station's scale do not follow each
    // other directly.
    NetDelay();
    if (other) Host().SendStationRecord(stationkind::TranStored, m_byScale, TranNumberText(number));
  }
  if (!(m_pCfg && m_pCfg->GetBool("MM"))) Host().NotifyUpdateProgram();
}

// Takes a picture under the transaction's number and then renames those of the first pass to
// match. AfterStore calls it only when there is a camera.
void CTranUtl::StoreMedia(double number) {
  const std::string n = TranNumberText(number);
  const std::string data = Host().GetDataFolder();
  if (CVideoCapture* camera = Host().GetCamera()) {
    camera->Capture(MediaFolder(data, 30), 30, n, "Transaction", 0, 1, 0);
    WaitPumpingOrSleep(700);
  }
  // The first pass's pictures follow the transaction: the vehicle's own
  // files, found by their literal prefix, take the transaction's name with
  // the part from their last '_' on.
  const std::string vehicle = m_pTran->GetStrCur("VEHID");
  // The vehicle id becomes part of a file name prefix: an empty one names no vehicle, and one with
  // a slash or two dots could point outside the folder. The pictures then stay where they are.
  if (vehicle.empty() || vehicle.find('/') != std::string::npos || vehicle.find("..") != std::string::npos) return;
  // A file ending in _1.jpg becomes 30_, the encoded number and _1.jpg. If that name is already
  // taken, the file keeps its old place, since MoveMediaFile does not replace.
  MoveItemMedia(MediaFolder(data, 40), MediaPrefix(40, vehicle), MediaFolder(data, 30), "30_" + EncodeMediaId(n));
}
