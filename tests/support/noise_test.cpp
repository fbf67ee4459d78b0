// Simplex noise: reference values, zeros at whole numbers and the period of 256 in 1D,
// and the guard for coordinates beyond the cell range.
#include "support/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr float kTolerance = 0.00005f;  // four decimal places

TEST(NoiseTest, ReferenceValues) {
  EXPECT_NEAR(ofSimplexNoise(0.5f), 0.2769f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(1.5f), 0.1187f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(1.25f, 3.5f), -0.1215f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(0.3f, 0.6f), -0.3523f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(0.3f, 0.6f, 0.9f), 0.2340f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(1.25f, 3.5f, 2.75f), -0.4483f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(0.3f, 0.6f, 0.9f, 1.2f), 0.0575f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(1.25f, 3.5f, 2.75f, 0.75f), 0.0251f, kTolerance);
}

// Points on cell boundaries at 0 and negative whole numbers, where the cell is taken one
// below the mathematical floor, and points where the corner order has ties. Each value
// differs by more than 0.004 from what a plain floor or the opposite tie rule gives.
TEST(NoiseTest, CellBoundariesAndTies) {
  // On cell boundaries: 0 and -2 belong to the cell below.
  EXPECT_NEAR(ofSimplexNoise(-2.0f, 0.5f, 1.5f), 0.0043f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(0.0f, 0.5f, -0.5f), 0.1558f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(0.0f, -1.0f, -0.5f, 1.5f), 0.1182f, kTolerance);
  // Ties between coordinates go to the later one.
  EXPECT_NEAR(ofSimplexNoise(-1.0f, -1.0f, 0.5f), -0.1585f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(1.5f, 0.0f, -1.5f, 0.0f), -0.1610f, kTolerance);
  EXPECT_NEAR(ofSimplexNoise(-1.5f, -1.0f, -1.0f, -1.5f), -0.1041f, kTolerance);
}

TEST(NoiseTest, UnitFormIsHalfPlusHalf) {
  EXPECT_FLOAT_EQ(ofSimplexNoiseUnit(0.5f), ofSimplexNoise(0.5f) * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(ofSimplexNoiseUnit(0.3f, 0.6f), ofSimplexNoise(0.3f, 0.6f) * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(ofSimplexNoiseUnit(0.3f, 0.6f, 0.9f),
                  ofSimplexNoise(0.3f, 0.6f, 0.9f) * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(ofSimplexNoiseUnit(0.3f, 0.6f, 0.9f, 1.2f),
                  ofSimplexNoise(0.3f, 0.6f, 0.9f, 1.2f) * 0.5f + 0.5f);
}

TEST(NoiseTest, OneDimensionalNoiseIsZeroAtWholeNumbers) {
  for (int x = -600; x <= 600; ++x) {
    ASSERT_EQ(ofSimplexNoise(float(x)), 0.0f) << x;
    ASSERT_EQ(ofSimplexNoiseUnit(float(x)), 0.5f) << x;
  }
}

TEST(NoiseTest, OneDimensionalNoiseRepeatsEvery256Units) {
  // Quarter and sixteenth steps stay exact when shifted by multiples of 256, negative
  // coordinates included.
  for (float x = -300.0f; x < 300.0f; x += 0.0625f) {
    for (float shift : {256.0f, -256.0f, 512.0f, -1024.0f}) {
      ASSERT_EQ(ofSimplexNoise(x), ofSimplexNoise(x + shift)) << x << " + " << shift;
    }
  }
}

TEST(NoiseTest, StaysWithinAboutOneAndVaries) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> coordinate(-300, 300);
  float low[4] = {1, 1, 1, 1}, high[4] = {-1, -1, -1, -1};
  for (int n = 0; n < 20000; ++n) {
    float x = coordinate(generator), y = coordinate(generator);
    float z = coordinate(generator), w = coordinate(generator);
    float values[4] = {ofSimplexNoise(x), ofSimplexNoise(x, y), ofSimplexNoise(x, y, z),
                       ofSimplexNoise(x, y, z, w)};
    for (int d = 0; d < 4; ++d) {
      ASSERT_LE(std::fabs(values[d]), 1.05f) << "dimension " << d + 1;
      low[d] = std::min(low[d], values[d]);
      high[d] = std::max(high[d], values[d]);
    }
  }
  for (int d = 0; d < 4; ++d) {
    EXPECT_LT(low[d], -0.5f) << "dimension " << d + 1;
    EXPECT_GT(high[d], 0.5f) << "dimension " << d + 1;
  }
}

TEST(NoiseTest, CoordinatesBeyondTheCellRangeGiveZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf, 1e10f, -3e38f}) {
    EXPECT_EQ(ofSimplexNoise(bad), 0.0f);
    EXPECT_EQ(ofSimplexNoise(0.3f, bad), 0.0f);
    EXPECT_EQ(ofSimplexNoise(bad, 0.6f, 0.9f), 0.0f);
    EXPECT_EQ(ofSimplexNoise(0.3f, 0.6f, 0.9f, bad), 0.0f);
  }
  // Large but allowed coordinates stay finite, also where the sum of their cell numbers
  // passes the int range.
  EXPECT_TRUE(std::isfinite(ofSimplexNoise(5e8f, -5e8f, 5e8f, -5e8f)));
  EXPECT_TRUE(std::isfinite(ofSimplexNoise(5e8f, 5e8f)));
  EXPECT_TRUE(std::isfinite(ofSimplexNoise(5e8f, 5e8f, 5e8f)));
  EXPECT_TRUE(std::isfinite(ofSimplexNoise(-5e8f, -5e8f, -5e8f, -5e8f)));
}

}  // namespace
