// Drawing style: color clamping, setters, the style history, the circle table, the
// winding rule and the smoothing bracket.
#include "graphics/style.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graphics/primitives.h"
#include "tests/graphics/draw_fixture.h"

namespace {

// Adds nothing to DrawTest; it gives these cases a suite name of their own. The cases here check
// two places side by side: the live state, in GL or behind the getters, and the record that
// ofCurrentStyle returns.
class StyleTest : public drawtest::DrawTest {};
using testsupport::readPixel;
using testsupport::Rgba;

// Reads the current color back from GL, where channels run from 0 to 1. Its partner
// expectStyleColor reads the style record, where they run from 0 to 255; a color setter has to
// keep the two in step.
void expectGlColor(float r, float g, float b, float a) {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], r);
  EXPECT_FLOAT_EQ(c[1], g);
  EXPECT_FLOAT_EQ(c[2], b);
  EXPECT_FLOAT_EQ(c[3], a);
}

void expectStyleColor(float r, float g, float b, float a) {
  const ofColor c = ofCurrentStyle().color;
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// Changes no state, so the style must still be at its defaults on entry. The case expects the
// record and the live circle count to differ at first: 20 in the record, 0 live, because no table
// has been built.
TEST(StyleDefaults, RecordsStartAsTheDefaults) {
  const ofColor c;
  EXPECT_EQ(c.r + c.g + c.b + c.a, 4 * 255.0f);
  const ofStyle s = ofCurrentStyle();
  EXPECT_EQ(s.windingRule, 100130);
  EXPECT_EQ(s.rectOrigin, RECT_ORIGIN_CORNER);
  EXPECT_TRUE(s.filled);
  EXPECT_FALSE(s.alphaBlend);
  EXPECT_FALSE(s.lineSmooth);
  EXPECT_EQ(s.circleSegments, 20);
  EXPECT_EQ(s.strokeWidth, 1.0f);
  EXPECT_EQ(ofFillMode(), FILL_MODE_FILLED);
  EXPECT_EQ(ofCircleSegments(), 0);
  EXPECT_FALSE(ofCircleTableBuilt());
  EXPECT_EQ(ofCurveSegments(), 20);
  EXPECT_EQ(ofPolyMode(), 100130);
}

// Clamping comes before both writes: 300 becomes 255, which is 1 in GL, and -5 becomes 0. 128
// passes through and reads 128 / 255 = 0.50196081 in GL. The alpha left out counts as 255.
TEST_F(StyleTest, DrawColorIsClampedForGlAndStyle) {
  ofSetDrawColor(300, -5, 128);
  expectGlColor(1, 0, 0.50196081f, 1);
  expectStyleColor(255, 0, 128, 255);

  // Alpha follows the same limits when it is given: -1 ends at 0 and 999 at 255.
  ofSetDrawColor(10, 20, 30, -1);
  expectGlColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0);
  expectStyleColor(10, 20, 30, 0);
  ofSetDrawColor(0, 0, 0, 999);
  expectGlColor(0, 0, 0, 1);
  expectStyleColor(0, 0, 0, 255);
}

// The three values differ only in the top byte, which must not reach any channel. The last one is
// negative as an int, so sign bits must not leak into red either. FF, 80 and 00 give 255, 128 and
// 0.
TEST_F(StyleTest, HexColorTakesTheThreeLowBytesRedFirst) {
  for (const int hex : {0xFF8000, 0x7AFF8000, int(0xC0FF8000u)}) {
    // A start color unlike the expected one in each channel, alpha included, shows that the hex
    // call writes all four and sets alpha back to 255.
    ofSetDrawColor(1, 2, 3, 4);
    ofSetDrawColorHex(hex);
    expectGlColor(1, 128 / 255.0f, 0, 1);
    expectStyleColor(255, 128, 0, 255);
  }
}

TEST_F(StyleTest, SettersUpdateLiveStateAndStyle) {
  ofUseOutline();
  EXPECT_EQ(ofFillMode(), FILL_MODE_OUTLINE);
  EXPECT_FALSE(ofCurrentStyle().filled);
  ofUseFill();
  EXPECT_EQ(ofFillMode(), FILL_MODE_FILLED);
  EXPECT_TRUE(ofCurrentStyle().filled);

  ofSetStrokeWidth(3.5f);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3.5f);
  EXPECT_EQ(ofCurrentStyle().strokeWidth, 3.5f);

  ofAlphaBlendOn();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // Turning blending on must also choose the blend function: GL starts with GL_ONE and GL_ZERO,
  // under which alpha has no visible effect.
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(ofCurrentStyle().alphaBlend);
  ofAlphaBlendOff();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(ofCurrentStyle().alphaBlend);

  ofLineSmoothOn();
  EXPECT_TRUE(ofIsLineSmoothing());
  EXPECT_TRUE(ofCurrentStyle().lineSmooth);
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));  // only the bracket touches GL
  ofLineSmoothOff();
  EXPECT_FALSE(ofIsLineSmoothing());
  EXPECT_FALSE(ofCurrentStyle().lineSmooth);
}

TEST_F(StyleTest, RectOriginTakesOnlyTheTwoModes) {
  // Starts from the mode that is not the default, so a bad value that fell back to
  // RECT_ORIGIN_CORNER would be noticed.
  ofSetRectOrigin(RECT_ORIGIN_CENTER);
  EXPECT_EQ(ofRectOrigin(), RECT_ORIGIN_CENTER);
  for (const int bad : {5, -1, 2}) {
    ofSetRectOrigin(bad);
    EXPECT_EQ(ofRectOrigin(), RECT_ORIGIN_CENTER);
    EXPECT_EQ(ofCurrentStyle().rectOrigin, RECT_ORIGIN_CENTER);
  }
  ofSetRectOrigin(RECT_ORIGIN_CORNER);
  EXPECT_EQ(ofRectOrigin(), RECT_ORIGIN_CORNER);
  EXPECT_EQ(ofCurrentStyle().rectOrigin, RECT_ORIGIN_CORNER);
}

TEST_F(StyleTest, CurveSegmentsBelowTwoAreIgnored) {
  // With 7 in place, ignoring a bad count can be told apart from raising it to the minimum of 2.
  ofSetCurveSegments(7);
  for (const int bad : {1, 0, -3}) {
    ofSetCurveSegments(bad);
    EXPECT_EQ(ofCurveSegments(), 7);
  }
  ofSetCurveSegments(2);
  EXPECT_EQ(ofCurveSegments(), 2);
}

TEST_F(StyleTest, PolyModeTakesTheFiveRulesAndLogsAnythingElse) {
  // 100130, the default, comes last, so the loop tests a real change back to it and not a call
  // that leaves things as they were.
  for (const int rule : {100131, 100132, 100133, 100134, 100130}) {
    // Google Test allows one stdout capture at a time, so each one is closed by GetCapturedStdout
    // before the next begins.
    testing::internal::CaptureStdout();
    ofSetPolyMode(rule);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ofPolyMode(), rule);
    EXPECT_EQ(ofCurrentStyle().windingRule, rule);
  }
  ofSetPolyMode(100131);
  // 100129 and 100135 sit just outside the accepted range of 100130 to 100134. A refused value
  // logs one line and leaves 100131 in both the live mode and the record.
  for (const int bad : {0, 100129, 100135}) {
    testing::internal::CaptureStdout();
    ofSetPolyMode(bad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR:  error in ofSetPolyMode\n");
    EXPECT_EQ(ofPolyMode(), 100131);
    EXPECT_EQ(ofCurrentStyle().windingRule, 100131);
  }
}

// --- Circle table ---

TEST_F(StyleTest, FirstCircleBuildsTheTableWith22Points) {
  // The table must not exist yet, since the point is that drawing a circle builds it.
  ASSERT_FALSE(ofCircleTableBuilt());
  EXPECT_EQ(ofCurrentStyle().circleSegments, 20);
  // Outline mode makes the feedback capture return line vertices, which can be counted.
  ofUseOutline();
  const auto prims = drawtest::captureFeedback([] { ofPlotCircle(400, 300, 100); });
  EXPECT_EQ(drawtest::outlineVertices(prims).size(), 22u);
  EXPECT_TRUE(ofCircleTableBuilt());
  // The first draw moves the live count from 0 and the record from 20 to the same 22.
  EXPECT_EQ(ofCircleSegments(), 22);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 22);
}

TEST_F(StyleTest, CircleTableRunsClockwiseOnScreenFromTheRightmostPoint) {
  // The table holds x and y in turn, so point i is at t[2 * i] and t[2 * i + 1]. Eight points are
  // 45 degrees apart, which puts index 2 at 90 degrees: x 0, y 1, with y growing downwards.
  ofSetCircleSegments(8);
  const float* t = ofCircleTable();
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[1], 0.0f);
  EXPECT_NEAR(t[2 * 2], 0, 1e-6);  // a quarter turn on: straight down on screen
  EXPECT_NEAR(t[2 * 2 + 1], 1, 1e-6);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(std::hypot(t[2 * i], t[2 * i + 1]), 1, 1e-6);
}

TEST_F(StyleTest, CircleSegmentCountsAreClampedAndRepeatsIgnored) {
  // Counts below 2 are dropped before any table exists: none is built, the live count stays 0 and
  // the record keeps 20.
  ofSetCircleSegments(1);
  ofSetCircleSegments(0);
  ofSetCircleSegments(-4);
  EXPECT_FALSE(ofCircleTableBuilt());
  EXPECT_EQ(ofCircleSegments(), 0);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 20);

  // Too large a count is capped at 1024, not refused, and the record stores the capped number.
  ofSetCircleSegments(5000);
  EXPECT_EQ(ofCircleSegments(), 1024);
  EXPECT_EQ(ofCurrentStyle().circleSegments, 1024);
  const float* t = ofCircleTable();
  // Point 1023 is one step of 360 / 1024 degrees short of a full turn, so x is about 0.99998 and y
  // slightly negative. The first point is not repeated at the end.
  EXPECT_NEAR(t[2 * 1023], 1, 1e-4);  // last point just before closing the circle
  EXPECT_LT(t[2 * 1023 + 1], 0);

  // 2 is the smallest count accepted; the 1 after it leaves the existing table's count alone.
  ofSetCircleSegments(2);
  EXPECT_EQ(ofCircleSegments(), 2);
  ofSetCircleSegments(1);
  EXPECT_EQ(ofCircleSegments(), 2);
}

// --- Style record and history ---

TEST_F(StyleTest, ApplyStyleSetsEveryFieldAndTruncatesColor) {
  // Each field set here differs from its default, so one that ofApplyStyle skipped would fail its
  // check below.
  ofStyle s;
  // Fractions are cut off, not rounded: 12.9 gives 12, 254.99 gives 254 and 127.5 gives 127. GL
  // receives the cut values too, such as 12 / 255.
  s.color = ofColor(12.9f, 0, 254.99f, 127.5f);
  s.windingRule = 100133;
  s.rectOrigin = RECT_ORIGIN_CENTER;
  s.filled = false;
  s.alphaBlend = true;
  s.lineSmooth = true;
  s.circleSegments = 40;
  s.strokeWidth = 2;
  ofApplyStyle(s);

  expectStyleColor(12, 0, 254, 127);
  expectGlColor(12 / 255.0f, 0, 254 / 255.0f, 127 / 255.0f);
  const ofStyle now = ofCurrentStyle();
  EXPECT_EQ(now.windingRule, 100133);
  EXPECT_EQ(ofPolyMode(), 100133);
  EXPECT_EQ(ofRectOrigin(), RECT_ORIGIN_CENTER);
  EXPECT_EQ(ofFillMode(), FILL_MODE_OUTLINE);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(ofIsLineSmoothing());
  EXPECT_EQ(ofCircleSegments(), 40);
  EXPECT_EQ(now.strokeWidth, 2.0f);
}

TEST_F(StyleTest, ApplyStyleClampsChannelsBeyondTheIntRange) {
  ofStyle s;
  // Converting a float outside the int range, or NaN, to int is undefined in C++, so the limits
  // have to apply before the conversion. Expected are 255 for 1e20, and 0 for -1e20, NaN and -0.5.
  s.color = ofColor(1e20f, -1e20f, std::numeric_limits<float>::quiet_NaN(), -0.5f);
  ofApplyStyle(s);
  expectStyleColor(255, 0, 0, 0);
}

TEST_F(StyleTest, HistoryKeepsThe32MostRecentStyles) {
  // Forty saves with red 0 to 39 overflow a history of 32, so the oldest eight, red 0 to 7, are
  // dropped. Restoring then runs from 39 down to 8.
  for (int i = 0; i < 40; ++i) {
    ofSetDrawColor(i, 0, 0);
    ofSaveStyle();
  }
  ofSetDrawColor(0, 0, 200);
  for (int i = 39; i >= 8; --i) {
    ofRestoreStyle();
    EXPECT_EQ(ofCurrentStyle().color.r, float(i));
  }
  ofSetDrawColor(1, 2, 3);
  ofRestoreStyle();  // history empty: nothing changes
  expectStyleColor(1, 2, 3, 255);
}

TEST_F(StyleTest, RestoreBringsBackEveryField) {
  ofSetDrawColor(10, 20, 30, 40);
  ofUseOutline();
  ofSetStrokeWidth(4);
  ofSetPolyMode(100134);
  ofSaveStyle();
  // Overwrites the saved values with defaults, so the checks below pass only if the restore brings
  // them back.
  ofApplyStyle(ofStyle());
  ofRestoreStyle();
  const ofStyle s = ofCurrentStyle();
  expectStyleColor(10, 20, 30, 40);
  EXPECT_FALSE(s.filled);
  EXPECT_EQ(ofFillMode(), FILL_MODE_OUTLINE);
  EXPECT_EQ(s.strokeWidth, 4.0f);
  EXPECT_EQ(ofPolyMode(), 100134);
}

// --- Smoothing bracket ---

// A half-transparent black shape over white: blended pixels come out grey, unblended black.
class SmoothingTest : public drawtest::DrawTest {
 protected:
  // The base SetUp goes first, because the calls after it already draw and set style.
  void SetUp() override {
    drawtest::DrawTest::SetUp();
    testsupport::clearTo(255, 255, 255);
    ofSetDrawColor(0, 0, 0, 128);
    ofLineSmoothOn();
  }
  // Full coverage blends to 255 * (1 - 128 / 255) = 127, while an unblended pixel is 0; 64
  // separates the two. Untouched white passes as well, so a caller must also check that something
  // was drawn.
  static bool blendedAt(int x, int y) { return readPixel(x, y).r > 64; }
};

TEST_F(SmoothingTest, OutlinesAndLinesAreSmoothedAndBlendStateIsRestored) {
  // A blend function unlike the one ofAlphaBlendOn sets, so that the check of GL_BLEND_SRC_RGB at
  // the end can tell whether the bracket put the caller's own back.
  glBlendFunc(GL_ONE, GL_ZERO);
  ofUseOutline();
  ofDrawRect(100, 100, 50, 50);
  ofUseFill();
  // Drawn in fill mode on purpose: a line is smoothed whatever the fill mode. The y of 100.5 is
  // the center of pixel row 100, the row read below.
  ofPlotLine(200, 100.5f, 300, 100.5f);

  EXPECT_TRUE(blendedAt(120, 100));
  EXPECT_LT(readPixel(120, 100).r, 250);  // something was drawn
  EXPECT_TRUE(blendedAt(250, 100));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_ONE);
}

TEST_F(SmoothingTest, FilledShapesAreNotSmoothed) {
  ofDrawRect(100, 100, 20, 20);
  ofPlotCircle(200, 200, 20);
  ofPlotTriangle(300, 300, 340, 300, 300, 340);
  // The points read lie inside the shapes, away from their edges. Blending would have left them
  // near 127 instead of 0.
  EXPECT_EQ(readPixel(110, 110), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(readPixel(200, 200), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(readPixel(305, 305), (Rgba{0, 0, 0, 255}));
}

TEST_F(SmoothingTest, BracketLeavesBlendingOnWhenItWasOn) {
  // Blending is on before the bracket opens, so the bracket may not simply switch it off when it
  // closes; line smoothing, off before, must be off again.
  ofAlphaBlendOn();
  ofUseOutline();
  ofPlotCircle(300, 300, 50);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
}

}  // namespace
