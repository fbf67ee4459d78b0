// Glyph outlines: curve sampling, contour starts and the polyline simplification, on
// hand-made outlines whose expected points can be worked out exactly.
#include "graphics/glyph_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned char kOn = 1, kConic = 0, kCubic = 2;
constexpr float kUnit = 64;  // 26.6 units per pixel

ofOutlinePoint pt(float xPixels, float yPixels, unsigned char tag) {
  ofOutlinePoint p;
  p.x = long(std::lround(xPixels * kUnit));
  p.y = long(std::lround(yPixels * kUnit));
  p.tag = tag;
  return p;
}

ofGlyphOutlineInput contour(std::vector<ofOutlinePoint> points) {
  ofGlyphOutlineInput in;
  in.points = std::move(points);
  in.contourEnds = {int(in.points.size()) - 1};
  return in;
}

// Outline point (pixels, y up) as it appears in the built outline (y down).
ofPoint screen(float x, float y) { return ofPoint(x, -y); }

void expectPoint(const ofPoint& got, const ofPoint& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_EQ(got.z, 0) << what;
}

ofPoint quadratic(ofPoint v, ofPoint q, ofPoint e, float t) {
  float u = 1 - t;
  return v * (u * u) + q * (2 * t * u) + e * (t * t);
}

TEST(GlyphOutline, SquareKeepsItsCornersAndDropsEdgePoints) {
  // Corners of a 10 x 10 square with a point in the middle of every edge.
  auto out = buildCharacterOutline(
      contour({pt(0, 0, kOn), pt(5, 0, kOn), pt(10, 0, kOn), pt(10, 5, kOn), pt(10, 10, kOn),
               pt(5, 10, kOn), pt(0, 10, kOn), pt(0, 5, kOn)}));
  ASSERT_EQ(out.contours.size(), 1u);
  const auto& c = out.contours[0];
  // The closing edge's midpoint is the last input point, so it stays as the polyline's end.
  ASSERT_EQ(c.size(), 5u);
  expectPoint(c[0], screen(0, 0), "corner 0");
  expectPoint(c[1], screen(10, 0), "corner 1");
  expectPoint(c[2], screen(10, 10), "corner 2");
  expectPoint(c[3], screen(0, 10), "corner 3");
  expectPoint(c[4], screen(0, 5), "end");
}

TEST(GlyphOutline, ConicBetweenOnCurvePointsGivesNineSamples) {
  // Large enough that no sample lies within the tolerance of its neighbours' chord.
  auto out = buildCharacterOutline(contour({pt(0, 0, kOn), pt(100, 200, kConic), pt(200, 0, kOn)}));
  ASSERT_EQ(out.contours.size(), 1u);
  const auto& c = out.contours[0];
  ASSERT_EQ(c.size(), 9u);  // the duplicated ends are removed
  for (int j = 0; j < 9; ++j)
    expectPoint(c[j], quadratic(screen(0, 0), screen(100, 200), screen(200, 0), j / 8.0f),
                "sample");
}

TEST(GlyphOutline, CubicPairGivesEightSamples) {
  auto out = buildCharacterOutline(
      contour({pt(0, 0, kOn), pt(0, 300, kCubic), pt(300, 300, kCubic), pt(300, 0, kOn)}));
  ASSERT_EQ(out.contours.size(), 1u);
  const auto& c = out.contours[0];
  ASSERT_EQ(c.size(), 8u);
  expectPoint(c[0], screen(0, 0), "start");
  expectPoint(c[7], screen(300, 0), "end");
  // Bernstein form at t = 3/7 as an independent check of the polynomial evaluation.
  float t = 3 / 7.0f, u = 1 - t;
  ofPoint want = screen(0, 0) * (u * u * u) + screen(0, 300) * (3 * u * u * t) +
                 screen(300, 300) * (3 * u * t * t) + screen(300, 0) * (t * t * t);
  expectPoint(c[3], want, "t = 3/7");
}

TEST(GlyphOutline, ContourStartingWithConicStartsAtItsLastPointOrTheMidpoint) {
  struct Case {
    const char* name;
    std::vector<ofOutlinePoint> points;
    ofPoint start;
  };
  const Case cases[] = {
      {"last point on the curve",
       {pt(100, 200, kConic), pt(200, 0, kOn), pt(0, 0, kOn)},
       screen(0, 0)},
      {"last point a conic control point",
       {pt(100, 200, kConic), pt(200, 0, kOn), pt(-100, 200, kConic)},
       screen(0, 200)},
  };
  for (const Case& k : cases) {
    auto out = buildCharacterOutline(contour(k.points));
    ASSERT_EQ(out.contours.size(), 1u) << k.name;
    ASSERT_FALSE(out.contours[0].empty()) << k.name;
    expectPoint(out.contours[0].front(), k.start, k.name);
    for (const ofPoint& p : out.contours[0])
      EXPECT_FALSE(p.x == 0 && p.y == 0 && !(k.start.x == 0 && k.start.y == 0))
          << k.name << ": the polyline passes the glyph origin";
  }
}

TEST(GlyphOutline, TwoConicControlPointsMeetAtTheirMidpoint) {
  auto out = buildCharacterOutline(
      contour({pt(0, 0, kOn), pt(0, 400, kConic), pt(400, 400, kConic), pt(400, 0, kOn)}));
  const auto& c = out.contours.at(0);
  // Two nine-sample curves sharing the midpoint (200, 400); the shared end appears once.
  ASSERT_EQ(c.size(), 17u);
  expectPoint(c[8], screen(200, 400), "midpoint");
  expectPoint(c[4], quadratic(screen(0, 0), screen(0, 400), screen(200, 400), 0.5f), "first");
  expectPoint(c[12], quadratic(screen(200, 400), screen(400, 400), screen(400, 0), 0.5f), "second");
}

TEST(GlyphOutline, ContoursThatReturnToTheirStartDoNotRepeatIt) {
  struct Case {
    const char* name;
    std::vector<ofOutlinePoint> points;
    size_t count;  // points of the built contour
  };
  const Case cases[] = {
      // Nine conic samples from (200, 0) back to the start; the last one is dropped.
      {"conic back to the first point",
       {pt(0, 0, kOn), pt(200, 0, kOn), pt(100, 200, kConic)},
       2 + 8 - 1},
      // Eight cubic samples back to the start, evaluated in polynomial form.
      {"cubic back to the first point",
       {pt(0, 0, kOn), pt(300, 0, kOn), pt(300, 300, kCubic), pt(0, 300, kCubic)},
       2 + 7 - 1},
      {"conic starting contour ending on the curve",
       {pt(100, 200, kConic), pt(200, 0, kOn), pt(0, 0, kOn)},
       9},
  };
  for (const Case& k : cases) {
    auto out = buildCharacterOutline(contour(k.points));
    const auto& c = out.contours.at(0);
    ASSERT_EQ(c.size(), k.count) << k.name;
    const float dx = c.back().x - c.front().x, dy = c.back().y - c.front().y;
    EXPECT_GT(dx * dx + dy * dy, 1.0f) << k.name << ": the last point repeats the first";
  }
}

TEST(GlyphOutline, OneOutlineContourPerGlyphContourAndMalformedEndsGiveEmptyContours) {
  ofGlyphOutlineInput in;
  in.points = {pt(0, 0, kOn),   pt(10, 0, kOn),  pt(10, 10, kOn),
               pt(20, 20, kOn), pt(30, 20, kOn), pt(30, 30, kOn)};
  in.contourEnds = {2, 5, 99, 1};  // the last two run past the points or backwards
  auto out = buildCharacterOutline(in);
  ASSERT_EQ(out.contours.size(), 4u);
  EXPECT_EQ(out.contours[0].size(), 3u);
  expectPoint(out.contours[1][0], screen(20, 20), "second contour");
  EXPECT_TRUE(out.contours[2].empty());
  EXPECT_TRUE(out.contours[3].empty());
}

TEST(SimplifyPolyline, ToleranceBoundaries) {
  struct Case {
    const char* name;
    std::vector<ofPoint> in;
    std::vector<ofPoint> want;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"single point", {{1, 1}}, {{1, 1}}},
      {"duplicates removed", {{0, 0}, {0, 0}, {5, 0}, {5, 0}}, {{0, 0}, {5, 0}}},
      {"near neighbour dropped, final point kept",
       {{0, 0}, {0.29f, 0}, {0.5f, 0.1f}},
       {{0, 0}, {0.5f, 0.1f}}},
      // Vertex reduction decides which corner point Douglas-Peucker gets to see.
      {"neighbour at the tolerance kept",
       {{0, 0}, {5, 0}, {5.3f, 0}, {5.3f, 5}},
       {{0, 0}, {5.3f, 0}, {5.3f, 5}}},
      {"neighbour inside the tolerance dropped",
       {{0, 0}, {5, 0}, {5.29f, 0}, {5.29f, 5}},
       {{0, 0}, {5, 0}, {5.29f, 5}}},
      {"within the tolerance of the chord", {{0, 0}, {5, 0.29f}, {10, 0}}, {{0, 0}, {10, 0}}},
      {"beyond the tolerance of the chord",
       {{0, 0}, {5, 0.31f}, {10, 0}},
       {{0, 0}, {5, 0.31f}, {10, 0}}},
      {"before the segment start: distance to the start",
       {{0, 0}, {-0.31f, 0}, {10, 0}},
       {{0, 0}, {-0.31f, 0}, {10, 0}}},
      {"past the segment end: distance to the end",
       {{0, 0}, {10.4f, 0.1f}, {10, 0}},
       {{0, 0}, {10.4f, 0.1f}, {10, 0}}},
      {"equal distances: the first wins",
       {{0, 0}, {5, 1}, {5.2f, 1}, {10, 0}},
       {{0, 0}, {5, 1}, {10, 0}}},
  };
  for (const Case& k : cases) {
    auto got = simplifyPolyline(k.in, 0.3f);
    ASSERT_EQ(got.size(), k.want.size()) << k.name;
    for (size_t i = 0; i < got.size(); ++i) expectPoint(got[i], k.want[i], k.name);
  }
}

}  // namespace
