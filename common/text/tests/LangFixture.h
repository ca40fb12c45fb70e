#pragma once
// A copy of the default station database with language texts of the tests'
// own added, and the text object loaded over it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/text/LangStrings.h"
#include "common/core/Station.h"
#include "common/records/tests/TempStationDb.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace langtest {

class LangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stationtest::OpenTempStationDb(dir, db, "langtest");
    StationGlobals() = {};
    StationGlobals().pDatabase = &db;
    SetCurrentLanguage(0);
  }

  void TearDown() override {
    InstallLangStrings(nullptr);
    StationGlobals() = {};
    SetCurrentLanguage(0);
    stationtest::CloseTempStationDb(dir, db);
  }

  void AddText(int lang, int id, int type, const std::string& text, bool preload = false) {
    auto rs = db.openRecordset("STR");
    rs->addNew();
    rs->setValue("LANG", lang);
    rs->setValue("ID", id);
    rs->setValue("TYP", type);
    rs->setValue("LD", preload);
    rs->setValue("STR", text);
    rs->update();
  }

  // Loads the texts and installs the object as the program's.
  void LoadTexts() {
    texts.Load(&db);
    InstallLangStrings(&texts);
  }

  std::string dir;
  platform::dao::Database db;
  CLangStrings texts;
};

}  // namespace langtest
