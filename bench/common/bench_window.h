// The window of the drawing benchmarks: a double-buffered RGBA freeglut window with alpha and
// depth, installed as the runtime's current window, with the screen projection set up.
// Run under an X server with a GLX visual (xvfb-run with a 24-bit screen); LP_NUM_THREADS=0
// keeps the software rasteriser on the calling thread.
#pragma once

#include <GL/freeglut.h>

#include "graphics/screen.h"
#include "runtime/app_runner.h"
#include "runtime/base_window.h"

namespace benchwindow {

class FixedWindow : public ofAppBaseWindow {
 public:
  FixedWindow(int width, int height) : width_(width), height_(height) {}
  ofPoint windowSize() override { return ofPoint(float(width_), float(height_)); }

 private:
  int width_, height_;
};

inline void open(const char* title, int width, int height) {
  int argc = 1;
  char arg0[] = "bench";
  char* argv[] = {arg0, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutCreateWindow(title);
  ofCurrentWindow = new FixedWindow(width, height);  // lives for the process
  ofInitGraphicsState();
  ofSetupScreenProjection();
}

}  // namespace benchwindow
