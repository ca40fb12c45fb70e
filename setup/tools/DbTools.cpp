/*
 * Runs the database tools of the configuration menu: three HTML reports on the database's
 * structure, and the repair and compaction of its file. RegisterConfigTools ties each command
 * number to RunDbTool, which picks the function. The reports are built as text under a wait cursor
 * and go through Deliver, which writes the file and offers to open it. Repair and compaction share
 * RebuildFile, which closes the station database, works on the file by its path and opens it again
 * before showing a result.
 */
#include "setup/tools/DbTools.h"

#include "common/core/Station.h"
#include "common/records/DbMaintenance.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/ipc/ShellOpen.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "setup/grid/DeviceLayoutWnd.h"
#include "setup/tools/HtmlReports.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace dbtool {
// Constants, so that they can serve as case labels in RunDbTool. Their own namespace keeps names
// such as TestFieldTypes apart from the functions below.
constexpr int FieldList = configtool::GenerateFieldList, Repair = configtool::RepairDatabase,
              Compact = configtool::CompactDatabase, TestFieldTypes = configtool::TestFieldTypes,
              Compare = configtool::CompareDatabase;
}  // namespace dbtool

namespace {

// Message numbers come in pairs, the text and then its help, which is one higher.
constexpr int kMsgExportOpen = 3002, kMsgExportOpenHelp = 3003;
constexpr int kAskFieldList = 6200, kAskFieldListHelp = 6201;
constexpr int kAskView = 6202, kAskViewHelp = 6203;
constexpr int kAskRepair = 6300, kAskRepairHelp = 6301;
constexpr int kRepaired = 6302, kRepairedHelp = 6303;
constexpr int kAskCompact = 6340, kAskCompactHelp = 6341;
constexpr int kCompacted = 6342, kCompactedHelp = 6343;
// Our own: the file is in use elsewhere; the name has no extension; the
// repaired copy failed its check.
constexpr int kInUse = 11600, kInUseHelp = 11601;
constexpr int kNoExtension = 11602, kNoExtensionHelp = 11603;
constexpr int kCheckFailed = 11604, kCheckFailedHelp = 11605;

// True only for Yes; every other answer counts as a refusal.
bool Ask(IConfigToolHost& host, int text, int help) {
  return StationLangMessageOver(&host.Owner(), text, help, msgbox::YesNo | msgbox::IconQuestion) == msgbox::IdYes;
}

bool DatabaseOpen(IConfigToolHost& host) { return host.Database().isOpen(); }

// Writes a report and offers to open it.
void Deliver(IConfigToolHost& host, const char* file, const std::string& text) {
  // An empty path means the file was not written. The message then names the intended place, or
  // just the file name if there is no report folder.
  const std::string path = WriteReportFile(file, text);
  if (path.empty()) {
    StationLangMessageOver(&host.Owner(), kMsgExportOpen, kMsgExportOpenHelp, msgbox::IconExclamation,
                           {ReportFolder().empty() ? std::string(file) : ReportFolder() + "/" + file});
    return;
  }
  if (Ask(host, kAskView, kAskViewHelp)) platform::ipc::shellOpen(path);
}

void TestFieldTypes(IConfigToolHost& host) {
  if (!DatabaseOpen(host)) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return;
  }
  std::string text;
  {
    // The inner block ends the wait cursor before Deliver puts a message or question on the
    // screen.
    win::WaitCursor wait;
    text = BuildTestFieldTypesReport(host.Database());
  }
  Deliver(host, kTestFieldsFile, text);
}

void GenerateFieldList(IConfigToolHost& host) {
  // The question comes before the check for an open database, so declining ends the command
  // without a further message.
  if (!Ask(host, kAskFieldList, kAskFieldListHelp)) return;
  if (!DatabaseOpen(host)) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return;
  }
  std::string text;
  {
    win::WaitCursor wait;
    text = BuildFieldListReport(host.Database());
  }
  Deliver(host, kFieldListFile, text);
}

void CompareDatabase(IConfigToolHost& host) {
  win::FileDialogOptions options;
  options.defaultExt = "mdb";
  // `fileName` goes in as a pattern and comes back as the chosen path, which is used below both to
  // open the file and to name it in an error.
  options.fileName = "*.mdb";
  options.filter = "Database files (*.mdb)|*.mdb||";
  options.flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
  // Cancelling the dialog ends the command without a message.
  if (!win::openFileDialog(&host.Owner(), options)) return;
  if (!DatabaseOpen(host)) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return;
  }
  // The chosen file is only read: opened read-only, with the station's password.
  dao::Database other;
  try {
    dao::OpenOptions o;
    o.readOnly = true;
    // A file protected by a different password fails to open here and is reported like any other
    // engine error.
    o.password = dao::passwordFromConnect(StationConfig().strConnect);
    other.open(options.fileName, o);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, options.fileName, false);
    return;
  }
  std::string text;
  {
    win::WaitCursor wait;
    text = BuildCompareReport(host.Database(), other);
  }
  other.close();
  Deliver(host, kCompareFile, text);
}

// Shows what a failed compaction or repair came to.
void ReportFailure(IConfigToolHost& host, const DbToolResult& r, const std::string& path) {
  // Done shows nothing, so the caller can pass on every result and add its own success message.
  switch (r.status) {
    case DbToolStatus::Done: break;
    case DbToolStatus::InUse:
      StationLangMessageOver(&host.Owner(), kInUse, kInUseHelp, msgbox::IconExclamation);
      break;
    case DbToolStatus::NoExtension:
      StationLangMessageOver(&host.Owner(), kNoExtension, kNoExtensionHelp, msgbox::IconExclamation, {path});
      break;
    case DbToolStatus::CheckFailed:
      StationLangMessageOver(&host.Owner(), kCheckFailed, kCheckFailedHelp, msgbox::IconExclamation,
                             {r.description.substr(0, 200)});
      break;
    case DbToolStatus::Failed:
      // The result carries only the error number and its description, so an engine error is built
      // from them again to use the usual report.
      StationReportDaoError(dao::DaoError(r.error, r.description, "DAO.DBEngine"), path, false);
      break;
  }
}

// The question is asked while the station database is still open, since the message texts come
// from it; declining leaves everything untouched.
void RebuildFile(IConfigToolHost& host, bool repair) {
  if (!Ask(host, repair ? kAskRepair : kAskCompact, repair ? kAskRepairHelp : kAskCompactHelp)) return;
  const std::string path = StationConfig().strDbPath;
  const std::string password = dao::passwordFromConnect(StationConfig().strConnect);
  // The database may already be closed, as when its file is too damaged to open, and the repair
  // must still be able to run then.
  if (dao::Database* db = &host.Database(); db->isOpen()) {
    try {
      db->close();
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, path, false);
    }
  }
  DbToolResult result;
  {
    win::WaitCursor wait;
    result = repair ? RepairDatabase(path, password) : CompactDatabase(path, password);
  }
  // The station database is open again before anything is said: the texts come from it.
  host.OpenStationDatabase(host.Database(), false, path);
  ReportFailure(host, result, path);
  if (result.ok())
    StationLangMessageOver(&host.Owner(), repair ? kRepaired : kCompacted, repair ? kRepairedHelp : kCompactedHelp,
                           msgbox::IconInformation);
}

}  // namespace

// Returns whether the command belongs to these tools, not whether the tool succeeded; failures are
// shown to the user by the tools themselves.
bool RunDbTool(int command, IConfigToolHost& host) {
  switch (command) {
    case dbtool::TestFieldTypes: TestFieldTypes(host); return true;
    case dbtool::Compare: CompareDatabase(host); return true;
    case dbtool::FieldList: GenerateFieldList(host); return true;
    case dbtool::Repair: RebuildFile(host, true); return true;
    case dbtool::Compact: RebuildFile(host, false); return true;
    default: return false;
  }
}

void RegisterConfigTools() {
  // Each handler holds its own copy of the command number, since the loop variable is gone by the
  // time a handler is called.
  for (int command : {dbtool::FieldList, dbtool::Repair, dbtool::Compact, dbtool::TestFieldTypes, dbtool::Compare})
    SetConfigToolHandler(command, [command](IConfigToolHost& host) { RunDbTool(command, host); });
  RegisterDeviceGrid();
}
