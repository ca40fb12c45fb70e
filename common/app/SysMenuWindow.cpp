/*
 * Shows the system menu as an owner-drawn list and turns the chosen row into a WM_COMMAND.
 * EntriesFor picks the table indexes the profile allows, and AddItem stores each index as its
 * row's item data, so ExecSel finds the right command whatever entries were left out. Row n of the
 * list is also m_items[n], so the two are filled and emptied together. The list's draw, measure
 * and key messages come to the view as its parent, which passes them on.
 */
#include "common/app/SysMenuWindow.h"

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "platform/sys/Format.h"
#include "platform/win/Resources.h"

using namespace platform::win;
using platform::sys::formatText;

namespace sysmenu {

// The tables are built on first use and live to the end of the program, so callers may keep the
// reference. A number that is neither kConfigMenu nor kUtilitiesMenu gives the system table.
// There, data table i sits at index 5 + i: table 0 is entry 5, with text 9105 and command 310.
const std::vector<Entry>& Table(int menuTable) {
  static const std::vector<Entry> system = [] {
    std::vector<Entry> t{{9100, 358}, {9101, 330}, {9102, 356}, {9103, 360}, {9104, 357}};
    for (int i = 0; i < kDataTables; ++i) t.push_back({9105 + i, 310 + i});
    return t;
  }();
  static const std::vector<Entry> utilities{{9200, 359},  {9201, 5000}, {9202, 5001}, {9203, 5003},
                                            {9204, 5004}, {9205, 5005}, {9206, 5002}, {9207, 5006},
                                            {9213, 5015}, {9211, 5010}, {9208, 5007}, {4405, 5017}};
  static const std::vector<Entry> config{{9401, 101}, {9402, 102}, {9403, 103}, {9404, 104}, {9406, 106}, {9405, 105}};
  if (menuTable == kConfigMenu) return config;
  return menuTable == kUtilitiesMenu ? utilities : system;
}

// The numbers returned are positions in the system table, so the order of `groups` must match its
// first five entries, and 5 + i its data tables. Reordering either one alone would offer the wrong
// entries.
std::vector<int> EntriesFor(const CTblData* profile) {
  std::vector<int> out;
  if (!profile) return out;
  auto has = [&](const std::string& name) { return profile->GetBool(name) != 0; };
  auto anyTran = [&](std::initializer_list<const char*> forms) {
    for (int n = 0; n < kTranTables; ++n)
      for (const char* f : forms)
        if (has(formatText(f, n))) return true;
    return false;
  };
  const CSysSettings& settings = SysSettings();
  bool reports = has("CRNLOG") || has("ACCRPT") || has("CUSTRPT") || has("TRG");
  // Runs only while `reports` is still false, so a right found above is not overwritten. A T..S or
  // T..L right counts only for a data table in use.
  for (int n = 0; n < kDataTables && !reports; ++n)
    reports = settings.dataInUse[static_cast<std::size_t>(n)] &&
              (has(formatText("T%dS", n)) || has(formatText("T%dL", n)));
  const bool groups[5] = {
      reports,
      has("MTRAN"),
      has("CHGOP") || has("TKTNUM") || has("HDG") || has("SYSLOG") || has("CLRD") ||
          anyTran({"TR%dW", "TR%dA", "TR%dP", "TR%dM"}),
      anyTran({"TR%dS", "TR%dE"}),
      anyTran({"TR%dB", "TR%dR"}) || has("DB") || has("DR"),
  };
  for (int k = 0; k < 5; ++k)
    if (groups[k]) out.push_back(k);
  for (int i = 0; i < kDataTables; ++i) {
    if (!has(formatText("T%dM", i)) || !settings.dataInUse[static_cast<std::size_t>(i)]) continue;
    // Vehicles that belong to accounts or owners are kept from those tables.
    if (i == 0 && settings.byAcctVehTable != 0) continue;
    out.push_back(5 + i);
  }
  return out;
}

}  // namespace sysmenu

// ---- the list

CMenuListBox::CMenuListBox(CTblData* settings, CTblData* profile, int menuTable, Window* owner)
    : m_composition(Bitmap::filled(sysmenu::kCompositionWidth, sysmenu::kCompositionHeight, 32, 0xFFFFFF)),
      m_pSettings(settings),
      m_pProfile(profile),
      m_owner(owner ? owner->handle() : Handle{}),
      m_nMenuTable(menuTable) {
  // EntryText returns references into m_items. The reserved room takes a full system menu without
  // the reallocation that would invalidate them.
  m_items.reserve(sysmenu::Table(sysmenu::kSystemMenu).size() + 1);
}

CMenuListBox::~CMenuListBox() = default;

// LBS_SORT is masked out even when `extraStyle` asks for it, because sorted rows would no longer
// match m_items by position.
bool CMenuListBox::CreateList(Window* parent, const Rect& rect, std::uint32_t extraStyle) {
  // Rows of one fixed height, drawn by the list; never sorted.
  const std::uint32_t style = (WS_CHILD | WS_VISIBLE | extraStyle | LBS_OWNERDRAWFIXED) & ~LBS_SORT;
  if (!create(CreateParams{"ListBox", "", style, WS_EX_CLIENTEDGE, rect, parent, sysmenu::kListId})) return false;
  setItemHeight(sysmenu::kRowHeight);
  return true;
}

// Returns -1 and adds nothing when k is outside the table. Without loaded language texts the
// string resource is used, or an empty text if there is none.
int CMenuListBox::AddItem(int k) {
  const auto& table = sysmenu::Table(m_nMenuTable);
  if (k < 0 || k >= static_cast<int>(table.size())) return -1;
  const int id = table[static_cast<std::size_t>(k)].textId;
  Item item;
  if (TheLangStrings()) item.text = LangString(id);
  else item.text = loadStringResource(id).value_or("");
  item.bitmap = loadBitmapResource(id);
  m_items.push_back(std::move(item));
  // `item` has been moved from by now, so the text is read from the vector.
  const int row = addString(m_items.back().text);
  // Row and table index differ once entries are left out: with only entries 0 and 3 allowed, row 1
  // carries 3 and runs command 360.
  setItemData(row, static_cast<std::uintptr_t>(k));
  ++m_nRows;
  return row;
}

const std::string& CMenuListBox::EntryText(int row) const {
  static const std::string none;
  return row >= 0 && row < static_cast<int>(m_items.size()) ? m_items[static_cast<std::size_t>(row)].text : none;
}

// No selection (-1) and rows past the end do nothing. The send returns only after the command has
// been handled, and that handling could close this view, so no member is used after it.
void CMenuListBox::ExecSel(int row) {
  if (row < 0 || row >= count()) return;
  const auto& table = sysmenu::Table(m_nMenuTable);
  const auto k = static_cast<std::size_t>(itemData(row));
  if (k >= table.size()) return;
  Window* owner = m_owner ? Window::fromHandle(m_owner) : StationMainWindow();
  if (owner) owner->send(WM_COMMAND, static_cast<WParam>(table[k].command));
}

void CMenuListBox::ResetItems() {
  m_items.clear();
  m_items.reserve(sysmenu::Table(sysmenu::kSystemMenu).size() + 1);
  m_nRows = 0;
  resetContent();
}

void CMenuListBox::DrawItem(const platform::win::DrawItem& di) {
  if (!di.dc) return;
  DeviceContext& dc = *di.dc;
  const bool selectedRow = (di.state & ODS_SELECTED) != 0;
  dc.fillRect(di.rect, Brush{selectedRow ? rgb(0, 120, 215) : rgb(255, 255, 255)});
  if (di.state & ODS_FOCUS) {
    Brush old = dc.selectBrush(Brush{0, true});
    Pen oldPen = dc.selectPen(Pen{PS_DOT, 1, rgb(0, 0, 0)});
    dc.rectangle(di.rect);
    dc.selectPen(oldPen);
    dc.selectBrush(old);
  }
  // An empty list that has the focus is drawn with item -1; it gets the background and focus frame
  // only.
  if (di.item < 0 || di.item >= static_cast<int>(m_items.size())) return;
  const Item& item = m_items[static_cast<std::size_t>(di.item)];
  auto surface = dc.memoryContext(m_composition);
  if (!surface) return;
  // All rows share the one composition bitmap, so the previous row's picture and text are wiped
  // first.
  surface->fillRect(Rect{0, 0, sysmenu::kCompositionWidth, sysmenu::kCompositionHeight}, Brush{rgb(255, 255, 255)});
  if (item.bitmap) surface->drawBitmap(*item.bitmap, Point{0, 0});
  surface->selectFont(Font::point(140, "Times New Roman"));
  surface->setBkMode(TRANSPARENT);
  surface->textOut(Point{32, 2}, item.text);
  const Rect& r = di.rect;
  // A 36-pixel row receives 30 lines starting 2 below its top, so 2 lines above and 4 below keep
  // the selection colour as a frame.
  dc.bitBlt(Rect{r.left + 4, r.top + 2, r.left + 4 + (r.width() - 6), r.top + 2 + (r.height() - 6)}, *surface,
            Point{0, 0}, SRCCOPY);
}

// ---- the view

CSysMenuWindow::CSysMenuWindow(const Rect& rect, Window*) : m_rect(rect) {
  // A work area 600 high puts the top at 120; the other edges stay as given.
  m_rect.top = static_cast<int>(0.2 * (rect.bottom - rect.top));
  MessageMap<CSysMenuWindow>(this)
      .on(WM_CREATE, &CSysMenuWindow::OnCreate)
      .on(WM_SIZE, &CSysMenuWindow::OnSize)
      .on(WM_SETFOCUS, &CSysMenuWindow::OnSetFocus)
      .on(WM_PAINT, &CSysMenuWindow::OnPaint)
      .on(WM_DRAWITEM, &CSysMenuWindow::OnDrawItem)
      .on(WM_MEASUREITEM, &CSysMenuWindow::OnMeasureItem)
      .on(WM_CHARTOITEM, &CSysMenuWindow::OnCharToItem)
      .command(ID_VIEW_OK, &CSysMenuWindow::OnOK)
      .control(LBN_DBLCLK, sysmenu::kListId, &CSysMenuWindow::OnListDblClk)
      .command(ID_REFRESH_LAYOUT, &CSysMenuWindow::OnRefreshLayout);
  m_strCaption = LangString(sysmenu::kCaptionText);
  m_nHelpId = sysmenu::kHelpId;
}

// Destroys the window while the list pointer, brush and logo its handlers use still exist; they go
// after this body.
CSysMenuWindow::~CSysMenuWindow() { destroy(); }

bool CSysMenuWindow::Create(Window* parent) {
  if (create(CreateParams{"SysMenu", m_strCaption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_DLGFRAME, 0, m_rect,
                          parent, sysmenu::kViewId}))
    return true;
  StationLangMessage(180, msgbox::IconExclamation, {m_strCaption});
  return false;
}

// If the list cannot be made, the view still opens without it. m_pList is then null, which is why
// the other methods test it.
LResult CSysMenuWindow::OnCreate(Message&) {
  m_pList = makeChild<CMenuListBox>(SysSettings().pRecord.get(), StationGlobals().pProfile, sysmenu::kSystemMenu);
  if (!m_pList->CreateList(this, Rect{0, 0, 10, 10}, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT)) {
    delete m_pList;
    m_pList = nullptr;
  } else {
    PlaceList();
    Fill();
    m_pList->setFocus();
  }
  m_brush = Brush{ColourItem(sysmenu::kMenuColourItem)};
  // Points at the member, so a new colour assigned to m_brush in OnPaint needs no change here.
  m_pBrush = &m_brush;
  const Bitmap* logo = loadBitmapResource(sysmenu::kLogoBitmap);
  m_logo = logo ? *logo : Bitmap::filled(163, 700, 1, 1);
  // Posted rather than sent, so the command is handled after this creation has finished.
  if (Window* main = StationMainWindow()) main->post(WM_COMMAND, sysmenu::kCheckBackupCommand);
  return 0;
}

// Only appends; a list that already has rows must go through ResetItems first or its entries
// appear twice.
void CSysMenuWindow::Fill() {
  if (!m_pList) return;
  for (int k : sysmenu::EntriesFor(StationGlobals().pProfile)) m_pList->AddItem(k);
}

LResult CSysMenuWindow::OnSize(Message&) {
  PlaceList();
  invalidate();
  return 0;
}

// A client area of 800 x 500 gives a list at (200, 40), 400 wide and 450 high, leaving 10 pixels
// below it.
void CSysMenuWindow::PlaceList() {
  const int cx = clientRect().width(), cy = clientRect().height();
  if (!m_pList) return;
  const int x = static_cast<int>(0.25 * cx), y = static_cast<int>(0.08 * cy);
  const int w = static_cast<int>(0.5 * cx), h = cy - static_cast<int>(0.1 * cy);
  m_pList->move(Rect{x, y, x + w, y + h});
}

LResult CSysMenuWindow::OnSetFocus(Message&) {
  if (m_pList && m_pList->alive()) m_pList->setFocus();
  return 0;
}

LResult CSysMenuWindow::OnPaint(Message&) {
  // After the properties dialog the colours are the record's new ones.
  if (PropertiesRepaintPending()) m_brush = Brush{ColourItem(sysmenu::kMenuColourItem)};
  PaintCaption(&m_brush, m_logo);
  return 0;
}

LResult CSysMenuWindow::OnDrawItem(Message& m) {
  auto* di = reinterpret_cast<platform::win::DrawItem*>(m.lParam);
  if (di && m_pList && di->controlId == sysmenu::kListId) m_pList->DrawItem(*di);
  return 1;
}

// The height is asked for while the list is still being created, so it comes from a static method
// and needs no finished list.
LResult CSysMenuWindow::OnMeasureItem(Message& m) {
  if (auto* mi = reinterpret_cast<platform::win::MeasureItem*>(m.lParam)) mi->height = CMenuListBox::MeasureItem();
  return 1;
}

// The low word is the key and the high word the caret row. Returning -1 leaves the list its
// default handling of the key.
LResult CSysMenuWindow::OnCharToItem(Message& m) {
  if (loWord(m.wParam) == '\r' && m_pList) m_pList->ExecSel(static_cast<int>(hiWord(m.wParam)));
  return -1;
}

void CSysMenuWindow::RunSelected() {
  if (m_pList) m_pList->ExecSel(m_pList->curSel());
}

void CSysMenuWindow::OnOK() { RunSelected(); }
void CSysMenuWindow::OnListDblClk() { RunSelected(); }

// AddItem reads a text once, when the row is added, so a change of language or rights shows only
// after emptying and refilling.
void CSysMenuWindow::OnRefreshLayout() {
  if (m_pList) {
    m_pList->ResetItems();
    Fill();
  }
  m_strCaption = LangString(sysmenu::kCaptionText);
  setText(m_strCaption);
  invalidate();
}
