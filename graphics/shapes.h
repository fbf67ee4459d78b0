// Free-form shapes: one polygon at a time from plain vertices, Catmull-Rom curve vertices
// and cubic Bezier segments, in any number of contours, drawn filled or outlined through
// the polygon tessellator (or directly as line strips for outlines under the odd rule).
//
// The fill mode, smoothing flag, curve segment count and winding rule come from the
// current style. One shape is under construction at a time; the operations run on the
// thread that owns the OpenGL context.
#pragma once

// Starts a new polygon; a shape still under construction is dropped.
void ofShapeBegin();
// Appends a vertex to the current contour and restarts any curve in progress.
void ofShapeVertex(float x, float y);
// Appends a Catmull-Rom control point; from the fourth on, each adds one curve segment
// (ofCurveSegments() vertices) from the third-to-last point to the second-to-last.
void ofShapeCurveVertex(float x, float y);
// Appends a cubic Bezier from the last vertex to (x, y); nothing without a last vertex.
void ofShapeBezierVertex(float cx1, float cy1, float cx2, float cy2, float x, float y);
// Ends the current contour, closing it when asked, and starts the next.
void ofShapeNextContour(bool close);
// Ends the current contour, closing it when asked, and draws the polygon.
// Without a preceding ofShapeBegin it draws nothing and drops stray vertices.
// Vertices with a coordinate that is not a number are left out of the tessellation
// (with a logged error), since the tessellator cannot place them.
void ofShapeEnd(bool close);

// One Catmull-Rom segment from (x1, y1) to (x2, y2); the outer points shape the tangents.
void ofPlotCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
// One cubic Bezier from (x0, y0) to (x1, y1) with two control points.
void ofPlotBezier(float x0, float y0, float cx1, float cy1, float cx2, float cy2, float x1,
                  float y1);

// Read-only view of the shape state, for diagnostics and tests.
struct ofShapeStats {
  bool building = false;     // between ofShapeBegin and ofShapeEnd
  int vertexCount = 0;       // vertices of the shape under construction, all contours
  int contourStart = 0;      // index of the current contour's first vertex
  int curvePointCount = 0;   // curve control points since the last plain vertex
  int combinedCount = 0;     // intersection vertices held until the shape ends
  long combineCalls = 0;     // intersection vertices created since program start
  long tessErrors = 0;       // tessellator errors reported since program start
};
ofShapeStats ofShapeInspect();
