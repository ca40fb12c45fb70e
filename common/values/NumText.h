#pragma once
#include <string>

// Number texts that do not depend on the process locale: the decimal point is
// always '.', whatever LC_NUMERIC says (a display library may set it from the
// user's environment).

// As "%.*g": up to `precision` significant digits, trailing zeros dropped.
std::string FormatG(double value, int precision = 6);

// As "%.*f": `decimals` digits after the point (0-30), correctly rounded.
std::string FormatFixed(double value, int decimals);

// The value rounded to `decimals` digits after the point, i.e. FormatFixed read
// back as a double.
double RoundToDecimals(double value, int decimals);
