// The maintenance window: construction, its form, buttons and splitter, the
// layout, the commands, and the answers to the list's questions from the row
// cache.
#include "common/lists/GenMaintWindow.h"

#include <algorithm>
#include <utility>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/lists/ListBitmaps.h"
#include "common/lists/ListKeys.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/MediaPlay.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/Resources.h"

namespace win = platform::win;
using win::LResult;
using win::Message;

using listkeys::IsTranKind;

namespace {

// The reprint, void and edit kinds all list this one table, so their own kind numbers must not be
// used to look up the catalog.
constexpr int kTranTableId = 30;
constexpr int kMsgCreateError = 180;
constexpr int kPrinterTitleId = 10600;  // the printer list's title
constexpr int kIdPromptMaterials = 10682;  // "Material"
constexpr int kTranPromptId = 5641;
constexpr int kDatePromptId = 992;
// The edit pane is lit while the list is in use and goes dark for editing. The weight pane depends
// on the page shown and on a right, see UpdateWeightPane.
constexpr int kWeightPane = 6, kEditPane = 7;

// The catalog id whose table the kind lists.
int TableOfKind(int kind) { return IsTranKind(kind) ? kTranTableId : kind; }

// The result may be negative when the catalog has no text for the table. InitDsp tests for that
// and takes the catalog's title instead.
int TitleIdOf(int kind, bool limited) {
  switch (kind) {
    case listkind::Reprint: return 1101;
    case listkind::Void: return 1102;
    case listkind::TranEdit: return 1103;
    case listkind::WeightLog: return 1188;
    case listkind::Printers: return kPrinterTitleId;
    case 0:
      // The vehicles of one account or owner.
      if (limited && SysSettings().byAcctVehTable == 3) return 1185;
      // The two settings are the ones ReadRow uses: 3 goes with ACTID and 5 with OWNID.
      if (limited && SysSettings().byAcctVehTable == 5) return 1184;
      return GetTableIdB(0);
    default: return GetTableIdB(kind);
  }
}

int HelpIdOf(int kind) {
  switch (kind) {
    case listkind::Reprint: return 586;
    case listkind::Void: return 597;
    case listkind::TranEdit: return 605;
    // A negative id from the catalog is turned into 0.
    default: return std::max(0, GetTableIdC(kind));
  }
}

// Without a settings record the answer is 0, which for TRNLST means no date field.
std::uint8_t SettingByte(const char* name) {
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg ? cfg->GetByte(name) : 0;
}

}  // namespace

CGenMaintWindow::CGenMaintWindow(const win::Rect& rect, int kind, win::Window* owner, CDspField* target,
                                 std::string initialText, std::uint8_t autoMode, CDspField* target2)
    : m_nKind(kind),
      m_hOwner(owner ? owner->handle() : win::Handle{}),
      m_pTargetField(target),
      m_pTargetField2(target2),
      m_strInitialText(std::move(initialText)),
      m_byAutoOnce(autoMode) {
  // The handlers must be registered before create is called below, because WM_CREATE arrives while
  // create is still running.
  win::MessageMap<CGenMaintWindow>(this)
      .on(win::WM_CREATE, &CGenMaintWindow::OnCreate)
      .on(win::WM_SIZE, &CGenMaintWindow::OnSizeMsg)
      .on(win::WM_DESTROY, &CGenMaintWindow::OnDestroyMsg)
      .on(WM_FILLLIST, &CGenMaintWindow::OnFillListMsg)
      .on(WM_FIELDCHANGED, &CGenMaintWindow::OnFieldChanged)
      .command(listcmd::Use, &CGenMaintWindow::OnUse)
      .command(listcmd::Edit, &CGenMaintWindow::OnEditCmd)
      .command(listcmd::Clear, &CGenMaintWindow::OnClearAccum)
      .command(listcmd::Delete, &CGenMaintWindow::OnDeleteWithTrans)
      .command(listcmd::Print, &CGenMaintWindow::OnPrintList)
      .command(listcmd::Reprint, &CGenMaintWindow::OnReprint)
      .command(listcmd::Void, &CGenMaintWindow::OnVoid)
      .command(listcmd::Close, &CGenMaintWindow::OnCloseCmd)
      .command(listcmd::AddToAllOrders, &CGenMaintWindow::OnOrderMaterials)
      .command(ID_VIEW_OK, &CGenMaintWindow::OnEnter)
      .command(ID_VIEW_CANCEL, &CGenMaintWindow::OnEsc)
      .command(listcmd::DeleteKey, &CGenMaintWindow::OnDeleteKeyCmd)
      .command(listcmd::NextPage, &CGenMaintWindow::OnNextPage)
      .command(listcmd::OpenRecord, &CGenMaintWindow::OnOpenRecord)
      .command(listcmd::EditCancelled, &CGenMaintWindow::OnEditClosed)
      .command(listcmd::EditSaved, &CGenMaintWindow::OnEditClosed)
      .command(listcmd::Reselect, &CGenMaintWindow::ComputeSelection)
      .command(ID_REFRESH_LAYOUT, &CGenMaintWindow::OnLanguage);
  // Table 4 means all tables and is the fixed choice in the simple setup, where the form offers no
  // TRAN field to change it.
  m_nTranTable = SysSettings().bSimple ? 4 : 0;
  // The weight log shows seconds: its entries are told apart by them.
  const CDateFormats& f = DateFormats();
  // For the weight log this text is also the row's key. ReadRow writes it and DeleteOne compares
  // with it, so both depend on the format staying the same while rows are listed.
  SetListTimeFormat(kind == listkind::WeightLog ? f.strDate + " %H:%M:%S" : f.strDate + " (" + f.strTime + ")");
  // TRNLST: 0 no date field, 1 a date field that starts empty, 2 or more one on today.
  if (IsTranKind(kind)) m_byDateMode = SettingByte("TRNLST");
  m_listDate = EmptyDateTime();
  // Only the date part is set to today; the time part stays as EmptyDateTime left it.
  if (m_byDateMode >= 2) {
    const CDateTime now = CDateTime::GetCurrentTime();
    m_listDate.SetDate(now.GetYear(), now.GetMonth(), now.GetDay());
  }
  m_strCaption = "General Maintenance";
  m_nHelpId = HelpIdOf(kind);
  // Must come before create, since OnCreate already builds the list pane from this class.
  RegisterVListCtrlClass();
  // OnCreate and the whole of InitDsp run inside this call, so the members they read must be set
  // by now. A failure is only shown here; whoever made the object has to test Created() and delete
  // it.
  if (!create("GenMaintWindow", m_strCaption, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_DLGFRAME,
              rect, owner, kGenMaintId))
    CLangMsgBox(kMsgCreateError, m_strCaption).Show(nullptr, msgbox::IconExclamation);
}

CGenMaintWindow::~CGenMaintWindow() {
  // Destroying the window here lets OnDestroyMsg put the panes and rows away while the members it
  // uses still exist.
  if (alive()) destroy();
  FreeRows();
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetPaneActive(kEditPane, false);
}

CDspList* CGenMaintWindow::GetForm() const { return ViewDspList(*this); }

// Until InitDsp has set the form, or if there is none, the form's record is used directly.
// SetIdText makes the same choice.
std::string CGenMaintWindow::GetIdText() {
  CDspList* form = GetForm();
  return form ? form->GetStr("ID") : m_pFormRec->GetStrCur("ID");
}

void CGenMaintWindow::SetIdText(const std::string& text) {
  if (CDspList* form = GetForm()) form->SetStr("ID", text);
  else m_pFormRec->SetStrNew("ID", text);
}

bool CGenMaintWindow::Right(const char* name) const {
  // With no operator logged in no right is granted.
  CTblData* profile = StationGlobals().pProfile;
  // A %d in the name is filled with the table the right belongs to. Materials of an order (25) go
  // by the rights of table 2 and those of an account (26) by table 3, so "T%dE" for kind 25 asks
  // for T2E. Names without %d are used as they are.
  return profile && profile->GetBool(platform::sys::formatText(name, m_nKind == 25 ? 2 : m_nKind == 26 ? 3 : m_nKind));
}

// ---- creation

LResult CGenMaintWindow::OnCreate(Message&) {
  // This record only backs the input form: its fields are added by hand and not taken from a
  // catalog table. It has to exist before InitDsp builds the form on it.
  m_pFormRec = std::make_unique<CTblData>(StationGlobals().pDatabase, "INPUT");
  m_pFormRec->AddField("ID", 1, 0, 15, "");
  if (!SysSettings().bSimple) m_pFormRec->AddField("TRAN", 4, 0, 0, "");
  m_pFormRec->AddField("DATE", 6, 0x20, 0, "");
  m_pFormRec->SetByte("TRAN", static_cast<std::uint8_t>(m_nTranTable));
  m_pFormRec->SetTime("DATE", m_listDate);
  if (m_pTargetField) {
    // The chooser starts on the field's value.
    m_pTargetField->ReadEditCtl();
    if (win::Window* ctl = m_pTargetField->GetCtl()) m_strSelText = ctl->text();
    else if (m_pTargetField->GetItem()) m_strSelText = m_pTargetField->GetItem()->GetText();
    m_pFormRec->SetStr("ID", m_strSelText);
    m_pFormRec->SetStrNew("ID", m_strSelText);
    if (!m_strSelText.empty()) m_selIds.push_back(m_strSelText);
  }
  InitDsp();
  // A chooser starts in the list, ready for picking a row; a plain maintenance list starts in the
  // ID field.
  if (m_pTargetField && m_pListCtrl) m_pListCtrl->setFocus();
  else if (CDspList* form = GetForm()) form->SetFocus("ID");
  // Must follow InitDsp, which reads the pages this looks at.
  UpdateWeightPane();
  return 0;
}

void CGenMaintWindow::UpdateWeightPane() {
  CMsgStatusBar* bar = StationStatusBar();
  if (!bar) return;
  CTblData* profile = StationGlobals().pProfile;
  // Null when no page could be read, for example without an open database; the pane then stays
  // dark.
  const CItemInfo* page = m_pages[m_nCurPage].get();
  bar->SetPaneActive(kWeightPane, profile && profile->GetBool("WTU") && page && page->hasWeight);
}

void CGenMaintWindow::InitDsp() {
  // Fixed measures are used instead of asking a font, so the form and the rows have the same
  // proportions on each machine. The row height comes to 16 + 0 + 3 = 19.
  const win::TextMetrics metrics{16, 13, 3, 0, 0, 8, 16};
  m_nCharWidth = metrics.aveCharWidth;
  m_nLineHeight = metrics.height + metrics.externalLeading + 3;

  std::vector<DspRow> rows;
  const auto row = [&rows](std::string fld, int str, int x1, int x2, int l1, int l2, double y = 0,
                           std::uint8_t flg = 0) {
    DspRow r;
    // The position in the list becomes the row's number, so the order of the calls below is the
    // order on the form.
    r.cnt = static_cast<std::int32_t>(rows.size());
    r.fld = std::move(fld);
    r.str = str;
    r.x1 = x1, r.x2 = x2;
    r.l1 = static_cast<std::uint8_t>(l1), r.l2 = static_cast<std::uint8_t>(l2);
    r.y = y;
    r.flg = flg;
    rows.push_back(std::move(r));
  };
  // A "^" row has no field of its own; it only carries the vertical step to the next line.
  const auto line = [&row](double y) { row("^", -1, 0, 0, 0, 0, y); };
  row("@T", -1, 1, 1, 20, 20, 0, 0x20);
  line(1.5);
  if (m_nKind == 25 || m_nKind == 26) row("ID", kIdPromptMaterials, 1, 9, 8, 17);
  else row("ID", -1, 1, 1, 0, 20);
  m_nIdFieldIndex = SysSettings().bAutoCmpl && m_nKind >= 0 && m_nKind < 16 ? 1 : -1;
  // With a date field the first step shrinks from 1.5 to 0.5 to make room, and the date's line is
  // given 0.5 + 1.3 = 1.8.
  const double y = m_byDateMode > 0 ? 0.5 : 1.5;
  if ((m_nKind == listkind::Reprint || m_nKind == listkind::TranEdit) && !SysSettings().bSimple) {
    line(y);
    row("TRAN", kTranPromptId, 22, 26, 4, 15);
  }
  if (IsTranKind(m_nKind) && m_byDateMode > 0) {
    line(y + 1.3);
    row("DATE", kDatePromptId, 23, 31, 8, 13);
  }
  // The form gets a plain pointer and does not own the record, so m_pFormRec must live as long as
  // the form does.
  auto form = std::make_unique<CDspList>(m_pFormRec.get());
  form->SetupRows(rows, metrics, SysSettings().pRecord.get());
  // The pointer is taken before the move, which leaves form empty.
  CDspList* dsp = form.get();
  SetDspList(std::move(form));
  dsp->SetBkBrush(m_pBrush);
  // Creates the prompts too, among them the "@T" label that gets its font and text further down.
  dsp->CreateEditPrompts(this);
  dsp->Size(clientRect().width(), clientRect().height());
  dsp->SelectPage(0);
  dsp->ShowValues();

  // The record of the listed table.
  const int table = TableOfKind(m_nKind);
  // Printers are not rows of a table, so m_pTableRec stays null for that kind and must not be used
  // there.
  if (m_nKind != listkind::Printers) {
    m_pTableRec = std::make_unique<CTblData>(StationGlobals().pDatabase, GetTableName(table));
    if (StationGlobals().pDatabase) m_pTableRec->Init(table);
  }
  // The title, in 12 points when longer than 10 characters.
  // A table without a caption text (the send queues) is titled by its catalog name.
  const int titleId = TitleIdOf(m_nKind, !m_strInitialText.empty());
  // The catalog title can be null, and a std::string must not be built from a null pointer.
  std::string title = titleId >= 0 ? LangString(titleId) : std::string(GetTableTitle(table) ? GetTableTitle(table) : "");
  // A text with a placeholder names the account, order or other record the list is limited to.
  if (title.find('%') != std::string::npos) title = platform::sys::formatText(title, m_strInitialText);
  m_strTitle = title;
  if (CDspField* label = dsp->FindField("@T"); label && label->GetPrompt()) {
    label->GetPrompt()->setFont(win::Font::point(title.size() > 10 ? 120 : 140, "Arial", win::FW_BOLD));
    label->GetPrompt()->setText(title);
  }

  // The order is needed: the pages give the splitter its width and the list its columns, and
  // Layout places the buttons and panes made before it.
  ReadPages();
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetPaneActive(kEditPane, true);
  CreateButtons();
  CreateSplitter();
  Layout();
}

// Builds up to five pages of columns from the LST rows of this language and kind. Within a page,
// CNT 0 with field "X" is the header, CNT 100 names the field that marks rows, and the others are
// columns. Conditions can leave out a column or a whole page.
void CGenMaintWindow::ReadPages() {
  for (auto& p : m_pages) p.reset();
  m_nPageCount = 0;
  if (m_nKind == listkind::Printers) {
    auto page = std::make_unique<CItemInfo>();
    page->AddField("ID", "Printer", 1, 196, 0);
    page->AddField("DRIVER", "Driver", 1, 196, 0);
    page->AddField("PORT", "Port", 1, 128, 0);
    // Printers have no sort column.
    page->sortColumn = -1;
    m_pages[0] = std::move(page);
    m_nPageCount = 1;
    return;
  }
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) return;
  CTblData lst(db, "LST");
  lst.Init(71);
  CIdRecordset rs(*db, lst);
  rs.SetFilter(platform::sys::formatText("[LANG] = %d And [TBL] = %d", CurrentLanguage(), m_nKind));
  // The loop depends on this order: a page's header must come before its columns, or a page whose
  // condition fails would already have some.
  rs.SetSort("[LST], [CNT]");
  if (!rs.OpenReported({}, "LST")) return;
  // Conditions name the settings (CFG), the operator's profile and MEM.
  CTblSet conds(db, "CFG");
  if (CTblData* cfg = SysSettings().pRecord.get()) conds.AddTable(cfg, true);
  // Stands in when no operator is logged in, so that conditions naming profile fields still find
  // them. It is declared out here because conds keeps using it until the loop has ended.
  CTblData emptyProfile(db, "OPPROF");
  if (CTblData* profile = StationGlobals().pProfile) conds.AddTable(profile);
  else {
    emptyProfile.Init(60);
    conds.AddTable(&emptyProfile);
  }
  if (CTblData* mem = StationGlobals().pMem) conds.AddTable(mem);
  // A page without a header row takes the sort column of the last header read.
  int headerSort[5] = {-1, -1, -1, -1, -1};
  try {
    int skipPage = -1;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const int p = lst.GetByte("LST");
      // There are five page slots. As the rows are sorted by page, all that follow are out of
      // range as well.
      if (p > 4) break;
      if (p == skipPage) continue;
      const int cnt = lst.GetByte("CNT");
      const std::string fld = lst.GetStr("FLD");
      const std::string cond = lst.GetStr("COND");
      // A reference to the slot, so the page is created in place, and only when a column or mark
      // row needs it.
      auto& page = m_pages[p];
      if (cnt == 0 && fld == "X") {
        // A false condition on the header drops the page with all its rows; an empty condition
        // always holds.
        if (!cond.empty() && !conds.EvalCondText(cond)) {
          skipPage = p;
          continue;
        }
        if (lst.GetByte("FLG") == 1) m_nDefaultPage = p;
        // A negative column is taken as 0. This way a value of 0 or more also tells that the page
        // had a header.
        headerSort[p] = std::max(0, static_cast<int>(lst.GetLong("STR")));
        const int len = lst.GetLong("LEN");
        // The list's share of the width in ten-thousandths. Without the media player, or outside
        // 101 to 10000, it becomes 0 and the list takes the full width.
        m_splitWidth[p] = StationConfig().bMediaPlayer && len > 100 && len <= 10000 ? len : 0;
        continue;
      }
      if (cnt == 100) {
        if (!page) page = std::make_unique<CItemInfo>();
        page->markField = fld;
        page->markInvert = lst.GetByte("FLG") == 0 ? 0 : 1;
        continue;
      }
      if (!cond.empty() && !conds.EvalCondText(cond)) continue;
      // A column whose field the table does not have is left out; the type used for its cells
      // comes from the record, not from the LST row.
      CFldItem* item = m_pTableRec->FindField(fld);
      if (!item) continue;
      if (!page) page = std::make_unique<CItemInfo>();
      page->AddField(fld, LangString(lst.GetLong("STR")), item->GetType(), lst.GetLong("LEN"), lst.GetByte("FLG"));
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "LST", false);
  }
  // With a header giving column 2 on page 0 and no header on page 1, page 1 also sorts by column
  // 2. If page 1 has only two columns, it falls back to column 0.
  int lastSort = 0;
  for (int p = 0; p < 5; ++p) {
    if (headerSort[p] >= 0) lastSort = headerSort[p];
    if (m_pages[p]) m_pages[p]->sortColumn = lastSort < m_pages[p]->count ? lastSort : 0;
  }
  for (auto& p : m_pages) {
    // A page may have been created by its mark row alone; without columns it is not shown or
    // counted.
    if (p && p->count == 0) p.reset();
    if (p) ++m_nPageCount;
  }
  m_nCurPage = m_pages[m_nDefaultPage] ? m_nDefaultPage : 0;
  // If the default page is missing, the pages are tried from 0 up. When none exists the current
  // page is still empty at the end, which is why its users test for null.
  for (int p = 0; p < 5 && !m_pages[m_nCurPage]; ++p) m_nCurPage = p;
}

void CGenMaintWindow::CreateButtons() {
  for (auto& b : m_buttons) b.reset();
  m_nButtonCount = 0;
  m_popupMenu = std::make_unique<win::Menu>();
  // Edit, clear, delete and print, in this order. They start as granted; the kind and the
  // operator's rights take them away.
  bool e = true, c = true, d = true, p = true;
  switch (m_nKind) {
    case listkind::InProcess:
      // Editing and deleting hang on one and the same right here.
      e = d = Right("DELTMP");
      c = false;
      p = Right("LSTTMP");
      break;
    case 55:
    case 60: c = false; break;
    case listkind::Outbox: c = p = false; break;
    case listkind::Printers: e = c = d = p = false; break;
    case listkind::WeightLog: e = c = false; break;
    default:
      // Only these kinds ask for rights by table. Other kinds that reach this branch keep all four
      // flags until the check for a logged-in operator.
      if ((m_nKind >= 0 && m_nKind < 16) || m_nKind == 25 || m_nKind == 26) {
        e = Right("T%dE");
        c = Right("T%dC");
        d = Right("T%dD");
        p = Right("T%dP");
        m_nAddRight = Right("T%dA");
      }
      break;
  }
  // Needed besides Right, because several kinds above leave flags set without asking it. Use,
  // reprint, void and the transaction edit button do not depend on these flags.
  if (!StationGlobals().pProfile) {
    // With no operator logged in no right is granted.
    e = c = d = p = false;
    m_nAddRight = 0;
  }
  // The order decides what Enter does, since the first entry becomes the default button. The
  // longest list is use, edit, clear, delete, print and close, which just fills the six places.
  std::vector<std::pair<int, int>> buttons;  // command, label text id
  if (m_nKind == listkind::Reprint) buttons.emplace_back(listcmd::Reprint, 460);
  else if (m_nKind == listkind::Void) buttons.emplace_back(listcmd::Void, 461);
  else if (m_nKind == listkind::TranEdit) buttons.emplace_back(listcmd::Edit, 462);
  else {
    if (m_pTargetField) buttons.emplace_back(listcmd::Use, 463);
    if (m_nKind == listkind::InProcess) {
      if (e) buttons.emplace_back(listcmd::Edit, 462);
    } else {
      if (e) buttons.emplace_back(listcmd::Edit, 464);
      if (c) buttons.emplace_back(listcmd::Clear, 465);
    }
    if (d) buttons.emplace_back(listcmd::Delete, 466);
    if (p) buttons.emplace_back(listcmd::Print, 467);
  }
  buttons.emplace_back(listcmd::Close, 468);
  CDspList* form = GetForm();
  // The buttons sit on the form's page where there is one, otherwise on this window itself.
  win::Window* page = form && form->GetPageWnd(0) ? static_cast<win::Window*>(form->GetPageWnd(0)) : this;
  for (const auto& [cmd, textId] : buttons) {
    if (m_nButtonCount >= 6) break;
    const std::string label = LangString(textId);
    auto b = std::make_unique<win::Button>();
    b->create("Button", label,
              win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_TABSTOP |
                  (m_nButtonCount == 0 ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON),
              win::Rect{0, 0, 10, 10}, page, cmd);
    m_popupMenu->append(cmd, label);
    // Kept at the same index as the button: OnEnter runs entry 0, and OnDeleteKeyCmd looks here to
    // see whether deleting is offered.
    m_buttonCmds[m_nButtonCount] = cmd;
    m_buttons[m_nButtonCount++] = std::move(b);
  }
  // Kind 1 is the material table and index 2 the orders. The command is in the menu only and has
  // no button.
  if (m_nKind == 1 && SysSettings().dataInUse[2]) {
    m_popupMenu->appendSeparator();
    m_popupMenu->append(listcmd::AddToAllOrders, "Add to all Orders");
  }
}

void CGenMaintWindow::CreateSplitter() {
  CDspList* form = GetForm();
  win::Window* page = form && form->GetPageWnd(0) ? static_cast<win::Window*>(form->GetPageWnd(0)) : this;
  m_pSplitter = new win::Splitter;
  // The splitter deletes itself when its window is destroyed, so the pointer is only cleared later
  // and never passed to delete.
  m_pSplitter->setAutoDelete(true);
  const win::Rect client = clientRect();
  // One row with two panes, the list and the media. The top fifth stays free for the form and
  // buttons, as in Layout.
  m_pSplitter->createStatic(page, 1, 2, win::Rect{0, client.height() / 5, client.width(), client.height()});
  win::Window* pane = m_pSplitter->createPane(0, 0, kVListCtrlClass, {client.width(), client.height()},
                                              CVListCtrl::kStyle);
  // Null if the pane could not be made or is of another class, so the list's users test the
  // pointer.
  m_pListCtrl = dynamic_cast<CVListCtrl*>(pane);
  if (m_pListCtrl) {
    m_pListCtrl->setId(kListCtrlId);
    // The control holds no row data; it asks this window for texts and marks through the source.
    m_pListCtrl->source = this;
    m_pListCtrl->setItemHeight(m_nLineHeight);
  }
  RegisterMediaPlayClass();
  m_pMediaPane = dynamic_cast<CMediaPlay*>(m_pSplitter->createPane(0, 1, kMediaPlayClass, {0, 0}));
  const int share = m_splitWidth[m_nCurPage];
  // A share of 7500 in a window 800 wide gives the list 600 and leaves the rest to the media pane.
  m_pSplitter->setColumnWidth(0, share > 0 ? client.width() * share / 10000 : client.width());
  m_pSplitter->recalcLayout();
  BuildListColumns();
  if (m_pListCtrl && m_pages[m_nCurPage]) m_pListCtrl->sortColumn = m_pages[m_nCurPage]->sortColumn;
  // Posted rather than called, so the filling starts only after the creation of the window has
  // finished.
  post(WM_FILLLIST);
  if (m_pMediaPane) m_pMediaPane->SetRecord(TableOfKind(m_nKind));
}

// ---- layout

LResult CGenMaintWindow::OnSizeMsg(Message& m) {
  chain(m);
  Layout();
  return 0;
}

// Places all the parts in proportion to the client area. The button tables are indexed by the
// number of buttons, and the null tests let it run while parts do not exist yet or are gone.
void CGenMaintWindow::Layout() {
  const int cx = clientRect().width(), cy = clientRect().height();
  static constexpr double kLeft[7] = {0, 0.6, 0.6, 0.44, 0.27, 0.27, 0.27};
  static constexpr double kWidth[7] = {0, 0.18, 0.18, 0.175, 0.17, 0.14, 0.115};
  static constexpr double kGap[7] = {0, 0.016, 0.016, 0.012, 0.016, 0.008, 0.007};
  const int n = m_nButtonCount;
  for (int i = 0; i < n && n <= 6; ++i) {
    // With 6 buttons and a width of 1000, they start at 270 and are 115 wide with gaps of 7. The
    // last one runs from 880 to 995 and so still fits.
    const int x = static_cast<int>(cx * kLeft[n]) +
                  i * (static_cast<int>(cx * kWidth[n]) + static_cast<int>(cx * kGap[n]));
    const int y = static_cast<int>(0.035 * cy);
    m_buttons[i]->move(win::Rect{x, y, x + static_cast<int>(cx * kWidth[n]), y + static_cast<int>(0.13 * cy)});
  }
  if (m_pSplitter) {
    m_pSplitter->move(win::Rect{0, static_cast<int>(0.2 * cy), cx, cy});
    m_pSplitter->recalcLayout();
  }
  // An open edit window covers the whole client area, so it follows the full size.
  if (m_pEditWnd) m_pEditWnd->move(clientRect());
  if (CDspList* form = GetForm()) form->Size(cx, cy);
}

// ---- destruction and closing

LResult CGenMaintWindow::OnDestroyMsg(Message& m) {
  // The pointers here are cleared before the windows are destroyed, so that messages arriving
  // meanwhile find null and not a half-destroyed window. The list's layout is saved only when no
  // edit window is open.
  if (m_pEditWnd) {
    CMaintEditWindow* edit = std::exchange(m_pEditWnd, nullptr);
    edit->destroy();
    delete edit;
  } else if (m_pListCtrl) {
    SaveLayout(true);
  }
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetPaneActive(kWeightPane, false);
  // Also closes the recordset, while the database is still there to close it against.
  FreeRows();
  if (m_pSplitter) {
    // The panes are destroyed along with the splitter, so their pointers must go first.
    m_pListCtrl = nullptr;
    m_pMediaPane = nullptr;
    win::Splitter* s = std::exchange(m_pSplitter, nullptr);
    s->destroy();
  }
  return chain(m);
}

// The window does not close itself but tells whoever opened it. The command is posted because the
// receiver may delete this object, which must not happen while this handler is still running.
void CGenMaintWindow::OnCloseCmd() {
  win::Window* owner = win::Window::fromHandle(m_hOwner);
  switch (m_nKind) {
    case listkind::Reprint:
    case listkind::Void:
      if (win::Window* main = StationMainWindow())
        main->post(win::WM_COMMAND, m_nKind == listkind::Reprint ? listcmd::EndReprint : listcmd::EndVoid);
      break;
    case listkind::TranEdit:
      if (owner) owner->post(win::WM_COMMAND, listcmd::EndUtility);
      break;
    case listkind::InProcess:
      if (owner) owner->post(win::WM_COMMAND, listcmd::EndInProcess);
      break;
    default:
      if (owner) owner->post(win::WM_COMMAND, ID_END_SELECT_WND);
      break;
  }
}

// Entry 0 is filled once the buttons exist, since Close is added for all kinds. In a chooser it is
// Use.
void CGenMaintWindow::OnEnter() { post(win::WM_COMMAND, m_buttonCmds[0]); }
void CGenMaintWindow::OnEsc() { post(win::WM_COMMAND, listcmd::Close); }
void CGenMaintWindow::OnDblClick() {
  // The command behind Enter works on the selection, so it has to be brought up to date before
  // posting.
  ComputeSelection();
  post(win::WM_COMMAND, ID_VIEW_OK);
}

void CGenMaintWindow::OnDeleteKeyCmd() {
  // The key works only where the Delete button was made, so it cannot get round a missing right.
  for (int i = 0; i < m_nButtonCount; ++i)
    if (m_buttonCmds[i] == listcmd::Delete) post(win::WM_COMMAND, listcmd::Delete);
}

void CGenMaintWindow::OnEditCmd() {
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetPaneActive(kEditPane, false);
  post(win::WM_COMMAND, listcmd::OpenRecord);
}

void CGenMaintWindow::OnKeyDown(int vk) {
  if (vk == win::VK_DELETE) {
    post(win::WM_COMMAND, listcmd::DeleteKey);
    return;
  }
  // These keys do not select another row by themselves. The other keys may have, so the selection
  // is computed again.
  if (vk == win::VK_LEFT || vk == win::VK_RIGHT || vk == win::VK_CONTROL) return;
  ComputeSelection();
}

void CGenMaintWindow::OnContextMenu(win::Point) {
  // The chosen command acts on the selection, so that is computed before the menu opens. A result
  // of 0 means the menu was left without a choice.
  ComputeSelection();
  const int cmd = m_popupMenu ? m_popupMenu->trackPopup(*this) : 0;
  if (cmd > 0) post(win::WM_COMMAND, cmd);
}

// ---- the row cache

void CGenMaintWindow::MakeCache(int rows) {
  // This also drops the recordset, so a new one must be assigned after the cache is made, not
  // before.
  FreeRows();
  const CItemInfo* page = m_pages[m_nCurPage].get();
  m_nCacheRows = rows;
  // One more than asked for: the last row is the spare that RowAt uses for rows outside the cached
  // range. A cache of 50 has 51 entries.
  m_rows.resize(static_cast<std::size_t>(rows + 1));
  for (CacheRow& r : m_rows) {
    r.cells.clear();
    for (int c = 0; page && c < page->count; ++c) {
      auto cell = MakeListCell(page->types[c]);
      if (!cell && !m_bInvalidTypeShown) {
        m_bInvalidTypeShown = true;
        StationMessage("InitList: Invalid Item Type", "", msgbox::Ok);
      }
      // Added even when null, so that a cell's index stays equal to its column.
      r.cells.push_back(std::move(cell));
    }
  }
}

void CGenMaintWindow::FreeRows() {
  // The recordset and the cached rows belong together and go together. With both ranges at -1 and
  // no rows, RowAt gives null until the list is filled again.
  m_pRecordset.reset();
  m_rows.clear();
  m_nFirstCached = m_nLastCached = -1;
  m_nSpareRow = -1;
  m_nCacheRows = 0;
}

// Joins the stored keys into the one token the operations split again. With byMrec 1 and owners in
// use an in-process row reads "V1~2~A5", and without multiples "V1~A5". The order must match
// DeleteOne and OnVoid.
std::string CGenMaintWindow::KeyOfRow(const CacheRow& row) const {
  std::string key = row.key;
  const bool mrec = SysSettings().byMrec != 0;
  if ((m_nKind == listkind::Void || m_nKind == listkind::TranEdit || m_nKind == listkind::InProcess) && mrec)
    key += "~" + row.key2;
  if (m_nKind == listkind::InProcess && SysSettings().byAcctVehTable != 0) key += "~" + row.key3;
  if (m_nKind == 65) key += "~" + row.key2;  // a device of one workstation
  return key;
}

// Copies the row the recordset stands on out of the bound record, so the caller has to position
// the recordset first.
void CGenMaintWindow::ReadRow(CacheRow& row) {
  const CItemInfo* page = m_pages[m_nCurPage].get();
  CTblData& rec = *m_pTableRec;
  ++m_nRowsRead;
  const int unit = UnitSettings().GetCurrentUnit();
  for (int c = 0; page && c < page->count && c < static_cast<int>(row.cells.size()); ++c) {
    CListCell* cell = row.cells[static_cast<std::size_t>(c)].get();
    const std::string& name = page->names[c];
    // The casts rely on MakeListCell having built the cells for these same types, so the page must
    // not change between MakeCache and here.
    switch (page->types[c]) {
      case 1: static_cast<CListCellString*>(cell)->value = rec.GetStr(name); break;
      case 2: static_cast<CListCellDouble*>(cell)->value = rec.GetDbl(name); break;
      case 3: static_cast<CListCellLong*>(cell)->value = rec.GetLong(name); break;
      case 4: static_cast<CListCellByte*>(cell)->value = rec.GetByte(name); break;
      case 5: static_cast<CListCellBool*>(cell)->value = rec.GetBool(name) ? 1 : 0; break;
      case 6: static_cast<CListCellTime*>(cell)->value = rec.GetTime(name); break;
      case 7: {
        auto* w = static_cast<CListCellWeight*>(cell);
        w->unit = unit;
        // Converted when read, not when shown. After a change of unit the rows must therefore be
        // read again, which OnUnitChange does.
        w->value = rec.GetWt(name).GetAs(unit, UnitSettings().GetIncrement(unit));
        break;
      }
      case 8: {
        auto* r = static_cast<CListCellRate*>(cell);
        r->unit = UnitSettings().GetRateOutputUnit();
        r->value = rec.GetRate(name).GetIn(r->unit);
        break;
      }
      default:
        if (!m_bInvalidTypeShown) {
          m_bInvalidTypeShown = true;
          StationMessage("InitList: Invalid Item Type", "", msgbox::Ok);
        }
        break;
    }
  }
  bool marked = false;
  if (page && !page->markField.empty()) {
    const CFldItem* f = rec.FindField(page->markField);
    // A missing field, or one that is not a yes/no field, counts as false. With markInvert set
    // such a row is then marked.
    const bool value = f && f->GetType() == 5 && rec.GetBool(page->markField);
    marked = page->markInvert == 0 ? value : !value;
  }
  row.mark = marked ? 1 : 0;
  // The row's keys as stored, never as shown.
  const auto [keyField, key2Field] = KeyFields();
  // Gives an empty text for a table without such a key field as well as for a field the record
  // lacks.
  const auto text = [&rec](const char* field) -> std::string {
    if (!field) return {};
    const CFldItem* f = rec.FindField(field);
    return f ? f->GetText() : std::string{};
  };
  if (m_nKind == listkind::WeightLog) {
    // The weight log is the exception: its key is the time in the list's format. DeleteOne falls
    // back on it when it has no bookmark.
    row.key = rec.GetTime("TIME").Format(ListTimeFormat());
  } else {
    row.key = text(keyField);
  }
  row.key2 = text(key2Field);
  // The owner part of the key; for other settings it stays empty.
  row.key3 = SysSettings().byAcctVehTable == 3 ? text("ACTID") : SysSettings().byAcctVehTable == 5 ? text("OWNID") : "";
  try {
    // The row's identity for the delete. Without one it is -1, and DeleteOne then searches by the
    // key.
    row.bookmark = m_pRecordset ? m_pRecordset->GetBookmark() : -1;
  } catch (const platform::dao::DaoError&) {
    row.bookmark = -1;
  }
}

int CGenMaintWindow::KeyTable() const { return TableOfKind(m_nKind); }

std::pair<const char*, const char*> CGenMaintWindow::KeyFields() const {
  // A material list is limited to one order or account: its rows go by material.
  if (m_nKind == 25 || m_nKind == 26) return {"MTLID", nullptr};
  if (m_nKind == 65) return {"ID", "WKSTN"};
  return {GetTableKeyField(KeyTable()), GetTableKey2Field(KeyTable())};
}

CGenMaintWindow::CacheRow* CGenMaintWindow::RowAt(int row) {
  // Looks in the cached range first, then in the spare row, and reads from the recordset last.
  // Null means there is no such row or it could not be read.
  if (m_rows.empty() || row < 0 || row >= m_nRowCount) return nullptr;
  // With the cache starting at row 100, row 120 is in slot 20.
  if (row >= m_nFirstCached && row <= m_nLastCached && row - m_nFirstCached < m_nCacheRows)
    return &m_rows[static_cast<std::size_t>(row - m_nFirstCached)];
  // The spare is overwritten when another uncached row is asked for, so a pointer to it must not
  // be kept across calls.
  CacheRow& spare = m_rows.back();
  // The control asks cell by cell, so the further columns of the same row need no second read.
  if (m_nSpareRow == row) return &spare;
  if (!m_pRecordset) return nullptr;
  try {
    m_pRecordset->SetAbsolutePosition(row);
    ReadRow(spare);
    // Set only once the read has succeeded; a row read in part must not be taken for a valid one.
    m_nSpareRow = row;
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, m_pTableRec->GetTableName(), true);
    m_nSpareRow = -1;
    return nullptr;
  }
  return &spare;
}

void CGenMaintWindow::OnCacheHint(int, int from, int to) {
  // A range that starts at the same row is taken as already loaded.
  if (from == m_nFirstCached || !m_pRecordset || m_rows.empty()) return;
  // A hint larger than the cache keeps its first rows; the others come
  // through the spare row.
  to = std::min({to, from + m_nCacheRows - 1, m_nRowCount - 1});
  try {
    m_pRecordset->SetAbsolutePosition(from);
    for (int r = from; r <= to; ++r) {
      // The position is set once and the rest is read by stepping on, so the rows must be taken in
      // order.
      if (r > from) m_pRecordset->MoveNext();
      if (m_pRecordset->IsEOF()) {
        // The table may have become shorter than the row count says; the cached range then ends at
        // the last row really read.
        to = r - 1;
        break;
      }
      ReadRow(m_rows[static_cast<std::size_t>(r - from)]);
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, m_pTableRec->GetTableName(), true);
    // Some slots may already hold new rows and others old ones, so the whole range is given up.
    m_nFirstCached = m_nLastCached = -1;
    return;
  }
  m_nFirstCached = from;
  m_nLastCached = to;
  // The row is now in the cache, and the spare need not stand for it any longer.
  if (m_nSpareRow >= from && m_nSpareRow <= to) m_nSpareRow = -1;
}

int CGenMaintWindow::OnFindItem(int, const std::string&) { return 0; }

void CGenMaintWindow::GetCellText(int, int row, int column, unsigned mask, int&, unsigned&, std::string& text,
                                  int size) {
  if (!(mask & win::LVIF_TEXT)) return;
  CacheRow* r = RowAt(row);
  // When there is no row or cell, the control's text is left as it came in.
  if (!r || column < 0 || column >= static_cast<int>(r->cells.size()) || !r->cells[static_cast<std::size_t>(column)])
    return;
  text = r->cells[static_cast<std::size_t>(column)]->GetText(size, m_pages[m_nCurPage]->formats[column]);
}

std::uintptr_t CGenMaintWindow::GetItemData(int row) {
  CacheRow* r = RowAt(row);
  // The only data handed to the control is the mark, 0 or 1; a row that cannot be read counts as
  // unmarked.
  return r ? static_cast<std::uintptr_t>(r->mark) : 0;
}

void CGenMaintWindow::OnColumnClick(int, int newColumn, int oldColumn) {
  MarkSortHeader(oldColumn, false);
  MarkSortHeader(newColumn, true);
  // The count goes to 0 before the rows are freed, so the control has no rows to ask for while the
  // cache is empty.
  if (m_pListCtrl) m_pListCtrl->setItemCount(0);
  FreeRows();
  FillList();
}

void CGenMaintWindow::MarkSortHeader(int column, bool marked) {
  const CItemInfo* page = m_pages[m_nCurPage].get();
  // The control's own column count is tested too, because its columns may have been removed while
  // the page still has them.
  if (!m_pListCtrl || !page || column < 0 || column >= page->count || column >= m_pListCtrl->columnCount()) return;
  m_pListCtrl->setColumnText(column, marked ? page->labels[column] + " *" : page->labels[column]);
}

void CGenMaintWindow::BuildListColumns() {
  if (!m_pListCtrl) return;
  m_bInvalidTypeShown = false;  // once per page build
  while (m_pListCtrl->columnCount() > 0) m_pListCtrl->deleteColumn(0);
  const CItemInfo* page = m_pages[m_nCurPage].get();
  for (int c = 0; page && c < page->count; ++c) {
    const int t = page->types[c];
    // Texts stand left, fractions, weights and rates right, and all other types in the middle.
    const int align = t == 1 ? win::LVCFMT_LEFT : (t == 2 || t == 7 || t == 8) ? win::LVCFMT_RIGHT : win::LVCFMT_CENTER;
    // A width of 600 becomes 200, while 500 is kept. The first column is never narrower than 40.
    int width = page->widths[c] > 500 ? 200 : page->widths[c];
    if (c == 0) width = std::max(width, 40);
    m_pListCtrl->insertColumn(c, page->labels[c], align, width);
  }
  // Pictures only where the table has a list bitmap.
  const int bitmap = m_nKind == listkind::Printers ? 524 : GetTableIdA(TableOfKind(m_nKind));
  // The control is detached from the old image lists before they are freed, since it only holds
  // pointers to them.
  m_pListCtrl->setImageList(nullptr, win::LVSIL_NORMAL);
  m_pListCtrl->setImageList(nullptr, win::LVSIL_SMALL);
  m_pLargeImages.reset();
  m_pSmallImages.reset();
  if (bitmap >= 0) {
    RegisterListBitmaps();
    m_pLargeImages = std::make_unique<win::ImageList>(32, 32);
    // Magenta is the colour shown as transparent.
    if (const win::Bitmap* large = win::loadBitmapResource(502)) m_pLargeImages->addMasked(*large, 0xFF00FF);
    m_pSmallImages = std::make_unique<win::ImageList>(16, 16);
    const win::Bitmap* small = win::loadBitmapResource(bitmap);
    // A missing bitmap and a failed add are treated alike: a message, and the list goes on without
    // small pictures.
    if (!small || m_pSmallImages->addMasked(*small, 0xFF00FF) < 0) {
      StationMessage("Error Creating ImageList", "", msgbox::Ok);
      m_pSmallImages.reset();
    }
    m_pListCtrl->setImageList(m_pLargeImages.get(), win::LVSIL_NORMAL);
    if (m_pSmallImages) m_pListCtrl->setImageList(m_pSmallImages.get(), win::LVSIL_SMALL);
  }
  m_pListCtrl->SetAltRows(1, 0xDCFFDC);
}

void CGenMaintWindow::ClearList(int mode) {
  // Mode 0 saves nothing, 1 and 2 save the layout, with 2 passing true. It has to come first,
  // because the columns are removed below.
  if (mode > 0) SaveLayout(mode == 2);
  if (m_pListCtrl) m_pListCtrl->setItemCount(0);
  FreeRows();
  m_nRowCount = 0;
  if (m_pListCtrl) {
    m_pListCtrl->setImageList(nullptr, win::LVSIL_NORMAL);
    m_pListCtrl->setImageList(nullptr, win::LVSIL_SMALL);
    while (m_pListCtrl->columnCount() > 0) m_pListCtrl->deleteColumn(0);
  }
  m_pLargeImages.reset();
  m_pSmallImages.reset();
}

void CGenMaintWindow::RebuildList() {
  // Saves the layout, then builds all anew. Code that has already called ClearList uses RefillList
  // alone.
  ClearList(1);
  RefillList();
}

void CGenMaintWindow::RefillList() {
  BuildListColumns();
  // The sort column is set again from the page before filling, so a column the user clicked does
  // not survive a rebuild.
  if (m_pListCtrl && m_pages[m_nCurPage]) m_pListCtrl->sortColumn = m_pages[m_nCurPage]->sortColumn;
  FillList();
}

void CGenMaintWindow::OnUnitChange() {
  // While a record is being edited, only the edit window takes the change and the list is not
  // rebuilt.
  if (m_pEditWnd) {
    m_pEditWnd->OnUnitChange();
    return;
  }
  RebuildList();
}

// ---- entry points

CGenMaintWindow* OpenMaintList(win::Window* owner, int kind, const std::string& initialText) {
  if (!owner) return nullptr;
  // No target field is passed, so the list has no Use button. The new window is handed to the
  // caller as a plain pointer.
  auto* w = new CGenMaintWindow(owner->clientRect(), kind, owner, nullptr, initialText);
  // The constructor cannot return a failure, so an object without a window is deleted here and the
  // caller gets null.
  if (!w->Created()) {
    delete w;
    return nullptr;
  }
  return w;
}

void InstallListChooser() {
  SetSelWndFactory([](CQetWnd& owner, int tableId, int field) -> win::Window* {
    CDspList* form = ViewDspList(owner);
    // A missing form or field leaves the target null, and the window then opens as a plain
    // maintenance list without Use.
    CDspField* target = form ? form->FieldAt(field) : nullptr;
    auto* w = new CGenMaintWindow(owner.clientRect(), tableId, &owner, target);
    if (!w->Created()) {
      delete w;
      return nullptr;
    }
    return w;
  });
}
