// Multi-record transactions: several loads of one vehicle (MREC 1 and 3) or
// several materials in one load (MREC 2) wait in INP and become TRAN1 rows
// under one number.

#include <algorithm>
#include <vector>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Database.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

namespace {

// The id is quoted because an apostrophe in it would end the literal early.
std::string VehFilter(std::string_view v) { return "[VEHID] = '" + SqlQuote(v) + "'"; }

// Carries further material n from the MM record into an INP row. MM counts the charge flag from 0
// and INP from 1: MM 0 becomes 1 and AMT goes to LDCHG, MM 1 becomes 2 and AMT goes to UNITS.
// Other flags take no amount along.
void SetMaterialRow(CTblData& inp, const CTblData& mm, int n, const std::string& material) {
  const std::string s = std::to_string(n);
  inp.SetStr("MTLID", material);
  inp.SetStr("ACTID", mm.GetStrCur("ACTID" + s));
  const std::uint8_t flag = static_cast<std::uint8_t>(mm.GetByteCur("CHRGFLG" + s) + 1);
  inp.SetByte("CHRGFLG", flag);
  if (flag == 1) inp.SetDbl("LDCHG", mm.GetDblCur("AMT" + s));
  if (flag == 2) inp.SetDbl("UNITS", mm.GetDblCur("AMT" + s));
}

}  // namespace

// Loads the vehicle's waiting rows: the first stays the main one, the next nine fill slots 2 to 10
// of the MM record. Returns 1 when the vehicle has a row, 0 when it has none.
int CTranUtl::RecallMaterialRows(std::string_view vehicleId) {
  // 255 marks a slot that has no INP row; StoreFirstPassMM decides by it between adding and
  // editing.
  m_byMultiple.fill(255);
  // The further materials are those of the rows found, nothing else.
  m_pMM->ClearAll(1);
  for (int n = 2; n <= 12; ++n) m_pMM->SetByte("CHRGFLG" + std::to_string(n), 1);
  int found = 0;
  try {
    m_pInpSet->SetFilter(VehFilter(vehicleId));
    m_pInpSet->SetSort("[MULTIPLE]");
    m_pInpSet->Open();
    if (!m_pInpSet->IsEOF()) {
      found = 1;
      int r = 0;
      // The loop starts with MoveNext because the first row in MULTIPLE order is the main
      // material. Row r goes to slot r + 2, its MULTIPLE to m_byMultiple[r].
      for (m_pInpSet->MoveNext(); !m_pInpSet->IsEOF() && r < 9; m_pInpSet->MoveNext(), ++r) {
        const int n = r + 2;
        const std::string s = std::to_string(n);
        m_byMultiple[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(m_pInp->GetLong("MULTIPLE"));
        m_pMM->SetStr("MTLID" + s, m_pInp->GetStr("MTLID"));
        m_pMM->SetStr("ACTID" + s, m_pInp->GetStr("ACTID"));
        std::uint8_t flag = m_pInp->GetByte("CHRGFLG");
        // A row with flag 0 is taken as 1, since the flag is lowered by one for MM and 0 would
        // wrap to 255.
        if (flag == 0) flag = 1;
        m_pMM->SetByte("CHRGFLG" + s, static_cast<std::uint8_t>(flag - 1));
        m_pMM->SetDbl("AMT" + s, flag == 1 ? m_pInp->GetDbl("LDCHG") : (flag == 2 ? m_pInp->GetDbl("UNITS") : 0));
      }
      // Back to the main row, since the loop left the set on a later row or past the end.
      m_pInpSet->MoveFirst();
    }
  } catch (const dao::DaoError& e) {
    ReportError(e, "INP");
  }
  // Reached after an error too, so that the sort and filter do not stay for the next user of the
  // set.
  m_pInpSet->Close();
  m_pInpSet->SetSort({});
  m_pInpSet->SetFilter({});
  return found;
}

// Writes the main material as MULTIPLE 0 and then one row for each filled slot. StoreOpenTran
// calls it inside its transaction and handles a DaoError, so nothing is caught here.
void CTranUtl::StoreOpenMaterialRows() {
  std::string change;
  m_pInpSet->SetFilter({});
  m_pInpSet->Open({}, true);
  m_pInp->CommitChanges(change, false);
  m_pInp->SetLong("MULTIPLE", 0);
  m_pInpSet->AddNew();
  m_pInpSet->Update();
  m_pMM->CommitChanges(change, false);
  int written = 0;
  for (int n = 2; n <= 10; ++n) {
    const std::string material = m_pMM->GetStrCur("MTLID" + std::to_string(n));
    // Empty slots use up no number: materials in slots 2 and 5 get MULTIPLE 1 and 2.
    if (material.empty()) continue;
    // STORE runs for each row before SetMaterialRow, which then puts the slot's own material,
    // account and amount over it.
    m_pSet->RunCalc("STORE", true);
    m_pInp->CommitChanges(change, false);
    SetMaterialRow(*m_pInp, *m_pMM, n, material);
    m_pInp->SetLong("MULTIPLE", ++written);
    m_pInpSet->AddNew();
    m_pInpSet->Update();
  }
  m_pInpSet->Close();
}

// Brings the vehicle's INP rows in line with the slots on screen: filled slots are added or
// edited, emptied ones deleted, all in one transaction. It relies on m_byMultiple as
// RecallMaterialRows left it.
void CTranUtl::StoreFirstPassMM(bool skipMain) {
  if (!m_pMM) return;
  const std::string v = m_pTran->GetStrCur("VEHID");
  std::string change;
  TranRefusal refusal = TranRefusal::None;
  if (!BeginLocked(refusal)) return;
  try {
    m_pInpSet->SetFilter({});
    m_pInpSet->Open();
    // k = 0 is the main material, taken from the transaction; k from 1 to 9 are slots 2 to 10.
    // skipMain leaves the main row untouched.
    for (int k = skipMain ? 1 : 0; k <= 9; ++k) {
      const int n = k + 1;
      const std::string material = k == 0 ? m_pTran->GetStrCur("MTLID") : m_pMM->GetStrCur("MTLID" + std::to_string(n));
      const std::uint8_t recalled = k == 0 ? 0 : m_byMultiple[static_cast<std::size_t>(k - 1)];
      const bool hasRow = k == 0 ? true : recalled != 255;
      const std::string rowFilter = VehFilter(v) + " And [MULTIPLE] = " + std::to_string(k == 0 ? 0 : recalled);
      if (material.empty()) {
        // The user emptied a slot that had been recalled with a row, so the row goes as well.
        if (k > 0 && hasRow && m_pInpSet->FindFirst(rowFilter)) m_pInpSet->Delete();
        continue;
      }
      m_pSet->RunCalc("STORE", true);
      bool adding = k > 0 && !hasRow;
      // The main row has no entry in m_byMultiple, so only a search tells whether it exists.
      if (k == 0) adding = !m_pInpSet->FindFirst(rowFilter);
      if (adding) {
        m_pInpSet->AddNew();
        m_pInp->CommitChanges(change, false);
        m_pInp->SetStr("VEHID", v);
        m_pInp->SetLong("MULTIPLE", k);
      } else {
        // The break leaves only the loop; the slots already handled are still committed below.
        if (k > 0 && !m_pInpSet->FindFirst(rowFilter)) break;  // gone meanwhile: stop here
        m_pInpSet->EditFresh();
        m_pInp->CommitChanges(change, false);
      }
      m_pInp->SetStr("MTLID", material);
      if (k > 0) SetMaterialRow(*m_pInp, *m_pMM, n, material);
      m_pInpSet->Update();
    }
    m_pInpSet->Close();
    m_pDb->workspace().commitTrans(SysSettings().bNet ? dao::CommitOption::ForceFlush : dao::CommitOption::Normal);
  } catch (const dao::DaoError& e) {
    m_pInpSet->CancelUpdate();
    m_pInpSet->Close();
    // A failing rollback is swallowed so that the first error is the one reported.
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    ReportError(e, "INP");
  }
}

CTranResult CTranUtl::StoreMultiRecord(const CWtValue& gross, const CWtValue& tare, const CWtValue& net, bool base) {
  CTranResult result;
  const CSysSettings& s = SysSettings();
  // StoreOpenTran and the lock below belong to one running store at a time, so a call that arrives
  // during another is turned away.
  if (CompletionInProgress()) {
    result.status = TranStatus::Refused;
    result.reason = TranRefusal::Busy;
    return result;
  }
  const std::string v = m_pTran->GetStrCur("VEHID");
  try {
    // In mode 3 the loads hang on a base row. When the vehicle has none, the gross is stored as
    // its first pass. This comes before BeginLocked because StoreOpenTran begins and commits a
    // transaction of its own.
    if (s.byMrec == 3 && base) {
      CIdRecordset probe(*m_pDb, *m_pInp);
      probe.SetFilter(VehFilter(v));
      probe.Open();
      const bool none = probe.IsEOF();
      probe.Close();
      if (none) {
        CTranResult first = StoreOpenTran(v, gross, 0, nullptr);
        if (!first.Stored()) return first;
      }
    }
  } catch (const dao::DaoError& e) {
    ReportError(e, "INP");
    return result;
  }
  TranRefusal refusal = TranRefusal::None;
  if (!BeginLocked(refusal)) {
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  try {
    m_pInpSet->SetFilter(VehFilter(v));
    m_pInpSet->Open();
    std::int32_t highest = 0;
    bool baseSeen = false;
    // One pass over the vehicle's rows finds the highest MULTIPLE and, in mode 3, gives the base
    // row the current tare for the next load.
    for (; !m_pInpSet->IsEOF(); m_pInpSet->MoveNext()) {
      const std::int32_t m = m_pInp->GetLong("MULTIPLE");
      highest = std::max(highest, m);
      if (s.byMrec == 3 && m == 0 && !baseSeen) {
        baseSeen = true;
        m_pInpSet->EditFresh();
        m_pInp->SetWt("TAREWT", tare);
        m_pInpSet->Update();
      }
    }
    m_pInpSet->Close();
    // The loop left the last row's values in m_pInp; they must not leak into the new row.
    m_pInp->ClearAll(1);
    m_pSet->RunCalc("STMULTI", true);
    std::string change;
    m_pInp->CommitChanges(change, false);
    m_pInp->SetWt("GROSSWT", gross);
    m_pInp->SetWt("TAREWT", tare);
    m_pInp->SetWt("NETWT", net);
    // Rows 0, 1 and 2 make the new one 3; a vehicle without rows starts at 1.
    m_pInp->SetLong("MULTIPLE", highest + 1);
    m_pInp->SetTime("TIMEOUT", Now());
    m_pInpSet->SetFilter({});
    m_pInpSet->Open({}, true);
    m_pInpSet->AddNew();
    m_pInpSet->Update();
    m_pInpSet->Close();
    m_pDb->workspace().commitTrans(s.bNet ? dao::CommitOption::ForceFlush : dao::CommitOption::Normal);
  } catch (const dao::DaoError& e) {
    m_pInpSet->CancelUpdate();
    m_pInpSet->Close();
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    ReportError(e, "INP");
    return result;
  }
  m_pInpSet->SetFilter({});
  result.status = TranStatus::Stored;
  return result;
}

CTranResult CTranUtl::CompleteMulti(const CWtValue& gross, const CWtValue& tare, const CWtValue& net,
                                    CDevCommPort* pDev, std::uint8_t scale, std::string_view oper, bool force) {
  CTranResult result;
  const CSysSettings& s = SysSettings();
  const std::uint8_t mrec = s.byMrec;
  if (CompletionInProgress()) {
    result.status = TranStatus::Refused;
    result.reason = TranRefusal::Busy;
    return result;
  }
  const std::string v = m_pTran->GetStrCur("VEHID");
  // One time for all rows of this completion, however long the store takes.
  const CDateTime t = Now();

  // The current weighing, stored after the others.
  std::unique_ptr<CTblData> extra;
  bool withExtra = mrec == 3;
  // In mode 1 the current weighing becomes a row only if the scale really carries something: with
  // an increment of 20 the gross must exceed 60. force skips that comparison but not the device
  // state.
  if (mrec == 1) {
    const std::uint8_t unit = UnitSettings().GetCurrentUnit();
    const double threshold = 3 * UnitSettings().GetIncrement(unit);
    withExtra = (gross.GetAs(unit) > threshold || force) && !(pDev && pDev->GetState() == 4);
  }
  if (withExtra) {
    // A copy is needed because the row loop overwrites and clears m_pTran before this weighing is
    // stored.
    extra = std::make_unique<CTblData>(m_pDb, "TRAN1");
    extra->Init(30);
    extra->AssignNewFrom(*m_pTran);
  }
  // Starts as the transaction with its nine amounts reset; AddSumSet then adds each stored row.
  CTblData totals(m_pDb, "TRAN1");
  totals.Init(30);
  totals.AssignNewFrom(*m_pTran);
  static const char* const kTotals[9] = {"GROSSWT", "TAREWT", "NETWT", "NETCH", "TAX", "DLV", "LDCHG", "FEE", "TRNCHG"};
  for (const char* f : kTotals) {
    if (CFldItem* item = totals.FindField(f)) item->Reset(1);
  }

  if (!OpenSets({}, {})) {
    CloseSets();
    result.reason = TranRefusal::NotOpen;
    return result;
  }
  NumberingLock guard;
  // Closed so that OpenAccumLocked can open it anew with writes by others denied.
  m_pAccumSet->Close();
  TranRefusal refusal = TranRefusal::None;
  if (!OpenAccumLocked(refusal) || !BeginLocked(refusal)) {
    CloseSets();
    m_pAccumSet->SetDenyWrite(false);
    result.status = refusal == TranRefusal::LockTimeout ? TranStatus::Refused : TranStatus::Failed;
    result.reason = refusal;
    return result;
  }
  // Bound to m_pTran, so AddNew and Update write whatever that record holds at the moment.
  CIdRecordset append(*m_pDb, *m_pTran);
  std::string change;
  double number = 0;
  try {
    m_pAccumSet->EditFresh();
    // Taken once: all rows share this number and differ by MULTIPLE.
    number = m_pAccum->GetDbl("TRANNUM");
    m_pAccum->SetDbl("TRANNUM", number + 1);
    m_pAccumSet->Update();
    append.Open("TRAN1", true);

    // The rows of the vehicle, in the order of their MULTIPLE.
    std::vector<std::int32_t> rows;
    // The numbers are gathered first because the loop below deletes rows and moves the set by its
    // own searches.
    for (bool more = m_pInpSet->FindFirst(VehFilter(v)); more; more = m_pInpSet->FindNext(VehFilter(v)))
      rows.push_back(m_pInp->GetLong("MULTIPLE"));
    std::sort(rows.begin(), rows.end());
    int k = 0;
    std::int32_t highest = 0;
    for (std::int32_t multiple : rows) {
      highest = std::max(highest, multiple);
      if (!m_pInpSet->FindFirst(VehFilter(v) + " And [MULTIPLE] = " + std::to_string(multiple))) continue;
      // The base row of mode 3 is only deleted; it gets no TRAN1 row.
      const bool baseRow = mrec == 3 && multiple == 0;
      if (!baseRow) {
        // In mode 2 the rows are materials of one load. The first carries the whole gross, tare
        // and net and the others zero weights, so that the load's weight is added once.
        if (mrec == 2) {
          if (k == 0) {
            m_pTran->AssignNewFrom(totals);
            ReadRelated(true);
            StampStation(scale, oper);
            m_pTran->SetTimeNew("TIMEOUT", t);
            m_pTran->SetWtNew("GROSSWT", gross);
            m_pTran->SetWtNew("TAREWT", tare);
            m_pTran->SetWtNew("NETWT", net);
            m_pTran->SetLongNew("MULTIPLE", multiple);
          } else {
            m_pSet->RunCalc("RDMULTI", true);
            ReadRelated(true);
            StampStation(scale, oper);
            m_pTran->SetTimeNew("TIMEOUT", t);
            const std::uint8_t unit = UnitSettings().GetStorageUnit();
            for (const char* w : {"GROSSWT", "TAREWT", "NETWT"}) m_pTran->SetWtNew(w, CWtValue(0, unit));
          }
        } else {
          m_pSet->RunCalc("RDMULTI", false);
          ReadRelated(true);
          StampStation(scale, oper);
        }
        // Rate, then charges, then accumulators: each step reads what the one before left in
        // m_pTran.
        RunCalcRate();
        CalcCharges();
        UpdateAccum(false, false, k == 0);
        m_pTran->CommitChanges(change, false);
        m_pTran->SetDbl("TRANNUM", number);
        AddSumSet(totals);
        append.AddNew();
        append.Update();
        ++k;
      }
      // Inside the transaction, so a rollback brings the waiting row back.
      m_pInpSet->Delete();
      m_pInp->ClearAll(1);
      m_pTran->ClearAll(1);
    }
    if (extra) {
      m_pTran->AssignNewFrom(*extra);
      // The row's net is set before its charges and totals, so that the
      // accumulators add what the row holds.
      if (mrec == 3 || rows.empty()) m_pTran->SetWtNew("NETWT", net);
      // Follows the highest waiting row: after rows 0 to 2 it is 3, without rows 1.
      m_pTran->SetLongNew("MULTIPLE", rows.empty() ? 1 : highest + 1);
      m_pTran->SetTimeNew("TIMEOUT", t);
      ReadRelated(true);
      RunCalcRate();
      CalcCharges();
      UpdateAccum(false, false, false);
      m_pTran->CommitChanges(change, false);
      m_pTran->SetDbl("TRANNUM", number);
      AddSumSet(totals);
      append.AddNew();
      append.Update();
    }
    // From here m_pTran holds the sums, which the condition and the tickets use.
    m_pTran->AssignNewFrom(totals);
    m_pTran->CommitChanges(change, false);
    if (mrec == 2) ReadRelated(true);
    m_pTran->SetDbl("TRANNUM", number);
    m_pTran->SetTime("TIMEOUT", t);
    // k counts the rows that came out of INP, without the current weighing, capped at 255 to fit
    // the byte.
    if (CTblData* mem = StationGlobals().pMem) mem->SetByte("NREC", static_cast<std::uint8_t>(std::min(k, 255)));
    append.Close();
    if (TestCond(7) && AskPrompt(0) != msgbox::IdYes) {
      // Refused: nothing of the completion stays, the first passes wait on.
      m_pDb->workspace().rollback();
      CloseSets();
      m_pAccumSet->SetDenyWrite(false);
      result.status = TranStatus::Refused;
      result.reason = TranRefusal::Condition;
      return result;
    }
    m_pDb->workspace().commitTrans(dao::CommitOption::ForceFlush);
  } catch (const dao::DaoError& e) {
    append.CancelUpdate();
    append.Close();
    try {
      m_pDb->workspace().rollback();
    } catch (const dao::DaoError&) {
    }
    CloseSets();
    m_pAccumSet->SetDenyWrite(false);
    ReportError(e, "INP");
    return result;
  }
  CloseSets();
  m_pAccumSet->SetDenyWrite(false);
  result.status = TranStatus::Stored;
  result.number = number;
  // The negative number tells AfterStore not to reload m_pTran from TRAN1, which would replace the
  // sums with a single row.
  AfterStore(true, -number, pDev);
  return result;
}
