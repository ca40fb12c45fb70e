/*
 * Loads a comma-separated file into a database table, one row per line, and can empty the table
 * first. The first line names the columns, and an optional map file beside the import file renames
 * them to the table's fields. ImportRecords works inside a transaction: a replacing import is kept
 * whole or rolled back, while an adding import is committed in batches. Locked rows are retried
 * through Retried, and long loops pump messages so that the display stays alive and the stop flag
 * can be noticed.
 */
#include "station/windows/RecordImport.h"

#include <filesystem>

#include "common/ascii/AsciiFile.h"
#include "common/ascii/CsvFields.h"
#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/ProgressDlg.h"
#include "common/ui/QetWnd.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "common/records/OperatorPassword.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgOpenImport = 3000, kHelpOpenImport = 3001;
constexpr int kStatusImporting = 3111, kStatusRecord = 3113, kStatusError = 3115;
constexpr int kEventImportDeleted = 221;
constexpr int kLockRetries = 20;
// Lines committed together when the import is not one transaction.
constexpr long kBatchLines = 500;

void Status(std::string_view text) {
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(text);
}

// Code 3624 counts as a lock only while deleting; in other steps it fails at once.
bool LockError(int code, bool deleting) {
  return code == 3218 || code == 3202 || code == 3260 || (deleting && code == 3624);
}

// Runs `op` until it works, retrying a locked row up to 20 times a second
// apart; false, reported, when it did not work.
template <class Op>
bool Retried(Op op, bool deleting, const std::string& table, int* errorCode = nullptr,
             std::string* errorText = nullptr, bool report = true) {
  // The counter allows 20 waits, so a row that stays locked fails on the 21st call, after about 20
  // seconds. Because op runs again from its start, it must undo what it left half done before it
  // throws.
  for (int retry = 0;; ++retry) {
    try {
      op();
      return true;
    } catch (const dao::DaoError& e) {
      if (LockError(e.code(), deleting) && retry < kLockRetries) {
        Status(formatText("Retry %d %d %s", retry + 1, e.code(), e.description()));
        WaitPumping(1000);
        continue;
      }
      if (errorCode) *errorCode = e.code();
      if (errorText) *errorText = e.description();
      if (report) StationReportDaoError(e, table, false);
      return false;
    }
  }
}

// The transaction of one import: rolled back unless committed.
class ImportTrans {
 public:
  explicit ImportTrans(dao::Database& db) : m_ws(db.workspace()) {}
  ~ImportTrans() { Rollback(); }
  void Begin() {
    m_ws.beginTrans();
    m_open = true;
  }
  void Commit() {
    if (!m_open) return;
    m_open = false;
    m_ws.commitTrans();
  }
  void Rollback() {
    if (!m_open) return;
    // Marked closed first, so the destructor does not roll back a second time. An error is
    // swallowed because this also runs from the destructor, which must not throw.
    m_open = false;
    try {
      m_ws.rollback();
    } catch (const dao::DaoError&) {
    }
  }
  bool Open() const { return m_open; }

 private:
  dao::Workspace& m_ws;
  bool m_open = false;
};

// The lines of the file: CR and LF end a line; empty lines are skipped.
class LineReader {
 public:
  explicit LineReader(CAsciiFile& file) : m_file(file) {}
  bool Next(std::string& out) {
    for (;;) {
      if (m_pos < m_line.size()) {
        // ReadLine has taken off the LF; a CR left in the text splits it further, so files with CR
        // alone work too. Quotes are not looked at, so a quoted value cannot span lines.
        const std::size_t cr = m_line.find('\r', m_pos);
        out = m_line.substr(m_pos, cr == std::string::npos ? std::string::npos : cr - m_pos);
        m_pos = cr == std::string::npos ? m_line.size() : cr + 1;
        // Counts the piece and its CR; the LF is counted after ReadLine. The line "ab" with CR LF
        // gives 3 + 1 = 4 bytes. With LF alone the count runs one high per line, which is close
        // enough for a progress bar.
        m_read += out.size() + 1;
        if (!out.empty()) return true;
        continue;
      }
      if (!m_file.ReadLine(m_line)) return false;
      m_pos = 0;
      ++m_read;
    }
  }
  long BytesRead() const { return static_cast<long>(m_read); }

 private:
  CAsciiFile& m_file;
  std::string m_line;
  std::size_t m_pos = 0;
  std::size_t m_read = 0;
};

// Deletes every row of the table; false when a row could not be deleted or
// the stop flag ended it.
bool DeleteAll(CTblData& record, dao::Database& db, long& deleted) {
  // Deletes row by row without a transaction of its own: after a false result, rows already
  // deleted are gone unless the caller rolls back.
  CIdRecordset rs(db, record);
  const std::string table = record.GetTableName();
  if (!Retried([&] { rs.Open(table); }, true, table)) return false;
  if (!rs.IsOpen()) return false;
  bool complete = true;
  while (!rs.IsEOF()) {
    if (!Retried([&] { rs.Delete(); }, true, table)) {
      complete = false;
      break;
    }
    ++deleted;
    rs.MoveNext();
    // The stop flag is tested after every 50th row, just after the pump that lets a stop request
    // come in.
    if (deleted % 50 == 0) {
      PumpMessages();
      Status(formatText("Deleted %d records", deleted));
      if (StationStopFlag()) {
        complete = false;
        break;
      }
    }
  }
  rs.Close();
  return complete;
}

// The catalog id of the record's table (-1 when it has none).
int CatalogId(const CTblData& record) {
  for (int i = 0; i < catalog::RowCount(); ++i)
    if (record.GetTableName() == catalog::Rows()[i].table) return catalog::Rows()[i].id;
  return -1;
}


}  // namespace

// ---- the field name map

std::string CFieldNameMap::MapPath(std::string_view importPath) {
  // The dot of the file name: a map is never looked for in another folder.
  const std::size_t dot = importPath.rfind('.');
  const std::size_t slash = importPath.find_last_of("/\\");
  // "C:/in/parts.csv" gives "C:/in/parts.HXImport". "C:/in.v2/parts" gives an empty path, because
  // its last dot belongs to the folder.
  if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(importPath.substr(0, dot + 1)) + "HXImport";
}

bool CFieldNameMap::Load(std::string_view importPath) {
  // Old names go first, so after a failed load the map is empty and Map returns each name
  // unchanged. A map file is optional, and its absence is not reported.
  m_names.clear();
  const std::string path = MapPath(importPath);
  if (path.empty()) return false;
  CAsciiFile file;
  if (!file.Open(path, CAsciiFile::modeRead)) return false;
  CAsciiFile& f = file;
  LineReader lines(f);
  for (std::string line; lines.Next(line);) {
    // The first '=' splits the line and nothing is trimmed, so spaces around it become part of the
    // names. If a name is listed twice, Map takes the first entry.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    m_names.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  file.Close();
  return true;
}

std::string CFieldNameMap::Map(const std::string& name) const {
  for (const auto& [from, to] : m_names)
    if (from == name) return to;
  return name;
}

std::vector<std::string> ParseHeaderNames(std::string_view line, const CFieldNameMap& map) {
  std::vector<std::string> names;
  std::string piece;
  for (std::size_t i = 0;; ++i) {
    if (i == line.size() || line[i] == ',') {
      // An empty name between commas is kept, so that later names stay in line with their values;
      // only an empty piece at the very end is dropped. "A,,B," gives A, an empty name and B.
      if (i < line.size() || !piece.empty()) names.push_back(map.Map(piece));
      piece.clear();
      if (i == line.size()) break;
      continue;
    }
    if (line[i] != '"') piece += line[i];
  }
  return names;
}

// ---- counting

int CountRows(CTblData& record, platform::win::Window* parent) {
  dao::Database* db = record.GetDatabase();
  // The result is -1 when the database or the table cannot be opened, but 0 when only the counting
  // fails.
  if (!db || !db->isOpen()) {
    StationLangMessageOver(parent, langmsg::DatabaseNotOpen, -1, msgbox::IconExclamation);
    return -1;
  }
  const std::string table = record.GetTableName();
  std::unique_ptr<dao::Recordset> rs;
  try {
    rs = db->openRecordset(table, dao::RecordsetType::Snapshot);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
  }
  if (!rs || !rs->isOpen()) {
    StationLangMessageOver(parent, langmsg::FailedToOpenTable, -1, msgbox::IconExclamation, {table});
    return -1;
  }
  try {
    return static_cast<int>(rs->recordCount());
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    return 0;
  }
}

// ---- the import

long ImportRecords(CTblData& record, std::string_view path, const CImportOptions& o) {
  CAsciiFile file;
  if (!file.Open(path, CAsciiFile::modeRead)) {
    // Only this case returns -1, which lets a caller that turned the message off tell an unopened
    // file from an import of no rows. Later failures return 0.
    if (!o.bShowOpenError) return -1;
    StationLangMessageOver(o.pParent, kMsgOpenImport, kHelpOpenImport, msgbox::IconExclamation,
                           {std::string(path)});
    return 0;
  }
  dao::Database* db = record.GetDatabase();
  if (!db || !db->isOpen()) {
    StationLangMessageOver(o.pParent, langmsg::DatabaseNotOpen, -1, msgbox::IconExclamation);
    return 0;
  }
  const std::string table = record.GetTableName();
  CIdRecordset rs(*db, record);
  try {
    // A trial opening, so that a table that cannot be used ends the import before anything is
    // changed.
    rs.Open(table, !o.bDeleteExisting);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
  }
  if (!rs.IsOpen()) {
    StationLangMessageOver(o.pParent, langmsg::FailedToOpenTable, -1, msgbox::IconExclamation, {table});
    return 0;
  }
  rs.Close();

  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(std::string(path)), ec);
  // The bar's range is capped at 65535 and larger files are scaled down to it. A file of 131070
  // bytes has scale 0.5, so 100000 bytes read show as 50000; a file of 1000 bytes has range 1000
  // and scale 1.
  const int range = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, 65535));
  const double scale = ec || size == 0 ? 0.0 : 65535.0 / static_cast<double>(std::max<std::uintmax_t>(size, 65535));
  const bool progress = !o.progressText.empty();
  if (progress) ShowProgress(o.progressText, true, range, 0);
  Status(formatText(LangString(kStatusImporting, langtype::HelpLine), table));
  auto position = [&](long bytes) {
    return scale > 0.0 ? static_cast<int>(static_cast<double>(bytes) * scale) : 0;
  };
  auto closeProgress = [&] {
    if (progress) CloseProgress(100);
    WaitPumping(300);
  };

  ImportTrans trans(*db);
  try {
    trans.Begin();
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    closeProgress();
    return 0;
  }

  if (o.bDeleteExisting) {
    if (progress) ShowProgress("Deleting Existing Records", true, range, 0);
    long deleted = 0;
    bool complete;
    {
      // The inner block ends the wait cursor with the deletion, before any later message.
      platform::win::WaitCursor wait;
      complete = DeleteAll(record, *db, deleted);
    }
    if (!complete) {
      // Nothing of a deletion that did not finish stays.
      trans.Rollback();
      Status({});
      closeProgress();
      return 0;
    }
    if (ISysLogWriter* log = o.pSysLog) {
      const bool opened = log->OpenSets();
      // Logged before the commit, so a deletion that cannot be logged is rolled back. The text is
      // the catalog id and the row count: "12 340" for 340 rows of table 12.
      bool logged = Retried([&] { log->WriteTran(kEventImportDeleted, false, formatText("%d %d", CatalogId(record), deleted)); },
                            false, "SYSLOG");
      // The log's sets are closed only if they were opened here; a caller's open sets stay open.
      if (opened) log->CloseSets();
      if (!logged) {
        trans.Rollback();
        closeProgress();
        return 0;
      }
    }
  }

  std::unique_ptr<CTblData> queue;
  std::unique_ptr<CIdRecordset> queueRs;
  if (o.lSendMask != 0) {
    queue = std::make_unique<CTblData>(db, "TRANSND");
    queue->Init(77);
    queueRs = std::make_unique<CIdRecordset>(*db, *queue);
    // Without the queue table the import still runs, but its rows are not queued for sending.
    if (!Retried([&] { queueRs->Open("TRANSND", true); }, false, "TRANSND")) queueRs.reset();
  }

  if (progress) ShowProgress("Importing Records", true, range, 0);
  platform::win::WaitCursor wait;
  CFieldNameMap map;
  map.Load(path);
  const bool operators = table == "OPER" && record.FindField("PASSW");
  LineReader lines(file);
  CCsvFields columns;
  bool header = true, stopped = false, failed = false;
  long count = 0, errors = 0;
  if (!Retried([&] { rs.Open(table, true); }, false, table)) failed = true;
  for (std::string line; !failed && lines.Next(line);) {
    if (header) {
      for (std::string& n : ParseHeaderNames(line, map)) columns.Add(std::move(n));
      header = false;
      continue;
    }
    // Tested before the line is counted. A stopped replacing import is rolled back below; a
    // stopped adding import keeps the rows saved so far.
    if (StationStopFlag()) {
      stopped = true;
      break;
    }
    ++count;
    int code = 0;
    std::string text;
    const bool saved = Retried(
        [&] {
          rs.AddNew();
          try {
            // Emptied first, so that fields without a column in the file do not keep values from
            // the line before.
            record.ClearAll(1);
            record.SetFromCsv(columns, line);
            if (operators) {
              // A clear text is hashed on the way in; a masked one is no password.
              const std::string typed = record.GetStr("PASSW");
              record.SetStr("PASSW", !typed.empty() && typed != SECRET_MASK ? operpw::StoredForm(typed) : "");
            }
            rs.Update();
          } catch (...) {
            // Drops the row begun by AddNew before the error goes on to Retried, which may call
            // AddNew again.
            rs.CancelUpdate();
            throw;
          }
        },
        false, table, &code, &text, false);
    // A row that cannot be saved is counted and shown in the status line only, without a message,
    // and the import goes on with the next line.
    if (!saved) {
      ++errors;
      Status(formatText(LangString(kStatusError, langtype::HelpLine), table, errors, text));
    } else if (queueRs) {
      // The row is queued only once it is saved, in the same transaction.
      queue->ClearAll(1);
      queue->SetStr("STATION", record.FindField("STATION") ? record.GetStr("STATION") : std::string());
      queue->SetDbl("TRANNUM", record.FindField("TRANNUM") ? record.GetDbl("TRANNUM") : 0.0);
      queue->SetLong("MULTIPLE", record.GetLong("MULTIPLE"));
      queue->SetLong("SNDTO", o.lSendMask);
      Retried(
          [&] {
            queueRs->AddNew();
            queueRs->Update();
          },
          false, "TRANSND");
    }
    if (count % 50 == 0) {
      if (progress) ShowProgress("Importing Records", true, range, position(lines.BytesRead()));
      Status(formatText(LangString(kStatusRecord, langtype::HelpLine), table, count));
      PumpMessages();
    }
    // A replacing import must stay in one transaction so that the old rows can come back. An
    // adding import stopped after 1200 lines has committed two batches of 500, and the last 200
    // are committed after the loop.
    if (!o.bDeleteExisting && count % kBatchLines == 0) {
      // Between batches other stations get the database.
      try {
        // Both recordsets are closed before the commit and opened again after the next Begin, so
        // neither is held open across two transactions.
        rs.Close();
        if (queueRs) queueRs->Close();
        trans.Commit();
        if (SysSettings().bNet && SysSettings().lNetDelay > 0) WaitPumping(500);
        trans.Begin();
        rs.Open(table, true);
        if (queueRs) queueRs->Open("TRANSND", true);
      } catch (const dao::DaoError& e) {
        StationReportDaoError(e, table, false);
        // Ends the loop; batches committed earlier stay in the table.
        failed = true;
      }
    }
  }
  rs.Close();
  if (queueRs) queueRs->Close();
  file.Close();
  // Takes back the deletion together with the rows imported so far, so the table is as it was
  // before.
  if (o.bDeleteExisting && (stopped || failed)) {
    trans.Rollback();
    Status({});
    closeProgress();
    return 0;
  }
  try {
    trans.Commit();
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    trans.Rollback();
    closeProgress();
    return 0;
  }
  if (progress) ShowProgress("Importing Records", true, range, position(lines.BytesRead()));
  closeProgress();
  // Lines that were read, without the header and empty lines, less those that could not be saved.
  return count - errors;
}
