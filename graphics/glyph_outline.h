// Character outlines as polygons: built from a glyph's outline points (on-curve points,
// conic and cubic control points) by sampling the curves and simplifying each contour.
#pragma once

#include <vector>

#include "support/types.h"

// The contours of one character. Points are in pixels relative to the pen position on the
// baseline, y growing downwards, z = 0. Each contour is open: its last point is not a copy
// of its first; shape drawing closes it.
struct ofCharacterOutline {
  std::vector<std::vector<ofPoint>> contours;
};

// One point of a glyph outline as the font rasteriser reports it: 26.6 fixed-point
// coordinates with y growing upwards, and its tag byte (two low bits: 1 on the curve,
// 2 cubic control point, 0 conic control point).
struct ofOutlinePoint {
  long x = 0;
  long y = 0;
  unsigned char tag = 1;
};

// A glyph outline: all points of all contours, and per contour the index of its last point.
struct ofGlyphOutlineInput {
  std::vector<ofOutlinePoint> points;
  std::vector<int> contourEnds;
};

// Tolerance in pixels applied to every contour built by buildCharacterOutline.
constexpr float kOutlineTolerance = 0.3f;

// Samples conics at 9 and cubics at 8 points, divides by 64 and simplifies every contour.
// The result has exactly as many contours as the input, in the same order.
ofCharacterOutline buildCharacterOutline(const ofGlyphOutlineInput& outline);

// Vertex reduction followed by Douglas-Peucker, both with the given tolerance.
std::vector<ofPoint> simplifyPolyline(const std::vector<ofPoint>& points, float tolerance);
