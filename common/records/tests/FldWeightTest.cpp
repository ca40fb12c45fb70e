#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "common/records/FldNumbers.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/values/UnitSettings.h"
#include "common/records/tests/TblFixture.h"

using namespace tbltest;

namespace {

// Unit settings back to their start values around every test.
class UnitsGuard {
 public:
  UnitsGuard() { UnitSettings().Reset(); }
  ~UnitsGuard() { UnitSettings().Reset(); }
};

// The materials of the default database: RATEWT (a rate, FLG 0x04), PRAC1
// (a weight, no flag) and NETACCUM (a weight, accumulator).
class FldWeightDb : public TblTest {
 protected:
  // The row's two columns of a weight or rate field.
  std::pair<double, int> Columns(const char* id, const std::string& field) {
    platform::dao::RecordsetOptions o;
    o.filter = std::string("[ID] = '") + id + "'";
    auto rs = db.openRecordset("MAT", platform::dao::RecordsetType::Snapshot, o);
    EXPECT_FALSE(rs->isEOF());
    return {rs->value(field).asDouble(), static_cast<int>(rs->value(field + "T").asInt())};
  }
  void AddRow(const char* id, const CWtValue& preact, const CRateValue& rate) {
    CTblData r(&db, "MAT");
    r.Init(1);
    r.SetStrNew("ID", id);
    r.SetWtNew("PRAC1", preact);
    r.SetRateNew("RATEWT", rate);
    std::string change;
    ASSERT_TRUE(r.AddNew(nullptr, change, false));
  }
  UnitsGuard units;
};

}  // namespace

TEST_F(FldWeightDb, ColumnsAreWrittenInTheStorageUnitAndReadBackAsTheRowHolds) {
  // Pounds for weights; rates per short ton.
  AddRow("A", CWtValue(2, WTU_SHORTTON), CRateValue(0.005, WTU_POUND));
  EXPECT_EQ(Columns("A", "PRAC1"), std::make_pair(4000.0, 1));
  EXPECT_EQ(Columns("A", "RATEWT"), std::make_pair(10.0, 0));

  CTblData r(&db, "MAT");
  r.Init(1);
  ASSERT_TRUE(r.Load("[ID] = 'A'"));
  EXPECT_EQ(r.GetWt("PRAC1").GetUnit(), WTU_POUND);
  EXPECT_EQ(r.GetWt("PRAC1").GetValue(), 4000.0);
  EXPECT_EQ(r.GetRate("RATEWT").GetUnit(), WTU_SHORTTON);
  EXPECT_DOUBLE_EQ(r.GetRate("RATEWT").GetValue(), 10.0);

  // Another storage unit: a changed weight goes out in it, with its code.
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  UnitSettings().SetRateStorageUnit(WTU_TONNE);
  r.SetWtNew("PRAC1", CWtValue(1000, WTU_POUND));
  r.SetRateNew("RATEWT", CRateValue(20, WTU_SHORTTON));
  std::string change = "MAT A";
  ASSERT_TRUE(r.Update("[ID] = 'A'", nullptr, change, false));
  EXPECT_EQ(Columns("A", "PRAC1"), std::make_pair(453.592, 2));
  auto [rate, rateUnit] = Columns("A", "RATEWT");
  EXPECT_DOUBLE_EQ(rate, 20 * 1.1023122101);
  EXPECT_EQ(rateUnit, WTU_TONNE);
  // Change entries are in the storage units, with a blank around '='.
  EXPECT_EQ(change, "MAT A {RATEWT:11.023122101 /t = 22.046244202 /t} {PRAC1:1814.368 kg = 453.592 kg}");

  // A row written by another station in its own unit keeps that unit.
  {
    auto rs = db.openRecordset("MAT");
    rs->addNew();
    rs->setValue("ID", "B");
    rs->setValue("PRAC1", 3.5);
    rs->setValue("PRAC1T", WTU_LONGTON);
    rs->setValue("RATEWT", 1.0);
    rs->setValue("RATEWTT", 9);  // not a unit: read as the storage unit
    rs->update();
  }
  ASSERT_TRUE(r.Load("[ID] = 'B'"));
  EXPECT_EQ(r.GetWt("PRAC1").GetUnit(), WTU_LONGTON);
  EXPECT_EQ(r.GetWt("PRAC1").GetValue(), 3.5);
  EXPECT_EQ(r.GetRate("RATEWT").GetUnit(), WTU_TONNE);
  EXPECT_EQ(r.GetRate("RATEWT").GetValue(), 1.0);
  // So does a row whose unit column is null, whatever the code before it.
  EXPECT_EQ(r.GetWt("PRAC2").GetUnit(), WTU_KILOGRAM);
  {
    auto rs = db.openRecordset("MAT");
    rs->addNew();
    rs->setValue("ID", "C");
    rs->setValue("PRAC2", 3000.0);
    rs->update();
  }
  ASSERT_TRUE(r.Load("[ID] = 'C'"));
  EXPECT_EQ(r.GetWt("PRAC2").GetUnit(), WTU_KILOGRAM);
  EXPECT_EQ(r.GetWt("PRAC2").GetValue(), 3000.0);
}

TEST_F(FldWeightDb, ClearedRateIsNotWrittenBackWithItsOldValue) {
  AddRow("A", CWtValue(15000, WTU_POUND), CRateValue(12.5, WTU_SHORTTON));
  AddRow("B", CWtValue(16000, WTU_POUND), CRateValue(7.25, WTU_SHORTTON));
  // Clearing the fields of a flag in every row resets the rate of each row.
  CTblData r(&db, "MAT");
  r.Init(1);
  ASSERT_TRUE(r.ResetFlaggedInAllRows(fldflag::Ntep));
  EXPECT_EQ(Columns("A", "RATEWT"), std::make_pair(0.0, 0));
  EXPECT_EQ(Columns("B", "RATEWT"), std::make_pair(0.0, 0));
  EXPECT_EQ(Columns("B", "PRAC1"), std::make_pair(16000.0, 1));

  // A record cleared with ClearStored and added as a new row writes no
  // value of the row it held before.
  AddRow("C", CWtValue(1, WTU_SHORTTON), CRateValue(3, WTU_SHORTTON));
  ASSERT_TRUE(r.Load("[ID] = 'C'"));
  r.ClearStored();
  r.SetStrNew("ID", "D");
  std::string change;
  ASSERT_TRUE(r.AddNew(nullptr, change, false));
  EXPECT_EQ(Columns("D", "RATEWT"), std::make_pair(0.0, 0));
  EXPECT_EQ(Columns("D", "PRAC1"), std::make_pair(0.0, 1));
}

TEST_F(FldWeightDb, NetAccumulatorsAreSummedInShortTons) {
  CTblData r(&db, "MAT");
  r.Init(1);
  for (auto [id, net] : {std::pair{"A", CWtValue(1, WTU_SHORTTON)}, std::pair{"B", CWtValue(2000, WTU_POUND)}}) {
    r.ClearAll(1);
    r.SetStrNew("ID", id);
    r.SetWtNew("NETACCUM", net);
    std::string change;
    ASSERT_TRUE(r.AddNew(nullptr, change, false));
  }
  std::int32_t count = 0;
  double load = 0, charge = 0, units = 0;
  CWtValue net;
  ASSERT_TRUE(r.SumAccumulators(count, load, charge, units, net));
  EXPECT_EQ(count, 3);  // with the template row, which holds 0 lb
  EXPECT_EQ(net.GetUnit(), WTU_SHORTTON);
  EXPECT_DOUBLE_EQ(net.GetValue(), 2.0);
}

TEST(FldWeight, CommitComparesAfterConversionAndKeepsTheStoredUnit) {
  UnitsGuard units;
  CTblData r(nullptr, "X");
  r.AddField("W", FLD_WEIGHT, 0, 0, "");
  r.AddField("R", FLD_RATE, 0, 0, "");
  r.AddField("_L", FLD_WEIGHT, 0, 0, "");
  EXPECT_EQ(r.GetColumnCount(), 4);
  r.SetWt("W", CWtValue(1, WTU_SHORTTON));
  r.SetWtNew("W", CWtValue(2000, WTU_POUND));
  EXPECT_EQ(r.GetWtCur("W").GetUnit(), WTU_POUND);
  std::string change = "X";
  EXPECT_FALSE(r.CommitChanges(change, true));
  EXPECT_EQ(change, "X");
  EXPECT_EQ(r.GetWt("W").GetUnit(), WTU_SHORTTON);

  // SetWtNew also sets a Rate field; the comparison is in the stored rate's unit.
  auto* rate = static_cast<CFldRate*>(r.FindField("R"));
  rate->ParseStored("10,0");
  r.SetWtNew("R", CWtValue(0.005, WTU_POUND));
  EXPECT_FALSE(r.CommitChanges(change, true));
  r.SetRateNew("R", CRateValue(0.006, WTU_POUND));
  r.SetWtNew("W", CWtValue(4100, WTU_POUND));
  EXPECT_TRUE(r.CommitChanges(change, true));
  EXPECT_EQ(change, "X {W:4100 lb} {R:12 /tn}");
  EXPECT_EQ(r.GetRate("R").GetUnit(), WTU_POUND);

  r.AddWt("W", CWtValue(1, WTU_SHORTTON));
  EXPECT_EQ(r.GetWt("W").GetValue(), 6100);
  auto* w = static_cast<CFldWeight*>(r.FindField("W"));
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  r.SetWt("W", CWtValue(2, WTU_TONNE));
  EXPECT_EQ(w->GetColumnValue(), 2000);
  EXPECT_EQ(w->GetColumnUnit(), WTU_KILOGRAM);

  // Reset: mode 1 clears both values and the column copy; others mark the field.
  r.ClearAll(2);
  EXPECT_EQ(w->GetChanged(), 1);
  EXPECT_EQ(r.GetWtCur("W").GetValue(), 0.0);
  EXPECT_EQ(r.GetWt("W").GetValue(), 2);
  r.ClearAll(1);
  EXPECT_EQ(w->GetChanged(), 0);
  EXPECT_EQ(r.GetWt("W").GetValue(), 0);
  EXPECT_EQ(w->GetColumnValue(), 0);
  EXPECT_EQ(rate->GetColumnValue(), 0);

  // Missing and mistyped fields read zero in unit 0.
  EXPECT_EQ(r.GetWt("R").GetValue(), 0);
  EXPECT_EQ(r.GetRate("W").GetUnit(), WTU_SHORTTON);
  EXPECT_EQ(r.GetWtCur("NOSUCH").GetValue(), 0);
}

TEST(FldWeight, ParsesStoredTextsAndRefusesCodesThatAreNotUnits) {
  UnitsGuard units;
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  UnitSettings().SetRateStorageUnit(WTU_TONNE);
  struct Case {
    int type;
    const char* text;
    bool ok;
    double value;
    int unit;
  } cases[] = {
      {FLD_WEIGHT, "1.5,0", true, 1.5, WTU_SHORTTON},
      {FLD_WEIGHT, "1500", true, 1500, WTU_KILOGRAM},
      {FLD_WEIGHT, ",2", true, 0.0, WTU_KILOGRAM},       // a leading comma: the whole text is the value
      {FLD_WEIGHT, "12.5, 4 ", true, 12.5, WTU_LONGTON},  // the unit part is trimmed
      {FLD_WEIGHT, "12.5,", true, 12.5, WTU_KILOGRAM},    // an empty unit: the storage unit
      {FLD_WEIGHT, "", true, 0.0, WTU_SHORTTON},
      {FLD_WEIGHT, "99,5", false, 7, WTU_POUND},
      {FLD_WEIGHT, "99,-1", false, 7, WTU_POUND},
      {FLD_WEIGHT, "99,x", false, 7, WTU_POUND},
      {FLD_RATE, "3.25,1", true, 3.25, WTU_POUND},
      {FLD_RATE, "3.25", true, 3.25, WTU_TONNE},
      {FLD_RATE, "3.25,", true, 3.25, WTU_SHORTTON},      // an empty unit: unit 0
      {FLD_RATE, "3.25,7", false, 7, WTU_POUND},
      {FLD_RATE, "3.25,256", false, 7, WTU_POUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " '" << c.text << "'");
    std::unique_ptr<CFldItem> item = CreateFldItem(c.type, "F");
    double value = 0;
    int unit = -1;
    bool ok = false;
    if (c.type == FLD_WEIGHT) {
      auto& w = static_cast<CFldWeight&>(*item);
      w.SetStored(CWtValue(7, WTU_POUND));
      w.SetNew(CWtValue(8, WTU_POUND));
      ok = w.ParseStoredChecked(c.text);
      value = w.GetStored().GetValue();
      unit = w.GetStored().GetUnit();
      if (ok && *c.text) {
        EXPECT_EQ(w.GetChanged(), 0);
        EXPECT_EQ(w.GetNew().GetValue(), value);
        EXPECT_EQ(w.GetColumnValue(), w.GetStored().GetAs(WTU_KILOGRAM));
      }
      if (!ok) {
        EXPECT_EQ(w.GetChanged(), 1);
      }
    } else {
      auto& r = static_cast<CFldRate&>(*item);
      r.SetStored(CRateValue(7, WTU_POUND));
      ok = r.ParseStoredChecked(c.text);
      value = r.GetStored().GetValue();
      unit = r.GetStored().GetUnit();
      EXPECT_EQ(r.GetColumnUnit(), WTU_TONNE);
      EXPECT_DOUBLE_EQ(r.GetColumnValue(), r.GetStored().GetIn(WTU_TONNE));
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(unit, c.unit);
  }

  // Typed texts are in the current weight unit and the default rate unit.
  UnitSettings().SetCurrentUnit(WTU_TONNE);
  UnitSettings().SetDefaultRateUnit(WTU_KILOGRAM);
  CFldWeight w("W");
  w.ParseNew("12.34");
  EXPECT_EQ(w.GetChanged(), 1);
  EXPECT_EQ(w.GetValue().GetUnit(), WTU_TONNE);
  CFldRate r("R");
  r.ParseNew("0.02");
  EXPECT_EQ(r.GetValue().GetUnit(), WTU_KILOGRAM);
}

TEST(FldWeight, FormatsTextsAndAsciiForms) {
  UnitsGuard units;
  CFldWeight w("GROSS");
  w.SetStored(CWtValue(12345, WTU_POUND));
  struct Case {
    int width, decimals;
    unsigned flags;
    const char* text;
  } cases[] = {
      {9, 0, 0, "  12340 lb"},           // seven places, rounded to 20 lb
      {0, 0, 0, "12340 lb"},
      {9, 0, 0x80, "  12340 lb (M)"},
      {9, 0, 0x40, "  12340 lb (K)"},
      {9, 0, 0xC0, "  12340 lb (M)"},
      {0, 0, 0x80, "12340 lb"},          // marks only after a fixed width
      {0, 0, 5, "12340 lb"},             // 5-7 choose the output unit
      {0, 0, 2, "12340 lb"},
      {0, 0, 1, "6.17 tn"},              // short tons, rounded to 0.01
      {9, 1, 0x08 | 3, "   5600.0"},     // kilograms rounded to 10
      {9, 1, 0x10 | 3, "   5599.6"},     // 5599.58... unrounded
      {9, 1, 0x20 | 3, "0005599.6"},
      {10, 0, 1, "   6.17 tn"},         // the unit's own decimals
  };
  for (const Case& c : cases) {
    std::string out;
    w.Format(out, c.width, c.decimals, c.flags);
    EXPECT_EQ(out, c.text) << c.width << " " << c.flags;
  }
  UnitSettings().SetOutputUnit(WTU_KILOGRAM);
  std::string out;
  w.Format(out, 0, 0, 5);
  EXPECT_EQ(out, "5600 kg");
  EXPECT_EQ(w.GetText(), "5600 kg");
  w.SetNew(CWtValue(-2.5, WTU_TONNE));
  EXPECT_EQ(w.GetText(), "-2500 kg");
  EXPECT_EQ(w.AsDouble(), -2.5 * 2204.6244202);
  EXPECT_EQ(w.AsLong(), -5511);

  CFldRate r("RATEWT");
  r.SetStored(CRateValue(10, WTU_SHORTTON));
  const Case rateCases[] = {
      {0, 0, 0, "10 /tn"},
      {8, 0, 0, " 10.000 /tn"},
      {0, 0, 2, "0.005 /lb"},
      {8, 4, 0x08 | 2, "  0.0050"},
      {8, 2, 0x20 | 1, "00010.00"},
  };
  for (const Case& c : rateCases) {
    r.Format(out, c.width, c.decimals, c.flags);
    EXPECT_EQ(out, c.text) << c.width << " " << c.flags;
  }

  // ASCII names and values: the value in the storage unit, then the code.
  std::string text;
  w.AsciiName(text);
  EXPECT_EQ(text, "\"GROSS\",\"GROSST\"");
  text.clear();
  w.AsciiValue(text);
  EXPECT_EQ(text, "12345.00,1");
  UnitSettings().SetRateStorageUnit(WTU_POUND);
  text.clear();
  r.AsciiValue(text);
  EXPECT_EQ(text, "0.005,1");

  // Dumps: weights in the storage unit, rates in the rate output unit.
  UnitSettings().SetRateOutputUnit(WTU_KILOGRAM);
  text.clear();
  w.Dump(text);
  r.Dump(text);
  EXPECT_EQ(text, " {GROSS:-5511.5610505 lb} {RATEWT:0.011023122 /kg}");
  CFldRate zero("Z");
  zero.Dump(text);
  EXPECT_EQ(text, " {GROSS:-5511.5610505 lb} {RATEWT:0.011023122 /kg}");
}

TEST(FldWeight, AssignmentsBetweenTypes) {
  UnitsGuard units;
  CFldWeight w("W"), w2("W2");
  CFldRate r("R");
  CFldDouble d("D");
  d.SetFlags(fldflag::Money);
  w.SetStored(CWtValue(1234.567, WTU_POUND));
  d.AssignNewFrom(w);
  EXPECT_EQ(d.GetNew(), 1234.57);
  r.SetNew(CRateValue(0.005, WTU_POUND));
  d.SetFlags(0);
  d.AssignNewFrom(r);
  EXPECT_DOUBLE_EQ(d.GetNew(), 10.0);  // per short ton

  // A weight takes only weights; a rate only rates.
  w2.AssignNewFrom(r);
  EXPECT_EQ(w2.GetChanged(), 0);
  w2.AssignStoredFrom(d);
  EXPECT_EQ(w2.GetStored().GetValue(), 0);
  w2.AssignStoredFrom(w);
  EXPECT_EQ(w2.GetStored().GetValue(), 1234.567);
  EXPECT_EQ(w2.GetColumnValue(), 1234.567);
  w2.AssignNewFrom(w);
  EXPECT_EQ(w2.GetChanged(), 1);
  r.AssignStoredFrom(w);
  EXPECT_EQ(r.GetStored().GetValue(), 0);
}

TEST(FldWeight, AsciiNumbersAreTheFourteenDigitForm) {
  // The fast path must give what "%.14g" gives (in the C locale).
  std::vector<double> values = {0.0,  -0.0, 1.0,   12340, 1814.368, 0.1 + 0.2, 1.0 / 3, -2.5e-5, 1e-5,
                                1e-4, 1e14, 1e13,  99999999999999.0, 123456789012345.0, 4.94e-324, 1.7e308,
                                0.005, 10.000000000000002, -5511.5610505};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double mantissa = std::uniform_real_distribution<double>(-10, 10)(rng);
    int exponent = std::uniform_int_distribution<int>(-12, 18)(rng);
    values.push_back(mantissa * std::pow(10.0, exponent));
    values.push_back(std::round(mantissa * 1000) / 100);  // two-decimal amounts
  }
  for (double v : values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    std::string expected = buf;
    if (expected.find('.') == std::string::npos) expected += ".00";
    ASSERT_EQ(AsciiNumber(v), expected) << v;
  }
}
