#pragma once
// A station of its own for each test: a copy of the build's default
// database in a fresh folder laid out as a workstation's data folder, with
// one weight indicator on a simulator's TCP port, and the settings that
// point the programs at it.
#include <chrono>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>

#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include <gtest/gtest.h>
#include <memory>
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace stationtest {

namespace fs = std::filesystem;

// What the indicator's INIT and DEINIT commands send.
inline constexpr const char* kInitText = "HELLO\r";
inline constexpr const char* kDeinitText = "BYE\r";

struct StationFolder {
  fs::path root, dataFolder, dbPath;

  // `programName` is the name of the program folder of the process that
  // will look for the database (the data folder search names it).
  StationFolder(const std::string& name, const std::string& programName, int devsimPort) {
    root = fs::path(HALVIK_TEST_DIR) / ("station-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(root);
    dataFolder = root / "app" / "Dovrenna Scale Mfg" / programName;
    fs::create_directories(dataFolder);
    fs::create_directories(root / "config");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    dbPath = dataFolder / "QETDATA.MDB";
    fs::copy_file(fs::path(HALVIK_BIN_DIR) / ".." / "data" / "QETDATA.MDB", dbPath);
    fs::permissions(dbPath, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    AddIndicator(devsimPort);
    setenv("HALVIK_APPDATA_DIR", (root / "app").c_str(), 1);
    setenv("HALVIK_CONFIG_DIR", (root / "config").c_str(), 1);
    setenv("HALVIK_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~StationFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void AddIndicator(int port) {
    platform::dao::Database db;
    platform::dao::OpenOptions options;
    options.password = DefaultDbPassword();
    db.open(dbPath.string(), options);
    std::string change;
    {
      auto rs = db.openRecordset("SELECT * FROM [DEVPROF] WHERE [ID] = 'CONT'", platform::dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("INIT", "HELLO^M");
      rs->setValue("DEINIT", "BYE^M");
      rs->update();
    }
    CTblData dev(&db, "DEV");
    dev.Init(65);
    db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
    dev.Load("ID = 0 And WKSTN = 0");
    dev.SetByte("ID", 1);
    dev.SetByte("WKSTN", 1);
    dev.SetByte("COMMTYPE", 1);
    dev.SetStr("PROF", "CONT");
    dev.SetStr("IPADDR", "127.0.0.1");
    dev.SetLong("IPPORT", port);
    dev.AddNew(nullptr, change, true);
    db.close();
  }

  // Workstation `owner` shares device 1 (its DEV row's TYPE 2) and
  // workstation `viewer` shows it (a DEV row of id 1, TYPE 1).
  void ShareTheScale(std::uint8_t owner, std::uint8_t viewer) {
    auto db = Open();
    {
      auto rs = db->openRecordset("SELECT * FROM [DEV] WHERE [ID] = 1 And [WKSTN] = " + std::to_string(owner),
                                  platform::dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("TYPE", 2);
      rs->update();
    }
    auto rs = db->openRecordset("SELECT * FROM [DEV]", platform::dao::RecordsetType::Dynaset);
    rs->addNew();
    rs->setValue("ID", 1);
    rs->setValue("WKSTN", viewer);
    rs->setValue("TYPE", 1);
    rs->setValue("PROF", "CONT");
    rs->update();
  }

  // An operator `id` of a profile of its own whose EXIT right is `mayExit`.
  void AddOperator(const std::string& id, bool mayExit) {
    {
      auto db = Open();
      auto prof = db->openRecordset("SELECT * FROM [OPPROF]", platform::dao::RecordsetType::Dynaset);
      prof->addNew();
      prof->setValue("ID", "P" + id);
      prof->setValue("NAME", "Profile " + id);
      prof->setValue("EXIT", platform::dao::Value(mayExit ? -1 : 0));
      prof->update();
    }
    AddOperatorOf(id, "P" + id);
  }
  // An operator `id` of profile `profile` (SUPER, WEIGH, ...).
  void AddOperatorOf(const std::string& id, const std::string& profile) {
    auto db = Open();
    auto oper = db->openRecordset("SELECT * FROM [OPER]", platform::dao::RecordsetType::Dynaset);
    oper->addNew();
    oper->setValue("ID", id);
    oper->setValue("NAME", "Operator " + id);
    oper->setValue("PROF", profile);
    oper->update();
  }
  std::unique_ptr<platform::dao::Database> Open() const {
    auto db = std::make_unique<platform::dao::Database>();
    platform::dao::OpenOptions options;
    options.password = DefaultDbPassword();
    db->open(dbPath.string(), options);
    return db;
  }

  // A folder of programs the station starts, where "Update" only writes its
  // arguments, one line a start, to Update.args; the station starts its
  // programs from there.
  fs::path StandInPrograms() {
    const fs::path programs = root / "programs";
    fs::create_directories(programs);
    const fs::path update = programs / "Update";
    std::ofstream(update) << "#!/bin/sh\necho \"$*\" >> \"$0.args\"\n";
    fs::permissions(update, fs::perms::owner_all, fs::perm_options::replace);
    StationServices().SetProgramFolder(programs.string());
    return programs;
  }
  // The starts of the stand-in update program, one line each (without the
  // window placement that leads each), once there are `atLeast` of them or
  // about five seconds have passed (it runs on its own time).
  std::vector<std::string> UpdateStarts(std::size_t atLeast = 0) const {
    std::vector<std::string> out;
    for (int i = 0; i < 100; ++i) {
      out.clear();
      std::ifstream in(root / "programs" / "Update.args");
      for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
      if (out.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }

  // A configuration record of the properties library's defaults, so that
  // nothing asks to make one (SetSystemLibraryFolder first).
  // `autoLogin`: the operator the station logs in at start.
  static void WriteDefaultConfig(const std::string& autoLogin = "") {
    platform::module::Library lib = LoadSystemLibrary("HXConfig.dll");
    auto* defaults = lib.function<int(ConfigRecord*)>("SetDefaults");
    auto* write = lib.function<int(const ConfigRecord*, void*)>("Write");
    ASSERT_TRUE(defaults && write);
    auto record = std::make_unique<ConfigRecord>();
    defaults(record.get());
    record->autoLoginOperator.set(autoLogin);
    ASSERT_EQ(write(record.get(), nullptr), 1);
  }
  // The configuration record as the properties library reads it.
  static std::unique_ptr<ConfigRecord> ReadConfigRecord() {
    platform::module::Library lib = LoadSystemLibrary("HXConfig.dll");
    auto* read = lib.function<int(ConfigRecord*, void*)>("Read");
    auto record = std::make_unique<ConfigRecord>();
    if (!read || !read(record.get(), nullptr)) return nullptr;
    return record;
  }

  // Rows of a table's column, in row order, as texts.
  std::vector<std::string> Column(const std::string& sql) const {
    platform::dao::Database db;
    platform::dao::OpenOptions options;
    options.password = DefaultDbPassword();
    db.open(dbPath.string(), options);
    std::vector<std::string> out;
    auto rs = db.openRecordset(sql, platform::dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) out.push_back(rs->value(0).asText());
    return out;
  }
};

}  // namespace stationtest
