// The transaction window: construction, its form and the engine's table
// set, layout, keys, clearing, the list windows over the form, activation
// and badges at an attended scale.
#include "weighing/ui/TranWindow.h"

#include <cmath>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/TextEdit.h"
#include "platform/win/Controls.h"
#include "platform/win/Loop.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"
#include "weighing/ui/TranFormLink.h"

namespace win = platform::win;
using win::LResult;
using win::Message;
using namespace tranwnd;

namespace {

// The function-local static exists from the first call on, so a module may install its maker
// during static initialisation in whatever order. It starts as an empty std::function, and the
// places that open a list test it before calling it.
TranListFactory& ListFactory() {
  static TranListFactory f;
  return f;
}
// Empty until a maker is set; OnCreate then builds the standard engine itself.
TranEngineFactory& EngineFactory() {
  static TranEngineFactory f;
  return f;
}

// The key fields of the data tables 0-15.
constexpr const char* kKeyNames[16] = {"VEHID", "MTLID", "ORDID", "ACTID", "TRLID", "OWNID", "GNID1", "GNID2",
                                       "GNID3", "GNID4", "GNID5", "GNID6", "GNID7", "GNID8", "GNID9", "GNID10"};

}  // namespace

// The list maker is looked up each time a list opens, so a new one serves windows that already
// exist. The engine maker is read in OnCreate alone, so it affects windows created afterwards.
void SetTranListFactory(TranListFactory factory) { ListFactory() = std::move(factory); }
void SetTranEngineFactory(TranEngineFactory factory) { EngineFactory() = std::move(factory); }

std::unique_ptr<CTranWindow> MakeTranWindow(win::Window* parent, const win::Rect& rect, int mode, CDevCommPort* pDev,
                                            std::uint8_t hdrIndex, std::uint8_t scale, CHdrWtInfo* pHdr,
                                            ITranWindowHost* pHost) {
  auto w = std::make_unique<CTranWindow>(rect, mode, pDev, hdrIndex, scale, pHdr, pHost);
  // On failure Create has already told the operator, and leaving the function deletes the
  // half-built window. The destructor must therefore cope with a window that has no form or
  // engine.
  if (!w->Create(parent)) return nullptr;
  return w;
}

CTranWindow::CTranWindow(const win::Rect& rect, int mode, CDevCommPort* pDev, std::uint8_t hdrIndex,
                         std::uint8_t scale, CHdrWtInfo* pHdr, ITranWindowHost* pHost)
    : m_pHost(pHost), m_rect(rect), m_nMode(mode), m_pDev(pDev), m_byHdrIndex(hdrIndex), m_byScale(scale),
      m_pHdr(pHdr) {
  // -1 means "no such field on the form". Real ids start at 600 and are filled in by RecordKeyIds
  // once a form exists.
  m_nKeyIds.fill(-1);
  m_nTrlIds.fill(-1);
  if (m_pDev) m_pFill = m_pDev->GetFillCtl();
  win::MessageMap<CTranWindow>(this)
      .on(win::WM_CREATE, &CTranWindow::OnCreate)
      .on(win::WM_SIZE, &CTranWindow::OnSize)
      .on(win::WM_TIMER, &CTranWindow::OnTimer)
      .on(win::WM_DESTROY, &CTranWindow::OnDestroy)
      .on(win::WM_CLOSE, &CTranWindow::OnClose)
      .on(win::WM_CTLCOLORSTATIC, &CTranWindow::OnCtlColor)
      .on(WM_FIELDLEFT, &CTranWindow::OnFieldLeftMsg)
      .on(WM_NEWSELWND, &CTranWindow::OnChooserMsg)
      .command(ID_FIRST_PASS_LIST, &CTranWindow::OnCommandFirstPassList)
      .command(ID_WEIGH, &CTranWindow::OnCommandWeigh)
      .command(ID_END_LIST, &CTranWindow::OnCommandEndList)
      .command(ID_NEXT_PAGE, &CTranWindow::OnCommandNextPage)
      .command(ID_CLEAR_TRAN, &CTranWindow::OnCommandClear)
      .command(ID_REMOTE_NUMBER, &CTranWindow::OnCommandRemoteNumber)
      .command(ID_REFRESH_LAYOUT, &CTranWindow::OnCommandRelayout)
      .command(ID_VIEW_CANCEL, &CTranWindow::OnEscape)
      .command(fillcmd::Done, &CTranWindow::OnFillDone)
      .command(fillcmd::Paused, &CTranWindow::OnFillAbortQuestion)
      .command(fillcmd::Stopped, &CTranWindow::OnFillStopped)
      .command(fillcmd::DropPause, &CTranWindow::OnDropPause);
}

// The order matters. Weighing stops and the fill count is given back first, then the list windows
// and second form go while the window still exists. The engine goes last because both forms were
// built on raw pointers to its records and the link was attached to it.
CTranWindow::~CTranWindow() {
  StopWeigh();
  if (m_bFillCounted) CountFillDown();
  m_pChooser.reset();
  m_pList.reset();
  m_pForm2.reset();
  if (CMsgStatusBar* bar = StationStatusBar()) {
    bar->SetPaneActive(kPaneWeigh, false);
    // Blinking stops only if it is on this window's weigh pane; another pane's blinking is left
    // alone.
    if (bar->GetBlinkPane() == kPaneWeigh) bar->SetBlink(-1);
  }
  destroy();
  SetDspList(nullptr);
  m_pLink.reset();
  m_pEngine.reset();
}

bool CTranWindow::Create(win::Window* parent) {
  win::Rect r = m_rect;
  // The bottom edge stays and the top moves down by a fifth of the height: top 100 and height 500
  // give a new top of 200.
  r.top = static_cast<int>(std::lround(m_rect.height() * 0.2)) + m_rect.top;
  if (create("TranWindow", m_strCaption, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN, r, parent,
             kWindowId) &&
      m_bCreated)
    return true;
  // OnCreate sets m_bCreated as its last step but one, so a window that is alive without it was
  // only partly built and is removed before the message.
  if (alive()) destroy();
  CLangMsgBox(tranmsg::CreateError, m_strCaption).Show(nullptr, msgbox::IconExclamation);
  return false;
}

// ---------------------------------------------------------------- creation

bool CTranWindow::BuildForm() {
  // Runs at creation and again from OnCommandRelayout, so all that depends on the form's field
  // numbers is worked out here afresh. The engine must already exist: its transaction record is
  // what the form displays.
  auto form = std::make_unique<CDspList>(m_pEngine->m_pTran.get());
  const bool manual = m_nMode == Manual;
  if (!manual && m_bFillCapable && m_pEngine->m_pFill) form->SetExtraRecord(m_pEngine->m_pFill.get());
  auto dc = getDC();
  const win::TextMetrics tm = dc ? dc->textMetrics() : win::TextMetrics{16, 13, 3, 0, 0, 8, 16};
  form->SetupFields(manual ? kFormManual : kFormAttended, tm, SysSettings().pRecord.get());
  // The view takes ownership in the next call, so the plain pointer is saved first. It is valid
  // until SetDspList is called again.
  m_pForm = form.get();
  SetDspList(std::move(form));
  // The engine's table set sees the form's fields.
  m_pLink = std::make_unique<CTranFormLink>(*m_pForm);
  m_pLink->Attach(*m_pEngine, this);
  RecordKeyIds();
  AddBuiltInCalc();
  CTblSet& set = *m_pEngine->m_pSet;
  if (manual)
    for (const char* name : {"GROSSWT", "TAREWT", "NETWT"}) set.LoadCalc(name);
  if (m_pHost) COutputTranUtl::SetPrintStamp(m_pHost->OperatorId(), m_pHost->OperatorName(), false);

  if (!manual && !m_pButton) {
    // The 10 by 10 rectangle is a placeholder. Both callers of BuildForm run Layout afterwards,
    // which gives the button its real place.
    m_pButton = std::make_unique<win::Button>();
    m_pButton->create(this, ID_FIRST_PASS_LIST, win::Rect{0, 0, 10, 10}, win::WS_CHILD | win::WS_VISIBLE,
                      LangString(tranmsg::FirstPassButton, langtype::General));
  }
  RefreshTitle();
  RefreshHelpTopic();
  // Must come before SetBkBrush, because this call is what points m_pBrush at the colour for this
  // window.
  SetBrush();
  m_pForm->SetBkBrush(m_pBrush);
  m_pForm->CreateEditPrompts(this);
  m_pForm->SelectPage(0);
  m_pForm->ShowValues();
  m_pForm->RecalcAll();
  if (!manual) ShowTotals(false);
  return true;
}

LResult CTranWindow::OnCreate(Message&) {
  // Returning -1 from WM_CREATE makes the window creation fail, which Create turns into its error
  // message.
  if (!StationGlobals().pDatabase) return -1;
  auto dc = getDC();
  if (dc) {
    const win::TextMetrics tm = dc->textMetrics();
    m_nCharWidth = tm.aveCharWidth;
    // A text height of 16 with no external leading gives a line of 19. Without a device context
    // the header's defaults of 8 and 19 remain.
    m_nLineHeight = tm.height + tm.externalLeading + 3;
  }
  CTblData* mem = StationGlobals().pMem;
  // Filling needs an attended window, the FILL flag in the current memory record and a scale
  // device. The result also decides how the engine is built and whether BuildForm adds the fill
  // record.
  m_bFillCapable = m_nMode == Attended && mem && mem->GetBoolCur("FILL") && m_pDev;
  if (EngineFactory())
    m_pEngine = EngineFactory()(this, m_bFillCapable);
  else
    m_pEngine = std::make_unique<COutputTranUtl>(StationGlobals().pDatabase, SysSettings().pRecord.get(),
                                                 StationGlobals().pSysLog, this, 0, true, m_bFillCapable);
  if (!m_pEngine) return -1;
  if (!BuildForm()) return -1;
  ShowNextNumber();
  // Points into the current form, so it has to be looked up again after every rebuild, as
  // OnCommandRelayout does.
  m_pActId = m_pForm->FindField("ACTID");
  EnablePanes();
  setFocus();
  if (SysSettings().byMrec == 2) BuildSecondForm();
  // Runs after both forms are built, since it clears the first and redisplays the second.
  ClearTran();
  SetBrush();
  m_bCreated = true;
  // Needed here because a WM_SIZE that arrived before the form existed was ignored by Layout.
  Layout();
  return 0;
}

void CTranWindow::BuildSecondForm() {
  // Without a materials record m_pForm2 stays null, and the other methods then treat the window as
  // having one form.
  if (!m_pEngine->m_pMM) return;
  m_pForm2 = std::make_unique<CDspList>(m_pEngine->m_pMM.get());
  auto dc = getDC();
  const win::TextMetrics tm = dc ? dc->textMetrics() : win::TextMetrics{16, 13, 3, 0, 0, 8, 16};
  m_pForm2->SetupFields(kFormMaterials, tm, SysSettings().pRecord.get());
  m_pForm2->SetBkBrush(m_pBrush);
  m_pForm2->CreateEditPrompts(this);
  m_pForm2->SelectPage(0);
  m_pForm2->ShowValues();
  m_pForm2->RecalcAll();
}

// Turns field numbers into control ids by adding 600, so field 7 becomes 607 and field 0 becomes
// 600. A table that is off, or a field the form lacks, gives -1. Later code subtracts 600 to get
// back to the field.
void CTranWindow::RecordKeyIds() {
  const auto id = [this](const char* name) {
    const int n = m_pForm->FieldNumber(name, 1);
    return n < 0 ? -1 : 600 + n;
  };
  // The index is the table number: 0 the vehicle, 1 material, 2 order, 3 account, 4 trailer, 5
  // owner and 6 to 15 the GNID fields. Reordering kKeyNames would pair tables with the wrong
  // fields.
  for (int t = 0; t < 16; ++t) m_nKeyIds[t] = InUse(t) ? id(kKeyNames[t]) : -1;
  m_nTrlIds[0] = TrailerInUse(0) ? id("TRLID2") : -1;
  m_nTrlIds[1] = TrailerInUse(1) ? id("TRLID3") : -1;
  m_nRclId = id("_RCLTRAN");
}

// Registers two strings for each table in use. The first pairs target fields with columns of the
// table; the second pairs the same targets with an empty text or 0. Both must list the same
// targets, or a cleared key would leave an old description or tare standing. The trailer's strings
// carry the tare as well as the description.
void CTranWindow::AddBuiltInCalc() {
  CTblSet& set = *m_pEngine->m_pSet;
  struct Lines {
    int table;
    const char* find;
    const char* clear;
  };
  static const Lines kLines[] = {
      {1, "#MTLID:MAT?TRAN1.@MI#MAT.DESC", ">MTLIDX?TRAN1.@MI#\"\""},
      {2, "#ORDID:ORD?TRAN1.@RI#ORD.NAME", ">ORDIDX?TRAN1.@RI#\"\""},
      {3, "#ACTID:ACCT?TRAN1.@AI#ACCT.NAME", ">ACTIDX?TRAN1.@AI#\"\""},
      {5, "#OWNID:OWN?TRAN1.@OI#OWN.NAME", ">OWNIDX?TRAN1.@OI#\"\""},
      {4, "#TRLID:TRL?TRAN1.TARE1#TRL.TAREWT,TRAN1.@TI#TRL.DESC+\" \\822\\: \"+TRL.TAREWT",
       ">TRLIDX?TRAN1.TARE1#0,TRAN1.@TI#\"\""},
  };
  for (const Lines& l : kLines) {
    if (!InUse(l.table)) continue;
    set.AddCalc(l.find);
    set.AddCalc(l.clear);
  }
  // Trailers 2 and 3; the first trailer is table 4 in the list above. k = 0 gives n = "2", so the
  // strings name TRLID2, TRL2, TARE2 and @TI2.
  for (int k = 0; k < 2; ++k) {
    if (!TrailerInUse(k)) continue;
    const std::string n = std::to_string(k + 2);
    set.AddCalc("#TRLID" + n + ":TRL" + n + "?TARE" + n + "#TRL" + n + ".TAREWT,@TI" + n + "#TRL" + n +
                ".DESC+\" \\822\\: \"+TRL" + n + ".TAREWT");
    set.AddCalc(">TRLID" + n + "X?TARE" + n + "#0,@TI" + n + "#\"\"");
  }
  // u runs from 1 to 10 over tables 6 to 15: u = 5 is table 10, with key GNID5 and target @5I.
  for (int u = 1; u <= 10; ++u) {
    if (!InUse(5 + u)) continue;
    const std::string n = std::to_string(u);
    set.AddCalc("#GNID" + n + ":USR" + n + "?TRAN1.@" + n + "I#USR" + n + ".DESC");
    set.AddCalc(">GNID" + n + "X?TRAN1.@" + n + "I#\"\"");
  }
}

// Picks the colour item: 2 for a manual window, 3 to 10 for header displays 0 to 7, and 0 for a
// higher index. The window keeps a pointer to a shared brush and does not own it.
void CTranWindow::SetBrush() {
  if (m_nMode == Manual)
    m_nColourItem = 2;
  else
    m_nColourItem = m_byHdrIndex < 8 ? 3 + m_byHdrIndex : 0;
  m_pBrush = &ColourItemBrush(m_nColourItem);
  invalidate();
}

// Transparent text mode keeps a label from painting its own box over the brush returned here. With
// the colour scheme off the background is white.
LResult CTranWindow::OnCtlColor(Message& m) {
  auto* dc = reinterpret_cast<win::DeviceContext*>(m.wParam);
  dc->setBkMode(win::TRANSPARENT);
  return reinterpret_cast<LResult>(ColourSchemeOn() ? m_pBrush : &WhiteBrush());
}

// ---------------------------------------------------------------- layout

LResult CTranWindow::OnSize(Message&) {
  Layout();
  return 0;
}

// Sizes all the parts from the client area. It returns early without a form because size messages
// can arrive during creation.
void CTranWindow::Layout() {
  if (!m_pForm) return;
  const int w = clientRect().width(), h = clientRect().height();
  if (m_pButton)
    m_pButton->move(win::Rect{13 * m_nCharWidth, 0, 28 * m_nCharWidth,
                              static_cast<int>(std::lround(1.2 * m_nLineHeight))});
  if (m_pList) m_pList->move(clientRect());
  if (m_pChooser) m_pChooser->move(clientRect());
  if (!m_pForm2) {
    m_pForm->Size(w, h);
    return;
  }
  // The materials form gets the bottom eight lines. At 19 pixels a line that is 152, so a client
  // height of 600 leaves 448 for the main form.
  m_pForm->Size(w, h - 8 * m_nLineHeight);
  m_pForm2->Size(w, 8 * m_nLineHeight, 0, h - 8 * m_nLineHeight);
}

// ---------------------------------------------------------------- keys and messages

bool CTranWindow::preTranslate(Message& m) {
  const int vk = static_cast<int>(m.wParam);
  // Windows delivers a plain F10 as a system key message, so the F2 to F12 test below would miss
  // it. Returning false leaves these keys to the caller without passing them to dialogMessage.
  if ((m.id == win::WM_SYSKEYDOWN || m.id == win::WM_SYSKEYUP) && vk == win::VK_F10) return false;
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP) {
    if (vk >= win::VK_F2 && vk <= win::VK_F12) return false;
    if (vk == win::VK_ESCAPE) {
      // Tested before the focus, so Esc pauses a running fill even when the focus is outside this
      // window. Key-up is excluded so that releasing the key does not ask for a second pause.
      if (m_bFillRunning && m_pFill) {
        if (m.id == win::WM_KEYDOWN) m_pFill->Pause();
        return dialogMessage(m);
      }
      win::Window* f = win::Window::focus();
      // Without a fill, Esc counts only with the focus in this window. Key-down acts, and key-up
      // is swallowed too so that nothing else reacts to half of the key press.
      if (f && (f == this || f->isDescendantOf(this))) {
        if (m.id == win::WM_KEYDOWN) OnEscape();
        return true;
      }
    }
  }
  return dialogMessage(m);
}

// Esc, from the window or (as command 222) from a page of its form: a
// running fill is asked to pause, else the main window opens its menu.
void CTranWindow::OnEscape() {
  if (m_bFillRunning && m_pFill) {
    m_pFill->Pause();
    return;
  }
  if (m_pHost) m_pHost->PostMainCommand(ID_SYSTEM_MENU);
}

LResult CTranWindow::OnTimer(Message& m) {
  switch (static_cast<unsigned>(m.wParam)) {
    case kWeighTimer: WeighStep(); break;
    case kTotalsTimer: UpdateLiveWeights(); break;
    case kTallyTimer:
      // The weigh request got no answer in time. Weighing and this timer are stopped before the
      // message appears, so the timeout cannot fire again behind it; then the transaction is
      // started over.
      StopWeigh();
      killTimer(kTallyTimer);
      m_bWeighRequest = false;
      if (m_pDev) m_pDev->SendCmd("TFMT", nullptr, 0);
      StationLangMessageOver(this, tranmsg::TallyTimeout, tranmsg::TallyTimeout + 1, msgbox::IconExclamation);
      ClearTran();
      break;
    default: break;
  }
  return 0;
}

LResult CTranWindow::OnDestroy(Message&) {
  // Only an attended window switches the list pane on, so only an attended one switches it off
  // here.
  if (m_nMode == Attended)
    if (CMsgStatusBar* bar = StationStatusBar()) {
      bar->SetPaneActive(kPaneList, false);
      if (bar->GetBlinkPane() == kPaneList) bar->SetBlink(-1);
    }
  m_bDestroyed = true;
  killTimer(kTotalsTimer);
  return 0;
}

// The main window alone closes a transaction window.
LResult CTranWindow::OnClose(Message&) { return 0; }

LResult CTranWindow::OnFieldLeftMsg(Message& m) {
  OnFieldLeft(static_cast<int>(m.wParam));
  return 0;
}

// ---------------------------------------------------------------- clearing

void CTranWindow::ClearTran() {
  // Stopping first keeps an armed weighing step from running on a record that is being emptied.
  // The engine's record is reset before the second form is shown again and before the
  // recalculation, so both work from the cleared values.
  StopWeigh();
  ShowTotals(false);
  m_pForm->ClearAll(1);
  m_bCompleteAfterFill = false;
  m_pEngine->ResetTran();
  if (m_pForm2) m_pForm2->ShowValues();
  FocusVehicle();
  m_bRecalled = m_bFirstPassVeh = false;
  // Forgetting the last vehicle lets the same vehicle be entered again and handled as a new one;
  // AttendBadge compares with this text.
  m_strLastVeh.clear();
  m_pForm->RecalcAll();
  m_bReady = false;
  SetPane(kPaneWeigh, false);
}

// With byAcctVehTable at 3 the focus goes to ACTID if the form has it, otherwise to VEHID. A
// setting of 0 means the vehicle directly. If neither field is on the form the focus stays where
// it is.
void CTranWindow::FocusVehicle() {
  const std::uint8_t table = SysSettings().byAcctVehTable;
  const int id = table && m_nKeyIds[table] >= 0 ? m_nKeyIds[table] : m_nKeyIds[0];
  if (id >= 0) m_pForm->FocusField(id - 600);
}

// Runs at creation and on each activation, so the number is read afresh from the database. If the
// record cannot be loaded, the number on the form is left as it was.
void CTranWindow::ShowNextNumber() {
  if (!m_pEngine->m_pAccum->Load("[KEY] = '1'")) return;
  SetText("@TR", platform::sys::formatText("%g", m_pEngine->m_pAccum->GetDbl("TRANNUM")));
}

void CTranWindow::OnCommandRemoteNumber() {
  if (m_pHost) SetText("@TR", platform::sys::formatText("%g", m_pHost->RemoteTranNumber()));
}

// Also restores the panes after a list closes: the list pane was switched off while the list was
// open. The unit pane is off when there is no profile.
void CTranWindow::EnablePanes() {
  CTblData* profile = StationGlobals().pProfile;
  SetPane(kPaneUnit, profile && profile->GetBool("WTU"));
  if (m_nMode == Attended) SetPane(kPaneList, true);
}

// ---------------------------------------------------------------- list windows

void CTranWindow::ShowForms(bool show) {
  m_pForm->ShowForm(show);
  if (m_pForm2) m_pForm2->ShowForm(show);
  if (m_pButton) m_pButton->show(show);
}

LResult CTranWindow::OnChooserMsg(Message& m) {
  OpenChooser(static_cast<int>(m.wParam));
  return 0;
}

void CTranWindow::OpenChooser(int buttonId) {
  // Select buttons and edits share the same field number: button kSelButtonBase + 7 belongs to
  // control 607.
  const int controlId = buttonId - kSelButtonBase + 600;
  int kind = m_pForm->GetLookupTable(buttonId);
  std::string initial;
  const CSysSettings& s = SysSettings();
  // A material list is narrowed where possible. An order already entered takes precedence; next
  // comes the account, if the settings tie materials to accounts. With neither, the full material
  // table is offered.
  if (kind == 1) {
    if (InUse(2) && !Text("ORDID").empty()) {
      kind = kChooserOrderMaterials;
      initial = Text("ORDID");
    } else if (InUse(3) && s.bAcctMtl && s.bAmReq && !Text("ACTID").empty()) {
      kind = kChooserAccountMaterials;
      initial = Text("ACTID");
    }
  } else if (kind == 0 && s.byAcctVehTable) {
    // For a vehicle list the starting text is the key of the table that vehicles are tied to, such
    // as the ACTID text when the setting is 3.
    initial = Text(kKeyNames[s.byAcctVehTable]);
  }
  // Checked before anything is hidden, so the form is still usable after the message.
  if (!ListFactory()) {
    StationLangMessageOver(this, tranmsg::NoChooser, tranmsg::NoChooser + 1, msgbox::IconInformation);
    return;
  }
  if (m_nMode == Attended) SetPane(kPaneList, false);
  m_nChooserTarget = controlId;
  ShowForms(false);
  m_pChooser = ListFactory()(*this, kind, controlId, -1, initial, ID_END_SELECT_WND);
  if (!m_pChooser) {
    ShowForms(true);
    EnablePanes();
    return;
  }
  m_pChooser->move(clientRect());
  m_pChooser->setFocus();
}

// Ends a chooser as if its choice had been typed. The forms are shown before the field gets the
// focus, since a hidden edit cannot take it. The target is copied and reset before the lookups
// run. A repeated close command finds no chooser and does nothing.
void CTranWindow::OnEndSelectWnd() {
  if (!m_pChooser) return;
  m_pChooser.reset();
  ShowForms(true);
  const int target = m_nChooserTarget;
  m_nChooserTarget = -1;
  ProcessAsLeft(target);
  if (target >= 600) m_pForm->FocusField(target - 600);
  EnablePanes();
  ShowManualNet(true);
  UpdateReady();
}

// A field as if the operator had just left it (its lookups run).
void CTranWindow::ProcessAsLeft(int controlId) {
  if (controlId < 600) return;
  if (controlId == m_nKeyIds[0]) {
    m_strLastVeh = "\x01";  // always processed
  }
  OnFieldLeft(controlId);
}

// Chooses the fields the list writes to. With byTrFirst at 2 it is the recall field. If vehicles
// are tied to a table whose key is on the form, that key comes first and the vehicle second: a
// setting of 3 gives ACTID and VEHID. Otherwise it is the vehicle alone.
void CTranWindow::OnCommandFirstPassList() {
  if (m_pList || m_pChooser) return;
  const CSysSettings& s = SysSettings();
  int target = m_nKeyIds[0], target2 = -1;
  if (s.byTrFirst == 2) {
    target = m_nRclId;
  } else if (s.byAcctVehTable && m_nKeyIds[s.byAcctVehTable] >= 0) {
    target = m_nKeyIds[s.byAcctVehTable];
    target2 = m_nKeyIds[0];
  }
  if (!ListFactory()) {
    StationLangMessageOver(this, tranmsg::NoChooser, tranmsg::NoChooser + 1, msgbox::IconInformation);
    return;
  }
  ShowForms(false);
  m_pList = ListFactory()(*this, kChooserFirstPasses, target, target2, {}, ID_END_LIST);
  if (!m_pList) {
    ShowForms(true);
    return;
  }
  m_pList->move(clientRect());
  m_pList->setFocus();
  if (m_nMode == Attended) SetPane(kPaneList, false);
}

void CTranWindow::OnCommandEndList() {
  if (!m_pList) return;
  m_pList.reset();
  // Works out the field from the settings again, since m_nChooserTarget is not used for this list.
  // Outside recall mode the vehicle field is processed, even when the list also filled an account
  // key.
  ProcessAsLeft(SysSettings().byTrFirst == 2 ? m_nRclId : m_nKeyIds[0]);
  EnablePanes();
  ShowManualNet(true);
  ShowForms(true);
}

void CTranWindow::OnCommandNextPage() {
  for (win::Window* w : {m_pChooser.get(), m_pList.get()})
    if (w) w->send(win::WM_COMMAND, ID_NEXT_PAGE);
}

// ---------------------------------------------------------------- units and layout changes

void CTranWindow::OnUnitChange() {
  m_pForm->RefreshWeights();
  if (m_pChooser) m_pChooser->send(win::WM_COMMAND, ID_UNIT_CHANGE);
  if (m_bTotalsShown) UpdateLiveWeights();
  ShowManualNet(true);
}

// Builds the form anew from its changed layout while keeping the entry. ReadChanged first moves
// typed text out of the edits, which are about to go. The current field and the chooser's target
// are remembered by name because their numbers may differ in the new layout.
void CTranWindow::OnCommandRelayout() {
  m_pForm->ReadChanged();
  // BuildForm makes a button only when there is none, so the old one is dropped here.
  m_pButton.reset();
  CDspField* cur = m_pForm->GetCurField();
  const std::string current = cur ? cur->GetName() : std::string();
  const std::string target = m_nChooserTarget >= 600 && m_pForm->FieldAt(m_nChooserTarget - 600)
                                 ? m_pForm->FieldAt(m_nChooserTarget - 600)->GetName()
                                 : std::string();
  m_pActId = nullptr;
  // The engine's set forgets the old form before it goes.
  m_pLink->Detach(*m_pEngine);
  BuildForm();
  m_pActId = m_pForm->FindField("ACTID");
  Layout();
  m_pForm->RefreshChanged();
  // The lookups are run again for the keys still entered; with the last vehicle forgotten, the
  // same ID counts as new.
  m_strLastVeh.clear();
  if (!Text("VEHID").empty()) OnVehicleEntered();
  if (!Text("MTLID").empty()) OnMaterialEntered();
  if (m_pChooser) {
    // The new form must be hidden again under the open chooser, and the target moved to its new
    // number: MTLID may go from 607 to 612. If the field is gone the target becomes -1, which
    // ProcessAsLeft ignores.
    ShowForms(false);
    const int n = target.empty() ? -1 : m_pForm->FieldNumber(target, 1);
    m_nChooserTarget = n < 0 ? -1 : 600 + n;
  } else if (!current.empty()) {
    m_pForm->SetFocus(current);
  }
}

// ---------------------------------------------------------------- activation and badges

void CTranWindow::SetActive(bool active) {
  m_bActive = active;
  if (active) {
    ShowNextNumber();
    if (m_bJogPending) {
      // Cleared before the call, so a new request made during JogStep is not wiped out.
      m_bJogPending = false;
      JogStep();
    }
    if (m_hSavedFocus) {
      // The focus is kept as a handle and looked up again, because a relayout may have replaced
      // the edit in the meantime.
      if (win::Window* w = win::Window::fromHandle(m_hSavedFocus)) w->setFocus();
      m_hSavedFocus = {};
    } else {
      FocusVehicle();
    }
    return;
  }
  // Leaving the window drops open lists without processing a choice, unlike OnEndSelectWnd.
  m_pChooser.reset();
  m_pList.reset();
  // Must be tested before the target is reset on the next line: a target still set means a chooser
  // had hidden the forms.
  if (m_nChooserTarget >= 0 || !m_pForm->IsLocked()) ShowForms(true);
  m_nChooserTarget = -1;
  win::Window* f = win::Window::focus();
  // Read after the lists are gone, so a control inside one of them is not remembered. Focus
  // outside this window saves nothing, and activation then goes to the vehicle field.
  m_hSavedFocus = f && (f == this || f->isDescendantOf(this)) ? f->handle() : win::Handle{};
}

// Without table 10 the badge text is the vehicle ID itself. With it, the badge is looked up there
// and the record's VEHID is used: badge A17 may stand for vehicle TRK5. An unknown badge changes
// nothing. SqlQuote is needed because an apostrophe in the badge would otherwise end the SQL text.
void CTranWindow::AttendBadge(const std::string& badge) {
  std::string vehicle = badge;
  CTblData* user5 = Table(10);
  if (InUse(10) && user5) {
    if (!user5->Load("[ID] = '" + SqlQuote(badge) + "'")) return;
    vehicle = user5->GetStr("VEHID");
  }
  const std::string before = Text("VEHID");
  SetText("VEHID", vehicle);
  // Presenting a badge for the vehicle already handled does not repeat its lookups. After
  // ClearTran the last vehicle is empty, so the same badge works again.
  if (vehicle != before || vehicle != m_strLastVeh) OnVehicleEntered();
  // Loaded a second time because the vehicle's own lookups may have moved the table to another
  // record, and the keys are copied from it next.
  if (InUse(10) && user5 && user5->Load("[ID] = '" + SqlQuote(badge) + "'")) {
    m_pEngine->CopyKeysFromUser5();
    // Starts at 1 because the vehicle is already done. The copied key is shown in its field before
    // the lookup for that field runs.
    for (int t = 1; t < 16; ++t) {
      if (m_nKeyIds[t] < 0) continue;
      m_pForm->FieldAt(m_nKeyIds[t] - 600)->ShowCurrent();
      LookupField(m_nKeyIds[t]);
    }
  }
  UpdateReady();
}

// ---------------------------------------------------------------- helpers

CTblData* CTranWindow::Table(int n) const { return n >= 0 && n < 16 ? m_pEngine->m_pTbl[n].get() : nullptr; }
// Unlike Table, this does not check the number, so callers must stay within 0 to 15.
bool CTranWindow::InUse(int table) const { return SysSettings().dataInUse[static_cast<std::size_t>(table)]; }
// k = 0 and 1 stand for trailers 2 and 3, matching m_nTrlIds.
bool CTranWindow::TrailerInUse(int k) const { return SysSettings().trailerInUse[static_cast<std::size_t>(2 + k)]; }

std::string CTranWindow::Text(const std::string& name) { return m_pForm ? m_pForm->GetStr(name) : std::string(); }

void CTranWindow::SetText(const std::string& name, const std::string& text) {
  if (m_pForm) m_pForm->SetStr(name, text);
}

void CTranWindow::ShowField(const std::string& name, bool show) {
  if (CDspField* f = m_pForm ? m_pForm->FindField(name) : nullptr) f->Show(show ? 1 : 0);
}

void CTranWindow::RefreshForm() {
  m_pForm->RefreshChanged();
  if (m_pForm2) m_pForm2->RefreshChanged();
}

// Switching a pane off also ends its blinking, but leaves the blinking of another pane running.
void CTranWindow::SetPane(int pane, bool active) {
  CMsgStatusBar* bar = StationStatusBar();
  if (!bar) return;
  bar->SetPaneActive(pane, active);
  if (!active && bar->GetBlinkPane() == pane) bar->SetBlink(-1);
}

void CTranWindow::BlinkPane(int pane) {
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetBlink(pane);
}
