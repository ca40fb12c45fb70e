/*
 * Checks the wording of check amounts, with the cents as a two-digit fraction, and the refusal of
 * amounts that have no such wording.
 */
#include "common/values/AmountInWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AmountInWords, SpellsCheckAmounts) {
  // Rounding to the cent comes before the split into dollars and cents: 19.996 becomes 20.00,
  // while 0.004 falls to zero.
  const std::pair<double, const char*> cases[] = {
      {1234.5, "ONE THOUSAND TWO HUNDRED THIRTY FOUR AND 50/100 DOLLARS"},
      {0.99, "ZERO AND 99/100 DOLLARS"},
      {20, "TWENTY AND 00/100 DOLLARS"},
      {0, "ZERO AND 00/100 DOLLARS"},
      {0.004, "ZERO AND 00/100 DOLLARS"},
      {19.996, "TWENTY AND 00/100 DOLLARS"},  // cents round up into the dollars
      {20.29, "TWENTY AND 29/100 DOLLARS"},
      {115.07, "ONE HUNDRED FIFTEEN AND 07/100 DOLLARS"},
      {90000, "NINETY THOUSAND AND 00/100 DOLLARS"},
      {100001.01, "ONE HUNDRED THOUSAND ONE AND 01/100 DOLLARS"},
      {1000000, "ONE MILLION AND 00/100 DOLLARS"},
      {2500017.4, "TWO MILLION FIVE HUNDRED THOUSAND SEVENTEEN AND 40/100 DOLLARS"},
      {999999999.99,
       "NINE HUNDRED NINETY NINE MILLION NINE HUNDRED NINETY NINE THOUSAND NINE HUNDRED NINETY NINE AND 99/100 "
       "DOLLARS"},
  };
  for (auto [amount, words] : cases) EXPECT_EQ(AmountInWords(amount), words) << amount;
}

TEST(AmountInWords, RefusesWhatCannotBePrintedOnACheck) {
  // The upper limit holds after rounding too: 999999999.995 is below 1e9 but would round up to it.
  // Even -0.005 counts as negative.
  for (double amount : {-0.01, -1234.5, -0.005, 1e9, 999999999.995, std::nan(""),
                        std::numeric_limits<double>::infinity()})
    EXPECT_EQ(AmountInWords(amount), AMOUNT_REFUSED) << amount;
}

}  // namespace
