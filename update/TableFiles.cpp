// ASCII table files: one table a file "<folder>/<TABLE>.ASC" in the record
// export format, the whole database in the catalog's order, the dated
// exports of item X with their purge, and the search for an older database.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/text/LangStrings.h"
#include "common/ui/ProgressDlg.h"
#include "common/ui/RecordExport.h"
#include "common/values/DateTime.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Dialog.h"
#include "update/LogCtrl.h"
#include "update/TableFiles.h"
#include "update/UpdMainWindow.h"

namespace dao = platform::dao;
namespace fs = std::filesystem;
using platform::sys::formatText;

namespace {

constexpr int kTextExporting = 3101;
constexpr int kSysLogTable = 75;
constexpr std::size_t kKeptFiles = 7;

// The field-definition table a table's record is built from.
std::string FieldTableOf(int id) {
  switch (id) {
    case 31: case 32: case 33: case 39: return "F30";
    case 42: case 43: case 44: case 52: case 53: case 54: return "F41";
    case 47: case 48: case 87: case 88: return "F46";
    case 36: case 37: return "F04";
    default: return formatText("F%02d", id);
  }
}

bool HasTable(dao::Database& db, const std::string& name) {
  try {
    return db.tableExists(name);
  } catch (const dao::DaoError&) {
    return false;
  }
}

}  // namespace

const std::vector<int>& TableFileOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> o = {30, 31, 32, 33};
    for (int id = 0; id <= 15; ++id) o.push_back(id);
    for (int id : {25, 26, 36, 37, 55, 60, 65, 70, 50, 40, 45, 41, 42, 43, 44, 62, 64, 63, 75, 46, 47, 48, 87, 88, 49,
                   39, 71, 72, 73, 74, 76, 82, 77, 78, 83})
      o.push_back(id);
    return o;
  }();
  return order;
}

bool IsSystemTable(int id) { return id == 72 || id == 71 || id == 73 || id == 76 || id == 39 || id == 83; }

std::string TableFilePath(const std::string& folder, int id) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') path += '/';
  return path + GetTableName(id) + ".ASC";
}

std::vector<platform::sys::FoundFile> ListFiles(const std::string& pattern) {
  std::error_code ec;
  std::vector<platform::sys::FoundFile> files = platform::sys::findFiles(pattern, ec);
  files.erase(std::remove_if(files.begin(), files.end(), [](const auto& f) { return f.folder; }), files.end());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return files;
}

bool IsDatedName(const std::string& pattern, const std::string& path) {
  // The file name part of both; the '*' of the pattern must stand for eight digits.
  const auto namePart = [](const std::string& p) {
    const std::size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
  };
  const std::string pat = namePart(pattern), name = namePart(path);
  const std::size_t star = pat.find('*');
  if (star == std::string::npos || name.size() != pat.size() + 7) return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[star + i]))) return false;
  const auto same = [](const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
  };
  return same(name.substr(0, star), pat.substr(0, star)) && same(name.substr(star + 8), pat.substr(star + 1));
}

int DeleteOldDatedFiles(const std::string& pattern) {
  std::vector<platform::sys::FoundFile> files = ListFiles(pattern);
  files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return !IsDatedName(pattern, f.path); }),
              files.end());
  int deleted = 0;
  if (files.size() > kKeptFiles)
    for (std::size_t i = 0; i + kKeptFiles < files.size(); ++i)
      if (!platform::sys::deleteFile(files[i].path)) ++deleted;
  return deleted;
}

// ---- the main window's operations

long CUpdMainWindow::ExportTableAscii(dao::Database& db, int tableId, const std::string& folder) {
  const std::string name = GetTableName(tableId);
  if (name.empty() || !HasTable(db, name) || !HasTable(db, FieldTableOf(tableId))) {
    AddLine(formatText("***** Table [%s] not found in source database", name));
    return 0;
  }
  const std::string path = TableFilePath(folder, tableId);
  if (!m_bCommandLineRunning)
    if (const char* title = GetTableTitle(tableId))
      ShowProgress(formatText(LangString(kTextExporting, 2), std::string(title)), true, 0, 0);
  CTblData record(&db, name);
  record.Init(tableId);
  const long rows = ExportRecords(record, path, {});
  m_nLastExportExpected = 0;
  try {
    m_nLastExportExpected = static_cast<long>(db.openRecordset(name, dao::RecordsetType::Snapshot)->recordCount());
  } catch (const dao::DaoError&) {
  }
  m_bLastExportComplete = fs::exists(path) && rows == m_nLastExportExpected;
  AddLine(formatText("Exported %d %s records", rows, name));
  return rows;
}

void CUpdMainWindow::ExportAllTables(dao::Database& db, const std::string& folder, long& records, int& tables,
                                     bool countEvery) {
  records = 0;
  tables = 0;
  m_bAllExported = true;
  StationStopFlag() = false;
  if (!m_bCommandLineRunning) ShowProgress("Exporting", true, 0, 0);
  for (int id : TableFileOrder()) {
    if (StationStopFlag()) {
      m_bAllExported = false;
      break;
    }
    const long rows = ExportTableAscii(db, id, folder);
    if (!m_bLastExportComplete && HasTable(db, GetTableName(id))) m_bAllExported = false;
    if (!countEvery && IsSystemTable(id)) {
      AddLine(formatText("System table [%s] Export not counted", std::string(GetTableTitle(id) ? GetTableTitle(id) : "")));
      continue;
    }
    records += rows;
    ++tables;
  }
  AddLine(formatText("Exported %d records in %d tables", records, tables), false, true, CLogCtrl::kRed);
  if (!m_bCommandLineRunning) CloseProgress(0);
}

long CUpdMainWindow::ExportTableFile(int tableId, const std::string& fileParam, const std::string& day) {
  const std::string name = GetTableName(tableId);
  std::string file = fileParam.empty() ? name + ".ASC" : fileParam;
  std::string filter;
  if (tableId == kSysLogTable && !day.empty()) {
    CDateTime date = CDateTime::GetCurrentTime();
    if (day == "Y") date = CDateTime(date.GetValue() - 1);
    else if (day != "T") {
      AddLine(formatText("Day [%s] refused: T (today) or Y (yesterday)", day), true);
      return 0;
    }
    const std::string d = date.Format("%m/%d/%Y");
    filter = formatText("[TIME] >= #%s 00:00:00# And [TIME] <= #%s 23:59:59#", d, d);
  }
  const std::string pattern = file;
  const std::size_t star = file.find('*');
  if (star != std::string::npos) file.replace(star, 1, CDateTime::GetCurrentTime().Format("%Y%m%d"));

  CTblData record(&m_db, name);
  record.Init(tableId);
  const long rows = ExportRecords(record, file, filter);
  if (star != std::string::npos) DeleteOldDatedFiles(pattern);
  AddLine(formatText("Exported %d %s %s records", rows, name, file));
  return rows;
}

void CUpdMainWindow::OnTableFileCommand(int id) {
  switch (id) {
    case updcmd::ExportAll: {
      const auto folder = platform::win::browseForFolder(this, "Choose the folder to export Halvik ASCII data to:");
      if (!folder) return;
      long records = 0;
      int tables = 0;
      ExportAllTables(m_db, *folder, records, tables, true);
      return;
    }
    default:
      // The older database, the interactive import and the watched folder
      // come with the record import.
      return;
  }
}
