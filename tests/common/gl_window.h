// Test fixture: a real freeglut window with a current OpenGL context, installed as the
// runtime's current window, and pixel read-back with the origin at the top-left corner.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base_window.h"

namespace testsupport {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A window that reports a fixed size to the runtime's forwarders.
class FixedSizeWindow : public ofAppBaseWindow {
 public:
  FixedSizeWindow(int width, int height) : width_(width), height_(height) {}
  ofPoint windowSize() override { return ofPoint(float(width_), float(height_)); }

 private:
  int width_, height_;
};

// Opens (once per process) a double-buffered RGBA window with alpha and depth, makes its
// context current and installs a FixedSizeWindow as ofCurrentWindow.
// The title is unique per process so tests can find it with xdotool.
void openGlWindow(int width = 800, int height = 600);

// Title of the window opened by openGlWindow.
std::string glWindowTitle();

// Reads one pixel of the back buffer; (x, y) counted from the top-left corner.
Rgba readPixel(int x, int y);

// Clears the back buffer to a color given on the 0-255 scale.
void clearTo(int r, int g, int b);

}  // namespace testsupport
