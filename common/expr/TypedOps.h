#pragma once
// The typed operators of table-set formulas: one binary operator applied to
// two field items, giving a new temporary item (empty name) or none.
//
// Arithmetic (* + - / \) and comparisons (= <> < <= > >= && ||, codes
// = ! < [ > ] & |) choose their rule by the operands' types, first match
// wins; ^ and % give no item. A type pair that no rule covers gives no item.
//
// Unlike plain C arithmetic, evaluation never traps or produces an infinity:
// a zero divisor gives 0 and an operator error, and integer arithmetic wraps.

#include <memory>
#include <string>

#include "common/records/FldItem.h"
#include "common/expr/FormulaErrors.h"
#include "common/values/WtValue.h"

// The result of `left op right`, or null.
std::unique_ptr<CFldItem> EvalOperator(const CFldItem& left, char op, const CFldItem& right, CFormulaErrors* errors);

// Reports "Error: <type> <name> [<text>] Operator [<op>] <type> <name> [<text>]".
void ReportOperatorError(const CFldItem& left, char op, const CFldItem& right, CFormulaErrors* errors);

// The days of a month of the Gregorian calendar (February 2100: 28); 0 for a
// month that is not 1-12.
int DaysInMonth(int year, int month);

// Temporary items holding a value as their stored value.
std::unique_ptr<CFldItem> MakeTempDouble(double value);
std::unique_ptr<CFldItem> MakeTempLong(std::int32_t value);
std::unique_ptr<CFldItem> MakeTempByte(std::uint8_t value);
std::unique_ptr<CFldItem> MakeTempBool(bool value);
std::unique_ptr<CFldItem> MakeTempString(std::string value);
std::unique_ptr<CFldItem> MakeTempTime(const CDateTime& value);
std::unique_ptr<CFldItem> MakeTempWeight(const CWtValue& value);
