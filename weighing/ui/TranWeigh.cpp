// Weighing in the transaction window: the weigh command, the tally request,
// taking a stable weight, and the choice between storing a first pass and
// completing the transaction, handed to the engine to store and print.
#include <cmath>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"
#include "weighing/ui/TranWindow.h"

namespace win = platform::win;
using namespace tranwnd;

namespace {

CTblData* Cfg() { return SysSettings().pRecord.get(); }

void ProgressStep(int step) {
  // The bar runs to 20 in every weighing; without an open dialog the step is dropped.
  if (CProgressDlg* p = CProgressDlg::Current()) p->SetBar(20, step);
}

// The display unit's increments in `w`.
double DisplayIncrements(const CWtValue& w) {
  const CUnitSettings& u = UnitSettings();
  const int unit = u.GetCurrentUnit();
  const double inc = u.GetIncrement(unit);
  // With an increment of 20, a weight of 60 gives 3. An increment of zero would divide by zero, so
  // the plain amount is returned instead.
  return inc > 0 ? std::fabs(w.GetAs(unit)) / inc : std::fabs(w.GetAs(unit));
}

}  // namespace

// One timer serves both the first delay after the weigh key and the repeated tries of TakeWeight.
void CTranWindow::ArmWeigh(unsigned ms) {
  m_bWeighArmed = true;
  setOneShotTimer(kWeighTimer, ms);
}

void CTranWindow::StopWeigh() {
  m_bWeighArmed = false;
  killTimer(kWeighTimer);
}

void CTranWindow::OnWeigh() {
  // Each press of the weigh key gets the full number of motion retries again.
  m_nRetries = 0;
  m_pForm->SetFocus("@TR");
  if (m_nMode == Attended && m_pDev && m_pDev->IsCmd("TFMT")) {
    // The tally printer prints the weighing's line and reports its weight.
    m_bWeighRequest = true;
    // The engine is given the same time that goes on the tally line, so that paper and record can
    // agree.
    m_pEngine->m_bPresetTime = true;
    m_pEngine->m_tPreset = CDateTime::GetCurrentTime();
    const std::uint8_t fmt = SysSettings().byDateFmt;
    const char* date = fmt == 2 ? "%d/%m/%Y" : fmt == 3 ? "%Y/%m/%d" : "%m/%d/%Y";
    std::string text = m_pEngine->m_tPreset.Format(std::string(date) + " %H:%M:%S");
    CTblData* veh = Table(0);
    // The same test as in WeighStep decides between "Stored" and a transaction number; the two
    // must be changed together, or the tally line will not match what is stored.
    const bool first = !m_bRecalled && (!m_bVehFound || (veh && veh->GetBoolCur("TWOPASS")));
    if (first) {
      text += "  Stored";
    } else if (m_pEngine->m_pAccum->Load("[KEY] = '1'")) {
      text += platform::sys::formatText(" %7.0f", m_pEngine->m_pAccum->GetDbl("TRANNUM"));
    }
    m_pDev->SendCmd("TFMT", reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    m_pDev->RequestTallySeq();
    setTimer(kTallyTimer, kTallyMs);
  }
  ArmWeigh(200);
}

void CTranWindow::WeighStep() {
  StopWeigh();
  if (m_nMode == Attended && (!m_pHdr || m_pHdr->byDevice == 0)) {
    StationLangMessageOver(this, tranmsg::NoDevice, tranmsg::NoDevice + 1, msgbox::IconExclamation);
    return;
  }
  // The weigh key is taken away here; StoreRefused, WeighFailed and FailWith give it back.
  SetPane(kPaneWeigh, false);
  if (CompletionBusyElsewhere()) return;
  // Asked before the FILL field, since a weighing that ends a fill would otherwise start the fill
  // again.
  if (m_bCompleteAfterFill) {
    Complete();
    return;
  }
  if (m_pEngine->m_pFill && m_pForm->FindField("FILL") && m_pForm->GetBool("FILL")) {
    StartFill();
    return;
  }
  CTblData* veh = Table(0);
  // Only an attended weighing that recalled nothing can be a first pass, and then only for a
  // vehicle that was not found or is marked TWOPASS.
  if (!m_bRecalled && m_nMode == Attended && (!m_bVehFound || (veh && veh->GetBoolCur("TWOPASS"))))
    FirstPass();
  else
    Complete();
}

// Another completion of the station holds the numbering: nothing is
// weighed now and the form stays as it is.
bool CTranWindow::CompletionBusyElsewhere() {
  if (!CTranUtl::CompletionInProgress()) return false;
  // A refusal is made up by hand so that the message and the weigh key are handled in
  // StoreRefused, as for a refusal from the engine.
  CTranResult busy;
  busy.status = TranStatus::Refused;
  busy.reason = TranRefusal::Busy;
  StoreRefused(busy);
  return true;
}

// A store the engine did not make: what the operator keyed stays, the weigh
// key comes back; the engine has said why, except for a busy numbering.
void CTranWindow::StoreRefused(const CTranResult& r) {
  CloseProgress(0);
  if (r.reason == TranRefusal::Busy)
    StationLangMessageOver(this, tranmsg::CompletionBusy, tranmsg::CompletionBusy + 1, msgbox::IconInformation);
  SetPane(kPaneWeigh, true);
}

void CTranWindow::WeighFailed(int messageId) {
  CloseProgress(0);
  // Message ids come in pairs: the text, and its help at the next number.
  StationLangMessageOver(this, messageId, messageId + 1, msgbox::IconInformation);
  SetPane(kPaneWeigh, true);
  BlinkPane(kPaneWeigh);
}

// Differs from WeighFailed in letting the caller choose the icon and in not blinking the weigh
// pane.
void CTranWindow::FailWith(int messageId, unsigned icon) {
  CloseProgress(0);
  StationLangMessageOver(this, messageId, messageId + 1, icon);
  SetPane(kPaneWeigh, true);
}

// False means either that the weighing failed and the operator was told, or that the timer was
// armed for another try. Callers just return in both cases, and the progress window stays open
// while waiting.
bool CTranWindow::TakeWeight(bool fillWeighing, CWtValue& weight) {
  // With a tally request pending, the weight is the one the printer reports, not the header's, and
  // it is asked for again every second until printed.
  if (m_bWeighRequest && m_pDev) {
    if (m_pDev->IsTallyOffline()) {
      killTimer(kTallyTimer);
      m_bWeighRequest = false;
      WeighFailed(tranmsg::TallyError);
      return false;
    }
    if (!m_pDev->IsTallyPrinted()) {
      ArmWeigh(1000);
      return false;
    }
    weight = m_pDev->GetTallyPrinted();
    m_bWeighRequest = false;
    killTimer(kTallyTimer);
    return true;
  }
  // Without a header these starting values go through the same checks as a live reading.
  std::uint8_t status = 16, mode = 0;
  const CWtValue w = m_pHdr ? m_pHdr->GetWeight(status, mode) : CWtValue(0.0, WTU_POUND);
  int fail = 0;
  // The first match wins, so missing data is reported ahead of a wrong mode or range. Modes 0 and
  // 3 are the ones accepted.
  if (status & hdr::kNoData) fail = tranmsg::NoData;
  else if (mode != 0 && mode != 3) fail = tranmsg::NotGross;
  else if (status & hdr::kBelowZero) fail = tranmsg::BelowZero;
  else if (status & hdr::kOverCapacity) fail = tranmsg::OverCapacity;
  if (fail) {
    WeighFailed(fail);
    return false;
  }
  // For a fill with its own tare, or with bZroTrn set, only motion delays the weighing; otherwise
  // any status bit still set does.
  const std::uint8_t mask = fillWeighing || SysSettings().bZroTrn ? hdr::kMotion : 0xFF;
  if (status & mask) {
    // After kMaxRetries waits of one second, the next unsettled reading gives up. The motion text
    // is set only at the first wait.
    if (m_nRetries >= kMaxRetries) {
      WeighFailed(tranmsg::Motion);
      return false;
    }
    if (m_nRetries == 0) SetProgressText(tranmsg::ProgressMotion);
    ++m_nRetries;
    ArmWeigh(1000);
    return false;
  }
  weight = w;
  return true;
}

void CTranWindow::FirstPass() {
  // A retry comes through here again, so an open dialog is kept.
  if (!CProgressDlg::Current()) ShowProgressId(tranmsg::ProgressFirstPass, false, 20, 0);
  CWtValue weight;
  if (!TakeWeight(false, weight)) return;
  SetProgressText(tranmsg::ProgressStoring);
  ProgressStep(6);
  m_pForm->ReadChanged();
  CTranUtl& e = *m_pEngine;
  // Read after ReadChanged, so that an id keyed just before weighing is the one stored.
  const std::string vehicle = e.m_pTran->GetStrCur("VEHID");
  if (m_pForm2) m_pForm2->ReadChanged();
  e.m_pDev = m_pDev;
  e.m_byScale = m_byScale;
  const CTranResult r = e.StoreOpenTran(vehicle, weight, m_byScale, nullptr);
  if (!r.Stored()) {
    StoreRefused(r);
    return;
  }
  ProgressStep(14);
  ProgressStep(20);
  CloseProgress(1000);
  // Reached only when the engine has stored the pass; a refusal leaves the form filled.
  ClearTran();
  ShowNextNumber();
}

void CTranWindow::Complete() {
  // Stops the preview timer, so live weights no longer overwrite the form's figures during
  // completion.
  ShowTotals(false);
  SetPane(kPaneWeigh, false);
  if (!CProgressDlg::Current()) ShowProgressId(tranmsg::ProgressComplete, false, 20, 0);
  // Manual mode passes this zero on; CompleteTran then takes the keyed weights.
  CWtValue weight(0.0, WTU_POUND);
  if (m_nMode == Attended) {
    const bool ownTare = m_pFill && m_pFill->GetProfile().bDftZero;
    if (!TakeWeight(ownTare, weight)) return;
  }
  // Must follow TakeWeight, which may send this method round several times; placed earlier, one
  // fill would be counted down at each retry.
  if (m_bCompleteAfterFill) CountFillDown();
  SetProgressText(tranmsg::ProgressStoring);
  CompleteTran(weight);
}

CWtValue CTranWindow::ToWeighingUnit(const CWtValue& w) const {
  const CUnitSettings& u = UnitSettings();
  const int unit = u.GetStorageUnit();
  return CWtValue(w.GetAs(unit, u.GetIncrement(unit)), unit);
}

// Works out the three weights, checks them, then stores by the MREC setting. A false result leaves
// the form in place for the operator to correct.
bool CTranWindow::CompleteTran(const CWtValue& weight) {
  ProgressStep(6);
  CTranUtl& e = *m_pEngine;
  CTblData& tran = *e.m_pTran;
  CTblData* veh = Table(0);
  CWtValue trailers(0.0, WTU_POUND);
  if (m_nMode == Attended) trailers = TrailerTareSum();
  ProgressStep(14);
  CWtValue gross, tare, net;
  if (m_bRecalled) {
    e.SetWeights(weight, gross, tare, net);
  } else {
    if (m_nMode == Manual) {
      std::uint8_t status = 16, mode = 0;
      const CWtValue onScale = m_pHdr ? m_pHdr->GetWeight(status, mode) : CWtValue(0.0, WTU_POUND);
      // Keyed weights are accepted only over an empty scale. The check is skipped without a header
      // or when the status is exactly kNoData.
      if (m_pHdr && status != hdr::kNoData) {
        if (mode != 0 && mode != 3) {
          FailWith(tranmsg::NotGross, msgbox::IconExclamation);
          return false;
        }
        // With an increment of 20, a reading of 60 passes and 80 is refused; the tiny margin
        // absorbs floating-point error at exactly 3.
        if (DisplayIncrements(onScale) > 3 + 1e-9) {
          FailWith(tranmsg::ScaleNotEmpty, msgbox::IconExclamation);
          return false;
        }
      }
      // The results are dropped: the calls are made so that the keyed weights are in the record
      // when it is read below.
      for (const char* name : {"GROSSWT", "TAREWT", "NETWT"}) m_pForm->GetWt(name);
      tran.SetBoolNew("MAN", true);
      tran.SetByteNew("GRTMODE", 2);
      tran.SetByteNew("TRTMODE", 2);
      gross = tran.GetWtCur("GROSSWT");
    } else {
      tran.SetBoolNew("MAN", false);
      tran.SetWtNew("GROSSWT", weight);
      gross = weight;
      // A missing vehicle, or one without the MANTARE field, counts as a manual tare.
      const bool manTare = !veh || !veh->FindField("MANTARE") || veh->GetBoolCur("MANTARE");
      const bool storedFill = e.m_pFill && !e.m_pFill->GetBoolCur("NETFILL") && e.m_pFill->GetBoolCur("STFILL");
      const bool afterFill = m_bCompleteAfterFill;
      // TRTMODE becomes 2 only for a manual tare, and after a fill only when that fill used the
      // stored tare; otherwise it is 1.
      tran.SetByteNew("TRTMODE", !afterFill || storedFill ? (manTare ? 2 : 1) : 1);
      CheckTareExpiry(false);
    }
    // The fill's tare comes first, then the vehicle's tare plus trailers when these weigh
    // anything, and last the record's own TAREWT.
    if (m_bCompleteAfterFill)
      tare = m_fillTare;
    else if (m_nMode == Attended && trailers.GetValue() != 0)
      tare = (veh ? veh->GetWtCur("VHTARE") : CWtValue(0.0, WTU_POUND)) + trailers;
    else
      tare = tran.GetWtCur("TAREWT");
    // Both weights are converted before subtracting, so the stored net is exactly the stored gross
    // less the stored tare.
    const CWtValue g = ToWeighingUnit(gross), t = ToWeighingUnit(tare);
    gross = g;
    tare = t;
    net = CWtValue(g.GetValue() - t.GetValue(), g.GetUnit());
    tran.SetWtNew("GROSSWT", gross);
    tran.SetWtNew("TAREWT", tare);
    tran.SetWtNew("NETWT", net);
  }
  m_pForm->ReadChanged();
  const std::uint8_t mrec = SysSettings().byMrec;
  // Only MREC 1 and 3 look at _FINAL, which is why it is read after ReadChanged; other settings
  // complete at once.
  const bool final = (mrec == 1 || mrec == 3) ? tran.GetBoolCur("_FINAL") : true;
  // A closing weighing over a nearly empty scale may have a negative net: with an increment of 20,
  // gross 40 and tare 30000 pass here under MREC 1.
  const bool emptyFinal = mrec == 1 && final && DisplayIncrements(gross) <= 3 + 1e-9;
  if (!emptyFinal && net.GetAs(WTU_POUND) < 0) {
    FailWith(tranmsg::NegativeNet, msgbox::IconExclamation);
    return false;
  }
  const std::string oper = m_pHost ? m_pHost->OperatorId() : std::string();
  e.StampStation(m_byScale, oper);
  CTblData* cfg = Cfg();
  // Kept before ClearTran empties the transaction.
  if (m_nMode == Manual && cfg && cfg->GetLong("MANDATE") > 0) m_manualDate = tran.GetTimeCur("TIMEOUT");
  e.m_pDev = m_pDev;
  e.m_byScale = m_byScale;
  ShowTotals(false);
  // Written after the form was read, so the controls show the figures handed to the engine.
  m_pForm->SetWt("GROSSWT", gross);
  m_pForm->SetWt("TAREWT", tare);
  m_pForm->SetWt("NETWT", net);
  std::string vehicle = tran.GetStrCur("VEHID");
  CTranResult r;
  if (mrec == 0) {
    r = e.CompleteTran(vehicle, gross, tare, net, m_bRecalled, true, m_bCompleteAfterFill, nullptr);
  } else if (mrec == 2) {
    if (m_pForm2) m_pForm2->ReadChanged();
    // The second form is read first, so its keyed values are there for this store and the
    // completion after it.
    e.StoreFirstPassMM(m_nMode == Attended && m_bRecalled);
    r = e.CompleteMulti(gross, tare, net, m_pDev, m_byScale, oper, false);
  } else if (!final) {
    // With MREC 3 the engine makes the vehicle's first record the base when
    // none is in process yet.
    r = e.StoreMultiRecord(gross, tare, net, mrec == 3);
  } else {
    r = e.CompleteMulti(gross, tare, net, m_pDev, m_byScale, oper, false);
  }
  if (!r.Stored()) {
    StoreRefused(r);
    return false;
  }
  ProgressStep(16);
  // A non-final record keeps the transaction open for the next one instead of clearing the form.
  if (mrec == 1 && !final) {
    UpdateReady();
  } else if (mrec == 3 && !final && m_nMode == Manual) {
    UpdateReady();
    // Gross and net are taken back from the record as it stands after the store, and the tare is
    // the next value to key.
    m_pForm->SetWt("GROSSWT", tran.GetWtCur("GROSSWT"));
    m_pForm->SetWt("NETWT", tran.GetWtCur("NETWT"));
    m_pForm->SetFocus("TAREWT");
  } else {
    ShowTotals(false);
    ClearTran();
    ShowNextNumber();
  }
  ProgressStep(20);
  CloseProgress(1000);
  return true;
}
