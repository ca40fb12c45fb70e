/*
 * Holds the rows of one list in memory, split into a header, columns and a mark row, and writes
 * them back as a whole. Load reads the rows chosen by kind, language and list number; the row
 * editing methods then change only the vector. Write deletes the list's old rows and adds the
 * present ones in a single transaction, numbering the columns by position. Switching to another
 * list goes through CanClose first, so pending changes are settled while the old list number is
 * still in force.
 */
#include "formatter/lists/LstFmtWnd.h"

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/text/CaptionRefs.h"
#include "common/text/LangStrings.h"
#include "formatter/FormFrame.h"
#include "formatter/lists/EditorRows.h"
#include "formatter/lists/LstFieldDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {
constexpr int kLstTable = 71;
constexpr int kMsgSave = 9940, kMsgSaveHelp = 9941;
constexpr unsigned kYesNoCancel = 0x03;
constexpr std::uint8_t kHeaderCnt = 0, kMarkCnt = 100;
constexpr int kListIdentity = 99001;
constexpr const char* kHeading = " ID Cond                 Field      Label                 Len Flag";
}  // namespace

CLstFmtWnd* CLstFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CLstFmtWnd>(frame, rect, identity, "LSTFMT", "Lst Fmt");
}

// Kind, table and description must replace the frame's last choice before CreateEditor, because
// OnCreate already loads the rows with them.
CLstFmtWnd* CLstFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int kind, int table,
                             const std::string& description) {
  auto* w = new CLstFmtWnd(&frame, kListIdentity);
  w->m_nKind = kind;
  w->m_nTable = table;
  w->m_strDesc = description;
  if (w->CreateEditor(rect, "LSTFMT", "Lst Fmt")) return w;
  delete w;
  return nullptr;
}

CLstFmtWnd::CLstFmtWnd(CFormFrame* pFrame, int identity) : CRowListEditor(pFrame, identity, kMsgSave, kMsgSaveHelp) {
  if (pFrame) {
    m_nKind = pFrame->LastChoice().number;
    m_nTable = pFrame->LastChoice().table;
    m_strDesc = pFrame->LastChoice().caption;
  }
  win::MessageMap<CLstFmtWnd>(this)
      .on(win::WM_CREATE, &CLstFmtWnd::OnCreate)
      .on(win::WM_PAINT, &CLstFmtWnd::OnPaint)
      .on(win::WM_SIZE, &CLstFmtWnd::OnSize)
      .control(win::CBN_SELCHANGE, kListNumberId, &CLstFmtWnd::OnListNumber)
      .control(win::EN_CHANGE, kConditionId, &CLstFmtWnd::OnConditionChange);
}

// Destroys the window while the child controls and rows that its handlers use still exist.
CLstFmtWnd::~CLstFmtWnd() { destroy(); }

win::LResult CLstFmtWnd::OnCreate(win::Message&) {
  CStationCaptionTexts texts;
  m_strDesc = ExpandCaptionRefs(m_strDesc, true, texts);
  SetFrameTitle(formatText("Customization  Maintenance List [%d - %s]", m_nKind, m_strDesc));
  dao::Database* db = StationGlobals().pDatabase;
  m_pRecord = std::make_unique<CTblData>(db, "LST");
  if (db && db->isOpen()) m_pRecord->Init(kLstTable);
  CreateList();
  const int cw = m_nCharWidth, lh = m_nLineHeight;
  // The height of 20 lines includes the part that drops down, not just the closed box.
  m_listNo.create(this, kListNumberId, win::Rect{2 * cw, lh, 12 * cw, 21 * lh},
                  win::WS_CHILD | win::WS_VISIBLE | win::WS_VSCROLL | win::WS_TABSTOP | win::CBS_DROPDOWNLIST);
  // The captions count from 1, but the box index counts from 0 and is what the rows carry: "List
  // 1" is stored as LST 0.
  for (int n = 1; n <= kLists; ++n) m_listNo.addString(formatText("List %d", n));
  m_listNo.setCurSel(0);
  m_condLabel.create(this, -1, win::Rect{14 * cw, lh, 25 * cw, 2 * lh}, win::WS_CHILD | win::WS_VISIBLE,
                     "Condition:");
  m_cond.create(this, kConditionId, win::Rect{25 * cw, lh, 58 * cw, lh * 5 / 2},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_TABSTOP | win::ES_AUTOHSCROLL);
  for (win::Window* w : {static_cast<win::Window*>(&m_listNo), static_cast<win::Window*>(&m_condLabel),
                         static_cast<win::Window*>(&m_cond)})
    w->setFont(win::Font::fixedPitch());
  m_nList = 0;
  // Load fills the condition box and the list, so it has to follow the creation of all controls.
  Load();
  m_list.setFocus();
  return 0;
}

win::LResult CLstFmtWnd::OnSize(win::Message&) {
  PlaceList();
  return 0;
}

win::LResult CLstFmtWnd::OnPaint(win::Message&) {
  PaintHeading(kHeading);
  return 0;
}

// The precision in each text format cuts longer values, so the columns stay under the heading. A
// negative string number means no label and is not looked up.
std::string CLstFmtWnd::ItemLine(const CLstItem& item) {
  const std::string label = item.str < 0 ? std::string() : LangString(item.str);
  return formatText("%3d %-20.20s %-10.10s %-20.20s %4d  %3d", static_cast<int>(item.cnt), item.cond, item.fld,
                    label, item.len, static_cast<int>(item.flg));
}

// Numbers the item by its position while building its line, so inserted and erased rows leave no
// gaps: index 0 shows as 1.
std::string CLstFmtWnd::Line(int i) {
  CLstItem& item = m_items[static_cast<std::size_t>(i)];
  item.cnt = static_cast<std::uint8_t>(i + 1);
  return ItemLine(item);
}

bool CLstFmtWnd::Load() {
  m_items.clear();
  m_nCurrent = -1;
  m_header.reset();
  m_mark.reset();
  m_strCond.clear();
  // The rows go back to the language they were read in, also after a
  // language switch while the editor is open.
  m_nLang = CurrentLanguage();
  if (auto rs = OpenEditorRows(*m_pRecord, RowsFilter(), "[CNT]", "LST")) {
    try {
      for (; !rs->IsEOF(); rs->MoveNext()) {
        CLstItem item{m_pRecord->GetByte("CNT"), m_pRecord->GetStr("COND"), m_pRecord->GetStr("FLD"),
                      m_pRecord->GetLong("STR"), m_pRecord->GetLong("LEN"), m_pRecord->GetByte("FLG")};
        // Sorts the rows into their three roles. A row with CNT 0 is the header only if its field
        // is "X"; with another field it is kept as a column and gets a new number.
        if (item.cnt == kMarkCnt) m_mark = item;
        else if (item.cnt == kHeaderCnt && item.fld == "X") m_header = item;
        else m_items.push_back(std::move(item));
      }
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, "LST", false);
    }
  }
  if (m_header) m_strCond = m_header->cond;
  // Setting the text makes the box send a change notice, which must not mark the freshly loaded
  // list as modified.
  m_bFilling = true;
  m_cond.setText(m_strCond);
  m_bFilling = false;
  if (!m_items.empty()) m_nCurrent = 0;
  RefillList();
  return true;
}

void CLstFmtWnd::Reload() {
  ClearModified();
  Load();
}

void CLstFmtWnd::OnConditionChange() {
  if (!m_bFilling && m_cond.text() != m_strCond) SetModified();
}

// The box already shows the new choice here, while m_nList still names the old list. CanClose must
// run before the number changes, or its save would write the old columns over the new list.
void CLstFmtWnd::OnListNumber() {
  const int chosen = m_listNo.curSel();
  if (chosen < 0 || chosen == m_nList) return;
  if (CanClose() == 2) {
    // A refused switch puts the box back on the old list; setting the selection from code sends no
    // new change notice.
    m_listNo.setCurSel(m_nList);
    return;
  }
  m_nList = chosen;
  // Answering No leaves the modified mark set, so it is cleared before the other list is read.
  ClearModified();
  Load();
}

bool CLstFmtWnd::RunFieldDialog(CLstItem& item) {
  CLstFieldDlg dlg(item, m_nTable);
  return dlg.Run(this) == win::IDOK;
}

// The dialog works on a copy, so a cancelled edit leaves the row as it was.
bool CLstFmtWnd::EditAt(int i) {
  CLstItem copy = m_items[static_cast<std::size_t>(i)];
  if (!RunFieldDialog(copy)) return false;
  m_items[static_cast<std::size_t>(i)] = std::move(copy);
  return true;
}

// The row enters the vector only after OK. `at` may equal the number of rows, which appends it;
// the string number -1 stands for no label until one is chosen.
bool CLstFmtWnd::InsertAt(int at) {
  CLstItem item{0, "", "\"Insert Field\"", -1, 96, 0};
  if (!RunFieldDialog(item)) return false;
  m_items.insert(m_items.begin() + at, std::move(item));
  return true;
}

// Load and Write share this filter, so exactly the rows of the list being edited are replaced.
// Kind 3, language 1 and the first list give "[LANG] = 1 And [TBL] = 3 And [LST] = 0".
std::string CLstFmtWnd::RowsFilter() const {
  return formatText("[LANG] = %d And [TBL] = %d And [LST] = %d", m_nLang, m_nKind, m_nList);
}

bool CLstFmtWnd::Write() {
  // A list without columns and without a mark row is not stored: the
  // maintenance window would show nothing of it.
  if (m_items.empty() && !m_mark) {
    StationMessage("The list has no column and was not saved", kProductName, msgbox::Ok | msgbox::IconExclamation);
    return false;
  }
  auto rows = OpenEditorRows(*m_pRecord, RowsFilter(), {}, "LST");
  if (!rows) return false;
  CIdRecordset& rs = *rows;
  // A loaded header keeps its other values and takes only the condition from the box; a list
  // without one gets a new header, recognised by its "X" on the next load.
  CLstItem header = m_header.value_or(CLstItem{kHeaderCnt, "", "X", 0, 0, 0});
  header.cond = m_cond.text();
  auto add = [&](const CLstItem& item) {
    rs.AddNew();
    m_pRecord->ClearAll(1);
    m_pRecord->SetLong("LANG", m_nLang);
    m_pRecord->SetLong("TBL", m_nKind);
    m_pRecord->SetByte("LST", static_cast<std::uint8_t>(m_nList));
    m_pRecord->SetByte("CNT", item.cnt);
    m_pRecord->SetStr("COND", item.cond);
    m_pRecord->SetStr("FLD", item.fld);
    m_pRecord->SetLong("STR", item.str);
    m_pRecord->SetLong("LEN", item.len);
    m_pRecord->SetByte("FLG", item.flg);
    rs.Update();
  };
  const bool done = SaveTransaction(*StationGlobals().pDatabase, "LST FMT", [&] {
    // Deleting and adding share one transaction, because a failure between them would otherwise
    // leave the list without its rows. MoveNext is needed after each Delete, as a deleted row
    // stays current until then.
    for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    add(header);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      CLstItem item = m_items[i];
      // The same numbering as in Line: three columns are stored as CNT 1, 2 and 3, after the
      // header's 0.
      item.cnt = static_cast<std::uint8_t>(i + 1);
      add(item);
    }
    if (m_mark) add(*m_mark);
    return true;
  });
  rs.Close();
  // After a failed write the loaded header, the condition and the modified mark stay, so the user
  // can try again.
  if (!done) return false;
  m_header = header;
  m_strCond = header.cond;
  ClearModified();
  return true;
}

// Returns 0 to let the window close or the list change, and 2 to stay. Answering No returns 0
// without touching the rows in memory or the mark.
int CLstFmtWnd::CanClose() {
  if (!IsModified()) return 0;
  const int answer = StationLangMessageOver(this, kMsgSave, kMsgSaveHelp, kYesNoCancel | msgbox::IconQuestion);
  if (answer == msgbox::IdCancel) return 2;
  // A write that failed or stored nothing keeps the editor and its changes.
  if (answer == msgbox::IdYes && !Write()) return 2;
  return 0;
}
