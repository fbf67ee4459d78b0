// Shapes and tessellation: vertices, curve and Bezier vertices gathered per contour, then
// handed to the GLU polygon tessellator, which resolves concave, self-intersecting and
// multi-contour polygons under the current winding rule and emits primitives that are drawn
// here from client-side vertex arrays. Outlines under the odd rule skip the tessellator and
// are drawn directly, one line strip per contour.
//
// The tessellator keeps pointers to vertex data from gluTessVertex until gluTessEndPolygon,
// so vertices live in deques (stable addresses on append) until the shape ends.
#include "graphics/shapes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

#include "graphics/style.h"
#include "support/log.h"

namespace {

// ---- Types ----

struct ShapeVertex {
  GLdouble xyz[3];
};

constexpr int kTessCoords = 3;     // x, y, z per tessellated vertex
constexpr int kOutlineCoords = 2;  // x, y per vertex of a direct outline

constexpr const char* kNanVertexMessage =
    "shape vertex with a coordinate that is not a number left out of the tessellation";

// ---- Module state ----

struct ShapeState {
  std::deque<ShapeVertex> vertices;  // all contours of the shape under construction
  size_t contourStart = 0;           // first vertex of the current contour
  std::vector<ShapeVertex> curvePoints;        // control points since the last plain vertex
  std::deque<ShapeVertex> combinedVertices;    // created by the tessellator at crossings
  GLUtesselator* tessellator = nullptr;
  GLenum tessPrimitiveType = GL_TRIANGLES;
  std::vector<float> tessVertexBuffer;  // the primitive being emitted
  std::vector<float> outlineBuffer;     // scratch for direct outlines
  bool building = false;                // between ofShapeBegin and ofShapeEnd
  bool smoothingOpen = false;           // the smoothing bracket was opened by ofShapeBegin
  long combineCalls = 0;
  long tessErrors = 0;
};
ShapeState shapeState;

// ---- Tessellator callbacks ----

void GLAPIENTRY onTessBegin(GLenum type) {
  shapeState.tessPrimitiveType = type;
  shapeState.tessVertexBuffer.clear();
}

void GLAPIENTRY onTessVertex(void* data) {
  const GLdouble* v = static_cast<const GLdouble*>(data);
  for (int i = 0; i < kTessCoords; ++i) shapeState.tessVertexBuffer.push_back(float(v[i]));
}

// New vertex at an intersection; the neighbours and weights are not needed since a vertex
// carries nothing but its position.
void GLAPIENTRY onTessCombine(GLdouble coords[3], void* /*neighbours*/[4],
                              GLfloat /*weights*/[4], void** result) {
  shapeState.combinedVertices.push_back({{coords[0], coords[1], coords[2]}});
  *result = shapeState.combinedVertices.back().xyz;
  ++shapeState.combineCalls;
}

void GLAPIENTRY onTessEnd() {
  std::vector<float>& buffer = shapeState.tessVertexBuffer;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(kTessCoords, GL_FLOAT, 0, buffer.data());
  glDrawArrays(shapeState.tessPrimitiveType, 0, GLsizei(buffer.size() / kTessCoords));
  buffer.clear();
}

void GLAPIENTRY onTessError(GLenum code) {
  ++shapeState.tessErrors;
  ofLogMessage(LOG_LEVEL_ERROR, "tessError: %s",
               reinterpret_cast<const char*>(gluErrorString(code)));
}

// GLU takes every callback as a function without arguments.
using TessCallback = void(GLAPIENTRY*)();
template <typename F>
TessCallback asTessCallback(F* f) {
  return reinterpret_cast<TessCallback>(f);
}

// ---- Internal helpers ----

void clearShapeMemory() {
  shapeState.vertices.clear();
  shapeState.combinedVertices.clear();
  shapeState.curvePoints.clear();
  shapeState.contourStart = 0;
}

// Discards a tessellator whose polygon was never finished, without reporting that as an
// error: the caller started over on purpose.
void dropTessellator() {
  if (!shapeState.tessellator) return;
  gluTessCallback(shapeState.tessellator, GLU_TESS_ERROR, nullptr);
  gluDeleteTess(shapeState.tessellator);
  shapeState.tessellator = nullptr;
}

bool outlinedOddRule() {
  return ofPolyMode() == POLY_WINDING_ODD && ofFillMode() == FILL_MODE_OUTLINE;
}

// Points per curve segment. The style keeps the count at 2 or more; a smaller count
// samples nothing rather than dividing by zero below.
int curveSamples() {
  const int n = ofCurveSegments();
  return n >= 2 ? n : 0;
}

// Sample parameter i of n, from 0 to 1; n is at least 2 (see curveSamples).
float sampleParameter(int i, int n) { return float(i) / float(n - 1); }

template <typename T>
T catmullRom(T p0, T p1, T p2, T p3, float t, float t2, float t3) {
  return T(0.5) * (T(2) * p1 + (p2 - p0) * t + (T(2) * p0 - T(5) * p1 + T(4) * p2 - p3) * t2 +
                   (-p0 + T(3) * p1 - T(3) * p2 + p3) * t3);
}

// Cubic Bezier in polynomial form: a t^3 + b t^2 + c t + p0.
struct BezierAxis {
  float a, b, c, p0;
  BezierAxis(float start, float c1, float c2, float end)
      : a(0), b(0), c(3 * (c1 - start)), p0(start) {
    b = 3 * (c2 - c1) - c;
    a = end - start - c - b;
  }
  float at(float t, float t2, float t3) const { return a * t3 + b * t2 + c * t + p0; }
};

void appendVertex(double x, double y) { shapeState.vertices.push_back({{x, y, 0}}); }

void drawOutlineStrip(size_t first, size_t count) {
  std::vector<float>& buffer = shapeState.outlineBuffer;
  buffer.resize(count * kOutlineCoords);
  for (size_t i = 0; i < count; ++i) {
    const ShapeVertex& v = shapeState.vertices[first + i];
    buffer[i * kOutlineCoords] = float(v.xyz[0]);
    buffer[i * kOutlineCoords + 1] = float(v.xyz[1]);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(kOutlineCoords, GL_FLOAT, 0, buffer.data());
  glDrawArrays(GL_LINE_STRIP, 0, GLsizei(count));
}

// Closes the current contour when asked, then draws it directly or hands it to the
// tessellator; an empty contour draws and sends nothing.
void endContour(bool close) {
  std::deque<ShapeVertex>& vertices = shapeState.vertices;
  const size_t first = shapeState.contourStart;
  if (close && first < vertices.size()) {
    const ShapeVertex start = vertices[first];
    appendVertex(start.xyz[0], start.xyz[1]);
  }
  const size_t count = vertices.size() - first;
  if (count > 0) {
    if (outlinedOddRule()) {
      drawOutlineStrip(first, count);
    } else if (shapeState.tessellator) {
      bool leftOut = false;
      gluTessBeginContour(shapeState.tessellator);
      for (size_t i = first; i < vertices.size(); ++i) {
        // The tessellator clamps infinite coordinates but crashes on NaN ones.
        if (std::isnan(vertices[i].xyz[0]) || std::isnan(vertices[i].xyz[1])) {
          leftOut = true;
          continue;
        }
        gluTessVertex(shapeState.tessellator, vertices[i].xyz, vertices[i].xyz);
      }
      gluTessEndContour(shapeState.tessellator);
      if (leftOut) ofLogMessage(LOG_LEVEL_ERROR, "%s", kNanVertexMessage);
    }
  }
  shapeState.contourStart = vertices.size();
}

}  // namespace

// ---- Public operations ----

void ofShapeBegin() {
  dropTessellator();  // a shape still under construction is dropped
  if (ofIsLineSmoothing() && ofFillMode() == FILL_MODE_OUTLINE && !shapeState.smoothingOpen) {
    beginLineSmoothing();
    shapeState.smoothingOpen = true;
  }
  clearShapeMemory();

  GLUtesselator* tess = gluNewTess();
  shapeState.tessellator = tess;
  shapeState.building = true;
  if (!tess) return;  // out of memory: contours go nowhere, the shape still ends cleanly
  gluTessCallback(tess, GLU_TESS_BEGIN, asTessCallback(onTessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, asTessCallback(onTessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE, asTessCallback(onTessCombine));
  gluTessCallback(tess, GLU_TESS_END, asTessCallback(onTessEnd));
  gluTessCallback(tess, GLU_TESS_ERROR, asTessCallback(onTessError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, ofPolyMode());
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, ofFillMode() == FILL_MODE_OUTLINE ? 1 : 0);
  gluTessProperty(tess, GLU_TESS_TOLERANCE, 0);
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
}

void ofShapeVertex(float x, float y) {
  appendVertex(x, y);
  shapeState.curvePoints.clear();  // a curve started before a plain vertex starts over
}

void ofShapeCurveVertex(float x, float y) {
  std::vector<ShapeVertex>& points = shapeState.curvePoints;
  points.push_back({{x, y, 0}});
  if (points.size() < 4) return;
  const ShapeVertex& p0 = points[points.size() - 4];
  const ShapeVertex& p1 = points[points.size() - 3];
  const ShapeVertex& p2 = points[points.size() - 2];
  const ShapeVertex& p3 = points[points.size() - 1];
  const int n = curveSamples();
  for (int i = 0; i < n; ++i) {
    const float t = sampleParameter(i, n);
    const float t2 = t * t;
    const float t3 = t2 * t;
    appendVertex(catmullRom(p0.xyz[0], p1.xyz[0], p2.xyz[0], p3.xyz[0], t, t2, t3),
                 catmullRom(p0.xyz[1], p1.xyz[1], p2.xyz[1], p3.xyz[1], t, t2, t3));
  }
}

void ofShapeBezierVertex(float cx1, float cy1, float cx2, float cy2, float x, float y) {
  shapeState.curvePoints.clear();
  if (shapeState.vertices.empty()) return;
  const ShapeVertex& last = shapeState.vertices.back();
  const BezierAxis bx(float(last.xyz[0]), cx1, cx2, x);
  const BezierAxis by(float(last.xyz[1]), cy1, cy2, y);
  const int n = curveSamples();
  for (int i = 0; i < n; ++i) {
    const float t = sampleParameter(i, n);
    const float t2 = t * t;
    const float t3 = t2 * t;
    ofShapeVertex(bx.at(t, t2, t3), by.at(t, t2, t3));
  }
}

void ofShapeNextContour(bool close) {
  if (!shapeState.building) return;
  endContour(close);
}

void ofShapeEnd(bool close) {
  if (!shapeState.building) {
    clearShapeMemory();  // stray vertices given without ofShapeBegin are dropped
    return;
  }
  endContour(close);
  if (shapeState.tessellator) {
    gluTessEndPolygon(shapeState.tessellator);
    gluDeleteTess(shapeState.tessellator);
    shapeState.tessellator = nullptr;
  }
  clearShapeMemory();
  shapeState.building = false;
  if (shapeState.smoothingOpen) {
    endLineSmoothing();
    shapeState.smoothingOpen = false;
  }
}

void ofPlotCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3) {
  const int n = curveSamples();
  ofShapeBegin();
  for (int i = 0; i < n; ++i) {
    const float t = sampleParameter(i, n);
    const float t2 = t * t;
    const float t3 = t2 * t;
    ofShapeVertex(catmullRom(x0, x1, x2, x3, t, t2, t3), catmullRom(y0, y1, y2, y3, t, t2, t3));
  }
  ofShapeEnd(false);
}

void ofPlotBezier(float x0, float y0, float cx1, float cy1, float cx2, float cy2, float x1,
                  float y1) {
  const BezierAxis bx(x0, cx1, cx2, x1);
  const BezierAxis by(y0, cy1, cy2, y1);
  const int n = curveSamples();
  ofShapeBegin();
  for (int i = 0; i < n; ++i) {
    const float t = sampleParameter(i, n);
    const float t2 = t * t;
    const float t3 = t2 * t;
    ofShapeVertex(bx.at(t, t2, t3), by.at(t, t2, t3));
  }
  ofShapeEnd(false);
}

ofShapeStats ofShapeInspect() {
  ofShapeStats stats;
  stats.building = shapeState.building;
  stats.vertexCount = int(shapeState.vertices.size());
  stats.contourStart = int(shapeState.contourStart);
  stats.curvePointCount = int(shapeState.curvePoints.size());
  stats.combinedCount = int(shapeState.combinedVertices.size());
  stats.combineCalls = shapeState.combineCalls;
  stats.tessErrors = shapeState.tessErrors;
  return stats;
}
