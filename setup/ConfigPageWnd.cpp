/*
 * Shows one group of settings as a form, with tabs when it has several pages and a device grid on
 * the scale page. WM_CREATE measures the font and calls BuildContent, which makes the form, grid
 * and tabs from the shared settings record; a language change tears these down and runs it again.
 * Saving reads the entries into that record and stores it. Leaving the page, saved or cancelled,
 * goes through a command posted to the owner.
 */
#include "setup/ConfigPageWnd.h"

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "platform/win/Loop.h"
#include "setup/ConfigSeams.h"

namespace win = platform::win;

namespace {
// Same value as cfgcmd::Menu in the frame's header; the two must stay equal.
constexpr int kMenuCommand = 305;
constexpr int kOperationPage = 3, kScalePage = 1;
}  // namespace

// Menu command 104 less 101 is page type 3, which gives form 503. Type 4 has no form, so
// BuildContent leaves such a page empty.
int CConfigPageWnd::FormOf(int pageType) {
  switch (pageType) {
    case 0: case 1: case 2: case 3: case 5: return 500 + pageType;
    default: return -1;
  }
}

CConfigPageWnd::CConfigPageWnd(const win::Rect& area, int pageType, win::Window* owner)
    : m_rect(area), m_pOwner(owner), m_byPageType(static_cast<std::uint8_t>(pageType)) {
  win::MessageMap<CConfigPageWnd>(this)
      .on(win::WM_CREATE, &CConfigPageWnd::OnCreate)
      .on(win::WM_SIZE, &CConfigPageWnd::OnSize)
      .command(ID_VIEW_CANCEL, &CConfigPageWnd::OnCancel)
      .command(ID_VIEW_OK, &CConfigPageWnd::OnSaveCommand)
      .command(kHideForm, &CConfigPageWnd::OnHideForm)
      .command(kSelectDone, &CConfigPageWnd::OnSelectDone)
      .command(kSelectSaved, &CConfigPageWnd::OnSelectSaved)
      .command(ID_REFRESH_LAYOUT, &CConfigPageWnd::OnLangChange)
      .notify(win::TCN_SELCHANGE, kTabId, &CConfigPageWnd::OnTabChange);
}

// The grid may be a child of the form's first page, so it goes before the form does.
CConfigPageWnd::~CConfigPageWnd() {
  m_pDeviceGrid.reset();
  if (m_tabs.alive()) m_tabs.destroy();
  SetDspList(nullptr);
  destroy();
}

bool CConfigPageWnd::Create(win::Window* parent) { return CreateView(parent, m_rect, kPageId); }

// Null when no display list is set or it is of another type, hence the test in the callers.
CDspList* CConfigPageWnd::Form() const { return dynamic_cast<CDspList*>(GetDspList()); }

win::LResult CConfigPageWnd::OnCreate(win::Message&) {
  // Measured before BuildContent, since the form's fields and the layout are sized from these
  // numbers.
  if (auto dc = getDC()) m_metrics = dc->textMetrics();
  if (m_metrics.aveCharWidth > 0) m_nCharWidth = static_cast<std::uint16_t>(m_metrics.aveCharWidth);
  m_nLineHeight = static_cast<std::uint16_t>(m_metrics.height + m_metrics.externalLeading + 3);
  BuildContent();
  setFocus();
  return 0;
}

void CConfigPageWnd::BuildContent() {
  CTblData* settings = SysSettings().pRecord.get();
  const int number = FormOf(m_byPageType);
  if (!settings || number < 0) return;
  auto built = std::make_unique<CDspList>(settings);
  // The plain pointer stays usable after the unique_ptr has been moved into SetDspList.
  CDspList* form = built.get();
  form->SetExtraRecord(settings);
  form->SetupFields(number, m_metrics, settings);
  SetDspList(std::move(built));
  RefreshTitle();
  RefreshHelpTopic();
  form->SetBkBrush(m_pBrush);
  form->CreateEditPrompts(this);
  form->RecalcAll();
  // An existing grid is kept, so a rebuild must reset it first, as OnLangChange does; otherwise it
  // would stay tied to the old form.
  if (m_byPageType == kScalePage && !m_pDeviceGrid && StationGlobals().pDatabase) {
    // Without a form page the grid sits on the page itself.
    win::Window* parent = form->GetPageCount() > 0 && form->GetPageWnd(0) ? static_cast<win::Window*>(form->GetPageWnd(0))
                                                                          : static_cast<win::Window*>(this);
    m_pDeviceGrid = MakeDeviceGrid(DeviceGridContext{*parent, *this, *StationGlobals().pDatabase, win::Loop::current()});
  }
  if (form->GetPageCount() > 1) {
    if (!m_tabs.alive()) m_tabs.create(this, kTabId, win::Rect{}, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP);
    m_tabs.deleteAllItems();
    // Each tab gets two character widths of room beyond what InsertTabs reports: three pages at
    // width 8 add 48.
    m_nTabWidth = form->InsertTabs(m_tabs, *this) + form->GetPageCount() * m_nCharWidth * 2;
  }
  LayOut(clientRect().width(), clientRect().height());
  SelectPage(0);
}

void CConfigPageWnd::LayOut(int width, int height) {
  // The tabs sit at the right edge: with a width of 800, tabs of 300 and a line height of 20 they
  // run from x 500 to 800 and are 26 high.
  if (m_tabs.alive())
    m_tabs.move(win::Rect{width - m_nTabWidth, 0, width, static_cast<int>(1.3 * m_nLineHeight)});
  if (win::Window* sel = GetSelWnd()) sel->move(win::Rect{0, 0, width, height});
  if (m_pDeviceGrid && m_pDeviceGrid->alive()) {
    const int x = 9 * m_nCharWidth, y = 2 * m_nLineHeight;
    m_pDeviceGrid->move(win::Rect{x, y, x + 52 * m_nCharWidth, y + 8 * m_nLineHeight});
  }
  if (CDspList* form = Form()) form->Size(width, height);
}

win::LResult CConfigPageWnd::OnSize(win::Message& m) {
  const win::Point size = win::pointOfParam(m.lParam);
  LayOut(size.x, size.y);
  return 0;
}

void CConfigPageWnd::SelectPage(int page) {
  CDspList* form = Form();
  if (!form) return;
  // Setting a tab from code sends no TCN_SELCHANGE, so the form has to be switched here as well.
  if (m_tabs.alive()) m_tabs.setCurSel(page);
  form->SelectPage(page);
  RefreshHelpTopic();
}

win::LResult CConfigPageWnd::OnTabChange(win::NotifyHeader&) {
  if (CDspList* form = Form()) form->SelectPage(m_tabs.curSel());
  RefreshHelpTopic();
  return 0;
}

// Without changes nothing is stored and the page goes straight back to the menu. With changes the
// entries must be read into the record before Update, which writes the record.
bool CConfigPageWnd::OnSave() {
  CDspList* form = Form();
  CTblData* settings = SysSettings().pRecord.get();
  if (form && settings && form->AnyChanged()) {
    form->ReadChanged();
    // One transaction: the row with LASTMOD and event 217; a failure is
    // reported there, rolled back, and the page stays with its entries.
    std::string change = "45 1";
    if (!settings->Update(kSettingsFilter, StationGlobals().pSysLog, change, false)) return false;
    // Reached after a successful store, so the program is not started for settings that were
    // rolled back.
    if (m_byPageType == kOperationPage)
      StationServices().StartProgram(CWindowPlacement{}, programkind::Update, {"/V", "/Q"});
  }
  // Posted, not sent, so this method and its callers have returned before the page object is
  // deleted.
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, kMenuCommand);  // the frame deletes this page
  return true;
}

void CConfigPageWnd::OnCancel() {
  // What was typed goes with the page (the frame reads the row again).
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, kMenuCommand);  // the frame deletes this page
}

void CConfigPageWnd::OnUnitChange() {
  if (CDspList* form = Form()) form->RefreshWeights();
}

// First step of an edit over the page: the form stays hidden until command 354 or 355 closes the
// edit window and shows it again.
void CConfigPageWnd::OnHideForm() {
  if (CDspList* form = Form()) form->ShowForm(0);
}

void CConfigPageWnd::OnSelectDone() {
  win::Window* sel = GetSelWnd();
  // Without an open edit window the command is ignored and the form is left as it is.
  if (!sel) return;
  OnEndSelectWnd();
  if (CDspList* form = Form()) form->ShowForm(1);
}

void CConfigPageWnd::OnSelectSaved() {
  win::Window* sel = GetSelWnd();
  if (!sel) return;
  OnEndSelectWnd();
  // The saved row is fetched into the grid before the form comes back into view.
  if (m_pDeviceGrid) m_pDeviceGrid->Reload();
  if (CDspList* form = Form()) form->ShowForm(1);
}

// Rebuilds the page in the new language without losing what was typed. The page number and the
// entries are taken before the old form goes, and the grid is reset before the form that may hold
// its parent window. Nothing is stored in the database here; RefreshChanged then brings the new
// form up to date with the entries kept.
void CConfigPageWnd::OnLangChange() {
  CDspList* form = Form();
  if (!form) return;
  const int page = form->GetCurPage();
  if (m_tabs.alive()) m_tabs.destroy();
  form->ReadChanged();
  m_pDeviceGrid.reset();
  SetDspList(nullptr);
  BuildContent();
  if (CDspList* rebuilt = Form()) {
    rebuilt->RefreshChanged();
    // BuildContent has already chosen page 0. Page 2 is chosen again if the new form has three
    // pages, but not if it has two.
    if (page != 0 && page < rebuilt->GetPageCount()) SelectPage(page);
  }
  invalidate();
}
