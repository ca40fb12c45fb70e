/*
 * Runs a view whose kind number picks its form, the record behind it and the commands it accepts:
 * editing, accumulator totals, posting, range delete or range export. Creation makes the records
 * first and then BuildForm lays a CDspList over the one shown. Commands return early while the
 * station's busy flag is set, except that a posting button then asks the run to stop. RunPost
 * hands the work to PostTranTable and shows its counts. In an automatic view the first sizing
 * posts OnAuto, which does the kind's work and then notifies the owner.
 */
#include "weighing/post/PostTranWindow.h"

#include <filesystem>
#include <system_error>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/FldItem.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/records/TranCounts.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/ProgressDlg.h"
#include "common/ui/RecordExport.h"
#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"
#include "platform/sys/Path.h"
#include "platform/win/Loop.h"
#include "weighing/post/PostCore.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

// Messages of the view (the help line is the next id).
constexpr int kMsgFinished = 4002;       // "%s Finished"
constexpr int kMsgRunQuestion = 4004;    // "%s?"
constexpr int kMsgDuplicates = 4010;
constexpr int kMsgRenumbered = 4012;
constexpr int kMsgPostQuestion = 4020;   // tables n and n + 1
constexpr int kMsgClearQuestion = 4022;
constexpr int kMsgClearAgain = 4024;
constexpr int kMsgDeleteQuestion = 4032;
constexpr int kMsgDeleted = 4034;
constexpr int kMsgDeleteAll = 4036;
constexpr int kMsgRecordCount = 3008;    // "%d %s in %d %s were %s"
// Breaks the rule of the next id: the record count message 3008 takes its help line from 3007, so
// it cannot go through Tell.
constexpr int kHelpExported = 3007;
constexpr int kMsgOverwrite = 10860;
constexpr int kMsgNoExportHere = 10862;
constexpr int kEventNumberChanged = 209;
constexpr int kEventCheckChanged = 242;
constexpr int kStatusPaneUnits = 6;  // F7
constexpr const char* kIndexQuestion = "Create date index for improved speed?";

// The kinds whose typed values OnOk stores. Kinds 4, 5, 10 and 15 are not among them, because
// their form shows the temporary record, which only carries input and results.
bool IsEditKind(int kind) {
  return (kind >= 0 && kind <= 3) || kind == 8 || kind == 9 || (kind >= 12 && kind <= 14);
}

int FormOfKind(int kind) {
  switch (kind) {
    case 0: return 400;
    case 1: return 401;
    case 2:
    case 3: return 413;
    case 4: return 412;
    case 5: return 304;
    case 10: return 410;
    case 15: return 424;
    default: return -1;
  }
}

dao::Database* Db() { return StationGlobals().pDatabase; }
bool DbOpen() { return Db() && Db()->isOpen(); }

int Ask(win::Window* over, int id, const std::vector<platform::sys::FormatArg>& args = {}) {
  return StationLangMessageOver(over, id, id + 1, msgbox::YesNo | msgbox::IconQuestion, args);
}
void Tell(win::Window* over, int id, const std::vector<platform::sys::FormatArg>& args = {}) {
  StationLangMessageOver(over, id, id + 1, msgbox::IconInformation, args);
}

// A date of the form: 0 when it is not set.
double DayOf(const CDateTime& t) {
  // Turns an invalid, zero or empty date into 0, the value that CPostRange reads as no limit on
  // that side. Validity is tested before the value is used.
  if (!t.IsValid() || t.GetValue() == 0 || t == EmptyDateTime()) return 0;
  return t.GetValue();
}

// The range delete's host: the progress bar moves a step a table.
class DeleteHost : public IPostHost {
 public:
  void TableDone() override {
    if (CProgressDlg* dlg = CProgressDlg::Current()) dlg->SetBar(4, ++m_nDone);
  }

 private:
  int m_nDone = 0;
};

}  // namespace

// The owner is kept as a handle, not a pointer. It is looked up again each time a message is
// posted to it, and the message is dropped when the lookup finds no window.
CPostTranWindow::CPostTranWindow(int kind, win::Window* owner, int autoIndex, bool noPrompt)
    : m_nKind(kind), m_hOwner(owner ? owner->handle() : win::Handle{}), m_nAutoIndex(autoIndex),
      m_bNoPrompt(noPrompt) {
  win::MessageMap<CPostTranWindow>(this)
      .on(win::WM_CREATE, &CPostTranWindow::OnCreateMsg)
      .on(win::WM_SIZE, &CPostTranWindow::OnSizeMsg)
      .command(ID_VIEW_OK, &CPostTranWindow::OnOk)
      .command(ID_VIEW_CANCEL, &CPostTranWindow::OnCancel)
      .command(ID_POST_AUTO, &CPostTranWindow::OnAuto)
      .command(ID_POST_CLEAR_TABLES, &CPostTranWindow::OnClearTables)
      .command(ID_POST_ZERO_PAGE, &CPostTranWindow::OnZeroPage)
      .command(ID_POST_ZERO_ALL, &CPostTranWindow::OnZeroAll)
      .commandRange(ID_POST_TRAN1, ID_POST_CLEAR_TRAN4, &CPostTranWindow::OnPost)
      .command(ID_POST_DELETE_RANGE, &CPostTranWindow::OnDeleteRange)
      .command(ID_POST_EXPORT_RANGE, &CPostTranWindow::OnExportRange)
      .command(ID_REFRESH_LAYOUT, &CPostTranWindow::OnRefreshLayout)
      .notify(win::TCN_SELCHANGE, kPostTabId, &CPostTranWindow::OnTabChange);
}

CPostTranWindow::~CPostTranWindow() {
  if (CMsgStatusBar* bar = StationStatusBar()) {
    bar->SetPaneActive(kStatusPaneUnits, false);
    if (bar->GetBlinkPane() == kStatusPaneUnits) bar->SetBlink(-1);
  }
  if (m_tabs.alive()) m_tabs.destroy();
  // The form was built over a record this object owns, and members are destroyed only after this
  // body, so releasing the form here keeps its record alive until it is gone.
  SetDspList(nullptr);
  destroy();
}

bool CPostTranWindow::Create(win::Window* parent, const win::Rect& rect) {
  if (!CreateView(parent, rect, kPostWindowId)) return false;
  // A new window is sized once it is made.
  send(win::WM_SIZE, 0, win::paramOfPoint(win::Point{rect.width(), rect.height()}));
  return true;
}

CDspList* CPostTranWindow::GetForm() const { return ViewDspList(*this); }

// The flag belongs to the station, not to this window, so a run started elsewhere blocks the
// commands here as well.
bool CPostTranWindow::Busy() const { return PostBusyFlag(); }

int CPostTranWindow::LineHeight() const { return m_nLineHeight; }

// ---- creation

win::LResult CPostTranWindow::OnCreateMsg(win::Message&) {
  if (CTblData* mem = StationGlobals().pMem) mem->SetLong("DSP", m_nKind);
  m_pAccum = std::make_unique<CTblData>(Db(), "ACCUM");
  m_pAccum->Init(50);
  if (DbOpen()) m_pAccum->Load("");
  // The main window's character cell: its height is the font's height plus
  // the external leading plus 2.
  m_metrics.height = FormCharHeight() - 2;
  // The order matters: BuildForm binds the form to a record, so the temporary one must exist with
  // its fields, and ShowTotals then writes into the fields of the finished form.
  MakeTempRecord();
  BuildForm(0);
  if (m_nKind == 4) ShowTotals();
  if (!IsAutomatic()) {
    const CTblData* profile = StationGlobals().pProfile;
    if (CMsgStatusBar* bar = StationStatusBar(); bar && profile && profile->GetBool("WTU"))
      bar->SetPaneActive(kStatusPaneUnits, true);
  }
  setFocus();
  return 0;
}

void CPostTranWindow::MakeTempRecord() {
  m_pTemp = std::make_unique<CTblData>(Db(), "TMP");
  CTblData& t = *m_pTemp;
  auto range = [&t] {
    t.AddField("FROM", FLD_TIME, 0, 20, "");
    t.AddField("TO", FLD_TIME, 0, 20, "");
    t.AddField("INCL", FLD_BOOL, 0, 1, "");
  };
  switch (m_nKind) {
    case 4:
      for (int n = 0; n < kDataTables; ++n) {
        if (!SysSettings().dataInUse[n]) continue;
        t.AddField(formatText("CNT%d", n), FLD_LONGINT, 0, 10, "");
        t.AddField(formatText("LD%d", n), FLD_DOUBLE, 0, 10, "");
        t.AddField(formatText("CHG%d", n), FLD_DOUBLE, fldflag::Money, 10, "");
        t.AddField(formatText("UNT%d", n), FLD_DOUBLE, 0, 10, "");
        t.AddField(formatText("NET%d", n), FLD_WEIGHT, 0, 10, "");
      }
      t.AddField("OM", FLD_BOOL, 0, 1, "");
      t.AddField("OMC", FLD_BOOL, 0, 1, "");
      break;
    case 5:
      range();
      // B0 to B4 are the counts before a run, filled below; A0 to A4 wait for RunPost to fill them
      // afterwards. In both rows 4 is the sum of the four tables.
      for (const char* prefix : {"B", "A"})
        for (int n = 0; n < 5; ++n) t.AddField(formatText("%s%d", prefix, n), FLD_LONGINT, 0, 10, "");
      {
        long sum = 0;
        for (int n = 0; n < 4; ++n) {
          const long count = CountTranRecords(Db(), n);
          t.SetLong(formatText("B%d", n), static_cast<std::int32_t>(count));
          sum += count;
        }
        t.SetLong("B4", static_cast<std::int32_t>(sum));
      }
      break;
    case 10:
      range();
      // A preset end date. With FROM empty and INCL off, the range takes everything before the
      // start of that day; with INCL on, the day itself is taken too.
      t.SetTime("TO", CDateTime(2002, 12, 31, 0, 0, 0));
      break;
    case 15:
      range();
      t.AddField("FILE", FLD_STRING, 0, 200, "");
      t.SetStr("FILE", DefaultExportFile());
      break;
    default:
      break;
  }
}

std::string CPostTranWindow::DefaultExportFile() const {
  const CDateTime today = CDateTime::GetCurrentTime();
  return platform::sys::joinPath(
      PostExportFolder(), formatText("T%04d%02d%02d.ASC", today.GetYear(), today.GetMonth(), today.GetDay()));
}

// Also rebuilds an existing form. Kinds without a form number, or whose record is missing, leave
// the window as it is, which is why the other methods test GetForm for null.
void CPostTranWindow::BuildForm(int page) {
  const int number = FormOfKind(m_nKind);
  if (number < 0) return;
  CTblData* settings = SysSettings().pRecord.get();
  switch (m_nKind) {
    case 0:
    case 2:
    case 3: m_pShown = m_pAccum.get(); break;
    case 1: m_pShown = settings; break;
    default: m_pShown = m_pTemp.get(); break;
  }
  if (!m_pShown) return;
  auto built = std::make_unique<CDspList>(m_pShown);
  CDspList* form = built.get();
  form->SetupFields(number, m_metrics, settings);
  m_nLineHeight = form->GetLineHeight();
  SetDspList(std::move(built));
  RefreshTitle();
  RefreshHelpTopic();
  form->SetBkBrush(m_pBrush);
  if (form->GetPageCount() > 1) {
    if (!m_tabs.alive()) m_tabs.create(this, kPostTabId, win::Rect{}, win::WS_CHILD | win::WS_VISIBLE);
    m_tabs.deleteAllItems();  // a rebuilt form brings its tabs again
    m_nTabsWidth = form->InsertTabs(m_tabs, *this);
  } else if (m_tabs.alive()) {
    m_tabs.destroy();
  }
  form->CreateEditPrompts(this);
  // Comes after the tabs are filled, because their position depends on the width InsertTabs
  // returned. A page that the new form no longer has falls back to the first.
  Layout(clientRect().width(), clientRect().height());
  SelectPage(page < form->GetPageCount() ? page : 0);
  form->ShowValues();
  form->RecalcAll();
}

void CPostTranWindow::SelectPage(int page) {
  CDspList* form = GetForm();
  if (!form) return;
  if (m_tabs.alive()) m_tabs.setCurSel(page);
  form->SelectPage(page);
  RefreshHelpTopic();
}

void CPostTranWindow::Layout(int width, int height) {
  CDspList* form = GetForm();
  if (!form || width <= 0) return;
  if (m_tabs.alive()) {
    // Each tab takes its text and a margin of a character on either side.
    const int tabs = m_nTabsWidth + form->GetPageCount() * 2 * m_metrics.aveCharWidth;
    // Sets the tabs against the right edge. With texts 200 wide, three pages and characters 8
    // wide, they need 200 + 3 * 2 * 8 = 248, so in a width of 800 they start at 552. A narrow
    // window starts them at 0.
    m_tabs.move(win::Rect{std::max(0, width - tabs), 0, width, static_cast<int>(1.3 * LineHeight())});
  }
  form->Size(width, height);
}

win::LResult CPostTranWindow::OnSizeMsg(win::Message& m) {
  const win::Point size = win::pointOfParam(m.lParam);
  Layout(size.x, size.y);
  // The automatic run starts once: a later resize must not run it again.
  if (IsAutomatic() && !m_bAutoPosted) {
    m_bAutoPosted = true;
    // Posted, not called, so that the creation and sizing now under way finish before the run
    // begins.
    post(win::WM_COMMAND, ID_POST_AUTO);
  }
  return 0;
}

win::LResult CPostTranWindow::OnTabChange(win::NotifyHeader&) {
  if (CDspList* form = GetForm()) form->SelectPage(m_tabs.curSel());
  RefreshHelpTopic();
  return 0;
}

void CPostTranWindow::OnRefreshLayout() {
  // A run pumps messages, so this command can arrive in the middle of one. RunPost then still
  // holds pointers to fields of the current form, and a rebuild would destroy them.
  if (Busy()) return;
  CDspList* form = GetForm();
  if (!form) return;
  const int page = form->GetCurPage();
  form->ReadChanged();  // what was typed stays
  form->SetLocked(true);
  BuildForm(page);
  if (CDspList* rebuilt = GetForm()) rebuilt->RefreshChanged();
  invalidate();
}

// Sets the two choices that ClearTables reads from the form. It has no effect before the form
// exists, so it must follow Create.
void CPostTranWindow::SetMode(bool om, bool omc) {
  if (CDspList* form = GetForm()) {
    form->SetBoolValue("OM", om);
    form->SetBoolValue("OMC", omc);
  }
}

// ---- closing and saving

void CPostTranWindow::OnCancel() {
  if (Busy()) return;
  // The owner does the closing. Posting the command lets this handler return before the window it
  // belongs to can go away.
  if (win::Window* owner = win::Window::fromHandle(m_hOwner)) owner->post(win::WM_COMMAND, ID_POST_CLOSE);
}

void CPostTranWindow::OnOk() {
  if (Busy()) return;
  CDspList* form = GetForm();
  if (IsEditKind(m_nKind) && form && form->AnyChanged()) {
    form->ReadChanged();
    if (!SaveEdit()) return;  // the view stays, showing what was not saved
  }
  if (win::Window* owner = win::Window::fromHandle(m_hOwner)) owner->post(win::WM_COMMAND, ID_POST_CLOSE);
}

// Each kind stores into the record its values came from: the settings, the temporary record or the
// accumulators. A false result keeps the view open in OnOk, so it must mean that nothing was
// closed over an unsaved change.
bool CPostTranWindow::SaveEdit() {
  ISysLogWriter* log = StationGlobals().pSysLog;
  CTblData* settings = SysSettings().pRecord.get();
  std::string change;
  switch (m_nKind) {
    case 1:
    case 9:
    case 13:
    case 14:
      if (!settings) return false;
      change = "45 1";
      return settings->Update(kSettingsFilter, log, change, false);
    case 12:
      change = "84 1";
      return m_pTemp->Update("", log, change, false);
    case 3:
      change = "50 1";
      return m_pAccum->Update("", log, change, false);
    // Both pairs are read before Update, while the stored value and the typed one still differ.
    // Update gets no log here; kinds 0 and 8 write their own event with the old and new number,
    // and kind 2 writes none.
    default: {
      // The number changes are logged once they are stored.
      const double number = m_pAccum->GetDbl("TRANNUM"), newNumber = m_pAccum->GetDblCur("TRANNUM");
      const CFldItem* check = m_pAccum->FindField("CHKNUM");
      const std::int32_t checkNumber = m_pAccum->GetLong("CHKNUM"), newCheck = m_pAccum->GetLongCur("CHKNUM");
      if (!m_pAccum->Update("", nullptr, change, false)) return false;
      if (log && m_nKind == 0) log->Write(kEventNumberChanged, false, formatText("%g %g", number, newNumber));
      if (log && m_nKind == 8 && check && check->GetType() == FLD_LONGINT)
        log->Write(kEventCheckChanged, false, formatText("%d %d", checkNumber, newCheck));
      return true;
    }
  }
}

// ---- accumulators

void CPostTranWindow::ShowTotals() {
  CDspList* form = GetForm();
  for (int n = 0; n < kDataTables; ++n) {
    if (!SysSettings().dataInUse[n]) continue;
    const catalog::TableInfo* info = catalog::Find(n);
    if (!info) continue;
    CTblData rec(Db(), info->table);
    rec.Init(n);
    std::int32_t count = 0;
    double loads = 0, charges = 0, units = 0;
    CWtValue net(0.0, 0);
    rec.SumAccumulators(count, loads, charges, units, net);
    const std::string names[] = {formatText("CNT%d", n), formatText("LD%d", n), formatText("CHG%d", n),
                                 formatText("UNT%d", n), formatText("NET%d", n)};
    m_pTemp->SetLong(names[0], count);
    m_pTemp->SetDbl(names[1], loads);
    m_pTemp->SetDbl(names[2], charges);
    m_pTemp->SetDbl(names[3], units);
    m_pTemp->SetWt(names[4], net);
    for (const std::string& name : names) {
      // The sums were computed, not typed, so the mark that setting them leaves is taken off and
      // they do not count as edits.
      if (CFldItem* item = m_pTemp->FindField(name)) item->SetChanged(0);
      if (CDspField* field = form ? form->FindField(name) : nullptr) field->ShowStored();
    }
  }
}

bool CPostTranWindow::ClearTables() {
  win::WaitCursor wait;
  const CSysSettings& s = SysSettings();
  bool ok = true;
  for (int n = 0; n < kDataTables; ++n) {
    if (!s.dataInUse[n]) continue;
    const catalog::TableInfo* info = catalog::Find(n);
    if (!info) continue;
    CTblData rec(Db(), info->table);
    rec.Init(n);
    // The reset stands on the left of the && so that it still runs for the remaining tables after
    // one has failed.
    ok = rec.ResetFlaggedInAllRows(fldflag::Accum) && ok;
  }
  bool om = false, omc = false;
  if (CDspList* form = GetForm()) {
    om = form->GetBool("OM");
    omc = form->GetBool("OMC");
  }
  // OM and OMC each add their own flag, so both together reset both groups of fields in one pass.
  // With neither ticked the mask is 0 and the material table is left alone.
  const std::uint8_t mask = (om ? fldflag::Accum : 0) | (omc ? fldflag::Accum2 : 0);
  int materials = -1;
  // One material table at most is reset. ACCTMTL goes first when its setting and table 3 are both
  // in use; otherwise ORDMTL is taken if table 2 is in use.
  if (s.bAcctMtl && s.dataInUse[3]) materials = 26;  // ACCTMTL
  else if (s.dataInUse[2]) materials = 25;           // ORDMTL
  if (mask && materials >= 0) {
    CTblData rec(Db(), catalog::Find(materials)->table);
    rec.Init(materials);
    ok = rec.ResetFlaggedInAllRows(mask) && ok;
  }
  return ok;
}

void CPostTranWindow::OnClearTables() {
  if (Busy() || m_nKind != 4) return;
  ClearTables();
  ShowTotals();
}

// Fields are numbered through all pages, so a page's first index is the sum of the pages before
// it: with 5, 8 and 6 fields, page 1 covers 5 to 12. A negative page means the whole form.
void CPostTranWindow::ZeroFields(int page) {
  CDspList* form = GetForm();
  if (!form) return;
  int first = 0;
  for (int p = 0; p < page; ++p) first += form->GetPageFields(p);
  const int last = page < 0 ? form->FieldCount() : first + form->GetPageFields(page);
  if (page < 0) first = 0;
  for (int i = first; i < last; ++i) {
    CDspField* field = form->FieldAt(i);
    const int type = field ? field->GetType() : 0;
    if ((type != FLD_WEIGHT && type != FLD_DOUBLE) || !field->GetItem()) continue;
    // Changes the record in memory only. The zeros reach the database when OnOk saves, or through
    // the Update in OnAuto.
    field->GetItem()->Reset(0);
    field->ShowCurrent();
  }
}

void CPostTranWindow::OnZeroPage() {
  if (Busy()) return;
  if (CDspList* form = GetForm()) ZeroFields(form->GetCurPage());
}

void CPostTranWindow::OnZeroAll() {
  if (Busy()) return;
  ZeroFields(-1);
}

// ---- posting and clearing

CPostTranWindow::Range CPostTranWindow::ReadRange() {
  Range r;
  if (CDspList* form = GetForm()) {
    r.from = DayOf(form->GetTime("FROM"));
    r.to = DayOf(form->GetTime("TO"));
    r.incl = form->GetBool("INCL");
  }
  return r;
}

void CPostTranWindow::EnableRunButtons(bool enable) {
  CDspList* form = GetForm();
  if (!form) return;
  // A button is a form field named by an asterisk and its number; RunPost builds the same kind of
  // name from a command id to find the one pressed.
  for (int id : {230, 231, 232, 233, 221})
    if (CDspField* button = form->FindField(formatText("*%d", id))) button->Enable(enable);
}

// Posting reads its source through an index named TIMEOUT, so a table without one would fail to
// open. Refusing an index gives up the run, while those created for earlier tables stay. A table
// that does not exist is passed over.
bool CPostTranWindow::CheckTimeoutIndexes() {
  dao::Database* db = Db();
  if (!DbOpen()) return true;  // the run reports it
  for (int n = 0; n < 4; ++n) {
    const std::string name = formatText("TRAN%d", n + 1);
    try {
      if (!db->tableExists(name) || HasTimeoutIndex(*db, name)) continue;
      if (StationMessage(kIndexQuestion, name, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes) return false;
      DefaultPostHost().ShowStatus("Creating Index");
      CreateTimeoutIndex(*db, name);
      DefaultPostHost().ShowStatus({});
    } catch (const dao::DaoError& e) {
      DefaultPostHost().ShowStatus({});
      StationReportDaoError(e, name, false);
      return false;
    }
  }
  return true;
}

void CPostTranWindow::OnPost(int id) {
  if (Busy()) {
    StationStopFlag() = true;  // a second press stops the run after its record
    return;
  }
  if (m_nKind != 5) return;
  const int n = id - ID_POST_TRAN1;
  const auto& captions = SysSettings().tranCaptions;
  if (n < 3) {
    if (Ask(this, kMsgPostQuestion, {captions[n], captions[n + 1]}) != msgbox::IdYes) return;
  } else {
    if (Ask(this, kMsgClearQuestion, {captions[3]}) != msgbox::IdYes) return;
    if (Ask(this, kMsgClearAgain, {captions[3]}) != msgbox::IdYes) return;
  }
  RunPost(n);
}

void CPostTranWindow::RunPost(int n) {
  CDspList* form = GetForm();
  if (!form) return;
  // Busy while the indexes are asked for; the run itself holds the flag then.
  PostBusyFlag() = true;
  EnableRunButtons(false);
  const bool indexed = CheckTimeoutIndexes();
  // Must be cleared before PostTranTable is called, which would otherwise take the flag for
  // another run and return Busy without doing anything.
  PostBusyFlag() = false;
  if (!indexed) {
    EnableRunButtons(true);
    return;
  }
  CDspField* after = form->FindField("@AFTER");
  for (int i = 0; i < 5; ++i)
    if (CDspField* f = form->FindField(formatText("A%d", i))) f->Show(0);
  if (after) after->Show(0);

  CDspCmdBtn* pressed = dynamic_cast<CDspCmdBtn*>(form->FindField(formatText("*%d", ID_POST_TRAN1 + n)));
  win::Button* button = pressed ? pressed->GetButton() : nullptr;
  const std::string label = button ? button->text() : std::string{};
  // The pressed button alone is enabled again, as Stop: pressing it during the run reaches OnPost,
  // which finds the station busy and sets the stop flag. An automatic run offers no such button.
  if (!IsAutomatic() && button) {
    button->setText("Stop");
    pressed->Enable(true);
  }

  const Range r = ReadRange();
  CPostOptions options;
  options.table = n;
  options.range = {r.from, r.to, r.incl};
  options.netPauses = SysSettings().bNet && SysSettings().lNetDelay > 0;
  CPostResult result;
  {
    win::WaitCursor wait;
    result = PostTranTable(Db(), options, DefaultPostHost(), StationGlobals().pSysLog);
  }
  // These two ends return without counting the tables again, so the hidden A fields stay hidden
  // instead of showing zeros. After a stop or an error the counts are real and are shown.
  if (result.end != PostEnd::NoStart && result.end != PostEnd::Busy) {
    for (int i = 0; i < 5; ++i) {
      const std::string name = formatText("A%d", i);
      m_pTemp->SetLong(name, static_cast<std::int32_t>(result.after[i]));
      if (CDspField* f = form->FindField(name)) {
        f->ShowStored();
        f->Show(1);
      }
    }
    if (after) after->Show(1);
    if (result.duplicates) Tell(this, kMsgDuplicates, {result.duplicates});
    if (result.renumbered) Tell(this, kMsgRenumbered, {result.renumbered});
  }
  // An automatic view leaves its buttons disabled, since OnAuto tells the owner right after this.
  if (IsAutomatic()) return;
  if (button && button->alive()) button->setText(label);
  EnableRunButtons(true);
}

// ---- the date range's delete and export

void CPostTranWindow::OnDeleteRange() {
  if (Busy() || m_nKind != 10) return;
  if (Ask(this, kMsgDeleteQuestion) != msgbox::IdYes) return;
  if (!DbOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return;
  }
  const Range r = ReadRange();
  // With both dates empty the range has no limits and covers every record, so it takes a second
  // answer.
  if (r.from == 0 && r.to == 0 && Ask(this, kMsgDeleteAll) != msgbox::IdYes) return;
  ShowProgress("Deleting transactions", true, 4, 0);
  DeleteHost host;
  const CDeleteResult result = DeleteTranRange(Db(), {r.from, r.to, r.incl}, host, StationGlobals().pSysLog);
  host.ShowStatus({});
  CloseProgress(0);
  if (result.end != PostEnd::Busy) Tell(this, kMsgDeleted, {result.deleted});
}

void CPostTranWindow::OnExportRange() {
  if (Busy() || m_nKind != 15) return;
  if (!DbOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return;
  }
  CDspList* form = GetForm();
  if (!form) return;
  const Range r = ReadRange();
  const std::string path = ExportTargetPath(form->GetStr("FILE"), Db()->path());
  if (path.empty()) {
    StationLangMessageOver(this, kMsgNoExportHere, kMsgNoExportHere + 1, msgbox::IconExclamation,
                           {form->GetStr("FILE")});
    return;
  }
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && Ask(this, kMsgOverwrite, {path}) != msgbox::IdYes) return;
  CTblData record(Db(), "TRAN1");
  record.Init(30);
  const long count = ExportRecords(record, path, TranRangeFilter({r.from, r.to, r.incl}), false, "ALLTRANS");
  // Fills the five places of the message. The singular word is used for exactly one record, so a
  // count of 0 takes the plural.
  StationLangMessageOver(this, kMsgRecordCount, kHelpExported, msgbox::IconInformation,
                         {count, LangString(count == 1 ? 401 : 402), 1, LangString(403), LangString(405)});
}

// DSKLOC is used only when it is a full path. An empty or relative value, or no settings record,
// gives the documents folder.
std::string PostExportFolder() {
  std::string folder;
  if (const auto& settings = SysSettings().pRecord) folder = platform::sys::normalizePath(settings->GetStr("DSKLOC"));
  return platform::sys::isFullPath(folder) ? folder : platform::sys::documentsFolder();
}

// Gives the full path an export may write to, or an empty string when the name is blank, ends in a
// slash, is a folder, or would hit the database or the program folder.
std::string ExportTargetPath(std::string_view file, std::string_view databasePath) {
  namespace fs = std::filesystem;
  std::string name = platform::sys::normalizePath(file);
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty() || name.back() == '/') return {};
  if (!platform::sys::isFullPath(name)) name = platform::sys::joinPath(PostExportFolder(), name);
  std::error_code ec;
  // Resolves links and .. parts even when the file itself does not exist yet, so the comparisons
  // below are made on real locations and not on how the name was typed.
  const fs::path target = fs::weakly_canonical(fs::path(name), ec);
  if (ec) return {};
  if (fs::is_directory(target, ec)) return {};
  // The database with its side files, and anything in the program folder.
  if (!databasePath.empty()) {
    const fs::path database = fs::weakly_canonical(fs::path(std::string(databasePath)), ec);
    if (!ec) {
      // Refuses the database and names that continue it with a dash: for /data/scale.db,
      // scale.db-wal is refused too, while scale.db2 is a different file and passes.
      const std::string db = database.string(), t = target.string();
      if (t == db || (t.size() > db.size() && t.compare(0, db.size(), db) == 0 && t[db.size()] == '-')) return {};
    }
  }
  const fs::path program = fs::weakly_canonical(fs::path(platform::sys::programFolder()), ec);
  if (!ec) {
    // A relative path that does not begin with .. lies inside the program folder. From /opt/app,
    // /opt/app/sub/x.asc gives sub/x.asc and is refused; /opt/out/x.asc gives ../out/x.asc and
    // passes.
    const auto rel = target.lexically_relative(program);
    if (!rel.empty() && *rel.begin() != "..") return {};
  }
  return target.string();
}

// ---- the automatic run

void CPostTranWindow::OnAuto() {
  bool run = true;
  // m_nAutoIndex is a page for kind 3 and a table for kind 5. The page is selected before the
  // question, so the user sees what will be zeroed.
  if (m_nKind == 3) SelectPage(m_nAutoIndex);
  if (!m_bNoPrompt) run = Ask(this, kMsgRunQuestion, {m_strCaption}) == msgbox::IdYes;
  if (run) {
    switch (m_nKind) {
      case 3:
        if (CDspList* form = GetForm()) {
          // Works on the page selected above, then takes the changed fields into the record and
          // stores it, since no OK press follows in an automatic run.
          ZeroFields(form->GetCurPage());
          form->ReadChanged();
          std::string change = "50 1";
          m_pAccum->Update("", StationGlobals().pSysLog, change, false);
        }
        break;
      case 4:
        ClearTables();
        ShowTotals();
        break;
      case 5:
        RunPost(m_nAutoIndex);
        break;
      default:
        break;
    }
    if (!m_bNoPrompt) Tell(this, kMsgFinished, {m_strCaption});
  }
  // Sent even when the question was answered with no, so an owner waiting for this view can go on.
  if (win::Window* owner = win::Window::fromHandle(m_hOwner)) owner->post(win::WM_COMMAND, ID_POST_AUTO);
}

CPostTranWindow* MakePostTranWindow(win::Window* parent, const win::Rect& rect, int kind, win::Window* owner,
                                    int autoIndex, bool noPrompt) {
  auto view = std::make_unique<CPostTranWindow>(kind, owner, autoIndex, noPrompt);
  if (!view->Create(parent, rect)) return nullptr;
  // Ownership passes to the caller here; when Create fails, the view is destroyed and the caller
  // gets null.
  return view.release();
}
