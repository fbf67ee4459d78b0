// The 15-bit generator: value range, coverage and reproducible seeding.
#include "support/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks that ofRandomRaw yields every value from 0 to 32767 and that a seed fixes its sequence;
// each test seeds first, because the generator keeps its state between calls.
constexpr int kRange = 32768;

TEST(RandomTest, CoversExactlyTheFifteenBitRange) {
  ofSeedRandomWithValue(12345);
  std::vector<int> seen(kRange, 0);
  // 16 * 32768 = 524288 draws give each value 16 hits on average.
  for (int n = 0; n < 16 * kRange; ++n) {
    int r = ofRandomRaw();
    ASSERT_GE(r, 0);
    // An ASSERT, since r is used as an index next.
    ASSERT_LT(r, kRange);
    ++seen[r];
  }
  int missing = 0;
  for (int count : seen) missing += count == 0;
  EXPECT_EQ(missing, 0);
}

TEST(RandomTest, SameSeedGivesSameSequenceAndOtherSeedsDiffer) {
  auto draw = [](int seed) {
    ofSeedRandomWithValue(seed);
    std::vector<int> values;
    for (int n = 0; n < 32; ++n) values.push_back(ofRandomRaw());
    return values;
  };
  EXPECT_EQ(draw(7), draw(7));
  EXPECT_NE(draw(7), draw(8));
  EXPECT_EQ(draw(-1), draw(-1));
}

}  // namespace
