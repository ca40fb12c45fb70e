// ASCII table files: one table a file "<folder>/<TABLE>.ASC" in the record
// export format, the whole database in the catalog's order, the dated
// exports of item X with their purge, and the search for an older database.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "update/ImportTableDlg.h"
#include "update/UpdMainWindow.h"
#include "station/windows/RecordImport.h"

namespace dao = platform::dao;
namespace fs = std::filesystem;
using platform::sys::formatText;

namespace {

constexpr int kTextExporting = 3101;
constexpr int kSysLogTable = 75;
constexpr std::size_t kKeptFiles = 7;

// The field-definition table a table's record is built from.
std::string FieldTableOf(int id) {
  // Tables with the same layout share one definition table, so 31 to 33 and 39 use F30. The rest
  // use their own number padded to two digits: 5 gives F05 and 75 gives F75.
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

// Built once, on the first call. The ids 0 to 15 and 30 to 33 do not occur in the long list below;
// a repeated id would export its table twice and count it twice in the totals.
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
  // Callers rely on this order: the purge keeps the tail of the list and resumed imports walk it
  // from the front. Names that differ only in a year-month-day date therefore run from oldest to
  // newest.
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
  // One '*' gives way to eight digits, so a match is seven characters longer: LOG*.ASC has 8 and
  // LOG12345678.ASC has 15. The length test also keeps star + i in the loop below inside the name.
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

namespace {

// Deletes all but the kKeptFiles last of a list in name order.
int DeleteAllButLast(const std::vector<platform::sys::FoundFile>& files) {
  int deleted = 0;
  // Adding to i avoids subtracting from an unsigned size, which would wrap with fewer than seven
  // files. Of ten files, indexes 0, 1 and 2 go; of seven or fewer, none.
  for (std::size_t i = 0; i + kKeptFiles < files.size(); ++i)
    if (!platform::sys::deleteFile(files[i].path)) ++deleted;
  return deleted;
}

}  // namespace

int DeleteOldImports(const std::string& pattern, const std::string& last) {
  std::vector<platform::sys::FoundFile> files = ListFiles(pattern);
  // For IN*.TXT the control file is IN.TXT, which the pattern may match too. It has to leave the
  // list, or the purge could delete it.
  const std::string control = pattern.substr(0, pattern.find('*')) + ".TXT";
  // Only files already imported (at or before the control file's name).
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const auto& f) {
                               // With no name recorded nothing counts as imported, so the list
                               // empties and no file is deleted.
                               if (f.path == control || last.empty()) return true;
                               // Both names are folded to lower case to follow the order of
                               // ListFiles and CompareNoCase. Another order here could put a file
                               // not yet imported among those to delete.
                               std::string a = f.path, b = last;
                               for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                               for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                               return a > b;
                             }),
              files.end());
  return DeleteAllButLast(files);
}

int DeleteOldDatedFiles(const std::string& pattern) {
  std::vector<platform::sys::FoundFile> files = ListFiles(pattern);
  // Other files that match the pattern are neither deleted nor given one of the seven places.
  files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return !IsDatedName(pattern, f.path); }),
              files.end());
  return DeleteAllButLast(files);
}

// ---- the main window's operations

long CUpdMainWindow::ExportTableAscii(dao::Database& db, int tableId, const std::string& folder) {
  const std::string name = GetTableName(tableId);
  // The record is built from the field definitions, so a source database that has the table but
  // not its definition table is treated like one without the table.
  if (name.empty() || !HasTable(db, name) || !HasTable(db, FieldTableOf(tableId))) {
    AddLine(formatText("***** Table [%s] not found in source database", name));
    return 0;
  }
  const std::string path = TableFilePath(folder, tableId);
  if (!m_bCommandLineRunning)
    if (const char* title = GetTableTitle(tableId))
      ShowProgress(formatText(LangString(kTextExporting, langtype::HelpLine), std::string(title)), true, 0, 0);
  CTblData record(&db, name);
  record.Init(tableId);
  const long rows = ExportRecords(record, path, {});
  // Counted apart from the export, so that a file cut short shows up as a difference. If the count
  // fails, 0 stays expected and an export that wrote rows is taken as incomplete.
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
  // A flag left set by an earlier cancelled run would end the loop before its first table.
  StationStopFlag() = false;
  if (!m_bCommandLineRunning) ShowProgress("Exporting", true, 0, 0);
  for (int id : TableFileOrder()) {
    if (StationStopFlag()) {
      m_bAllExported = false;
      break;
    }
    const long rows = ExportTableAscii(db, id, folder);
    if (!m_bLastExportComplete && HasTable(db, GetTableName(id))) m_bAllExported = false;
    // The files of system tables are written all the same and only left out of the totals. With
    // three tables of 10 rows, one of them a system table, the totals are 20 records in 2 tables.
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
    // Date values count days, so taking 1 away gives yesterday. Only the date part goes into the
    // filter, which runs from midnight to 23:59:59 with both ends included.
    if (day == "Y") date = CDateTime(date.GetValue() - 1);
    else if (day != "T") {
      AddLine(formatText("Day [%s] refused: T (today) or Y (yesterday)", day), true);
      return 0;
    }
    const std::string d = date.Format("%m/%d/%Y");
    filter = formatText("[TIME] >= #%s 00:00:00# And [TIME] <= #%s 23:59:59#", d, d);
  }
  // Kept before the '*' is replaced, because the purge below needs the pattern and not today's
  // name.
  const std::string pattern = file;
  const std::size_t star = file.find('*');
  // The date comes out as eight digits, the form IsDatedName looks for; in another format the
  // purge would no longer recognise these files.
  if (star != std::string::npos) file.replace(star, 1, CDateTime::GetCurrentTime().Format("%Y%m%d"));

  CTblData record(&m_db, name);
  record.Init(tableId);
  const long rows = ExportRecords(record, file, filter);
  // Runs after the export, so that today's file can be one of the seven kept.
  if (star != std::string::npos) DeleteOldDatedFiles(pattern);
  AddLine(formatText("Exported %d %s %s records", rows, name, file));
  return rows;
}

// ---- imports

namespace {

constexpr int kTextImporting = 3111;
constexpr int kMsgExportDone = 9800, kHelpExportDone = 9801;
constexpr int kMsgImportDone = 9820, kHelpImportDone = 9821;
constexpr int kMsgOlderDatabase = 9840, kHelpOlderDatabase = 9841;

bool EndsWithAsc(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return end == ".ASC";
}

// Negative, zero or positive, like strcmp. When one text begins the other, the shorter comes
// first: ab stands before ABC. This must stay the order ListFiles sorts by, since imports resume
// by comparing paths with it.
int CompareNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The pattern needs a '*': IN*.ASC gives IN.TXT. Without one, find returns npos and the whole name
// is kept with .TXT added.
std::string ControlFileOf(const std::string& pattern) { return pattern.substr(0, pattern.find('*')) + ".TXT"; }

// The format must take six numbers, in the order month, day, year, hour, minute, second, and then
// the text.
std::string Stamp(const char* format, const std::string& what) {
  const CDateTime now = CDateTime::GetCurrentTime();
  return formatText(format, now.GetMonth(), now.GetDay(), now.GetYear(), now.GetHour(), now.GetMinute(),
                    now.GetSecond(), what);
}

}  // namespace

// False when the file cannot be opened; name then keeps its value. The callers pass an empty one,
// which they read as nothing imported yet.
bool CUpdMainWindow::ReadControlFile(const std::string& path, std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  // With NUL as the delimiter the content is read as one name, line ends included, so the control
  // file must hold nothing but the path.
  std::getline(in, name, '\0');
  return true;
}

bool CUpdMainWindow::WriteControlFile(const std::string& path, const std::string& name) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // No line end is added, since ReadControlFile would return it as part of the name and upset the
  // comparison with the found paths.
  out << name;
  return static_cast<bool>(out);
}

// Returns the row count, or a negative number when the file was not found, which callers must keep
// out of their totals. That case is logged here, so the import's own open error is switched off.
long CUpdMainWindow::ImportTableFile(int tableId, const std::string& path, bool deleteExisting, bool withProgress,
                                     bool pathIsFile, std::int32_t sendMask) {
  const std::string name = GetTableName(tableId);
  // The path is taken as a file when the caller says so or when it ends in .ASC in upper or lower
  // case. Otherwise it is a folder, and the table's own file name is added.
  const std::string file = pathIsFile || EndsWithAsc(path) ? path : TableFilePath(path, tableId);
  CImportOptions options;
  options.pParent = this;
  options.pSysLog = StationGlobals().pSysLog;
  options.bDeleteExisting = deleteExisting;
  options.bShowOpenError = false;
  options.lSendMask = sendMask;
  if (withProgress)
    if (const char* title = GetTableTitle(tableId)) options.progressText = formatText(LangString(kTextImporting, langtype::HelpLine), std::string(title));
  CTblData record(&m_db, name);
  record.Init(tableId);
  const long rows = ImportRecords(record, file, options);
  if (rows >= 0) AddLine(formatText("Imported %d %s records", rows, name));
  else AddLine(formatText("***** File [%s] not found", file), false, true, CLogCtrl::kRed);
  return rows;
}

// A plain name imports that one file each time. A pattern goes on where the last run stopped: the
// control file holds the last path imported, and the files after it in name order are read.
void CUpdMainWindow::ImportItem(int tableId, const std::string& fileParam, bool deleteExisting) {
  const std::string name = GetTableName(tableId);
  const std::string file = fileParam.empty() ? name + ".ASC" : fileParam;
  if (file.find('*') == std::string::npos) {
    const long rows = ImportTableFile(tableId, file, deleteExisting, false, true, 0);
    AddLine(formatText("Imported %d %s %s records", rows, name, file));
    return;
  }
  const std::string control = ControlFileOf(file);
  std::string last;
  ReadControlFile(control, last);
  bool first = true;
  for (const auto& found : ListFiles(file)) {
    // If the control file names IN2.ASC, then IN1.ASC and IN2.ASC are passed over and IN3.ASC is
    // read. The files come sorted, so last only moves forward.
    if (found.path == control || (!last.empty() && CompareNoCase(found.path, last) <= 0)) continue;
    // The rows go once, before the first file; the later files add to them.
    const long rows = ImportTableFile(tableId, found.path, deleteExisting && first, false, true, 0);
    first = false;
    AddLine(formatText("Imported %d %s %s records", rows, name, found.path));
    last = found.path;
  }
  if (!last.empty()) WriteControlFile(control, last);
  // The purge gets the name just recorded as its limit, so files after it in name order stay.
  DeleteOldImports(file, last);
}

// Resumes from a control file like ImportItem, but logs the files it skips. When the pattern finds
// nothing besides the control file, it leaves before the control file is rewritten.
void CUpdMainWindow::SysLogItem(const std::string& parameter) {
  if (parameter.find('*') == std::string::npos) {
    AddLine("Processing system log");
    ImportSysLogFile(parameter, 0);
    return;
  }
  const std::string control = ControlFileOf(parameter);
  std::string last;
  ReadControlFile(control, last);
  const auto files = ListFiles(parameter);
  bool any = false;
  for (const auto& found : files) {
    if (found.path == control) continue;
    any = true;
    if (!last.empty() && CompareNoCase(found.path, last) <= 0) {
      AddLine("Skipping file already imported: " + found.path);
      continue;
    }
    AddLine("Processing system log");
    ImportSysLogFile(found.path, 0);
    last = found.path;
  }
  if (!any) {
    AddLine("No files found to import");
    return;
  }
  WriteControlFile(control, last);
  DeleteOldImports(parameter, last);
}

// The file is read into the staging table SYSLOGI (made like SYSLOG where
// it is missing), then every staged row is applied here and forwarded.
int CUpdMainWindow::ImportSysLogFile(const std::string& file, int site) {
  try {
    if (!m_db.tableExists("SYSLOGI")) {
      platform::dao::TableDef def;
      def.name = "SYSLOGI";
      // The staging table takes its fields from this database's own SYSLOG, so both have the same
      // columns.
      for (const auto& field : m_db.fields("SYSLOG"))
        def.fields.push_back(platform::dao::FieldDef{field.name, field.type, field.size, field.attributes});
      m_db.createTableLike(def, "SYSLOG");
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "SYSLOGI", false);
    return 0;
  }
  CTblData staging(&m_db, "SYSLOGI");
  // The staging table has a name of its own but uses the record definition of the system log.
  staging.Init(kSysLogTable);
  CImportOptions options;
  options.pParent = this;
  // Emptying the staging table first keeps the rows of an earlier file from being applied a second
  // time.
  options.bDeleteExisting = true;
  options.bShowOpenError = false;
  const long rows = ImportRecords(staging, file, options);
  if (rows < 0) {
    AddLine(formatText("***** File [%s] not found", file), false, true, CLogCtrl::kRed);
    return 0;
  }
  AddLine(formatText("Imported %d system log records", rows));
  ApplyStagedSysLog(site);
  return 1;
}

void CUpdMainWindow::ImportFolder(const std::string& folder) {
  CImportTableDlg dialog;
  if (!dialog.Run(this)) return;
  StationStopFlag() = false;
  if (!m_bCommandLineRunning) ShowProgress("Importing", true, 0, 0);
  AddLine(Stamp("%02d/%02d/%04d %02d:%02d:%02d Importing from: %s", folder), false, true, CLogCtrl::kDarkGreen);
  long records = 0;
  int tables = 0;
  for (int id : dialog.Chosen()) {
    if (StationStopFlag()) break;
    const long rows = ImportTableFile(id, folder, true, true, false, 0);
    // A file not found gives a negative count, which would lower the total.
    if (rows > 0) records += rows;
    ++tables;
  }
  const bool cancelled = StationStopFlag();
  if (!m_bCommandLineRunning) CloseProgress(0);
  AddLine(formatText("Imported %d records in %d tables", records, tables), false, true, CLogCtrl::kRed);
  if (!cancelled && StationLangMessageOver(this, kMsgImportDone, kHelpImportDone, msgbox::YesNo | msgbox::IconQuestion,
                                           {records, tables}) == msgbox::IdYes) {
    // The close leads to ShutDown, which starts the queued program once the database is closed.
    m_byQueuedProgram = 1;
    post(platform::win::WM_CLOSE);
  }
}

void CUpdMainWindow::ExportDatabaseToFolder(const std::string& file) {
  dao::Database other;
  try {
    dao::OpenOptions options;
    // The password comes from this station's own connect string, so the other database has to
    // accept the same one. If it does not open, the error is reported and no folder is made.
    options.password = dao::passwordFromConnect(StationConfig().strConnect);
    other.open(file, options);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, file, false);
    return;
  }
  const CDateTime now = CDateTime::GetCurrentTime();
  // The new folder lies beside the database file and is named to the second, which keeps a later
  // export from overwriting this one.
  const fs::path folder = fs::path(file).parent_path() /
                          formatText("QET%04d%02d%02d%02d%02d%02d", now.GetYear(), now.GetMonth(), now.GetDay(),
                                     now.GetHour(), now.GetMinute(), now.GetSecond());
  std::error_code ec;
  fs::create_directories(folder, ec);
  AddLine(Stamp("%02d/%02d/%04d %02d:%02d:%02d Exporting: %s", file), false, true, CLogCtrl::kDarkGreen);
  long records = 0;
  int tables = 0;
  ExportAllTables(other, folder.string(), records, tables, false);
  other.close();
  if (StationLangMessageOver(this, kMsgExportDone, kHelpExportDone, msgbox::YesNo | msgbox::IconQuestion,
                             {records, tables}) == msgbox::IdYes)
    ImportFolder(folder.string());
}

void CUpdMainWindow::ExportOlderDatabase() {
  // Looks in the data folder and the program folder and keeps the file written last; on equal
  // times the first one found stays. Finding none ends without a message, as this also runs at
  // program start when there are no command-line items.
  std::optional<platform::sys::FoundFile> newest;
  for (const std::string& folder : {StationConfig().strDataFolder, StationServices().GetProgramFolder()}) {
    if (folder.empty()) continue;
    for (const auto& found : ListFiles((folder.back() == '/' ? folder : folder + "/") + "QET*.MDB")) {
      std::string upper = found.name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The station's own files: the database and the files compaction keeps beside it.
      if (upper == "QETDATA.MDB" || upper == "QETDATAB.MDB" || upper == "QETDATAZ.MDB" || upper == "QETDATAR.MDB" ||
          upper == "QETDATA_STD.MDB")
        continue;
      if (!newest || found.lastWrite > newest->lastWrite) newest = found;
    }
  }
  if (!newest) return;
  if (StationLangMessageOver(this, kMsgOlderDatabase, kHelpOlderDatabase, msgbox::YesNo | msgbox::IconQuestion,
                             {newest->path}) == msgbox::IdYes)
    ExportDatabaseToFolder(newest->path);
}

void CUpdMainWindow::OnTableFileCommand(int id) {
  switch (id) {
    case updcmd::ExportDatabase: {
      platform::win::FileDialogOptions options;
      options.filter = "Database files (*.mdb)|*.mdb||";
      options.defaultExt = "mdb";
      options.fileName = "*.mdb";
      options.flags = platform::win::OFN_HIDEREADONLY | platform::win::OFN_FILEMUSTEXIST;
      if (platform::win::openFileDialog(this, options)) ExportDatabaseToFolder(options.fileName);
      return;
    }
    case updcmd::OlderDatabase:
      ExportOlderDatabase();
      return;
    case updcmd::ImportFolder: {
      // Asks again until the chosen folder has at least one .ASC file. Cancelling the folder
      // dialog or declining the retry leaves without importing.
      for (;;) {
        const auto folder = platform::win::browseForFolder(this, "Choose the folder to import Halvik ASCII data from:");
        if (!folder) return;
        if (!ListFiles(*folder + "/*.ASC").empty()) {
          ImportFolder(*folder);
          return;
        }
        if (StationMessage(formatText("No Halvik backup/ASCII files found at [%s]\r\n\r\nSelect a new path?", *folder),
                           kProductName, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes)
          return;
      }
    }
    case updcmd::ExportAll: {
      const auto folder = platform::win::browseForFolder(this, "Choose the folder to export Halvik ASCII data to:");
      if (!folder) return;
      long records = 0;
      int tables = 0;
      // The last argument lets system tables into the totals here, unlike in
      // ExportDatabaseToFolder.
      ExportAllTables(m_db, *folder, records, tables, true);
      return;
    }
    default:
      // The older database, the interactive import and the watched folder
      // come with the record import.
      return;
  }
}
