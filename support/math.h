// Random numbers, mapping and clamping, distances, interpolation, angles, powers of two.
// Simplex noise is in support/noise.h.
#pragma once

// Random numbers. Each draws one 15-bit value r (0 <= r < 32768) from the process-wide
// generator (support/random.h).

// lo + r * (hi - lo) / 32768, lo and hi the smaller and larger bound in either order; x
// itself, without drawing, when x equals y.
float ofRandomBetween(float x, float y);
// In [-1, 1).
float ofRandomSignedUnit();
// In [0, 1).
float ofRandomUnit();
// ofRandomBetween(0, window width or height). With no current window the size counts as
// 0, so the result is 0 and nothing is drawn.
float ofRandomInWidth();
float ofRandomInHeight();

// (value - min) / (max - min) clamped to [0, 1]; min == max divides by zero in floating
// point (above min 1, below 0, at min not-a-number).
float ofNormalizeInRange(float value, float min, float max);

// Maps value from the input range to the output range, optionally clamped to the output
// range (which may be reversed). An input range narrower than the float epsilon logs a
// warning and gives outputMin.
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax,
            bool clamp = false);

float ofDistance(float x1, float y1, float x2, float y2);
float ofDistanceSquared(float x1, float y1, float x2, float y2);

// min when min > value, else max when value > max, else value (the lower bound wins when
// the bounds are crossed).
float ofClampValue(float value, float min, float max);

// 1 for positive, -1 for negative, 0 for zero (either sign) and not-a-number.
int ofSignOf(float x);

// min <= value <= max.
bool ofIsInRange(float value, float min, float max);

float ofRadiansToDegrees(float radians);
float ofDegreesToRadians(float degrees);

// start + (stop - start) * amount; amount is not limited to 0..1.
float ofLinearInterpolate(float start, float stop, float amount);

// The smallest power of two >= n; 1 for n <= 1. No int power of two reaches beyond
// 2^30, so every n above 2^30 gives 2^30 (1073741824), the largest one.
int ofPowerOfTwoAtLeast(int n);
