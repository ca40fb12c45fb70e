// Accumulators (the ACCUM period totals and the data rows' totals) and the
// order-material limits.

#include <cmath>
#include <cstdio>

#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "platform/sys/Format.h"
#include "platform/dao/Database.h"
#include "weighing/tran/TranUtl.h"

// Gives the transaction field that holds the id for data table n; UpdateAccum finds the rows to
// add to through it.
const char* TranKeyField(int table);

namespace {

// Joins the parts of a total's field name: kind "LD", set 2 and letter 'A' give LDACC2A. The kinds
// used here have at most three letters, so the name fits the 16 bytes.
std::string AccName(const char* kind, int set, char letter) {
  char name[16];
  std::snprintf(name, sizeof name, "%sACC%d%c", kind, set, letter);
  return name;
}

}  // namespace

// One transaction counts as one load. A reversal negates the four amounts but keeps the type, so
// that adding them takes the amounts out of the same letter's totals.
CTranUtl::AccumValues CTranUtl::GetAccumValues(const CTblData& tran, bool reversal) const {
  AccumValues v;
  v.type = tran.GetByteCur("TRTYP");
  v.loads = 1;
  v.net = tran.GetWtCur("NETWT");
  v.charge = tran.GetDblCur("TRNCHG");
  v.units = tran.GetDblCur("UNITS");
  if (reversal) {
    v.loads = -v.loads;
    v.net = -v.net;
    v.charge = -v.charge;
    v.units = -v.units;
  }
  return v;
}

// Works on the current and new values of the record, so the caller must follow it with
// CommitChanges and Update, as UpdateAccum does.
void CTranUtl::AddToAccumRecord(const AccumValues& v) {
  const char c = AccumLetter(v.type);
  for (int d = 1; d <= 4; ++d) {
    std::string ld = AccName("LD", d, c), wt = AccName("WT", d, c), chg = AccName("CHG", d, c),
                unt = AccName("UNT", d, c);
    m_pAccum->SetDblNew(ld, m_pAccum->GetDblCur(ld) + v.loads);
    m_pAccum->SetWtNew(wt, m_pAccum->GetWtCur(wt) + v.net);
    m_pAccum->SetDblNew(chg, m_pAccum->GetDblCur(chg) + v.charge);
    m_pAccum->SetDblNew(unt, m_pAccum->GetDblCur(unt) + v.units);
  }
}

// Adds to the same sixteen totals through AddDbl and AddWt. UpdateForStore calls it after its own
// CommitChanges and right before Update.
void CTranUtl::AddToAccumStored(const AccumValues& v) {
  const char c = AccumLetter(v.type);
  for (int d = 1; d <= 4; ++d) {
    m_pAccum->AddDbl(AccName("LD", d, c), v.loads);
    m_pAccum->AddWt(AccName("WT", d, c), v.net);
    m_pAccum->AddDbl(AccName("CHG", d, c), v.charge);
    m_pAccum->AddDbl(AccName("UNT", d, c), v.units);
  }
}

// Adds the record in m_pTran to its data rows, its order-material and account-material rows and
// ACCUM. It begins no transaction itself; CompleteMulti calls it inside its own, so that a
// rollback there takes these additions back too.
void CTranUtl::UpdateAccum(bool reversal, bool writeTran, bool vehicleScript) {
  const AccumValues v = GetAccumValues(*m_pTran, reversal);
  const char* matScript = reversal ? "UPDMATX" : "UPDMAT";
  const char* omScript = reversal ? "UPDOMX" : "UPDOM";
  const char* amScript = reversal ? "UPDAMX" : "UPDAM";
  const char* actScript = reversal ? "UPD3X" : "UPD3";
  std::string change;
  for (int n = 0; n < kTables; ++n) {
    if (!m_pTbl[n] || !m_pTblSet[n]) continue;
    m_strId[n] = m_pTran->GetStrCur(TranKeyField(n));
    m_strIdQ[n] = SqlQuote(m_strId[n]);
    if (m_strId[n].empty()) continue;
    if (!m_pTblSet[n]->IsOpen()) m_pTblSet[n]->Open();
    // A missing row is skipped without a message; the amounts still go into ACCUM below.
    if (!m_pTblSet[n]->FindFirst("[ID] = '" + m_strIdQ[n] + "'")) continue;
    CTblData& rec = *m_pTbl[n];
    m_pTblSet[n]->EditFresh();
    rec.AddDbl("LDACCUM", v.loads);
    rec.AddWt("NETACCUM", v.net);
    rec.AddDbl("UNTACCUM", v.units);
    rec.AddDbl("CHGACCUM", v.charge);
    // The scripts run between the additions and CommitChanges, so that what they change goes out
    // with the same Update.
    if (n == 1) m_pSet->RunCalc(matScript, true);
    if (n == 3) m_pSet->RunCalc(actScript, true);
    // CompleteMulti asks for this with its first row only, so that several rows under one number
    // run UPDVEH once.
    if (n == 0 && vehicleScript) m_pSet->RunCalc("UPDVEH", true);
    rec.CommitChanges(change, false);
    m_pTblSet[n]->Update();
  }
  const std::string ord = m_pTran->GetStrCur("ORDID"), mtl = m_pTran->GetStrCur("MTLID"),
                    act = m_pTran->GetStrCur("ACTID");
  if (m_pOrdMtlSet && !ord.empty() && !mtl.empty()) {
    if (!m_pOrdMtlSet->IsOpen()) m_pOrdMtlSet->Open();
    if (m_pOrdMtlSet->FindFirst("[ORDID] = '" + SqlQuote(ord) + "' And [MTLID] = '" + SqlQuote(mtl) + "'")) {
      m_pOrdMtlSet->EditFresh();
      m_pSet->RunCalc(omScript, true);
      m_pOrdMtl->CommitChanges(change, false);
      m_pOrdMtlSet->Update();
    }
  }
  if (m_pAcctMtlSet && SysSettings().bAcctMtl && !act.empty() && !mtl.empty()) {
    if (!m_pAcctMtlSet->IsOpen()) m_pAcctMtlSet->Open();
    if (m_pAcctMtlSet->FindFirst("[ACTID] = '" + SqlQuote(act) + "' And [MTLID] = '" + SqlQuote(mtl) + "'")) {
      m_pAcctMtlSet->EditFresh();
      m_pSet->RunCalc(amScript, true);
      m_pAcctMtl->CommitChanges(change, false);
      m_pAcctMtlSet->Update();
    }
  }
  // CompleteMulti comes here with ACCUM already open and locked; opening it again is left out
  // then.
  if (!m_pAccumSet->IsOpen()) {
    m_pAccumSet->SetFilter("[KEY] = '1'");
    m_pAccumSet->Open();
  }
  m_pAccumSet->EditFresh();
  AddToAccumRecord(v);
  m_pAccum->CommitChanges(change, false);
  m_pAccumSet->Update();
  if (writeTran && m_pTranSet->IsOpen()) {
    m_pTranSet->Edit();
    m_pTran->CommitChanges(change, false);
    m_pTranSet->Update();
  }
}

// Returns 1 when the load may be stored and 0 after a refusal has been shown. It reads the ORDMTL
// row that LookupMaterialRate left open, so that call must come first; with no order the set is
// closed and nothing is limited.
int CTranUtl::CheckOrderLimit(const CWtValue& net, double charge, double units, std::uint8_t chargeFlag, bool skip) {
  if (!m_pOrdMtlSet || !m_pOrdMtlSet->IsOpen() || m_pOrdMtlSet->IsEOF() || skip) return 1;
  // An order with OPEN set is not limited.
  if (m_pTbl[2] && m_pTbl[2]->GetBool("OPEN")) return 1;
  const CSysSettings& s = SysSettings();
  const std::string& caption = s.dataCaptions[2];
  const std::string ord = m_pTran->GetStrCur("ORDID"), mtl = m_pTran->GetStrCur("MTLID");
  auto refuse = [&](int id) {
    IStatusLine* line = StationStatusLine();
    if (line) line->ShowStatusText(platform::sys::formatText(LangString(id + 1, langtype::HelpLine), caption));
    StationLangMessage(id, msgbox::IconExclamation, {caption, ord, mtl});
    if (line) line->ShowStatusText({});
    return 0;
  };
  switch (chargeFlag) {
    case 0: {
      const CWtValue limit = m_pOrdMtl->GetWt("ORDWT");
      // A limit of 0 or less means no limit.
      if (limit.GetAs(WTU_POUND) > 0) {
        const CWtValue sum = m_pOrdMtl->GetWt("NETACCUM") + net;
        // Compared at the storage precision, so that a total that reaches
        // the limit exactly is not refused by a rounding remainder.
        const double over = sum.GetValue() - limit.GetAs(sum.GetUnit());
        // The tolerance grows with the total, about 0.00005 at 50000. With NETACCUM 48000 and
        // ORDWT 50000, a net of 2000 gives over = 0 and passes, while 2020 gives 20 and is
        // refused.
        if (over > 1e-9 * (1 + std::abs(sum.GetValue()))) return refuse(tranmsg::OrderWeight);
      }
      return 1;
    }
    case 1: {
      const double limit = m_pOrdMtl->GetDbl("ORDCHG");
      if (limit > 0 && m_pOrdMtl->GetDbl("CHGACCUM") + charge > limit + 1e-9) return refuse(tranmsg::OrderCharge);
      return 1;
    }
    case 2: {
      const double limit = m_pOrdMtl->GetDbl("ORDUNT");
      if (limit > 0 && m_pOrdMtl->GetDbl("UNTACCUM") + units > limit + 1e-9) return refuse(tranmsg::OrderUnits);
      return 1;
    }
    default:
      return 1;
  }
}
