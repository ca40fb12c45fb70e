// Language texts: lookups by language, type and id, the caches and preloading,
// escapes and references, the live ids, and the texts of the default database.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// Records the rows a lookup writes to the system log.
class RecordingLog : public ISysLogWriter {
 public:
  void Write(int event, bool, std::string_view text) override { rows.emplace_back(event, std::string(text)); }
  bool OpenSets() override { return true; }
  void WriteTran(int event, bool ntep, std::string_view text) override { Write(event, ntep, text); }
  void CloseSets() override {}
  std::vector<std::pair<int, std::string>> rows;
};

TEST_F(LangTest, FanningOutReferencesStopAtTheBudgetAndAreReportedOnce) {
  // Ten references a level, nine levels deep (under 300 bytes of rows in
  // all): 10^9 texts when followed whole; the depth limit alone keeps the
  // bottom references as written.
  for (int level = 0; level < 9; ++level) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "\\" + std::to_string(41 + level) + "\\";
    AddText(0, 40 + level, 0, text);
  }
  AddText(0, 5500, 1, "\\40\\");
  // Missing texts are not cached: every reference to one asks the table.
  AddText(0, 5501, 0, "\\5502\\\\5502\\\\5502\\\\5502\\\\5502\\\\5502\\\\5502\\\\5502\\");
  AddText(0, 5502, 0, "\\5503\\\\5503\\\\5503\\\\5503\\\\5503\\\\5503\\\\5503\\\\5503\\");
  AddText(0, 5503, 0, "\\5599\\\\5599\\\\5599\\\\5599\\\\5599\\\\5599\\\\5599\\\\5599\\");
  // One short row repeated to a text far above the size budget; its last
  // character, two bytes long, falls across the cut.
  constexpr std::size_t leaf = 250, prefix = 19;
  static_assert((CLangStrings::kMaxTextBytes - prefix) % leaf == leaf - 1);
  AddText(0, 5512, 0, [] {
    std::string t(prefix, 'p');
    for (int i = 0; i < 36; ++i) t += "\\5513\\";
    return t;
  }());
  AddText(0, 5513, 0, "\\5514\\\\5514\\\\5514\\\\5514\\\\5514\\");
  AddText(0, 5514, 0, std::string(leaf - 2, 'w') + "\u00e9");
  LoadTexts();
  RecordingLog log;
  StationGlobals().pSysLog = &log;

  const auto start = std::chrono::steady_clock::now();
  std::string fan = texts.GetString(5500, 1);  // a message naming the top text
  std::string again = texts.GetString(5500, 1);
  std::string big = texts.GetString(5512);
  std::string missing = texts.GetString(5501);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(500));

  // As far as it got: whole bottom references, within the size budget.
  ASSERT_FALSE(fan.empty());
  EXPECT_LE(fan.size(), CLangStrings::kMaxTextBytes);
  EXPECT_EQ(fan.size() % 4, 0u);
  for (std::size_t i = 0; i < fan.size(); i += 4) ASSERT_EQ(fan.substr(i, 4), "\\48\\") << i;
  EXPECT_EQ(fan, again);
  // The size budget cuts before the last character rather than through it.
  EXPECT_EQ(big.size(), CLangStrings::kMaxTextBytes - 1);
  EXPECT_EQ(big.substr(big.size() - leaf + 2), std::string(leaf - 2, 'w'));
  EXPECT_EQ(big.substr(big.size() - leaf, 2), "\u00e9");

  EXPECT_EQ(missing.find("[5599][0] String Not Found"), 0u);
  EXPECT_LE(missing.size(), CLangStrings::kMaxTextBytes);

  // One report, however often the budget runs out.
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0], (std::pair<int, std::string>{kEventTextCut, "5500 1"}));

  // A plain chain as deep as references go still resolves whole.
  for (int id = 5650; id < 5650 + CLangStrings::kMaxRefDepth; ++id)
    AddText(0, id, 0, "-\\" + std::to_string(id + 1) + "\\");
  AddText(0, 5650 + CLangStrings::kMaxRefDepth, 0, "end");
  EXPECT_EQ(texts.GetString(5650), std::string(CLangStrings::kMaxRefDepth, '-') + "end");
  EXPECT_EQ(log.rows.size(), 1u);
}

TEST(LangBuiltIn, EveryStartUpTextHasItsWording) {
  // Without a database, the texts a program shows at start come built in.
  CLangStrings builtIn;
  struct Case {
    int id, type;
    const char* text;  // empty: ours, only checked to be there
  } cases[] = {
      {110, 1, ""}, {111, 1, ""}, {112, 1, ""}, {113, 1, ""}, {114, 1, ""}, {115, 1, ""},
      {130, 1, "Database is not open"},
      {131, 1, "Failed to open [%s] table"},
      {180, 1, "Error creating [%s] window"},
      {183, 2, "\"About\" box information is displayed. Press ENTER to continue."},
      {184, 1, "Cannot open process [%s]"},
      {600, 1, ""}, {601, 1, ""}, {602, 1, ""}, {603, 1, ""},
      {680, 1, "Exit %s?"},
      {681, 2, "Press \"Y\" to exit the program, \"N\" to continue working in the program."},
      {690, 1, "Error [%d] opening readme file %s"},
      {696, 1, ""}, {697, 1, ""},
      {722, 1, "%s: [%s] Not Found"},
      {723, 2, "The ID entered is not found on file. Press ENTER to continue."},
      {7300, 1, "Restore database?\r\n\r\n*** THIS OPERATION WILL OVERWRITE EXISTING ***\r\n"
                "*** DATA WITH SPECIFIED BACKUP FILES ***"},
      {7301, 2, ""}, {7302, 1, "Import system table [%s]?"}, {7303, 2, ""},
      {7304, 1, "Replace database with default clean database before restore?"},
      {7305, 2, ""},
  };
  for (const Case& c : cases) {
    std::string text = builtIn.GetString(c.id, c.type);
    if (*c.text) {
      EXPECT_EQ(text, c.text) << c.id;
    } else {
      EXPECT_FALSE(text.empty()) << c.id;
    }
    EXPECT_EQ(text.find("String Not Found"), std::string::npos) << c.id;
    EXPECT_EQ(text.find('\\'), std::string::npos) << c.id;
  }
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

// The raw text and the highest number: what the formatter's text dialogs
// show and propose.
TEST_F(LangTest, RawTextsAndTheHighestNumber) {
  AddText(0, 5000, 0, "A\\\\B\\r\\99\\");
  AddText(1, 5000, 0, "Other language");
  AddText(0, 5001, 0, "Kept", true);
  LoadTexts();
  std::string raw;
  texts.GetRawString(5000, raw, 0);
  EXPECT_EQ(raw, "A\\\\B\\r\\99\\");  // escapes and references left as written
  EXPECT_EQ(texts.GetString(5000), "A\\B\rPress ENTER to continue.");
  texts.GetRawString(5000, raw, 1);
  EXPECT_EQ(raw, "[5000][1] String Not Found");
  EXPECT_EQ(texts.Cache(1).Find(5000), nullptr);
  raw = "stale";
  texts.GetRawString(-1, raw, 0);
  EXPECT_EQ(raw, "");
  // A preloaded text comes from the cache: a changed row is not read again.
  SetStoredText(db, 0, 5001, 0, "Changed");
  texts.GetRawString(5001, raw, 0);
  EXPECT_EQ(raw, "Kept");

  EXPECT_GE(texts.GetHighestId(), 5001);
  AddText(3, 70000, 2, "Any language and type counts");
  EXPECT_EQ(texts.GetHighestId(), 70000);
  db.deleteRows("STR", "");
  EXPECT_EQ(texts.GetHighestId(), -1);
  CLangStrings closed;
  EXPECT_EQ(closed.GetHighestId(), -1);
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
