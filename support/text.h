// Conversions between numbers and text, a token splitter and the version text.
#pragma once

#include <string>
#include <vector>

// Decimal digits, with a leading minus sign for negative values.
std::string ofFormatInt(int value);

// Fixed-point notation with exactly `precision` digits after the decimal point, the last
// one rounded to the nearest (3.14159, 2 gives "3.14"; 2.0, 0 gives "2"). A negative
// precision counts as 0.
std::string ofFormatFloat(double value, int precision);

// Reads a leading decimal integer: white space is skipped, an optional sign and digits are
// read, the rest is ignored ("12abc" gives 12). Text without a leading number gives 0;
// values beyond the int range saturate at INT_MIN / INT_MAX.
int ofParseInt(const std::string& text);

// Reads a leading floating-point number the same way ("2.5kg" gives 2.5; exponents,
// "inf" and "nan" are read too). Text without a leading number gives 0; values beyond the
// float range give plus or minus infinity.
float ofParseFloat(const std::string& text);

// Splits text at any of the delimiter characters. Runs of delimiters count as one and
// delimiters at either end produce nothing, so no token is empty; with no delimiters the
// whole (non-empty) text is the one token.
std::vector<std::string> ofSplitText(const std::string& text, const std::string& delimiters);

// "of version: 6" followed by a line break.
std::string ofVersionText();
