// Language texts: lookups by language, type and id, the caches and preloading,
// escapes and references, the live ids, and the texts of the default database.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/core/TextSource.h"
#include "common/text/LangStrings.h"
#include "common/station/SysSettings.h"
#include "common/text/tests/LangFixture.h"

namespace {

using langtest::LangTest;

// Captions and settings of the tests, as the settings record would give them.
class FakeLive : public ILangLiveTexts {
 public:
  std::string TableCaption(int tableId) const override { return "Cap" + std::to_string(tableId); }
  std::string TranTypeName(int type) const override {
    return type < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(type)] : std::string{};
  }
  std::string SettingText(std::string_view key) const override {
    auto it = settings.find(std::string(key));
    return it == settings.end() ? std::string{} : it->second;
  }
  std::vector<std::string> types;
  std::map<std::string, std::string> settings;
};

void SetStoredText(platform::dao::Database& db, int lang, int id, int type, const std::string& text) {
  platform::dao::RecordsetOptions o;
  o.filter = "[LANG] = " + std::to_string(lang) + " And [TYP] = " + std::to_string(type) +
             " And [ID] = " + std::to_string(id);
  auto rs = db.openRecordset("STR", platform::dao::RecordsetType::Dynaset, o);
  ASSERT_FALSE(rs->isEOF());
  rs->edit();
  rs->setValue("STR", text);
  rs->update();
}

TEST_F(LangTest, TextsOfTheCurrentLanguageWithoutFallingBackToEnglish) {
  AddText(0, 5000, 1, "Hello [%s]");
  AddText(1, 5000, 1, "Hallo [%s]");
  AddText(0, 5001, 1, "English only");
  LoadTexts();

  EXPECT_EQ(texts.GetString(5000, 1), "Hello [%s]");
  EXPECT_EQ(texts.GetString(5000, 2), "[5000][2] String Not Found");  // each type its own numbers
  EXPECT_EQ(texts.GetString(-1, 1), "");
  texts.SetLanguage(1);
  EXPECT_EQ(CurrentLanguage(), 1);
  EXPECT_EQ(texts.GetString(5000, 1), "Hallo [%s]");
  // No row in language 1: the missing text, not the English one.
  EXPECT_EQ(texts.GetString(5001, 1), "[5001][1] String Not Found");
  EXPECT_EQ(texts.Cache(1).Find(5001), nullptr);  // a missing text is not cached

  // Without a database: the program's built-in texts (empty for others).
  CLangStrings builtIn;
  EXPECT_EQ(builtIn.GetString(130, 1), "Database is not open");
  EXPECT_EQ(builtIn.GetString(5000, 1), "");
  builtIn.SetBuiltInTexts([](int id) { return id == 7 ? std::string_view("Seven\\r\\n") : std::string_view(); });
  EXPECT_EQ(builtIn.GetString(7, 1), "Seven\r\n");  // built-in texts resolve their escapes too
}

TEST_F(LangTest, PreloadsOnlyTheCurrentLanguageAndReloadsOnASwitch) {
  AddText(1, 5010, 2, "Vorgeladen", true);
  AddText(0, 5010, 2, "Preloaded", true);
  AddText(0, 5011, 2, "On first use");
  LoadTexts();
  ASSERT_NE(texts.Cache(2).Find(5010), nullptr);
  EXPECT_EQ(*texts.Cache(2).Find(5010), "Preloaded");
  EXPECT_EQ(texts.Cache(2).Find(5011), nullptr);

  // Cached texts are not read again...
  EXPECT_EQ(texts.GetString(5011, 2), "On first use");
  SetStoredText(db, 0, 5011, 2, "Changed");
  SetStoredText(db, 0, 5010, 2, "Preloaded again");
  EXPECT_EQ(texts.GetString(5011, 2), "On first use");
  EXPECT_EQ(texts.GetString(5010, 2), "Preloaded");
  // ...until Clear, after which they come from the table of the language.
  texts.Clear();
  EXPECT_EQ(texts.Cache(2).GetCount(), 0);
  EXPECT_EQ(texts.GetString(5011, 2), "Changed");
  EXPECT_EQ(texts.GetString(5010, 2), "Preloaded again");

  texts.SetLanguage(1);
  ASSERT_NE(texts.Cache(2).Find(5010), nullptr);
  EXPECT_EQ(*texts.Cache(2).Find(5010), "Vorgeladen");
  EXPECT_EQ(texts.GetString(5010, 2), "Vorgeladen");
}

TEST_F(LangTest, EscapesAndReferences) {
  AddText(0, 5100, 0, "<\\5101\\>");
  AddText(0, 5101, 0, "[\\5102\\]");
  AddText(0, 5102, 0, "x");
  LoadTexts();
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"\\1\\\\r\\n", "Material\r\n"},         // a reference, then CR LF
      {"a\\\\b", "a\\b"},                      // two backslashes give one
      {"nested \\5100\\", "nested <[x]>"},     // references inside references
      {"\\ 5102 tail\\!", "x!"},               // the id is read from the start of the text
      {"\\abc\\", "Vehicle"},                  // no number: id 0, the caption of table 0
      {"\\-1\\.", "."},                         // id -1 is empty
      {"gone \\9998\\", "gone [9998][0] String Not Found"},
      {"x\\q", "x"},                           // no closing backslash: dropped with the next character
      {"end\\", "end"},                        // a backslash at the end gives nothing
      {"\\rr", "\rr"},
  };
  int id = 5200;
  for (const Case& c : cases) AddText(0, ++id, 1, c.stored);
  id = 5200;
  for (const Case& c : cases) EXPECT_EQ(texts.GetString(++id, 1), c.shown) << c.stored;

  // Formula texts reach the same texts through the expression scanner's seam.
  const ExprTextSource& source = texts;
  EXPECT_EQ(source.LanguageText(5101), "[x]");
}

TEST_F(LangTest, SelfReferringTextsStopAndKeepTheReference) {
  AddText(0, 5300, 0, "me \\5300\\ again");
  AddText(0, 5301, 0, "a\\5302\\");
  AddText(0, 5302, 0, "b\\5301\\");
  AddText(0, 5303, 2, "help \\5303\\");  // a help line naming the general text of its own id
  AddText(0, 5303, 0, "general");
  // A long chain of distinct texts is cut at the depth limit.
  for (int id = 5400; id < 5450; ++id) AddText(0, id, 0, "-\\" + std::to_string(id + 1) + "\\");
  LoadTexts();

  EXPECT_EQ(texts.GetString(5300), "me \\5300\\ again");
  EXPECT_EQ(texts.GetString(5301), "ab\\5301\\");
  EXPECT_EQ(texts.GetString(5302), "ba\\5302\\");
  EXPECT_EQ(texts.GetString(5303, 2), "help general");
  std::string chain = texts.GetString(5400);
  EXPECT_EQ(chain, std::string(CLangStrings::kMaxRefDepth, '-') + "-\\" +
                       std::to_string(5400 + CLangStrings::kMaxRefDepth + 1) + "\\");
}

TEST_F(LangTest, LiveIdsReadCaptionsAndSettings) {
  AddText(0, 5, 0, "stored caption");  // live ids never come from the table
  LoadTexts();
  // Without a source: the catalog titles, and nothing from the settings.
  EXPECT_EQ(texts.GetString(1), "Material");
  EXPECT_EQ(texts.GetString(5), "Owner");
  EXPECT_EQ(texts.GetString(89), "");
  EXPECT_EQ(texts.GetString(72), "");

  FakeLive live;
  live.types = {"Inbound", "Outbound", "", "Hidden"};
  live.settings = {{"U3PR", "User 3"}, {"TYP2", "Third"}, {"TYP8", "Ninth"}};
  texts.SetLiveTexts(&live);
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {0, "Cap0"},   {15, "Cap15"},  {30, "Cap30"}, {33, "Cap33"},  {36, "Cap36"}, {37, "Cap37"},
      {73, "User 3"}, {80, ""},      {88, "|tn|lb|kg|t|ton"},       {89, "|Inbound|Outbound"},
      {92, "Third"}, {98, "Ninth"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts.GetString(c.id), c.text) << c.id;
  // Only general texts are live; and a live text's backslashes are its own.
  EXPECT_EQ(texts.GetString(5, 1), "[5][1] String Not Found");
  live.settings["U1PR"] = "a\\r";
  EXPECT_EQ(texts.GetString(71), "a\\r");
}

TEST_F(LangTest, LiveIdsOfTheStationFollowItsTableCaptions) {
  LoadTexts();
  CSysSettings saved = std::move(SysSettings());
  SysSettings() = CSysSettings();
  SysSettings().dataCaptions[1] = "Product";
  SysSettings().tranCaptions[2] = "Month";
  SysSettings().trailerCaptions[3] = "Dolly";
  SysSettings().tranTypeNames = {"In", "Out"};
  EXPECT_EQ(texts.GetString(1), "Product");
  EXPECT_EQ(texts.GetString(32), "Month");
  EXPECT_EQ(texts.GetString(37), "Dolly");
  EXPECT_EQ(texts.GetString(89), "|In|Out");
  EXPECT_EQ(texts.GetString(72), "");  // no settings record
  SysSettings() = std::move(saved);
}

TEST_F(LangTest, DefaultTextsOfTheStationDatabase) {
  LoadTexts();
  EXPECT_EQ(texts.GetString(130, 1), "Database is not open");
  EXPECT_EQ(texts.GetString(131, 1), "Failed to open [%s] table");
  EXPECT_EQ(texts.GetString(661, 2), "Invalid Login. Press ENTER to continue.");
  EXPECT_EQ(texts.GetString(620, 1),
            "Too many devices are defined for this workstation.\r\n"
            "A maximum of %d devices may be used with this workstation.");
  EXPECT_EQ(texts.GetString(239, 3), "Previous session interrupted - Resuming with previous login [%s]");
  EXPECT_EQ(texts.GetString(183, 2), "\"About\" box information is displayed. Press ENTER to continue.");
}

TEST(LangLanguages, NextOfferedLanguage) {
  struct Case {
    int current;
    std::uint16_t offered;
    int next;
  } cases[] = {
      {0, 0x0003, 1}, {1, 0x0003, 0}, {0, 0x0000, 0}, {0, 0x0001, 0},
      {2, 0x8005, 15}, {15, 0x8005, 0}, {3, 0x0005, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NextOfferedLanguage(c.current, c.offered), c.next) << c.current;
}

}  // namespace
