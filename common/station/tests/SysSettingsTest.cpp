// The settings record and the values ReadSysSettings and ReadTableCaptions
// take from it.
#include "common/station/SysLog.h"
#include "common/records/TblData.h"
#include "common/station/tests/StationDbFixture.h"

using namespace stationtest;
namespace dao = platform::dao;

// A text holds one part per language, separated by CR LF and counted from 0. The result tells
// whether the language has a part of its own; a missing or empty part falls back to part 0. With
// parts A, empty and C, language 1 gets A and false, language 2 gets C and true. An empty part 0
// gives an empty text and false.
TEST(ExtractLangStr, PartsByLanguage) {
  struct Case {
    const char* text;
    int language;
    const char* out;
    bool own;
  } cases[] = {
      {"Trucks", 3, "Trucks", false},
      {"A\r\nB", 1, "B", true},
      {"A\r\nB", 0, "A", true},
      {"A\r\nB", 2, "A", false},
      {"A\r\nB", 3, "A", false},
      {"A\r\n\r\nC", 1, "A", false},
      {"A\r\n\r\nC", 2, "C", true},
      {"\r\nB", 0, "", false},
  };
  for (const Case& c : cases) {
    // The old content must be replaced even when the function returns false.
    std::string out = "old";
    EXPECT_EQ(ExtractLangStr(c.text, out, c.language), c.own) << c.text << " " << c.language;
    EXPECT_EQ(out, c.out) << c.text << " " << c.language;
  }
}

namespace {

// A settings record in memory with the given Byte keys (no database).
class MemorySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessValues();
    // This record has no database behind it. REMIND gets 30, a value that is accepted as it
    // stands, so reading the settings has no correction to store.
    SysSettings().pRecord = std::make_unique<CTblData>(nullptr, "CFG");
    Rec().AddField("REMIND", FLD_LONGINT, 0, 0, "");
    Rec().SetLong("REMIND", 30);
  }
  void TearDown() override { ResetProcessValues(); }
  CTblData& Rec() { return *SysSettings().pRecord; }
  // Adds the field on first use. A key that a test does not name is therefore absent from the
  // record, which is not the same as a stored 0.
  void Byte(const char* key, int value) {
    if (!Rec().FindField(key)) Rec().AddField(key, FLD_BYTE, 0, 0, "");
    Rec().SetByte(key, static_cast<std::uint8_t>(value));
  }
};

}  // namespace

TEST_F(MemorySettings, OfferedWeightUnits) {
  struct Case {
    std::vector<std::pair<const char*, int>> keys;
    std::array<std::uint8_t, 5> offered;
  } cases[] = {
      {{{"WU1", 2}, {"WU2", 2}, {"WU3", 5}}, {2, 0, 5, 0, 0}},
      {{{"WU1", 0}, {"WU2", 3}}, {1, 2, 3, 4, 0}},
      {{{"WU1", 3}, {"WU2", 9}, {"WU3", 1}, {"WU4", 3}, {"WU5", 2}}, {3, 2, 1, 0, 0}},  // 9 keeps the 2; the later 3 and 2 are repeats
  };
  for (const auto& c : cases) {
    // Builds a new record for each case, or the WU fields of the case before would still be there.
    // In the first case the repeated 2 leaves a 0 in its place and the 5 stays third; in the
    // second a WU1 of 0 brings the default list, and the 3 in WU2 has no effect.
    SetUp();
    for (const auto& [key, value] : c.keys) Byte(key, value);
    ReadSysSettings();
    EXPECT_EQ(SysSettings().wtUnits, c.offered);
  }
}

TEST_F(MemorySettings, ConvertedValues) {
  // DATEFMT 7 keeps the previous format; with none before, the locale's.
  SysSettings().localeFormats = [] { return CLocaleFormats{CLocaleFormats::DayMonthYear, true}; };
  Byte("DATEFMT", 7);
  Byte("TIMEFMT", 0);
  Byte("PRICEUNT", 3);
  Byte("ACCTVEH", 2);
  // LANG1 is the low byte of the mask and LANG2 the high one: 0x81 and 0x05 make 0x8105.
  Byte("LANG1", 0x05);
  Byte("LANG2", 0x81);
  ReadSysSettings();
  EXPECT_EQ(DateFormats().strDate, "%d/%m/%Y");
  EXPECT_EQ(DateFormats().strShortDate, "%d/%m/%y");
  EXPECT_EQ(DateFormats().strTime, "%H:%M");
  EXPECT_EQ(UnitSettings().GetRateStorageUnit(), 2);
  EXPECT_EQ(UnitSettings().GetRateOutputUnit(), 2);
  EXPECT_EQ(UnitSettings().GetDefaultRateUnit(), 2);
  EXPECT_EQ(SysSettings().byAcctVehTable, 5);
  EXPECT_EQ(SysSettings().wLangMask, 0x8105);
  EXPECT_TRUE(SysSettings().bAutoCmpl);  // no AUTOCMPL field: the default stays

  // Values out of range keep what was there; AUTOCMPL is read when present.
  Byte("DATEFMT", 3);
  ReadSysSettings();
  EXPECT_EQ(DateFormats().strDate, "%Y/%m/%d");
  Byte("DATEFMT", 4);
  Byte("TIMEFMT", 1);
  // Both numbers are out of range, so the 2 and the 5 from the first reading must still be there
  // afterwards.
  Byte("PRICEUNT", 6);
  Byte("ACCTVEH", 7);
  // The field is added without a value and reads as false, which shows that a field that is
  // present replaces the default of true.
  Rec().AddField("AUTOCMPL", FLD_BOOL, 0, 0, "");
  ReadSysSettings();
  EXPECT_EQ(DateFormats().strDate, "%Y/%m/%d");
  EXPECT_EQ(DateFormats().strTime, "%I:%M %p");
  EXPECT_EQ(UnitSettings().GetRateStorageUnit(), 2);
  EXPECT_EQ(SysSettings().byAcctVehTable, 5);
  EXPECT_FALSE(SysSettings().bAutoCmpl);
}

namespace {

class DbSettings : public StationDbTest {
 protected:
  // Reads the value from the table and not from the loaded record, so a correction that was made
  // in memory alone would be noticed. No case uses -999, so a missing row cannot pass for a stored
  // value.
  std::int32_t StoredRemind(const char* key) {
    dao::RecordsetOptions o;
    o.filter = std::string("[KEY] = '") + key + "'";
    auto rs = db.openRecordset("CFG", dao::RecordsetType::Snapshot, o);
    return rs->isEOF() ? -999 : static_cast<std::int32_t>(rs->value("REMIND").asInt());
  }
};

}  // namespace

TEST_F(DbSettings, DefaultRowReadsAndRemindIsCorrectedInTheSettingsRow) {
  // A second row that comes first in the table must not take the correction.
  {
    auto rs = db.openRecordset("CFG");
    // The values are copied out before the row is deleted, then written back twice by field
    // position. Key 0 goes in first, so code that simply took the first row would correct the
    // wrong one.
    std::vector<dao::Value> row(rs->fields().size());
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = rs->value(static_cast<int>(i));
    rs->deleteRow();
    for (const char* key : {"0", "1"}) {
      rs->addNew();
      for (std::size_t i = 0; i < row.size(); ++i) rs->setValue(static_cast<int>(i), row[i]);
      rs->setValue("KEY", key);
      rs->update();
    }
  }
  struct Case {
    std::int32_t stored, read;
  } cases[] = {{0, 30}, {-1, -1}, {-2, 30}, {500, 500}, {501, 30}, {7, 7}};
  // The cases accept -1, 7 and 500, while 0, -2 and 501 are replaced by 30, in memory and in the
  // row with key 1. The row with key 0 keeps its 30 throughout.
  for (const Case& c : cases) {
    SetSetting("REMIND", c.stored);
    ASSERT_TRUE(LoadSysSettingsRecord(&db));
    ReadSysSettings();
    EXPECT_EQ(SysSettings().lRemind, c.read) << c.stored;
    EXPECT_EQ(StoredRemind("1"), c.read) << c.stored;
    EXPECT_EQ(StoredRemind("0"), 30);
  }
  EXPECT_EQ(RowCount("CFG", "[KEY] = '1' And [LASTMOD] Is Not Null"), 1);
  EXPECT_TRUE(host.shown.empty());

  // The default row's values.
  const CSysSettings& s = SysSettings();
  EXPECT_EQ(s.lWtLogCnt, 10);
  EXPECT_EQ(s.lWtLogDays, 30);
  EXPECT_EQ(s.wLangMask, 1);
  EXPECT_TRUE(s.bAutoCmpl);
  EXPECT_EQ(s.wtUnits, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 0}));
  EXPECT_EQ(s.lSlSnd, 0);
}

TEST_F(DbSettings, TableCaptionsInTheCurrentLanguage) {
  SetSetting("T1PR", "Materials\r\nMateriales");
  SetSetting("T2PR", "");
  SetSetting("T5", true);
  SetSetting("T5FLG", 3);
  SetSetting("TRL3PR", "Trailers");
  SetSetting("TRN0", "Tickets\r\nBoletos");
  SetSetting("TYP0", "Sale");
  SetSetting("TYP1", "Transfer\r\nTraslado");
  // TYP2 has no name here and ends the list, so the type names stop after TYP1 and this one is not
  // taken.
  SetSetting("TYP3", "Unreached");
  ASSERT_TRUE(LoadSysSettingsRecord(&db));
  // Copied before the settings are read, to show that the empty T2PR leaves the existing title in
  // place.
  const std::string orders = SysSettings().dataCaptions[2];
  ASSERT_FALSE(orders.empty());  // the catalog's title

  StationConfig().nLanguage = 1;
  ReadSysSettings();
  // A reference to the live settings, so the checks after the language switch see the new
  // captions. Trailers has a single part and serves language 1 as well.
  const CSysSettings& s = SysSettings();
  EXPECT_EQ(s.dataCaptions[1], "Materiales");
  EXPECT_EQ(s.dataCaptions[2], orders);
  EXPECT_TRUE(s.dataInUse[5]);
  EXPECT_EQ(s.dataFlags[5], 3);
  EXPECT_EQ(s.trailerCaptions[3], "Trailers");
  EXPECT_EQ(s.tranCaptions[0], "Boletos");
  EXPECT_EQ(s.tranTypeNames, (std::vector<std::string>{"Sale", "Traslado"}));

  // The language switch reads them again.
  StationConfig().nLanguage = 0;
  // The loaded record still holds the parts for both languages, so the captions can change without
  // loading it again.
  ReadTableCaptions();
  EXPECT_EQ(s.dataCaptions[1], "Materials");
  EXPECT_EQ(s.tranTypeNames[1], "Transfer");
}

TEST_F(DbSettings, OutboxRecordIsBuiltWhenTheMaskIsSet) {
  CSysLog log(&db, 1);
  // The log must be in the globals before the settings are read, because that is how the reading
  // reaches it to build the outbox.
  StationGlobals().pSysLog = &log;
  ASSERT_TRUE(LoadSysSettingsRecord(&db));
  ReadSysSettings();
  EXPECT_FALSE(log.HasOutbox());
  SetSetting("SLSND", 2);
  // The mask is taken from the loaded record, so after a change in the table both the load and the
  // reading have to be repeated.
  ASSERT_TRUE(LoadSysSettingsRecord(&db));
  ReadSysSettings();
  EXPECT_TRUE(log.HasOutbox());
  // The log is a local object and ends with this test, before the teardown runs, so the global
  // pointer must not outlive it.
  StationGlobals().pSysLog = nullptr;
}
