// What a new site starts with: the rows of the shipped database that the
// programs read are whole (texts of every id asked for, texts and fields of
// every form, list and menu row there).

#include "data/StationData.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dao/Database.h"

using namespace platform::dao;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class Content : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/content-XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string file = dir + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, file, "pw");
    OpenOptions o;
    o.password = "pw";
    db = new Database;
    db->open(file, o);
    auto rs = db->openRecordset("SELECT [TYP], [ID] FROM [STR] WHERE [LANG] = 0", RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const std::pair<int, int> key{static_cast<int>(rs->value("TYP").asInt()), static_cast<int>(rs->value("ID").asInt())};
      if (!texts.insert(key).second) twice.push_back(std::to_string(key.first) + "/" + std::to_string(key.second));
    }
  }
  static void TearDownTestSuite() {
    db->close();
    delete db;
    std::filesystem::remove_all(dir);
  }

  // The texts whose wording the settings or the table catalog give: the
  // captions of the tables, the user prompts and the transaction types.
  static bool Live(int id) {
    return (id >= 0 && id <= 15) || (id >= 30 && id <= 33) || id == 36 || id == 37 || (id >= 71 && id <= 80) ||
           (id >= 88 && id <= 98);
  }
  static bool HasText(int type, int id) { return Live(id) || texts.count({type, id}) > 0; }

  // The field names of a table, upper case.
  static std::set<std::string> Fields(const std::string& table) {
    std::set<std::string> names;
    if (auto def = db->tableDef(table))
      for (const FieldDef& f : def->fields) names.insert(Upper(f.name));
    return names;
  }

  static std::string dir;
  static Database* db;
  static std::set<std::pair<int, int>> texts;
  static std::vector<std::string> twice;  // type/id of language 0 stored more than once
};
std::string Content::dir;
Database* Content::db = nullptr;
std::set<std::pair<int, int>> Content::texts;
std::vector<std::string> Content::twice;

// The record tables of the forms and lists that show one table's rows.
const std::map<int, std::string> kTableOf = {
    {0, "VEH"},     {1, "MAT"},     {2, "ORD"},     {3, "ACCT"},    {4, "TRL"},    {5, "OWN"},
    {6, "USR1"},    {7, "USR2"},    {8, "USR3"},    {9, "USR4"},    {10, "USR5"},  {11, "USR6"},
    {12, "USR7"},   {13, "USR8"},   {14, "USR9"},   {15, "USR10"},  {25, "ORDMTL"}, {26, "ACCTMTL"},
    {40, "INP"},    {55, "OPER"},   {60, "OPPROF"}, {65, "DEV"},    {70, "DEVPROF"}, {78, "SLSND"},
    {82, "WTLOG"},  {130, "TRAN1"}, {230, "TRAN1"}, {330, "TRAN1"}};

}  // namespace

TEST_F(Content, EveryTextAskedForHasItsRowAndNoTextIsStoredTwice) {
  std::ifstream in(std::string(HALVIK_DATA_DIR) + "/tests/TextIds.txt");
  ASSERT_TRUE(in) << "TextIds.txt";
  std::vector<std::string> missing;
  int listed = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int type = -1, id = -1;
    words >> type >> id;
    ++listed;
    if (!texts.count({type, id})) missing.push_back(std::to_string(type) + "/" + std::to_string(id));
  }
  EXPECT_GT(listed, 400);
  EXPECT_TRUE(missing.empty()) << "type/id without a language 0 row: " << ::testing::PrintToString(missing);

  EXPECT_TRUE(twice.empty()) << "stored twice (type/id): " << ::testing::PrintToString(twice);
}

TEST_F(Content, FormListAndMenuRowsNameTextsAndFieldsThatExist) {
  struct Bad {
    std::vector<std::string> texts, fields;
  } bad;
  // Forms: a row's STR is its prompt, title or button text (-1 none); a
  // row of a one-table form names a field of that table or is a directive.
  {
    auto rs = db->openRecordset("SELECT * FROM [DSP] WHERE [LANG] = 0 ORDER BY [TBL], [CNT]", RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const int form = static_cast<int>(rs->value("TBL").asInt());
      const int cnt = static_cast<int>(rs->value("CNT").asInt());
      const int str = static_cast<int>(rs->value("STR").asInt());
      const std::string where = "DSP " + std::to_string(form) + "/" + std::to_string(cnt);
      if (str >= 0 && !HasText(0, str)) bad.texts.push_back(where + " text " + std::to_string(str));
      const std::string fld = Upper(rs->value("FLD").asText());
      auto table = kTableOf.find(form);
      if (table == kTableOf.end() || form >= 82 || fld.empty() || !std::isalpha(static_cast<unsigned char>(fld[0])))
        continue;
      std::string name = fld, tableName = table->second;
      if (auto dot = fld.find('.'); dot != std::string::npos) {
        tableName = fld.substr(0, dot);
        name = fld.substr(dot + 1);
      }
      if (!Fields(tableName).count(name)) bad.fields.push_back(where + " " + fld);
    }
  }
  // Lists: rows other than the page header (CNT 0) and the mark row (100)
  // are columns, headed by a text, over a field of the listed table.
  {
    auto rs = db->openRecordset("SELECT * FROM [LST] WHERE [LANG] = 0", RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const int kind = static_cast<int>(rs->value("TBL").asInt());
      const int cnt = static_cast<int>(rs->value("CNT").asInt());
      if (cnt == 0 || cnt == 100) continue;
      const std::string where = "LST " + std::to_string(kind) + "/" + rs->value("LST").asText() + "/" +
                                std::to_string(cnt);
      const int str = static_cast<int>(rs->value("STR").asInt());
      if (str >= 0 && !HasText(0, str)) bad.texts.push_back(where + " text " + std::to_string(str));
      auto table = kTableOf.find(kind);
      const std::string fld = Upper(rs->value("FLD").asText());
      if (table != kTableOf.end() && !fld.empty() && !Fields(table->second).count(fld))
        bad.fields.push_back(where + " " + fld);
    }
  }
  // Menus: every entry but a separator (text -1) has its text.
  {
    auto rs = db->openRecordset("SELECT * FROM [MENU] WHERE [LANG] = 0", RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const int str = static_cast<int>(rs->value("STR").asInt());
      if (str >= 0 && !HasText(0, str))
        bad.texts.push_back("MENU " + rs->value("ID").asText() + "/" + rs->value("NUM").asText() + " text " +
                            std::to_string(str));
    }
  }
  EXPECT_TRUE(bad.texts.empty()) << ::testing::PrintToString(bad.texts);
  EXPECT_TRUE(bad.fields.empty()) << ::testing::PrintToString(bad.fields);
}

TEST_F(Content, EveryListKindAndOneTableFormHasRows) {
  // The lists and forms the maintenance window opens, the transaction and
  // utility screens and the formatter's ASCII forms.
  const int forms[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  25,  26,  40,
                       51, 52, 53, 55, 60, 65,  70,  78,  155, 300, 301, 303, 304, 310, 340, 400, 401, 408, 410,
                       412, 413, 424, 1001, 1002};
  const int lists[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 25, 26, 40, 55, 60, 70, 77, 78, 82,
                       130, 230, 330};
  auto count = [](const std::string& sql) {
    auto rs = db->openRecordset(sql, RecordsetType::Snapshot);
    int n = 0;
    for (; !rs->isEOF(); rs->moveNext()) ++n;
    return n;
  };
  for (int f : forms)
    EXPECT_GT(count("SELECT [CNT] FROM [DSP] WHERE [LANG] = 0 AND [TBL] = " + std::to_string(f)), 0) << "form " << f;
  for (int l : lists)
    EXPECT_GT(count("SELECT [CNT] FROM [LST] WHERE [LANG] = 0 AND [TBL] = " + std::to_string(l)), 0) << "list " << l;
}
