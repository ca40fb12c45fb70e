// The configuration record through the real HXConfig library, its built-in
// defaults without it, and the folders derived from it.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/core/MainWindow.h"
#include "common/station/tests/StationDbFixture.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "platform/module/Library.h"
#include "platform/sys/CodePage.h"
#include "common/config/ConfigExports.h"
#include "common/config/ConfigFolder.h"

using namespace stationtest;
namespace fs = std::filesystem;

namespace {

namespace win = platform::win;

// Creates the missing parent folders too. The temporary stream closes at the end of its statement,
// so the file is complete on return.
void Touch(const std::string& file) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "x";
}

// Binary mode, so that a comparison sees the exact bytes of the file.
std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of the members matters: root comes first because the environment values are built from
// it, and it is destroyed last, after the variables have been put back.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the host is set, since it replaces the whole of StationGlobals().
    ResetProcessValues();
    StationGlobals().pMsgHost = &host;
  }
  // Runs while the members still exist, so the globals stop pointing at host before it is
  // destroyed.
  void TearDown() override { ResetProcessValues(); }

  TempFolder root;
  AnsweringHost host;
  ScopedEnv common{"HALVIK_COMMON_APPDATA_DIR", (root / "common").c_str()};
  ScopedEnv user{"HALVIK_APPDATA_DIR", (root / "user").c_str()};
  ScopedEnv documents{"HALVIK_DOCUMENTS_DIR", (root / "docs").c_str()};
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", (root / "cfg").c_str()};
  // Unset, so that a value in the shell running the tests cannot change the expected default
  // password.
  ScopedEnv password{"HALVIK_DEFAULT_DB_PASSWORD", nullptr};
};

// HXConfig as the programs load it, for writing and reading record files.
class ConfigLibrary {
 public:
  ConfigLibrary() : m_lib("HXConfig.dll", HALVIK_BIN_DIR) {}
  // The tests assert this before using the calls below, which use the looked-up functions
  // unchecked.
  bool Loaded() const { return m_lib.loaded(); }
  ConfigRecord Defaults() {
    ConfigRecord r{};
    m_lib.function<ConfigExports<char>::SetDefaults>("SetDefaults")(&r);
    return r;
  }
  int Write(const ConfigRecord& r) { return m_lib.function<ConfigExports<char>::Write>("Write")(&r, nullptr); }
  int Read(ConfigRecord& r) { return m_lib.function<ConfigExports<char>::Read>("Read")(&r, nullptr); }

 private:
  platform::module::Library m_lib;
};

}  // namespace

// The steps build on each other: each file stays for the next step, so the last one shows that the
// program folder wins over the common folder even when both hold a database.
TEST_F(ConfigTest, DataFolderSearchOrderIsTheRecordFileRule) {
  const std::string scales = root / "Scales";
  fs::create_directories(scales + "/Debug");
  const std::string inCommon = root / "common/Dovrenna Scale Mfg/Scales";
  const std::string inUser = root / "user/Dovrenna Scale Mfg/Scales";
  struct Step {
    const char* what;
    std::string dbFile;  // made before the step ("" none)
    std::string folder;  // the data folder found
  } steps[] = {
      {"nowhere: the user's folder", "", inUser},
      {"in the common folder", inCommon + "/qetdata.mdb", inCommon},
      {"in the program folder, any case", scales + "/QetData.MDB", scales},
  };
  // A program started from the Debug subfolder must find the same folders as one started from
  // Scales itself.
  for (const char* program : {"Scales/", "Scales/Debug/"}) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(program) + s.what);
      if (!s.dbFile.empty()) Touch(s.dbFile);
      StationConfig().strProgramFolder = root / program;
      EXPECT_EQ(FindDataFile(""), s.folder);
      // Media/1 is never created: the path is joined to the data folder found, whether or not it
      // exists.
      EXPECT_EQ(FindDataFile("Media/1"), s.folder + "/Media/1");
      // The record file is looked for by the same rule.
      EXPECT_EQ(fs::path(FindDataFile("HALVIK.CFG")).parent_path(),
                fs::path(ConfigPathIn(ModuleFolderOf(scales), "HALVIK.CFG")).parent_path());
      DeriveFolders();
      EXPECT_EQ(StationConfig().strDataFolder, s.folder + "/");
      // The file name comes from the configuration, not from the disk, so it stays in capitals
      // even where the file found is QetData.MDB.
      EXPECT_EQ(StationConfig().strDbPath, s.folder + "/QETDATA.MDB");
    }
    // Both files go, so that the second program folder starts again from "nowhere".
    fs::remove(scales + "/QetData.MDB");
    fs::remove(inCommon + "/qetdata.mdb");
  }
}

TEST_F(ConfigTest, ConfiguredFoldersAndTheReportsFolder) {
  StationConfig().strProgramFolder = root / "prog/";
  CStationConfig& c = StationConfig();
  // Gives a path such as \tmp/name\site, with both kinds of slash; DeriveFolders has to turn it
  // into root/site/.
  c.strDbFolder = "\\" + root.Path().substr(1) + "\\site";  // written the Windows way
  c.strDbFile = "SITE.MDB";
  DeriveFolders();
  const std::string site = root / "site/";
  EXPECT_EQ(c.strDataFolder, site);
  EXPECT_EQ(c.strDbPath, site + "SITE.MDB");
  // Still derived from the name of the program folder, prog, although a database folder is
  // configured.
  EXPECT_EQ(c.strDefaultDataFolder, root / "user/Dovrenna Scale Mfg/prog/");
  EXPECT_EQ(c.strReportsFolder, site);  // no Reports subfolder
  // The reports subfolder now exists but holds no .rpt file, so the next derivation must not pick
  // it.
  Touch(site + "reports/notes.txt");
  DeriveFolders();
  EXPECT_EQ(c.strReportsFolder, site);  // no report file in it
  // The mixed case of the extension must not matter.
  Touch(site + "reports/Daily.Rpt");
  DeriveFolders();
  EXPECT_EQ(c.strReportsFolder, site + "reports/");
  EXPECT_FALSE(c.bReportsFolderConfigured);
  // This folder does not exist on disk; a configured reports folder is taken as given and wins
  // over the subfolder found before.
  c.strReportsFolderCfg = root / "rpt";
  DeriveFolders();
  EXPECT_EQ(c.strReportsFolder, root / "rpt/");
  EXPECT_TRUE(c.bReportsFolderConfigured);

  c.strDocumentsFolder = root / "docs/";
  // The first argument chooses the base: 0 the program folder, 1 the documents folder, 2 a full
  // path. Missing parents are made as well, and the backslash in the second call separates two
  // folders.
  EXPECT_TRUE(CreateFolder(0, "Backup"));
  EXPECT_TRUE(CreateFolder(1, "Exports\\Daily"));
  EXPECT_TRUE(CreateFolder(2, root / "full/path"));
  EXPECT_TRUE(fs::is_directory(root / "prog/Backup"));
  EXPECT_TRUE(fs::is_directory(root / "docs/Exports/Daily"));
  EXPECT_TRUE(fs::is_directory(root / "full/path"));
}

TEST_F(ConfigTest, BuiltInDefaultsWithoutTheLibrary) {
  // This folder is never created, so loading the library fails and ReadConfig falls back on its
  // built-in defaults.
  SetSystemLibraryFolder(root / "nolib");
  StationConfig().strProgramFolder = root / "prog/";
  // Values unlike the defaults, so that the checks below prove ReadConfig overwrites them.
  StationConfig().strDbFile = "OLD.MDB";
  StationConfig().byReportVersion = 10;
  StationGlobals().byWorkstation = 5;
  // The cast gives both elements one type, which the braced list needs. Null stands for an unset
  // variable, where the compiled-in password applies.
  for (const char* setting : {(const char*)nullptr, "Site-Secret"}) {
    // Overrides the fixture's own setting for one pass and restores it at the end of the pass.
    ScopedEnv pw("HALVIK_DEFAULT_DB_PASSWORD", setting);
    // Lets the count of one message below apply to this pass alone.
    host.shown.clear();
    ReadConfig();
    const std::string expected = setting ? setting : HALVIK_DEFAULT_DB_PASSWORD;
    const CStationConfig& c = StationConfig();
    EXPECT_EQ(DefaultDbPassword(), expected);
    EXPECT_EQ(c.strDbPassword, expected);
    EXPECT_EQ(c.strConnect, ";PWD=" + expected);
    EXPECT_EQ(c.strDbFile, "QETDATA.MDB");
    EXPECT_EQ(c.strDbPath, root / "user/Dovrenna Scale Mfg/prog/QETDATA.MDB");
    EXPECT_EQ(c.byReportVersion, 9);
    EXPECT_EQ(c.byDbType, 1);
    EXPECT_EQ(c.byPreferredScale, 1);
    EXPECT_EQ(StationGlobals().byWorkstation, 1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Error loading properties DLL [HXConfig.dll]\r\n");
    EXPECT_EQ(host.shown[0].caption, "Halvik");
    EXPECT_EQ(host.shown[0].style, msgbox::Ok | msgbox::IconExclamation);
  }
  // Without the library each of these calls must report 0 instead of calling through a missing
  // function.
  CConfigDll dll;
  ConfigRecord r{};
  EXPECT_EQ(dll.Read(r), 0);
  EXPECT_EQ(dll.Write(r), 0);
  EXPECT_EQ(dll.RunDialog(r), 0);
  EXPECT_EQ(dll.SaveWindowState("x", true), 0);
}

// Follows one record file through a station's run: written by the library, read by ReadConfig,
// updated at exit, then replaced by an unreadable version. The stages share the file and the
// globals, so their order matters.
TEST_F(ConfigTest, ReadConfigThroughTheLibraryAndSaveWindowState) {
  fs::create_directories(root / "cfg");
  ConfigLibrary lib;
  ASSERT_TRUE(lib.Loaded()) << HALVIK_BIN_DIR;
  ConfigRecord rec = lib.Defaults();
  rec.dbFile.set("SITE.MDB");
  rec.dbPath.set(root / "site");
  // The narrow record holds code page 1252, where ä is one byte; the configuration holds UTF-8,
  // where it is two. ReadConfig has to convert.
  rec.dbPassword.set(platform::sys::utf8ToCp1252("pässwort"));
  // With no reports path, the reports folder is expected to be the data folder.
  rec.reportsPath.set({});
  rec.autoLoginOperator.set("*");
  rec.savedText.set("OP1");
  rec.workstation = 3;
  rec.preferredScale = 2;
  rec.reportVersion = 10;
  rec.dbType = 0;
  // Out of range on purpose: the language set before ReadConfig must survive.
  rec.languageNumber = 20;
  rec.colours[5] = 0x123456;
  rec.mediaPlayer = 5;
  rec.captureMask = 3;
  const std::int32_t placement[5] = {10, 20, 300, 400, 1};
  for (int i = 0; i < 5; ++i) rec.windowPlacement[i] = placement[i];
  ASSERT_EQ(lib.Write(rec), 1);

  SetSystemLibraryFolder(HALVIK_BIN_DIR);
  StationConfig().nLanguage = 2;
  ReadConfig();
  // A reference to the global configuration, so the checks after the second ReadConfig see its new
  // values.
  const CStationConfig& c = StationConfig();
  // A successful load shows no message.
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(c.strDbFile, "SITE.MDB");
  EXPECT_EQ(c.strDataFolder, root / "site/");
  EXPECT_EQ(c.strDbPath, root / "site/SITE.MDB");
  EXPECT_EQ(c.strDbPassword, "pässwort");
  EXPECT_EQ(c.strConnect, ";PWD=pässwort");
  EXPECT_EQ(c.strReportsFolder, root / "site/");
  EXPECT_EQ(c.strAutoLoginOperator, "*");
  EXPECT_EQ(c.strSavedText, "OP1");
  EXPECT_EQ(StationGlobals().byWorkstation, 3);
  EXPECT_EQ(c.byPreferredScale, 2);
  EXPECT_EQ(c.byReportVersion, 10);
  EXPECT_EQ(c.byDbType, 0);
  EXPECT_EQ(c.nLanguage, 2);  // 20 is no language
  EXPECT_EQ(c.colours[5], 0x123456u);
  EXPECT_EQ(c.colours[0], kDefaultColours[0]);
  EXPECT_TRUE(c.bMediaPlayer);
  EXPECT_EQ(c.byCaptureMask, 3);
  EXPECT_EQ(c.windowPlacement, (std::array<std::int32_t, 5>{10, 20, 300, 400, 1}));
  EXPECT_EQ(c.strDocumentsFolder, root / "docs/");

  // At exit: the main window's placement, the kept text and the language.
  StationConfig().windowPlacement = {5, 6, 700, 800, 3};
  StationConfig().nLanguage = 4;
  {
    // The block destroys this binding before the file is read back through lib.
    CConfigDll dll;
    EXPECT_EQ(dll.SaveWindowState("OP2", true), 1);
  }
  ConfigRecord back{};
  ASSERT_EQ(lib.Read(back), 1);
  EXPECT_EQ(back.savedText.get(), "OP2");
  EXPECT_EQ(back.languageNumber, 4);
  EXPECT_EQ(back.windowPlacement[0], 5);
  EXPECT_EQ(back.windowPlacement[4], 3);
  // The password and colours were not part of the save; finding them unchanged shows that the rest
  // of the record is kept.
  EXPECT_EQ(back.dbPassword.get(), rec.dbPassword.get());
  EXPECT_EQ(back.colours[5], 0x123456u);

  // With a main window: its placement as it is at exit, not the one read at
  // start (maximised: the normal rectangle and the maximised show command).
  {
    // Declared before the window, so it is destroyed after it.
    win::Loop loop{std::make_unique<win::ManualClock>()};
    win::Window main;
    // The rectangle is given as left, top, right, bottom, while the record holds width and height:
    // 640 - 40 = 600 and 450 - 50 = 400.
    ASSERT_TRUE(main.create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {40, 50, 640, 450}, nullptr));
    main.setMaximized(true);
    SetStationMainWindow(&main);
    CConfigDll dll;
    EXPECT_EQ(dll.SaveWindowState("OP2", true), 1);
    // Cleared before main goes out of scope, so that the global pointer does not outlive the
    // window.
    SetStationMainWindow(nullptr);
    ConfigRecord now{};
    ASSERT_EQ(lib.Read(now), 1);
    EXPECT_EQ((std::array<std::int32_t, 5>{now.windowPlacement[0], now.windowPlacement[1], now.windowPlacement[2],
                                             now.windowPlacement[3], now.windowPlacement[4]}),
              (std::array<std::int32_t, 5>{40, 50, 600, 400, win::SW_SHOWMAXIMIZED}));
  }

  // A record file of another version: the built-in defaults, and the file
  // is not written over at exit.
  const std::string file = root / "cfg/HALVIK.CFG";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "1.007 another version";
  // Answers No to the question that ReadConfig asks about the file.
  host.answer = msgbox::IdNo;
  ReadConfig();
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].style, msgbox::YesNo | msgbox::IconQuestion);
  // The first read gave 10, so 9 shows that the defaults replaced the earlier values.
  EXPECT_EQ(c.byReportVersion, 9);
  EXPECT_EQ(c.strDbPassword, HALVIK_DEFAULT_DB_PASSWORD);
  {
    CConfigDll dll;
    EXPECT_EQ(dll.SaveWindowState("OP3", true), 0);
  }
  EXPECT_EQ(ReadBytes(file), "1.007 another version");
  // No message may reveal the configured password.
  for (const auto& shown : host.shown) EXPECT_EQ(shown.text.find("pässwort"), std::string::npos);
}

// For PostgreSQL the path field holds connection keywords instead of a folder, so the data and
// reports folders have to fall back on the default data folder.
TEST_F(ConfigTest, APostgresRecordNamesTheServerAndKeepsTheDataFolder) {
  fs::create_directories(root / "cfg");
  ConfigLibrary lib;
  ASSERT_TRUE(lib.Loaded()) << HALVIK_BIN_DIR;
  const std::string keywords = "host=10.0.0.5;port=5433;dbname=halvik;user=station;sslrootcert=/etc/halvik/ca.pem";
  ConfigRecord rec = lib.Defaults();
  rec.dbType = kDbTypePostgres;
  rec.dbPath.set(keywords);
  rec.dbFile.set("QETDATA.MDB");
  rec.dbPassword.set("role-pw");
  ASSERT_EQ(lib.Write(rec), 1);
  StationConfig().strProgramFolder = root / "prog/";
  SetSystemLibraryFolder(HALVIK_BIN_DIR);
  ReadConfig();
  const CStationConfig& c = StationConfig();
  EXPECT_EQ(c.byDbType, kDbTypePostgres);
  // The configuration adds the pgsql: prefix, and the database file name takes no part in the
  // path.
  EXPECT_EQ(c.strDbPath, "pgsql:" + keywords);
  EXPECT_EQ(c.strDataFolder, c.strDefaultDataFolder);
  EXPECT_EQ(c.strDataFolder, root / "user/Dovrenna Scale Mfg/prog/");
  EXPECT_EQ(c.strReportsFolder, c.strDataFolder);
  EXPECT_EQ(c.strConnect, ";PWD=role-pw");
  ConfigRecord back{};
  // Reads the file again to check that the prefix stays in memory and the stored keywords are
  // unchanged.
  ASSERT_EQ(lib.Read(back), 1);
  EXPECT_EQ(back.dbType, kDbTypePostgres);
  EXPECT_EQ(back.dbPath.get(), keywords);
}

namespace {

TEST_F(ConfigTest, TheWideBindingKeepsItsTextsInUtf16) {
  fs::create_directories(root / "cfg");
  platform::module::Library lib("HXConfigu.dll", HALVIK_BIN_DIR);
  auto* defaults = lib.function<int(ConfigRecordW*)>("SetDefaults");
  auto* write = lib.function<int(const ConfigRecordW*, void*)>("Write");
  // Both lookups are checked here because the pointers are called directly below.
  ASSERT_TRUE(defaults && write);
  auto rec = std::make_unique<ConfigRecordW>();
  defaults(rec.get());
  ASSERT_EQ(write(rec.get(), nullptr), 1);

  SetSystemLibraryFolder(HALVIK_BIN_DIR);
  StationConfig().nLanguage = 2;
  CConfigDllW dll;
  ASSERT_TRUE(dll.IsLoaded());
  // 字 does not exist in code page 1252, so it can only survive if the text goes from UTF-8 to
  // UTF-16 without passing through the narrow record.
  EXPECT_EQ(dll.SaveWindowState("Zoë 字", false), 1);
  auto back = std::make_unique<ConfigRecordW>();
  ASSERT_EQ(dll.Read(*back), 1);
  EXPECT_EQ(back->savedText.get(), u"Zoë 字");
  // The saved language is the nLanguage set above, not the default written first.
  EXPECT_EQ(back->languageNumber, 2);
}

}  // namespace
