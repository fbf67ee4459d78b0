// Drawing style: live GL state, the current style record and its history, the unit-circle
// table, the curve segment count, the winding rule and the smoothing bracket.
#include "graphics/style.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>

#include "support/log.h"

namespace {

// ---- Constants ----

constexpr int kMaxSavedStyles = 32;
constexpr int kDefaultCircleSegments = 22;  // the table built by the first circle
constexpr int kDefaultCurveSegments = 20;
constexpr int kMinCurveSegments = 2;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kChannelMax = 255.0f;

// The list that isWindingRule searches. A rule left out here is rejected by ofSetPolyMode even if
// style.h names it.
constexpr int kWindingRules[] = {
    POLY_WINDING_ODD, POLY_WINDING_NONZERO, POLY_WINDING_POSITIVE,
    POLY_WINDING_NEGATIVE, POLY_WINDING_ABS_GEQ_TWO,
};
// The winding constants are spelled as plain numbers in style.h, which needs no GLU header. These
// checks stop the build if one differs from GLU's value, so a rule can go to the tessellator
// without translation.
static_assert(POLY_WINDING_ODD == GLU_TESS_WINDING_ODD, "winding rules are the tessellator's");
static_assert(POLY_WINDING_NONZERO == GLU_TESS_WINDING_NONZERO, "winding rules are the tessellator's");
static_assert(POLY_WINDING_POSITIVE == GLU_TESS_WINDING_POSITIVE, "winding rules are the tessellator's");
static_assert(POLY_WINDING_NEGATIVE == GLU_TESS_WINDING_NEGATIVE, "winding rules are the tessellator's");
static_assert(POLY_WINDING_ABS_GEQ_TWO == GLU_TESS_WINDING_ABS_GEQ_TWO,
              "winding rules are the tessellator's");

// ---- Module state ----

struct StyleState {
  // The record that ofSaveStyle copies. The separate fields below are the live values the getters
  // return, so a setter must write both or a restore would bring back a stale value.
  ofStyle current;
  int rectOrigin = RECT_ORIGIN_CORNER;
  int fillMode = FILL_MODE_FILLED;
  bool lineSmoothing = false;
  int circleSegments = 0;  // 0: no table yet
  bool tableBuilt = false;
  // Fixed storage, so the pointer from ofCircleTable stays valid across rebuilds while the numbers
  // behind it change. Just the first 2 * circleSegments floats belong to the table in force.
  float circleTable[MAX_CIRCLE_SEGMENTS * 2] = {};
  // Has no counterpart in ofStyle, so saving and restoring a style leaves it alone.
  int curveSegments = kDefaultCurveSegments;
  int windingRule = POLY_WINDING_ODD;
  std::deque<ofStyle> history;  // most recent first
};
StyleState styleState;

// ---- Internal helpers ----

// c / 255 clamped to 0-1.
float unitChannel(int c) { return std::clamp(float(c) / kChannelMax, 0.0f, 1.0f); }

// A style channel truncated toward zero. Values beyond the int range (or NaN), which
// cannot be converted, are first brought to a value that clamps the same way.
int truncatedChannel(float c) {
  // The test is written negated because a comparison with NaN is false. A channel of -300 becomes
  // -1, which unitChannel then clamps to 0, the same as for -300 itself.
  if (!(c > -kChannelMax)) return -1;  // also NaN
  // A channel of 600 becomes 510, which unitChannel clamps to 1.
  if (c > 2 * kChannelMax) return 2 * int(kChannelMax);
  return int(c);
}

bool isWindingRule(int mode) {
  return std::find(std::begin(kWindingRules), std::end(kWindingRules), mode) !=
         std::end(kWindingRules);
}

}  // namespace

// ---- Setters ----

void ofSetDrawColor(int r, int g, int b) { ofSetDrawColor(r, g, b, int(kChannelMax)); }

void ofSetDrawColor(int r, int g, int b, int a) {
  // Clamping comes before recording, so the style holds what GL was given: a red of 300 gives ur =
  // 1 and is stored as 255, and -20 is stored as 0.
  const float ur = unitChannel(r), ug = unitChannel(g), ub = unitChannel(b), ua = unitChannel(a);
  ofColor& color = styleState.current.color;
  color.r = ur * kChannelMax;
  color.g = ug * kChannelMax;
  color.b = ub * kChannelMax;
  color.a = ua * kChannelMax;
  glColor4f(ur, ug, ub, ua);
}

void ofSetDrawColorHex(int hex) {
  // 0xFF8000 gives 255, 128, 0. The masks drop the bits above 23, so an alpha packed there has no
  // effect.
  ofSetDrawColor((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

void ofUseFill() {
  styleState.fillMode = FILL_MODE_FILLED;
  styleState.current.filled = true;
}

void ofUseOutline() {
  styleState.fillMode = FILL_MODE_OUTLINE;
  styleState.current.filled = false;
}

void ofSetStrokeWidth(float width) {
  glLineWidth(width);
  styleState.current.strokeWidth = width;
}

void ofSetRectOrigin(int mode) {
  if (mode == RECT_ORIGIN_CORNER || mode == RECT_ORIGIN_CENTER) styleState.rectOrigin = mode;
  // Copied from the live mode, not from the argument, so a rejected value cannot reach the record.
  styleState.current.rectOrigin = styleState.rectOrigin;
}

int ofRectOrigin() { return styleState.rectOrigin; }

void ofSetCircleSegments(int count) {
  int c = std::min(std::max(count, 1), MAX_CIRCLE_SEGMENTS);
  // A count of 0 or -3 was raised to 1 above and stops here, while 5000 goes on as 1024. The
  // equality test spares the rebuild when ofApplyStyle passes the count already in force.
  if (c <= 1 || c == styleState.circleSegments) return;
  styleState.circleSegments = c;
  styleState.current.circleSegments = c;
  // The angle accumulates in float, so large tables carry the same rounding as the
  // points a float loop over the circle would give.
  const float step = float(kTwoPi / c);
  // With c = 4 the points are (1, 0), (0, 1), (-1, 0) and (0, -1), up to rounding. The first point
  // is not repeated at the end, so the user of the table has to close the circle.
  float angle = 0;
  for (int i = 0; i < c; ++i) {
    styleState.circleTable[2 * i] = float(std::cos(double(angle)));
    styleState.circleTable[2 * i + 1] = float(std::sin(double(angle)));
    angle += step;
  }
  styleState.tableBuilt = true;
}

// Goes through the setter, so the current style records 22 as well, and any table of another size
// is replaced.
void ofPrepareCircleTable() { ofSetCircleSegments(kDefaultCircleSegments); }

void ofSetCurveSegments(int count) {
  if (count < kMinCurveSegments) return;
  styleState.curveSegments = count;
}

void ofAlphaBlendOn() {
  glEnable(GL_BLEND);
  // The source is weighted by its alpha and the destination by the rest: an alpha of 51 (0.2)
  // mixes 20% of the new color with 80% of the old.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  styleState.current.alphaBlend = true;
}

void ofAlphaBlendOff() {
  glDisable(GL_BLEND);
  styleState.current.alphaBlend = false;
}

void ofLineSmoothOn() {
  // Sets flags without touching GL. Smoothing takes effect where drawing code reads
  // ofIsLineSmoothing and opens the bracket.
  styleState.lineSmoothing = true;
  styleState.current.lineSmooth = true;
}

void ofLineSmoothOff() {
  styleState.lineSmoothing = false;
  styleState.current.lineSmooth = false;
}

void ofSetPolyMode(int mode) {
  if (isWindingRule(mode)) {
    styleState.windingRule = mode;
  } else {
    ofLogMessage(LOG_LEVEL_ERROR, " error in ofSetPolyMode");
  }
  styleState.current.windingRule = styleState.windingRule;
}

// ---- Live state ----

int ofFillMode() { return styleState.fillMode; }
bool ofIsLineSmoothing() { return styleState.lineSmoothing; }
int ofCurveSegments() { return styleState.curveSegments; }
int ofPolyMode() { return styleState.windingRule; }
int ofCircleSegments() { return styleState.circleSegments; }
bool ofCircleTableBuilt() { return styleState.tableBuilt; }
const float* ofCircleTable() { return styleState.circleTable; }

void beginLineSmoothing() {
  // The color-buffer group holds the blend function and the enable group holds the blend and
  // line-smooth switches, so the pop brings back the caller's blending. The hint below is in
  // neither group and stays set.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void endLineSmoothing() { glPopAttrib(); }

// ---- Style record ----

ofStyle ofCurrentStyle() { return styleState.current; }

void ofApplyStyle(ofStyle style) {
  ofSetDrawColor(truncatedChannel(style.color.r), truncatedChannel(style.color.g),
                 truncatedChannel(style.color.b), truncatedChannel(style.color.a));
  // Rebuilds the table when the saved count differs from the live one. A default style carries 20,
  // so applying it before any circle builds a table of 20 points.
  ofSetCircleSegments(style.circleSegments);
  ofSetStrokeWidth(style.strokeWidth);
  ofSetRectOrigin(style.rectOrigin);
  ofSetPolyMode(style.windingRule);
  if (style.filled) {
    ofUseFill();
  } else {
    ofUseOutline();
  }
  if (style.lineSmooth) {
    ofLineSmoothOn();
  } else {
    ofLineSmoothOff();
  }
  if (style.alphaBlend) {
    ofAlphaBlendOn();
  } else {
    ofAlphaBlendOff();
  }
}

void ofSaveStyle() {
  styleState.history.push_front(styleState.current);
  // The newest entry is at the front, so shrinking drops the oldest: the 33rd save discards the
  // first.
  if (styleState.history.size() > size_t(kMaxSavedStyles)) styleState.history.resize(kMaxSavedStyles);
}

void ofRestoreStyle() {
  if (styleState.history.empty()) return;
  // Copied out because pop_front destroys the stored element.
  const ofStyle saved = styleState.history.front();
  styleState.history.pop_front();
  ofApplyStyle(saved);
}
