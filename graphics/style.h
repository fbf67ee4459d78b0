// Drawing style: the current color, fill/outline switch, stroke width, rectangle origin,
// alpha blending, line smoothing and polygon winding rule, gathered in ofStyle with a
// history for saving and restoring; the unit-circle table and the curve segment count
// read by the primitives and by the shapes; the smoothing bracket around outlines.
#pragma once

// Fill modes: primitives and shapes read the mode, not the style's `filled` field.
constexpr int FILL_MODE_FILLED = 1;
constexpr int FILL_MODE_OUTLINE = 2;

// Rectangle origin modes: (x, y) is the top-left corner or the center.
constexpr int RECT_ORIGIN_CORNER = 0;
constexpr int RECT_ORIGIN_CENTER = 1;

// Polygon winding rules, the values of the tessellator's rules.
constexpr int POLY_WINDING_ODD = 100130;
constexpr int POLY_WINDING_NONZERO = 100131;
constexpr int POLY_WINDING_POSITIVE = 100132;
constexpr int POLY_WINDING_NEGATIVE = 100133;
constexpr int POLY_WINDING_ABS_GEQ_TWO = 100134;

// Largest number of vertices of a circle or ellipse.
constexpr int MAX_CIRCLE_SEGMENTS = 1024;

// A color with four channels on the scale 0-255; opaque white by default.
class ofColor {
 public:
  float r = 255, g = 255, b = 255, a = 255;

  ofColor() = default;
  ofColor(float r_, float g_, float b_, float a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  ofColor(const ofColor&) = default;
  ofColor& operator=(const ofColor&) = default;
  virtual ~ofColor() = default;
};

// The drawing style record.
class ofStyle {
 public:
  ofColor color;
  int windingRule = POLY_WINDING_ODD;
  int rectOrigin = RECT_ORIGIN_CORNER;
  bool filled = true;
  bool alphaBlend = false;
  bool lineSmooth = false;
  int circleSegments = 20;
  float strokeWidth = 1.0f;

  ofStyle() = default;
  ofStyle(const ofStyle&) = default;
  ofStyle& operator=(const ofStyle&) = default;
  virtual ~ofStyle() = default;
};

// --- Setters: each changes the live state and the matching field of the current style ---

// Channels are divided by 255 and clamped to 0-1; alpha is 255 for the three-channel form.
void ofSetDrawColor(int r, int g, int b);
void ofSetDrawColor(int r, int g, int b, int a);
// Red in bits 16-23, green in 8-15, blue in 0-7; alpha 255.
void ofSetDrawColorHex(int hex);

void ofUseFill();
void ofUseOutline();
void ofSetStrokeWidth(float width);

// Takes RECT_ORIGIN_CORNER or RECT_ORIGIN_CENTER; any other value keeps the current mode.
void ofSetRectOrigin(int mode);
int ofRectOrigin();

// Rebuilds the unit-circle table with `count` points, at most MAX_CIRCLE_SEGMENTS.
// Counts of 1 or less and the count already in force change nothing.
void ofSetCircleSegments(int count);
// Builds the table with 22 points; the primitives call it before the first circle.
void ofPrepareCircleTable();

// Points sampled per curve segment by the shapes. Counts below 2 are ignored (the previous
// count stays), so curve code always has at least one interval to divide by.
void ofSetCurveSegments(int count);

void ofAlphaBlendOn();
void ofAlphaBlendOff();
void ofLineSmoothOn();
void ofLineSmoothOff();

// Takes one of the five POLY_WINDING_* rules; any other value logs " error in ofSetPolyMode"
// at error level and keeps the current rule.
void ofSetPolyMode(int mode);

// --- Live state read by the primitives and the shapes ---

int ofFillMode();           // FILL_MODE_FILLED or FILL_MODE_OUTLINE
bool ofIsLineSmoothing();   // outlines and lines go inside the smoothing bracket
int ofCurveSegments();
int ofPolyMode();           // the winding rule in force
int ofCircleSegments();     // 0 until the table has been built
bool ofCircleTableBuilt();
// The table: ofCircleSegments() pairs (cos, sin), starting at (1, 0).
const float* ofCircleTable();

// Smoothing bracket: saves the color-buffer and enable state, turns on line smoothing and
// alpha blending; the end restores what was saved. Always used as a pair.
void beginLineSmoothing();
void endLineSmoothing();

// --- Style record ---

ofStyle ofCurrentStyle();
// Applies every field through the setters above; color channels truncated toward zero.
void ofApplyStyle(ofStyle style);
// Saves the current style at the front of the history, which keeps the 32 most recent.
void ofSaveStyle();
// Applies and removes the most recent saved style; nothing happens when none is saved.
void ofRestoreStyle();
