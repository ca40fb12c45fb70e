// Filling a vehicle from the transaction window: the checks before a fill,
// what the fill controller is given, its notices (pre-acts learned, abort
// question, stopped, drop pause), and the station's status panes, which stay
// disabled while any window of the station fills.
#include <array>
#include <cmath>

#include "common/core/Station.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/ProgressDlg.h"
#include "platform/dao/Database.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"
#include "weighing/ui/TimedDlg.h"
#include "weighing/ui/TranWindow.h"

namespace win = platform::win;
using platform::sys::formatText;
using namespace tranwnd;

namespace {

// Shared by all windows: how many of them are filling, and which panes were active before the
// first began.
struct StationFills {
  int running = 0;
  std::array<bool, CMsgStatusBar::kPanes> saved{};
};
StationFills& Fills() {
  static StationFills f;
  return f;
}

bool MultiTrn() {
  // FindField comes first because the configuration record may lack this column, which then reads
  // as false.
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg && cfg->FindField("MULTITRN") && cfg->GetBool("MULTITRN");
}

// A pre-act from the controller's reply: digits in the weighing unit's
// decimals (1-4), a missing or short part reading as 0.
CWtValue PreAct(const std::string& digits) {
  const int unit = UnitSettings().GetStorageUnit();
  const int d = UnitSettings().GetDecimals(unit);
  double v = 0;
  // Characters other than digits are skipped, so an empty part gives 0.
  for (char c : digits)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  if (d >= 1 && d <= 4) v /= std::pow(10.0, d);
  return CWtValue(v, unit);
}

}  // namespace

int CTranWindow::RunningFills() { return Fills().running; }
void CTranWindow::ResetRunningFills() { Fills() = StationFills{}; }

void CTranWindow::SaveAndDisablePanes() {
  CMsgStatusBar* bar = StationStatusBar();
  if (!bar) return;
  const bool keep2 = MultiTrn();
  for (int p = 0; p < CMsgStatusBar::kPanes; ++p) {
    // Saved before the skip below, so each entry is fresh even for the pane that stays enabled.
    Fills().saved[static_cast<std::size_t>(p)] = bar->IsPaneActive(p);
    if (p == kPaneScale && keep2) continue;
    bar->SetPaneActive(p, false);
  }
  bar->SetBlink(-1);
}

void CTranWindow::RestorePanes() {
  CMsgStatusBar* bar = StationStatusBar();
  if (!bar) return;
  const bool keep2 = MultiTrn();
  for (int p = 0; p < CMsgStatusBar::kPanes; ++p) {
    if (p == kPaneScale && keep2) continue;
    // Only panes that were active before are switched on again; one that was already off stays
    // off.
    if (Fills().saved[static_cast<std::size_t>(p)]) bar->SetPaneActive(p, true);
    bar->UpdatePane(p);
  }
}

void CTranWindow::CountFillUp() {
  // The flag limits each window to one count however often this is called, and CountFillDown
  // relies on it to take back no more than was added.
  if (m_bFillCounted) return;
  m_bFillCounted = true;
  // Only the first fill saves the panes. A second would find them already disabled and overwrite
  // the real states.
  if (++Fills().running == 1) SaveAndDisablePanes();
}

void CTranWindow::CountFillDown() {
  if (!m_bFillCounted) return;
  m_bFillCounted = false;
  if (Fills().running > 0 && --Fills().running == 0) RestorePanes();
}

// ---------------------------------------------------------------- the start

void CTranWindow::StartFill() {
  CTranUtl& e = *m_pEngine;
  CTblData& fill = *e.m_pFill;
  CTblData* veh = Table(0);
  // A profile with bDftZero starts from zero: the tare is 0, net and stored-tare filling are
  // turned off, and the capacity check is skipped.
  const bool ownTare = m_pFill && m_pFill->GetProfile().bDftZero;
  bool netFill = fill.GetBoolCur("NETFILL"), stFill = fill.GetBoolCur("STFILL");
  CWtValue tare(0.0, WTU_POUND);
  // Filling on the stored tare needs no reading, so the scale checks in the other branch do not
  // apply.
  if (!ownTare && !netFill && stFill) {
    tare = veh ? veh->GetWtCur("VHTARE") : tare;
  } else {
    std::uint8_t status = 16, mode = 0;
    const CWtValue w = m_pHdr ? m_pHdr->GetWeight(status, mode) : tare;
    if (status & hdr::kNoData) {
      FailWith(tranmsg::NoData, msgbox::IconExclamation);
      return;
    }
    if (mode != 0 && mode != 3) {
      FailWith(tranmsg::NotGross, msgbox::IconExclamation);
      return;
    }
    // Any status bit besides centre zero means that the weight cannot be used yet.
    if (status & ~hdr::kCentreZero) {
      // The wait for a still scale is bounded as a weighing's is.
      if (m_nRetries >= kMaxRetries) {
        WeighFailed(tranmsg::Motion);
        return;
      }
      ++m_nRetries;
      ArmWeigh(1000);
      return;
    }
    if (ownTare) {
      tare = CWtValue(0.0, WTU_POUND);
      netFill = stFill = false;
    } else {
      tare = w;
    }
  }
  const CWtValue preset = fill.GetWtCur("PRESET");
  const std::uint8_t bin = fill.GetByteCur("BIN"), drops = fill.GetByteCur("NUMDROPS");
  const CWtValue prac1 = fill.GetWtCur("PRAC1"), prac2 = fill.GetWtCur("PRAC2");
  // The target is what the scale will show at the end. A net preset of 40000 over a tare of 30000
  // aims at 70000; otherwise the preset is already the gross.
  const CWtValue target = netFill ? preset + tare : preset;
  const CSysSettings& s = SysSettings();
  if (!ownTare && m_pDev && target.GetAs(WTU_POUND) > m_pDev->GetCapacity().GetAs(WTU_POUND)) {
    FailWith(tranmsg::FillCapacity, msgbox::IconStop);
    return;
  }
  const CWtValue maxWt = veh ? veh->GetWtCur("MAXWT") : CWtValue(0.0, WTU_POUND);
  // A MAXWT of 0 means that the vehicle has no limit.
  if (maxWt.GetValue() != 0 && maxWt.GetAs(WTU_POUND) < target.GetAs(WTU_POUND)) {
    CloseProgress(0);
    StationLangMessageOver(this, tranmsg::FillMaxWeight, tranmsg::FillMaxWeight + 1, msgbox::IconStop,
                           {s.dataCaptions[0]});
    SetPane(kPaneWeigh, true);
    return;
  }
  CTblData* order = Table(2);
  const std::string ordId = Text("ORDID"), mtlId = Text("MTLID");
  // An order marked OPEN is not held to its materials or weights, and neither check runs without
  // both IDs.
  if (InUse(2) && order && !order->GetBoolCur("OPEN") && !ordId.empty() && !mtlId.empty()) {
    CTblData om(e.m_pDb, "ORDMTL");
    om.Init(25);
    bool found = false;
    try {
      found = om.Load("ORDID = '" + SqlQuote(ordId) + "' And MTLID = '" + SqlQuote(mtlId) + "'");
    } catch (const platform::dao::DaoError&) {
      StationLangMessageOver(this, tranmsg::FailedToOpen, tranmsg::FailedToOpen + 1, msgbox::IconStop,
                             {std::string("ORDMTL")});
      SetPane(kPaneWeigh, true);
      return;
    }
    if (!found) {
      StationLangMessageOver(this, tranmsg::NotOnOrder, tranmsg::NotOnOrderHelp, msgbox::IconExclamation,
                             {s.dataCaptions[1], mtlId, s.dataCaptions[2], ordId});
      SetPane(kPaneWeigh, true);
      return;
    }
    const CWtValue ordWt = om.GetWt("ORDWT");
    if (ordWt.GetAs(WTU_POUND) > 0) {
      // Order weights are net, so a gross preset loses the tare: 70000 less 30000 is 40000. With
      // 70000 already accumulated on an order of 100000, the sum of 110000 refuses the fill.
      const double amount = netFill ? preset.GetAs(WTU_POUND) : preset.GetAs(WTU_POUND) - tare.GetAs(WTU_POUND);
      if (om.GetWt("NETACCUM").GetAs(WTU_POUND) + amount > ordWt.GetAs(WTU_POUND)) {
        StationLangMessageOver(this, tranmsg::FillOrderWeight, tranmsg::FillOrderWeight + 1, msgbox::IconStop,
                               {s.dataCaptions[2], ordId, mtlId});
        SetPane(kPaneWeigh, true);
        return;
      }
    }
  }
  if (!m_pFill) {
    SetPane(kPaneWeigh, true);
    return;
  }
  m_pFill->m_preset = preset;
  // PRAC2 is the fast pre-act and PRAC1 the slow one; OnFillDone stores the learned values in the
  // same way.
  m_pFill->m_fastPreact = prac2;
  m_pFill->m_slowPreact = prac1;
  m_pFill->m_byBin = bin;
  m_pFill->m_byNumDrops = drops;
  m_pFill->m_bNetFill = netFill;
  // The window is marked as filling only after the controller accepts, so a refusal just enables
  // the weigh pane again.
  if (!m_pFill->StartFill(this, false)) {
    SetPane(kPaneWeigh, true);
    return;
  }
  CTblData& tran = *e.m_pTran;
  const bool storedTare = !netFill && stFill;
  // A stored tare was weighed earlier, so the time in is the tare's own time and not the start of
  // the fill.
  tran.SetTimeNew("TIMEIN", storedTare && veh ? veh->GetTimeCur("TARETIME") : CDateTime::GetCurrentTime());
  m_fillTare = tare;
  tran.SetByteNew("INBSCALE", m_byScale);
  ShowTotals(true);
  m_bFillRunning = true;
  m_pForm->SetFocus("@TR");
  CountFillUp();
}

// ---------------------------------------------------------------- notices

void CTranWindow::OnFillDone() {
  if (!m_pFill || !m_pEngine->m_pFill) return;
  const std::string& reply = m_pFill->ReplyText();
  CTblData& fill = *m_pEngine->m_pFill;
  // The first four characters are the fast pre-act and the rest the slow one. With two decimals
  // "01250080" gives PRAC2 1.25 and PRAC1 0.80; a reply of four characters or fewer sets PRAC1 to
  // 0.
  fill.SetWtNew("PRAC2", PreAct(reply.substr(0, std::min<std::size_t>(4, reply.size()))));
  fill.SetWtNew("PRAC1", PreAct(reply.size() > 4 ? reply.substr(4) : std::string()));
  for (const char* name : {"PRAC1", "PRAC2"})
    if (CDspField* f = m_pForm->FindField(name)) f->ShowCurrent();
  m_bFillRunning = false;
  m_bFillDone = true;
  // An inactive window does not open its message over another one; the step is left pending.
  if (m_bActive)
    JogStep();
  else
    m_bJogPending = true;
}

void CTranWindow::JogStep() {
  StationLangMessageOver(this, tranmsg::FillComplete, tranmsg::FillComplete + 1, msgbox::IconInformation);
  m_bFillDone = false;
  // Set before Complete so that UpdateReady goes on leaving the pane and totals alone, now that
  // m_bFillDone is off.
  m_bCompleteAfterFill = true;
  Complete();
}

void CTranWindow::OnFillAbortQuestion() {
  if (!m_pFill) return;
  // The controller gets an answer either way: Abort on yes, Resume on anything else.
  const int answer =
      StationLangMessageOver(this, tranmsg::FillAbort, tranmsg::FillAbort + 1, msgbox::YesNo | msgbox::IconQuestion);
  if (answer == msgbox::IdYes)
    m_pFill->Abort();
  else
    m_pFill->Resume();
}

void CTranWindow::OnFillStopped() {
  const int answer = StationLangMessageOver(this, tranmsg::FillStopped, tranmsg::FillStopped + 1,
                                            msgbox::YesNo | msgbox::IconQuestion);
  ShowTotals(false);
  m_bFillRunning = m_bFillDone = false;
  // Yes keeps what has been filled so far and completes the transaction with it.
  if (answer == msgbox::IdYes) {
    m_bCompleteAfterFill = true;
    Complete();
    return;
  }
  std::uint8_t status = 0, mode = 0;
  // The weight and IDs are logged before ClearTran empties the form.
  const CWtValue w = m_pHdr ? m_pHdr->GetWeight(status, mode) : CWtValue(0.0, WTU_POUND);
  if (ISysLogWriter* log = StationGlobals().pSysLog)
    log->Write(tranevent::FillCancelled, false,
               formatText("%s %s %g lb %g lb", Text("VEHID"), Text("MTLID"), w.GetAs(WTU_POUND),
                          m_fillTare.GetAs(WTU_POUND)));
  ClearTran();
  // A cancelled fill leaves the station's count too, so later fills save
  // and restore the panes again.
  CountFillDown();
}

void CTranWindow::OnDropPause() {
  if (!m_pFill) return;
  CTimedDlg dlg(m_pFill->GetProfile().lPauseTime);
  // The result is not used: a pause that ran out and one ended early both go on to the next drop.
  dlg.Run(this);
  // Tested again because messages are handled while the dialog is open, and the controller may be
  // gone by the time it closes.
  if (m_pFill) m_pFill->Resume();
}
