// Number formatting and parsing, token splitting and the version text.
#include "support/text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kVersion = 6;
constexpr int kDecimalBase = 10;
}  // namespace

std::string ofFormatInt(int value) { return std::to_string(value); }

std::string ofFormatFloat(double value, int precision) {
  if (precision < 0) precision = 0;
  // The first call only measures: 3.14159 at precision 2 gives 4. The buffer holds one more for
  // the null that the second call writes, and the resize drops it.
  int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
  if (length < 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", precision, value);
  text.resize(static_cast<size_t>(length));
  return text;
}

int ofParseInt(const std::string& text) {
  // strtol itself saturates at the limits of long, so a number too big even for long is still
  // clamped by the tests below.
  long value = std::strtol(text.c_str(), nullptr, kDecimalBase);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float ofParseFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

std::vector<std::string> ofSplitText(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  size_t start = text.find_first_not_of(delimiters);
  // Here start is the first character of a token: ",a,,b" gives "a" at 1, then "b" at 4. Text of
  // delimiters alone never enters the loop.
  while (start != std::string::npos) {
    size_t end = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

std::string ofVersionText() { return "of version: " + std::to_string(kVersion) + "\n"; }
