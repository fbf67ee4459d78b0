// Random numbers, mapping, clamping, distances, interpolation, angles and powers of two.
// Products are computed in double and rounded to float at the end.
#include "support/math.h"

#include <cmath>
#include <limits>

#include "support/log.h"
#include "support/random.h"
#include "support/window_size.h"

namespace {

// Free functions with no state of their own: the random ones draw from a generator shared across
// the program, and the width and height ones also ask for the window size on each call. The
// bounded draws go through ofRandomBetween, and normalizing ends in ofClampValue. ofMap does its
// own clamping because its output range may run downwards.
constexpr double kRandomRange = 32768.0;  // the generator yields 15 bits
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr float kFloatEpsilon = std::numeric_limits<float>::epsilon();
constexpr int kLargestPowerOfTwo = 1 << 30;

}  // namespace

// With bounds 10 and 20 in either order, a draw of 16384 gives 16384 * 10 / 32768 + 10 = 15.
float ofRandomBetween(float x, float y) {
  if (x == y) return x;
  double lo = x < y ? x : y;
  double hi = x < y ? y : x;
  double r = ofRandomRaw();
  return static_cast<float>(r * (hi - lo) / kRandomRange + lo);
}

// A draw of 0 gives -1, 16384 gives 0 and 32767 gives about 0.99994.
float ofRandomSignedUnit() { return static_cast<float>(ofRandomRaw() / kRandomRange * 2.0 - 1.0); }

float ofRandomUnit() { return static_cast<float>(ofRandomRaw() / kRandomRange); }

float ofRandomInWidth() {
  return ofRandomBetween(0.0f, static_cast<float>(ofQueryWindowWidth()));
}

float ofRandomInHeight() {
  return ofRandomBetween(0.0f, static_cast<float>(ofQueryWindowHeight()));
}

// Reversed bounds work too: 7.5 between min 10 and max 0 gives -2.5 / -10 = 0.25.
float ofNormalizeInRange(float value, float min, float max) {
  return ofClampValue(static_cast<float>((double(value) - min) / (double(max) - min)), 0.0f, 1.0f);
}

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax,
            bool clamp) {
  // The tolerance is absolute, about 1.2e-7, so a valid but tiny input range also ends here.
  if (std::fabs(inputMin - inputMax) < kFloatEpsilon) {
    ofLogMessage(LOG_LEVEL_WARNING,
                 "ofMap: avoiding possible divide by zero, check inputMin and inputMax\n");
    return outputMin;
  }
  float out = static_cast<float>(double(outputMin) + (double(value) - inputMin) /
                                                         (double(inputMax) - inputMin) *
                                                         (double(outputMax) - outputMin));
  if (clamp) {
    // A reversed output range swaps the limits: 12 mapped from 0..10 to 100..0 gives -20, which is
    // raised to outputMax, 0.
    if (outputMax < outputMin) {
      if (out < outputMax) out = outputMax;
      else if (out > outputMin) out = outputMin;
    } else {
      if (out > outputMax) out = outputMax;
      else if (out < outputMin) out = outputMin;
    }
  }
  return out;
}

float ofDistance(float x1, float y1, float x2, float y2) {
  // Widening before subtracting keeps the squares of large finite floats from overflowing.
  double dx = double(x1) - x2, dy = double(y1) - y2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float ofDistanceSquared(float x1, float y1, float x2, float y2) {
  double dx = double(x1) - x2, dy = double(y1) - y2;
  return static_cast<float>(dx * dx + dy * dy);
}

// A not-a-number value fails both comparisons and is returned unchanged.
float ofClampValue(float value, float min, float max) {
  if (min > value) return min;
  if (value > max) return max;
  return value;
}

int ofSignOf(float x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

bool ofIsInRange(float value, float min, float max) { return value >= min && value <= max; }

float ofRadiansToDegrees(float radians) { return static_cast<float>(radians * kDegreesPerRadian); }

float ofDegreesToRadians(float degrees) { return static_cast<float>(degrees * kRadiansPerDegree); }

float ofLinearInterpolate(float start, float stop, float amount) {
  return static_cast<float>(start + (double(stop) - start) * amount);
}

int ofPowerOfTwoAtLeast(int n) {
  // This check also keeps the loop finite, since doubling past 2^30 would overflow int before
  // reaching n.
  if (n > kLargestPowerOfTwo) return kLargestPowerOfTwo;
  // Doubling stops at the first power not below n: 100 gives 128, and 64 stays 64.
  int power = 1;
  while (power < n) power <<= 1;
  return power;
}
