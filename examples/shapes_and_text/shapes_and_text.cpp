// Example: shapes under two winding rules, and text drawn as shapes. The same
// self-crossing star and the same two-contour ring are filled under the odd rule (left:
// the star's centre and the ring's hole stay empty) and the non-zero rule (right: both
// are covered, since every contour runs the same way). Below them a line of text is drawn
// from the font's glyph outlines, filled and outlined.
#include <cmath>

#include "graphics/bitmap_font.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "graphics/style.h"
#include "graphics/truetype_font.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/glut_window.h"
#include "support/math.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFrameRate = 10;

constexpr const char* kFontFile = "franklinGothic.otf";  // from the data folder
constexpr int kFontSize = 56;
constexpr const char* kText = "Text as shapes";

constexpr int kStarPoints = 5;
constexpr float kStarRadius = 70;
constexpr float kRingOuter = 62;
constexpr float kRingInner = 30;
constexpr int kRingSteps = 48;

struct Column {
  const char* label;
  int windingRule;
  float centreX;
};
constexpr Column kColumns[] = {
    {"POLY_WINDING_ODD", POLY_WINDING_ODD, 160},
    {"POLY_WINDING_NONZERO", POLY_WINDING_NONZERO, 480},
};
constexpr float kStarY = 95;
constexpr float kRingY = 225;
constexpr float kLabelY = 320;
constexpr float kFilledTextY = 395;
constexpr float kOutlinedTextY = 460;
constexpr float kTextX = 40;
constexpr float kStarOffsetX = -70;
constexpr float kRingOffsetX = 70;

// A five-pointed star drawn in one stroke: each vertex two points on from the last, so
// the edges cross and enclose the centre twice.
void drawStar(float cx, float cy) {
  ofShapeBegin();
  for (int i = 0; i < kStarPoints; ++i) {
    const float angle = ofDegreesToRadians(-90.0f + i * 144.0f);
    ofShapeVertex(cx + kStarRadius * std::cos(angle), cy + kStarRadius * std::sin(angle));
  }
  ofShapeEnd(true);
}

// Two circles as two contours of one shape, both running the same way round.
void drawRing(float cx, float cy) {
  ofShapeBegin();
  for (float radius : {kRingOuter, kRingInner}) {
    for (int i = 0; i < kRingSteps; ++i) {
      const float angle = ofDegreesToRadians(360.0f * i / kRingSteps);
      ofShapeVertex(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    ofShapeNextContour(true);
  }
  ofShapeEnd(true);
}

class ShapesAndTextApp : public ofBaseApp {
 public:
  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetBackgroundColor(245, 242, 232);
    // Antialiased, the full character set, and the outlines kept for drawing as shapes.
    font_.loadFont(kFontFile, kFontSize, true, true, true);
  }

  void render() override {
    for (const Column& column : kColumns) {
      ofSetPolyMode(column.windingRule);
      ofUseFill();
      ofSetDrawColor(40, 110, 170);
      drawStar(column.centreX + kStarOffsetX, kStarY);
      ofSetDrawColor(200, 90, 40);
      drawRing(column.centreX + kRingOffsetX, kRingY);
      ofSetDrawColor(30, 30, 30);
      ofPlotBitmapText(column.label, column.centreX - 80, kLabelY);
    }
    ofSetPolyMode(POLY_WINDING_ODD);  // glyph outlines nest their holes the odd way

    ofUseFill();
    ofSetDrawColor(30, 30, 30);
    font_.drawTextAsShapes(kText, kTextX, kFilledTextY);
    ofUseOutline();
    ofSetDrawColor(40, 110, 170);
    font_.drawTextAsShapes(kText, kTextX, kOutlinedTextY);
    ofUseFill();
  }

 private:
  ofTrueTypeFont font_;
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, kWindowWidth, kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new ShapesAndTextApp());
  return 0;
}
