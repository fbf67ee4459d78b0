// Frame pacing and frame-rate arithmetic of the GLUT loop.
#include "runtime/frame_timing.h"

#include <cstdint>
#include <limits>

namespace {
// Weights of the moving average, as single-precision constants widened to double.
constexpr float kKeepWeight = 0.9f;
constexpr float kNewWeight = 0.1f;
constexpr double kMillisPerSecond = 1000.0;
constexpr int kLargestBudget = std::numeric_limits<int>::max();
constexpr int kSmallestBudget = std::numeric_limits<int>::min();
}  // namespace

int ofFrameBudgetMillis(float rate) {
  const float secondsPerFrame = 1.0f / rate;
  const double millis = static_cast<double>(secondsPerFrame) * kMillisPerSecond;
  // Converting a value outside the int range is undefined: saturate instead.
  if (millis != millis) return 0;
  if (millis >= static_cast<double>(kLargestBudget)) return kLargestBudget;
  if (millis <= static_cast<double>(kSmallestBudget)) return kSmallestBudget;
  return static_cast<int>(millis);
}

int ofIdleGapMillis(int nowMillis, int stampMillis) {
  return static_cast<int32_t>(static_cast<uint32_t>(nowMillis) -
                              static_cast<uint32_t>(stampMillis));
}

int ofPacingSleepMillis(int budgetMillis, int gapMillis) {
  if (gapMillis > budgetMillis) return 0;
  if (gapMillis < 0) return budgetMillis;
  return budgetMillis - gapMillis;
}

float ofInstantFrameRate(double frameSeconds) { return static_cast<float>(1.0 / frameSeconds); }

float ofSmoothFrameRate(float smoothedRate, float instantRate) {
  const float kept = static_cast<float>(static_cast<double>(smoothedRate) * kKeepWeight);
  return static_cast<float>(static_cast<double>(instantRate) * kNewWeight + kept);
}
