// Primitives: vertices and modes as the rasteriser sees them (GL feedback), pixels where
// exactness matters, and the matrix operations.
#include "graphics/primitives.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/style.h"
#include "tests/graphics/draw_fixture.h"

namespace {

using drawtest::captureFeedback;
// Checks the drawing calls at three depths: the primitives GL reports in feedback mode, the floats
// left in the client vertex array, and pixels read back from the window. Outline tests compare
// ordered corner lists through expectVertices, while fill tests look at the number and kind of
// primitives. Origin mode, fill mode, circle resolution and the current matrix are global state,
// so a test sets them before the captured call.
class PrimitivesTest : public drawtest::DrawTest {};
using drawtest::outlineVertices;
using drawtest::Primitive;
using drawtest::Vertex;
using testsupport::readPixel;
using testsupport::Rgba;

// Order counts: the same corners listed from another starting point fail. The size assertion
// guards the indexing below, but it leaves only this helper, so the calling test carries on.
void expectVertices(const std::vector<Vertex>& got, const std::vector<Vertex>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << "vertex " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << "vertex " << i;
  }
}

size_t count(const std::vector<Primitive>& prims, Primitive::Kind kind) {
  size_t n = 0;
  for (const Primitive& p : prims) n += p.kind == kind;
  return n;
}

TEST_F(PrimitivesTest, RectangleVerticesInBothOriginModes) {
  ofUseOutline();
  expectVertices(outlineVertices(captureFeedback([] { ofDrawRect(100, 100, 20, 10); })),
                 {{100, 100}, {120, 100}, {120, 110}, {100, 110}});
  // The point is now the middle: 100 - 20/2 = 90 and 100 - 10/2 = 95 give the first corner.
  ofSetRectOrigin(RECT_ORIGIN_CENTER);
  expectVertices(outlineVertices(captureFeedback([] { ofDrawRect(100, 100, 20, 10); })),
                 {{90, 95}, {110, 95}, {110, 105}, {90, 105}});

  ofUseFill();  // a fan of two triangles around the first corner
  const auto fan = captureFeedback([] { ofDrawRect(100, 100, 20, 10); });
  ASSERT_EQ(fan.size(), 2u);
  EXPECT_EQ(count(fan, Primitive::kPolygon), 2u);
}

// The exact floats handed to GL, read back through the vertex array pointer. The sizes are
// chosen so that x - w/2 + w and x + w/2 round to different floats.
TEST_F(PrimitivesTest, RectangleCornersAreComputedFromTheOriginDirectly) {
  const float x = 0.15f, y = 0.35f, w = 3.9f, h = 15.6f;
  struct Case {
    int origin;
    float want[8];
  };
  const Case cases[] = {
      {RECT_ORIGIN_CORNER, {x, y, x + w, y, x + w, y + h, x, y + h}},
      {RECT_ORIGIN_CENTER,
       {x - w / 2, y - h / 2, x + w / 2, y - h / 2, x + w / 2, y + h / 2, x - w / 2, y + h / 2}},
  };
  for (const Case& c : cases) {
    ofSetRectOrigin(c.origin);
    ofDrawRect(x, y, w, h);
    void* pointer = nullptr;
    // GL returns the client address set by the last draw, so it is read before another draw can
    // replace it. The test expects four x, y pairs without gaps, in memory that outlives the call.
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    ASSERT_NE(pointer, nullptr);
    const float* got = static_cast<const float*>(pointer);
    // Exact comparison on purpose: a tolerance would hide the rounding difference these sizes
    // provoke.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], c.want[i]) << "origin " << c.origin << ", " << i;
  }
}

TEST_F(PrimitivesTest, CenteredRectangleCoversItsCornerPixels) {
  ofSetRectOrigin(RECT_ORIGIN_CENTER);
  ofSetDrawColor(0, 255, 0);
  ofDrawRect(100, 100, 20, 10);
  const Rgba green{0, 255, 0, 255};
  struct Probe {
    int x, y;
    bool inside;
  };
  // Columns 90 to 109 and rows 95 to 104 are covered; 110 and 105 are already outside. The outer
  // probes sit one pixel beyond a corner.
  const Probe probes[] = {
      {90, 95, true},   {109, 95, true},   {90, 104, true},  {109, 104, true},
      {89, 95, false},  {110, 95, false},  {90, 94, false},  {90, 105, false},
      {109, 105, false}, {110, 104, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(readPixel(p.x, p.y) == green, p.inside) << p.x << ", " << p.y;
  }
}

TEST_F(PrimitivesTest, TriangleKeepsArgumentOrder) {
  ofUseOutline();
  expectVertices(outlineVertices(captureFeedback([] { ofPlotTriangle(10, 20, 30, 40, 50, 25); })),
                 {{10, 20}, {30, 40}, {50, 25}});
  ofUseFill();
  const auto filled = captureFeedback([] { ofPlotTriangle(10, 20, 30, 40, 50, 25); });
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].kind, Primitive::kPolygon);
}

TEST_F(PrimitivesTest, CircleAndEllipseUseTheTableAroundTheirCenter) {
  ofSetCircleSegments(4);
  ofSetRectOrigin(RECT_ORIGIN_CENTER);  // no effect on round shapes
  ofUseOutline();
  // Four segments put a point every 90 degrees, starting on the right and moving towards larger y.
  expectVertices(outlineVertices(captureFeedback([] { ofPlotCircle(200, 150, 50); })),
                 {{250, 150}, {200, 200}, {150, 150}, {200, 100}});
  ofSetRectOrigin(RECT_ORIGIN_CORNER);
  // The ellipse takes full width and height, so 100 by 40 means radii of 50 and 20, whereas the
  // circle call takes its radius.
  expectVertices(outlineVertices(captureFeedback([] { ofPlotEllipse(200, 150, 100, 40); })),
                 {{250, 150}, {200, 170}, {150, 150}, {200, 130}});
  ofUseFill();
  // A fan of four points yields 4 - 2 = 2 triangles.
  EXPECT_EQ(count(captureFeedback([] { ofPlotCircle(200, 150, 50); }), Primitive::kPolygon), 2u);
}

TEST_F(PrimitivesTest, LineIsOneSegmentInBothFillModes) {
  for (const bool fill : {true, false}) {
    fill ? ofUseFill() : ofUseOutline();
    const auto prims = captureFeedback([] { ofPlotLine(10, 20, 300, 400); });
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].kind, Primitive::kLine);
    expectVertices(prims[0].vertices, {{10, 20}, {300, 400}});
  }
}

TEST_F(PrimitivesTest, PrimitivesReenableTheVertexArray) {
  // Simulates earlier code that left the array off; unless the draw call turns it on again, no
  // vertices are fetched from it.
  glDisableClientState(GL_VERTEX_ARRAY);
  ofSetDrawColor(255, 0, 0);
  ofDrawRect(10, 10, 5, 5);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(readPixel(12, 12), (Rgba{255, 0, 0, 255}));
}

TEST_F(PrimitivesTest, MatrixOperationsTransformLaterDrawing) {
  ofUseOutline();
  // Index 0 is the rectangle's own (10, 0) corner after the current matrix has been applied.
  auto firstCorner = [] {
    return outlineVertices(captureFeedback([] { ofDrawRect(10, 0, 5, 5); }))[0];
  };
  struct Case {
    void (*transform)();
    Vertex corner;  // where (10, 0) lands
  };
  // Each call multiplies onto the current matrix, so the one issued last acts on the point first:
  // the half turn about y makes (10, 0) into (-10, 0), and the shift then gives (390, 300).
  // Without that shift the turned rectangle would leave the window and be clipped out of the
  // feedback.
  const Case cases[] = {
      {[] { ofShift(100, 50, 0); }, {110, 50}},
      {[] { ofScaleBy(3, 2, 1); }, {30, 0}},
      {[] { ofRotateBy(90); }, {0, 10}},  // clockwise on screen, y down
      {[] { ofRotateAboutZ(90); }, {0, 10}},
      {[] { ofRotateBy(90, 0, 0, 1); }, {0, 10}},
      {[] { ofShift(400, 300); ofRotateAboutY(180); }, {390, 300}},
      {[] { ofShift(400, 300); ofRotateAboutX(180); }, {410, 300}},
  };
  for (const Case& c : cases) {
    // Gives every case the same starting matrix; otherwise the transforms would pile up.
    ofMatrixPush();
    c.transform();
    const Vertex v = firstCorner();
    ofMatrixPop();
    EXPECT_NEAR(v.x, c.corner.x, 1e-3);
    EXPECT_NEAR(v.y, c.corner.y, 1e-3);
  }
  const Vertex after = firstCorner();  // the pops restored the screen matrix
  EXPECT_NEAR(after.x, 10, 1e-3);
  EXPECT_NEAR(after.y, 0, 1e-3);
}

}  // namespace
