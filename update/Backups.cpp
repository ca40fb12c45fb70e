// Item B: a backup of every table into the rotating folders Backup1-3 beside
// the database's data, or into a named folder.
#include <filesystem>
#include <system_error>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/values/DateTime.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"
#include "platform/win/Message.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace fs = std::filesystem;
using platform::sys::formatText;

namespace {

constexpr unsigned WM_BACKUPDONE = platform::win::WM_USER + 201;
constexpr unsigned WM_BACKUP2DONE = platform::win::WM_USER + 202;
constexpr int kAccumTable = 50;

std::string InData(const std::string& name) {
  std::string folder = StationConfig().strDataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

}  // namespace

// The export goes into a new folder; only a complete export takes the place
// of Backup1 (the older sets move on, the oldest goes). A failed export
// keeps the three sets as they were, posts no notice and leaves the backup
// reminder due.
void CUpdMainWindow::Backup(const std::string& targetParam) {
  std::string target = targetParam;
  unsigned notice = WM_BACKUPDONE;
  std::error_code ec;
  if (!target.empty()) {
    notice = WM_BACKUP2DONE;
    if (target.starts_with("[CDWRITE]")) {
      std::string rest = target.substr(9);
      if (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.erase(0, 1);
      target = platform::sys::cdBurnFolder() + "/" + rest;
    }
    for (std::size_t at; (at = target.find("[DATE]")) != std::string::npos;) {
      target.replace(at, 6, CDateTime::GetCurrentTime().Format("%Y-%m-%d"));
      fs::create_directory(target, ec);
    }
    if (!fs::is_directory(target, ec)) {
      AddLine(formatText("Backup target [%s] is not a folder: no backup", target), true, true, CLogCtrl::kRed);
      return;
    }
  } else {
    target = InData("Backup.new");
    fs::remove_all(target, ec);
    if (!fs::create_directories(target, ec)) {
      AddLine(formatText("Could not create [%s]: no backup", target), true, true, CLogCtrl::kRed);
      return;
    }
  }

  long records = 0;
  int tables = 0;
  ExportAllTables(m_db, target, records, tables, true);
  if (!m_bAllExported) {
    AddLine("Backup failed: not every table was exported; the backups stay as they were", true, true, CLogCtrl::kRed);
    if (notice == WM_BACKUPDONE) fs::remove_all(target, ec);
    return;
  }
  if (notice == WM_BACKUPDONE) {
    fs::remove_all(InData("Backup3"), ec);
    fs::rename(InData("Backup2"), InData("Backup3"), ec);
    fs::rename(InData("Backup1"), InData("Backup2"), ec);
    fs::rename(target, InData("Backup1"), ec);
    if (ec) {
      AddLine(formatText("Backup1 could not take the new backup: it stays in [%s]", target), true, true, CLogCtrl::kRed);
      return;
    }
  }

  CTblData accum(&m_db, "ACCUM");
  accum.Init(kAccumTable);
  if (accum.Load("")) {
    accum.SetLongNew("BUEXT", 0);
    std::string change;
    accum.Update("", StationGlobals().pSysLog, change, true);
  }
  StationServices().Desktop().PostToWindowsTitled(kProductName, notice, tables, records);
}
