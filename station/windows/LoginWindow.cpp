/*
 * Checks a typed ID and password against the operator table and, on a match, makes the operator's
 * profile the station's current one. The form edits the shared operator record, and OnOK loads the
 * stored row into that same record, so the typed values are copied out first. A match then passes
 * through StoreHash, if the row held a clear password, to LoadProfile, which tells the header, the
 * log and the owner. A mismatch shows one message and empties the form for the next try.
 */
#include "station/windows/LoginWindow.h"

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/DeviceContext.h"
#include "common/records/OperatorPassword.h"
#include "station/windows/ViewForm.h"
#include "weighing/devices/HdrWindow.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr int kMsgInvalidLogin = 660, kHelpInvalidLogin = 661;
constexpr int kEventLoggedIn = 207;

// The writer handed in with the objects goes before the station's own; the result is null when
// neither is set, so it has to be tested.
ISysLogWriter* LogOf(const CStationObjects& o) { return o.pSysLog ? o.pSysLog : StationGlobals().pSysLog; }

bool DatabaseOpen() {
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (db && db->isOpen()) return true;
  StationMessage("Clear: database is not open", AppTitle(), msgbox::Ok);
  return false;
}

// Opens `record`'s table on the row whose ID is `id` (a bound literal);
// false, reported, when it does not open.
bool OpenById(CIdRecordset& rs, CTblData& record, const std::string& id) {
  // A true result says only that the query opened. An unknown ID gives an empty recordset, so
  // IsEOF must be tested before the record's fields are used. Quoting keeps an apostrophe in a
  // typed ID inside the literal.
  rs.SetFilter(formatText("[ID] = '%s'", SqlQuote(id)));
  try {
    rs.Open(record.GetTableName());
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, record.GetTableName(), false);
    return false;
  }
  if (rs.IsOpen()) return true;
  StationMessage("Failed to open recordset", AppTitle(), msgbox::Ok);
  return false;
}

}  // namespace

CLoginWindow::CLoginWindow(const CStationObjects& objects) : m_objects(objects) {
  m_nHelpId = kLoginHelp;
  win::MessageMap<CLoginWindow>(this)
      .on(win::WM_CREATE, &CLoginWindow::OnCreate)
      .on(win::WM_SIZE, &CLoginWindow::OnSize)
      .command(ID_VIEW_OK, &CLoginWindow::OnOK)
      .command(ID_REFRESH_LAYOUT, &CLoginWindow::OnRelayout);
}

CLoginWindow::~CLoginWindow() { SetDspList(nullptr); }

bool CLoginWindow::Create(const win::Rect& rect, win::Window* owner) {
  m_pOwner = owner;
  win::Rect r = rect;
  // Only the top edge moves: for an area starting at 0 and 600 high, the view begins at 120.
  r.top = static_cast<int>(0.2 * (rect.bottom - rect.top));
  return CreateView(owner, r, kLoginWindowId);
}

win::LResult CLoginWindow::OnCreate(win::Message&) {
  BuildForm();
  setFocus();
  return 0;
}

void CLoginWindow::BuildForm() {
  // Without an operator record the window stays without a form, which is why the other handlers
  // test the display list for null.
  if (!m_objects.pOper) return;
  BuildViewForm(*this, m_objects.pOper, kLoginForm)->ShowValues();
}

win::LResult CLoginWindow::OnSize(win::Message&) {
  if (CDspList* dsp = ViewDspList(*this)) dsp->Size(clientRect().width(), clientRect().height());
  return 0;
}

void CLoginWindow::OnRelayout() {
  // Entries typed so far are read into the record before the list is dropped, so the rebuilt form
  // shows them again.
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  SetDspList(nullptr);
  BuildForm();
}

void CLoginWindow::OnOK() {
  CDspList* dsp = ViewDspList(*this);
  if (!dsp || !m_objects.pOper) return;
  const std::string id = dsp->GetStr("ID");
  if (id.empty()) {
    dsp->SetFocus("ID");
    return;
  }
  std::string typed = dsp->GetStr("PASSW");
  if (typed.empty()) {
    dsp->SetFocus("PASSW");
    return;
  }
  if (!DatabaseOpen()) return;
  CTblData& oper = *m_objects.pOper;
  std::string profile;
  bool valid = false, clear = false;
  {
    // The recordset is bound to the shared operator record: opening it replaces the typed values
    // there with the stored row.
    CIdRecordset rs(*StationGlobals().pDatabase, oper);
    if (!OpenById(rs, oper, id)) return;
    if (!rs.IsEOF()) {
      // The database's match ignores case; an ID is the exact text.
      const operpw::Check check = oper.GetStr("ID") == id ? operpw::Verify(typed, oper.GetStr("PASSW"))
                                                            : operpw::Check::Wrong;
      valid = check != operpw::Check::Wrong;
      clear = check == operpw::Check::MatchClear;
      if (valid) {
        m_strName = oper.GetStr("NAME");
        profile = oper.GetStr("PROF");
      }
    }
    // Closed before StoreHash opens the same row again for editing.
    rs.Close();
  }
  if (!valid) {
    // The typed characters are overwritten before the message comes up, since it can stand for a
    // long time. An unknown ID and a wrong password both end here with the same message.
    typed.assign(typed.size(), '\0');
    ShowInvalid();
    ClearEntry();
    return;
  }
  if (clear) StoreHash(id, typed);
  typed.assign(typed.size(), '\0');
  LoadProfile(profile, id);
}

void CLoginWindow::StoreHash(const std::string& operatorId, const std::string& typed) {
  // A record of its own keeps this edit apart from the shared operator record. Failures are
  // reported but do not stop the login: the row keeps its clear password and the next login tries
  // again.
  CTblData row(StationGlobals().pDatabase, "OPER");
  row.Init(55);
  CIdRecordset rs(*StationGlobals().pDatabase, row);
  if (!OpenById(rs, row, operatorId)) return;
  try {
    if (!rs.IsEOF() && row.GetStr("ID") == operatorId) {
      rs.Edit();
      row.SetStr("PASSW", operpw::Hash(typed));
      rs.Update();
      // The shared record takes over the new hash, and its change marks are cleared because the
      // value is already in the table.
      m_objects.pOper->SetStr("PASSW", row.GetStr("PASSW"));
      m_objects.pOper->SetChangedAll(0);
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, row.GetTableName(), false);
  }
  rs.Close();
}

bool CLoginWindow::LoadProfile(const std::string& profile, const std::string& operatorId) {
  if (!DatabaseOpen() || !m_objects.pProfile) return false;
  CTblData& prof = *m_objects.pProfile;
  CIdRecordset rs(*StationGlobals().pDatabase, prof);
  if (!OpenById(rs, prof, profile)) return false;
  const bool found = !rs.IsEOF();
  // The recordset can close here because the profile's values stay in the record, which is used
  // from now on.
  rs.Close();
  if (!found) {
    StationMessage("Operator Profile Not Found", AppTitle(), msgbox::Ok);
    return false;
  }
  StationGlobals().pProfile = &prof;
  if (m_objects.pHeader) m_objects.pHeader->SetOperator(operatorId, prof.GetStr("ID") + ": " + m_strName);
  if (ISysLogWriter* log = LogOf(m_objects)) log->Write(kEventLoggedIn, false, operatorId);
  // Posted rather than sent, so the owner handles it from the message loop, after the right below
  // has been set.
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::PostLogin);
  StationWtuRight() = prof.GetBool("WTU");
  return true;
}

void CLoginWindow::ShowInvalid() {
  StationLangMessageOver(this, kMsgInvalidLogin, kHelpInvalidLogin, msgbox::IconExclamation);
}

void CLoginWindow::ClearEntry() {
  // The record may still hold the stored row, so it is emptied before ShowValues; otherwise the
  // form would show that row's values. The operator record must exist, which OnOK has checked.
  m_objects.pOper->ClearAll(1);
  if (CDspList* dsp = ViewDspList(*this)) {
    dsp->ShowValues();
    dsp->FocusFirstField();
  }
}

std::unique_ptr<CLoginWindow> OpenLoginWindow(const CStationObjects& objects, const win::Rect& rect,
                                              win::Window* owner) {
  auto w = std::make_unique<CLoginWindow>(objects);
  if (!w->Create(rect, owner)) return nullptr;
  return w;
}
