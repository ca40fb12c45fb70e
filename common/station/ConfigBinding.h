#pragma once
// The workstation's own values, read from the configuration record of the
// properties library at start (with built-in defaults when it cannot be
// read), and the folders derived from them: the program folder, the data
// folder, the database path and connect string, the reports folder and the
// documents folder.
//
// Folders are kept with a trailing '/', so that a file name can follow.
//
// The data folder search shares its rule with the properties library's
// record file (common/config/ConfigFolder.h), so the record file and the
// database are looked for in the same folder.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/ConfigRecord.h"

namespace platform::win {
class Window;
}

// The colours of the colour items before a record is applied (0x00BBGGRR).
inline constexpr std::array<std::uint32_t, kColourItems> kDefaultColours = {
    0xC0C0C0, 0x0000D0, 0xFF8000, 0xC0C0C0, 0xFF0080, 0x808000, 0xC0C0C0, 0x008080, 0x4080FF, 0xC08080,
    0x40FF00, 0x0000D0, 0xFFFFFF, 0x0000FF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x0000FF,
    0xFF00FF, 0x787878, 0xFFFFFF, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};

// Languages a record's languageNumber may choose.
inline constexpr int kLanguageCount = 16;

struct CStationConfig {
  std::string strProgramFolder;  // set by GetProgramFolder

  // From the configuration record, or the built-in defaults.
  std::string strDbFile = "QETDATA.MDB";
  std::string strDbFolder;         // configured database folder ("" none)
  std::string strDbPassword;       // never logged or shown
  std::string strReportsFolderCfg; // configured reports folder ("" none)
  std::string strAutoLoginOperator;
  std::uint8_t byPreferredScale = 1;
  std::uint8_t byDbType = 1;       // 0 Access 97, 1 Access 2000 or Access 97, 2 PostgreSQL
  std::uint8_t byReportVersion = 9;
  std::array<std::uint32_t, kColourItems> colours = kDefaultColours;
  std::int32_t lAutoSelectNumberFields = 0;
  bool bMediaPlayer = false;
  std::uint8_t byCaptureMask = 0;
  std::string strSavedText;
  int nLanguage = 0;
  // left, top, width, height, show command: from the record's Read, and the
  // main window's normal placement to be saved at exit.
  std::array<std::int32_t, 5> windowPlacement{};

  // Derived.
  std::string strDataFolder;         // configured folder, else the search (PostgreSQL: the search)
  std::string strDefaultDataFolder;  // the search, whatever is configured
  std::string strDbPath;             // data folder + database file; PostgreSQL: "pgsql:" + the keywords
  std::string strConnect;            // ";PWD=" + password
  std::string strReportsFolder;
  bool bReportsFolderConfigured = false;
  std::string strDocumentsFolder;
};

CStationConfig& StationConfig();

// The database password a workstation has when its record cannot be read:
// the setting $HALVIK_DEFAULT_DB_PASSWORD when set and not empty, else the
// value the build was configured with (the same setting as the properties
// library's defaults).
std::string DefaultDbPassword();

// Sets the program folder: the folder of the running program.
void GetProgramFolder();

// Reads the configuration record through the properties library and applies
// it; on failure (library or record missing) the built-in defaults: no
// database folder, "QETDATA.MDB", the default password, no reports folder,
// no automatic login, workstation 1, preferred scale 1, engine choice 1,
// report engine 9. Then the connect string and the folders.
void ReadConfig();

// Copies the record into the process-wide values (database file, folder,
// password, reports folder, automatic login, media player, capture mask,
// colours, workstation number, preferred scale, automatic selection of
// number fields, engine choice, report engine) and sets the documents folder.
void ApplyProperties(const ConfigRecord& record);

// The properties dialog of the properties library on the workstation's
// record: true when the operator confirmed it and the edited values were
// applied (ApplyProperties). Then every window under `pMainWindow` paints
// again with the new colours while PropertiesRepaintPending() is true, and
// messages are dispatched for kPropertiesRepaintWaitMs before it is false
// again (nothing of this without a main window or a message loop).
bool RunPropertiesDialog(platform::win::Window* pMainWindow = nullptr);
bool PropertiesRepaintPending();
inline constexpr unsigned kPropertiesRepaintWaitMs = 250;

// The connect string, the data folder, the database path, the reports folder
// and the default data folder from the values above.
void DeriveFolders();

// The path of subPath in the data folder search over the program folder:
//  1. the program folder, when it holds qetdata.mdb (any letter case);
//  2. else <common application data>/Dovrenna Scale Mfg/<program folder's
//     name>, when qetdata.mdb lies there;
//  3. else <user application data>/Dovrenna Scale Mfg/<program folder's
//     name> (not tested for existence).
// An empty subPath gives the folder itself (without a trailing '/').
std::string FindDataFile(std::string_view subPath);

// Creates the folder base + subPath when it does not exist: base 0 is the
// program folder, 1 the documents folder, any other value means subPath is
// a full path. False when it cannot be created.
bool CreateFolder(int base, std::string_view subPath);
