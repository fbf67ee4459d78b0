// Random ranges, mapping, clamping and the other math helpers.
#include "support/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "runtime/app_runner.h"
#include "support/log.h"
#include "support/random.h"
#include "tests/common/gl_window.h"
#include "tests/support/capture_stdout.h"

namespace {

using testsupport::CaptureStdout;

// Raw values are divided by 32768, so the largest unit value is 32767 / 32768, just under 1.
constexpr float kLargestUnit = 1.0f - 1.0f / 32768.0f;

// The next raw value the generator would give, without disturbing the sequence.
int peekRaw(int seed) {
  ofSeedRandomWithValue(seed);
  int r = ofRandomRaw();
  // Seeding again rewinds the sequence, so the caller's next draw yields the returned value.
  ofSeedRandomWithValue(seed);
  return r;
}

TEST(MathRandomTest, RangesFollowTheRawValue) {
  int r = peekRaw(99);
  // peekRaw left the generator at its seed, so only the later draws need seeding again. Each then
  // starts from the same r.
  EXPECT_FLOAT_EQ(ofRandomBetween(10, 0), r * 10.0f / 32768.0f);
  ofSeedRandomWithValue(99);
  EXPECT_FLOAT_EQ(ofRandomBetween(0, 10), r * 10.0f / 32768.0f);  // bounds in either order
  ofSeedRandomWithValue(99);
  EXPECT_FLOAT_EQ(ofRandomBetween(-4, -2), -4.0f + r * 2.0f / 32768.0f);
  ofSeedRandomWithValue(99);
  EXPECT_FLOAT_EQ(ofRandomUnit(), r / 32768.0f);
  ofSeedRandomWithValue(99);
  // A raw 0 gives -1, 16384 gives 0, and 32767 stays just below 1.
  EXPECT_FLOAT_EQ(ofRandomSignedUnit(), r / 32768.0f * 2 - 1);
}

TEST(MathRandomTest, EqualBoundsDrawNothing) {
  int r = peekRaw(5);
  EXPECT_EQ(ofRandomBetween(5, 5), 5.0f);
  // Had the call above consumed a value, this would be the second in the sequence, not r.
  EXPECT_EQ(ofRandomRaw(), r);
}

TEST(MathRandomTest, StaysInsideTheHalfOpenRanges) {
  ofSeedRandomWithValue(1);
  float largest = 0, smallestSigned = 1;
  for (int n = 0; n < 200000; ++n) {
    float u = ofRandomBetween(0, 1);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    if (u > largest) largest = u;
    float s = ofRandomSignedUnit();
    ASSERT_GE(s, -1.0f);
    ASSERT_LT(s, 1.0f);
    if (s < smallestSigned) smallestSigned = s;
  }
  // Both extremes must really occur, not just be respected. With 200000 draws for each function
  // over 32768 raw values, each value comes up about six times on average, but a changed seed,
  // loop count or generator could miss one.
  EXPECT_EQ(largest, kLargestUnit);
  EXPECT_EQ(smallestSigned, -1.0f);
}

TEST(MathRandomTest, WindowRangesUseTheCurrentWindowSize) {
  EXPECT_EQ(ofCurrentWindow, nullptr);
  int r = peekRaw(3);
  EXPECT_EQ(ofRandomInWidth(), 0.0f);  // no window: size 0, nothing drawn
  EXPECT_EQ(ofRandomInHeight(), 0.0f);
  EXPECT_EQ(ofRandomRaw(), r);

  testsupport::FixedSizeWindow window(800, 600);
  ofCurrentWindow = &window;
  ofSeedRandomWithValue(3);
  float x = ofRandomInWidth();
  float y = ofRandomInHeight();
  // The window is a local object, so the global pointer is cleared before it goes out of scope,
  // and before the checks.
  ofCurrentWindow = nullptr;
  ofSeedRandomWithValue(3);
  // The replay must draw width before height, as above, because each call takes the next raw
  // value.
  EXPECT_EQ(x, ofRandomBetween(0, 800));
  EXPECT_EQ(y, ofRandomBetween(0, 600));
}

TEST(MathTest, Map) {
  struct Case {
    float value, inMin, inMax, outMin, outMax;
    bool clamp;
    float result;
  };
  // Either range may run backwards: 2.5 in 0..10 is a quarter of the way, so 100..0 gives 100 - 25
  // = 75, and 5 in 10..0 is halfway, giving 0.5. Clamping must respect a reversed output too, so
  // 15 stops at 0 there.
  const Case cases[] = {
      {5, 0, 10, 0, 100, false, 50},    {15, 0, 10, 0, 100, false, 150},
      {15, 0, 10, 0, 100, true, 100},   {-5, 0, 10, 0, 100, true, 0},
      {15, 0, 10, 100, 0, true, 0},     {-5, 0, 10, 100, 0, true, 100},
      {2.5, 0, 10, 100, 0, true, 75},   {5, 10, 0, 0, 1, false, 0.5},
      {-1, -2, 2, -10, 10, false, -5},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ofMap(c.value, c.inMin, c.inMax, c.outMin, c.outMax, c.clamp), c.result)
        << c.value << " in " << c.inMin << ".." << c.inMax << " to " << c.outMin << ".."
        << c.outMax << (c.clamp ? " clamped" : "");
  }
}

TEST(MathTest, MapWithAnEmptyInputRangeWarnsAndGivesOutputMin) {
  CaptureStdout capture;
  EXPECT_EQ(ofMap(1, 3, 3, 7, 9, false), 7.0f);
  // The bounds differ by one float step, about 6e-8, so a plain equality test would not catch this
  // range.
  EXPECT_EQ(ofMap(1, 0.5f, std::nextafter(0.5f, 1.0f), 7, 9, true), 7.0f);  // below epsilon
  // The second line break is the logger's own. The text appears only while the log threshold lets
  // warnings through.
  const std::string line =
      "OF_WARNING: ofMap: avoiding possible divide by zero, check inputMin and inputMax\n\n";
  EXPECT_EQ(capture.text(), line + line);
}

TEST(MathTest, ClampNormalizeAndRange) {
  struct Case {
    float value, min, max, clamped;
  };
  const Case cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
      {5, 10, 0, 10},  // crossed bounds: the lower bound is tested first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofClampValue(c.value, c.min, c.max), c.clamped) << c.value;
  }

  EXPECT_FLOAT_EQ(ofNormalizeInRange(2.5f, 0, 10), 0.25f);
  EXPECT_EQ(ofNormalizeInRange(20, 0, 10), 1.0f);
  EXPECT_EQ(ofNormalizeInRange(-20, 0, 10), 0.0f);
  // With equal bounds the results match a division by zero followed by clamping: 1 / 0 is infinity
  // and becomes 1, -1 / 0 becomes 0, and 0 / 0 stays NaN.
  EXPECT_EQ(ofNormalizeInRange(4, 3, 3), 1.0f);
  EXPECT_EQ(ofNormalizeInRange(2, 3, 3), 0.0f);
  EXPECT_TRUE(std::isnan(ofNormalizeInRange(3, 3, 3)));

  EXPECT_TRUE(ofIsInRange(1, 1, 2));
  EXPECT_TRUE(ofIsInRange(2, 1, 2));
  EXPECT_FALSE(ofIsInRange(2.0001f, 1, 2));
  EXPECT_FALSE(ofIsInRange(0.9999f, 1, 2));
}

TEST(MathTest, SignDistanceAnglesInterpolation) {
  EXPECT_EQ(ofSignOf(3.5f), 1);
  EXPECT_EQ(ofSignOf(-0.001f), -1);
  EXPECT_EQ(ofSignOf(0.0f), 0);
  // Negative zero compares equal to zero, so it has no sign here.
  EXPECT_EQ(ofSignOf(-0.0f), 0);

  EXPECT_FLOAT_EQ(ofDistance(1, 2, 4, 6), 5);
  EXPECT_FLOAT_EQ(ofDistanceSquared(1, 2, 4, 6), 25);
  EXPECT_FLOAT_EQ(ofRadiansToDegrees(3.14159265f), 180);
  EXPECT_FLOAT_EQ(ofDegreesToRadians(90), 1.5707963f);
  EXPECT_FLOAT_EQ(ofLinearInterpolate(10, 20, 0.25f), 12.5f);
  // The fraction is not clamped: -1 gives 10 - 10 = 0 and 2 gives 10 + 20 = 30.
  EXPECT_FLOAT_EQ(ofLinearInterpolate(10, 20, -1), 0);
  EXPECT_FLOAT_EQ(ofLinearInterpolate(10, 20, 2), 30);
}

TEST(MathTest, PowerOfTwoAtLeast) {
  struct Case {
    int n, power;
  };
  // Zero and negative input give 1. Above 2^30 the result is smaller than the argument, so a
  // caller sizing a buffer cannot rely on it there.
  const Case cases[] = {
      {INT_MIN, 1},   {-5, 1},          {0, 1},           {1, 1},
      {2, 2},         {3, 4},           {512, 512},       {513, 1024},
      {(1 << 30) - 1, 1 << 30},         {1 << 30, 1 << 30},
      {(1 << 30) + 1, 1 << 30},         {INT_MAX, 1 << 30},  // no larger int power of two
  };
  for (const Case& c : cases) EXPECT_EQ(ofPowerOfTwoAtLeast(c.n), c.power) << c.n;
}

}  // namespace
