// Screen set-up: background color, auto-clear flag, per-frame pixel projection and the
// one-time graphics initialisation.
#include "graphics/screen.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "graphics/style.h"
#include "support/window_size.h"

namespace {

// ---- Constants ----

constexpr double kFieldOfViewDegrees = 60;
constexpr double kPi = 3.14159265358979323846;
constexpr float kDepthRange = 10.0f;  // near plane at dist / 10, far plane at dist * 10
constexpr double kChannelMax = 255.0;
constexpr int kInitialBackground = 200;

// ---- Module state ----

struct ScreenState {
  float background[4] = {0, 0, 0, 0};  // red, green, blue, alpha on the scale 0-1
  bool autoClear = true;
};
ScreenState screenState;

}  // namespace

void ofSetBackgroundColor(int r, int g, int b) {
  screenState.background[0] = float(r / kChannelMax);
  screenState.background[1] = float(g / kChannelMax);
  screenState.background[2] = float(b / kChannelMax);
  screenState.background[3] = 1.0f;
  if (!screenState.autoClear) ofClearBackground();
}

const float* ofCurrentBackground() { return screenState.background; }

void ofClearBackground() {
  const float* c = screenState.background;
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofSetAutoClear(bool on) { screenState.autoClear = on; }

bool ofIsAutoClear() { return screenState.autoClear; }

void ofSetupScreenProjection() {
  const int w = ofQueryWindowWidth();
  const int h = ofQueryWindowHeight();
  if (w <= 0 || h <= 0) {
    // No area: aspect and camera distance would be degenerate. Nothing can be drawn
    // anyway; keep the matrices and leave the mode where drawing code expects it.
    glMatrixMode(GL_MODELVIEW);
    return;
  }

  const float eyeX = float(w) / 2.0f;
  const float eyeY = float(h) / 2.0f;
  const double halfFov = kFieldOfViewDegrees * kPi / 360.0;
  const float dist = float(eyeY / std::tan(halfFov));
  const float nearDist = dist / kDepthRange;
  const float farDist = dist * kDepthRange;
  const float aspect = float(w) / float(h);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfViewDegrees, aspect, nearDist, farDist);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eyeX, eyeY, dist, eyeX, eyeY, 0, 0, 1, 0);

  // Mirror y and move the origin to the top-left corner.
  glScalef(1, -1, 1);
  glTranslatef(0, float(-h), 0);
}

void ofInitGraphicsState() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ofLineSmoothOff();
  ofAlphaBlendOff();
  ofSetBackgroundColor(kInitialBackground, kInitialBackground, kInitialBackground);
  ofSetDrawColor(255, 255, 255, 255);
}
