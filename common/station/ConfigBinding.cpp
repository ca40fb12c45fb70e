/*
 * Fills the process-wide configuration behind StationConfig() and works out the database path,
 * connect string and folders from it. ReadConfig takes a record from the properties library, or
 * built-in values when that fails, and ends in DeriveFolders. RunPropertiesDialog sends an edited
 * record through the same ApplyProperties and then repaints the windows. GetProgramFolder has to
 * run before CreateFolder is used with base 0, which joins the stored program folder as it stands.
 */
#include "common/station/ConfigBinding.h"

#include "platform/sys/DefaultPassword.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/station/ConfigDll.h"
#include "common/core/Station.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Path.h"
#include "common/config/ConfigFolder.h"

namespace fs = std::filesystem;
using namespace platform::sys;

namespace {

std::string WithSlash(std::string folder) {
  folder = normalizePath(folder);
  // An empty folder gets no slash, since a lone "/" would turn a missing folder into the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The size test in the loop keeps the root "/" from shrinking to an empty string.
std::string WithoutSlash(std::string folder) {
  folder = normalizePath(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Text(const auto& field) { return cp1252ToUtf8(field.get()); }

// True when folder/Reports holds a file named *.RPT (any letter case).
bool HasReportFiles(const std::string& reportsFolder) {
  std::error_code ec;
  // Opening and stepping report through ec instead of throwing, so a missing or unreadable folder
  // ends the loop and counts as one without reports.
  for (fs::directory_iterator it(reportsFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the extension: "A.RPT" counts, a file named just ".rpt" does
    // not.
    if (name.size() > 4 && namesEqualNoCase(std::string_view(name).substr(name.size() - 4), ".rpt") &&
        it->is_regular_file(ec))
      return true;
  }
  return false;
}

}  // namespace

CStationConfig& StationConfig() {
  static CStationConfig config;
  return config;
}

std::string DefaultDbPassword() { return platform::sys::defaultDatabasePassword(); }

void GetProgramFolder() { StationConfig().strProgramFolder = WithSlash(programFolder()); }

// The record's texts are in code page 1252 and become UTF-8 here. The saved text, language and
// window placement are not taken over, so confirming the dialog leaves the stored ones alone.
void ApplyProperties(const ConfigRecord& r) {
  CStationConfig& c = StationConfig();
  c.strDbFile = Text(r.dbFile);
  c.strDbFolder = Text(r.dbPath);
  c.strDbPassword = Text(r.dbPassword);
  c.strReportsFolderCfg = Text(r.reportsPath);
  c.strAutoLoginOperator = Text(r.autoLoginOperator);
  c.bMediaPlayer = r.mediaPlayer != 0;
  c.byCaptureMask = r.captureMask;
  for (int i = 0; i < kColourItems; ++i) c.colours[i] = r.colours[i];
  StationGlobals().byWorkstation = r.workstation;
  c.byPreferredScale = r.preferredScale;
  c.lAutoSelectNumberFields = r.autoSelectNumberFields;
  c.byDbType = r.dbType;
  c.byReportVersion = r.reportVersion;
  c.strDocumentsFolder = WithSlash(documentsFolder());
}

void ReadConfig() {
  CStationConfig& c = StationConfig();
  {
    CConfigDll dll;
    ConfigRecord record{};
    if (dll.Read(record)) {
      ApplyProperties(record);
      c.strSavedText = Text(record.savedText);
      // A number of 16 or more is ignored and the language stays as it was.
      if (record.languageNumber < kLanguageCount) c.nLanguage = record.languageNumber;
    } else {
      // Fields not listed here, such as the colours and the language, keep the values they already
      // have.
      c.strDbFolder.clear();
      c.strDbFile = "QETDATA.MDB";
      c.strDbPassword = DefaultDbPassword();
      c.strReportsFolderCfg.clear();
      c.strAutoLoginOperator.clear();
      StationGlobals().byWorkstation = 1;
      c.byPreferredScale = 1;
      c.byDbType = 1;
      c.byReportVersion = 9;
    }
  }
  DeriveFolders();
}

namespace {

bool g_bPropertiesRepaint = false;

void InvalidateTree(platform::win::Window& window) {
  window.invalidate();
  const std::vector<platform::win::Window*> children = window.children();
  for (platform::win::Window* child : children) InvalidateTree(*child);
}

}  // namespace

bool PropertiesRepaintPending() { return g_bPropertiesRepaint; }

bool RunPropertiesDialog(platform::win::Window* pMainWindow) {
  CConfigDll dll;
  ConfigRecord record{};
  if (!dll.RunDialog(record)) return false;
  ApplyProperties(record);
  // The brushes of the windows follow the colours as they paint: every
  // window under the main window paints again with the new ones now, and
  // what that sets off runs during the wait.
  if (pMainWindow && platform::win::Loop::currentOrNull()) {
    // Set before the first window paints and cleared only after the wait, so code run by the
    // painting or by a dispatched message sees the repaint as pending.
    g_bPropertiesRepaint = true;
    const std::vector<platform::win::Window*> children = pMainWindow->children();
    for (platform::win::Window* child : children) {
      InvalidateTree(*child);
      child->update();
    }
    platform::win::WaitPumping(kPropertiesRepaintWaitMs);
    g_bPropertiesRepaint = false;
  }
  return true;
}

void DeriveFolders() {
  CStationConfig& c = StationConfig();
  c.strConnect = ";PWD=" + c.strDbPassword;
  c.strDefaultDataFolder = WithSlash(FindDataFile({}));
  if (c.byDbType == kDbTypePostgres) {
    // The folder field names the server database; the workstation's files
    // stay in the data folder.
    c.strDataFolder = c.strDefaultDataFolder;
    c.strDbPath = "pgsql:" + c.strDbFolder;
  } else {
    // A folder "/srv/db" with the file "QETDATA.MDB" gives the path "/srv/db/QETDATA.MDB"; an
    // empty folder falls back to the search result computed above.
    c.strDataFolder = c.strDbFolder.empty() ? c.strDefaultDataFolder : WithSlash(c.strDbFolder);
    c.strDbPath = c.strDataFolder + c.strDbFile;
  }
  // A configured reports folder is taken without checking that it exists. Otherwise Reports under
  // the data folder is used if it holds a report file, and the data folder itself if not, so this
  // must follow the choice of data folder.
  c.bReportsFolderConfigured = !c.strReportsFolderCfg.empty();
  if (c.bReportsFolderConfigured) {
    c.strReportsFolder = WithSlash(c.strReportsFolderCfg);
  } else if (auto reports = findNoCase(c.strDataFolder, "Reports"); reports && HasReportFiles(*reports)) {
    c.strReportsFolder = WithSlash(*reports);
  } else {
    c.strReportsFolder = c.strDataFolder;
  }
}

std::string FindDataFile(std::string_view subPath) {
  std::string program = StationConfig().strProgramFolder;
  // Until GetProgramFolder has run the stored folder is empty; the running program's folder then
  // serves for this call and is not stored.
  if (program.empty()) program = programFolder();
  return ConfigPathIn(ModuleFolderOf(WithoutSlash(program)), subPath);
}

bool CreateFolder(int base, std::string_view subPath) {
  std::string path;
  switch (base) {
    case 0: path = StationConfig().strProgramFolder + normalizePath(subPath); break;
    case 1: path = StationConfig().strDocumentsFolder + normalizePath(subPath); break;
    default: path = normalizePath(subPath); break;
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  // The folder's presence decides, because create_directories also returns false when the folder
  // already exists, for example when another program has just made it.
  return fs::is_directory(path, ec);
}
