/*
 * Keeps the current language's texts in m_entries and shows them as list lines. Load fills the
 * vector from the table, FillList rebuilds the list with one line per entry in the same order, and
 * m_nCurrent therefore indexes both. Insert, edit and delete change only the vector, refill the
 * list and mark the window modified. The database changes only in Write, which replaces all rows
 * of the language with the vector's entries.
 */
#include "formatter/tables/StrFmtWnd.h"

#include <algorithm>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/text/LangStrings.h"
#include "formatter/FormFrame.h"
#include "formatter/tables/CustomStrDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgSave = 9920, kMsgSaveHelp = 9921;
constexpr int kMsgNoEntries = 11367;
constexpr const char* kContext = "STR FMT";
constexpr const char* kHeading =
    " ID Type Ld Custom String                                                Default";

// Both the reading in Load and the deletion in Write use this filter, which is what keeps the rows
// of other languages out of the editor and untouched by a save.
std::string LangFilter() { return formatText("[LANG] = %d", CurrentLanguage()); }

// The column positions of STR in a recordset over it.
struct StrColumns {
  int id, type, preload, text, lang;
  explicit StrColumns(const dao::Recordset& rs)
      : id(rs.fieldIndex("ID")), type(rs.fieldIndex("TYP")), preload(rs.fieldIndex("LD")), text(rs.fieldIndex("STR")),
        lang(rs.fieldIndex("LANG")) {}
  // A negative index means the column was not found. Load and Write test this before the first
  // access by position.
  bool complete() const { return id >= 0 && type >= 0 && preload >= 0 && text >= 0 && lang >= 0; }
};

}  // namespace

CStrFmtWnd* CStrFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CStrFmtWnd>(frame, rect, identity, "StrFmt", "Str Fmt");
}

CStrFmtWnd::CStrFmtWnd(CFormFrame* pFrame, int identity)
    : CFmtListEditor(pFrame, identity, kMsgSave, kMsgSaveHelp, kHeading, 4, 5) {
  win::MessageMap<CStrFmtWnd>(this).on(win::WM_CREATE, &CStrFmtWnd::OnCreate);
}

CStrFmtWnd::~CStrFmtWnd() { destroy(); }

// Each code is two characters wide, blanks included, so the list columns stay aligned; a type
// outside 0-3 shows as "**".
const char* CStrFmtWnd::TypeCode(int type) {
  switch (type) {
    case 0: return "  ";
    case 1: return "MB";
    case 2: return "SB";
    case 3: return "SL";
    default: return "**";
  }
}

// "%-60.60s" both pads and cuts to 60 characters, which keeps the default text in its column. Only
// the line is cut; the entry keeps its full text.
std::string CStrFmtWnd::ListLine(const CustomStrEntry& e) {
  return formatText("%5d %s %s %-60.60s %-60.60s", e.nId, TypeCode(e.byType), e.bPreload ? "*" : " ", e.strText,
                    e.strDefault);
}

// The list must exist before FillList, and the column width must be known before a dialog can
// open. A failed Load does not stop the creation: the window then stands with an empty list.
win::LResult CStrFmtWnd::OnCreate(win::Message&) {
  SetFrameTitle("Customization  String List");
  CreateList();
  if (dao::Database* db = StationGlobals().pDatabase; db && db->isOpen()) {
    try {
      // The width stays at 255 unless a Text column STR with a positive size is found.
      for (const dao::FieldInfo& f : db->fields(GetTableName(kLangTableId)))
        if (f.name == "STR" && f.type == dao::FieldType::Text && f.size > 0) m_nTextWidth = f.size;
    } catch (const dao::DaoError&) {
      // Load says the table does not open.
    }
  }
  Load();
  FillList(-1);
  ShowList();
  return 0;
}

// Clears the entries first, so after any failure the editor holds nothing and has no current row.
// On success the first entry becomes current, if there is one.
bool CStrFmtWnd::Load() {
  m_entries.clear();
  m_nCurrent = -1;
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  const std::string table = GetTableName(kLangTableId);
  try {
    dao::RecordsetOptions o;
    o.filter = LangFilter();
    auto rs = db->openRecordset(table, dao::RecordsetType::Dynaset, o);
    const StrColumns c(*rs);
    // Throwing sends a table with a missing column through the same report as a table that does
    // not open.
    if (!c.complete()) throw dao::DaoError(dao::err::ItemNotFound, "Item not found in this collection.");
    for (; !rs->isEOF(); rs->moveNext()) {
      CustomStrEntry e;
      e.nId = static_cast<int>(rs->value(c.id).asInt());
      e.strText = rs->value(c.text).asText();
      e.byType = static_cast<std::uint8_t>(rs->value(c.type).asInt());
      e.bPreload = rs->value(c.preload).asBool();
      e.strDefault = BuiltInLangText(e.nId);
      m_entries.push_back(std::move(e));
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {table});
    // Rows read before the error are dropped too: Write replaces the whole language, so a partly
    // read list would cost the rows that were not reached.
    m_entries.clear();
    return false;
  }
  if (!m_entries.empty()) m_nCurrent = 0;
  return true;
}

// Passing -1 keeps the current index, as the editing methods do after setting it themselves;
// Reload passes a text number to find its row again. An index past the end becomes -1.
void CStrFmtWnd::FillList(int id) {
  m_list.resetContent();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].nId == id) m_nCurrent = static_cast<int>(i);
    m_list.addString(ListLine(m_entries[i]));
  }
  if (m_nCurrent >= static_cast<int>(m_entries.size())) m_nCurrent = -1;
  m_list.setCurSel(m_nCurrent >= 0 ? m_nCurrent : 0);
}

// Counts the unsaved entries as well as the loaded texts. A highest number of 9500 gives 10000,
// 10007 gives 10008, and with no texts at all the result is 10000.
int CStrFmtWnd::NewId() const {
  int highest = -1;
  if (const CLangStrings* texts = TheLangStrings()) highest = texts->GetHighestId();
  for (const CustomStrEntry& e : m_entries) highest = std::max(highest, e.nId);
  return std::max(highest + 1, kFirstOwnId);
}

bool CStrFmtWnd::RunDialog(CustomStrEntry& entry, int self) {
  // The callback tells the dialog whether a number is taken. Only number and type together clash,
  // so one number may occur under two types. An edited entry is not compared with itself; a new
  // one passes -1, which matches no index, and is compared with all.
  CCustomStrDlg dlg(entry, m_nTextWidth, [this, self](int id, int type) {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
      if (static_cast<int>(i) != self && m_entries[i].nId == id && m_entries[i].byType == type) return true;
    return false;
  });
  return dlg.Run(this) == win::IDOK;
}

void CStrFmtWnd::EditCurrent() {
  if (m_nCurrent < 0) return;
  win::Window* focus = win::Window::focus();
  // The dialog works on the element inside m_entries by reference, so the vector must not grow or
  // shrink while it runs.
  if (RunDialog(m_entries[static_cast<std::size_t>(m_nCurrent)], m_nCurrent)) {
    FillList(-1);
    SetModified();
  }
  if (focus && focus->alive()) focus->setFocus();
}

void CStrFmtWnd::InsertEntry() {
  // Read before the dialog opens: by the time it closes the user has long released the key.
  const bool shift = win::Loop::current().keyHeld(win::VK_SHIFT);
  win::Window* focus = win::Window::focus();
  CustomStrEntry e;
  e.nId = NewId();
  e.strDefault = BuiltInLangText(e.nId);
  if (RunDialog(e, -1)) {
    // With no current entry (the last one was deleted) it goes at the end.
    int at = static_cast<int>(m_entries.size());
    // With row 2 current, Insert puts the new entry at 2 and moves the old one to 3, while
    // Shift+Insert puts it at 3. The new entry becomes current either way.
    if (m_nCurrent >= 0) at = shift ? m_nCurrent + 1 : m_nCurrent;
    m_entries.insert(m_entries.begin() + at, std::move(e));
    m_nCurrent = at;
    FillList(-1);
    SetModified();
  }
  if (focus && focus->alive()) focus->setFocus();
}

void CStrFmtWnd::DeleteCurrent() {
  if (m_nCurrent < 0) return;
  m_entries.erase(m_entries.begin() + m_nCurrent);
  // After the erase the same index means the following entry; when the last one was deleted there
  // is none, and the current row is cleared.
  if (m_nCurrent >= static_cast<int>(m_entries.size())) m_nCurrent = -1;
  FillList(-1);
  SetModified();
}

bool CStrFmtWnd::Write() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  if (m_entries.empty()) {
    // Every text of the language would go: the stored rows stay.
    StationLangMessageOver(this, kMsgNoEntries, -1, msgbox::IconExclamation);
    return false;
  }
  const std::string table = GetTableName(kLangTableId);
  const int language = CurrentLanguage();
  // The deletion and the new rows belong in one transaction, since in between the language has no
  // texts at all. A missing column is found only after the deletion and leaves by an exception.
  const bool done = SaveTransaction(*db, kContext, [&] {
    db->deleteRows(table, LangFilter());
    auto rs = db->openRecordset(table, dao::RecordsetType::Dynaset);
    const StrColumns c(*rs);
    if (!c.complete()) throw dao::DaoError(dao::err::ItemNotFound, "Item not found in this collection.");
    for (const CustomStrEntry& e : m_entries) {
      rs->addNew();
      rs->setValue(c.lang, language);
      rs->setValue(c.id, e.nId);
      rs->setValue(c.text, e.strText);
      rs->setValue(c.type, static_cast<int>(e.byType));
      // True is written as -1, the value DAO uses for a Yes/No column.
      rs->setValue(c.preload, dao::Value(e.bPreload ? -1 : 0));
      rs->update();
    }
    return true;
  });
  if (!done) return false;
  // The programs' texts come from these rows: the next lookup reads them.
  if (CLangStrings* texts = TheLangStrings()) texts->SetLanguage(language);
  // Reached only after a successful save; a failed one leaves the window modified, so the next
  // Save writes again.
  ClearModified();
  return true;
}

void CStrFmtWnd::Reload() {
  // The number is taken before Load resets the index. If the stored rows no longer contain it,
  // FillList leaves the first entry current, as Load set it.
  const int id = m_nCurrent >= 0 ? m_entries[static_cast<std::size_t>(m_nCurrent)].nId : -1;
  ClearModified();
  Load();
  FillList(id);
  m_list.setFocus();
}
