// Number formatting and parsing, splitting and the version text.
#include "support/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Pins the exact results of the number, splitting and version functions, mostly with tables of
// input and expected output whose loops name the failing input. The rows concentrate on the edges:
// rounding, overflow, text without a number and empty fields.
TEST(TextTest, FormatInt) {
  EXPECT_EQ(ofFormatInt(0), "0");
  EXPECT_EQ(ofFormatInt(-42), "-42");
  EXPECT_EQ(ofFormatInt(1234567), "1234567");
  EXPECT_EQ(ofFormatInt(INT_MIN), "-2147483648");
}

TEST(TextTest, FormatFloat) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  // Exact halves go to the even digit: 2.5 gives "2", 3.5 gives "4" and 0.125 gives "0.12".
  const Case cases[] = {
      {3.14159, 2, "3.14"},  {2.0, 3, "2.000"},   {2.0, 0, "2"},     {2.5, 0, "2"},
      {3.5, 0, "4"},         {0.125, 2, "0.12"},  {-1.005, 1, "-1.0"},
      {1e20, 1, "100000000000000000000.0"},       {0.1, 20, "0.10000000000000000555"},
      {1.5, -3, "2"},  // negative precision counts as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofFormatFloat(c.value, c.precision), c.text) << c.value << " / " << c.precision;
  }
  EXPECT_EQ(ofFormatFloat(1e300, 2).size(), 304u);  // 301 digits, no truncation
}

TEST(TextTest, ParseInt) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading blanks and one sign are accepted, and reading stops at the first character that is no
  // decimal digit, so "3.9" gives 3 and "0x1F" gives 0. Text without a number gives 0, and values
  // out of range are clamped to INT_MAX or INT_MIN.
  const Case cases[] = {
      {"42", 42},          {"12abc", 12},     {"  \t\n-17 apples", -17}, {"+8", 8},
      {"007", 7},          {"3.9", 3},        {"abc", 0},                {"", 0},
      {"- 5", 0},          {"0x1F", 0},       {"2147483647", INT_MAX},   {"-2147483648", INT_MIN},
      {"99999999999999999999", INT_MAX},      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ofParseInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextTest, ParseFloat) {
  struct Case {
    const char* text;
    float value;
  };
  // A float holds all of these values exactly, so comparing with EXPECT_EQ is sound.
  const Case cases[] = {
      {"2.5kg", 2.5f},  {"  -0.125", -0.125f}, {"1e3x", 1000.0f}, {".5", 0.5f},
      {"7", 7.0f},      {"+3.", 3.0f},         {"kg", 0.0f},      {"", 0.0f},
      {"- 1", 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(ofParseFloat(c.text), c.value) << '"' << c.text << '"';
  // 1e99 is far above the largest float, about 3.4e38, and becomes infinity instead of being
  // clamped.
  EXPECT_TRUE(std::isinf(ofParseFloat("1e99")));
  EXPECT_TRUE(std::isnan(ofParseFloat("nan")));
}

TEST(TextTest, SplitText) {
  using Tokens = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* delimiters;
    Tokens tokens;
  };
  // Each character of delimiters separates on its own, and empty fields are dropped: "a,,b," gives
  // two tokens and ",,," none. Without delimiters the text stays whole.
  const Case cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",,,", ",", {}},
      {"one two\tthree", " \t", {"one", "two", "three"}},
      {"  a  b  ", " ", {"a", "b"}},
      {"whole text", "", {"whole text"}},
      {"", "", {}},
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"a;b,c", ",;", {"a", "b", "c"}},
      {"x", "x", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofSplitText(c.text, c.delimiters), c.tokens)
        << '"' << c.text << "\" at \"" << c.delimiters << '"';
  }
}

TEST(TextTest, VersionText) { EXPECT_EQ(ofVersionText(), "of version: 6\n"); }

}  // namespace
