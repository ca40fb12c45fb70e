// The record operations behind the maintenance window's buttons: clear the
// accumulators, delete (with the system log, the weight log and the media
// files), void, reprint, the ID table report, add a material to all orders
// and the unattended delete. Each takes the window's ID text as its keys.
#include <filesystem>
#include <system_error>

#include "common/ascii/Tokenizer.h"
#include "common/core/MediaNames.h"
#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/ListKeys.h"
#include "common/lists/ListServices.h"
#include "common/lists/MediaPlay.h"
#include "common/lists/RptDll.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/PrinterList.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
using listkeys::AllDigits;
using listkeys::NumberText;
using platform::sys::formatText;

namespace {

// The event number under which OnDeleteWithTrans logs a whole run as a single entry.
constexpr int kEventDeleted = 213;
constexpr int kLargeSelectionText = 400;

// An empty token is the end mark, so the callers' loops never see an empty key.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> keys;
  CTokenizer tok{text, 0};
  for (std::string t = NextToken(tok); !t.empty(); t = NextToken(tok)) keys.push_back(t);
  return keys;
}

// Returns the button pressed. The callers go on for IdYes alone, so closing the box in some other
// way leaves the records as they are.
int Ask(win::Window* owner, int id, int help, const CLangMsgBox::Args& args, const CLangMsgBox::Args& helpArgs = {}) {
  CLangMsgBox box(id, args);
  box.SetHelpLine(help, helpArgs);
  return box.Show(owner, msgbox::YesNo | msgbox::IconQuestion);
}

void Tell(win::Window* owner, int id, int help, unsigned icon, const CLangMsgBox::Args& args,
          const CLangMsgBox::Args& helpArgs = {}) {
  CLangMsgBox box(id, args);
  box.SetHelpLine(help, helpArgs);
  box.Show(owner, icon);
}

// Tells the user itself when there is no open database, so callers just return. It must come
// before pDatabase is dereferenced, since the pointer may be null.
bool DatabaseOpen() {
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (db && db->isOpen()) return true;
  CLangMsgBox(langmsg::DatabaseNotOpen).Show(nullptr, msgbox::IconExclamation);
  return false;
}

// Splits "a~b" at its first '~'.
std::pair<std::string, std::string> SplitKey(const std::string& key) {
  // Keys of three parts are split by calling this twice: "V1~2~A5" gives "V1" and "2~A5", and the
  // rest then gives "2" and "A5". Without a '~' the second part is empty, which callers read as
  // not given.
  const std::size_t tilde = key.find('~');
  if (tilde == std::string::npos) return {key, {}};
  return {key.substr(0, tilde), key.substr(tilde + 1)};
}

}  // namespace

std::string CGenMaintWindow::KeysShown(const std::string& keys) const {
  // The questions stay short: 29 characters are still shown as they are, from 30 on a general text
  // takes their place.
  return keys.size() >= 30 ? LangString(kLargeSelectionText) : keys;
}

// The row of a key of the simple kinds, its values quoted once and its
// numbers checked; empty for a key that cannot be a row.
std::string CGenMaintWindow::RowFilter(const std::string& key) const {
  // For kinds 25 and 26 the window lists the materials of one order or account, and the initial
  // text is that owner's id. A material id alone would also match the rows of other owners.
  const std::string init = SqlQuote(m_strInitialText);
  std::string number, number2;
  switch (m_nKind) {
    case 25: return formatText("[ORDID] = '%s' And [MTLID] = '%s'", init, SqlQuote(key));
    case 26: return formatText("[ACTID] = '%s' And [MTLID] = '%s'", init, SqlQuote(key));
    case 65: {
      // A device goes by its number and workstation.
      const auto [id, wkstn] = SplitKey(key);
      // A key without a workstation part means workstation 0. Both values go into the filter
      // without quotes, so text that is not a number must be turned away here.
      if (!NumberText(id, number) || !NumberText(wkstn.empty() ? "0" : wkstn, number2)) return {};
      return formatText("[ID] = %s And [WKSTN] = %s", number, number2);
    }
    case listkind::Outbox: return NumberText(key, number) ? formatText("[ID] = %s", number) : std::string{};
    default: return formatText("[ID] = '%s'", SqlQuote(key));
  }
}

// ---- clear the accumulators

void CGenMaintWindow::OnClearAccum() {
  // Takes the keys from the ID text, asks once, then clears the records one at a time through
  // ClearOne. A key that fails is counted and does not stop the others.
  const std::string keys = GetIdText();
  if (keys.empty()) {
    Tell(this, 1004, 1005, msgbox::IconExclamation, {}, {m_strTitle});
    if (CDspList* form = GetForm()) form->SetFocus("ID");
    return;
  }
  if (Ask(this, 1006, 1007, {m_strTitle, KeysShown(keys)}) != msgbox::IdYes) return;
  int done = 0, failed = 0;
  // The conditional picks the counter itself, and the increment then applies to the one picked.
  for (const std::string& key : Tokens(keys)) (ClearOne(key) ? done : failed)++;
  SetIdText("");
  RebuildList();
  if (failed == 0) Tell(this, 1008, 1009, msgbox::IconInformation, {done, m_strTitle});
  else Tell(this, 1010, 1009, msgbox::IconInformation, {done, m_strTitle, failed});
}

bool CGenMaintWindow::ClearOne(const std::string& key) {
  if (!DatabaseOpen()) return false;
  platform::dao::Database& db = *StationGlobals().pDatabase;
  // A record and recordset of its own for each key: the list's m_pTableRec is still in use by the
  // visible rows and must not be moved to another row.
  CTblData rec(&db, m_pTableRec->GetTableName());
  rec.Init(KeyTable());
  CIdRecordset rs(db, rec);
  const std::string filter = RowFilter(key);
  // An empty filter would select the whole table, and the first row of it would be cleared instead
  // of the one meant.
  if (filter.empty()) return false;
  rs.SetFilter(filter);
  if (!rs.OpenReported({}, rec.GetTableName())) return false;
  if (rs.IsEOF()) {
    Tell(this, 1036, 1037, msgbox::IconExclamation, {m_strTitle, key}, {m_strTitle});
    return false;
  }
  try {
    // The order matters: Edit opens the row for change, ResetFlagged alters the fields of the
    // bound record, and Update writes them. On an error the pending edit is dropped before it is
    // reported.
    rs.Edit();
    rec.ResetFlagged(1, fldflag::Accum);
    rs.Update();
  } catch (const platform::dao::DaoError& e) {
    rs.CancelUpdate();
    StationReportDaoError(e, rec.GetTableName(), false);
    return false;
  }
  return true;
}

// ---- delete

bool CGenMaintWindow::DeleteOne(CIdRecordset& rs, const std::string& key, std::int64_t bookmark,
                                std::vector<std::string>& mediaKeys) {
  // Finds one row in the recordset the caller has opened over the whole table and deletes it.
  // False means the key was malformed, no row matched or a dependent delete failed; a database
  // error is thrown on to the caller, who handles it per key.
  const std::string init = SqlQuote(m_strInitialText);
  const CSysSettings& s = SysSettings();
  std::string filter, number;
  switch (m_nKind) {
    case listkind::InProcess: {
      const auto [veh, rest] = SplitKey(key);
      const auto [multiple, owner] = SplitKey(rest);
      // With this setting the whole key is one transaction number and is not split.
      if (s.byMrec == 2) {
        if (!NumberText(key, number)) return false;
        filter = formatText("[TRANNUM] = %s", number);
      } else if (rest.empty()) {
        filter = formatText("[VEHID] = '%s'", SqlQuote(veh));
      } else if (s.byAcctVehTable != 0 && s.byMrec) {
        // All three parts are present: "V1~2~A5" is vehicle V1, multiple 2, owner A5. KeyOfRow
        // joins them in the same order, so the two must be changed together.
        if (!NumberText(multiple, number)) return false;
        filter = formatText("[%s] = '%s' And [VEHID] = '%s' And [MULTIPLE] = %s", listkeys::OwnerKeyField(),
                            SqlQuote(owner), SqlQuote(veh), number);
      } else if (s.byAcctVehTable != 0) {
        // Without multiples the key has two parts, so all of the rest is the owner: "V1~A5" gives
        // owner A5.
        filter = formatText("[%s] = '%s' And [VEHID] = '%s'", listkeys::OwnerKeyField(), SqlQuote(rest), SqlQuote(veh));
      } else {
        // Without owners the second part is the multiple, a number that goes into the filter
        // unquoted.
        if (!NumberText(rest, number)) return false;
        filter = formatText("[VEHID] = '%s' And [MULTIPLE] = %s", SqlQuote(veh), number);
      }
      break;
    }
    // This covers all the entries of one ID. The bookmark or the time in the key picks the single
    // entry further down.
    case listkind::WeightLog: filter = formatText("[TBL] = 0 And [ID] = '%s'", init); break;
    default:
      filter = RowFilter(key);
      if (filter.empty()) return false;
      break;
  }
  // The recordset was built on this record, so after a move or a find its fields show the row the
  // recordset stands on.
  CTblData& rec = *m_pTableRec;
  bool found = false;
  if (m_nKind == listkind::WeightLog && bookmark >= 0) {
    // A selected entry goes by its identity, not by the time it shows.
    rs.SetBookmark(bookmark);
    // The row under the bookmark is checked again before it may be deleted. If it does not belong
    // to this window's ID, the key counts as not found.
    found = rec.GetLong("TBL") == 0 && rec.GetStr("ID") == m_strInitialText;
  } else if (m_nKind == listkind::WeightLog) {
    // The time is compared as text, so it must be formatted just as ReadRow formatted the key. If
    // two entries show the same second, the first one found is taken.
    for (found = rs.FindFirst(filter); found; found = rs.FindNext(filter))
      if (rec.GetTime("TIME").Format(ListTimeFormat()) == key) break;
  } else {
    found = rs.FindFirst(filter);
  }
  if (!found) return false;
  rs.Delete();
  if (m_nKind == 0 && !ListServices().DeleteWtLog(0, key)) return false;
  // The key is only noted here. The files go after the commit, because a deleted file cannot be
  // brought back by a rollback.
  mediaKeys.push_back(key);
  return true;
}

void CGenMaintWindow::DeleteMedia(const std::string& key) {
  // Exactly the record's files: the literal prefix of its encoded key.
  const std::string folder = MediaFolder(StationConfig().strDataFolder, m_nKind);
  std::error_code ec;
  // The key is not made part of the search pattern, so a '*' or '?' in it cannot match the files
  // of other records. The name test decides on each file.
  for (const platform::sys::FoundFile& f : platform::sys::findFiles(folder + "*", ec))
    if (!f.folder && IsMediaFileOf(f.name, m_nKind, key)) platform::sys::deleteFile(f.path);
}

// Deletes all the keys in one transaction. An error on a single key is reported and counted while
// the others go on; an error in the transaction itself undoes the run. Media files, averages and
// the list follow once the outcome is known.
void CGenMaintWindow::OnDeleteWithTrans() {
  const bool silent = m_nSilentDelete != 0;
  win::Window* focus = win::Window::focus();
  // The handle is kept, not the pointer, because the focused window may be gone by the end.
  // Looking the handle up again then gives null and the focus is left alone.
  const win::Handle focusHandle = focus ? focus->handle() : win::Handle{};
  const std::string keys = GetIdText();
  if (keys.empty()) {
    if (!silent) Tell(this, 1012, 1013, msgbox::IconExclamation, {}, {m_strTitle});
    if (CDspList* form = GetForm()) form->SetFocus("ID");
    return;
  }
  if (!silent && Ask(this, 1014, 1015, {m_strTitle, KeysShown(keys)}, {m_strTitle}) != msgbox::IdYes) return;
  if (m_pMediaPane) m_pMediaPane->Capture("");
  if (!DatabaseOpen()) return;
  platform::dao::Database& db = *StationGlobals().pDatabase;
  // The list's own recordset is closed first: the delete opens its own over the whole table.
  ClearList(0);
  int done = 0, failed = 0;
  std::vector<std::string> mediaKeys;
  {
    // Lives only to the end of this block, so it is closed before the averages are worked out and
    // the list opens its own recordset again.
    CIdRecordset rs(db, *m_pTableRec);
    if (!rs.OpenReported({}, m_pTableRec->GetTableName())) {
      // ClearList has already removed the columns and rows, so they must be put back before
      // leaving.
      BuildListColumns();
      FillList();
      return;
    }
    ISysLogWriter* log = StationGlobals().pSysLog;
    // The outbox switch is reached through CSysLog. With another kind of writer, or none, this is
    // null and the switch is skipped.
    auto* sysLog = dynamic_cast<CSysLog*>(log);
    // Remembers whether OpenSets succeeded here, so that CloseSets is called only to match it.
    const bool setsOpened = log && log->OpenSets();
    platform::dao::Workspace& ws = db.workspace();
    std::string logText = std::to_string(m_nKind);
    bool committed = false;
    try {
      ws.beginTrans();
      // Deleting outbox rows queues nothing.
      if (m_nKind == listkind::Outbox && sysLog) sysLog->SetOutboxOn(false);
      const std::vector<std::string> tokens = Tokens(keys);
      // The selected rows' identities serve while the keys are the selection's.
      const bool byIdentity = keys == m_strSelText && m_selBookmarks.size() == tokens.size();
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& key = tokens[i];
        bool ok = false;
        // The inner handler keeps an error to its own key: it counts as failed and the loop goes
        // on inside the same transaction.
        try {
          ok = DeleteOne(rs, key, byIdentity ? m_selBookmarks[i] : -1, mediaKeys);
        } catch (const platform::dao::DaoError& e) {
          StationReportDaoError(e, m_pTableRec->GetTableName(), silent);
        }
        // Only deleted keys are logged. Kind 1 with A and B deleted gives the text 1 "A" "B".
        if (ok) logText += " \"" + key + "\"";
        (ok ? done : failed)++;
      }
      if (log) log->WriteTran(kEventDeleted, false, logText);
      if (m_nKind == listkind::Outbox && sysLog) sysLog->SetOutboxOn(true);
      ws.commitTrans();
      committed = true;
    } catch (const platform::dao::DaoError& e) {
      // The normal path has its own call for this. Without it here, an error would leave the
      // outbox off for later work.
      if (m_nKind == listkind::Outbox && sysLog) sysLog->SetOutboxOn(true);
      // A failing rollback is swallowed, so that the first error, the one that explains the
      // trouble, is the one reported.
      try {
        ws.rollback();
      } catch (const platform::dao::DaoError&) {
      }
      StationReportDaoError(e, m_pTableRec->GetTableName(), silent);
    }
    if (setsOpened) log->CloseSets();
    if (committed) {
      for (const std::string& key : mediaKeys) DeleteMedia(key);
    } else {
      // The rollback took back the successes too: 3 done and 1 failed becomes 0 done and 4 failed.
      failed += done;
      done = 0;
    }
  }
  // Worked out once after the run, and only if an entry really went, not after each deletion.
  if (m_nKind == listkind::WeightLog && done > 0) ListServices().CalcTareAvg(m_strInitialText);
  SetIdText("");
  // Not RebuildList: that would first save the column layout, and the columns were already removed
  // by ClearList.
  RefillList();
  if (!silent) {
    if (failed == 0) Tell(this, 1016, 1017, msgbox::IconInformation, {done, m_strTitle}, {m_strTitle});
    else Tell(this, 1018, 1017, msgbox::IconInformation, {done, m_strTitle, failed}, {m_strTitle});
  }
  if (win::Window* w = win::Window::fromHandle(focusHandle)) w->setFocus();
}

// ---- void and reprint

void CGenMaintWindow::OnVoid() {
  const std::string keys = GetIdText();
  if (keys.empty()) return;
  if (Ask(this, 1020, 1021, {KeysShown(keys)}) != msgbox::IdYes) return;
  int done = 0, failed = 0;
  for (const std::string& token : Tokens(keys)) {
    std::string number = token, multiple;
    // With multiples in use a token such as "123~2" is transaction 123, multiple 2. Without them
    // the token is not split, and a '~' makes it fail the digit test.
    if (SysSettings().byMrec) std::tie(number, multiple) = SplitKey(token);
    // Tested before the conversions below, since std::stod and std::stoi throw on text that does
    // not start with a number.
    if (!AllDigits(number) || (!multiple.empty() && !AllDigits(multiple))) {
      Tell(this, 1030, 1031, msgbox::IconExclamation, {number}, {number});
      ++failed;
      continue;
    }
    // A multiple of -1 stands for a token that named none.
    const auto result =
        ListServices().VoidTran(std::stod(number), multiple.empty() ? -1 : std::stoi(multiple));
    if (result == IListServices::TranResult::Done) {
      ++done;
      continue;
    }
    // When a database error ends the run, the keys not yet tried are in neither count: with five
    // keys and an error on the third, 2 are done and 1 has failed.
    ++failed;
    if (result == IListServices::TranResult::NotFound) Tell(this, 1032, 1033, msgbox::IconExclamation, {number}, {number});
    else if (result == IListServices::TranResult::Voided) Tell(this, 1034, 1035, msgbox::IconExclamation, {number}, {number});
    else break;  // a database error ends the run
  }
  RebuildList();
  if (failed == 0) Tell(this, 1022, 1025, msgbox::IconInformation, {done});
  else Tell(this, 1024, 1025, msgbox::IconInformation, {done, failed});
}

void CGenMaintWindow::OnReprint() {
  std::string keys = GetIdText();
  if (keys.empty()) return;
  // The ID text comes in two forms. One with an '=' is run as a query and keys is refilled from
  // the rows it finds; after that both forms share the question and the loop below.
  if (const std::size_t eq = keys.find('='); eq != std::string::npos) {
    // A query: FIELD=value over TRAN1.
    const std::string name = keys.substr(0, eq), value = keys.substr(eq + 1);
    platform::dao::Database* db = StationGlobals().pDatabase;
    if (!DatabaseOpen()) return;
    CTblData tran(db, "TRAN1");
    tran.Init(30);
    // The field name goes into the filter as typed, so it is used only after the record is known
    // to have such a field.
    const CFldItem* field = tran.FindField(name);
    std::string number;
    if (!field) {
      Tell(this, 1070, 1071, msgbox::IconExclamation, {name}, {name});
      return;
    }
    CIdRecordset rs(*db, tran);
    // Type 1 is text and is quoted. Values for the other types go in bare, and so must pass as
    // numbers.
    if (field->GetType() == 1) rs.SetFilter(formatText("[%s] = '%s'", name, SqlQuote(value)));
    else if (NumberText(value, number)) rs.SetFilter(formatText("[%s] = %s", name, number));
    else {
      Tell(this, 1072, 1073, msgbox::IconExclamation, {});
      return;
    }
    if (!rs.OpenReported({}, "TRAN1")) return;
    keys.clear();
    try {
      for (; !rs.IsEOF(); rs.MoveNext()) keys += formatText("\"%g\" ", tran.GetDbl("TRANNUM"));
    } catch (const platform::dao::DaoError& e) {
      // A result read only in part is given up, so nothing is reprinted from it.
      StationReportDaoError(e, "TRAN1", false);
      return;
    }
    if (keys.empty()) {
      Tell(this, 1072, 1073, msgbox::IconExclamation, {});
      return;
    }
  }
  if (Ask(this, 1040, 1041, {KeysShown(keys)}) != msgbox::IdYes) return;
  int done = 0, failed = 0;
  // Table 4 stands for all tables and has its own word here; the other values index the captions.
  const std::string tableCaption =
      m_nTranTable == 4 ? std::string("All") : SysSettings().tranCaptions[static_cast<std::size_t>(m_nTranTable)];
  for (const std::string& token : Tokens(keys)) {
    if (!AllDigits(token)) {
      Tell(this, 1030, 1031, msgbox::IconExclamation, {token}, {token});
      ++failed;
      continue;
    }
    const auto result = ListServices().ReprintTran(m_nTranTable, std::stod(token));
    if (result == IListServices::TranResult::Done) {
      ++done;
      continue;
    }
    // Unlike OnVoid, a result other than the two below gives no message here and the run goes on
    // to the next key.
    ++failed;
    if (result == IListServices::TranResult::NotFound)
      Tell(this, 1026, 1027, msgbox::IconExclamation, {token, tableCaption}, {token, tableCaption});
    else if (result == IListServices::TranResult::Voided)
      Tell(this, 1028, 1029, msgbox::IconExclamation, {token}, {token});
  }
  RebuildList();
  if (failed == 0) Tell(this, 1042, 1045, msgbox::IconInformation, {done});
  else Tell(this, 1044, 1045, msgbox::IconInformation, {done, failed});
}

// ---- the ID table report

void CGenMaintWindow::OnPrintList() {
  win::WaitCursor wait;
  const std::string keys = GetIdText();
  const int table = KeyTable();
  const std::string tableName = GetTableName(table);
  // The second key field is preferred where the table has one, then the first. If the catalog
  // names neither, the terms below fall back to "ID".
  const char* field = GetTableKey2Field(table) ? GetTableKey2Field(table) : GetTableKeyField(table);
  const bool textKey = GetTableKeyType(table) == catalog::kKeyText;
  std::string formula;
  for (const std::string& key : Tokens(keys)) {
    std::string term;
    if (textKey) {
      // A double quote inside the key is doubled, as the formula's texts want.
      std::string quoted;
      // A key A"B becomes A""B. An undoubled quote would end the text early and break the formula.
      for (char c : key) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      term = formatText("{%s.%s} = \"%s\"", tableName, field ? field : "ID", quoted);
    } else {
      std::string number;
      if (!NumberText(key, number)) continue;
      term = formatText("{%s.%s} = %s", tableName, field ? field : "ID", number);
    }
    // The terms are joined so that a record matching one of them is printed: keys 5 and 7 in a
    // table T give {T.ID} = 5 or {T.ID} = 7.
    formula += (formula.empty() ? "" : " or ") + term;
  }
  lists::CRptDll rpt;
  if (rpt.IsLoaded()) {
    const CStationConfig& cfg = StationConfig();
    const int unit = UnitSettings().GetCurrentUnit();
    // Init and DeInit enclose the run, and the setup and printer calls must come before Output.
    rpt.Init();
    rpt.Setup(cfg.strDbFile, cfg.strDbPassword, cfg.strDataFolder, cfg.strReportsFolder, std::string(WtUnitText(unit)),
              unit, UnitSettings().GetDecimals(unit), UnitSettings().GetIncrement(unit), SysSettings().byDateFmt,
              SysSettings().byTimeFmt, 0, cfg.bReportsFolderConfigured ? 1 : 0);
    // An empty name or the default entry makes no Printer call. A named printer that is not found
    // is reported, and the report is still put out.
    std::string printer = SysSettings().pRecord ? SysSettings().pRecord->GetStr("RPTPRT") : std::string{};
    if (!printer.empty() && printer != "[Default Printer]") {
      CPrinterList printers;
      if (const platform::print::PrinterInfo* info = printers.FindPrinterInfo(printer))
        rpt.Printer(info->name, info->driver, info->port);
      else
        Tell(this, 2000, 2001, msgbox::IconExclamation, {printer}, {printer});
    }
    // The report file goes by the kind: kind 1 uses _T1LST.RPT.
    rpt.Output(formatText("_T%dLST.RPT", m_nKind), "Halvik Id Table Report", formula, handle().value);
    rpt.DeInit();
  }
}

// ---- add a material to every order

void CGenMaintWindow::OnOrderMaterials() {
  if (StationMessage("Add to all orders?", AppTitle(), msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes) return;
  if (!DatabaseOpen()) return;
  platform::dao::Database& db = *StationGlobals().pDatabase;
  // The whole ID text is taken as one material id here; it is not split into tokens as in the
  // other operations.
  const std::string material = GetIdText();
  CTblData mat(&db, "MAT"), ord(&db, "ORD"), ordMtl(&db, "ORDMTL");
  mat.Init(1);
  ord.Init(2);
  ordMtl.Init(25);
  // There is no transaction around the loop. Orders handled before an error keep their new row,
  // and a second run skips them as existing pairs.
  try {
    CIdRecordset matRs(db, mat);
    matRs.SetFilter(formatText("[ID] = '%s'", SqlQuote(material)));
    matRs.Open();
    if (matRs.IsEOF()) return;
    matRs.Close();
    CIdRecordset ords(db, ord);
    ords.SetFilter("[ID] <> '_D' And [ID] <> '_T'");
    ords.Open();
    CIdRecordset pairs(db, ordMtl);
    // Opened without a filter, so that FindFirst can look up the pair of each order in turn.
    pairs.Open();
    for (; !ords.IsEOF(); ords.MoveNext()) {
      const std::string order = ord.GetStr("ID");
      // An existing pair is left as it is, so its own description and rates are not overwritten
      // and no duplicate is added.
      if (pairs.FindFirst(formatText("[ORDID] = '%s' And [MTLID] = '%s'", SqlQuote(order), SqlQuote(material)))) continue;
      pairs.AddNew();
      // One record object serves all the orders. It is emptied so that fields not set below do not
      // carry over values from the row before.
      ordMtl.ClearStored();
      ordMtl.SetStr("ORDID", order);
      ordMtl.SetStr("MTLID", material);
      for (const char* name : {"DESC", "RATEWT", "RATEUNT"}) {
        CFldItem* to = ordMtl.FindField(name);
        const CFldItem* from = mat.FindField(name);
        // The values come from the material row read at the start, so this relies on mat keeping
        // them after its recordset was closed.
        if (to && from) to->AssignStoredFrom(*from);
      }
      pairs.Update();
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "ORD MAT ORDMTL", false);
  }
}

// ---- the unattended delete of every row

void CGenMaintWindow::AutoDeleteAll() {
  // Selects all the rows and runs the normal delete over them. The silent flag has to stay set
  // until that is over, because OnDeleteWithTrans reads it itself.
  const bool silent = m_nSilentDelete != 0;
  if (m_nRowCount > 0 && m_pListCtrl) {
    // Item index -1 applies the state to all items of the list view.
    m_pListCtrl->setItemState(-1, win::LVIS_SELECTED, win::LVIS_SELECTED);
    // The delete works from the ID text and the stored selection, so the selection must be
    // computed before it is called.
    ComputeSelection();
    OnDeleteWithTrans();
  } else if (!silent) {
    Tell(this, 1038, 1039, msgbox::IconInformation, {SysSettings().dataCaptions[0]}, {SysSettings().dataCaptions[0]});
  }
  // The flag holds for one run; later deletes from the button ask their question again.
  m_nSilentDelete = 0;
  // Posted whether or not there were rows, so the owner always learns that this step has ended.
  // The handle lookup covers an owner that is already gone.
  if (win::Window* owner = win::Window::fromHandle(m_hOwner)) owner->post(win::WM_COMMAND, listcmd::EndAutoDelete);
}
