/*
 * Checks the weight and rate unit settings: their starting values, how one call sets several
 * units, and that a refused code changes nothing. Each test makes its own CUnitSettings, so no
 * state passes between them; the last one looks at the shared object that UnitSettings() returns.
 */
#include "common/values/UnitSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(UnitSettings, StartsInPoundsWithTheStandardGraduations) {
  CUnitSettings s;
  EXPECT_EQ(s.GetStorageUnit(), WTU_POUND);
  EXPECT_EQ(s.GetOutputUnit(), WTU_POUND);
  EXPECT_EQ(s.GetCurrentUnit(), WTU_POUND);
  const double inc[] = {0.01, 20, 10, 0.01, 0.01};
  const int dec[] = {2, 0, 0, 2, 2};
  for (int unit = 0; unit < WT_UNIT_COUNT; ++unit) {
    EXPECT_EQ(s.GetIncrement(unit), inc[unit]);
    EXPECT_EQ(s.GetDecimals(unit), dec[unit]);
  }
  EXPECT_EQ(s.GetRateStorageUnit(), WTU_SHORTTON);
  EXPECT_EQ(s.GetRateOutputUnit(), WTU_SHORTTON);
  EXPECT_EQ(s.GetDefaultRateUnit(), WTU_SHORTTON);
}

TEST(UnitSettings, SettersRefuseCodesThatAreNotUnits) {
  CUnitSettings s;
  EXPECT_TRUE(s.SetWeightUnits(WTU_KILOGRAM));
  EXPECT_FALSE(s.SetWeightUnits(5));
  EXPECT_FALSE(s.SetStorageUnit(7));
  EXPECT_FALSE(s.SetOutputUnit(-1));
  EXPECT_FALSE(s.SetCurrentUnit(255));
  // The one accepted call set storage, output and current unit together, and the four refused ones
  // left all three alone.
  EXPECT_EQ(s.GetStorageUnit(), WTU_KILOGRAM);
  EXPECT_EQ(s.GetOutputUnit(), WTU_KILOGRAM);
  EXPECT_EQ(s.GetCurrentUnit(), WTU_KILOGRAM);

  EXPECT_TRUE(s.SetCurrentUnit(WTU_TONNE));
  EXPECT_EQ(s.GetCurrentUnit(), WTU_TONNE);
  EXPECT_EQ(s.GetStorageUnit(), WTU_KILOGRAM);

  EXPECT_FALSE(s.SetIncrement(5, 1.0));
  // Reading the increment of a code that is not a unit gives 0.0.
  EXPECT_EQ(s.GetIncrement(5), 0.0);
  EXPECT_TRUE(s.SetIncrement(WTU_KILOGRAM, 0.5));
  EXPECT_EQ(s.GetIncrement(WTU_KILOGRAM), 0.5);
  // The decimals follow the increment: 0.5 needs one digit, where the starting 10 needed none.
  EXPECT_EQ(s.GetDecimals(WTU_KILOGRAM), 1);

  s.Reset();
  EXPECT_EQ(s.GetStorageUnit(), WTU_POUND);
  EXPECT_EQ(s.GetIncrement(WTU_KILOGRAM), 10.0);
}

TEST(UnitSettings, PriceUnitOneToFiveSetsTheThreeRateUnits) {
  CUnitSettings s;
  // Price units count from 1 and unit codes from 0, so 3 selects code 2, the kilogram.
  EXPECT_TRUE(s.SetRateUnitsFromPriceUnit(3));
  EXPECT_EQ(s.GetRateStorageUnit(), WTU_KILOGRAM);
  EXPECT_EQ(s.GetRateOutputUnit(), WTU_KILOGRAM);
  EXPECT_EQ(s.GetDefaultRateUnit(), WTU_KILOGRAM);
  EXPECT_FALSE(s.SetRateUnitsFromPriceUnit(0));
  EXPECT_FALSE(s.SetRateUnitsFromPriceUnit(6));
  EXPECT_EQ(s.GetRateStorageUnit(), WTU_KILOGRAM);
  EXPECT_TRUE(s.SetRateUnitsFromPriceUnit(5));
  EXPECT_EQ(s.GetDefaultRateUnit(), WTU_LONGTON);
  EXPECT_FALSE(s.SetRateOutputUnit(5));
  EXPECT_EQ(s.GetRateOutputUnit(), WTU_LONGTON);
}

TEST(UnitSettings, OneSetPerProcess) {
  EXPECT_EQ(&UnitSettings(), &UnitSettings());
}

}  // namespace
