/*
 * Shows the rows of one display form as prompt and input boxes on tabbed pages, and lets the user
 * select, edit, insert and delete them. Load spreads the records over m_pages by CNT and puts rows
 * that fit no page in m_hidden; Write deletes the form's rows in the language they were read in
 * and adds both groups again. Painting and hit testing share Walk, so a click finds a box where it
 * was drawn. The selection is a page and an index, and may lie on a page other than the one shown.
 */
#include "formatter/display/DspFmtWnd.h"

#include <algorithm>

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/CaptionRefs.h"
#include "common/text/LangStrings.h"
#include "formatter/FormFrame.h"
#include "formatter/display/DspFieldDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kDspTable = 73;
constexpr int kMsgSave = 9900, kMsgSaveHelp = 9901;
constexpr unsigned kYesNoCancel = 0x03;
constexpr win::Color kGrey = win::rgb(175, 175, 175);
// Added behind each drawn text, so that a short one still fills its box with underscores; the box
// cuts off the rest.
const std::string kFill(81, '_');
// The text metrics of the record edit windows' form font (common/lists'
// CMaintEditWindow builds every data table's form on them).
constexpr win::TextMetrics kFormMetrics{16, 13, 3, 0, 0, 8, 16};

// FLD decides the kind of row. Exactly "^" or "+" moves the line and a leading "?" marks a rule
// row; neither kind gets a box in Walk.
bool IsLineRow(const DspRow& r) { return r.fld == "^" || r.fld == "+"; }
bool IsRuleRow(const DspRow& r) { return !r.fld.empty() && r.fld[0] == '?'; }
// Decides where SelectFirst lands. The arrow keys do not ask it, so line and rule rows can be
// reached and edited by keyboard.
bool Selectable(const DspRow& r) { return !IsLineRow(r) && !IsRuleRow(r); }

// The right and bottom edges do not belong to the box, so two boxes side by side never share a
// point, and a box of length 0 contains none.
bool Inside(const win::Rect& r, win::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// Has to run before the frame is asked for a display editor; main calls it ahead of InitInstance.
void InstallDisplayEditor() {
  SetEditorMaker(EditorKind::Display, [](CFormFrame& f, const win::Rect& r, int id) {
    return std::unique_ptr<CFmtEditor>(CDspFmtWnd::Make(f, r, id));
  });
}

// Takes form number, caption and table from the frame's last choice, which must be made by then.
// The caller owns the window returned; null means it could not be created.
CDspFmtWnd* CDspFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  const CFormFrame::FormatChoice& c = frame.LastChoice();
  auto* w = new CDspFmtWnd(&frame, identity, c.number, c.caption, c.table);
  if (w->CreateEditor(rect, "DspFmt", "DspFmt")) return w;
  delete w;
  return nullptr;
}

CDspFmtWnd::CDspFmtWnd(CFormFrame* pFrame, int identity, int form, std::string description, int table)
    : CFmtEditor(pFrame, identity, kMsgSave, kMsgSaveHelp),
      m_nForm(form),
      m_strDescription(std::move(description)),
      m_nTable(table) {
  win::MessageMap<CDspFmtWnd>(this)
      .on(win::WM_CREATE, &CDspFmtWnd::OnCreate)
      .on(win::WM_PAINT, &CDspFmtWnd::OnPaint)
      .on(win::WM_SIZE, &CDspFmtWnd::OnSize)
      .on(win::WM_VSCROLL, &CDspFmtWnd::OnScroll)
      .on(win::WM_HSCROLL, &CDspFmtWnd::OnScroll)
      .on(win::WM_LBUTTONDOWN, &CDspFmtWnd::OnLButtonDown)
      .on(win::WM_LBUTTONUP, &CDspFmtWnd::OnLButtonUp)
      .on(win::WM_LBUTTONDBLCLK, &CDspFmtWnd::OnLButtonDblClk)
      .on(win::WM_KEYDOWN, &CDspFmtWnd::OnKeyDown)
      .notify(win::TCN_SELCHANGE, kTabsId, &CDspFmtWnd::OnTabChange);
}

CDspFmtWnd::~CDspFmtWnd() { destroy(); }

// ---- creation and loading

win::LResult CDspFmtWnd::OnCreate(win::Message&) {
  ShowTitle();
  // The form engine's cell for the font the station's record edit windows
  // build their forms with, so that a box here is where the form puts it.
  {
    CDspList measure(nullptr);
    measure.SetupRows({}, kFormMetrics, nullptr);
    // At least 1, because the cell sizes are divisors just below and in OnSize.
    m_nCellWidth = std::max(1, measure.GetCharWidth());
    m_nCellHeight = std::max(1, measure.GetLineHeight());
  }
  m_nGridCols = kGridWidth / m_nCellWidth;
  m_nGridRows = kGridHeight / m_nCellHeight;
  m_pTabs = std::make_unique<win::TabControl>();
  m_pTabs->create("SysTabControl32", "", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS,
                  win::Rect{kGridWidth - 30 * m_nCellWidth, 0, kGridWidth, static_cast<int>(1.3 * m_nCellHeight)},
                  this, kTabsId);
  for (int p = 0; p < kPages; ++p) m_pTabs->insertItem(p, std::to_string(p));
  m_pTabs->setCurSel(0);
  dao::Database* db = StationGlobals().pDatabase;
  m_pRecord = std::make_unique<CTblData>(db, "DSP");
  if (db && db->isOpen()) m_pRecord->Init(kDspTable);
  // The result is not used: with no open database Load shows its own message and the editor comes
  // up empty.
  Load();
  setFocus();
  return 0;
}

// The selection goes together with the rows, as its index would otherwise point into a list that
// has changed.
void CDspFmtWnd::Clear() {
  for (auto& page : m_pages) page.clear();
  m_hidden.clear();
  m_sel = {};
}

bool CDspFmtWnd::Load() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  std::vector<DspRow> rows;
  {
    CIdRecordset rs(*db, *m_pRecord);
    m_nLanguage = CurrentLanguage();
    rs.SetFilter(formatText("[LANG] = %d And TBL = %d", m_nLanguage, m_nForm));
    // In position order, as the form engine reads them.
    rs.SetSort("[CNT]");
    if (!rs.OpenReported("DSP", "DSP")) return false;
    try {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        DspRow r;
        r.cnt = m_pRecord->GetLong("CNT");
        r.cond = m_pRecord->GetStr("COND");
        r.fld = m_pRecord->GetStr("FLD");
        r.str = m_pRecord->GetLong("STR");
        r.x1 = m_pRecord->GetLong("X1");
        r.x2 = m_pRecord->GetLong("X2");
        r.l1 = m_pRecord->GetByte("L1");
        r.l2 = m_pRecord->GetByte("L2");
        r.y = m_pRecord->GetDbl("Y");
        r.flg = m_pRecord->GetByte("FLG");
        rows.push_back(std::move(r));
      }
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, "DSP", false);
    }
  }
  for (DspRow& r : rows) {
    // The thousands of CNT are the page: 2005 goes to page 2. Negative numbers are sent to -1 by
    // hand, since -5 / 1000 is 0 in integer division and would land on page 0.
    const int page = r.cnt >= 0 ? r.cnt / 1000 : -1;
    if (page >= 0 && page < kPages) m_pages[static_cast<std::size_t>(page)].push_back(std::move(r));
    else m_hidden.push_back(std::move(r));
  }
  SelectFirst();
  invalidate();
  SetScrollRanges();
  return true;
}

void CDspFmtWnd::SelectFirst() {
  // A selection that is already there stays.
  if (m_sel.page >= 0) return;
  for (int p = 0; p < kPages; ++p) {
    const auto& page = m_pages[static_cast<std::size_t>(p)];
    for (std::size_t i = 0; i < page.size(); ++i)
      if (Selectable(page[i])) {
        m_sel = {p, static_cast<int>(i)};
        return;
      }
  }
}

void CDspFmtWnd::Reload() {
  // Load appends to the pages, so they have to be emptied first or each row would appear twice.
  // Changes not yet written are dropped.
  Clear();
  ClearModified();
  ShowTitle();
  Load();
}

void CDspFmtWnd::ShowTitle() {
  CStationCaptionTexts texts;
  SetFrameTitle(formatText("Customization  Display [%d - %s]", m_nForm,
                           ExpandCaptionRefs(m_strDescription, true, texts)));
}

// ---- the selection

const DspRow* CDspFmtWnd::SelectedItem() const {
  // Null when nothing is selected or the index lies past the end of its page. The pointer goes
  // into the page's vector, so an insert or erase there ends its use.
  if (m_sel.page < 0) return nullptr;
  const auto& page = m_pages[static_cast<std::size_t>(m_sel.page)];
  return m_sel.index >= 0 && m_sel.index < static_cast<int>(page.size()) ? &page[m_sel.index] : nullptr;
}

void CDspFmtWnd::Select(Selection s) {
  m_sel = s;
  ShowPanes();
  invalidate();
}

void CDspFmtWnd::ShowPanes() {
  const DspRow* r = SelectedItem();
  if (Frame() && r) Frame()->ShowFieldPanes(r->cond, r->fld, PromptText(*r));
}

std::string CDspFmtWnd::PromptText(const DspRow& row) const {
  // A negative STR means no string, as InsertItem sets it for a new row; 0 is a real string
  // number.
  return row.str >= 0 ? LangString(row.str, langtype::General) : std::string();
}

void CDspFmtWnd::ShowPage(int page) {
  if (page < 0 || page >= kPages) return;
  m_nShownPage = page;
  if (m_pTabs) m_pTabs->setCurSel(page);
  invalidate();
}

win::LResult CDspFmtWnd::OnTabChange(win::NotifyHeader&) {
  // The selection stays where it is, also on another page.
  if (m_pTabs) ShowPage(m_pTabs->curSel());
  return 0;
}

// ---- layout of the shown page

template <class F>
void CDspFmtWnd::Walk(F&& drawn) const {
  // Goes down the shown page with y as the pixel line of the next row, and calls drawn for each
  // box row at or below the window's top. With a cell height of 20 and no scrolling, a row with Y
  // 1 sits at 0 and the next at 20; a "^" with Y 5 then moves to 100, and a "+" with Y 0.5 on to
  // 110.
  const auto& page = m_pages[static_cast<std::size_t>(m_nShownPage)];
  int y = -(m_nVScroll * m_nCellHeight);
  for (std::size_t i = 0; i < page.size(); ++i) {
    const DspRow& r = page[i];
    if (r.fld == "^") {
      // "^" sets the line outright, so the scroll offset has to be taken off again here. "+"
      // builds on a y that already contains it.
      y = static_cast<int>((r.y - m_nVScroll) * m_nCellHeight);
      continue;
    }
    if (r.fld == "+") {
      y += static_cast<int>(r.y * m_nCellHeight);
      continue;
    }
    // A rule row neither draws nor moves the line.
    if (IsRuleRow(r)) continue;
    if (y >= 0) {
      // With X1 10, a horizontal scroll of 4 and cells 8 wide, the prompt starts at pixel 48. A
      // box scrolled out to the left gets a negative start.
      const int px = (r.x1 - m_nHScroll) * m_nCellWidth, ix = (r.x2 - m_nHScroll) * m_nCellWidth;
      Boxes b{win::Rect{px, y, px + r.l1 * m_nCellWidth, y + m_nCellHeight},
              win::Rect{ix, y, ix + r.l2 * m_nCellWidth, y + m_nCellHeight}};
      drawn(static_cast<int>(i), r, b);
    }
    // Rows above the window still move the line on.
    y += static_cast<int>(r.y * m_nCellHeight);
  }
}

// Index counts in the shown page. Line rows, rule rows and rows above the window have no boxes and
// give an empty result.
std::optional<CDspFmtWnd::Boxes> CDspFmtWnd::BoxesOf(int index) const {
  std::optional<Boxes> found;
  Walk([&](int i, const DspRow&, const Boxes& b) {
    if (i == index) found = b;
  });
  return found;
}

win::LResult CDspFmtWnd::OnPaint(win::Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  const win::Rect client = clientRect();
  dc->fillRect(client, m_white);
  dc->selectPen(win::Pen{win::rgb(0, 0, 0)});
  // The grid's right and bottom edges in window pixels after scrolling. Each line is drawn just
  // when its edge falls inside the window.
  const int right = (m_nGridCols - m_nHScroll) * m_nCellWidth;
  const int bottom = (m_nGridRows - m_nVScroll) * m_nCellHeight;
  if (right >= 0 && right < client.right) {
    dc->moveTo({right, 0});
    dc->lineTo({right, bottom});
  }
  if (bottom >= 0 && bottom < client.bottom) {
    dc->moveTo({0, bottom});
    dc->lineTo({right, bottom});
  }
  const win::Brush grey{kGrey};
  dc->setBkMode(win::TRANSPARENT);
  // The page must match too, since the same index can exist on several pages.
  const bool selectedHere = m_sel.page == m_nShownPage;
  std::optional<std::pair<Boxes, const DspRow*>> selected;
  const auto texts = [&](const Boxes& b, const DspRow& r) {
    win::Rect p = b.prompt, in = b.input;
    const unsigned flags = win::DT_LEFT | win::DT_SINGLELINE;
    if (r.l1 > 0) dc->drawText(PromptText(r) + kFill, p, flags);
    if (r.l2 > 0) dc->drawText(r.fld + kFill, in, flags);
  };
  dc->setTextColor(win::rgb(0, 0, 0));
  Walk([&](int i, const DspRow& r, const Boxes& b) {
    if (r.l1 > 0) dc->fillRect(b.prompt, grey);
    if (r.l2 > 0) dc->fillRect(b.input, grey);
    // The selected row's texts wait until the others are drawn, so that an overlapping neighbour
    // cannot cover the red text. The pointer stays valid because painting leaves the pages
    // unchanged.
    if (selectedHere && i == m_sel.index) selected = std::make_pair(b, &r);
    else texts(b, r);
  });
  if (selected) {
    dc->setTextColor(win::rgb(255, 0, 0));
    texts(selected->first, *selected->second);
  }
  return 0;
}

// ---- size and scrolling

void CDspFmtWnd::SetScrollRanges() {
  setScrollInfo(win::SB_VERT, {0, m_nGridRows, m_nVisibleRows, m_nVScroll, 0});
  setScrollInfo(win::SB_HORZ, {0, m_nGridCols, m_nVisibleCols, m_nHScroll, 0});
}

win::LResult CDspFmtWnd::OnSize(win::Message&) {
  const win::Rect client = clientRect();
  m_nVisibleCols = client.width() / m_nCellWidth;
  m_nVisibleRows = client.height() / m_nCellHeight;
  bool moved = false;
  // Once the whole grid fits, the offset goes back to 0; otherwise its first cells would stay out
  // of view in a window with room for them.
  if (m_nHScroll > 0 && m_nVisibleCols > m_nGridCols) m_nHScroll = 0, moved = true;
  if (m_nVScroll > 0 && m_nVisibleRows > m_nGridRows) m_nVScroll = 0, moved = true;
  if (moved) invalidate();
  SetScrollRanges();
  return 0;
}

win::LResult CDspFmtWnd::OnScroll(win::Message& m) {
  const bool vertical = m.id == win::WM_VSCROLL;
  // A reference, so that the one handler moves whichever offset the message is about.
  int& pos = vertical ? m_nVScroll : m_nHScroll;
  const int grid = vertical ? m_nGridRows : m_nGridCols;
  const int visible = vertical ? m_nVisibleRows : m_nVisibleCols;
  const int before = pos;
  switch (static_cast<unsigned>(m.wParam & 0xFFFF)) {
    case win::SB_LINEUP: if (pos > 0) --pos; break;
    // The last position is one cell past the exact fit, which brings the grid's edge line into
    // view: with 30 rows and 20 visible, pos stops at 11.
    case win::SB_LINEDOWN: if (pos <= grid - visible) ++pos; break;
    case win::SB_PAGEUP: pos = std::max(0, pos - visible); break;
    // Same end as for single steps. The outer max matters when the window is larger than the grid:
    // 30 rows and 40 visible give a limit of -9, and pos stays where it is.
    case win::SB_PAGEDOWN: pos = std::max(pos, std::min(pos + visible, grid - visible + 1)); break;
    // The high word of wParam carries the thumb position, the low word the scroll code.
    case win::SB_THUMBTRACK: pos = static_cast<int>((m.wParam >> 16) & 0xFFFF); break;
    default: break;
  }
  pos = std::clamp(pos, 0, 255);
  if (pos != before) {
    invalidate();
    SetScrollRanges();
  }
  return 0;
}

// ---- mouse

win::LResult CDspFmtWnd::OnLButtonDown(win::Message& m) {
  setFocus();
  const win::Point p = win::pointOfParam(m.lParam);
  int hit = -1;
  Walk([&](int i, const DspRow&, const Boxes& b) {
    // Where boxes overlap, the first row in page order wins.
    if (hit >= 0) return;
    // The selected row is passed over, so clicking again on overlapping boxes reaches the other
    // one. A click that meets just the selected row, or none, leaves the selection alone.
    if (m_sel.page == m_nShownPage && i == m_sel.index) return;
    if (Inside(b.prompt, p) || Inside(b.input, p)) hit = i;
  });
  if (hit >= 0) Select({m_nShownPage, hit});
  // Keeps mouse messages coming here until OnLButtonUp lets go, even when the button is released
  // outside the window.
  setCapture();
  return 0;
}

win::LResult CDspFmtWnd::OnLButtonUp(win::Message&) {
  if (hasCapture()) releaseCapture();
  return 0;
}

win::LResult CDspFmtWnd::OnLButtonDblClk(win::Message&) {
  // No hit test: the first click of the pair has already made its selection, and that row is
  // edited.
  if (m_sel.page >= 0 && SelectedItem()) EditItem(m_pages[static_cast<std::size_t>(m_sel.page)][m_sel.index]);
  return 0;
}

// ---- keys

win::LResult CDspFmtWnd::OnKeyDown(win::Message& m) {
  const int vk = static_cast<int>(m.wParam);
  // Counted on the selection's page, not the shown one; the keys act on the selected row even
  // while another page is in view.
  const int count = m_sel.page >= 0 ? static_cast<int>(Page(m_sel.page).size()) : 0;
  switch (vk) {
    case win::VK_DOWN:
      // The arrows stop at the ends of the page and do not go on to the next one.
      if (SelectedItem() && m_sel.index + 1 < count) Select({m_sel.page, m_sel.index + 1});
      break;
    case win::VK_UP:
      if (SelectedItem() && m_sel.index > 0) Select({m_sel.page, m_sel.index - 1});
      break;
    case win::VK_DELETE: DeleteSelected(); break;
    // Insert puts the new row before the selected one, Shift+Insert after it.
    case win::VK_INSERT: InsertItem(win::Loop::current().keyHeld(win::VK_SHIFT)); break;
    case win::VK_RETURN:
      if (SelectedItem()) EditItem(m_pages[static_cast<std::size_t>(m_sel.page)][m_sel.index]);
      break;
    default: break;
  }
  return 0;
}

void CDspFmtWnd::DeleteSelected() {
  if (!SelectedItem()) return;
  auto& page = m_pages[static_cast<std::size_t>(m_sel.page)];
  page.erase(page.begin() + m_sel.index);
  Selection next;
  // After the erase the same index holds the following row, which becomes the selection. Deleting
  // the last of three rows, index 2, selects index 1; an emptied page leaves nothing selected.
  if (m_sel.index < static_cast<int>(page.size())) next = m_sel;
  else if (!page.empty()) next = {m_sel.page, static_cast<int>(page.size()) - 1};
  SetModified();
  Select(next);
}

void CDspFmtWnd::InsertItem(bool after) {
  const DspRow* sel = SelectedItem();
  DspRow item;
  // The number does not matter here, because Write numbers rows by their place on the page.
  item.cnt = 0;
  item.str = -1;
  // Columns and lengths come from the selected row, so that the new boxes line up with it.
  item.x1 = sel ? sel->x1 : 0;
  item.x2 = sel ? sel->x2 : 10;
  item.l1 = sel ? sel->l1 : 10;
  item.l2 = sel ? sel->l2 : 10;
  item.y = 1.0;
  item.flg = 0;
  // The row joins the page after OK, so cancelling leaves the page as it was.
  if (EditItem(item) != win::IDOK) return;
  Selection at;
  if (sel) {
    at = {m_sel.page, m_sel.index + (after ? 1 : 0)};
  } else {
    // Nothing selected: the end of the shown page (its only item when empty).
    at = {m_nShownPage, static_cast<int>(Page(m_nShownPage).size())};
  }
  auto& page = m_pages[static_cast<std::size_t>(at.page)];
  page.insert(page.begin() + at.index, std::move(item));
  SetModified();
  Select(at);
}

// The dialog changes the row in place. For a row on a page that is the whole change; a new one is
// still outside the pages and is added by InsertItem.
int CDspFmtWnd::EditItem(DspRow& item) {
  dao::Database* db = StationGlobals().pDatabase;
  CDspFieldDlg dlg(SysSettings().pRecord.get(), db, item, m_nTable);
  const int result = dlg.Run(this);
  if (result == win::IDOK) {
    SetModified();
    ShowPanes();
    invalidate();
  }
  return result;
}

// ---- close and write

int CDspFmtWnd::CanClose() {
  // 0 lets the window close and 2 keeps it open. Answering No gives 0 without writing, so the
  // changes are lost.
  if (!IsModified()) return 0;
  const int answer = StationLangMessageOver(this, kMsgSave, kMsgSaveHelp, kYesNoCancel | msgbox::IconQuestion);
  if (answer == msgbox::IdCancel) return 2;
  if (answer != msgbox::IdYes) return 0;
  // A write that failed keeps the editor and its changes.
  return Write() ? 0 : 2;
}

bool CDspFmtWnd::Write() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  CIdRecordset rs(*db, *m_pRecord);
  // The rows go back to the language they were read in, also when the
  // program's language changed meanwhile.
  rs.SetFilter(formatText("[LANG] = %d And [TBL] = %d", m_nLanguage, m_nForm));
  if (!rs.OpenReported("DSP", "DSP")) return false;
  ISysLogWriter* log = StationGlobals().pSysLog;
  if (log) log->OpenSets();
  // The number comes from the caller, not from the row. The record is cleared between AddNew and
  // the setters so that no value of the previous row is carried over.
  const auto add = [&](const DspRow& r, int cnt) {
    rs.AddNew();
    m_pRecord->ClearAll(1);
    m_pRecord->SetLong("LANG", m_nLanguage);
    m_pRecord->SetLong("TBL", m_nForm);
    m_pRecord->SetLong("CNT", cnt);
    m_pRecord->SetStr("COND", r.cond);
    m_pRecord->SetStr("FLD", r.fld);
    m_pRecord->SetLong("STR", r.str);
    m_pRecord->SetLong("X1", r.x1);
    m_pRecord->SetLong("X2", r.x2);
    m_pRecord->SetByte("L1", r.l1);
    m_pRecord->SetByte("L2", r.l2);
    m_pRecord->SetDbl("Y", r.y);
    m_pRecord->SetByte("FLG", r.flg);
    rs.Update();
  };
  // The delete removes the form's rows before the first one is added back, so both belong in the
  // same transaction.
  const bool done = SaveTransaction(*db, "DSP FMT", [&] {
    db->deleteRows("DSP", rs.GetFilter());
    for (int p = 0; p < kPages; ++p) {
      const auto& page = m_pages[static_cast<std::size_t>(p)];
      // Rows are renumbered by place: the third row of page 2 gets CNT 2002. Gaps left by
      // deletions close, and inserted rows fall into order.
      for (std::size_t i = 0; i < page.size(); ++i) add(page[i], p * 1000 + static_cast<int>(i));
    }
    // Rows this editor does not show go back as they were read.
    for (const DspRow& r : m_hidden) add(r, r.cnt);
    if (log) log->WriteTran(formevent::Modified, false, std::to_string(m_nForm));
    return true;
  });
  rs.Close();
  // Runs after a failed save too, to match OpenSets above.
  if (log) log->CloseSets();
  // After a failure the changes stay marked, so CanClose asks again.
  if (done) ClearModified();
  return done;
}
