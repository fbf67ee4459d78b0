// Immediate primitives (rectangle, triangle, circle, ellipse, line) drawn from static
// client-side vertex arrays with one glDrawArrays each, and thin matrix operations.
// Coordinates are in the current model-view space; after the screen projection one unit
// is one pixel with the origin at the top-left corner.
#pragma once

// (x, y) is the top-left corner or the center, after ofRectOrigin().
void ofDrawRect(float x, float y, float w, float h);
void ofPlotTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
// Circles and ellipses are centred on (x, y) in both rectangle origin modes.
void ofPlotCircle(float x, float y, float radius);
void ofPlotEllipse(float x, float y, float width, float height);
void ofPlotLine(float x1, float y1, float x2, float y2);

void ofMatrixPush();
void ofMatrixPop();
void ofShift(float x, float y, float z = 0);
void ofScaleBy(float x, float y, float z = 1);
void ofRotateBy(float degrees, float ax, float ay, float az);
void ofRotateBy(float degrees);
void ofRotateAboutX(float degrees);
void ofRotateAboutY(float degrees);
void ofRotateAboutZ(float degrees);
