// Frame pacing and frame-rate arithmetic of the GLUT loop.
#include "runtime/frame_timing.h"

namespace {
// Weights of the moving average, as single-precision constants widened to double.
constexpr float kKeepWeight = 0.9f;
constexpr float kNewWeight = 0.1f;
constexpr double kMillisPerSecond = 1000.0;
}  // namespace

int ofFrameBudgetMillis(float rate) {
  const float secondsPerFrame = 1.0f / rate;
  return static_cast<int>(static_cast<double>(secondsPerFrame) * kMillisPerSecond);
}

int ofPacingSleepMillis(int budgetMillis, int gapMillis) {
  if (gapMillis > budgetMillis) return 0;
  return budgetMillis - gapMillis;
}

float ofInstantFrameRate(double frameSeconds) { return static_cast<float>(1.0 / frameSeconds); }

float ofSmoothFrameRate(float smoothedRate, float instantRate) {
  const float kept = static_cast<float>(static_cast<double>(smoothedRate) * kKeepWeight);
  return static_cast<float>(static_cast<double>(instantRate) * kNewWeight + kept);
}
