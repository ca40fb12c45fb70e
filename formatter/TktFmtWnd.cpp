/*
 * Edits one ticket layout held in memory as a page and a list of fields, and writes it back to its
 * own database table. OnCreate loads the rows into m_layout. Mouse, key, paste and menu handlers
 * then change that copy and mark the editor modified, and WriteLayout stores it in one
 * transaction. The selection holds plain pointers into m_layout.fields, so it must be cleared
 * whenever the layout is reloaded or replaced. Deleted fields stay in the list with a flag until a
 * save, which is why the loops over the fields test that flag. m_pTran supplies the newest
 * transaction to the field dialog and the test print, and is opened and closed around each use.
 */
#include "formatter/TktFmtWnd.h"

#include <algorithm>

#include "common/core/Station.h"
#include "common/expr/Expression.h"
#include "common/records/IdRecordset.h"
#include "platform/dao/Recordset.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/FormFrame.h"
#include "formatter/TktConfigDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

// The transaction object of the editor: live values for the field dialog
// and the test print. A test print has asked about the ticket condition
// already, so it prints whatever the condition says, and (not being a
// reprint of a ticket handed out) counts no reprint.
class CTestPrintTran : public COutputTranUtl {
 public:
  using COutputTranUtl::COutputTranUtl;
  bool TestCond(int kind) override { return m_bForce || COutputTranUtl::TestCond(kind); }
  bool m_bForce = false;
};

namespace {

constexpr int kLayoutDefinitions = 41;
constexpr int kMsgSave = 8200, kMsgSaveHelp = 8201;
constexpr int kMsgOpenImport = 3000, kMsgOpenImportHelp = 3001, kMsgOpenExport = 3002, kMsgOpenExportHelp = 3003;
constexpr int kMsgCount = 3008, kMsgCountImportHelp = 3005, kMsgCountExportHelp = 3007;
constexpr int kMsgVoided = 1028, kMsgVoidedHelp = 1029;
constexpr int kHelpTopic = 654;
constexpr const char* kFilter = "Ticket Formats (*.ASC)|*.ASC|All Files (*.*)|*.*||";

// Ties a menu command to the window caption, the table the layout lives in, the ticket kind used
// for printing and the settings field that enables that ticket.
struct LayoutKind {
  int command;
  const char* caption;
  const char* table;
  int ticketKind;
  const char* enableKey;
};
constexpr LayoutKind kKinds[] = {
    {formcmd::Regular, "Regular Ticket Format", "TKT", 2, "TKT"},
    {formcmd::Alternate, "Alternate Ticket Format", "TKTA", 3, "ALT"},
    {formcmd::Inbound, "Inbound Ticket Format", "TKTI", 1, "INB"},
    {formcmd::Log, "Log Ticket Format", "TKTL", 0, "LOG"},
    {formcmd::Special1, "Special Ticket 1 Format", "TKTS1", 4, "STKT1"},
    {formcmd::Special1 + 1, "Special Ticket 2 Format", "TKTS2", 5, "STKT2"},
    {formcmd::Special3, "Special Ticket 3 Format", "TKTS3", 6, "STKT3"},
};
// An unknown command falls back to the first row, the regular ticket, so the returned reference is
// valid for any input.
const LayoutKind& KindOf(int command) {
  for (const LayoutKind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[0];
}

// Only exactly 1 takes the singular text; 0 uses the same word as 2 or more.
std::string RecordWord(int n) { return LangString(n == 1 ? 401 : 402); }

constexpr std::size_t kLogTextChars = 255;

// The first `chars` characters of a UTF-8 text.
std::string CutText(const std::string& text, std::size_t chars) {
  // Counts characters but moves in bytes. Bytes of the form 10xxxxxx continue a character and are
  // skipped with it, so a cut never splits one. For "a" followed by a two-byte letter, a limit of
  // 2 gives at = 3 and a limit of 1 gives at = 1. A text shorter than the limit comes back whole.
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < chars; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

CTktFmtWnd* CTktFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CTktFmtWnd>(frame, rect, identity, "TKTFMT", "Tkt Fmt");
}

// The identity fixes the table and caption for the editor's lifetime. Both scroll messages share
// one handler, which tells them apart by the message id.
CTktFmtWnd::CTktFmtWnd(CFormFrame* pFrame, int identity) : CFmtEditor(pFrame, identity, kMsgSave, kMsgSaveHelp) {
  const LayoutKind& kind = KindOf(identity);
  m_strTable = kind.table;
  m_strCaption = kind.caption;
  win::MessageMap<CTktFmtWnd>(this)
      .on(win::WM_CREATE, &CTktFmtWnd::OnCreate)
      .on(win::WM_PAINT, &CTktFmtWnd::OnPaint)
      .on(win::WM_SIZE, &CTktFmtWnd::OnSize)
      .on(win::WM_VSCROLL, &CTktFmtWnd::OnScroll)
      .on(win::WM_HSCROLL, &CTktFmtWnd::OnScroll)
      .on(win::WM_LBUTTONDOWN, &CTktFmtWnd::OnLButtonDown)
      .on(win::WM_MOUSEMOVE, &CTktFmtWnd::OnMouseMove)
      .on(win::WM_LBUTTONUP, &CTktFmtWnd::OnLButtonUp)
      .on(win::WM_LBUTTONDBLCLK, &CTktFmtWnd::OnLButtonDblClk)
      .on(win::WM_KEYDOWN, &CTktFmtWnd::OnKeyDown)
      .on(win::WM_COMMAND, &CTktFmtWnd::OnCommand);
}

CTktFmtWnd::~CTktFmtWnd() {
  // The window goes first, while the members its message handlers use still exist. m_pTran is null
  // when the database was not open at creation.
  destroy();
  if (m_pTran) m_pTran->CloseSets();
}

// ---- creation and loading

win::LResult CTktFmtWnd::OnCreate(win::Message&) {
  SetFrameTitle(m_strCaption);
  // The grid cell size comes first because painting, hit testing and the visible row and column
  // counts all divide or multiply by it.
  MeasureFixedFont(m_nCharWidth, m_nLineHeight);
  dao::Database* db = StationGlobals().pDatabase;
  m_pRecord = std::make_unique<CTblData>(db, m_strTable);
  if (db && db->isOpen()) m_pRecord->Init(kLayoutDefinitions);
  LoadLayout();
  Repaint();
  SetScrollRanges();
  // Without an open database m_pTran stays null, so each user of it tests the pointer first.
  // LoadLayout has already reported the closed database by then.
  if (db && db->isOpen())
    m_pTran = std::make_unique<CTestPrintTran>(db, SysSettings().pRecord.get(), StationGlobals().pSysLog, this, 0,
                                               true, false);
  return 0;
}

// Rebuilds the layout from the table, dropping unsaved edits. The modified mark is cleared before
// anything can fail, so after a failed load Save sees nothing to write and leaves the table alone.
// A database error part way through is reported and the rows taken so far stay in the layout.
bool CTktFmtWnd::LoadLayout() {
  ClearModified();
  m_layout.Clear();
  m_selection.clear();
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  // The recordset works through m_pRecord, so each move leaves the current row there for TakeRow.
  // Paste, copy, backup and restore borrow the same record as a row buffer.
  CIdRecordset rs(*db, *m_pRecord);
  if (!rs.OpenReported(m_strTable, m_strTable)) return false;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) m_layout.TakeRow(*m_pRecord, false);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, m_strTable, false);
  }
  rs.Close();
  return true;
}

void CTktFmtWnd::SetScrollRanges() {
  // The range is the ticket size and the thumb length is the visible part. With 66 lines and 20
  // visible, a standard scroll bar stops at 66 - 20 + 1 = 47, the same limit OnScroll applies.
  setScrollInfo(win::SB_VERT, {0, m_layout.page.m_byY, m_nVisibleLines, m_nFirstLine, 0});
  setScrollInfo(win::SB_HORZ, {0, m_layout.page.m_byX, m_nVisibleCols, m_nFirstCol, 0});
}

void CTktFmtWnd::Repaint() {
  ++m_nRepaints;
  invalidate();
}

// ---- drawing

namespace {
// What the grid shows of a field's expression before it is cut or filled.
std::string ShownExpression(const CTktField& f) {
  // An expression that is not simple has no short text to show, so a fixed word stands in for it.
  if (!IsSimpleExpression(f.exp)) return "Expression";
  std::string text = f.exp;
  // Quotes are stripped only when the text starts with one. The second empty test covers a text
  // that is a single quote character.
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
  }
  return text;
}
// A field of length 0 prints its whole text, so the grid shows it that long.
int ShownLength(const CTktField& f) {
  return f.ln > 0 ? f.ln : static_cast<int>(ShownExpression(f).size());
}
}  // namespace

std::string CTktFmtWnd::FieldText(const CTktField& f) {
  // Cut or padded to exactly the shown length, so the drawn text fills the rectangle FieldRect
  // gives. The simple literal "New Field" with length 11 loses its quotes, leaving 9 characters,
  // and shows as New Field__.
  std::string text = ShownExpression(f);
  const std::size_t ln = static_cast<std::size_t>(ShownLength(f));
  if (text.size() > ln) text.resize(ln);
  else text.append(ln - text.size(), '_');
  return text;
}

win::Rect CTktFmtWnd::FieldRect(const CTktField& f) const {
  const int left = (f.x - m_nFirstCol) * m_nCharWidth, top = (f.y - m_nFirstLine) * m_nLineHeight;
  return win::Rect{left, top, left + ShownLength(f) * m_nCharWidth, top + m_nLineHeight};
}

win::LResult CTktFmtWnd::OnPaint(win::Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  const win::Rect client = clientRect();
  dc->fillRect(client, m_white);
  dc->selectFont(win::Font::fixedPitch());
  dc->setTextColor(win::rgb(0, 0, 0));
  dc->setBkMode(win::TRANSPARENT);
  dc->selectPen(win::Pen{win::rgb(0, 0, 0)});
  // The ticket's right and bottom borders move with the scroll position and are drawn only while
  // they fall inside the window.
  const int right = (m_layout.page.m_byX - m_nFirstCol) * m_nCharWidth;
  const int bottom = (m_layout.page.m_byY - m_nFirstLine) * m_nLineHeight;
  if (right >= 0 && right < client.right) {
    dc->moveTo({right, 0});
    dc->lineTo({right, bottom});
  }
  if (bottom >= 0 && bottom < client.bottom) {
    dc->moveTo({0, bottom});
    dc->lineTo({right, bottom});
  }
  for (const auto& f : m_layout.fields) {
    if (f->deleted || f->y < m_nFirstLine) continue;
    std::string text = FieldText(*f);
    int x = (f->x - m_nFirstCol) * m_nCharWidth;
    // A field that starts left of the view loses its hidden characters and is drawn from pixel 0.
    // With first column 5, a field at column 2 drops 3 characters, so New Field__ shows as "
    // Field__". One that ends before the view becomes empty.
    if (f->x < m_nFirstCol) {
      const std::size_t cut = static_cast<std::size_t>(m_nFirstCol - f->x);
      text = cut < text.size() ? text.substr(cut) : std::string();
      x = 0;
    }
    // Each character takes two cells in double-wide style, so AB is drawn as A_B_. This comes
    // after the cut above, which counts in undoubled characters.
    if (f->sty & tktstyle::DoubleWide) {
      std::string wide;
      for (char c : text) wide += c, wide += '_';
      text = wide;
    }
    dc->setTextColor(IsSelected(f.get()) ? win::rgb(255, 0, 0) : win::rgb(0, 0, 0));
    dc->textOut({x, (f->y - m_nFirstLine) * m_nLineHeight}, text);
  }
  if (m_bBand) {
    // The band may be pulled in any direction from its start, so the corners are sorted before
    // drawing.
    dc->selectBrush(win::Brush{0, true});
    dc->rectangle(win::Rect{std::min(m_band1.x, m_band2.x), std::min(m_band1.y, m_band2.y),
                            std::max(m_band1.x, m_band2.x), std::max(m_band1.y, m_band2.y)});
  }
  return 0;
}

win::LResult CTktFmtWnd::OnSize(win::Message&) {
  const win::Rect client = clientRect();
  m_nClientWidth = client.width();
  m_nClientHeight = client.height();
  // The cell sizes start at 8 and 13 in the class, so these divisions have a non-zero divisor
  // before OnCreate measures the font.
  m_nVisibleCols = m_nClientWidth / m_nCharWidth;
  m_nVisibleLines = m_nClientHeight / m_nLineHeight;
  bool moved = false;
  // Once the whole ticket fits there is nothing to scroll, so the view returns to the start;
  // otherwise the first columns or lines would stay hidden after enlarging the window.
  if (m_nFirstCol > 0 && m_layout.page.m_byX <= m_nVisibleCols) m_nFirstCol = 0, moved = true;
  if (m_nFirstLine > 0 && m_layout.page.m_byY <= m_nVisibleLines) m_nFirstLine = 0, moved = true;
  if (moved) Repaint();
  SetScrollRanges();
  return 0;
}

win::LResult CTktFmtWnd::OnScroll(win::Message& m) {
  const bool vertical = m.id == win::WM_VSCROLL;
  // A reference to the member itself, so the cases below change the view directly and one switch
  // serves both directions.
  int& first = vertical ? m_nFirstLine : m_nFirstCol;
  const int size = vertical ? m_layout.page.m_byY : m_layout.page.m_byX;
  const int visible = vertical ? m_nVisibleLines : m_nVisibleCols;
  const int before = first;
  switch (static_cast<unsigned>(m.wParam & 0xFFFF)) {
    case win::SB_LINEUP: if (first > 0) --first; break;
    // The view may go one step past the last full screen. With size 66 and 20 visible, 46 still
    // moves on to 47, and 47 stays. When the ticket is smaller than the window the difference is
    // negative and nothing moves.
    case win::SB_LINEDOWN: if (first <= size - visible) ++first; break;
    case win::SB_PAGEUP: first = first <= visible ? 0 : first - visible; break;
    case win::SB_PAGEDOWN:
      // The same limit as a line step: from 40 with 20 visible of 66, the smaller of 60 and 47 is
      // taken.
      if (first <= size - visible) first = std::min(first + visible, size - visible + 1);
      break;
    // The thumb position travels in the upper 16 bits of wParam.
    case win::SB_THUMBTRACK: first = static_cast<int>((m.wParam >> 16) & 0xFFFF); break;
    default: break;
  }
  if (first != before) {
    Repaint();
    SetScrollRanges();
  }
  return 0;
}

// ---- mouse

CTktField* CTktFmtWnd::HitTest(win::Point p) const {
  CTktField* hit = nullptr;
  for (const auto& f : m_layout.fields) {
    if (f->deleted) continue;
    const win::Rect r = FieldRect(*f);
    // The loop does not stop at the first match: fields are painted in list order, so the last
    // match is the one on top. The edges are inclusive, so touching fields share a border pixel
    // and the later one gets it.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) hit = f.get();
  }
  return hit;
}

bool CTktFmtWnd::IsSelected(const CTktField* f) const {
  return std::any_of(m_selection.begin(), m_selection.end(), [f](const SelNode& n) { return n.item == f; });
}

void CTktFmtWnd::Select(CTktField* f) {
  // Each field is listed at most once, and a new one goes to the end, which makes it the drag
  // anchor.
  if (!IsSelected(f)) m_selection.push_back({f->x, f->y, f});
}

std::vector<CTktField*> CTktFmtWnd::Selection() const {
  std::vector<CTktField*> out;
  for (const SelNode& n : m_selection) out.push_back(n.item);
  return out;
}

void CTktFmtWnd::ShowPanes(const CTktField& f) {
  if (Frame()) Frame()->ShowFieldPanes(f.cond, f.exp, formatText("%d-%d,%d", f.x, f.x + ShownLength(f) - 1, f.y));
}

win::LResult CTktFmtWnd::OnLButtonDown(win::Message& m) {
  const win::Point p = win::pointOfParam(m.lParam);
  const bool ctrl = (m.wParam & win::MK_CONTROL) != 0;
  m_bBand = false;
  CTktField* hit = HitTest(p);
  // A press on empty ground drops the selection, with or without Ctrl, and starts a rubber band.
  // The capture keeps the mouse messages coming when the pointer leaves the window.
  if (!hit) {
    m_selection.clear();
    Repaint();
    setCapture();
    setFocus();
    m_bBand = true;
    m_band1 = m_band2 = p;
    return 0;
  }
  const bool selected = IsSelected(hit);
  if (ctrl && selected) {
    std::erase_if(m_selection, [hit](const SelNode& n) { return n.item == hit; });
    Repaint();
    return 0;
  }
  // A plain press on a field already selected keeps the others, so that a group can be dragged.
  if (!ctrl && !selected) m_selection.clear();
  if (selected) {  // the field becomes the anchor
    std::erase_if(m_selection, [hit](const SelNode& n) { return n.item == hit; });
  }
  Select(hit);
  m_bDragging = true;
  // Remembers which cell of the field was gripped, so it does not jump to the pointer. With cells
  // of 8 pixels, a field at pixel 80 gripped at 100 gives 2.
  m_nGrab = (p.x - FieldRect(*hit).left) / m_nCharWidth;
  // Start positions are taken again for the whole group, because fields may have moved since they
  // were selected.
  for (SelNode& n : m_selection) n.x0 = n.item->x, n.y0 = n.item->y;
  setCapture();
  setFocus();
  ShowPanes(*hit);
  Repaint();
  return 0;
}

win::LResult CTktFmtWnd::OnMouseMove(win::Message& m) {
  const win::Point p = win::pointOfParam(m.lParam);
  if (m_bDragging && !m_selection.empty()) {
    SelNode& anchor = m_selection.back();
    // Division towards minus infinity: a pointer left of the window is a
    // column before the first.
    auto cell = [](int v, int size) { return v >= 0 ? v / size : -((-v + size - 1) / size); };
    // The gripped cell is subtracted to get the anchor's own column: pointer 100 is cell 12, less
    // a grip of 2 is column 10. For pointers left of the window, -1 and -8 both give cell -1, and
    // -9 gives -2.
    const int x = cell(p.x, m_nCharWidth) + m_nFirstCol - m_nGrab;
    const int y = cell(p.y, m_nLineHeight) + m_nFirstLine;
    // Until the anchor reaches another cell nothing is marked changed, so a plain click does not
    // make the layout modified by this path.
    if (x == anchor.item->x && y == anchor.item->y) return 0;
    // Offsets are measured from the start of the drag, not from the last move, so the group keeps
    // its shape. If the anchor goes from column 10 to 13, a field that began at 2 goes to 5.
    // Fields may leave the ticket here; OnLButtonUp brings them back.
    const int dx = x - anchor.x0, dy = y - anchor.y0;
    for (SelNode& n : m_selection) {
      n.item->x = n.x0 + dx;
      n.item->y = n.y0 + dy;
      n.item->changed = true;
    }
    SetModified();
    ShowPanes(*m_selection.front().item);
    Repaint();
  } else if (m_bBand) {
    m_band2 = p;
    Repaint();
  }
  return 0;
}

// The editor is marked modified only when the clamp really moved or changed something. The result
// tells callers whether a repaint is due.
bool CTktFmtWnd::ClampItem(CTktField& f) {
  if (!m_layout.Clamp(f)) return false;
  SetModified();
  return true;
}

win::LResult CTktFmtWnd::OnLButtonUp(win::Message& m) {
  if (hasCapture()) releaseCapture();
  if (m_bDragging) {
    m_bDragging = false;
    for (SelNode& n : m_selection) {
      if (ClampItem(*n.item)) {
        ShowPanes(*n.item);
        Repaint();
      }
    }
  } else if (m_bBand) {
    m_bBand = false;
    m_band2 = win::pointOfParam(m.lParam);
    // The band's left and top edges reach 4 pixels further out.
    const win::Rect band{std::min(m_band1.x, m_band2.x) - 4, std::min(m_band1.y, m_band2.y) - 4,
                         std::max(m_band1.x, m_band2.x), std::max(m_band1.y, m_band2.y)};
    for (const auto& f : m_layout.fields) {
      if (f->deleted) continue;
      const win::Rect r = FieldRect(*f);
      // A field must lie wholly inside the band to be selected; touching it is not enough.
      if (r.left >= band.left && r.right <= band.right && r.top >= band.top && r.bottom <= band.bottom) Select(f.get());
    }
    Repaint();
  }
  return 0;
}

win::LResult CTktFmtWnd::OnLButtonDblClk(win::Message& m) {
  const win::Point p = win::pointOfParam(m.lParam);
  // The first click of the pair may have begun a drag or a band. Both are ended here, so the
  // button release that follows finds nothing to finish.
  m_bDragging = m_bBand = false;
  if (hasCapture()) releaseCapture();
  m_selection.clear();
  CTktField* last = nullptr;
  for (const auto& f : m_layout.fields) {
    if (f->deleted) continue;
    const win::Rect r = FieldRect(*f);
    // Every field under the pointer is selected, but only the last one, painted on top, goes into
    // the dialog.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) Select(f.get()), last = f.get();
  }
  // The dialog gets the transaction even when opening it fails. The matching close below runs
  // whether the dialog was accepted or cancelled.
  if (m_pTran) OpenNewestTran(*m_pTran, Frame());
  CEditFieldDlg dlg;
  dlg.m_pSettings = SysSettings().pRecord.get();
  dlg.m_pDb = StationGlobals().pDatabase;
  dlg.m_pTran = m_pTran.get();
  CTktField* current = last;
  if (last) {
    dlg.m_nId = last->id;
    // The dialog holds the length in one byte, so it is limited first: 300 becomes 255 instead of
    // wrapping to 44.
    dlg.m_byLn = static_cast<std::uint8_t>(std::clamp(last->ln, 0, 255));
    dlg.m_byDp = last->dp;
    dlg.m_byFlg = last->flg;
    dlg.m_strCond = last->cond;
    dlg.m_strExp = last->exp;
    dlg.m_bySty = last->sty;
    if (dlg.Run(Frame()) == win::IDOK) {
      last->ln = dlg.m_byLn;
      last->dp = dlg.m_byDp;
      last->flg = dlg.m_byFlg;
      last->cond = dlg.m_strCond;
      last->exp = dlg.m_strExp;
      last->sty = dlg.m_bySty;
      last->changed = true;
      SetModified();
      Repaint();
    }
  } else {
    // The next id after the highest keeps the new field from matching an existing row when
    // WriteLayout searches by id.
    dlg.m_nId = m_layout.highestId + 1;
    dlg.m_strExp = "\"New Field\"";
    dlg.m_byLn = 11;
    dlg.m_bNew = true;
    if (dlg.Run(Frame()) == win::IDOK) {
      CTktField f;
      f.id = dlg.m_nId;
      // The new field goes to the cell that was double-clicked, scroll position included.
      f.x = std::max(p.x, 0) / m_nCharWidth + m_nFirstCol;
      f.y = std::max(p.y, 0) / m_nLineHeight + m_nFirstLine;
      f.ln = dlg.m_byLn;
      f.dp = dlg.m_byDp;
      f.flg = dlg.m_byFlg;
      f.cond = dlg.m_strCond;
      f.exp = dlg.m_strExp;
      f.sty = dlg.m_bySty;
      f.changed = true;
      current = m_layout.AddField(std::move(f));
      Select(current);
      SetModified();
      Repaint();
    }
  }
  if (m_pTran) CloseNewestTran(*m_pTran);
  // Null only when a new field was cancelled. An existing field is clamped and shown in the panes
  // even after a cancel.
  if (current) {
    if (ClampItem(*current)) Repaint();
    ShowPanes(*current);
  }
  return 0;
}

// ---- keys and edit commands

bool CTktFmtWnd::preTranslate(win::Message& m) {
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP || m.id == win::WM_SYSKEYDOWN || m.id == win::WM_SYSKEYUP) {
    const int vk = static_cast<int>(m.wParam);
    // These reach the frame's accelerators, not the dialog navigation.
    if (vk == 'C' || vk == 'V' || vk == 'X' || (vk >= win::VK_F2 && vk <= win::VK_F12)) return false;
  }
  return dialogMessage(m);
}

win::LResult CTktFmtWnd::OnKeyDown(win::Message& m) {
  if (static_cast<int>(m.wParam) == win::VK_DELETE) DeleteSelected();
  return 0;
}

// Only flags the fields; their rows are removed by the next WriteLayout. The selection is emptied
// so that no command acts on a hidden field.
void CTktFmtWnd::DeleteSelected() {
  bool any = false;
  for (SelNode& n : m_selection) n.item->deleted = any = true;
  m_selection.clear();
  if (!any) return;
  SetModified();
  Repaint();
}

void CTktFmtWnd::CopySelected() {
  // m_pRecord is needed to turn fields into rows for the clipboard text.
  if (m_selection.empty() || !m_pRecord) return;
  std::vector<const CTktField*> fields;
  for (const SelNode& n : m_selection) fields.push_back(n.item);
  win::Loop::current().backend().setClipboardText(TktClipboardText(*m_pRecord, fields));
}

void CTktFmtWnd::Paste() {
  const std::string text = win::Loop::current().backend().clipboardText();
  if (text.empty()) return;
  m_selection.clear();
  std::vector<CTktField*> added;
  // Text that begins with the editor's own mark is read as layout rows; other text becomes fields
  // line by line and is clamped to the ticket here. The pasted fields become the new selection,
  // ready to be dragged.
  if (std::string_view(text).starts_with(kTktClipMark)) {
    if (m_pRecord) added = PasteLayoutRows(m_layout, *m_pRecord, text);
  } else {
    added = PasteTextLines(m_layout, text);
    for (CTktField* f : added) m_layout.Clamp(*f);
  }
  for (CTktField* f : added) Select(f);
  if (added.empty()) return;
  SetModified();
  Repaint();
}

// ---- saving

bool CTktFmtWnd::WriteLayout() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  CIdRecordset rs(*db, *m_pRecord);
  rs.SetSort("[ID]");
  if (!rs.OpenReported(m_strTable, m_strTable)) return false;
  // The log text starts with the layout's distance from the regular one, so the regular layout
  // logs 0.
  std::string change = std::to_string(Identity() - formcmd::Regular);
  ISysLogWriter* log = StationGlobals().pSysLog;
  if (log) log->OpenSets();
  const bool done = SaveTransaction(*db, "TKT FMT", [&] {
    // After a restore, the rows in the table belong to the replaced layout. All go except the
    // header (0) and fonts (-1) rows, which are handled below. A restored field must then carry
    // the changed mark, because the loop over the fields skips the rest.
    if (m_bRewriteAll) {
      for (rs.MoveFirst(); !rs.IsEOF();) {
        const std::int32_t id = m_pRecord->GetLong("ID");
        if (id != 0 && id != -1) rs.Delete();
        rs.MoveNext();
      }
      if (!rs.IsEOF() || !rs.IsBOF()) rs.MoveFirst();
    }
    // The header row: edited, or added when the table has none (without it
    // the page settings would be lost).
    m_pRecord->ClearAll(1);
    if (rs.FindFirst("ID = 0")) rs.Edit();
    else rs.AddNew();
    m_layout.FillHeaderRow(*m_pRecord);
    rs.Update();
    const bool hasFonts = rs.FindFirst("ID = -1");
    // The fonts row exists only while the layout needs one, so an outdated row is deleted rather
    // than left to be loaded again.
    if (!m_layout.HasFontsRow()) {
      if (hasFonts) rs.Delete();
    } else {
      m_pRecord->ClearAll(1);
      if (hasFonts) rs.Edit();
      else rs.AddNew();
      m_layout.FillFontsRow(*m_pRecord);
      rs.Update();
    }
    for (const auto& f : m_layout.fields) {
      const std::string find = formatText("ID = %d", f->id);
      if (f->deleted) {
        // A field added and deleted before any save has no row, so nothing is deleted or logged
        // for it.
        if (rs.FindFirst(find)) {
          rs.Delete();
          change += formatText(" {D:%d,%s,%s}", f->id, f->exp, f->exp);
        }
        continue;
      }
      if (!f->changed) continue;
      m_pRecord->ClearAll(1);
      // The search decides between edit and add, not the field itself, so a changed field whose
      // row has gone is added again.
      if (rs.FindFirst(find)) {
        rs.Edit();
        change += " {E:";
      } else {
        rs.AddNew();
        change += " {A:";
      }
      change += formatText("%d,%d,%d,%d,%d,%d,%s,%s,%d}", f->id, f->x, f->y, f->ln, f->dp, f->flg, f->cond, f->exp,
                           f->sty);
      CTktLayout::FillFieldRow(*m_pRecord, *f);
      rs.Update();
    }
    // The log row holds 255 characters: a longer change list is cut there
    // rather than failing the save.
    if (log) log->WriteTran(formevent::Modified, false, CutText(change, kLogTextChars));
    return true;
  });
  rs.Close();
  if (log) log->CloseSets();
  // Kept after a failure, so that the next attempt still removes the old rows.
  if (done) m_bRewriteAll = false;
  return done;
}

bool CTktFmtWnd::Save() {
  if (!IsModified()) return true;
  // Cleared before the reload below frees the fields it points to. The reload also drops the
  // deleted fields and the changed marks.
  m_selection.clear();
  if (!WriteLayout()) return false;  // the fields and the mark stay as they are
  LoadLayout();
  Repaint();
  return true;
}

// ---- commands of the ticket menu

win::LResult CTktFmtWnd::OnCommand(win::Message& m) {
  switch (static_cast<int>(m.wParam & 0xFFFF)) {
    case formcmd::TktSettings: OnSettings(); break;
    case formcmd::TktCondition: OnCondition(); break;
    case formcmd::Backup: OnBackup(); break;
    case formcmd::Restore: OnRestore(); break;
    case formcmd::TestPrint: OnTestPrint(); break;
    default: break;
  }
  return 0;
}

void CTktFmtWnd::OnSettings() {
  // The dialog works on the layout's own page, so an accepted size is already in place when the
  // fields are clamped to it.
  CTktConfigDlg dlg(&m_layout.page);
  if (dlg.Run(this) != win::IDOK) return;
  SetModified();
  for (const auto& f : m_layout.fields)
    if (!f->deleted) m_layout.Clamp(*f);
  Repaint();
  SetScrollRanges();
}

void CTktFmtWnd::OnCondition() {
  CEditFieldDlg dlg;
  dlg.m_pSettings = SysSettings().pRecord.get();
  dlg.m_pDb = StationGlobals().pDatabase;
  dlg.m_bNoUnits = dlg.m_bWidth0 = true;
  dlg.m_strCond = m_layout.cond;
  // Accepting the dialog without altering the condition leaves the layout unmodified.
  if (dlg.Run(this) != win::IDOK || dlg.m_strCond == m_layout.cond) return;
  m_layout.cond = dlg.m_strCond;
  SetModified();
}

void CTktFmtWnd::OnBackup() {
  win::FileDialogOptions o;
  o.defaultExt = "ASC";
  o.filter = kFilter;
  o.flags = win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT | win::OFN_PATHMUSTEXIST;
  if (!win::saveFileDialog(this, o) || !m_pRecord) return;
  int records = 0;
  // The layout goes out as it stands in memory, unsaved edits included.
  if (!WriteTktBackup(o.fileName, m_layout, *m_pRecord, records)) {
    StationLangMessageOver(this, kMsgOpenExport, kMsgOpenExportHelp, msgbox::IconExclamation, {o.fileName});
    return;
  }
  StationLangMessageOver(this, kMsgCount, kMsgCountExportHelp, msgbox::IconInformation,
                         {records, RecordWord(records), 1, LangString(403), LangString(405)});
}

void CTktFmtWnd::OnRestore() {
  win::FileDialogOptions o;
  o.defaultExt = "ASC";
  o.fileName = "*.ASC";
  o.filter = kFilter;
  o.flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
  if (!win::openFileDialog(this, o) || !m_pRecord) return;
  // The file is read into a separate layout, so a failed read leaves the current one untouched.
  // Page and condition start from the current values and stand unless the file replaces them.
  CTktLayout restored;
  restored.page = m_layout.page;
  restored.cond = m_layout.cond;
  int records = 0;
  if (!ReadTktBackup(o.fileName, restored, *m_pRecord, records)) {
    StationLangMessageOver(this, kMsgOpenImport, kMsgOpenImportHelp, msgbox::IconExclamation, {o.fileName});
    return;
  }
  // The assignment below frees the old fields, so the pointers to them must go first.
  m_selection.clear();
  m_layout = std::move(restored);
  for (const auto& f : m_layout.fields) m_layout.Clamp(*f);
  // The table still holds the previous layout's rows, and the next save must remove them.
  m_bRewriteAll = true;
  Repaint();
  SetModified();
  SetScrollRanges();
  StationLangMessageOver(this, kMsgCount, kMsgCountImportHelp, msgbox::IconInformation,
                         {records, RecordWord(records), 1, LangString(403), LangString(406)});
}

void CTktFmtWnd::OnTestPrint() {
  if (!m_pTran) return;
  if (!OpenNewestTran(*m_pTran, Frame())) {
    CloseNewestTran(*m_pTran);
    StationMessage("No transaction to reprint", kProductName, msgbox::Ok | msgbox::IconExclamation);
    return;
  }
  CTblData& tran = *m_pTran->m_pTran;
  // A voided transaction is refused only while byMrec is 0.
  if (SysSettings().byMrec == 0 && tran.GetBool("VOID")) {
    StationLangMessageOver(this, kMsgVoided, kMsgVoidedHelp, msgbox::IconExclamation,
                           {formatText("%g", tran.GetDbl("TRANNUM"))});
    CloseNewestTran(*m_pTran);
    return;
  }
  const LayoutKind& kind = KindOf(Identity());
  // The ticket is built from the fields in memory, so unsaved edits are printed too. Its own
  // conditions are emptied first, and SetTktCond sets them again once the fields are in.
  CTkt& tkt = m_pTran->Ticket(kind.ticketKind);
  tkt.Clear();
  tkt.SetTktCond(m_pTran->m_pSet.get(), "");
  tkt.Page() = m_layout.page;
  tkt.Page().m_strCond.clear();
  tkt.Page().m_strCondText.clear();
  for (const auto& f : m_layout.fields)
    if (!f->deleted) tkt.AddItem(f->x, f->y, f->ln, f->dp, f->flg, f->cond, f->exp, f->sty);
  m_pTran->SetTktCond();
  CTblData* settings = SysSettings().pRecord.get();
  bool go = true;
  // Without a settings record the question is skipped and printing goes on. A yes is stored at
  // once and stays, even if the next question is answered with no.
  if (settings && !settings->GetBool(kind.enableKey)) {
    go = StationMessage("The selected ticket is not enabled in 'Configuration'\r\nEnable it?", kProductName,
                        msgbox::YesNo | msgbox::IconQuestion) == msgbox::IdYes;
    if (go) {
      settings->SetBoolNew(kind.enableKey, true);
      std::string change = "45 1";
      settings->Update(kSettingsFilter, StationGlobals().pSysLog, change, false);
    }
  }
  // Names the base class so that the real condition is tested, not the override that can force it.
  // Only the regular (2) and alternate (3) tickets ask this.
  if (go && (kind.ticketKind == 2 || kind.ticketKind == 3) && !m_pTran->COutputTranUtl::TestCond(kind.ticketKind))
    go = StationMessage("The selected ticket condition is false for the current ticket\r\nPrint the ticket anyway?",
                        kProductName, msgbox::YesNo | msgbox::IconQuestion) == msgbox::IdYes;
  if (go) {
    // Forced only for this one print; afterwards TestCond gives the true result again.
    m_pTran->m_bForce = true;
    m_pTran->PrintTicket(false, kind.ticketKind, nullptr);
    m_pTran->m_bForce = false;
  }
  CloseNewestTran(*m_pTran);
}
