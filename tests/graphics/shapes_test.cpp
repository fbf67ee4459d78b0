// Shapes and tessellation against a real window: coverage read back as pixels, primitives
// captured in feedback mode, and the shape state through ofShapeInspect.
#include "graphics/shapes.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/style.h"
#include "support/log.h"
#include "tests/graphics/draw_fixture.h"

namespace {

using drawtest::Primitive;
using drawtest::Vertex;
using testsupport::readPixel;
using testsupport::Rgba;

const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

class ShapesTest : public drawtest::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ofUseFill();
    ofSetPolyMode(POLY_WINDING_ODD);
    ofLineSmoothOff();
    ofSetCurveSegments(20);
    ofSetDrawColor(255, 255, 255);
  }
};

// Square with corners (x, y) and (x + size, y + size), clockwise on screen (or not).
void squareContour(float x, float y, float size, bool clockwise = true) {
  ofShapeVertex(x, y);
  if (clockwise) {
    ofShapeVertex(x + size, y);
    ofShapeVertex(x + size, y + size);
    ofShapeVertex(x, y + size);
  } else {
    ofShapeVertex(x, y + size);
    ofShapeVertex(x + size, y + size);
    ofShapeVertex(x + size, y);
  }
}

int countKind(const std::vector<Primitive>& prims, Primitive::Kind kind) {
  int n = 0;
  for (const Primitive& p : prims) n += p.kind == kind;
  return n;
}

// Whether any pixel in the inclusive box is not black.
bool anyLit(int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!(readPixel(x, y) == kBlack)) return true;
    }
  }
  return false;
}

bool near(Vertex v, float x, float y) {
  return std::fabs(v.x - x) < 0.05f && std::fabs(v.y - y) < 0.05f;
}

TEST_F(ShapesTest, FilledSquareCoversItsAreaWithTriangles) {
  const auto prims = drawtest::captureFeedback([] {
    ofShapeBegin();
    squareContour(100, 100, 50);
    ofShapeEnd(true);
  });
  EXPECT_EQ(countKind(prims, Primitive::kLine), 0);
  EXPECT_GE(countKind(prims, Primitive::kPolygon), 2);

  ofShapeBegin();
  squareContour(100, 100, 50);
  ofShapeEnd(true);
  for (int y : {100, 125, 149}) {
    for (int x : {100, 125, 149}) EXPECT_EQ(readPixel(x, y), kWhite) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{99, 125}, {150, 125}, {125, 99}, {125, 150}}) {
    EXPECT_EQ(readPixel(x, y), kBlack) << x << "," << y;
  }
  const ofShapeStats after = ofShapeInspect();
  EXPECT_FALSE(after.building);
  EXPECT_EQ(after.vertexCount, 0);
}

// Under the odd rule an outline is the contour itself as one line strip.
TEST_F(ShapesTest, OddRuleOutlineIsOneLineStripClosedOnlyWhenAsked) {
  ofUseOutline();
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "open");
    const auto prims = drawtest::captureFeedback([close] {
      ofShapeBegin();
      squareContour(100, 100, 50);
      ofShapeEnd(close);
    });
    ASSERT_EQ(countKind(prims, Primitive::kPolygon), 0);
    // A strip of five vertices is four segments, of four vertices three.
    ASSERT_EQ(prims.size(), close ? 4u : 3u);
    for (size_t i = 1; i < prims.size(); ++i) {
      EXPECT_TRUE(near(prims[i].vertices[0], prims[i - 1].vertices[1].x,
                       prims[i - 1].vertices[1].y));
    }
    EXPECT_TRUE(near(prims.front().vertices[0], 100, 100));
    const Vertex end = prims.back().vertices[1];
    EXPECT_TRUE(close ? near(end, 100, 100) : near(end, 100, 150)) << end.x << "," << end.y;
  }
}

// Under another rule the outline comes from boundary-only tessellation: always closed,
// and two overlapping squares lose the edges inside their union.
TEST_F(ShapesTest, NonOddOutlineIsTheBoundaryOfTheRegion) {
  ofUseOutline();
  ofSetPolyMode(POLY_WINDING_NONZERO);
  const auto open = drawtest::captureFeedback([] {
    ofShapeBegin();
    squareContour(100, 100, 50);
    ofShapeEnd(false);
  });
  EXPECT_EQ(countKind(open, Primitive::kLine), 4);

  ofShapeBegin();
  squareContour(100, 100, 50);
  ofShapeNextContour(true);
  squareContour(125, 125, 50);
  ofShapeEnd(true);
  // Edges on pixel boundaries light the column or row on either side.
  EXPECT_FALSE(anyLit(124, 126, 128, 147));  // inner edges are gone
  EXPECT_FALSE(anyLit(128, 147, 149, 151));
  EXPECT_TRUE(anyLit(99, 101, 125, 125));    // outer edges stay
  EXPECT_TRUE(anyLit(174, 176, 160, 160));
}

struct NestedCase {
  const char* name;
  int rule;
  bool innerClockwise;
  bool innerFilled;
};

class NestedSquaresTest : public ShapesTest,
                          public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedSquaresTest, WindingRuleDecidesTheInnerSquare) {
  const NestedCase& c = GetParam();
  ofSetPolyMode(c.rule);
  ofShapeBegin();
  squareContour(100, 100, 100);
  ofShapeNextContour(true);
  squareContour(130, 130, 40, c.innerClockwise);
  ofShapeEnd(true);
  EXPECT_EQ(readPixel(110, 150), kWhite);  // the ring
  EXPECT_EQ(readPixel(150, 150), c.innerFilled ? kWhite : kBlack);
  EXPECT_EQ(readPixel(250, 150), kBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NestedSquaresTest,
    ::testing::Values(NestedCase{"OddSameDirection", POLY_WINDING_ODD, true, false},
                      NestedCase{"OddOppositeDirection", POLY_WINDING_ODD, false, false},
                      NestedCase{"NonZeroSameDirection", POLY_WINDING_NONZERO, true, true},
                      NestedCase{"NonZeroOppositeDirection", POLY_WINDING_NONZERO, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The crossing makes one new vertex. Closing the contour explicitly adds a vertex on top of
// the first one, which the tessellator merges through the same callback.
TEST_F(ShapesTest, FigureEightCombinesAtTheCrossingAndFreesTheNewVertex) {
  for (auto [close, combines] : {std::pair{false, 1L}, {true, 2L}}) {
    SCOPED_TRACE(close ? "closed" : "open");
    testsupport::clearTo(0, 0, 0);
    const long before = ofShapeInspect().combineCalls;
    ofShapeBegin();
    ofShapeVertex(100, 100);  // lobes left and right, crossing at (150, 150)
    ofShapeVertex(200, 200);
    ofShapeVertex(200, 100);
    ofShapeVertex(100, 200);
    ofShapeEnd(close);
    const ofShapeStats after = ofShapeInspect();
    EXPECT_EQ(after.combineCalls - before, combines);
    EXPECT_EQ(after.combinedCount, 0);
    EXPECT_EQ(readPixel(110, 150), kWhite);  // both lobes
    EXPECT_EQ(readPixel(190, 150), kWhite);
    EXPECT_EQ(readPixel(150, 110), kBlack);  // not between them
    EXPECT_EQ(readPixel(150, 190), kBlack);
  }
}

TEST_F(ShapesTest, CurveVerticesFlattenOneSegmentPerPointFromTheFourth) {
  ofShapeBegin();
  const float pts[][2] = {{0, 0}, {10, 0}, {20, 10}, {30, 0}, {40, 10}};
  int expected[] = {0, 0, 0, 20, 40};
  for (int i = 0; i < 5; ++i) {
    ofShapeCurveVertex(pts[i][0], pts[i][1]);
    EXPECT_EQ(ofShapeInspect().vertexCount, expected[i]) << "after point " << i;
  }
  // A plain vertex restarts the curve: three further points add nothing, the fourth 20.
  ofShapeVertex(50, 50);
  EXPECT_EQ(ofShapeInspect().curvePointCount, 0);
  for (int i = 0; i < 3; ++i) ofShapeCurveVertex(60 + i, 60);
  EXPECT_EQ(ofShapeInspect().vertexCount, 41);
  ofShapeCurveVertex(70, 60);
  EXPECT_EQ(ofShapeInspect().vertexCount, 61);
  ofShapeEnd(false);
}

TEST_F(ShapesTest, CurveSegmentsRunBetweenTheInnerPoints) {
  ofUseOutline();
  const auto prims = drawtest::captureFeedback([] {
    ofShapeBegin();
    for (auto [x, y] : {std::pair{100.f, 100.f}, {200.f, 100.f}, {300.f, 200.f},
                        {400.f, 100.f}, {500.f, 200.f}}) {
      ofShapeCurveVertex(x, y);
    }
    ofShapeEnd(false);
  });
  // 40 vertices, the segments' shared end point appearing twice (one zero-length segment).
  ASSERT_EQ(prims.size(), 39u);
  EXPECT_TRUE(near(prims.front().vertices[0], 200, 100));
  EXPECT_TRUE(near(prims[18].vertices[1], 300, 200));
  EXPECT_TRUE(near(prims[19].vertices[1], 300, 200));
  EXPECT_TRUE(near(prims.back().vertices[1], 400, 100));
}

TEST_F(ShapesTest, BezierVertexNeedsAStartAndEndsAtItsPoint) {
  ofUseOutline();
  ofShapeBegin();
  ofShapeBezierVertex(10, 10, 20, 20, 30, 30);
  EXPECT_EQ(ofShapeInspect().vertexCount, 0);
  ofShapeEnd(false);

  const auto prims = drawtest::captureFeedback([] {
    ofShapeBegin();
    ofShapeVertex(100, 100);
    ofShapeBezierVertex(150, 50, 250, 250, 300, 100);
    EXPECT_EQ(ofShapeInspect().vertexCount, 21);
    ofShapeEnd(false);
  });
  ASSERT_EQ(prims.size(), 20u);  // the first Bezier vertex repeats the start
  EXPECT_TRUE(near(prims.front().vertices[0], 100, 100));
  EXPECT_TRUE(near(prims.back().vertices[1], 300, 100));
}

TEST_F(ShapesTest, PlotCurveAndBezierRunFromStartToEnd) {
  ofUseOutline();
  const auto curve = drawtest::captureFeedback([] { ofPlotCurve(0, 0, 100, 100, 300, 200, 400, 0); });
  ASSERT_EQ(curve.size(), 19u);  // 20 vertices, open
  EXPECT_TRUE(near(curve.front().vertices[0], 100, 100));
  EXPECT_TRUE(near(curve.back().vertices[1], 300, 200));

  const auto bezier =
      drawtest::captureFeedback([] { ofPlotBezier(100, 300, 150, 200, 250, 400, 300, 300); });
  ASSERT_EQ(bezier.size(), 19u);
  EXPECT_TRUE(near(bezier.front().vertices[0], 100, 300));
  EXPECT_TRUE(near(bezier.back().vertices[1], 300, 300));
  EXPECT_FALSE(ofShapeInspect().building);
}

// The smoothing bracket is a glPushAttrib: every path must leave the stack as it found it,
// and blending must be off again when it was off before.
TEST_F(ShapesTest, SmoothingBracketStaysBalanced) {
  ofLineSmoothOn();
  auto depth = [] {
    GLint d = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d);
    return d;
  };
  const GLint base = depth();

  ofUseOutline();
  ofShapeBegin();
  EXPECT_EQ(depth(), base + 1);
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  squareContour(100, 100, 50);
  ofShapeBegin();  // starting over keeps the one bracket
  EXPECT_EQ(depth(), base + 1);
  squareContour(100, 100, 50);
  ofUseFill();     // style changed while building: the bracket still closes
  ofShapeEnd(true);
  EXPECT_EQ(depth(), base);
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  ofShapeBegin();  // filled shapes are never smoothed
  EXPECT_EQ(depth(), base);
  ofShapeEnd(true);

  ofUseOutline();  // ending without a beginning pops nothing and draws nothing
  ofShapeVertex(10, 10);
  ofShapeVertex(500, 500);
  ofShapeNextContour(true);
  ofShapeEnd(true);
  EXPECT_EQ(depth(), base);
  EXPECT_EQ(ofShapeInspect().vertexCount, 0);
  EXPECT_EQ(readPixel(255, 255), kBlack);
}

TEST_F(ShapesTest, EmptyContoursDrawNothing) {
  const long errors = ofShapeInspect().tessErrors;
  const auto prims = drawtest::captureFeedback([] {
    ofShapeBegin();
    ofShapeNextContour(true);
    ofShapeEnd(true);
  });
  EXPECT_TRUE(prims.empty());
  EXPECT_EQ(ofShapeInspect().tessErrors, errors);
}

TEST_F(ShapesTest, TessellatorErrorsAreLogged) {
  testing::internal::CaptureStdout();
  ofShapeBegin();
  squareContour(100, 100, 50);
  ofShapeVertex(INFINITY, 0);
  ofShapeEnd(true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OF_ERROR: tessError: "), std::string::npos) << out;
  EXPECT_FALSE(ofShapeInspect().building);
}

// A vertex without a position (NaN, also what inf - inf in a curve gives) would crash the
// tessellator: it is left out, the rest of the contour is still drawn, and it is reported.
TEST_F(ShapesTest, NanVerticesAreLeftOutOfTheTessellation) {
  for (int rule : {POLY_WINDING_ODD, POLY_WINDING_NONZERO}) {
    SCOPED_TRACE(rule);
    testsupport::clearTo(0, 0, 0);
    ofSetPolyMode(rule);
    testing::internal::CaptureStdout();
    ofShapeBegin();
    ofShapeVertex(100, 100);
    ofShapeVertex(NAN, 100);
    ofShapeVertex(200, 200);
    ofShapeVertex(100, 200);
    ofShapeEnd(true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "OF_ERROR: shape vertex with a coordinate that is not a number left out of the "
              "tessellation\n");
    EXPECT_EQ(readPixel(110, 190), kWhite);  // the triangle of the other three
    EXPECT_EQ(readPixel(190, 110), kBlack);
  }
}

}  // namespace
