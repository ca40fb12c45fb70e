/*
 * Draws the DEV table as a scrolling grid and lets the user select a cell, then edit or delete its
 * row. Load copies the TYPE values into m_grid, and painting and key handling work from that copy,
 * so a change in the table shows only after another Load and a repaint. Scrolling sets the first
 * device and workstation on show, which OnPaint and OnLButtonDown both use to turn screen
 * positions into numbers. A click stores the selection that the double-click and Delete handlers
 * act on. Editing goes to a window laid over the page, while deleting is done here in a
 * transaction.
 */
#include "setup/grid/DeviceLayoutWnd.h"

#include "common/core/Station.h"
#include "common/lists/MaintEditWindow.h"
#include "common/ui/QetWnd.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/text/LangMsgBox.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/DeviceContext.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;
using win::LResult;
using win::Message;

namespace {

constexpr int kDevTable = 65;
constexpr int kMsgCreateError = 180;
constexpr int kMsgNoRowToDelete = 6006, kMsgNoRowToDeleteHelp = 6007;
constexpr int kMsgDeleteRow = 6008, kMsgDeleteRowHelp = 6009;
constexpr int kMsgNoCell = 6010, kMsgNoCellHelp = 6011;
constexpr int kEventDeleted = 213;

}  // namespace

CDeviceLayoutWnd::CDeviceLayoutWnd(int left, int top, int right, int bottom, win::Window* parent, win::Window* page)
    : m_hPage(page ? page->handle() : win::Handle{}) {
  // Zero is the code drawn as "LOC", so a grid left at its zero default would show a local device
  // in each cell.
  for (auto& column : m_grid) column.fill(kNoRow);
  // The handlers are set before create so that WM_CREATE already finds OnCreate, which measures
  // the font and loads the rows.
  win::MessageMap<CDeviceLayoutWnd>(this)
      .on(win::WM_CREATE, &CDeviceLayoutWnd::OnCreate)
      .on(win::WM_PAINT, &CDeviceLayoutWnd::OnPaint)
      .on(win::WM_SIZE, &CDeviceLayoutWnd::OnSize)
      .on(win::WM_VSCROLL, &CDeviceLayoutWnd::OnVScroll)
      .on(win::WM_HSCROLL, &CDeviceLayoutWnd::OnHScroll)
      .on(win::WM_LBUTTONDOWN, &CDeviceLayoutWnd::OnLButtonDown)
      .on(win::WM_LBUTTONDBLCLK, &CDeviceLayoutWnd::OnLButtonDblClk)
      .on(win::WM_KEYDOWN, &CDeviceLayoutWnd::OnKeyDown);
  if (!create("DeviceLayoutWnd", "Device",
              win::WS_CHILD | win::WS_VISIBLE | win::WS_DLGFRAME | win::WS_VSCROLL | win::WS_HSCROLL |
                  win::WS_CLIPSIBLINGS,
              win::Rect{left, top, right, bottom}, parent, kDeviceLayoutId))
    CLangMsgBox(kMsgCreateError, std::string("Device")).Show(nullptr, msgbox::IconExclamation);
}

CDeviceLayoutWnd::~CDeviceLayoutWnd() {
  if (alive()) destroy();
}

// Each text is three characters wide, so that drawing one covers the one before it. TYPE values
// from 3 to 253 come out as "***".
const char* CDeviceLayoutWnd::CellText(std::uint8_t code) {
  switch (code) {
    case 0: return "LOC";
    case 1: return "CLT";
    case 2: return "SVR";
    case kNoRow: return "   ";
    case kOutside: return "XXX";
    default: return "***";
  }
}

// Takes any numbers, since OnPaint also asks for cells past the edge when scrolled far: 103 is the
// last index held, 104 gives kOutside.
std::uint8_t CDeviceLayoutWnd::Cell(int device, int wkstn) const {
  if (device < 0 || wkstn < 0 || device >= kDevices || wkstn >= kWorkstations) return kOutside;
  return m_grid[static_cast<std::size_t>(device)][static_cast<std::size_t>(wkstn)];
}

LResult CDeviceLayoutWnd::OnCreate(Message&) {
  if (auto dc = getDC()) {
    dc->selectFont(win::Font::fixedPitch());
    const win::TextMetrics tm = dc->textMetrics();
    // Sizes of zero are not taken over: OnSize and OnLButtonDown divide by these two fields.
    if (tm.aveCharWidth > 0) m_nCharWidth = tm.aveCharWidth;
    if (tm.height > 0) m_nLineHeight = tm.height + tm.externalLeading;
  }
  setScrollInfo(win::SB_VERT, {0, kWorkstations, m_nVisibleRows, m_byFirstWkstn, 0});
  setScrollInfo(win::SB_HORZ, {0, kDevices, m_nVisibleCols, m_byFirstDevice, 0});
  Load();
  setFocus();
  return 0;
}

void CDeviceLayoutWnd::Reload() {
  Load();
  invalidate();
}

// Clears the grid first, so deleted rows vanish and a closed database leaves it blank. It changes
// memory only; callers invalidate. After a read error the rows read so far stay.
void CDeviceLayoutWnd::Load() {
  for (auto& column : m_grid) column.fill(kNoRow);
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) return;
  CTblData dev(db, "DEV");
  dev.Init(kDevTable);
  CIdRecordset rs(*db, dev);
  if (!rs.OpenReported({}, "DEV")) return;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const std::uint8_t id = dev.GetByte("ID"), wkstn = dev.GetByte("WKSTN");
      if (id < kDevices && wkstn < kWorkstations) m_grid[id][wkstn] = dev.GetByte("TYPE");
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "DEV", false);
  }
}

LResult CDeviceLayoutWnd::OnSize(Message&) {
  const win::Rect client = clientRect();
  m_nViewWidth = client.width();
  m_nViewHeight = client.height();
  // A cell is four characters wide and two lines high, and only whole cells count: with 8 by 13
  // characters, a 400 by 90 client gives 400 / 32 = 12 columns and 90 / 26 = 3 rows.
  m_nVisibleCols = m_nViewWidth / (4 * m_nCharWidth);
  m_nVisibleRows = m_nViewHeight / (2 * m_nLineHeight);
  if (m_byFirstDevice > 0 && m_nVisibleCols > kDevices) m_byFirstDevice = 0, invalidate();
  if (m_byFirstWkstn > 0 && m_nVisibleRows > kWorkstations) m_byFirstWkstn = 0, invalidate();
  setScrollInfo(win::SB_VERT, {0, kWorkstations, m_nVisibleRows, m_byFirstWkstn, 0});
  setScrollInfo(win::SB_HORZ, {0, kDevices, m_nVisibleCols, m_byFirstDevice, 0});
  return 0;
}

LResult CDeviceLayoutWnd::OnPaint(Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  const win::Rect client = clientRect();
  const int cw = m_nCharWidth, lh = m_nLineHeight;
  dc->fillRect(client, m_bkBrush);
  dc->selectFont(win::Font::fixedPitch());
  dc->setTextColor(win::rgb(0, 0, 0));
  dc->setBkColor(win::rgb(255, 255, 255));
  // The red of the selected cell is only a text background, so it needs opaque mode to show.
  dc->setBkMode(win::OPAQUE);
  dc->selectPen(win::Pen{win::PS_SOLID, 1, win::rgb(0, 0, 0)});
  // Lines run half a character left of the texts: with 8 pixel characters they stand at 28 and 60,
  // and the text of column 1 fills 32 to 56.
  for (int x = static_cast<int>(3.5 * cw); x < 104 * cw; x += 4 * cw) {
    dc->moveTo({x, client.top});
    dc->lineTo({x, client.bottom});
  }
  for (int y = static_cast<int>(1.5 * lh); y < 104 * lh; y += 2 * lh) {
    dc->moveTo({client.left, y});
    dc->lineTo({client.right, y});
  }
  for (int i = 1; i <= 103; ++i) {
    dc->textOut({4 * cw * i, 0}, formatText("%3d", m_byFirstDevice + i));
    dc->textOut({0, 2 * lh * i}, formatText("%3d", m_byFirstWkstn + i));
  }
  for (int col = 1;; ++col) {
    const int x = col * 4 * cw;
    if (x >= client.right) break;
    for (int row = 1;; ++row) {
      const int y = row * 2 * lh;
      if (y >= client.bottom) break;
      const int d = m_byFirstDevice + col, w = m_byFirstWkstn + row;
      // The selection is kept as device and workstation numbers, not as a screen position, so the
      // red cell moves with the scrolling.
      const bool selected = m_bSelected && d == m_bySelDevice && w == m_bySelWkstn;
      if (selected) dc->setBkColor(win::rgb(255, 0, 0));
      dc->textOut({x, y}, CellText(Cell(d, w)));
      if (selected) dc->setBkColor(win::rgb(255, 255, 255));
    }
  }
  return 0;
}

void CDeviceLayoutWnd::Scroll(std::uint8_t& first, int count, int visible, int bar, win::WParam wParam) {
  // Worked out in an int, as a byte could wrap before the limits are applied.
  int f = first;
  const int before = f;
  switch (static_cast<unsigned>(wParam & 0xFFFF)) {
    case win::SB_LINEUP: if (f > 0) --f; break;
    case win::SB_LINEDOWN: if (f <= count - visible) ++f; break;
    case win::SB_PAGEUP: if (f > 0) f = f > visible ? f - visible : 0; break;
    case win::SB_PAGEDOWN:
      // Line and page steps down end at count - visible + 1: with 104 rows and 3 visible, a page
      // down from 99 gives 102, and from 102 nothing moves.
      if (f <= count - visible) {
        f += visible;
        if (f > count - visible) f = count - visible + 1;
      }
      break;
    // The thumb position is in the high 16 bits of wParam. SB_THUMBPOSITION, sent when the drag
    // ends, falls to the default and moves nothing.
    case win::SB_THUMBTRACK: f = static_cast<int>((wParam >> 16) & 0xFFFF); break;
    default: break;
  }
  if (f == before) return;
  first = static_cast<std::uint8_t>(f);
  invalidate();
  // The bar's settings are read back first so that its range and page size survive the new
  // position.
  win::Window::ScrollInfo info = scrollInfo(bar);
  info.pos = first;
  setScrollInfo(bar, info);
}

LResult CDeviceLayoutWnd::OnVScroll(Message& m) {
  Scroll(m_byFirstWkstn, kWorkstations, m_nVisibleRows, win::SB_VERT, m.wParam);
  return 0;
}

LResult CDeviceLayoutWnd::OnHScroll(Message& m) {
  Scroll(m_byFirstDevice, kDevices, m_nVisibleCols, win::SB_HORZ, m.wParam);
  return 0;
}

LResult CDeviceLayoutWnd::OnLButtonDown(Message& m) {
  const win::Point p = win::pointOfParam(m.lParam);
  const int x = p.x, y = p.y;
  // The added half character matches the lines drawn in OnPaint: with 8 pixel characters, x = 28
  // gives 32 / 32 = 1, while x = 27 gives 0, the number column. Clicks on the heads keep the old
  // selection.
  const int column = (x + m_nCharWidth / 2) / (4 * m_nCharWidth);
  const int row = (y + m_nLineHeight / 2) / (2 * m_nLineHeight);
  if (column >= 1 && row >= 1) {
    m_bSelected = true;
    m_bySelDevice = static_cast<std::uint8_t>((m_byFirstDevice + column) % 256);
    m_bySelWkstn = static_cast<std::uint8_t>((m_byFirstWkstn + row) % 256);
    invalidate();
    setFocus();
  }
  return 0;
}

// A click can select an "XXX" cell, such as workstation 104, so this must hold before the
// selection is used as an index into m_grid.
bool CDeviceLayoutWnd::ValidSelection() const {
  return m_bSelected && m_bySelDevice < kDevices && m_bySelWkstn < kWorkstations;
}

win::Window* CDeviceLayoutWnd::Page() const {
  if (m_hPage) return win::Window::fromHandle(m_hPage);
  for (win::Window* w = parent(); w; w = w->parent())
    if (w->id() == kConfigPageId) return w;
  // Without a page id above, the third window up is taken, or null if there are fewer.
  win::Window* w = parent();
  for (int i = 0; i < 2 && w; ++i) w = w->parent();
  return w;
}

// Ignores the position in the message and opens the stored selection, which the first click of the
// pair has set.
LResult CDeviceLayoutWnd::OnLButtonDblClk(Message&) {
  if (!ValidSelection()) {
    StationLangMessageOver(this, kMsgNoCell, kMsgNoCellHelp, msgbox::IconExclamation);
    return 0;
  }
  win::Window* page = Page();
  if (!page) return 0;
  // The form is hidden before the edit window is made over its place; WM_SETSELWND then tells the
  // page which window that is.
  page->send(win::WM_COMMAND, ID_HIDE_FORM);
  // The supervisor may add the row of an empty cell.
  auto* edit = new CMaintEditWindow(page->clientRect(), formatText("Device %d Workstation %d", m_bySelDevice, m_bySelWkstn),
                                    page, page, kDevTable, m_bySelDevice, m_bySelWkstn, {}, {}, {}, 1);
  edit->bringToTop();
  page->send(WM_SETSELWND, reinterpret_cast<win::WParam>(edit));
  return 0;
}

LResult CDeviceLayoutWnd::OnKeyDown(Message& m) {
  if (m.wParam != win::VK_DELETE) return 0;
  // Codes below kOutside mean a row exists, so a "***" cell can be deleted too, but an empty one
  // cannot.
  if (ValidSelection() && m_grid[m_bySelDevice][m_bySelWkstn] < kOutside) {
    if (StationLangMessageOver(this, kMsgDeleteRow, kMsgDeleteRowHelp, msgbox::YesNo | msgbox::IconQuestion) ==
        msgbox::IdYes)
      DeleteSelected();
  } else {
    StationLangMessageOver(this, kMsgNoRowToDelete, kMsgNoRowToDeleteHelp, msgbox::IconExclamation);
  }
  return 0;
}

void CDeviceLayoutWnd::DeleteSelected() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) return;
  {
    CTblData dev(db, "DEV");
    dev.Init(kDevTable);
    CIdRecordset rs(*db, dev);
    rs.SetFilter(formatText("[ID] = %d And [WKSTN] = %d", m_bySelDevice, m_bySelWkstn));
    // The row is looked up again, as m_grid may be older than the table; if it is gone, nothing is
    // deleted and the reload below shows that.
    if (rs.OpenReported({}, "DEV") && !rs.IsEOF() && dev.GetByte("ID") == m_bySelDevice &&
        dev.GetByte("WKSTN") == m_bySelWkstn) {
      ISysLogWriter* log = StationGlobals().pSysLog;
      // Remembered so that the log's sets are closed only if this call opened them.
      const bool opened = log && log->OpenSets();
      dao::Workspace& ws = db->workspace();
      try {
        // The delete and its log entry share a transaction, so a database error in either undoes
        // both. Device 2 at workstation 3 is logged as "65 {2,3}".
        ws.beginTrans();
        rs.Delete();
        if (log) log->WriteTran(kEventDeleted, false, formatText("%d {%d,%d}", kDevTable, m_bySelDevice, m_bySelWkstn));
        ws.commitTrans();
      } catch (const dao::DaoError& e) {
        StationReportDaoError(e, "DEV", false);
        // A rollback that fails too is swallowed, so that the closing and the reload below still
        // run.
        try {
          ws.rollback();
        } catch (const dao::DaoError&) {
        }
      }
      if (opened) log->CloseSets();
    }
    rs.Close();
  }
  Load();
  invalidate();
}

void RegisterDeviceGrid() {
  // The grid starts with an empty rectangle; OnSize works out the visible counts once it is given
  // its place.
  SetDeviceGridMaker([](const DeviceGridContext& c) -> std::unique_ptr<CDeviceGridBase> {
    return std::make_unique<CDeviceLayoutWnd>(0, 0, 0, 0, &c.parent, &c.page);
  });
}
