// Frame budget, pacing sleep and frame-rate smoothing of the GLUT loop.
#include "runtime/frame_timing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct BudgetCase {
  float rate;
  int budgetMillis;
};

class FrameBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(FrameBudget, GoesThroughSinglePrecision) {
  EXPECT_EQ(ofFrameBudgetMillis(GetParam().rate), GetParam().budgetMillis);
}

// 25 and 30 show the float rounding: 1/25 as a float is just below 0.04.
INSTANTIATE_TEST_SUITE_P(Rates, FrameBudget,
                         testing::Values(BudgetCase{20, 50}, BudgetCase{25, 39},
                                         BudgetCase{30, 33}, BudgetCase{60, 16},
                                         BudgetCase{1, 1000}, BudgetCase{0.5f, 2000}),
                         [](const testing::TestParamInfo<BudgetCase>& info) {
                           return "rate" + std::to_string(static_cast<int>(info.param.rate * 10));
                         });

// Rates whose budget leaves the int range, or is no number, must not overflow the conversion.
TEST(FrameBudgetLimits, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(ofFrameBudgetMillis(1e-9f), std::numeric_limits<int>::max());
  EXPECT_EQ(ofFrameBudgetMillis(-1e-9f), std::numeric_limits<int>::min());
  EXPECT_EQ(ofFrameBudgetMillis(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(ofFrameBudgetMillis(std::numeric_limits<float>::infinity()), 0);
}

TEST(PacingSleep, SleepsOutTheRestAndNeverMakesUpALateFrame) {
  EXPECT_EQ(ofPacingSleepMillis(50, 12), 38);
  EXPECT_EQ(ofPacingSleepMillis(50, 50), 0);
  EXPECT_EQ(ofPacingSleepMillis(50, 51), 0);
  EXPECT_EQ(ofPacingSleepMillis(50, 500), 0);
  // The clock was reset since the last pass: at most one budget, however far it went back.
  EXPECT_EQ(ofPacingSleepMillis(50, -600000), 50);
  EXPECT_EQ(ofPacingSleepMillis(50, std::numeric_limits<int>::min()), 50);
}

TEST(PacingSleep, GapSpansTheWrapOfTheElapsedCount) {
  const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
  EXPECT_EQ(ofIdleGapMillis(1050, 1000), 50);
  EXPECT_EQ(ofIdleGapMillis(min + 20, max - 29), 50);
  EXPECT_EQ(ofIdleGapMillis(3, 60003), -60000);
}

TEST(MeasuredFrameRate, SmoothingWeighsTheNewestFrameByOneTenth) {
  // Worked in single-precision steps with the float weights widened to double.
  const float kept = static_cast<float>(20.0 * static_cast<double>(0.9f));
  const float expected = static_cast<float>(40.0 * static_cast<double>(0.1f) + kept);
  EXPECT_EQ(ofSmoothFrameRate(20.0f, 40.0f), expected);
  EXPECT_FLOAT_EQ(ofSmoothFrameRate(20.0f, 40.0f), 22.0f);

  // A steady rate stays where it is; repeated frames converge to the real rate.
  EXPECT_FLOAT_EQ(ofSmoothFrameRate(30.0f, 30.0f), 30.0f);
  float rate = 60.0f;
  for (int i = 0; i < 200; ++i) rate = ofSmoothFrameRate(rate, 20.0f);
  EXPECT_NEAR(rate, 20.0f, 0.01f);
}

TEST(MeasuredFrameRate, InstantRateIsTheInverseOfTheFrameTime) {
  EXPECT_FLOAT_EQ(ofInstantFrameRate(0.05), 20.0f);
  EXPECT_FLOAT_EQ(ofInstantFrameRate(0.016), 62.5f);
}

}  // namespace
