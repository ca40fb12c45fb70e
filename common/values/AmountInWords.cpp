/*
 * Rounds the amount to whole cents, then spells the dollars in groups of three digits from
 * millions down and adds the cents as two digits. One helper serves every group. The words bring
 * their own trailing space, so the pieces join without separators.
 */
#include "common/values/AmountInWords.h"

#include <cmath>

namespace {

constexpr const char* kOnes[20] = {"",          "ONE ",      "TWO ",      "THREE ",     "FOUR ",
                                   "FIVE ",     "SIX ",      "SEVEN ",    "EIGHT ",     "NINE ",
                                   "TEN ",      "ELEVEN ",   "TWELVE ",   "THIRTEEN ",  "FOURTEEN ",
                                   "FIFTEEN ",  "SIXTEEN ",  "SEVENTEEN ", "EIGHTEEN ", "NINETEEN "};
constexpr const char* kTens[10] = {"", "", "TWENTY ", "THIRTY ", "FORTY ", "FIFTY ", "SIXTY ", "SEVENTY ",
                                   "EIGHTY ", "NINETY "};

// Appends the words of n (0-999); nothing for 0.
void spellBelowThousand(long long n, std::string& out) {
  if (n >= 100) {
    out += kOnes[n / 100];
    out += "HUNDRED ";
    n %= 100;
  }
  if (n >= 20) {
    out += kTens[n / 10];
    out += kOnes[n % 10];
  } else {
    out += kOnes[n];
  }
}

}  // namespace

std::string AmountInWords(double amount) {
  // From this limit on, rounding could reach 1000 millions, beyond the 0-999 the helper takes.
  // Infinity and NaN must go before llround, which has no usable result for them.
  if (!std::isfinite(amount) || amount >= 999999999.995) return AMOUNT_REFUSED;
  long long cents = std::llround(amount * 100.0);
  if (cents < 0) return AMOUNT_REFUSED;  // -0.004 is a zero amount, -0.005 is not
  long long dollars = cents / 100;
  cents %= 100;

  std::string out;
  if (dollars >= 1000000) {
    spellBelowThousand(dollars / 1000000, out);
    out += "MILLION ";
    dollars %= 1000000;
  }
  if (dollars >= 1000) {
    spellBelowThousand(dollars / 1000, out);
    out += "THOUSAND ";
    dollars %= 1000;
  }
  spellBelowThousand(dollars, out);
  // An amount below one dollar spells nothing: 0.50 becomes "ZERO AND 50/100 DOLLARS".
  if (out.empty()) out = "ZERO ";
  out += "AND ";
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
  out += "/100 DOLLARS";
  return out;
}
