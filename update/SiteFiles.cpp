// The site file drop: a send run to a write path drops one file of
// transactions ("_T") and one of record changes ("_S") in the other site's
// watched folder, and the watching site imports what arrives there.
//
// A drop file is written under a temporary name, every write and the close
// checked, and only then renamed to its ".ASC" name, never over another
// file: the watching site sees whole files only. The queue rows change
// after the rename, in one database transaction; a failure before it leaves
// the queues as they were (a resend is taken as received by the other site).
//
// The importer opens only regular files directly in its folder named '_'
// and T, S or J, never through a link; the sending site's number in the
// name must be two digits 1-32.
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/values/DateTime.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/RecordChangeEngine.h"
#include "update/TableFiles.h"
#include "update/UpdMainWindow.h"
#include "weighing/post/PostCore.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kSysLogTable = 75, kOutboxTable = 78;
constexpr int kMaxNameSuffix = 100;

// "name.ASC" with "_n" before the extension for n > 0.
std::string WithSuffix(const std::string& name, int n) {
  if (n == 0) return name;
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + formatText("_%d", n) + name.substr(dot);
}

// The lines of a received file, without their line ends and empty lines.
std::vector<std::string> FileLines(const std::string& path, bool& read) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  read = in.is_open();
  if (!read) return lines;
  std::stringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) lines.push_back(SiteWireText(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::int32_t WithoutSite(std::int32_t mask, int site) {
  if (site < 1 || site > 32) return mask;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(mask) & ~(1u << (site - 1)));
}

}  // namespace

// ---- writing

// A drop file in the making: the temporary file, then its ".ASC" name.
class CUpdMainWindow::CDropFile {
 public:
  CDropFile(CUpdMainWindow& window, std::string name) : m_window(window), m_name(std::move(name)) {}
  ~CDropFile() {
    if (!m_strTemp.empty()) {
      m_out.close();
      platform::sys::deleteFile(m_strTemp);
    }
  }
  // Opens "<name>.tmp" in the write path in use, switching once to the
  // alternate path when it cannot be opened (for good, as every later file
  // of the run goes there).
  bool Open() {
    std::string (&paths)[2] = m_window.m_strWritePath;
    int& inUse = m_window.m_nWritePathInUse;
    for (int attempt = 0; attempt < 2; ++attempt) {
      m_strFolder = paths[inUse];
      const std::string temp = InFolder(m_strFolder, m_name + ".tmp");
      m_out.open(temp, std::ios::binary | std::ios::trunc);
      if (m_out.is_open()) {
        m_strTemp = temp;
        if (attempt == 1) m_window.AddLine(formatText("Changed to write path [%s]", m_strFolder));
        return true;
      }
      m_window.AddLine(formatText("Could not open [%s]", InFolder(m_strFolder, m_name)));
      if (paths[1].empty()) return false;
      inUse = 1 - inUse;
    }
    m_window.AddLine("Both write paths unavailable to update");
    return false;
  }
  // One line (program text) with its CR LF; false once a write failed.
  bool WriteLine(std::string_view line) {
    const std::string bytes = SiteWireBytes(line) + "\r\n";
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(m_out);
  }
  bool Good() const { return static_cast<bool>(m_out); }
  // Closes the file (checked) and gives it its ".ASC" name, with a suffix
  // when that name is taken; the final path, or "" after a failure (the
  // temporary file is then gone).
  std::string Finish() {
    m_out.close();
    if (!m_out) {
      m_window.AddLine(formatText("Error writing [%s]: the queue is kept", InFolder(m_strFolder, m_name)), true,
                       true, CLogCtrl::kRed);
      return {};
    }
    for (int n = 0; n < kMaxNameSuffix; ++n) {
      const std::string target = InFolder(m_strFolder, WithSuffix(m_name, n));
      const std::error_code ec = platform::sys::moveFile(m_strTemp, target);
      if (!ec) {
        m_strTemp.clear();
        return target;
      }
      if (ec != std::errc::file_exists) {
        m_window.AddLine(formatText("Error moving file [%s] to [%s]: %s", m_strTemp, target, ec.message()));
        return {};
      }
    }
    m_window.AddLine(formatText("No free name for [%s]: the queue is kept", InFolder(m_strFolder, m_name)));
    return {};
  }

 private:
  CUpdMainWindow& m_window;
  std::string m_name, m_strFolder, m_strTemp;
  std::ofstream m_out;
};

std::string CUpdMainWindow::DropFileStamp() {
  if (m_strRunStamp.empty()) m_strRunStamp = CDateTime::GetCurrentTime().Format("%Y%m%d%H%M%S");
  return m_strRunStamp;
}

bool CUpdMainWindow::ApplyQueueChanges(CIdRecordset& queue, CTblData& row, const std::vector<QueueChange>& changes,
                                       const char* table) {
  dao::Workspace workspace(m_db);
  try {
    workspace.beginTrans();
    for (const QueueChange& change : changes) {
      queue.SetBookmark(change.bookmark);
      const auto sendTo = static_cast<std::uint32_t>(row.GetLong("SNDTO"));
      const std::uint32_t remaining = sendTo & ~m_nTargetMask;
      if (change.drop || m_nTargetMask == 0 || remaining == 0) {
        queue.Delete();
      } else {
        queue.Edit();
        row.SetLong("SNDTO", static_cast<std::int32_t>(remaining));
        queue.Update();
      }
    }
    workspace.commitTrans();
    return true;
  } catch (const dao::DaoError& e) {
    if (workspace.inTransaction()) workspace.rollback();
    StationReportDaoError(e, table, true);
    return false;
  }
}

int CUpdMainWindow::WriteTransactionsToPath(CIdRecordset& queue) {
  CTblData& row = *m_pTranSendRecord;
  CDropFile file(*this, formatText("_T%02d%s%06g.ASC", m_nOwnSite, DropFileStamp(), row.GetDbl("TRANNUM")));
  if (!file.Open()) return 0;
  AddLine("Sending transactions", true);
  const std::string title = text();
  std::string fields;
  m_pTranRecord->AppendFieldNames(fields);
  file.WriteLine(fields);
  std::vector<QueueChange> changes;
  int table = 0;
  for (; !queue.IsEOF() && file.Good(); queue.MoveNext()) {
    const auto sendTo = static_cast<std::uint32_t>(row.GetLong("SNDTO"));
    if (m_nTargetMask != 0 && (sendTo & m_nTargetMask) == 0) continue;
    const double number = row.GetDbl("TRANNUM");
    const bool found = LoadQueuedTransaction(number, table);
    // A row whose transaction is gone from every table has nothing to send.
    changes.push_back(QueueChange{queue.GetBookmark(), !found});
    if (!found) continue;
    setText(formatText("%g Sending", number));
    std::string values;
    m_pTranRecord->AppendFieldValues(values);
    if (!file.WriteLine(values)) AddLine(formatText("Error sending %g", number));
  }
  setText(title);
  if (file.Finish().empty()) return 0;
  ApplyQueueChanges(queue, row, changes, "TRANSND");
  return 1;
}

int CUpdMainWindow::WriteChangesToPath(CIdRecordset& queue) {
  double first = 0;
  try {
    auto ids = m_db.openRecordset("SELECT [ID] FROM [SLSND] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    if (!ids->isEOF()) first = ids->value("ID").asDouble();
  } catch (const dao::DaoError&) {
  }
  CDropFile file(*this, formatText("_S%02d%s%06d.ASC", m_nOwnSite, DropFileStamp(), static_cast<int>(first)));
  if (!file.Open()) return 0;
  AddLine("Sending database changes", true);
  CTblData& row = *m_pOutboxRecord;
  std::string fields;
  row.AppendFieldNames(fields);
  file.WriteLine(fields);
  std::vector<QueueChange> changes;
  for (; !queue.IsEOF() && file.Good(); queue.MoveNext()) {
    const auto sendTo = static_cast<std::uint32_t>(row.GetLong("SNDTO"));
    if (m_nTargetMask != 0 && (sendTo & m_nTargetMask) == 0) continue;
    std::string values;
    row.AppendFieldValues(values);
    file.WriteLine(values);
    changes.push_back(QueueChange{queue.GetBookmark(), false});
  }
  if (file.Finish().empty()) return 0;
  ApplyQueueChanges(queue, row, changes, "SLSND");
  return 1;
}

// ---- receiving

bool CUpdMainWindow::ApplyReceivedChange(int event, const std::string& description, const CDateTime& time,
                                         std::int32_t forwardMask) {
  if (!m_pRcvEngine) m_pRcvEngine = std::make_unique<CRecordChangeEngine>(m_db, m_pLog);
  const int applied = m_pRcvEngine->ApplyRecordChange(event, description);
  if (forwardMask != 0) {
    CTblData outbox(&m_db, GetTableName(kOutboxTable));
    outbox.Init(kOutboxTable);
    outbox.ClearStored();
    outbox.SetTime("TIME", time);
    outbox.SetLong("EVENT", event);
    outbox.SetStr("DESC", description);
    outbox.SetLong("SNDTO", forwardMask);
    CIdRecordset rs(m_db, outbox);
    rs.Open("SLSND", true);
    rs.AddNew();
    rs.Update();
  }
  return applied == 1;
}

int CUpdMainWindow::ApplyStagedSysLog(int site) {
  const std::int32_t mask = WithoutSite(SysSettings().lSlSnd, site);
  CTblData staged(&m_db, "SYSLOGI");
  staged.Init(kSysLogTable);
  dao::Workspace workspace(m_db);
  int applied = 0;
  try {
    workspace.beginTrans();
    CIdRecordset rs(m_db, staged);
    rs.Open("SYSLOGI");
    for (; !rs.IsEOF(); rs.MoveNext())
      applied += ApplyReceivedChange(staged.GetLong("EVENT"), staged.GetStr("DESC"), staged.GetTime("TIME"), mask);
    rs.Close();
    workspace.commitTrans();
  } catch (const dao::DaoError& e) {
    if (workspace.inTransaction()) workspace.rollback();
    StationReportDaoError(e, "SYSLOGI", true);
    return -1;
  }
  AddLine(formatText("Applied %d system log records", applied));
  return applied;
}

bool CUpdMainWindow::ImportTransactionFile(const std::string& path, int site) {
  bool read = false;
  const std::vector<std::string> lines = FileLines(path, read);
  if (!read || !m_db.isOpen()) return false;
  if (lines.empty()) return true;
  const CCsvFields fields(lines[0]);
  m_nRcvForwardMask = WithoutSite(SysSettings().lTranSnd, site);
  m_bRcvDbError = false;
  long stored = 0;
  for (std::size_t i = 1; i < lines.size() && !m_bRcvDbError; ++i)
    if (ReceiveTransaction(fields, lines[i])) ++stored;
  m_nRcvForwardMask = 0;
  AddLine(formatText("Imported %d TRAN1 records", static_cast<int>(stored)));
  // Rows stored before a database error count as received when the file is
  // read again.
  return !m_bRcvDbError;
}

bool CUpdMainWindow::ImportChangeFile(const std::string& path, int site) {
  bool read = false;
  const std::vector<std::string> lines = FileLines(path, read);
  if (!read || !m_db.isOpen()) return false;
  if (lines.empty()) return true;
  const CCsvFields fields(lines[0]);
  const std::int32_t mask = WithoutSite(SysSettings().lSlSnd, site);
  CTblData record(&m_db, GetTableName(kSysLogTable));
  record.Init(kSysLogTable);
  // The whole file or nothing: read again after a failure, no change is
  // applied twice.
  dao::Workspace workspace(m_db);
  int applied = 0;
  try {
    workspace.beginTrans();
    for (std::size_t i = 1; i < lines.size(); ++i) {
      record.ClearStored();
      record.SetFromCsv(fields, lines[i]);
      applied += ApplyReceivedChange(record.GetLong("EVENT"), record.GetStr("DESC"), record.GetTime("TIME"), mask);
    }
    workspace.commitTrans();
  } catch (const dao::DaoError& e) {
    if (workspace.inTransaction()) workspace.rollback();
    StationReportDaoError(e, "SYSLOG", true);
    return false;
  }
  AddLine(formatText("Applied %d of %d system log records", applied, static_cast<int>(lines.size() - 1)));
  return true;
}

void CUpdMainWindow::ImportReceivedFile(const std::string& folder, const platform::sys::FoundFile& found, char kind) {
  const std::string& name = found.name;
  const bool digits = name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[2])) &&
                      std::isdigit(static_cast<unsigned char>(name[3]));
  const int site = digits ? (name[2] - '0') * 10 + (name[3] - '0') : 0;
  if (site < 1 || site > 32) {
    AddLine(formatText("File [%s] left: no site number 01-32 in its name", name));
    return;
  }
  PostBusyFlag() = true;
  std::string moved;
  for (std::uint32_t tick = platform::sys::tickCount(), n = 0; n < 100; ++n) {
    const std::string target = InFolder(folder, formatText("Imp%d.dat", static_cast<int>(tick + n)));
    const std::error_code ec = platform::sys::moveFile(found.path, target);
    if (!ec) {
      moved = target;
      break;
    }
    if (ec != std::errc::file_exists) {
      AddLine(ec.message());
      AddLine(formatText("Error moving file [%s] to [%s]", found.path, target));
      break;
    }
  }
  if (moved.empty()) {
    PostBusyFlag() = false;
    return;
  }
  // What was moved must still be a regular file, not a link put there since.
  bool ok = IsRegularFileEntry(moved);
  if (!ok) AddLine(formatText("File [%s] left: not a regular file", name));
  if (ok) {
    AddLine(formatText(kind == 'T' ? "Importing transactions from site %d [%s]" : "Importing changes from site %d [%s]",
                       site, name));
    ok = kind == 'T' ? ImportTransactionFile(moved, site) : ImportChangeFile(moved, site);
  }
  if (ok) {
    if (const std::error_code ec = platform::sys::deleteFile(moved)) {
      AddLine(ec.message());
      AddLine(formatText("Error deleting [%s]", moved));
    }
  } else if (const std::error_code ec = platform::sys::moveFile(moved, found.path)) {
    AddLine(ec.message());
    AddLine(formatText("Error moving file [%s] to [%s]", moved, found.path));
  }
  PostBusyFlag() = false;
}
