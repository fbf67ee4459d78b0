// Frame pacing and frame-rate arithmetic of the GLUT loop. Kept as plain functions so their
// rounding (the budget passes through a 32-bit float) can be checked without a window.
#pragma once

// Milliseconds one frame may take at the given rate: 1 / rate as a 32-bit float, times 1000
// in double precision, truncated toward zero (20 -> 50, 25 -> 39, 30 -> 33, 60 -> 16).
// A rate so close to 0 that the budget leaves the int range saturates it; NaN gives 0.
int ofFrameBudgetMillis(float rate);

// Milliseconds from the clock reading `stampMillis` to `nowMillis`, in the clock's 32-bit
// wrap-around arithmetic, so the gap stays right when the elapsed count wraps.
int ofIdleGapMillis(int nowMillis, int stampMillis);

// Milliseconds the idle pass sleeps when `gapMillis` have passed since the previous one;
// 0 when the frame is already late (a late frame is not made up). A negative gap (the clock
// was reset meanwhile) sleeps one budget, never longer.
int ofPacingSleepMillis(int budgetMillis, int gapMillis);

// Frames below this duration (or a clock that did not advance) leave the rates unchanged.
constexpr double kShortestMeasuredFrame = 0.00001;

// Rate of one frame that took `frameSeconds` (above kShortestMeasuredFrame).
float ofInstantFrameRate(double frameSeconds);

// Moving average with weight 0.1 on the newest frame, in single-precision steps.
float ofSmoothFrameRate(float smoothedRate, float instantRate);
