// Simplex noise: reference values, zeros at whole numbers and the period of 256 in 1D,
// the guard for coordinates beyond the cell range, and exact values bit for bit (awkward
// points one by one, and checksums over a large pseudo-random sweep) so that a faster
// formulation cannot drift by an ulp.
#include "support/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// ---------------------------------------------------------------------------------------
// Exact values, recorded from the straightforward scalar implementation.

uint32_t bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

float floatOf(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Points where a formulation is most likely to differ: signed zeros, whole numbers and cell
// boundaries, ties between coordinates (the middle corner's rule), the edges of the allowed
// range, subnormals, and points exactly on a lattice corner's offset.
struct ExactCase {
  float x, y, z, w;
  uint32_t noise2, noise3, noise4;
};

const float kLimit = 536870912.0f;             // 2^29: from here on noise is 0
const float kBelowLimit = 536870880.0f;        // the float just below 2^29
const float kSubnormal = floatOf(0x00000001);  // the smallest positive float
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

const ExactCase kExactCases[] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0xa5200000, 0x00000000, 0x00000000},
    {-0.0f, -0.0f, -0.0f, -0.0f, 0xa5200000, 0x00000000, 0x00000000},
    {0.0f, -0.0f, 0.0f, -0.0f, 0xa5200000, 0x00000000, 0x00000000},
    {1.0f, 1.0f, 1.0f, 1.0f, 0x3e8f2e42, 0x00000000, 0x3f4f970b},
    {-1.0f, -1.0f, -1.0f, -1.0f, 0x3f44ceb0, 0x00000000, 0x3e8c5f08},
    {2.0f, -2.0f, 3.0f, -3.0f, 0xa5700000, 0x00000000, 0x255ff2e5},
    {1.0f, -0.5f, 0.5f, -1.0f, 0xbf3adb20, 0xbd4812d7, 0x3e6154ca},
    {0.3f, 0.3f, 0.3f, 0.3f, 0xbeb43b37, 0x3f683c8f, 0x3eb6914d},
    {-3.5f, -3.5f, 7.0f, 7.0f, 0xbdb40a04, 0xbe272f61, 0xbe099c62},
    {0.5f, 0.25f, 0.5f, 0.25f, 0xbf1588ff, 0x3f263629, 0xbdd0033e},
    {1.25f, 3.5f, 2.75f, 0.75f, 0xbdf8bf00, 0xbee58241, 0x3ccd76f3},
    {-77.125f, 201.5f, -0.001f, 13.0f, 0xbf11a092, 0x3eeef197, 0xbe0ee0c7},
    {123456.79f, -98765.43f, 5e6f, -5e6f, 0xbe446ff5, 0xbf00c88b, 0x3e5d4235},
    {1e8f, 1e8f, -1e8f, 1e8f, 0x3f0bf40a, 0x00000000, 0x3e947aa8},
    {kBelowLimit, -kBelowLimit, kBelowLimit, kBelowLimit, 0x3333f34d, 0x00000000, 0x3f565622},
    {-kBelowLimit, -kBelowLimit, -kBelowLimit, -kBelowLimit, 0x3e341b8e, 0x00000000, 0x3e094e9b},
    {kLimit, 0.5f, 0.5f, 0.5f, 0x00000000, 0x00000000, 0x00000000},
    {0.5f, -kLimit, 0.5f, -kLimit, 0x00000000, 0x00000000, 0x00000000},
    {kSubnormal, -kSubnormal, kSubnormal, -kSubnormal, 0xa5200000, 0x00000000, 0x255ff2e5},
    {kNaN, 0.5f, 0.5f, 0.5f, 0x00000000, 0x00000000, 0x00000000},
    {0.5f, kNaN, 0.5f, kNaN, 0x00000000, 0x00000000, 0x00000000},
    {-kInfinity, 0.5f, 0.5f, 0.5f, 0x00000000, 0x00000000, 0x00000000},
};

TEST(NoiseTest, AwkwardPointsGiveTheirExactValues) {
  for (const ExactCase& c : kExactCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z << ", " << c.w);
    EXPECT_EQ(bitsOf(ofSimplexNoise(c.x, c.y)), c.noise2);
    EXPECT_EQ(bitsOf(ofSimplexNoise(c.x, c.y, c.z)), c.noise3);
    EXPECT_EQ(bitsOf(ofSimplexNoise(c.x, c.y, c.z, c.w)), c.noise4);
  }
}

// A fixed 64-bit generator (splitmix64), so the sweep is the same on every platform.
struct Sweep {
  uint64_t state = 0x5eed5eed5eed5eedull;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // One coordinate of a kind: fine random values near the origin, any bit pattern (NaN,
  // infinities, subnormals and huge values included), multiples of 1/8 (whole numbers,
  // cell boundaries and ties), random magnitudes from 2^-30 to 2^30, or floats a few ulps
  // from +-2^29.
  float coordinate(int kind) {
    const uint64_t r = next();
    const float sign = (r >> 63) ? -1.0f : 1.0f;
    switch (kind) {
      case 0: return sign * float(r & 0xffffff) / 32768.0f;
      case 1: return floatOf(uint32_t(r));
      case 2: return float(int(r % 4801) - 2400) / 8.0f;
      case 3: return sign * std::ldexp(float(r & 0xffffff) / 16777216.0f, int(r % 61) - 30);
      default: return sign * floatOf(bitsOf(kLimit) - 4 + uint32_t(r % 8));
    }
  }
};

// FNV-1a over the results' bit patterns.
struct Checksum {
  uint64_t value = 0xcbf29ce484222325ull;
  void add(float v) {
    uint32_t bits = bitsOf(v);
    for (int b = 0; b < 4; ++b, bits >>= 8) value = (value ^ (bits & 0xff)) * 0x100000001b3ull;
  }
};

TEST(NoiseTest, ASweepOfTwoMillionPointsGivesTheRecordedValues) {
  constexpr int kPoints = 1 << 21;
  constexpr int kKinds = 5;
  Sweep sweep;
  Checksum sums[4];
  for (int n = 0; n < kPoints; ++n) {
    const int kind = int(sweep.next() % (kKinds + 1));
    float v[4];
    if (kind == kKinds) {
      // Repeated coordinates: ties in every order.
      v[0] = sweep.coordinate(2);
      for (int d = 1; d < 4; ++d) v[d] = (sweep.next() & 1) ? v[d - 1] : sweep.coordinate(2);
    } else {
      for (float& c : v) c = sweep.coordinate(kind);
    }
    sums[0].add(ofSimplexNoise(v[0]));
    sums[1].add(ofSimplexNoise(v[0], v[1]));
    sums[2].add(ofSimplexNoise(v[0], v[1], v[2]));
    sums[3].add(ofSimplexNoise(v[0], v[1], v[2], v[3]));
  }
  EXPECT_EQ(sums[0].value, 0x3baa74f4c75c5438ull) << "1D";
  EXPECT_EQ(sums[1].value, 0xc31965e1776b471bull) << "2D";
  EXPECT_EQ(sums[2].value, 0x99f8d28e0ef14c74ull) << "3D";
  EXPECT_EQ(sums[3].value, 0xf928e68eddb6f273ull) << "4D";
}

}  // namespace
