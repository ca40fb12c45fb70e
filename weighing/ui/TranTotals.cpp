// The live preview of an attended transaction: gross, tare and net from the
// scale's live weight and the known tare, the net in a second unit, the
// charges of the engine's own charge chain (so the preview is what will be
// stored), and the automatic inbound decision. In manual mode the keyed net
// in the second unit.
#include <cstdio>

#include "common/forms/DspList.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"
#include "weighing/ui/TranWindow.h"

using namespace tranwnd;

namespace {

std::uint8_t CfgByte(const char* key) {
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg ? cfg->GetByte(key) : 0;
}

}  // namespace

// The unit of WU1, or of WU2 when WU1 is the display unit; -1 when the
// setting offers none.
int CTranWindow::SecondUnit() const {
  const int display = UnitSettings().GetCurrentUnit();
  int unit = CfgByte("WU1") - 1;
  if (unit == display) unit = CfgByte("WU2") - 1;
  return IsWtUnit(unit) && unit != display ? unit : -1;
}

std::string CTranWindow::SecondUnitText(const CWtValue& net, bool withName) const {
  const int unit = SecondUnit();
  if (unit < 0) return {};
  const CUnitSettings& u = UnitSettings();
  const double v = net.GetAs(unit, u.GetIncrement(unit));
  std::string text = platform::sys::formatText("%.*f", u.GetDecimals(unit), v);
  if (withName) text += " " + std::string(WtUnitText(unit));
  return text;
}

void CTranWindow::ShowTotals(bool show) {
  if (m_nMode != Attended) return;
  for (const char* name : {"GROSSWT", "TAREWT", "NETWT", "@4", "@7"}) ShowField(name, show);
  CTblData* cfg = SysSettings().pRecord.get();
  const bool charges = show && cfg && cfg->GetBool("CHG");
  for (const char* name : {"@CH", "RATEWT", "NETCH", "TAX", "DLV", "TRNCHG"}) ShowField(name, charges);
  const bool wasShown = m_bTotalsShown;
  m_bTotalsShown = show;
  if (show) {
    const int unit = SecondUnit();
    SetText("@7", unit < 0 ? std::string() : std::string(WtUnitText(unit)));
    setTimer(kTotalsTimer, kTotalsMs);
    // The preview is there at once, not half a second later.
    if (!wasShown) UpdateLiveWeights();
  } else {
    killTimer(kTotalsTimer);
  }
}

void CTranWindow::UpdateLiveWeights() {
  if (!m_pHdr) return;
  std::uint8_t status = 0, mode = 0;
  const CWtValue live = m_pHdr->GetWeight(status, mode);
  if (!m_bFillRunning && ((status & 16) || mode == 1 || mode == 2)) {
    ShowTotals(false);
    return;
  }
  CTranUtl& e = *m_pEngine;
  CWtValue gross = live, tare(0.0, live.GetUnit());
  CTblData* veh = e.m_pTbl[0].get();
  if (m_bFillTicked && !m_bFillRunning && !m_bFillDone) {
    const bool stored = e.m_pFill && !e.m_pFill->GetBoolCur("NETFILL") && e.m_pFill->GetBoolCur("STFILL");
    tare = stored && veh ? veh->GetWtCur("VHTARE") : live;
  } else if (m_bFillTicked) {
    if (mode == 2) gross = live + m_fillTare;
    tare = m_fillTare;
  } else if (m_bRecalled) {
    const CWtValue first = e.m_pInp->GetWtCur("TAREWT");
    std::uint8_t dir;
    if (live.GetAs(first.GetUnit()) < first.GetValue()) {
      gross = first;
      tare = live;
      dir = 1;
    } else {
      tare = first;
      dir = 0;
    }
    if (dir != m_byLastDir) {
      const std::uint8_t inbMode = CfgByte("INBMODE");
      if (inbMode == 1 || inbMode == 2) {
        m_pForm->SetBoolValue("DIRINB", inbMode == 1 ? dir == 1 : dir == 0);
      } else if (inbMode != 0) {
        m_pForm->SetBoolValue("DIRINB", false);
      }
      m_byLastDir = dir;
    }
  } else {
    if (m_bVehFound && veh) tare = veh->GetWtCur("VHTARE");
    if (InUse(4) && !Text("TRLID").empty()) tare += TrailerTareSum();
  }
  const CWtValue net(gross.GetValue() - tare.GetAs(gross.GetUnit()), gross.GetUnit());
  m_pForm->SetWt("GROSSWT", gross);
  m_pForm->SetWt("TAREWT", tare);
  m_pForm->SetWt("NETWT", net);
  SetText("@O", SecondUnitText(net, false));
  CalcCharges();
}

void CTranWindow::CalcCharges() {
  m_pForm->GetByte("TRTYP");
  m_pForm->GetByte("CHRGFLG");
  m_pEngine->RunCalcRate();
  m_pEngine->CalcCharges();
  RefreshForm();
}

void CTranWindow::ShowManualNet(bool force) {
  if (m_nMode != Manual || !m_pForm) return;
  const CWtValue net = m_pForm->GetWt("NETWT");
  if (!force && net.GetValue() == m_lastNet.GetValue() && net.GetUnit() == m_lastNet.GetUnit()) return;
  m_lastNet = net;
  SetText("@O", SecondUnitText(net, true));
}
