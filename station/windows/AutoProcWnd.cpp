/*
 * Runs a transaction table's end-of-period work as a chain of steps, each in a child window that
 * covers this one. The chosen process's PROC record says which steps run; the operator's profile
 * says which processes are listed and whether they may be run or changed. OnRun fixes the dates
 * and the quiet flag, RunProcess starts one step, and a posted message brings control through
 * OnStepDoneMsg and StepDone back to RunProcess for the next. Finish ends the chain, and stamps
 * the record when the steps were gone through without a stop.
 */
#include "station/windows/AutoProcWnd.h"

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/FldItem.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/sys/Format.h"
#include "platform/win/CommonControls.h"
#include "platform/win/DeviceContext.h"
#include "station/windows/DiskUtilWnd.h"
#include "station/windows/SysLogWindow.h"
#include "station/windows/ViewForm.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr int kTextClose = 468, kTextRun = 479, kTextUpdate = 476, kUnitsLabel = 547;
constexpr int kUnitsPane = 6;
constexpr int kMsgStepFailed = 11043, kHelpStepFailed = 11044;

// The number is quoted because ID is compared as text: process 3 gives [ID] = '3'.
std::string ProcFilter(int n) { return formatText("[ID] = '%d'", n); }

// An invalid, empty or zero date becomes an empty text, so the steps receive no made-up day; 5
// March 2024 becomes "03/05/2024".
std::string DateText(const CDateTime& d) {
  return d.IsValid() && !(d == EmptyDateTime()) && d.GetValue() != 0.0 ? d.Format("%m/%d/%Y") : std::string();
}

}  // namespace

CAutoProcWnd::CAutoProcWnd(const CStationObjects& objects) : m_objects(objects) {
  win::MessageMap<CAutoProcWnd>(this)
      .on(win::WM_CREATE, &CAutoProcWnd::OnCreate)
      .on(win::WM_SIZE, &CAutoProcWnd::OnSize)
      .control(win::CBN_SELCHANGE, autoctl::Process, &CAutoProcWnd::OnChosen)
      .command(autoctl::Run, &CAutoProcWnd::OnRun)
      .command(autoctl::Update, &CAutoProcWnd::OnUpdate)
      .command(autoctl::Close, &CAutoProcWnd::OnClose)
      .command(ID_VIEW_CANCEL, &CAutoProcWnd::OnClose)
      .command(stationcmd::WorkDone, &CAutoProcWnd::OnStepDoneMsg)
      .command(stationcmd::InProcClosed, &CAutoProcWnd::OnStepDoneMsg)
      .command(ID_REFRESH_LAYOUT, &CAutoProcWnd::OnRelayout);
}

// The step window goes first, while its parent still exists, and the form is dropped only after
// this window is destroyed. The units pane is put back to its plain text, and blinking stops only
// if it is this pane that blinks.
CAutoProcWnd::~CAutoProcWnd() {
  m_pStep.reset();
  if (CMsgStatusBar* bar = m_objects.pStatusBar) {
    bar->SetPaneActive(kUnitsPane, false);
    bar->SetPaneText(kUnitsPane, formatText("%d ", 7));
    if (bar->GetBlinkPane() == kUnitsPane) bar->SetBlink(-1);
  }
  destroy();
  SetDspList(nullptr);
}

bool CAutoProcWnd::Create(const win::Rect& rect, win::Window* owner) {
  m_pOwner = owner;
  return CreateView(owner, rect, kAutoProcWindowId);
}

// The profile field is named after table and kind, such as TR3E for running table 3 and TR3S for
// changing its settings. Without a profile or without the field the right is refused.
bool CAutoProcWnd::Right(const char* kind) const {
  const CTblData* p = StationGlobals().pProfile;
  const std::string name = formatText("TR%d%s", m_nProcess, kind);
  return p && p->FindField(name) && p->GetBool(name);
}

win::LResult CAutoProcWnd::OnCreate(win::Message&) {
  m_pProc = std::make_unique<CTblData>(StationGlobals().pDatabase, "PROC");
  // The record must exist before BuildControls, which binds the form to it, and ShowProcess comes
  // after both because it reads the combo's selection.
  m_pProc->Init(62);
  // The dates handed to the steps: fields of this window only.
  m_pProc->AddField("_FROM", FLD_TIME, 0x20, 11, "From");
  m_pProc->AddField("_TO", FLD_TIME, 0x20, 11, "To");
  m_pProc->AddField("_INCL", FLD_BOOL, 0, 11, "Inclusive");
  m_pProc->SetBool("_INCL", true);
  BuildControls();
  ShowProcess();
  if (StationWtuRight())
    if (CMsgStatusBar* bar = m_objects.pStatusBar) {
      bar->SetPaneActive(kUnitsPane, true);
      bar->SetPaneText(kUnitsPane | win::SBT_POPOUT, formatText("%d ", 7) + LangString(kUnitsLabel));
    }
  setFocus();
  return 0;
}

void CAutoProcWnd::BuildControls() {
  CDspList* dsp = BuildViewForm(*this, m_pProc.get(), kAutoProcForm, &m_cells);
  auto at = [this](double l, double t, double r, double b) { return m_cells.At(l, t, r, b); };
  // The combo is a child of the form's frame when there is one, while the buttons belong to this
  // window.
  win::Window* frame = dsp->GetFrame() ? static_cast<win::Window*>(dsp->GetFrame()) : this;
  const std::uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
  m_combo.create(frame, autoctl::Process, at(0, 0.3, 17, 13.3), child | win::WS_VSCROLL | win::CBS_DROPDOWNLIST);
  // The rectangle is a placeholder; the OnSize call at the end of this method puts the button at
  // the right edge.
  m_close.create(this, autoctl::Close, win::Rect{0, 0, 10, 10}, child | win::BS_PUSHBUTTON, LangString(kTextClose));
  m_run.create(this, autoctl::Run, at(20, 0.3, 34, 2.3), child | win::BS_PUSHBUTTON, LangString(kTextRun));
  m_update.create(this, autoctl::Update, at(2, 12, 11, 13.3), child | win::BS_PUSHBUTTON, LangString(kTextUpdate));
  for (int n = 0; n < kTranTables; ++n) {
    const CTblData* p = StationGlobals().pProfile;
    auto has = [p](const std::string& r) { return p && p->FindField(r) && p->GetBool(r); };
    // A process is listed if the operator may run it or change it. The table number goes into the
    // item data because the index differs once one is skipped: with only tables 0 and 2 allowed,
    // index 1 carries 2.
    if (!has(formatText("TR%dS", n)) && !has(formatText("TR%dE", n))) continue;
    const int i = m_combo.addString(SysSettings().tranCaptions[static_cast<std::size_t>(n)]);
    m_combo.setItemData(i, static_cast<std::uintptr_t>(n));
  }
  // After a relayout this selects the same process again; if it is not in the list, the first
  // entry is taken.
  for (int i = 0; i < m_combo.count(); ++i)
    if (static_cast<int>(m_combo.itemData(i)) == m_nProcess) m_combo.setCurSel(i);
  if (m_combo.curSel() < 0 && m_combo.count() > 0) m_combo.setCurSel(0);
  win::Message none{};
  OnSize(none);
}

// May run before the button exists, hence the check on m_close. With a width of 800 and cells 8
// wide the button spans 656 to 768, four cells short of the edge.
win::LResult CAutoProcWnd::OnSize(win::Message&) {
  const win::Rect c = clientRect();
  if (CDspList* dsp = ViewDspList(*this)) dsp->Size(c.width(), c.height());
  if (m_close.alive()) {
    const int left = c.width() - 18 * m_cells.cw, top = static_cast<int>(0.2 * m_cells.ch);
    m_close.move(win::Rect{left, top, left + 14 * m_cells.cw, top + 2 * m_cells.ch});
  }
  if (m_pStep && m_pStep->alive()) m_pStep->move(c);
  return 0;
}

// With EXCLDAY set, the range ends at today's date with the inclusive flag off. The values go
// through the form when there is one, otherwise straight into the record.
void CAutoProcWnd::ApplyExcludeToday() {
  if (!m_pProc->GetBoolCur("EXCLDAY")) return;
  if (CDspList* dsp = ViewDspList(*this)) {
    dsp->SetTimeValue("_TO", CDateTime::GetCurrentTime());
    dsp->SetBoolValue("_INCL", false);
  } else {
    m_pProc->SetTime("_TO", CDateTime::GetCurrentTime());
    m_pProc->SetBool("_INCL", false);
  }
}

void CAutoProcWnd::ShowProcess() {
  const int sel = m_combo.curSel();
  // An empty list has no selection and falls back to process 0; the rights checks below then
  // decide what is shown.
  m_nProcess = sel >= 0 ? static_cast<int>(m_combo.itemData(sel)) : 0;
  m_pProc->ClearStored();
  m_pProc->SetChangedAll(0);
  // Each change of process starts from an inclusive range again, before ApplyExcludeToday may turn
  // it off.
  m_pProc->SetBool("_INCL", true);
  m_pProc->Load(ProcFilter(m_nProcess));
  if (CTblData* mem = StationGlobals().pMem) mem->SetLongNew("DSP", m_nProcess);
  m_run.show(Right("E"));
  m_update.show(Right("S"));
  if (CDspList* dsp = ViewDspList(*this)) {
    dsp->ShowValues();
    ApplyExcludeToday();
    int from = -1;
    dsp->FindField("EXP", &from);
    // Fields from EXP onward can be edited only with the S right. Names that start with an
    // underscore are left alone, so the run's dates do not depend on that right. If EXP is not
    // found, `from` stays negative and nothing is touched.
    for (int i = std::max(0, from); from >= 0 && i < dsp->FieldCount(); ++i)
      if (CDspField* f = dsp->FieldAt(i); f && f->GetItem() && f->GetItem()->GetName()[0] != '_')
        f->Enable(Right("S"));
    dsp->RecalcAll();
  } else {
    ApplyExcludeToday();
  }
}

void CAutoProcWnd::OnChosen() { ShowProcess(); }

void CAutoProcWnd::OnUpdate() {
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  // The change text carries 62, the number the record is initialised with, and the process: "62 3"
  // for process 3.
  std::string change = formatText("62 %d", m_nProcess);
  m_pProc->Update(ProcFilter(m_nProcess), m_objects.pSysLog ? m_objects.pSysLog : StationGlobals().pSysLog, change,
                  false);
}

// The form is read and committed twice: first so that ApplyExcludeToday sees the current EXCLDAY,
// then to take in the end date and flag it may have set. The copies in the members serve the whole
// chain, so each dated step gets the same range.
void CAutoProcWnd::OnRun() {
  if (m_bRunning) return;
  m_nStep = 0;
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  std::string change;
  m_pProc->CommitChanges(change, false);
  ApplyExcludeToday();
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  m_pProc->CommitChanges(change, false);
  m_strFrom = DateText(m_pProc->GetTime("_FROM"));
  m_strTo = DateText(m_pProc->GetTime("_TO"));
  m_bInclude = m_pProc->GetBool("_INCL");
  m_bQuiet = m_pProc->GetBool("NOPRMPT");
  m_bRunning = true;
  RunProcess();
}

// Starts the next step, or finishes when none is left. m_nStep is raised before the window opens,
// so during a step it holds that step's number, which StepDone relies on. If only RPT is filled
// in, step 1 opens nothing and posts WorkDone, and the next call opens the reports.
void CAutoProcWnd::RunProcess() {
  if (m_nStep >= kAutoSteps) {
    Finish(true);
    return;
  }
  if (IViewForm* f = GetDspList()) f->ShowForm(false);
  m_close.show(false);
  m_run.show(false);
  m_update.show(false);
  m_combo.show(false);
  const win::Rect r = clientRect();
  const CTblData& p = *m_pProc;
  const int step = ++m_nStep;
  CStationViewRequest req;
  req.table = m_nProcess;
  req.quiet = m_bQuiet;
  bool dates = false;
  std::unique_ptr<win::Window> w;
  switch (step) {
    case 1:
      if (!p.GetStr("EXP").empty()) {
        w = OpenDiskUtilWnd(r, this, p.GetStr("EXP"), m_bQuiet);
        dates = true;
      }
      break;
    case 2:
      if (!p.GetStr("RPT").empty()) {
        req.process = p.GetStr("RPT");
        w = MakeStationView(StationView::Reports, *this, r, req);
        dates = true;
      }
      break;
    case 3:
      if (SysSettings().bTypeAcc && p.GetBool("CLRACC")) {
        req.mode = 3;
        w = MakeStationView(StationView::PostTran, *this, r, req);
      }
      break;
    case 4:
      if (p.GetBool("CLRDATA")) {
        req.mode = 4;
        req.option1 = p.GetBool("CLROM");
        req.option2 = p.GetBool("CLROMC");
        w = MakeStationView(StationView::PostTran, *this, r, req);
      }
      break;
    case 5:
      if (!SysSettings().bSimple && p.GetBool("POSTCLR")) {
        req.mode = 5;
        w = MakeStationView(StationView::PostTran, *this, r, req);
        dates = true;
      }
      break;
    case 6:
      if (p.GetBool("INPROC")) {
        req.kind = 40;
        req.mode = m_bQuiet ? 2 : 1;
        w = MakeStationView(StationView::GenMaint, *this, r, req);
      }
      break;
    case 7:
      if (p.GetBool("SYSLOG")) {
        auto log = OpenSysLogWindow(r, this, false, m_bQuiet);
        if (log) {
          // The range must be set before AutoPrint, so this step does it here and leaves `dates`
          // false.
          log->SetDateRange(m_strFrom, m_strTo, m_bInclude);
          log->AutoPrint();
          w = std::move(log);
        }
      }
      break;
  }
  if (!w) {
    // A step that does not run (or whose window could not be made) is done.
    post(win::WM_COMMAND, stationcmd::WorkDone);
    return;
  }
  // Only a CQetWnd can take the range; another kind of window is shown without it.
  if (dates)
    if (auto* view = dynamic_cast<CQetWnd*>(w.get())) view->SetDateRange(m_strFrom, m_strTo, m_bInclude);
  w->bringToTop();
  m_pStep = std::move(w);
  // The log has already been told to print, so its step is ended from here instead of waiting for
  // the window to report.
  if (step == 7) post(win::WM_COMMAND, stationcmd::WorkDone);
}

win::LResult CAutoProcWnd::OnStepDoneMsg(win::Message& m) {
  // A completion message that arrives when no chain is running must not start a step.
  if (!m_bRunning) return 0;
  StepDone(m.lParam == kStepFailed);
  return 0;
}

void CAutoProcWnd::StepDone(bool failed) {
  // Ownership is released and deletion deferred, because the window may still be handling the
  // event that ended its step.
  if (m_pStep) m_pStep.release()->deleteLater();
  // Only a failed export (1) or report (2) stops the chain; after a failure in a later step the
  // next one still runs.
  if (failed && m_nStep <= 2) {
    // Nothing is cleared or posted after an export or report that failed.
    StationLangMessageOver(this, kMsgStepFailed, kHelpStepFailed, msgbox::IconExclamation,
                           {LangString(m_nStep == 1 ? 478 : 11045)});
    Finish(false);
    return;
  }
  RunProcess();
}

// Without `stamp` the controls come back but LASTRUN keeps its old value, as after a failed
// export.
void CAutoProcWnd::Finish(bool stamp) {
  m_bRunning = false;
  if (IViewForm* f = GetDspList()) f->ShowForm(true);
  m_close.show(true);
  m_combo.show(true);
  m_run.show(Right("E"));
  m_update.show(Right("S"));
  if (!stamp) return;
  // A freshly loaded row is written, so that edits in the window that were not saved with Update
  // are not stored along with the stamp. The window's own copy follows only if the write
  // succeeded.
  CTblData row(StationGlobals().pDatabase, "PROC");
  row.Init(62);
  const std::string filter = ProcFilter(m_nProcess);
  if (!row.Load(filter)) return;
  const CDateTime now = CDateTime::GetCurrentTime();
  row.SetTimeNew("LASTRUN", now);
  std::string change;
  if (row.Update(filter, nullptr, change, false)) {
    m_pProc->SetTime("LASTRUN", now);
    if (CDspList* dsp = ViewDspList(*this)) dsp->ShowValues();
  }
}

void CAutoProcWnd::OnClose() {
  // The owner is asked by a posted message, so this window is not destroyed inside its own
  // handler.
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::SystemMenu);
}

void CAutoProcWnd::OnRelayout() {
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  // The controls go before the form, since the combo may be a child of the form's frame.
  // m_nProcess survives, which lets BuildControls select the process again.
  for (win::Window* w : std::initializer_list<win::Window*>{&m_combo, &m_close, &m_run, &m_update}) w->destroy();
  SetDspList(nullptr);
  BuildControls();
  ShowProcess();
}

std::unique_ptr<CAutoProcWnd> OpenAutoProcWnd(const CStationObjects& objects, const win::Rect& rect,
                                              win::Window* owner) {
  auto w = std::make_unique<CAutoProcWnd>(objects);
  // On failure the half-made object is destroyed here and the caller gets null.
  if (!w->Create(rect, owner)) return nullptr;
  return w;
}
