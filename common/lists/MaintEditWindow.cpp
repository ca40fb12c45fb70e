/*
 * Edits or adds one row of a table in a child window that reports to an owner list. OnCreate turns
 * the keys into a filter, looks for the row and keeps it or prepares a new one, then BuildForm
 * puts a display form over the record m_pRec. Edits gather there as current values beside the
 * stored ones until OnSave writes them in a workspace transaction. Tare readings, recalculation
 * and the lists opened over the form use the same record, and a language change rebuilds the form
 * around it.
 */
#include "common/lists/MaintEditWindow.h"

#include <algorithm>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/ListKeys.h"
#include "common/lists/ListServices.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Format.h"

namespace win = platform::win;
using listkeys::NumberText;
using platform::sys::formatText;
using win::LResult;
using win::Message;

namespace {

constexpr int kMsgCreateError = 180;
constexpr int kMsgTranNotFound = 1026;
constexpr int kTareQuestion = 1200;

bool IsTranTable(int table) { return table >= 30 && table <= 33; }

// The form of a table: its own number, 53 for the transaction tables, none (-1) otherwise.
int FormOf(int table) {
  if ((table >= 0 && table < 16) || table == 25 || table == 26 || table == 40 || table == 55 || table == 60 ||
      table == 65 || table == 70 || table == 78)
    return table;
  return IsTranTable(table) ? 53 : -1;
}

// Tables whose new rows start from a template row, read by LoadTemplate. Tables 25 and 26 are not
// among them: OnCreate fills those from the material instead.
bool HasTemplate(int table) { return (table >= 0 && table < 16) || table == 65 || table == 55 || table == 60 || table == 70; }

// The display form as the calculation scripts see it.
class FormOfSet : public ITblSetForm {
 public:
  // Keeps only a reference, so the form must outlive this adapter; Recalc makes one on the stack
  // for the length of a calculation.
  explicit FormOfSet(CDspList& form) : m_form(form) {}
  int FieldCount() const override { return m_form.FieldCount(); }
  CFldItem* FieldItem(int index) const override {
    CDspField* f = m_form.FieldAt(index);
    return f ? f->GetItem() : nullptr;
  }
  int FieldNumber(std::string_view name) const override { return m_form.FieldNumber(name, 0); }
  void ReadControl(int index) override {
    if (CDspField* f = m_form.FieldAt(index)) f->ReadEditCtl();
  }
  bool IsChanged(int index) const override {
    CDspField* f = m_form.FieldAt(index);
    return f && f->IsChanged();
  }
  void ShowCurrent(int index) override {
    if (CDspField* f = m_form.FieldAt(index)) f->ShowCurrent();
  }
  void SetFocus(int index) override {
    if (CDspField* f = m_form.FieldAt(index)) f->SetFocus();
  }

 private:
  CDspList& m_form;
};

}  // namespace

CMaintEditWindow::CMaintEditWindow(const win::Rect& rect, std::string caption, win::Window* parent,
                                   win::Window* ownerList, int table, std::uint8_t devId, std::uint8_t wkstn,
                                   std::string key1, std::string key2, std::string idText, int addRight)
    : m_hOwnerList(ownerList ? ownerList->handle() : win::Handle{}),
      m_pOwnerList(ownerList),
      m_strIdText(std::move(idText)),
      m_strCaptionBase(std::move(caption)),
      m_strKey1(std::move(key1)),
      m_strKey2(std::move(key2)),
      m_nTable(table),
      m_byDevId(devId),
      m_byWkstn(wkstn),
      m_nAddRight(addRight) {
  // The handlers are registered before create() runs, because WM_CREATE arrives during that call
  // and OnCreate does the loading.
  win::MessageMap<CMaintEditWindow>(this)
      .on(win::WM_CREATE, &CMaintEditWindow::OnCreate)
      .on(win::WM_SIZE, &CMaintEditWindow::OnSizeMsg)
      .on(win::WM_DESTROY, &CMaintEditWindow::OnDestroyMsg)
      .on(win::WM_TIMER, &CMaintEditWindow::OnTimerMsg)
      .on(win::WM_CLOSE, &CMaintEditWindow::OnIgnore)
      .on(WM_FIELDLEFT, &CMaintEditWindow::OnFieldLeft)
      .command(ID_VIEW_OK, &CMaintEditWindow::OnSave)
      .command(ID_VIEW_CANCEL, &CMaintEditWindow::OnCancel)
      .command(223, &CMaintEditWindow::OnTareCmd)
      .command(224, &CMaintEditWindow::OnMaterials)
      .command(243, &CMaintEditWindow::OnWeightLog)
      .command(244, &CMaintEditWindow::OnVehicles)
      .commandRange(251, 258, &CMaintEditWindow::OnSound)
      .command(listcmd::NextPage, &CMaintEditWindow::OnNextPage)
      .command(ID_REFRESH_LAYOUT, &CMaintEditWindow::OnLanguage)
      .notify(win::TCN_SELCHANGE, kEditTabsId, &CMaintEditWindow::OnTab);
  m_pszFaceName = "Arial Bold";
  m_nPointSize = 140;
  m_strCaption = m_strCaptionBase;
  if (!create("MaintEditWindow", m_strCaption, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_DLGFRAME,
              rect, parent, kMaintEditId))
    CLangMsgBox(kMsgCreateError, m_strCaption).Show(nullptr, msgbox::IconExclamation);
}

// The window is destroyed here, while the members its WM_DESTROY handler touches still exist.
CMaintEditWindow::~CMaintEditWindow() {
  if (m_nTareTimer) killTimer(kTareTimer);
  if (alive()) destroy();
}

CDspList* CMaintEditWindow::GetForm() const { return ViewDspList(*this); }

// The row's filter, its values quoted once and its numbers checked.
std::string CMaintEditWindow::Filter(bool forUpdate) const {
  // An empty result means that a key which must be a number is not one. OnCreate takes that as "no
  // key" and neither searches nor adds. Text keys are quoted and never lead to an empty filter.
  const CSysSettings& s = SysSettings();
  const std::string q1 = SqlQuote(m_strKey1), q2 = SqlQuote(m_strKey2);
  std::string n1, n2;
  switch (m_nTable) {
    case 25: return formatText("[ORDID] = '%s' And [MTLID] = '%s'", q1, q2);
    case 26: return formatText("[ACTID] = '%s' And [MTLID] = '%s'", q1, q2);
    case 65: return formatText("[ID] = %d And [WKSTN] = %d", m_byDevId, m_byWkstn);
    case 40:
      // With byMrec 2 an in-process row is found by transaction number alone; otherwise by
      // vehicle, narrowed by the multiple when a second key was given.
      if (s.byMrec == 2) return NumberText(m_strKey1, n1) ? formatText("[TRANNUM] = %s", n1) : std::string{};
      if (!m_strKey2.empty())
        return NumberText(m_strKey2, n2) ? formatText("[VEHID] = '%s' And [MULTIPLE] = %s", q1, n2) : std::string{};
      return formatText("[VEHID] = '%s'", q1);
    case listkind::Outbox: return NumberText(m_strKey1, n1) ? formatText("[ID] = %s", n1) : std::string{};
    default: break;
  }
  // A vehicle reached through its account or owner carries that key first and its own ID second,
  // so both go into the filter.
  if (m_nTable == 0 && s.byAcctVehTable != 0 && !m_strKey2.empty())
    return formatText("[%s] = '%s' And [ID] = '%s'", listkeys::OwnerKeyField(), q1, q2);
  if (IsTranTable(m_nTable)) {
    if (!NumberText(m_strKey1, n1)) return {};
    // Keys "1234" and "2" give "[TRANNUM] = 1234 And [MULTIPLE] = 2" when byMrec is set, and only
    // the first half when it is not.
    std::string f = formatText("[TRANNUM] = %s", n1);
    if (s.byMrec && !m_strKey2.empty()) {
      if (!NumberText(m_strKey2, n2)) return {};
      f += formatText(" And [MULTIPLE] = %s", n2);
    }
    return f;
  }
  (void)forUpdate;
  // The remaining tables have one key. The catalog names it and tells whether it is compared as
  // quoted text or as a number; without a catalog name "ID" is used.
  const char* key = GetTableKeyField(m_nTable);
  if (!key) key = "ID";
  if (GetTableKeyType(m_nTable) == catalog::kKeyText) return formatText("[%s] = '%s'", key, q1);
  return NumberText(m_strKey1, n1) ? formatText("[%s] = %s", key, n1) : std::string{};
}

bool CMaintEditWindow::LoadTemplate() {
  platform::dao::Database* db = StationGlobals().pDatabase;
  CTblData tmpl(db, m_pRec->GetTableName());
  tmpl.Init(m_nTable);
  // The template is an ordinary row of the same table under a reserved key. When there is none the
  // record stays as ClearAll left it, and OnCreate goes on without it.
  if (!tmpl.Load(m_nTable == 65 ? "[ID] = 0 And [WKSTN] = 0" : "[ID] = '_D'")) return false;
  // A device gets the port of its own number, not the template's: device 3 starts with "COM3".
  if (m_nTable == 65) tmpl.SetStr("PORT", formatText("COM%d", m_byDevId));
  // The template's values enter as new values and are then committed within the record. Marking
  // the fields as changed comes last, so the marks are set on the finished values.
  m_pRec->AssignNewFrom(tmpl);
  std::string ignored;
  m_pRec->CommitChanges(ignored, false);
  m_pRec->SetChangedAll(1);
  return true;
}

LResult CMaintEditWindow::OnCreate(Message&) {
  const int table = m_nTable;
  m_pRec = std::make_unique<CTblData>(StationGlobals().pDatabase, GetTableName(table));
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (IsTranTable(m_nTable)) {
    // Keys "1234" and "2" show as "Tran 1234-2"; with no multiple the ID text is used alone. "Add
    // " or "Update " is put in front once the search has decided which it is.
    m_strCaptionBase = SysSettings().byMrec && !m_strKey2.empty() ? formatText("Tran %s-%s", m_strKey1, m_strKey2)
                                                                  : formatText("Tran %s", m_strIdText);
  } else if (m_nTable == 40 && SysSettings().byMrec && !m_strKey2.empty()) {
    m_strCaptionBase = formatText("In-proc %s-%s", m_strKey1, m_strKey2);
  }
  bool found = false;
  if (!db || !db->isOpen()) {
    CLangMsgBox(langmsg::DatabaseNotOpen).Show(this, msgbox::IconExclamation);
  } else if (*GetTableName(table)) {
    m_pRec->Init(table);
    const std::string filter = Filter(false);
    if (filter.empty()) {
      // Kept apart from "not found": without a usable key a new row could not be found again, so
      // adding is refused below even with the add right.
      m_bNoKey = true;
    } else {
      CIdRecordset rs(*db, *m_pRec);
      rs.SetFilter(filter);
      if (rs.OpenReported({}, m_pRec->GetTableName())) found = !rs.IsEOF();
    }
  }
  if (found) {
    m_nAdding = 0;
    m_strCaption = "Update " + m_strCaptionBase;
  } else {
    m_nAdding = 1;
    m_strCaption = "Add " + m_strCaptionBase;
    m_pRec->ClearAll(1);
    // Transactions and in-process rows are never added here, nor rows without the add right.
    if (IsTranTable(m_nTable) || m_nTable == 40 || m_nTable == listkind::TranEdit || m_bNoKey || !m_nAddRight) {
      if (IsTranTable(m_nTable) || m_nTable == 40 || m_nTable == listkind::TranEdit)
        CLangMsgBox(kMsgTranNotFound, m_strIdText, std::string(GetTableTitle(m_nTable) ? GetTableTitle(m_nTable) : "All"))
            .Show(this, msgbox::IconExclamation);
      else
        CLangMsgBox(langmsg::IdNotFound, m_strCaptionBase, m_strIdText).Show(this, msgbox::IconExclamation);
      // Posted rather than sent: WM_CREATE is still running, and the list must not act on the
      // cancel until creation has returned.
      if (win::Window* list = win::Window::fromHandle(m_hOwnerList))
        list->post(win::WM_COMMAND, listcmd::EditCancelled);
      return 0;
    }
    if (HasTemplate(m_nTable)) LoadTemplate();
    switch (m_nTable) {
      case 25:
      case 26: {
        // A material row of an order or account is keyed by both IDs. Its description and rates
        // start as copies of the material's own; if that material is not found, they stay cleared.
        m_pRec->SetStrNew(m_nTable == 25 ? "ORDID" : "ACTID", m_strKey1);
        m_pRec->SetStrNew("MTLID", m_strKey2);
        CTblData mat(db, "MAT");
        mat.Init(1);
        if (mat.Load(formatText("[ID] = '%s'", SqlQuote(m_strKey2)))) {
          m_pRec->SetStrNew("DESC", mat.GetStr("DESC"));
          m_pRec->SetRateNew("RATEWT", mat.GetRate("RATEWT"));
          m_pRec->SetDblNew("RATEUNT", mat.GetDbl("RATEUNT"));
        }
        break;
      }
      case 65:
        // The keys are stored values too, as a vehicle's ID is: the row is
        // written from them, not from the template's.
        m_pRec->SetByte("ID", m_byDevId);
        m_pRec->SetByteNew("ID", m_byDevId);
        m_pRec->SetByte("WKSTN", m_byWkstn);
        m_pRec->SetByteNew("WKSTN", m_byWkstn);
        break;
      default:
        // Here m_strKey1 is the account or owner and m_strKey2 the vehicle, so each goes to its
        // own field. In the other case the ID text is the whole key.
        if (m_nTable == 0 && SysSettings().byAcctVehTable != 0 && !m_strKey2.empty()) {
          m_pRec->SetStrNew(listkeys::OwnerKeyField(), m_strKey1);
          m_pRec->SetStrNew("ID", m_strKey2);
        } else {
          // Set as stored and as new value, so the ID taken from the template is replaced in both.
          m_pRec->SetStr("ID", m_strIdText);
          m_pRec->SetStrNew("ID", m_strIdText);
        }
        break;
    }
  }
  // Comes after the record is filled, because BuildForm shows its values and recalculates at once.
  BuildForm();
  if (CDspList* form = GetForm(); form && form->FieldAt(1)) form->FieldAt(1)->SetFocus();
  return 0;
}

// Called by OnCreate and again by OnLanguage, so it relies only on m_pRec and the settings. The
// steps depend on each other: fields are set up before their prompts are created, tabs exist
// before Layout places them, and the values are shown before RecalcAll.
void CMaintEditWindow::BuildForm() {
  // Fixed cell measures, not those of the display's font. The line height comes to 16 + 0 + 3 = 19
  // pixels, which also sets the height of the tabs.
  const win::TextMetrics metrics{16, 13, 3, 0, 0, 8, 16};
  m_nCharWidth = metrics.aveCharWidth;
  m_nLineHeight = metrics.height + metrics.externalLeading + 3;
  const int number = FormOf(m_nTable);
  if (number < 0) {
    StationMessage("Invalid Table", "", msgbox::Ok);
    return;
  }
  auto form = std::make_unique<CDspList>(m_pRec.get());
  form->SetupFields(number, metrics, SysSettings().pRecord.get());
  // The plain pointer is taken before the move, as SetDspList receives the ownership and `form` is
  // empty afterwards.
  CDspList* dsp = form.get();
  SetDspList(std::move(form));
  RefreshHelpTopic();
  dsp->SetBkBrush(m_pBrush);
  dsp->CreateEditPrompts(this);
  // Pages count from 0, so a last page of 0 means a single page, which needs no tabs.
  if (dsp->GetLastPage() > 0) {
    m_pTabs = std::make_unique<win::TabControl>();
    m_pTabs->create("SysTabControl32", "", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_TABSTOP,
                    win::Rect{0, 0, 10, 10}, this, kEditTabsId);
    // The tabs' texts and room around each; at least 90 pixels a tab, as the
    // display's face may be wider than the cell measured.
    m_nTabsWidth = std::max(dsp->InsertTabs(*m_pTabs, *this) + (dsp->GetLastPage() + 1) * 2 * m_nCharWidth,
                            (dsp->GetLastPage() + 1) * 90);
    m_pTabs->setCurSel(0);
  }
  Layout();
  dsp->SelectPage(0);
  dsp->ShowValues();
  dsp->RecalcAll();
}

LResult CMaintEditWindow::OnSizeMsg(Message& m) {
  // The base class handles the new size first; Layout then places the children by the client area.
  chain(m);
  Layout();
  return 0;
}

// The tabs sit against the right edge: in a client area 600 wide with tabs 180 wide they run from
// 420 to 600, and int(1.3 * 19) = 24 pixels down. A list opened over the form covers the whole
// client area. Tabs, form and list may each be absent.
void CMaintEditWindow::Layout() {
  const int cx = clientRect().width(), cy = clientRect().height();
  if (m_pTabs)
    m_pTabs->move(win::Rect{cx - m_nTabsWidth, 0, cx, static_cast<int>(1.3 * m_nLineHeight)});
  if (CDspList* form = GetForm()) form->Size(cx, cy);
  if (win::Window* sel = GetSelWnd()) sel->move(clientRect());
}

LResult CMaintEditWindow::OnDestroyMsg(Message& m) {
  // Set before the base class handles the message, so that fields losing the focus during
  // destruction are ignored by OnFieldLeft.
  m_nClosing = 1;
  return chain(m);
}

// WM_CLOSE is swallowed, so the window leaves only through save or cancel, or when other code
// destroys it.
LResult CMaintEditWindow::OnIgnore(Message&) { return 0; }

LResult CMaintEditWindow::OnTab(win::NotifyHeader&) {
  if (CDspList* form = GetForm(); form && m_pTabs) {
    form->SelectPage(m_pTabs->curSel());
    RefreshHelpTopic();
  }
  return 0;
}

// ---- save and cancel

void CMaintEditWindow::OnCancel() {
  // While a tare waits, the first cancel ends the waiting and keeps the form and its edits; a
  // second one reaches the list.
  if (m_nTareTimer) {
    // Esc first stops a tare still waiting for the scale.
    killTimer(kTareTimer);
    m_nTareTimer = 0;
    return;
  }
  // The list is looked up again from its handle, and the send is the last step: the list may take
  // this window down while handling it, so no member is used afterwards.
  if (win::Window* list = win::Window::fromHandle(m_hOwnerList)) list->send(win::WM_COMMAND, listcmd::EditCancelled);
}

void CMaintEditWindow::OnSave() {
  win::Window* list = win::Window::fromHandle(m_hOwnerList);
  CDspList* form = GetForm();
  if (!form) {
    if (list) list->send(win::WM_COMMAND, listcmd::EditSaved);
    return;
  }
  // Nothing changed: nothing is written. A new row is a change of its own.
  if (!form->AnyChanged() && !m_nAdding) {
    if (list) list->send(win::WM_COMMAND, listcmd::EditCancelled);
    return;
  }
  // Brings the texts still standing in the controls into the record, from which all later steps
  // read.
  form->ReadChanged();
  CTblData& rec = *m_pRec;
  ISysLogWriter* log = StationGlobals().pSysLog;
  platform::dao::Database& db = *StationGlobals().pDatabase;
  platform::dao::Workspace& ws = db.workspace();
  bool ok = false;
  std::string text;
  // The text for the system log: device 3 at station 1 gives 65 {3,1}, and keys A and B of table
  // 25 give 25 "A~B". Other tables give their number and the quoted ID.
  if (m_nTable == 65) text = formatText("%d {%d,%d}", 65, m_byDevId, m_byWkstn);
  else if (m_nTable == 25 || m_nTable == 26) text = formatText("%d \"%s~%s\"", m_nTable, m_strKey1, m_strKey2);
  else text = formatText("%d %s", m_nTable, QuoteCsv(m_strIdText));
  try {
    // A vehicle's changed tare and its row are saved together.
    ws.beginTrans();
    // Stays true when there is no tare to log, so that the row alone is saved.
    bool logged = true;
    if (m_nTable == 0 && form->FindField("VHTARE")) {
      const CWtValue current = rec.GetWtCur("VHTARE");
      const CWtValue stored = rec.GetWt("VHTARE");
      // Both weights are taken in the current value's unit, so the comparison does not set numbers
      // of different units against each other.
      if (current.GetAs(current.GetUnit()) != stored.GetAs(current.GetUnit()))
        logged = ListServices().LogTare(rec.GetStrCur("ID"), current, rec.GetTimeCur("TARETIME"));
    }
    // A tare that could not be logged stops the save here, and the rollback below undoes what
    // LogTare had written.
    if (!logged) {
      ok = false;
    } else if (m_nAdding) {
      ok = rec.AddNew(log, text, false);
    } else if (IsTranTable(m_nTable)) {
      double number = 0;
      PlainDecimal(m_strKey1, number);
      // -1 tells SaveTranEdit that the transaction has no multiple.
      double multiple = -1;
      if (!m_strKey2.empty()) PlainDecimal(m_strKey2, multiple);
      // The service adjusts the accumulators along with the row, so transactions do not go through
      // the plain Update below.
      ok = ListServices().SaveTranEdit(rec, m_nTable, number, static_cast<int>(multiple),
                                       formatText("%d \"%s\"", m_nTable, m_strIdText));
    } else {
      // In table 3 a set ARFLAG is cleared by each saved edit, before the row is written.
      if (m_nTable == 3 && rec.FindField("ARFLAG") && rec.GetBoolCur("ARFLAG")) rec.SetBoolNew("ARFLAG", false);
      // An empty text also switches the log off: in-process rows and vehicles reached through
      // their account or owner are updated with a null log writer.
      std::string updateText = m_nTable == 40 || (m_nTable == 0 && SysSettings().byAcctVehTable != 0 && !m_strKey2.empty())
                                   ? std::string{}
                                   : text;
      ok = rec.Update(Filter(true), updateText.empty() ? nullptr : log, updateText, false);
    }
    if (ok) ws.commitTrans();
    else ws.rollback();
  } catch (const platform::dao::DaoError& e) {
    // The error may come from beginTrans itself, when there is nothing to roll back, hence the
    // test.
    if (ws.inTransaction()) ws.rollback();
    StationReportDaoError(e, m_pRec->GetTableName(), false);
    ok = false;
  }
  // A failed save keeps the window with its unsaved values.
  if (ok && list) list->send(win::WM_COMMAND, listcmd::EditSaved);
}

// ---- the tare

void CMaintEditWindow::OnTareCmd() {
  CLangMsgBox box(kTareQuestion, m_strCaptionBase);
  box.SetHelpLine(kTareQuestion + 1, m_strCaptionBase);
  if (box.Show(this, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes) return;
  // Each command starts with the full waiting time; only the timer adds to it.
  m_nTareWaitedMs = 0;
  UpdateTare();
}

// Makes one attempt to take the scale's weight, called by the command and then by each timer tick.
// Status 0 with mode 0 takes the weight. Status 16 gives up at once, any other status once
// kTareRetryLimitMs has been waited; a nonzero mode is refused without waiting. Without a scale
// display it returns silently, the service having the say on any message.
void CMaintEditWindow::UpdateTare() {
  CWtValue weight;
  std::uint8_t status = 0, mode = 0;
  if (!ListServices().GetScaleWeight(weight, status, mode)) return;
  if (status == 16 || (status != 0 && m_nTareWaitedMs >= kTareRetryLimitMs)) {
    CLangMsgBox box(702);
    box.SetHelpLine(703);
    box.Show(this, msgbox::IconExclamation);
    return;
  }
  if (mode != 0) {
    CLangMsgBox box(704);
    box.SetHelpLine(705);
    box.Show(this, msgbox::IconExclamation);
    return;
  }
  if (status != 0) {
    // Motion and the like: again in a second, until the scale settles or Esc.
    m_nTareTimer = static_cast<int>(kTareTimer);
    setTimer(kTareTimer, 1000);
    return;
  }
  CDspList* form = GetForm();
  if (!form) return;
  CTblData& rec = *m_pRec;
  const char* field = m_nTable == 0 ? "VHTARE" : "TAREWT";
  // Read before SetWt replaces it, as it becomes PRVTARE below.
  const CWtValue old = rec.GetWtCur(field);
  form->SetWt(field, weight);
  rec.SetWtNew("PRVTARE", old);
  // The old time is copied before TARETIME is overwritten on the next line; the other order would
  // lose it.
  rec.SetTimeNew("PRVTARETIME", rec.GetTimeCur("TARETIME"));
  rec.SetTimeNew("TARETIME", CDateTime::GetCurrentTime());
  // False marks a tare taken from the scale; OnFieldLeft sets true for one typed by hand.
  rec.SetBoolNew("MANTARE", false);
  rec.SetBoolNew("TEXP", false);
  form->RefreshChanged();
}

LResult CMaintEditWindow::OnTimerMsg(Message& m) {
  if (m.wParam != kTareTimer) return chain(m);
  // Each tick is used once: the timer is stopped and its flag cleared before the new attempt,
  // which starts it again if the scale is still unsettled. After the third tick m_nTareWaitedMs is
  // 3000.
  killTimer(kTareTimer);
  m_nTareTimer = 0;
  m_nTareWaitedMs += 1000;
  UpdateTare();
  return 0;
}

// ---- a field left

LResult CMaintEditWindow::OnFieldLeft(Message& m) {
  CDspList* form = GetForm();
  if (m_nClosing || !form) return 0;
  // Controls are numbered from 600, so a wParam of 603 means field 3.
  CDspField* field = form->FieldAt(static_cast<int>(m.wParam) - 600);
  // The field has read its control by now: a change shows in its item.
  if (!field || !field->IsChanged()) return 0;
  const std::string name = field->GetName();
  CTblData& rec = *m_pRec;
  // The typed weight is already the current value here, so the previous tare and its time are
  // taken from the stored values. UpdateTare can use the current ones because it reads them before
  // its change.
  if ((m_nTable == 0 || m_nTable == 4) && name == "VHTARE") {
    // A tare typed by hand.
    rec.SetWtNew("PRVTARE", rec.GetWt("VHTARE"));
    rec.SetTimeNew("PRVTARETIME", rec.GetTime("TARETIME"));
    rec.SetTimeNew("TARETIME", CDateTime::GetCurrentTime());
    rec.SetBoolNew("MANTARE", true);
    rec.SetBoolNew("TEXP", false);
    form->RefreshChanged();
  } else if (IsTranTable(m_nTable) && (name == "GROSSWT" || name == "TAREWT" || name == "RATEWT" || name == "CHRGFLG" ||
                                       name == "TXRATE" || name == "DLV" || name == "EPATAX")) {
    Recalc();
  }
  return 0;
}

// Runs the calculation scripts over the record, with the form as their view of the controls and
// the settings record as a second table. The scripts change the record, and RefreshChanged brings
// the results to the screen.
void CMaintEditWindow::Recalc() {
  CDspList* form = GetForm();
  FormOfSet face(*form);
  CTblSet set(StationGlobals().pDatabase, m_pRec->GetTableName(), &face);
  set.AddTable(m_pRec.get(), true);
  if (CTblData* cfg = SysSettings().pRecord.get()) set.AddTable(cfg);
  // GTN runs on every recalculation; the scripts after it only when byEditCalc is set.
  set.LoadCalc("GTN");
  set.RunCalc("GTN");
  if (SysSettings().byEditCalc) {
    CDspField* chrg = form->FindField("CHRGFLG");
    // UPDWT is left out when CHRGFLG is a field of type 4 with a nonzero value. If the form has no
    // such field, it runs.
    if (!(chrg && chrg->GetType() == 4 && m_pRec->GetByteCur("CHRGFLG") != 0)) {
      set.LoadCalc("UPDWT");
      set.RunCalc("UPDWT");
    }
    // The order matters: both use the same set, so CALCTOT works on what UPDTAX has left there.
    for (const char* name : {"UPDTAX", "CALCTOT"}) {
      set.LoadCalc(name);
      set.RunCalc(name);
    }
  }
  form->RefreshChanged();
}

// ---- the lists over the form

void CMaintEditWindow::OpenList(int kind, const std::string& initialText) {
  // Puts a list over the form, which is hidden but kept with its unsaved values. OnEndSelectWnd
  // shows it again when the list ends.
  CDspList* form = GetForm();
  if (form) form->ShowForm(false);
  m_nSelField = -1;
  auto* list = new CGenMaintWindow(clientRect(), kind, this, nullptr, initialText);
  // A list that failed to open was never handed over, so it is deleted here and the form comes
  // back.
  if (!list->Created()) {
    delete list;
    if (form) form->ShowForm(true);
    return;
  }
  // Cast to the base class first: the message carries a bare number, and a pointer to the derived
  // class need not have the same address as its Window part.
  send(WM_SETSELWND, reinterpret_cast<win::WParam>(static_cast<win::Window*>(list)));
}

// The stored ID is passed, not one being typed, so the list opens for the row as the database
// knows it.
void CMaintEditWindow::OnMaterials() { OpenList(m_nTable == 3 ? 26 : 25, m_pRec->GetStr("ID")); }
void CMaintEditWindow::OnWeightLog() { OpenList(listkind::WeightLog, m_strIdText); }
void CMaintEditWindow::OnVehicles() { OpenList(0, m_pRec->GetStr("ID")); }

void CMaintEditWindow::OnEndSelectWnd() {
  // The base class finishes with the list first; only then is the form shown again.
  CQetWnd::OnEndSelectWnd();
  CDspList* form = GetForm();
  if (!form) return;
  form->ShowForm(true);
  if (m_nTable != 0) return;
  // The weight log list may have changed the averages.
  CTblData row(StationGlobals().pDatabase, m_pRec->GetTableName());
  // The row is read into a record of its own, as loading it into m_pRec would overwrite unsaved
  // edits.
  row.Init(0);
  if (!row.Load(formatText("[ID] = '%s'", SqlQuote(m_strIdText)))) return;
  for (const char* name : {"AVGCNT", "AVGGROSS", "AVGTARE"}) {
    CFldItem* mine = m_pRec->FindField(name);
    CFldItem* read = row.FindField(name);
    CDspField* shown = form->FindField(name);
    if (!mine || !read || !shown) continue;
    // Only the stored side of the three averages is renewed, and then shown; the other fields are
    // left alone.
    mine->AssignStoredFrom(*read);
    shown->ShowStored();
  }
}

void CMaintEditWindow::OnSound(int id) {
  CDspList* form = GetForm();
  if (!form) return;
  // Commands 251 to 254 are the four SND sounds and 255 to 258 the four SNDBDG ones: 252 gives n =
  // 2 and SND2WAV, 256 gives n = 2 and SNDBDG2WAV.
  const int n = id <= 254 ? id - 250 : id - 254;
  const std::string wav = id <= 254 ? formatText("SND%dWAV", n) : formatText("SNDBDG%dWAV", n);
  const std::string cnt = id <= 254 ? formatText("SND%dCNT", n) : formatText("SNDBDG%dCNT", n);
  // File and count come from the form, so a sound can be tried before the row is saved.
  ListServices().PlaySound(form->GetStr(wav), form->GetByte(cnt));
}

void CMaintEditWindow::OnNextPage() {
  // Paging concerns only a list lying over the form; without one the command does nothing.
  if (win::Window* sel = GetSelWnd()) sel->send(win::WM_COMMAND, listcmd::NextPage);
}

void CMaintEditWindow::OnLanguage() {
  CDspList* form = GetForm();
  if (!form) return;
  const int page = form->GetCurPage();
  // The typed texts go into the record before the controls disappear. The record outlives the
  // form, so the rebuilt one can show them.
  form->ReadChanged();
  form->SetLocked(true);
  // Tabs and form are dropped before BuildForm makes new ones, so the old controls do not stand
  // beside the new.
  m_pTabs.reset();
  SetDspList(nullptr);
  BuildForm();
  if (CDspList* rebuilt = GetForm()) {
    // Shows the unsaved values again, which the new form's ShowValues need not have done; then the
    // page that was open is restored, on the form and on the tabs.
    rebuilt->RefreshChanged();
    if (page > 0) {
      rebuilt->SelectPage(page);
      if (m_pTabs) m_pTabs->setCurSel(page);
    }
    // A list still lying over the form must keep covering it, so the new controls are hidden until
    // OnEndSelectWnd.
    if (GetSelWnd()) rebuilt->ShowForm(false);
  }
}
