// Screen set-up: the background color and auto-clear flag every frame starts from, the
// per-frame pixel projection (origin top-left, y down, one unit per pixel at z = 0) and the
// one-time graphics initialisation the window runs right after it has been created.
#pragma once

// Stores r/255, g/255, b/255 and alpha 1 (unclamped). With auto-clear off the color and
// depth buffers are also cleared to the new color at once; with it on, the next frame is.
void ofSetBackgroundColor(int r, int g, int b);

// The stored background: four floats red, green, blue, alpha on the scale 0-1.
const float* ofCurrentBackground();

// Clears the color and depth buffers to the stored background.
void ofClearBackground();

void ofSetAutoClear(bool on);
bool ofIsAutoClear();

// Loads the projection and model-view matrices for the current window size and leaves
// the matrix mode at GL_MODELVIEW. A window with no area (width or height 0, e.g. while
// minimised) has no usable camera: the matrices are left as they were.
void ofSetupScreenProjection();

// Vertex array on and the other client arrays off, smoothing and blending off, background
// 200, 200, 200 and draw color white. Called once by the window after it has been opened.
void ofInitGraphicsState();
