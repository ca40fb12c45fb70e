/*
 * Edits one ASCII output format: a form on top holds the filter, sort and per-record values, and a
 * list below shows the fields of the current record. The window's identity picks the database
 * table, whose rows LoadFormat reads into m_format. Edits change that copy in memory and mark the
 * window modified; Save compares the form with it and has WriteFormat replace the stored rows in
 * one transaction. m_nRecord and m_nField name the current record and field for nearly every
 * method, with -1 meaning no field. The form exists only if the database was open at creation, so
 * code that uses it checks m_pForm first.
 */
#include "formatter/AscFmtWnd.h"

#include <algorithm>

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/expr/TblSet.h"
#include "platform/dao/Recordset.h"
#include "common/ui/QetWnd.h"
#include "formatter/EditFieldDlg.h"
#include "formatter/FormFrame.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgSave = 8500, kMsgSaveHelp = 8501;
constexpr int kFormatDefinitions = 46, kTableFormatDefinitions = 49;

struct FormatKind {
  int command;
  const char* caption;
  const char* table;
};
constexpr FormatKind kKinds[] = {
    {formcmd::AscDisk, "ASCII Disk Utilities Format", "ASCD"},
    {formcmd::AscDisk2, "ASCII Disk Utilities Format 2", "ASCD2"},
    {formcmd::AscDisk3, "ASCII Disk Utilities Format 3", "ASCD3"},
    {formcmd::AscTran, "ASCII Transaction Format", "ASCT"},
    {formcmd::AscVoid, "ASCII Void Format", "ASCV"},
    {formcmd::AscTables, "ASCII Data Table Format", "ASCA"},
};
// An unknown command gets entry 3, the transaction format, so reordering kKinds changes the
// fallback.
const FormatKind& KindOf(int command) {
  for (const FormatKind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[3];
}

}  // namespace

// Delete, Insert and Return go to onKey and never reach the list box itself. Without a handler
// they are ordinary list keys.
win::LResult CAscFmtList::windowProc(win::Message& m) {
  if (m.id == win::WM_KEYDOWN && onKey) {
    const int vk = static_cast<int>(m.wParam);
    if (vk == win::VK_DELETE || vk == win::VK_INSERT || vk == win::VK_RETURN) {
      onKey(vk);
      return 0;
    }
  }
  return ListBox::windowProc(m);
}

CAscFmtWnd* CAscFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CAscFmtWnd>(frame, rect, identity, "ASCFMT", "Asc Fmt");
}

// The table and caption are fixed here from the identity; the window's contents are made later, in
// OnCreate.
CAscFmtWnd::CAscFmtWnd(CFormFrame* pFrame, int identity) : CFmtEditor(pFrame, identity, kMsgSave, kMsgSaveHelp) {
  const FormatKind& kind = KindOf(identity);
  m_strTable = kind.table;
  m_strCaption = kind.caption;
  win::MessageMap<CAscFmtWnd>(this)
      .on(win::WM_CREATE, &CAscFmtWnd::OnCreate)
      .on(win::WM_PAINT, &CAscFmtWnd::OnPaint)
      .on(win::WM_SIZE, &CAscFmtWnd::OnSize)
      .on(WM_FIELDCHANGED, &CAscFmtWnd::OnFieldChanged)
      .control(win::LBN_SELCHANGE, kListId, &CAscFmtWnd::OnListSelect)
      .control(win::LBN_DBLCLK, kListId, &CAscFmtWnd::OnListDblClick);
  // The list passes on just three keys, so the last branch is Return.
  m_list.onKey = [this](int vk) {
    if (vk == win::VK_DELETE) DeleteField();
    else if (vk == win::VK_INSERT) InsertField();
    else EditField();
  };
}

// The form goes first: a message that arrives while destroy() runs then finds m_pForm null and
// takes the paths without a form. It also holds a plain pointer to m_pFormRec, which must still
// exist when it is deleted.
CAscFmtWnd::~CAscFmtWnd() {
  m_pForm.reset();
  destroy();
  if (m_pTran) m_pTran->CloseSets();
}

win::LResult CAscFmtWnd::OnCreate(win::Message&) {
  SetFrameTitle(m_strCaption);
  MeasureFixedFont(m_nCharWidth, m_nLineHeight);
  const bool tables = Identity() == formcmd::AscTables;
  dao::Database* db = StationGlobals().pDatabase;
  m_pRecord = std::make_unique<CTblData>(db, m_strTable);
  // This record has no database behind it; it merely holds the values the form shows and edits.
  // TakeFormValues and FieldChanged read them back by these names.
  m_pFormRec = std::make_unique<CTblData>(nullptr, "ASCFMT");
  if (tables) m_pFormRec->AddField("TBL", FLD_BYTE, 0, 3, "Table");
  m_pFormRec->AddField("FILTER", FLD_STRING, 0, 50, "Filter");
  m_pFormRec->AddField("SORT", FLD_STRING, 0, 50, "Sort");
  m_pFormRec->AddField("LIST", FLD_BYTE, 0, 3, "Record");
  m_pFormRec->AddField("COND", FLD_STRING, 0, 50, "Condition");
  m_pFormRec->AddField("FLG", FLD_BYTE, 0, 3, "Filter Flags");
  m_pFormRec->AddField("RECFLG", FLD_BYTE, 0, 3, "Record Flags");
  if (db && db->isOpen()) {
    m_pRecord->Init(tables ? kTableFormatDefinitions : kFormatDefinitions);
    // LoadFormat and WriteFormat filter the table formats on TBL, so the record needs the field
    // even when the definitions do not give it.
    if (tables && !m_pRecord->FindField("TBL")) m_pRecord->AddField("TBL", FLD_LONGINT, 0, 10, "Table");
    m_pForm = std::make_unique<CDspList>(m_pFormRec.get());
    win::TextMetrics metrics;
    if (auto dc = getDC()) metrics = dc->textMetrics();
    // The form's own cell (the data-driven forms' line) measures its five lines.
    m_nFormCell = std::max(m_nLineHeight, metrics.height + metrics.externalLeading + 3);
    m_pForm->SetupFields(tables ? 1002 : 1001, metrics, SysSettings().pRecord.get());
    m_pForm->SetBkBrush(&m_white);
    m_pForm->CreateEditPrompts(this);
    m_pForm->SelectPage(0);
  }
  m_list.create(this, kListId, win::Rect{0, 0, 10, 10},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY | win::WS_TABSTOP);
  m_list.setFont(win::Font::fixedPitch());
  // Must follow the creation of the list, which LoadFormat fills through RefreshList.
  LoadFormat();
  if (db && db->isOpen()) {
    m_pTran = std::make_unique<COutputTranUtl>(db, SysSettings().pRecord.get(), StationGlobals().pSysLog, this, 0,
                                               true, false);
    m_pTotals = std::make_unique<CTblData>(db, "TOT");
    m_pTotals->Init(30);
    // The set receives a plain pointer, so m_pTotals has to live as long as m_pTran uses it.
    m_pTran->m_pSet->AddTable(m_pTotals.get());
  }
  win::Message size;
  OnSize(size);  // the form and the list exist only now
  return 0;
}

// The form takes five cells, then one text line is left free for the heading that OnPaint draws.
// With a cell of 20 and a line of 16, the form ends at 100 and the list starts at 116.
win::LResult CAscFmtWnd::OnSize(win::Message&) {
  const win::Rect c = clientRect();
  m_list.move(win::Rect{0, 5 * m_nFormCell + m_nLineHeight, c.width(), c.height()});
  if (m_pForm) m_pForm->Size(c.width(), 5 * m_nFormCell);
  return 0;
}

win::LResult CAscFmtWnd::OnPaint(win::Message&) {
  auto dc = beginPaint();
  if (!dc) return 0;
  dc->fillRect(clientRect(), m_white);
  dc->selectFont(win::Font::fixedPitch());
  dc->setBkMode(win::TRANSPARENT);
  // The heading's columns match the widths in ListLine; change both together.
  dc->textOut({3, 5 * m_nFormCell}, "  ID Len Dec Flg Sty Cond                 Output");
  return 0;
}

// The precisions cut the condition to 20 characters and the expression to 40 so the columns stay
// aligned. This affects the display alone; the field keeps its full texts.
std::string CAscFmtWnd::ListLine(const CAscField& f) {
  return formatText("%4d %3d %3d %3d %3d %-20.20s %-40.40s", f.number, static_cast<int>(f.ln), static_cast<int>(f.dp),
                    static_cast<int>(f.flg), static_cast<int>(f.sty), f.cond, f.exp);
}

void CAscFmtWnd::ShowRecordValues() {
  if (!m_pForm) return;
  const CAscRecordFmt& r = m_format.records[static_cast<std::size_t>(m_nRecord)];
  m_pForm->SetStr("COND", r.cond);
  m_pForm->SetByte("RECFLG", r.flg);
  m_pForm->SetByte("LIST", static_cast<std::uint8_t>(m_nRecord));
}

// Renumbers the fields from 1 in their present order, so numbers stay without gaps after an insert
// or delete. A current field past the end becomes -1, which also clears the list's selection.
void CAscFmtWnd::RefreshList() {
  CAscRecordFmt& r = m_format.records[static_cast<std::size_t>(m_nRecord)];
  m_list.resetContent();
  int k = 1;
  for (CAscField& f : r.fields) {
    f.number = k++;
    m_list.addString(ListLine(f));
  }
  if (m_nField >= static_cast<int>(r.fields.size())) m_nField = -1;
  m_list.setCurSel(m_nField);
  ShowRecordValues();
}

// Clears the format before anything can fail, so a false return leaves it empty. An error while
// reading rows is different: it is reported, the rows taken so far stay, and the result is still
// true.
bool CAscFmtWnd::LoadFormat() {
  m_format.Clear();
  m_nField = -1;
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  CIdRecordset rs(*db, *m_pRecord);
  if (Identity() == formcmd::AscTables) rs.SetFilter(formatText("[TBL] = %d", m_nTable));
  rs.SetSort("[ID]");
  if (!rs.OpenReported(m_strTable, m_strTable)) return false;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) m_format.TakeRow(*m_pRecord);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, m_strTable, false);
  }
  rs.Close();
  // Selects the first field of the current record if it has one; for the other records the loop
  // does nothing.
  for (int n = 0; n < CAscFormat::kRecords && m_nField < 0; ++n)
    if (n == m_nRecord && !m_format.records[static_cast<std::size_t>(n)].fields.empty()) m_nField = 0;
  if (m_pForm) {
    m_pForm->SetStr("FILTER", m_format.filter);
    m_pForm->SetByte("FLG", m_format.filterFlg);
    m_pForm->SetStr("SORT", m_format.sort);
    if (Identity() == formcmd::AscTables) m_pForm->SetByte("TBL", static_cast<std::uint8_t>(m_nTable));
  }
  RefreshList();
  return true;
}

// Copies the form into m_format and marks the window modified only where a value differs, so
// saving an untouched form writes nothing.
void CAscFmtWnd::TakeFormValues() {
  if (!m_pForm) return;
  auto take = [this](auto& member, auto value) {
    if (member == value) return;
    member = value;
    SetModified();
  };
  take(m_format.filter, m_pForm->GetStr("FILTER"));
  take(m_format.filterFlg, m_pForm->GetByte("FLG"));
  take(m_format.sort, m_pForm->GetStr("SORT"));
  CAscRecordFmt& r = m_format.records[static_cast<std::size_t>(m_nRecord)];
  take(r.cond, m_pForm->GetStr("COND"));
  take(r.flg, m_pForm->GetByte("RECFLG"));
}

win::LResult CAscFmtWnd::OnFieldChanged(win::Message& m) {
  if (!m_pForm) return 0;
  if (CDspField* f = m_pForm->FieldAt(static_cast<int>(m.wParam))) FieldChanged(f->GetName());
  return 0;
}

// m_bSwitching blocks re-entry: the code below sets form values itself, and a change notice from
// that must not start another switch.
void CAscFmtWnd::FieldChanged(const std::string& name) {
  if (!m_pForm || m_bSwitching) return;
  if (name == "LIST") {
    const int record = m_pForm->GetByte("LIST");
    if (record == m_nRecord || record >= CAscFormat::kRecords) return;
    // The record part of the form belongs to the record being left.
    CAscRecordFmt& r = m_format.records[static_cast<std::size_t>(m_nRecord)];
    const std::string cond = m_pForm->GetStr("COND");
    const std::uint8_t flg = m_pForm->GetByte("RECFLG");
    if (cond != r.cond || flg != r.flg) {
      r.cond = cond;
      r.flg = flg;
      SetModified();
    }
    // Changes only after the old record has taken its COND and RECFLG, since RefreshList
    // overwrites both with the new record's values.
    m_nRecord = record;
    m_nField = m_format.records[static_cast<std::size_t>(record)].fields.empty() ? -1 : 0;
    m_bSwitching = true;
    RefreshList();
    m_bSwitching = false;
  } else if (name == "TBL" && Identity() == formcmd::AscTables) {
    const int table = m_pForm->GetByte("TBL");
    if (table == m_nTable) return;
    if (CanClose() == 2) {  // Cancel keeps the format being edited, and its table
      m_bSwitching = true;
      m_pForm->SetByte("TBL", static_cast<std::uint8_t>(m_nTable));
      m_bSwitching = false;
      return;
    }
    // Set after CanClose, so that a save made while it asks still goes under the old table number.
    m_nTable = table;
    ClearModified();
    m_bSwitching = true;
    LoadFormat();
    m_bSwitching = false;
  }
}

void CAscFmtWnd::OnListSelect() {
  const int sel = m_list.curSel();
  const auto& fields = m_format.records[static_cast<std::size_t>(m_nRecord)].fields;
  m_nField = sel >= 0 && sel < static_cast<int>(fields.size()) ? sel : -1;
}

// Works on the caller's field but writes to it only on OK; after Cancel it is unchanged. The
// newest transaction is open while the dialog runs and is closed again on either result.
bool CAscFmtWnd::RunFieldDialog(CAscField& f) {
  if (m_pTran) OpenNewestTran(*m_pTran, Frame());
  win::Window* focus = win::Window::focus();
  CEditFieldDlg dlg;
  dlg.m_pSettings = SysSettings().pRecord.get();
  dlg.m_pDb = StationGlobals().pDatabase;
  dlg.m_bNoUnits = dlg.m_bWidth0 = true;
  dlg.m_pTran = m_pTran.get();
  dlg.m_nId = f.number;
  dlg.m_byLn = f.ln;
  dlg.m_byDp = f.dp;
  dlg.m_byFlg = f.flg;
  dlg.m_strCond = f.cond;
  dlg.m_strExp = f.exp;
  dlg.m_bySty = f.sty;
  const bool ok = dlg.Run(this) == win::IDOK;
  if (ok) {
    f.ln = dlg.m_byLn;
    f.dp = dlg.m_byDp;
    f.flg = dlg.m_byFlg;
    f.cond = dlg.m_strCond;
    f.exp = dlg.m_strExp;
    f.sty = dlg.m_bySty;
    f.changed = true;
  }
  // The window that had the focus may have been destroyed while the dialog ran, hence the alive
  // check.
  if (focus && focus->alive()) focus->setFocus();
  if (m_pTran) CloseNewestTran(*m_pTran);
  return ok;
}

void CAscFmtWnd::EditField() {
  auto& fields = m_format.records[static_cast<std::size_t>(m_nRecord)].fields;
  if (m_nField < 0 || m_nField >= static_cast<int>(fields.size())) return;
  // The dialog gets a copy, so the list and the modified mark change only once it is accepted.
  CAscField copy = fields[static_cast<std::size_t>(m_nField)];
  if (!RunFieldDialog(copy)) return;
  fields[static_cast<std::size_t>(m_nField)] = copy;
  RefreshList();
  SetModified();
}

void CAscFmtWnd::InsertField() {
  // Read before the dialog opens, because the user will have released Shift by the time it closes.
  const bool shift = win::Loop::current().keyHeld(win::VK_SHIFT);
  auto& fields = m_format.records[static_cast<std::size_t>(m_nRecord)].fields;
  if (static_cast<int>(fields.size()) >= CAscFormat::kMaxFields) {
    StationMessage(formatText("A record holds at most %d fields", CAscFormat::kMaxFields), kProductName,
                   msgbox::Ok | msgbox::IconExclamation);
    return;
  }
  CAscField f;
  f.ln = 10;
  f.cond = "1";
  f.exp = "\"Insert Field\"";
  if (!RunFieldDialog(f)) return;
  int at = static_cast<int>(fields.size());  // no current field: at the end
  // Plain Insert puts the new field before the current one, Shift+Insert after it. With field 1 of
  // three current, the new one lands at index 1, or at 2 with Shift.
  if (m_nField >= 0 && m_nField < static_cast<int>(fields.size())) at = shift ? m_nField + 1 : m_nField;
  fields.insert(fields.begin() + at, std::move(f));
  m_nField = at;
  RefreshList();
  SetModified();
}

void CAscFmtWnd::DeleteField() {
  auto& fields = m_format.records[static_cast<std::size_t>(m_nRecord)].fields;
  if (m_nField < 0 || m_nField >= static_cast<int>(fields.size())) return;
  fields.erase(fields.begin() + m_nField);
  // Deleting the last field leaves none selected; otherwise the same index now names the field
  // that followed. Of three fields, deleting index 1 keeps 1 current, deleting index 2 gives -1.
  if (m_nField >= static_cast<int>(fields.size())) m_nField = -1;
  RefreshList();
  SetModified();
}

bool CAscFmtWnd::WriteFormat() {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  const bool tables = Identity() == formcmd::AscTables;
  CIdRecordset rs(*db, *m_pRecord);
  // The table formats share one database table, and every row this recordset yields is deleted
  // below. Without the filter, saving one format would remove those of the other tables.
  if (tables) rs.SetFilter(formatText("[TBL] = %d", m_nTable));
  if (!rs.OpenReported(m_strTable, m_strTable)) return false;
  bool noFields = false;
  // Old rows are deleted and new ones added inside one transaction, and the callback's result
  // decides whether it is kept. noFields lives outside the callback so that the message can wait
  // until the recordset is closed.
  const bool done = SaveTransaction(*db, "TKT FMT", [&] {
    for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    // A format without fields is not stored: the rows stay as they were.
    noFields = m_format.AddRows(rs, *m_pRecord, tables ? m_nTable : -1) == 0;
    return !noFields;
  });
  rs.Close();
  if (noFields)
    StationMessage("The format has no field and was not saved", kProductName, msgbox::Ok | msgbox::IconExclamation);
  return done;
}

// The form is read first because an edited filter or sort does not mark the window by itself;
// testing IsModified earlier would miss such a change.
bool CAscFmtWnd::Save() {
  TakeFormValues();
  if (!IsModified()) return true;
  if (!WriteFormat()) return false;  // the mark stays: nothing was stored
  ClearModified();
  return true;
}

bool CAscFmtWnd::preTranslate(win::Message& m) {
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP || m.id == win::WM_SYSKEYDOWN || m.id == win::WM_SYSKEYUP) {
    const int vk = static_cast<int>(m.wParam);
    // Return and F2 to F12 are kept from dialogMessage, which could otherwise consume them. Return
    // has to arrive at the list, where it opens the current field for editing.
    if (vk == win::VK_RETURN || (vk >= win::VK_F2 && vk <= win::VK_F12)) return false;
  }
  return dialogMessage(m);
}
