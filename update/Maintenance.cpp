// Compaction, the system log purge and the scan count.
#include <fstream>
#include <system_error>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/DateTime.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace dao = platform::dao;
namespace sys = platform::sys;
using platform::sys::formatText;

namespace {

constexpr int kMsgCannotOpenImport = 3000;

// "<database less its last four characters><suffix>".
std::string Beside(const std::string& dbPath, const char* suffix) {
  std::string base = dbPath.size() >= 4 ? dbPath.substr(0, dbPath.size() - 4) : dbPath;
  return base + suffix;
}

bool Exists(const std::string& path) {
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace

// The database is compacted into the Z copy, which is complete before it
// replaces the file; the password stays on both files all the while. The
// copy needs the file to itself: while another program has it open, the
// compaction is refused and said in the log.
int CUpdMainWindow::CompactDatabaseFile() {
  const CStationConfig& config = StationConfig();
  const std::string& path = config.strDbPath;
  const std::string password = dao::passwordFromConnect(config.strConnect);
  const std::string zCopy = Beside(path, "Z.MDB"), bFile = Beside(path, "B.MDB");

  m_db.close();
  StationGlobals().pDatabase = nullptr;
  platform::win::Loop::current().setBusy(true);
  ShowProgress("Please Wait - Compacting", false, 10, 0);
  sys::deleteFile(zCopy);
  sys::deleteFile(bFile);
  ShowProgress("Please Wait - Compacting", false, 10, 2);
  bool compacted = false;
  try {
    dao::compactDatabase(path, zCopy, password);
    ShowProgress("Please Wait - Compacting", false, 10, 8);
    if (!sys::moveFile(path, bFile)) {
      if (!sys::moveFile(zCopy, path)) compacted = true;
      else sys::moveFile(bFile, path);  // the old file back under its name
    }
    if (!compacted) AddLine("Compaction failed: the compacted copy could not take the database's name", true);
  } catch (const dao::DaoError& e) {
    AddLine(formatText("Compaction failed: %s", e.description()), true);
    sys::deleteFile(zCopy);
  }
  ShowProgress("Please Wait - Compacting", false, 10, 10);
  platform::win::Loop::current().waitPumping(200);
  CloseProgress(0);
  platform::win::Loop::current().setBusy(false);

  ReopenDatabase();
  if (compacted && m_db.isOpen()) {
    try {
      auto accum = m_db.openRecordset("ACCUM");
      if (!accum->isEOF()) {
        accum->edit();
        accum->setValue("LASTCOMP", dao::Value(CDateTime::GetCurrentTime().GetValue()));
        accum->update();
      }
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, "ACCUM", false);
    }
  }
  return 1;
}

void CUpdMainWindow::ReopenDatabase() {
  if (!Exists(StationConfig().strDbPath)) AddLine("The database file is missing after the compaction", true);
  OpenDatabase();
}

long CUpdMainWindow::PurgeSysLog(int days) {
  long deleted = 0;
  if (days < 0 || days > 36500) {
    AddLine(formatText("Purge refused: [%d] days (0 to 36500)", days), true);
    return 0;
  }
  CDateTime date = CDateTime::GetCurrentTime();
  date.SetDate(date.GetYear(), date.GetMonth(), date.GetDay());
  date = CDateTime(date.GetValue() - days);
  try {
    auto rs = m_db.openRecordset("SELECT * FROM [SYSLOG] WHERE [TIME] < #" + date.Format("%m/%d/%Y") + " 00:00:00#");
    while (!rs->isEOF()) {
      rs->deleteRow();
      ++deleted;
      rs->moveNext();
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "SYSLOG", false);
  }
  AddLine(formatText("Deleted [%d] system log entries", deleted));
  return deleted;
}

int CUpdMainWindow::CountScans(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    StationLangMessage(kMsgCannotOpenImport, msgbox::IconExclamation, {file});
    return 0;
  }
  int count = 0;
  try {
    auto usr1 = m_db.openRecordset("USR1");
    auto mark = [&](std::string line) {
      const std::size_t a = line.find_first_not_of(' ');
      if (a == std::string::npos) return;
      line = line.substr(a, line.find_last_not_of(' ') - a + 1);
      if (usr1->findFirst("[ID] = '" + SqlQuote(line) + "'")) {
        usr1->edit();
        usr1->setValue("SCAN", dao::Value(true));
        usr1->setValue("SCTIME", dao::Value(CDateTime::GetCurrentTime().GetValue()));
        usr1->update();
        ++count;
      }
    };
    std::string line;
    char c;
    while (in.get(c)) {
      if (c == '\r' || c == '\n') {
        mark(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    mark(line);  // a last line without its end counts too
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "USR1", false);
  }
  AddLine(formatText("Scanned [%d] Boxes\r\n", count));
  return count;
}
