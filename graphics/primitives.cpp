// Immediate primitives from static client-side vertex arrays, and the matrix operations.
#include "graphics/primitives.h"

#include <epoxy/gl.h>

#include "graphics/style.h"

namespace {

// ---- Module state ----

// One small buffer per primitive, (x, y) pairs; nothing is allocated per call.
struct PrimitiveBuffers {
  float rect[4 * 2];
  float triangle[3 * 2];
  float line[2 * 2];
  float circle[MAX_CIRCLE_SEGMENTS * 2];
};
PrimitiveBuffers buffers;

// ---- Internal helpers ----

bool filled() { return ofFillMode() == FILL_MODE_FILLED; }

// Outlines are smoothed when smoothing is on; filled shapes never are.
bool smoothOutline() { return ofIsLineSmoothing() && !filled(); }

void drawVertices(GLenum mode, const float* vertices, int count) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glDrawArrays(mode, 0, count);
}

// Circle or ellipse with radii rx, ry around (x, y), from the unit-circle table.
void drawRound(float x, float y, float rx, float ry) {
  if (!ofCircleTableBuilt()) ofPrepareCircleTable();
  const bool smooth = smoothOutline();
  if (smooth) beginLineSmoothing();
  const int n = ofCircleSegments();
  const float* table = ofCircleTable();
  for (int i = 0; i < n; ++i) {
    buffers.circle[2 * i] = x + table[2 * i] * rx;
    buffers.circle[2 * i + 1] = y + table[2 * i + 1] * ry;
  }
  drawVertices(filled() ? GL_TRIANGLE_FAN : GL_LINE_LOOP, buffers.circle, n);
  if (smooth) endLineSmoothing();
}

}  // namespace

// ---- Primitives ----

void ofDrawRect(float x, float y, float w, float h) {
  const bool smooth = smoothOutline();
  if (smooth) beginLineSmoothing();
  // Each edge is computed from (x, y) directly: in center mode x - w/2 + w can round
  // differently from x + w/2.
  float left = x, right = x + w, top = y, bottom = y + h;
  if (ofRectOrigin() == RECT_ORIGIN_CENTER) {
    left = x - w / 2;
    right = x + w / 2;
    top = y - h / 2;
    bottom = y + h / 2;
  }
  float* v = buffers.rect;
  v[0] = left;  v[1] = top;
  v[2] = right; v[3] = top;
  v[4] = right; v[5] = bottom;
  v[6] = left;  v[7] = bottom;
  drawVertices(filled() ? GL_TRIANGLE_FAN : GL_LINE_LOOP, v, 4);
  if (smooth) endLineSmoothing();
}

void ofPlotTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  const bool smooth = smoothOutline();
  if (smooth) beginLineSmoothing();
  float* v = buffers.triangle;
  v[0] = x1; v[1] = y1;
  v[2] = x2; v[3] = y2;
  v[4] = x3; v[5] = y3;
  drawVertices(filled() ? GL_TRIANGLES : GL_LINE_LOOP, v, 3);
  if (smooth) endLineSmoothing();
}

void ofPlotCircle(float x, float y, float radius) { drawRound(x, y, radius, radius); }

void ofPlotEllipse(float x, float y, float width, float height) {
  drawRound(x, y, width * 0.5f, height * 0.5f);
}

void ofPlotLine(float x1, float y1, float x2, float y2) {
  const bool smooth = ofIsLineSmoothing();
  if (smooth) beginLineSmoothing();
  float* v = buffers.line;
  v[0] = x1; v[1] = y1;
  v[2] = x2; v[3] = y2;
  drawVertices(GL_LINES, v, 2);
  if (smooth) endLineSmoothing();
}

// ---- Matrix operations ----

void ofMatrixPush() { glPushMatrix(); }
void ofMatrixPop() { glPopMatrix(); }
void ofShift(float x, float y, float z) { glTranslatef(x, y, z); }
void ofScaleBy(float x, float y, float z) { glScalef(x, y, z); }
void ofRotateBy(float degrees, float ax, float ay, float az) { glRotatef(degrees, ax, ay, az); }
void ofRotateBy(float degrees) { glRotatef(degrees, 0, 0, 1); }
void ofRotateAboutX(float degrees) { glRotatef(degrees, 1, 0, 0); }
void ofRotateAboutY(float degrees) { glRotatef(degrees, 0, 1, 0); }
void ofRotateAboutZ(float degrees) { glRotatef(degrees, 0, 0, 1); }
