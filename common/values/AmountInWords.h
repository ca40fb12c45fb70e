#pragma once
#include <string>

// A check amount in capital words: "ONE THOUSAND TWO HUNDRED THIRTY FOUR AND
// 50/100 DOLLARS". Amounts up to 999,999,999.99 are spelled (with MILLION and
// THOUSAND groups); a negative, too large or non-numeric amount gives
// AMOUNT_REFUSED, so that nothing misleading is printed on a check.
std::string AmountInWords(double amount);

inline constexpr const char* AMOUNT_REFUSED = "**********";
