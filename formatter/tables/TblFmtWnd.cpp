/*
 * Edits one table's field definitions in memory and writes them out in a single transaction. Load
 * fills m_fields; insert, edit and delete then change only that vector, redraw the list and mark
 * the editor modified, so nothing reaches the database before Write. Write stores the definition
 * rows, and ChangeTables then brings the tables into line, aligning their columns or, once
 * m_bRecreate is set, exporting and re-creating each one. m_nCurrent is both the selected row and
 * the index into m_fields, -1 for none, so list and vector must keep the same order.
 */
#include "formatter/tables/TblFmtWnd.h"

#include <algorithm>
#include <filesystem>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/station/SysLog.h"
#include "formatter/FormFrame.h"
#include "formatter/tables/TblDialog.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/NameUtil.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgSave = 9980, kMsgSaveHelp = 9981;
constexpr int kMsgNoFields = 11363;

// The slash is added only when missing: "data" and "data/" both give "data/Backup1", and an empty
// data folder gives the relative "Backup1".
std::string BackupFolder() {
  std::string folder = StationConfig().strDataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Backup1";
}

}  // namespace

CTblFmtWnd* CTblFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CTblFmtWnd>(frame, rect, identity, "TBLFMT", "Tbl Fmt");
}

// The identity carries the table number: 100045 is table 45. Loading waits for WM_CREATE.
CTblFmtWnd::CTblFmtWnd(CFormFrame* pFrame, int identity)
    : CFmtListEditor(pFrame, identity, kMsgSave, kMsgSaveHelp, kHeader, 2, 3), m_nTable(identity - kIdentityBase) {
  win::MessageMap<CTblFmtWnd>(this).on(win::WM_CREATE, &CTblFmtWnd::OnCreate);
}

CTblFmtWnd::~CTblFmtWnd() { destroy(); }

win::LResult CTblFmtWnd::OnCreate(win::Message&) {
  const char* title = GetTableTitle(m_nTable);
  if (Frame()) Frame()->setText(std::string(kProductName) + "  Customization  Table " + (title ? title : ""));
  // The list must exist before Load, which ends in Redraw and fills it.
  CreateList();
  Load();
  ShowList();
  return 0;
}

std::string CTblFmtWnd::ListLine(const CTblField& f) {
  return formatText("%4d %-15.15s %-7.7s  %3d   %3d  %-40.40s", f.ky, f.id, tbldefs::TypeName(f.typ), f.ln, f.flg, f.pr);
}

// False only when the database is not open. A failed read is reported and leaves an empty list,
// which Write refuses to save.
bool CTblFmtWnd::Load() {
  m_fields.clear();
  m_nCurrent = -1;
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  m_nDefinition = tbldefs::DefinitionOf(m_nTable, *db);
  const std::string table = tbldefs::DefinitionTable(m_nDefinition);
  try {
    m_fields = tbldefs::ReadFields(*db, m_nDefinition);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {table});
    m_fields.clear();
  }
  if (!m_fields.empty()) m_nCurrent = 0;
  Redraw();
  return true;
}

// Renumbers ky from 1 in list order, so a field inserted at index 0 becomes 1 and the rest move
// up. Each change of order or count has to end here.
void CTblFmtWnd::Redraw() {
  m_list.resetContent();
  int ky = 1;
  for (CTblField& f : m_fields) {
    f.ky = ky++;
    m_list.addString(ListLine(f));
  }
  if (m_nCurrent >= static_cast<int>(m_fields.size())) m_nCurrent = -1;
  m_list.setCurSel(m_nCurrent);
}

void CTblFmtWnd::DeleteCurrent() {
  if (m_nCurrent < 0) return;
  // A reference into m_fields: not to be used after the erase below.
  const CTblField& f = m_fields[static_cast<std::size_t>(m_nCurrent)];
  dao::Database* db = StationGlobals().pDatabase;
  std::vector<std::string> keys;
  if (db && db->isOpen()) keys = tbldefs::KeyFieldsOf(m_nDefinition, *db);
  // The catalog's keys are checked too, and a null one is skipped; the match ignores case.
  for (const char* key : {GetTableKeyField(m_nTable), GetTableKey2Field(m_nTable)})
    if (key) keys.emplace_back(key);
  for (const std::string& key : keys) {
    if (!dao::equalsNoCase(key, f.id)) continue;
    StationMessage(formatText("Cannot delete key field [%s]", f.id), kProductName, msgbox::Ok | msgbox::IconExclamation);
    return;
  }
  if (StationMessage(formatText("Are you sure you want to delete field [%s]?\r\n\r\n"
                                "All data from field will be lost when changes are saved.",
                                f.id),
                     kProductName, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes)
    return;
  m_fields.erase(m_fields.begin() + m_nCurrent);
  // The index now names the field that followed. Deleting index 4 of 5 leaves 4 fields, so nothing
  // stays current.
  if (m_nCurrent >= static_cast<int>(m_fields.size())) m_nCurrent = -1;
  Redraw();
  SetModified();
}

void CTblFmtWnd::InsertEntry() {
  // Read before the dialog runs, as Shift may be released by the time it closes.
  const bool shift = win::Loop::current().keyHeld(win::VK_SHIFT);
  win::Window* focus = win::Window::focus();
  CTblField f;
  f.id = "NEWFLD";
  f.typ = 1;
  f.pr = "New Field";
  CTblDialog dlg(f, m_fields, true);
  if (dlg.Run(this) == win::IDOK) {
    // No current field (an empty list, or the last one deleted): at the end.
    int at = static_cast<int>(m_fields.size());
    // With index 2 current, Insert puts the new field at 2 and moves the old one to 3;
    // Shift+Insert puts it at 3.
    if (m_nCurrent >= 0) at = shift ? m_nCurrent + 1 : m_nCurrent;
    m_fields.insert(m_fields.begin() + at, std::move(f));
    m_nCurrent = at;
    Redraw();
    SetModified();
  }
  if (focus && focus->alive()) focus->setFocus();
}

void CTblFmtWnd::EditCurrent() {
  if (m_nCurrent < 0) return;
  win::Window* focus = win::Window::focus();
  CTblField& f = m_fields[static_cast<std::size_t>(m_nCurrent)];
  CTblDialog dlg(f, m_fields, false);
  if (dlg.Run(this) == win::IDOK) {
    // Stays set until a Write succeeds: a length taken from 20 to 24 and back to 20 still
    // re-creates the tables.
    if (dlg.TypeOrLengthChanged()) m_bRecreate = true;
    Redraw();
    SetModified();
  }
  if (focus && focus->alive()) focus->setFocus();
}

bool CTblFmtWnd::ChangeTables(dao::Database& db, std::string& table, std::string& why) {
  const std::vector<std::string> tables = tbldefs::TablesOf(m_nDefinition, db);
  // Put back only after the last table. A false return or an exception on the way leaves their
  // return to Write's rollback.
  const std::vector<dao::QueryDef> queries = tbldefs::SetQueriesAside(db, tables);
  for (const std::string& name : tables) {
    table = name;
    if (!m_bRecreate) {
      tbldefs::AlignColumns(db, name, m_fields);
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories(BackupFolder(), ec);
    if (!tbldefs::RecreateTable(db, name, m_nDefinition, m_fields, BackupFolder() + "/" + name + ".ASC",
                                Frame() ? Frame()->SysLog() : nullptr, why))
      return false;
  }
  // From here an error concerns a query, so the report names the first one instead of the last
  // table.
  if (!queries.empty()) table = queries.front().name;
  tbldefs::PutQueriesBack(db, queries);
  return true;
}

bool CTblFmtWnd::Write() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  if (m_fields.empty()) {
    StationLangMessageOver(this, kMsgNoFields, -1, msgbox::IconExclamation);
    return false;
  }
  // Asked before anything is written: No leaves every row and table alone.
  if (m_bRecreate &&
      StationMessage("Field type or length changes require recreating the table.\r\n"
                     "All records will be exported and then imported into the new table. Continue?",
                     kProductName, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes)
    return false;
  dao::Workspace& ws = db->workspace();
  // Begins as the definition table, so an error in WriteFields is reported against that;
  // ChangeTables moves the name on.
  std::string table = tbldefs::DefinitionTable(m_nDefinition), why;
  bool done = false;
  {
    win::WaitCursor wait;
    try {
      ws.beginTrans();
      tbldefs::WriteFields(*db, m_nDefinition, m_fields);
      // False skips the commit, and the loop after the try rolls back, definition rows included.
      if (ChangeTables(*db, table, why)) {
        ws.commitTrans();
        done = true;
      }
    } catch (const dao::DaoError& e) {
      while (ws.inTransaction()) ws.rollback();
      StationReportDaoError(e, table, false);
    }
    while (ws.inTransaction()) ws.rollback();
  }
  // Said once the transaction is gone, so that nobody waits on the question.
  if (!why.empty()) StationMessage(why, kProductName, msgbox::Ok | msgbox::IconExclamation);
  if (!done) return false;
  // Cleared only after the commit, so a failed save keeps the edits and the need to re-create for
  // another try.
  m_bRecreate = false;
  ClearModified();
  return true;
}

bool CTblFmtWnd::Save() {
  if (!IsModified()) return true;
  return Write();
}
