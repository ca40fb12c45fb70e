// What the transaction window does when an ID field is left: the recall of
// an open first pass, the vehicle's lookup and the choice between a first
// pass and a one-pass completion, the stored tare's expiry, the related
// lookups through the table set's scripts, the material's order or account,
// the account's credit, and whether the transaction is ready to weigh.
#include <cmath>

#include "common/core/Station.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/ProgressDlg.h"
#include "platform/dao/Database.h"
#include "common/expr/TblSet.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/NumEdit.h"
#include "common/ui/TextEdit.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"
#include "weighing/output/OutputTran.h"
#include "weighing/ui/TranWindow.h"

namespace win = platform::win;
using platform::sys::formatText;
using namespace tranwnd;

namespace {

// The index is the table number used throughout this window: m_nKeyIds, InUse, Table and
// TableFlags all follow this order. 0 is the vehicle, 1 the material, 2 the order, 3 the account,
// 4 the first trailer. The two further trailers have no entry here and count as tables 16 and 17.
constexpr const char* kKeyNames[16] = {"VEHID", "MTLID", "ORDID", "ACTID", "TRLID", "OWNID", "GNID1", "GNID2",
                                       "GNID3", "GNID4", "GNID5", "GNID6", "GNID7", "GNID8", "GNID9", "GNID10"};

CTblData* Cfg() { return SysSettings().pRecord.get(); }
// Without a configuration record every setting reads as 0, which CheckTareExpiry takes as no
// expiry.
std::int32_t CfgLong(const char* key) { return Cfg() ? Cfg()->GetLong(key) : 0; }
std::uint8_t CfgByte(const char* key) { return Cfg() ? Cfg()->GetByte(key) : 0; }

// A period in minutes: unit 0 minutes, 1 hours, anything else days.
double PeriodMinutes(double amount, int unit) {
  // An amount of 2 is 2 minutes for unit 0, 120 for unit 1 and 2880 for unit 2.
  return unit == 0 ? amount : unit == 1 ? amount * 60 : amount * 60 * 24;
}

// " 3 days 4 hours 12 minutes": each part only when above 0.
std::string TimeLeftText(double minutes) {
  long total = static_cast<long>(minutes);
  // 4572 minutes split into 3 days (4320), 4 hours (240) and 12 minutes. Less than one minute
  // leaves every part 0 and the text empty.
  const long days = total / (60 * 24), hours = (total / 60) % 24, mins = total % 60;
  std::string out;
  const auto part = [&out](long n, int one, int many) {
    if (n > 0) out += formatText(" %d %s", static_cast<int>(n), LangString(n == 1 ? one : many, langtype::General));
  };
  part(days, 407, 408);
  part(hours, 409, 410);
  part(mins, 411, 412);
  return out;
}

}  // namespace

std::string CTranWindow::KeyName(int controlId) const {
  // The test for a negative ID matters because a key without a field on the form has a negative
  // entry, which must not match.
  for (int t = 0; t < 16; ++t)
    if (controlId >= 0 && controlId == m_nKeyIds[t]) return kKeyNames[t];
  if (controlId >= 0 && controlId == m_nTrlIds[0]) return "TRLID2";
  if (controlId >= 0 && controlId == m_nTrlIds[1]) return "TRLID3";
  return {};
}

unsigned CTranWindow::TableFlags(int table, bool clearRequired) const {
  const CSysSettings& s = SysSettings();
  // Tables 16 and 17 are the second and third trailers and land on trailerFlags entries 2 and 3.
  unsigned flags = table < 16 ? s.dataFlags[static_cast<std::size_t>(table)]
                              : s.trailerFlags[static_cast<std::size_t>(table - 16 + 2)];
  // Bit 1 marks an ID as required. Clearing it lets an ID be looked up while it may still be
  // blank; the other bits, such as 2 for refusing an unknown ID, stay.
  return clearRequired ? flags & ~1u : flags;
}

void CTranWindow::LookupKey(const std::string& name, unsigned flags) {
  const int n = m_pForm->FieldNumber(name, 1);
  // The table set knows a field by its control number, 600 plus its place in the form. A key the
  // form does not hold is skipped.
  if (n >= 0) m_pEngine->m_pSet->OnFieldChange(600 + n, flags);
}

CWtValue CTranWindow::TrailerTareSum() const {
  CTranUtl& e = *m_pEngine;
  CWtValue sum(0.0, WTU_POUND);
  // Only trailers whose table is in use count, so a record left loaded for an unused one adds
  // nothing.
  if (InUse(4) && e.m_pTbl[4]) sum += e.m_pTbl[4]->GetWtCur("TAREWT");
  for (int k = 0; k < 2; ++k)
    if (TrailerInUse(k) && e.m_pTrl[k]) sum += e.m_pTrl[k]->GetWtCur("TAREWT");
  return sum;
}

CWtValue CTranWindow::StoredTareSum() const {
  CTblData* veh = m_pEngine->m_pTbl[0].get();
  CWtValue sum = veh ? veh->GetWtCur("VHTARE") : CWtValue(0.0, WTU_POUND);
  return sum + TrailerTareSum();
}

// ---------------------------------------------------------------- fields left

void CTranWindow::OnFieldLeft(int controlId) {
  if (m_bDestroyed || !m_pForm) return;
  if (controlId == m_nKeyIds[0]) {
    // Tabbing through an unchanged vehicle must not repeat the recall, the messages and the
    // lookups.
    if (Text("VEHID") != m_strLastVeh) OnVehicleEntered();
  } else if (controlId == m_nRclId) {
    OnRecallNumber();
  } else if (controlId == m_nKeyIds[2]) {
    OnOrderEntered();
  } else if (controlId == m_nKeyIds[3]) {
    OnAccountEntered();
  } else if (controlId == m_nKeyIds[1]) {
    OnMaterialEntered();
  } else if (!KeyName(controlId).empty()) {
    LookupField(controlId);
  }
  // Runs after whichever branch was taken, since any of them can fill or clear a required ID.
  UpdateReady();
  ShowManualNet(true);
}

void CTranWindow::OnVehicleEntered() {
  const std::string vehicle = Text("VEHID");
  // Remembered before the empty check, so that blanking the field and typing the same vehicle
  // again looks it up anew.
  m_strLastVeh = vehicle;
  if (vehicle.empty()) return;
  const CSysSettings& s = SysSettings();
  // With byTrFirst at 2 the flags keep their values and the recall below is skipped too.
  if (s.byTrFirst != 2) m_bRecalled = m_bFirstPassVeh = false;
  CTranUtl& e = *m_pEngine;
  // Table 0 is the vehicle itself, so 0 here means that vehicles have no owning key and the ID
  // alone identifies them.
  const std::string ownerKey = s.byAcctVehTable ? kKeyNames[s.byAcctVehTable] : "";
  if (m_nMode == Attended) {
    if (!ownerKey.empty()) Text(ownerKey);
    // An open first pass goes before the vehicle table: when one is found, the stored tare and the
    // first-pass choice below are not looked at.
    if (s.byTrFirst != 2 && e.RecallFirstPass(vehicle)) {
      Recalled();
      return;
    }
  }
  CTblData* veh = Table(0);
  std::string filter = "ID = '" + SqlQuote(vehicle) + "'";
  // With an owning key the same vehicle ID may exist under several owners, so both must match.
  if (!ownerKey.empty())
    filter = "[" + ownerKey + "] = '" + SqlQuote(Text(ownerKey)) + "' And [ID] = '" + SqlQuote(vehicle) + "'";
  m_bVehFound = veh && veh->Load(filter);
  const bool manual = m_nMode == Manual;
  std::string line;
  const CUnitSettings& u = UnitSettings();
  if (m_bVehFound) {
    if (veh->GetBoolCur("TWOPASS")) {
      line = manual ? "Manual Transaction" : "First Pass";
      if (!manual) m_bFirstPassVeh = true;
    } else {
      // Called only for its messages: the result is dropped, and an expired tare is still shown
      // and used here.
      CheckTareExpiry(true);
      const int unit = u.GetCurrentUnit();
      line = formatText("Tare Wt: %.*f %s   %s", u.GetDecimals(unit),
                        veh->GetWtCur("VHTARE").GetAs(unit, u.GetIncrement(unit)), std::string(WtUnitText(unit)),
                        veh->GetStrCur("DESC"));
      if (veh->GetBoolCur("TEXP"))
        StationLangMessageOver(this, tranmsg::ExpiredUsed, tranmsg::ExpiredUsed + 1, msgbox::IconExclamation,
                               {s.dataCaptions[0]});
    }
  } else {
    // Bit 2 makes an unknown vehicle an error that clears the transaction. Without it the vehicle
    // is treated as a temporary first pass built on the template.
    if (TableFlags(0, false) & 2) {
      StationLangMessageOver(this, tranmsg::NotFound, tranmsg::NotFound + 1, msgbox::IconExclamation,
                             {s.dataCaptions[0], vehicle});
      ClearTran();
      return;
    }
    line = manual ? "Manual Transaction" : "(Temp) First Pass";
    e.RecallTemplate();
    // From here on the related IDs lose their required bit, and UpdateReady asks for the vehicle
    // only.
    m_bFirstPassVeh = true;
  }
  SetText("@VI", line);
  e.m_pSet->RunCalc("VEHIN", true);
  RefreshForm();
  LookupRelated();
  if (m_bFillCapable) {
    // Has to follow LookupRelated, which ends with the material lookup: the bin and pre-acts are
    // copied from that record.
    CopyMaterialFill();
    for (const char* name : {"FILL", "PRESET", "NETFILL", "NUMDROPS", "STFILL"})
      if (CDspField* f = m_pForm->FindField(name)) f->ShowCurrent();
    m_pForm->RecalcAll();
    m_bFillTicked = m_pForm->GetBool("FILL");
    // A ticked fill starts from the stored tares, vehicle plus trailers, before any weight is
    // read.
    if (m_bFillTicked) m_pForm->SetWt("TAREWT", StoredTareSum());
  }
  if (manual && CfgLong("MANDATE") > 0) {
    // A manual date that is invalid or zero gives way to the current time.
    m_pForm->SetTimeValue("TIMEOUT", m_manualDate.IsValid() && m_manualDate.GetValue() != 0
                                         ? m_manualDate
                                         : CDateTime::GetCurrentTime());
    m_pForm->RecalcAll();
  }
}

// The related IDs as the form holds them, each looked up without its
// required bit; then the order and the material as entered.
void CTranWindow::LookupRelated() {
  // The account comes first so that its credit is checked early. The vehicle (0) is already
  // loaded, and the order (2) is left to OnOrderEntered below.
  static const int kOrder[] = {3, 4, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 5};
  for (int t : kOrder) {
    if (!InUse(t) || m_nKeyIds[t] < 0) continue;
    LookupKey(kKeyNames[t], TableFlags(t, true));
    if (t == 3) CheckCredit();
  }
  for (int k = 0; k < 2; ++k)
    if (TrailerInUse(k) && m_nTrlIds[k] >= 0) LookupKey(k ? "TRLID3" : "TRLID2", TableFlags(16 + k, true));
  if (InUse(2)) OnOrderEntered();
  // After the order, because the order and material pair is looked up with both IDs.
  OnMaterialEntered();
  RefreshForm();
}

// A first pass was found: this is its second pass.
void CTranWindow::Recalled() {
  // Makes OnOrderEntered run RCLORD2 in place of RCLORD and lets UpdateReady show the totals, as a
  // first weight exists.
  m_bRecalled = true;
  if (m_pForm2) m_pForm2->ShowValues();
  m_byLastDir = 0xFF;
  ShowRecalled();
}

void CTranWindow::ShowRecalled() {
  CTranUtl& e = *m_pEngine;
  e.m_pSet->RunCalc("INPROC", true);
  RefreshForm();
  const CUnitSettings& u = UnitSettings();
  const int unit = u.GetCurrentUnit();
  // The first pass's weight is held in the in-process record's TAREWT, whichever way the vehicle
  // was weighed.
  const CWtValue first = e.m_pInp->GetWtCur("TAREWT");
  SetText("@VI", formatText("%s: %7.*f %s", LangString(tranmsg::StoredWeight, langtype::General),
                            u.GetDecimals(unit), first.GetAs(unit, u.GetIncrement(unit)),
                            std::string(WtUnitText(unit))));
  LookupRelated();
}

// The recall field's text as the operator typed it.
static CNumEdit* RecallEdit(CDspList& form) {
  auto* f = dynamic_cast<CDspNumber*>(form.FindField("_RCLTRAN"));
  return f ? f->GetEdit() : nullptr;
}

void CTranWindow::OnRecallNumber() {
  CNumEdit* edit = RecallEdit(*m_pForm);
  const std::string text = edit ? edit->text() : std::string();
  if (text.empty()) return;
  double number = 0;
  // A number from the field is a number or nothing.
  if (ParseTranNumber(text, number) && m_pEngine->RecallFirstPass(text)) {
    Recalled();
    UpdateReady();
    return;
  }
  StationMessage(formatText("%s is not in process", text), AppTitle(), msgbox::Ok);
  // The edit is emptied first and then read back, so the field does not keep the number that
  // failed.
  edit->setText("");
  if (CDspField* f = m_pForm->FindField("_RCLTRAN")) f->ReadEditCtl();
}

void CTranWindow::OnOrderEntered() {
  if (m_nKeyIds[2] < 0 || Text("ORDID").empty()) return;
  // On a first pass the order may still be missing its required parts, so the required bit is
  // dropped here and for the IDs below.
  LookupKey("ORDID", TableFlags(2, m_bFirstPassVeh));
  m_pEngine->m_pSet->RunCalc(m_bRecalled ? "RCLORD2" : "RCLORD", true);
  RefreshForm();
  // The material (1) is not in the list: LookupRelated calls OnMaterialEntered itself once this
  // returns.
  for (int t : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
    if (InUse(t) && m_nKeyIds[t] >= 0) LookupKey(kKeyNames[t], TableFlags(t, m_bFirstPassVeh));
  CheckCredit();
  m_pForm->RecalcAll();
}

void CTranWindow::OnAccountEntered() {
  const CSysSettings& s = SysSettings();
  const std::string account = Text("ACTID");
  if (!(s.bAcctMtl && s.bAmReq)) {
    LookupKey("ACTID", TableFlags(3, m_bFirstPassVeh));
    // Entering the strAuto2 account switches the transaction type to 1. The last test avoids a
    // recalculation when it already is 1.
    if (!s.strAuto2.empty() && s.strAuto2 == account && m_pForm->GetByte("TRTYP") != 1) {
      m_pForm->SetByte("TRTYP", 1);
      m_pForm->RecalcAll();
    }
  } else {
    LookupKey("ACTID", TableFlags(3, m_bFirstPassVeh));
    m_pEngine->m_pSet->RunCalc("RCLACCT", true);
    RefreshForm();
    m_pForm->RecalcAll();
  }
  CheckCredit();
  if (m_pForm2 && account != m_strLastAcct) {
    // The further accounts follow the main one only while blank or still equal to its previous
    // value. When the main account goes from A to B, an ACTID2 of A becomes B and an ACTID3 of C
    // stays.
    for (int n = 2; n <= 6; ++n) {
      const std::string name = "ACTID" + std::to_string(n);
      const std::string v = m_pForm2->GetStr(name);
      if (v.empty() || v == m_strLastAcct) m_pForm2->SetStr(name, account);
    }
  }
  m_strLastAcct = account;
  // The account and material pair has changed with the account, so its record and calculation are
  // redone.
  OnMaterialEntered();
}

void CTranWindow::OnMaterialEntered() {
  if (m_nKeyIds[1] < 0) return;
  LookupKey("MTLID", TableFlags(1, m_bFirstPassVeh));
  const std::string material = Text("MTLID");
  if (material.empty()) return;
  const CSysSettings& s = SysSettings();
  CTranUtl& e = *m_pEngine;
  const std::string order = m_nKeyIds[2] >= 0 ? Text("ORDID") : std::string();
  if (InUse(2) && !order.empty()) {
    // A material that is not on the order brings only a message: the entry stays, and the account
    // check below still runs.
    if (e.m_pOrdMtl->Load("[ORDID] = '" + SqlQuote(order) + "' And [MTLID] = '" + SqlQuote(material) + "'")) {
      e.m_pSet->RunCalc("RCLOM", true);
      RefreshForm();
      m_pForm->RecalcAll();
    } else {
      StationLangMessageOver(this, tranmsg::NotOnOrder, tranmsg::NotOnOrderHelp, msgbox::IconExclamation,
                             {s.dataCaptions[1], material, s.dataCaptions[2], order});
    }
  }
  const std::string account = m_nKeyIds[3] >= 0 ? Text("ACTID") : std::string();
  if (s.bAcctMtl && InUse(3) && !account.empty() && e.m_pAcctMtl) {
    if (e.m_pAcctMtl->Load("[ACTID] = '" + SqlQuote(account) + "' And [MTLID] = '" + SqlQuote(material) + "'")) {
      e.m_pSet->RunCalc("RCLAM", true);
      RefreshForm();
      m_pForm->RecalcAll();
    } else {
      // A missing pair has its own calculation, run whether or not bAmReq asks for the message.
      e.m_pSet->RunCalc("RCLAMX", true);
      RefreshForm();
      if (s.bAmReq)
        StationLangMessageOver(this, tranmsg::NotOnOrder, tranmsg::NotOnOrderHelp, msgbox::IconExclamation,
                               {s.dataCaptions[1], material, s.dataCaptions[3], account});
    }
  }
}

void CTranWindow::LookupField(int controlId) {
  const std::string name = KeyName(controlId);
  if (name.empty()) return;
  // The extra trailers are settled by name, and a result of 16 or 17 also keeps the loop below
  // from running. KeyName returned a known name, so one of the two finds a table.
  int table = name == "TRLID2" ? 16 : name == "TRLID3" ? 17 : -1;
  for (int t = 0; t < 16 && table < 0; ++t)
    if (name == kKeyNames[t]) table = t;
  const std::uint8_t ownerTable = SysSettings().byAcctVehTable;
  if (table == 0 && ownerTable) Text(kKeyNames[ownerTable]);
  LookupKey(name, TableFlags(table, m_bFirstPassVeh));
  RefreshForm();
  if (table == 1 && m_bFillCapable) CopyMaterialFill();
  if (table == 3) CheckCredit();
  // A changed trailer changes the tare. Attended mode works it out again from the live weights if
  // the totals are showing; the other modes put the stored tares in the form.
  if (table == 4 || table == 16 || table == 17) {
    if (m_nMode == Attended) {
      if (m_bTotalsShown) UpdateLiveWeights();
    } else {
      m_pForm->SetWt("TAREWT", StoredTareSum());
    }
  }
}

void CTranWindow::CopyMaterialFill() {
  CTblData* mat = Table(1);
  CTblData* fill = m_pEngine->m_pFill.get();
  // Without either record the fill keeps the values it has.
  if (!mat || !fill) return;
  fill->SetByteNew("BIN", mat->GetByteCur("BIN"));
  fill->SetWtNew("PRAC1", mat->GetWtCur("PRAC1"));
  fill->SetWtNew("PRAC2", mat->GetWtCur("PRAC2"));
  for (const char* name : {"BIN", "PRAC1", "PRAC2"})
    if (CDspField* f = m_pForm->FindField(name)) f->ShowCurrent();
}

// ---------------------------------------------------------------- checks

void CTranWindow::CheckCredit() {
  if (!InUse(3) || !m_pActId) return;
  auto* field = dynamic_cast<CDspString*>(m_pActId);
  CTextEdit* edit = field ? field->GetEdit() : nullptr;
  if (!edit) return;
  CTblData* acct = Table(3);
  // A blank account or a missing table does not blink; only an account whose record denies credit
  // does.
  const bool noCredit = acct && !Text("ACTID").empty() && !acct->GetBoolCur("CREDIT");
  edit->m_bBlink = noCredit ? 1 : 0;
  if (noCredit) {
    edit->m_nBlinkTimer = static_cast<std::int32_t>(kCreditTimer);
    edit->setTimer(kCreditTimer, kCreditMs);
  } else {
    edit->killTimer(kCreditTimer);
    edit->m_nBlinkTimer = 0;
    // The phase is reset and the edit redrawn, so that it cannot stay in the highlighted half of a
    // blink.
    edit->m_nBlinkPhase = 0;
  }
  edit->invalidate();
}

bool CTranWindow::CheckTareExpiry(bool warn) {
  CTblData* veh = Table(0);
  // True means the tare may be used. A zero tare and a TEXP of 0 both count as not expired.
  if (!veh || veh->GetWtCur("VHTARE").GetAs(WTU_POUND) == 0) return true;
  const std::int32_t texp = CfgLong("TEXP");
  if (texp == 0) return true;
  const double period = PeriodMinutes(texp, CfgByte("TEXPUNT"));
  const double age = (CDateTime::GetCurrentTime() - veh->GetTimeCur("TARETIME")).GetTotalMinutes();
  const std::string caption = SysSettings().dataCaptions[0];
  // Strictly older: a tare exactly as old as the period still passes.
  if (age > period) {
    if (warn)
      StationLangMessageOver(this, tranmsg::TareExpired, tranmsg::TareExpired + 1, msgbox::IconExclamation, {caption});
    return false;
  }
  const std::int32_t twrn = CfgLong("TWRN");
  // TWRN is an age counted from the tare's time, not a span before expiry. With TEXP 2 days and
  // TWRN 1 day, a tare 1500 minutes old warns that 1380 minutes, 23 hours, are left.
  if (warn && twrn && age > PeriodMinutes(twrn, CfgByte("TWRNUNT")))
    StationLangMessageOver(this, tranmsg::TareWarning, tranmsg::TareWarning + 1, msgbox::IconInformation,
                           {caption, TimeLeftText(period - age)});
  return true;
}

void CTranWindow::UpdateReady() {
  // While a fill runs, waits for its message or is being completed, the pane and totals belong to
  // the fill and must not be switched from here.
  if (m_bFillRunning || m_bFillDone || m_bCompleteAfterFill) return;
  bool ready = true;
  for (int t = 0; t < 16 && ready; ++t) {
    // A first pass needs only its vehicle; the other IDs can wait for the second.
    if (m_bFirstPassVeh && t > 0) break;
    if (!InUse(t) || !(TableFlags(t, false) & 1)) continue;
    // A required ID without a field on the form has a negative entry and keeps the transaction
    // from being ready.
    if (m_nKeyIds[t] < 0 || Text(kKeyNames[t]).empty()) ready = false;
  }
  for (int k = 0; k < 2 && ready && !m_bFirstPassVeh; ++k)
    if (TrailerInUse(k) && (TableFlags(16 + k, false) & 1) && (m_nTrlIds[k] < 0 || Text(k ? "TRLID3" : "TRLID2").empty()))
      ready = false;
  m_bReady = ready;
  if (!ready) {
    ShowTotals(false);
  } else if (m_nMode == Attended) {
    CTblData* veh = Table(0);
    // Totals need a second weight to set against the live one: a recalled first pass or a stored
    // tare. Any other ready transaction enables the pane only.
    if (m_bRecalled || (m_bVehFound && veh && !veh->GetBoolCur("TWOPASS"))) ShowTotals(true);
  }
  SetPane(kPaneWeigh, ready);
}
