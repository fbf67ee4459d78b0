// Screen set-up: background and auto-clear, the pixel projection, graphics initialisation.
#include "graphics/screen.h"

#include <epoxy/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "graphics/primitives.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "tests/graphics/draw_fixture.h"

namespace {

// Checks the camera that maps drawing units to pixels, the background colour with and without
// auto-clear, and the reset of graphics state. Camera tests read the GL matrices back or project
// points through them, and the others compare pixels and GL state with the values the library
// reports. The window pointer, background and auto-clear flag are global. The size tests do not
// use this fixture, so they open a window, initialise the state and set the projection themselves,
// in that order, before drawing.
class ScreenTest : public drawtest::DrawTest {};
using testsupport::readPixel;
using testsupport::Rgba;

// Projects a drawing-space point to GL window coordinates with the current matrices.
void project(double x, double y, double z, double out[3]) {
  GLdouble model[16], proj[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The resulting y counts from the bottom of the viewport, so drawing row 0 comes out as the
  // window's height.
  gluProject(x, y, z, model, proj, viewport, &out[0], &out[1], &out[2]);
}

TEST_F(ScreenTest, ProjectionIsTheSixtyDegreeCameraOfThePixelPlane) {
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // Near and far planes and aspect, recovered from the projection matrix.
  GLdouble p[16];
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  // In a perspective matrix p[10] = -(f + n) / (f - n) and p[14] = -2fn / (f - n), so these
  // quotients reduce to n and f. The far plane gets a looser tolerance because p[10] + 1 is only
  // about -0.02, which magnifies rounding.
  const double nearPlane = p[14] / (p[10] - 1), farPlane = p[14] / (p[10] + 1);
  EXPECT_NEAR(nearPlane, 51.9615250, 1e-3);
  EXPECT_NEAR(farPlane, 5196.15234, 1e-1);
  EXPECT_NEAR(p[5] / p[0], 1.33333337, 1e-6);
  EXPECT_NEAR(p[5], 1.7320508, 1e-6);  // cot(30 degrees)

  // The eye sits 519.615234 in front of the window's center; y is mirrored.
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  EXPECT_NEAR(m[5], -1, 1e-6);
  EXPECT_NEAR(m[12], -400, 1e-3);
  EXPECT_NEAR(m[13], 300, 1e-3);
  // Half the height times cot(30 degrees) is 300 * 1.7320508 = 519.615. At that distance the view
  // is exactly 600 units high, making one unit one pixel at z = 0.
  EXPECT_NEAR(m[14], -519.615234, 1e-3);

  // Corners map to the window's corners; positive z comes towards the viewer, larger.
  double w[3];
  project(0, 0, 0, w);
  EXPECT_NEAR(w[0], 0, 1e-3);
  EXPECT_NEAR(w[1], drawtest::kHeight, 1e-3);
  project(800, 600, 0, w);
  EXPECT_NEAR(w[0], 800, 1e-3);
  EXPECT_NEAR(w[1], 0, 1e-3);
  // The point is 100 nearer to the eye, so its offset of 400 from the center grows by 519.6 /
  // 419.6 to about 495, landing near x = 895.
  project(800, 300, 100, w);
  EXPECT_GT(w[0], 800);
}

// Pixel exactness at several window sizes, odd ones included (the eye then sits between
// pixels): a 15 x 15 square at (100, 100) and one against the bottom-right corner.
class ProjectionSizeTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ProjectionSizeTest, SquaresCoverExactlyTheirPixels) {
  const auto [width, height] = GetParam();
  drawtest::openWindow(width, height);
  ofInitGraphicsState();
  ofSetupScreenProjection();
  testsupport::clearTo(0, 0, 0);
  ofSetDrawColor(255, 0, 0);
  ofDrawRect(100, 100, 15, 15);
  ofDrawRect(float(width - 15), float(height - 15), 15, 15);

  const Rgba red{255, 0, 0, 255};
  for (const int ox : {100, width - 15}) {
    // The left edge tells the two squares apart, so a width of 115 must not be added to the sizes:
    // both passes would then check the first square.
    const int oy = ox == 100 ? 100 : height - 15;
    // Scans a border one pixel wide around the square as well, so spilling over fails just like a
    // gap.
    for (int y = oy - 1; y <= oy + 15; ++y) {
      for (int x = ox - 1; x <= ox + 15; ++x) {
        // The border of the corner square lies partly beyond the window, where there is nothing to
        // read.
        if (x >= width || y >= height) continue;
        const bool inside = x >= ox && x < ox + 15 && y >= oy && y < oy + 15;
        EXPECT_EQ(readPixel(x, y) == red, inside) << "pixel " << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProjectionSizeTest,
                         ::testing::Values(std::pair{800, 600}, std::pair{640, 480},
                                           std::pair{801, 601}, std::pair{333, 745}));

TEST_F(ScreenTest, ProjectionWithoutWindowAreaKeepsTheMatrices) {
  // A height of zero leaves no usable aspect ratio.
  testsupport::FixedSizeWindow flat(800, 0);
  ofCurrentWindow = &flat;
  GLdouble before[16], after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  // Starts in the other mode, so the check below shows that the call selects the modelview matrix
  // even without an area.
  glMatrixMode(GL_PROJECTION);
  ofSetupScreenProjection();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]);
}

TEST_F(ScreenTest, InitialBackgroundIsLightGrey) {
  const float* bg = ofCurrentBackground();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(bg[i], 0.78431374f);
  EXPECT_EQ(bg[3], 1.0f);
  ofClearBackground();
  EXPECT_EQ(readPixel(0, 0), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(readPixel(799, 599), (Rgba{200, 200, 200, 255}));
}

TEST_F(ScreenTest, BackgroundWithAutoClearOnOnlyStoresTheColor) {
  ASSERT_TRUE(ofIsAutoClear());
  // A marker value: if storing the background also touched GL's clear color, 0.25 would be gone.
  glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
  ofSetBackgroundColor(255, 255, 255);
  const float* bg = ofCurrentBackground();
  EXPECT_EQ(bg[0], 1.0f);
  EXPECT_EQ(bg[1], 1.0f);
  EXPECT_EQ(bg[2], 1.0f);
  EXPECT_EQ(bg[3], 1.0f);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.25f);
  EXPECT_EQ(readPixel(10, 10), (Rgba{0, 0, 0, 255}));

  // The main loop's clear then uses it.
  ofClearBackground();
  EXPECT_EQ(readPixel(10, 10), (Rgba{255, 255, 255, 255}));
}

TEST_F(ScreenTest, BackgroundWithAutoClearOffClearsColorAndDepthAtOnce) {
  ofSetAutoClear(false);
  EXPECT_FALSE(ofIsAutoClear());
  // Fills the depth buffer with 0 and then restores the clear value of 1, so reading 1 later
  // proves that the background call cleared depth too.
  glClearDepth(0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1);

  ofSetBackgroundColor(10, 20, 300);  // unclamped: OpenGL clamps blue when clearing
  EXPECT_FLOAT_EQ(ofCurrentBackground()[2], 300 / 255.0f);
  EXPECT_EQ(readPixel(400, 300), (Rgba{10, 20, 255, 255}));
  GLfloat depth = 0;
  glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
}

TEST_F(ScreenTest, InitGraphicsStateResetsArraysBlendSmoothingAndColor) {
  // Every setting is first moved away from its expected value, so a reset that skips one is
  // noticed.
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ofAlphaBlendOn();
  ofLineSmoothOn();
  ofSetDrawColor(1, 2, 3, 4);
  ofSetBackgroundColor(0, 0, 0);

  ofInitGraphicsState();
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(ofIsLineSmoothing());
  // GL state and the library's own style record are checked separately, since either could be
  // reset without the other.
  const ofStyle style = ofCurrentStyle();
  EXPECT_FALSE(style.alphaBlend);
  EXPECT_FALSE(style.lineSmooth);
  EXPECT_EQ(style.color.r, 255);
  EXPECT_EQ(style.color.a, 255);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  for (float c : color) EXPECT_EQ(c, 1.0f);
  EXPECT_FLOAT_EQ(ofCurrentBackground()[0], 200 / 255.0f);
}

}  // namespace
