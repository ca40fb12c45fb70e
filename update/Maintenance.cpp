// Compaction, the system log purge and the scan count.
#include <fstream>
#include <system_error>

#include "common/core/Station.h"
#include "common/records/DbMaintenance.h"
#include "common/records/SqlQuote.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/DateTime.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Server.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kMsgCannotOpenImport = 3000;

// A file that is there but can't be opened for reading counts as missing too.
bool Exists(const std::string& path) {
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace

// The compaction of the database tools: refused while another program has
// the file open, the password kept on every file all the while, the old
// file kept as the B file. The result goes to the log.
int CUpdMainWindow::CompactDatabaseFile() {
  const CStationConfig& config = StationConfig();
  const std::string& path = config.strDbPath;
  const std::string password = dao::passwordFromConnect(config.strConnect);

  // The window's own handle must be closed before CompactDatabase works on the file. The shared
  // pointer is cleared with it because waitPumping below handles messages while the database is
  // closed, and code run from there must not reach it through StationGlobals.
  m_db.close();
  StationGlobals().pDatabase = nullptr;
  platform::win::Loop::current().setBusy(true);
  ShowProgress("Please Wait - Compacting", false, 10, 0);
  const DbToolResult result = CompactDatabase(
      path, password, [](int step) { ShowProgress("Please Wait - Compacting", false, 10, step); });
  switch (result.status) {
    case DbToolStatus::Done: break;
    case DbToolStatus::InUse:
      AddLine("Compaction failed: another program has the database open", true);
      break;
    case DbToolStatus::NoExtension:
      AddLine(formatText("Compaction refused: the database name [%s] has no extension", path), true);
      break;
    default:
      AddLine(formatText("Compaction failed: %s", result.description), true);
      break;
  }
  const bool compacted = result.ok();
  ShowProgress("Please Wait - Compacting", false, 10, 10);
  platform::win::Loop::current().waitPumping(200);
  CloseProgress(0);
  platform::win::Loop::current().setBusy(false);

  // Runs after a failed compaction as well, since the handle was closed above in either case.
  ReopenDatabase();
  // LASTCOMP is stamped only when the compaction succeeded and the database opened again. The time
  // goes into the first ACCUM row; an empty table gets no row.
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
  const std::string& path = StationConfig().strDbPath;
  // A server locator names no file, so there is none to look for. A missing file is only logged,
  // and OpenDatabase is still called.
  if (!dao::isServerLocator(path) && !Exists(path)) AddLine("The database file is missing after the compaction", true);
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
  // The date value counts days, so the subtraction moves back whole days. On 10 March with days =
  // 7 the limit is 3 March 00:00: older rows go, and rows from 3 March on stay. With days = 0 all
  // rows before today go.
  date = CDateTime(date.GetValue() - days);
  try {
    auto rs = m_db.openRecordset("SELECT * FROM [SYSLOG] WHERE [TIME] < #" + date.Format("%m/%d/%Y") + " 00:00:00#");
    // deleteRow leaves the cursor on the deleted row, so moveNext is needed after it as well. An
    // error ends the loop, and the count logged below then covers the rows deleted up to that
    // point.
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
    // Trims blanks at both ends and looks the rest up as a USR1 ID: for "  A12 " a is 2 and the
    // last non-blank is 4, so 3 characters, "A12", remain. Blank lines and unknown IDs are passed
    // over without a message, and an ID that occurs twice in the file counts twice.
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
      // Either character ends a line, so CR LF gives one extra empty line, which mark ignores.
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
